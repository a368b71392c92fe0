// oracle/provider/OraAlerterUni.h - the Oracle alerter: named events from
// the server's DBMS_ALERT (delivered at commit) or DBMS_PIPE (typed message
// items), received on a second connection by a listen thread and handed to
// the application on the main thread through the utility window.
#pragma once

#include "access/CRAccess.h"
#include "oracle/provider/OraThreadsUni.h"
#include "rtl/SyncObjs.h"
#include "rtl/Threads.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace renovo {

class TOCIConnection;
class TOCICommand;
class TOCIAlerter;

// Which server package carries the events.
enum TEventType : uint8_t { _etAlert, _etPipe };

// Asked on the main thread when a wait timed out; setting Continue keeps
// listening at once.
using TAlerterTimeOutCallback = std::function<void(bool& Continue)>;

// One event on its way from the listen thread to the main thread.
struct TAlertEvent {
  String Name;
  String Message;
};

// Waits on the alerter's listen connection until it is terminated.
class TOCIAlerterListenThread final : public TThread {
  RENOVO_CLASS(TOCIAlerterListenThread)
public:
  explicit TOCIAlerterListenThread(TOCIAlerter* Alerter);
  ~TOCIAlerterListenThread() override;

protected:
  void Execute() override;
  // Tells the alerter that the thread has left.
  void DoTerminate() override;

private:
  TOCIAlerter* FAlerter;
};

// The alerter. Start opens the listen connection with the settings of the
// main connection, registers the event names (alerts) and starts the listen
// thread; every event, time-out and listening error reaches the application
// on the main thread (messages 1030, 1031, 1032), the thread waiting until
// the handler has run, so events arrive in order, one at a time. Sending
// uses the main connection. Stopping never commits the main connection's
// transaction: a pipe wait is woken by the terminate message (pipes are not
// transactional), an alert wait by a break of the listen connection's call.
// Start, Stop, SendEvent and the callbacks belong to the main thread.
class TOCIAlerter : public TCRAlerter, public TUtilMessageReceiver {
  RENOVO_CLASS(TOCIAlerter)
  RENOVO_PROPS
public:
  TOCIAlerter();
  ~TOCIAlerter() override;

  // Alerts: DBMS_ALERT.Signal (remembered as this alerter's own message
  // unless SelfEvents), committed when AutoCommit is set and the main
  // connection commits on its own. Pipes: PackMessage, SendPipeMessage.
  void SendEvent(const String& EventName, const String& Message) override;
  // Nothing when active. An assertion without event names. Errors reach
  // the caller and leave the alerter inactive with the listen connection
  // closed.
  void Start() override;
  // Nothing when inactive. Ends the listen thread within about a second,
  // then removes the registrations and closes the listen connection,
  // ignoring their errors.
  void Stop() override;

  // Pipes: packs Item (text, number or date; nothing for an empty value)
  // into the main session's message buffer.
  void PackMessage(const Variant& Item);
  // The next item of the received message on the listen connection; True
  // (Item unassigned) when there is none.
  bool UnpackMessage(Variant& Item);
  // The type of the next received item: 0 none, 1 number, 2 text, 3 date.
  int NextItemType();
  // Sends the packed message to the pipe Name (the first event name when
  // empty). EDatabaseError SAlerterSendFailed on a status other than 0.
  void SendPipeMessage(const String& Name);
  // Empties the pipe of the first event name.
  void PurgePipe();

  const TAlerterTimeOutCallback& OnTimeOut() const { return FOnTimeOut; }
  void SetOnTimeOut(TAlerterTimeOutCallback Value) { FOnTimeOut = std::move(Value); }
  int TimeOut() const { return FTimeOut; }
  int Interval() const { return FInterval; }
  TEventType EventType() const { return FEventType; }
  bool SelfEvents() const { return FSelfEvents; }
  // The wait time in seconds the wait command sends while active (-1 is
  // sent as DBMS_ALERT's longest wait); 0 while inactive.
  int WaitTimeOut() const;
  // The listen connection (tests look at its session).
  TOCIConnection* ListenConnection() const { return FListenConnection.get(); }

  // The markers: no own message, and the message that wakes a pipe wait.
  static const char16_t* const BlankMessage;
  static const char16_t* const TerminateEvent;

  // Messages 1030 to 1032 on the main thread.
  void UtilMessage(uint32_t Msg) override;

protected:
  void BeforeDestruction() override;

private:
  friend class TOCIAlerterListenThread;
  TOCIConnection* MainConnection() const;
  bool UseUnicode() const;
  // The body of the listen thread.
  void Listen(TOCIAlerterListenThread* Thread);
  // One wait's result: whether to go on.
  bool HandleWaitResult(TOCIAlerterListenThread* Thread);
  // An event to the main thread unless it is swallowed; waits for its
  // handler.
  void Deliver(const String& Name, const String& Message);
  // Posts Msg and waits until the main thread answered (or Stop).
  void PostAndWait(uint32_t Msg);
  // "begin\r" + a line of Call per event name + "end;", each name a
  // literal with its quotes doubled.
  String EventBlock(const char16_t* Call) const;
  void PrepareWaitCommand();
  void BreakListen() noexcept;
  String FirstEventName() const;
  // Runs a block with its parameters set up by Setup on Connection.
  void RunBlock(TOCIConnection* Connection, const String& SQL,
                const std::function<void(TCRCommand*)>& Setup,
                const std::function<void(TCRCommand*)>& Done = nullptr);

  std::atomic<uintptr_t> FGCHandle{0};
  std::unique_ptr<TOCIConnection, TObjectDeleter> FListenConnection;
  std::unique_ptr<TOCICommand, TObjectDeleter> FWaitCommand;
  std::unique_ptr<TOCIAlerterListenThread, TObjectDeleter> FListenThread;
  int FTimeOut = -1;
  TAlerterTimeOutCallback FOnTimeOut;
  int FInterval = 0;
  TEventType FEventType = _etAlert;
  std::mutex FSelfLock; // FSelfMessage: set by SendEvent, read by the thread
  String FSelfMessage;
  bool FRegistered = false;
  bool FAutoCommit = true;
  bool FSelfEvents = true;
  TEvent FResponseEvent{/*ManualReset=*/true, /*InitialState=*/false};
  TEvent FIntervalEvent{/*ManualReset=*/true, /*InitialState=*/false};
  TEvent FThreadDone{/*ManualReset=*/true, /*InitialState=*/false};
  // What a posted message is about, kept here until the main thread takes
  // it (so a message for a freed alerter leaves nothing behind).
  std::unique_ptr<TAlertEvent> FPendingEvent;
  std::unique_ptr<Exception> FPendingError;
  bool FContinue = false;
};

} // namespace renovo
