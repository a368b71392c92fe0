// oracle/provider/OraNotifyUni.h - database change notification: a
// subscription registered with the client library, the statements commands
// attach to it, and the notifications the library delivers on a thread of
// its own, turned into a tree of changed tables and rows and handed to the
// application on the main thread through the utility window (message 1029).
#pragma once

#include "access/CRAccess.h"
#include "oracle/client/OCITypes.h"
#include "oracle/provider/OraThreadsUni.h"
#include "rtl/System.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace renovo {

class TOCIConnection;
class TOCISvcCtx;

// The notification types of the client library, with its numbers.
enum TChangeNotifyEventType : uint8_t {
  cneNone,
  cneStartup,
  cneShutdown,
  cneShutdownAny,
  cneDropDB,
  cneDereg,
  cneObjChange,
  cneQueryChange
};

// What happened to a table or a row (rows carry only the first three).
enum TChangeNotifyOperation : uint8_t {
  cnoInsert,
  cnoUpdate,
  cnoDelete,
  cnoAllRows,
  cnoAlter,
  cnoDrop
};
using TChangeNotifyOperations = TSet<TChangeNotifyOperation, 6>;
// The library's operation flags as a set: 2 insert, 4 update, 8 delete,
// 1 all rows, 16 alter, 32 drop.
TChangeNotifyOperations ChangeNotifyOperations(ub4 Flags);

// The operations a subscription asks for; property 1038 carries them as
// bits (1 insert, 2 update, 4 delete).
enum TChangeNotifyDMLOperation : uint8_t { cnDMLInsert, cnDMLUpdate, cnDMLDelete };
using TChangeNotifyDMLOperations = TSet<TChangeNotifyDMLOperation, 3>;

class TNotifyRowChange;
class TNotifyTableChange;

// The base of both change lists: one item per element of a client-library
// collection of descriptors, built when the list is made. Owns its items.
template <typename TItem>
class TCustomNotifyChanges {
public:
  // Reads every element of Collection (OCICollSize, OCICollGetElem) with
  // the error handle of SvcCtx. Raises the library's errors.
  TCustomNotifyChanges(TOCISvcCtx* SvcCtx, OCIColl* Collection);
  int GetCount() const { return static_cast<int>(FItems.size()); }
  const TItem* Changes(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }

private:
  std::vector<std::unique_ptr<TItem>> FItems;
};

// One changed row.
class TNotifyRowChange {
public:
  TNotifyRowChange(TOCISvcCtx* SvcCtx, void* Descriptor);
  const String& RowId() const { return FRowId; }
  TChangeNotifyOperations Operations() const { return FOperations; }

private:
  String FRowId;
  TChangeNotifyOperations FOperations;
};
using TNotifyRowChanges = TCustomNotifyChanges<TNotifyRowChange>;

// One changed table; its rows unless the operations hold cnoAllRows.
class TNotifyTableChange {
public:
  TNotifyTableChange(TOCISvcCtx* SvcCtx, void* Descriptor);
  const String& TableName() const { return FTableName; }
  TChangeNotifyOperations Operations() const { return FOperations; }
  // nullptr when every row changed.
  const TNotifyRowChanges* RowChanges() const { return FRowChanges.get(); }

private:
  String FTableName;
  TChangeNotifyOperations FOperations;
  std::unique_ptr<TNotifyRowChanges> FRowChanges;
};
using TNotifyTableChanges = TCustomNotifyChanges<TNotifyTableChange>;

// One notification: its type, and the changed tables for cneObjChange and
// cneQueryChange (nullptr otherwise).
class TNotifyChange {
public:
  // Reads the notification descriptor; an unknown type is an internal
  // error.
  TNotifyChange(TOCISvcCtx* SvcCtx, void* Descriptor);
  TChangeNotifyEventType NotifyType() const { return FNotifyType; }
  const TNotifyTableChanges* TableChanges() const { return FTableChanges.get(); }

private:
  TChangeNotifyEventType FNotifyType = cneNone;
  std::unique_ptr<TNotifyTableChanges> FTableChanges;
};

// The application's handler, on the main thread.
using TChangeNotifyCallback =
    std::function<void(TChangeNotifyEventType NotifyType, const TNotifyTableChanges* TableChanges)>;

// One subscription. Registered on the first GetSubscriptionHandle (a
// command attaching its statement), with the settings of properties 1035
// to 1038 and 1066; notifications reach OnChange on the main thread in the
// order the library delivered them. A notification still queued when the
// object is freed is dropped with it. Register, Unregister, SetProp and
// the handler belong to the main thread.
class TOCIChangeNotification : public TObject, public TUtilMessageReceiver {
  RENOVO_CLASS(TOCIChangeNotification)
  RENOVO_PROPS_ROOT
public:
  TOCIChangeNotification();
  ~TOCIChangeNotification() override;

  // Set only: 1035 enabled, 1036 time-out (seconds), 1037 persistent, 1038
  // operations (bits), 1066 query result only: True. Any other code, and
  // any get, is an internal error.
  bool SetProp(int Prop, const Variant& Value);
  bool GetProp(int Prop, Variant& Value);

  // Registers with Connection's session. Raises SChangeNotifyDirect,
  // SChangeNotifyNeedsOCI102, SChangeNotifyNeedsServer102 or
  // SChangeNotifyNoOperations before any call; a failed registration
  // leaves no handle and no session reference.
  void Register(TOCIConnection* Connection);
  // Ends the subscription when registered; the session is let go always.
  void Unregister(TOCIConnection* Connection);
  // The handle, registering first when there is none.
  OCISubscription* GetSubscriptionHandle(TOCIConnection* Connection);
  bool IsActive() const;

  bool Enabled() const { return FEnabled; }
  const TChangeNotifyCallback& OnChange() const { return FOnChange; }
  void SetOnChange(TChangeNotifyCallback Value);

  // Message 1029 on the main thread: the oldest queued notification to
  // OnChange, then freed.
  void UtilMessage(uint32_t Msg) override;

  // The library's notification callback (context: the object's handle).
  static ub4 RENOVO_OCI_CALL NotifyCallback(void* Context, OCISubscription* Subscription,
                                            void* Payload, ub4 PayloadLength, void* Descriptor,
                                            ub4 Mode);

protected:
  void BeforeDestruction() override;

private:
  void SetEnabled(bool Value);
  // On the library's thread: builds the tree and queues it.
  void Notified(void* Descriptor);
  void ReleaseSvcCtx() noexcept;

  TOCISvcCtx* FOCISvcCtx = nullptr; // counted
  std::atomic<uintptr_t> FGCHandle{0};
  bool FEnabled = true;
  bool FPersistent = false;
  int FTimeOut = 0;
  bool FQueryResultOnly = false;
  TChangeNotifyDMLOperations FOperations{cnDMLInsert, cnDMLUpdate, cnDMLDelete};
  TChangeNotifyCallback FOnChange;
  // The handle, the queue and the handler are shared with the library's
  // thread.
  mutable std::mutex FLock;
  OCISubscription* hOCISubscription = nullptr;
  std::deque<std::unique_ptr<TNotifyChange>> FQueue;
};

} // namespace renovo
