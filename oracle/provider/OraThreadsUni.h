// oracle/provider/OraThreadsUni.h - the threads of the Oracle connection and
// the utility window that carries their results to the main thread: the
// watchdog that breaks a call overrunning the command time-out, the worker
// that runs an execution or a fetch in the background, and the window's
// messages 1024 (a worker has ended) and 1028 (a background fetch has ended).
#pragma once

#include "platform/MessageQueue.h"
#include "rtl/SyncObjs.h"
#include "rtl/Threads.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace renovo {

// The utility window's messages.
enum : uint32_t {
  UtilMsgThreadEnd = mqUser,      // 1024: WParam the worker's handle
  UtilMsgAfterFetch = mqUser + 4, // 1028: WParam the record set's handle
};

// The messages of the change-notification subscription and the alerter:
// WParam the handle of the object, which keeps what the message is about
// (the notification, the event, the error) until its handler takes it, so
// that a message for a freed object is dropped and nothing of it leaks.
enum : uint32_t {
  UtilMsgChangeNotify = mqUser + 5,   // 1029: a notification is queued
  UtilMsgAlerterEvent = mqUser + 6,   // 1030: an event waits for the handler
  UtilMsgAlerterTimeOut = mqUser + 7, // 1031: a wait timed out
  UtilMsgAlerterStop = mqUser + 8,    // 1032: the listen thread has ended
};

// An object that handles its own messages of the utility window on the
// main thread.
class TUtilMessageReceiver {
public:
  virtual void UtilMessage(uint32_t Msg) = 0;

protected:
  ~TUtilMessageReceiver() = default;
};

// Handles of live objects, the only thing a message of the utility window
// carries: an object frees its handle when it is destroyed, so a message
// still queued for it finds nothing and is dropped. Main thread or any
// thread; 0 is no handle.
uintptr_t AllocUtilHandle(TObject* Target);
void FreeUtilHandle(uintptr_t Handle);
// The object of Handle; nullptr once the handle is freed.
TObject* UtilHandleTarget(uintptr_t Handle);

// The utility window: one target of the main thread's message queue for the
// whole process, made on first need and destroyed when the provider stops.
// 0 until made.
TMessageTarget UtilWindow();
// Makes the window: directly on the main thread, otherwise by a synchronous
// call to the main thread, which must be serving its queue.
void AllocVRODWnd();
// Makes the window on the calling (main) thread; nothing when it exists.
void CreateUtilWindow();
// The window procedure. What a handler raises goes to the application's
// exception hook when the program installed one; otherwise it is raised
// again, so that the message queue's dispatch error handler or the caller
// of ProcessMessages receives it. Nothing is dropped.
void UtilWndProc(const TMessage& Message);
// Posts Msg for the object of Handle; false without a window.
bool PostUtilMessage(uint32_t Msg, uintptr_t Handle);
// Handler of message 1028 for the record sets (set by the record-set unit):
// called on the main thread with the object of a live handle.
using TAfterFetchHandler = void (*)(TObject* Target);
// Answers the previous handler.
TAfterFetchHandler SetAfterFetchHandler(TAfterFetchHandler Handler);

// The watchdog of one connection: while a call is watched (Run) and does
// not end (Stop) within the time-out, it breaks the call on the
// connection's session, once. Runs from its construction until Release.
class TTimeoutThread final : public TThread {
  RENOVO_CLASS(TTimeoutThread)
public:
  // Break interrupts the watched call (from this thread); its owner
  // releases the thread before what Break uses goes.
  explicit TTimeoutThread(std::function<void()> Break);
  ~TTimeoutThread() override;

  // Watches the call that follows for Timeout seconds.
  void Run(int Timeout);
  // The watched call has ended: no break comes for it afterwards.
  void Stop();
  // Ends the thread and waits for it.
  void Release();
  // Breaks made so far.
  int Breaks() const { return FBreaks.load(); }

  // A test seam: called after a time-out expired and before the watchdog
  // takes its lock to decide whether to break.
  static std::function<void()> BeforeBreakLock;
  // A test seam: called after the watchdog took up a call and before it
  // waits for the call to end.
  static std::function<void()> BeforeWatch;

protected:
  void Execute() override;
  void TerminatedSet() override;

private:
  std::function<void()> FBreak;
  int FTimeout = 0;    // seconds; under FLock
  uint64_t FCalls = 0; // Runs so far, so that a break is only for the call watched; under FLock
  TCriticalSection FLock;
  // Signalled while a call is watched.
  TEvent FPauseEvent{/*ManualReset=*/true, /*InitialState=*/false};
  // Signalled when the watched call has ended or another has begun; reset
  // by the watchdog when it begins to watch.
  TEvent FEvent{/*ManualReset=*/true, /*InitialState=*/false};
  std::atomic<int> FBreaks{0};
};

using TRunMethod = std::function<void()>;
// Receives the exception the run ended with, nullptr on success.
using TEndMethod = std::function<void(Exception* E)>;

// A worker that runs one method in the background and posts message 1024
// when it returns; the main thread then calls the end method with the
// run's exception, raises that error again there, and frees the thread.
// Made and started by the connection's RunThread. The object of its handle
// until then; after StopThread nothing of it is delivered.
class TExecThread final : public TThread {
  RENOVO_CLASS(TExecThread)
public:
  // Owner: the connection whose session the run uses (not owned; only
  // compared).
  TExecThread(TRunMethod RunMethod, TEndMethod EndMethod, const void* Owner);
  ~TExecThread() override;

  uintptr_t GCHandle() const { return FGCHandle.load(); }
  const void* Owner() const { return FOwner; }
  // Waits at most Timeout ms for the run to end: the run method has
  // returned, or the thread was stopped before it called it.
  bool WaitRun(uint32_t Timeout);
  bool RunEnded() const { return FRunEnded.load(); }
  // The exception the run ended with; taken over by the caller.
  std::unique_ptr<Exception> TakeException() { return std::move(FException); }
  const TEndMethod& EndMethod() const { return FEndMethod; }
  // Forgets the handle, so that the end message finds nothing.
  void DropHandle();

protected:
  void Execute() override;
  // Ends the run where the thread ends, whether or not Execute ran.
  void DoTerminate() override;

private:
  TRunMethod FRunMethod;
  TEndMethod FEndMethod;
  const void* FOwner;
  std::unique_ptr<Exception> FException;
  std::atomic<uintptr_t> FGCHandle{0};
  std::atomic<bool> FRunEnded{false};
  TEvent FRunDone{/*ManualReset=*/true, /*InitialState=*/false};
};

// The main thread's end of a worker whose run has ended: the end method
// with the run's error, the thread freed, then that error raised again (an
// EOraError with its code and text, else an Exception with its text). A
// message still queued for it finds nothing afterwards.
void FinishExecThread(TExecThread* Thread);

// Workers that did not end after a break: they are kept here until their
// call returns. Waits for those of Owner (all with nullptr) and frees them.
void DetachExecThread(TExecThread* Thread);
void WaitDetachedThreads(const void* Owner);

// How long StopThread waits for a worker after breaking its call (3000 ms;
// tests shorten it).
extern uint32_t StopThreadWaitMs;

// Start and stop of this unit's process-wide state: the handle table, the
// window and the detached workers (finalization waits for them).
void InitializeOraThreads();
void FinalizeOraThreads();

} // namespace renovo
