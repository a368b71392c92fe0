// testing/TestSQLiteLoader.h - the SQLite test provider's loader and
// alerter. The loader inserts the rows put into it through one prepared
// INSERT, inside a transaction of its own unless one is running. The
// alerter's events come from SQLite's update hook, which every connection
// of the provider installs when it connects: at each commit, one event per
// table the transaction changed goes to every started alerter on the same
// database file that waits for that table's name; the alerter's own thread
// calls OnEvent.
#pragma once

#include "access/CRAccess.h"
#include "rtl/SyncObjs.h"

#include <deque>
#include <memory>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace renovo {

class TSQLiteLoader : public TCRLoader {
  RENOVO_CLASS(TSQLiteLoader)
public:
  TSQLiteLoader();
  // Finalizes the statement; a transaction of its own that Finish did not
  // end is rolled back by the teardown.
  ~TSQLiteLoader() override;

  // Inserts the row being filled.
  void DoLoad() override;
  // DoLoad, then commits the transaction of its own and finalizes.
  void Finish() override;
  void DiscardRow() override;

protected:
  void BeforeDestruction() override;
  // The INSERT of every column, prepared; BEGIN when no transaction runs.
  void InternalPrepare() override;
  // A value of the next row inserts the row being filled first.
  void DoPutColumnData(int Col, int Row, const Variant& Value) override;

private:
  sqlite3* Handle() const;
  void InsertRow();
  void Release() noexcept;

  sqlite3_stmt* FStmt = nullptr;
  std::vector<Variant> FValues;
  int FPendingRow = 0; // the row FValues holds; 0 for none
  bool FOwnTransaction = false;
};

// Listens for changes of the tables named in EventNames (compared without
// regard to case). SendEvent calls the callbacks of the started alerters
// on the same file as a change of EventName would.
class TSQLiteAlerter : public TCRAlerter {
  RENOVO_CLASS(TSQLiteAlerter)
public:
  TSQLiteAlerter();
  ~TSQLiteAlerter() override;

  void SendEvent(const String& EventName, const String& Message) override;
  // Starts the listening thread; nothing when already started.
  void Start() override;
  // Ends and joins the thread: no callback after it returns.
  void Stop() override;

  // From the hub: an event for this alerter's thread.
  void Post(const String& EventName, const String& Message);
  const String& FileName() const { return FFileName; }
  bool Waits(const String& EventName) const;

protected:
  void BeforeDestruction() override;

private:
  void Run();
  // Leaves the hub, ends and joins the thread when it runs.
  void EndThread() noexcept;

  String FFileName;
  std::thread FThread;
  TEvent FSignal{false, false};
  TCriticalSection FLock;
  std::deque<std::pair<String, String>> FQueue;
  bool FStopping = false;
};

// Installed by the provider's connection on its handle when it connects,
// removed before it closes the handle.
void WatchSQLiteChanges(sqlite3* Handle);
void UnwatchSQLiteChanges(sqlite3* Handle);

} // namespace renovo
