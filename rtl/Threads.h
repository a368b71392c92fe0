// rtl/Threads.h - threads of the runtime and the main thread's queue of
// methods that other threads hand to it (Synchronize, Queue, CheckSynchronize).
#pragma once

#include "rtl/Persistent.h"
#include "rtl/SyncObjs.h"
#include "rtl/SysUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace renovo {

using TThreadMethod = std::function<void()>;
// The operating system's id of a thread (a Linux thread id).
using TThreadID = uint32_t;

TThreadID GetCurrentThreadID();
// The process's main thread, the one that serves the queue below.
TThreadID MainThreadID();

// Runs, on the main thread, the methods other threads have queued for it with
// Synchronize or Queue, in the order they were queued (those queued while it
// runs wait for the next call). When none is queued, waits up to Timeout
// milliseconds (INFINITE: no limit) for one. Returns whether any ran. Called
// from another thread it raises EThread. An exception of a method queued with
// Queue goes to HandleApplicationException; one of a synchronized method goes
// back to the thread that is waiting for it. A main thread that pumps the
// platform's message queue (ProcessMessages) serves these methods too: queuing
// one posts a call of CheckSynchronize there.
bool CheckSynchronize(uint32_t Timeout = 0);

// A thread running Execute. It is created suspended and runs from Start; a
// class whose objects should run at once calls Start as the last step of its
// own constructor (and is final, so that no derived constructor is still to
// come). A thread is stopped cooperatively: Terminate sets Terminated, which
// Execute checks; nothing kills a thread.
//
// An exception escaping Execute ends the thread and is kept in
// FatalException. When Execute has returned, Finished is set and OnTerminate
// runs on the main thread (through Synchronize). A thread terminated before
// it got to run skips Execute and ends the same way, so a descendant whose
// owner waits for an event of its end sets it in DoTerminate, which runs on
// either path, never only inside Execute. With FreeOnTerminate the
// thread then frees its own object (a fatal exception goes to
// HandleApplicationException first, since no one can read it afterwards);
// the object must not be touched after Start then.
//
// Freeing a started thread (Free, TObjectPtr) terminates it and waits for it
// while the object is whole, so Terminate reaches the descendant's
// TerminatedSet (where it wakes Execute). Deleting it without Free only sets
// the flag and joins, and runs none of the methods the thread hands the main
// thread any more (a Synchronize raises EThread in it, OnTerminate does not
// run): a class whose Execute must be woken, kept on the stack or deleted,
// stops the thread in its own destructor (Terminate, wake it, WaitFor).
class TThread : public TObject {
  RENOVO_CLASS(TThread)
public:
  TThread() = default;
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Raises EThread when the thread was started before or cannot be created.
  void Start();
  void Terminate();
  // Waits until the thread has ended and returns its ReturnValue. On the main
  // thread it runs queued methods (CheckSynchronize) while it waits, so a
  // thread that synchronizes cannot deadlock it. Raises EThread for a thread
  // not started, for the thread itself, and with FreeOnTerminate.
  uint32_t WaitFor();

  bool Terminated() const { return FTerminated.load(); }
  bool Started() const { return FStarted.load(); }
  // Execute has returned (OnTerminate may still be running).
  bool Finished() const { return FFinished.load(); }
  bool FreeOnTerminate() const { return FFreeOnTerminate.load(); }
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate.store(Value); }
  const TNotifyEvent& OnTerminate() const { return FOnTerminate; }
  void SetOnTerminate(TNotifyEvent Value) { FOnTerminate = std::move(Value); }
  // The exception that ended Execute, or nullptr. Owned by the thread object.
  Exception* FatalException() const { return FFatalException.get(); }
  // 0 until the thread runs.
  TThreadID ThreadID() const { return FThreadID.load(); }
  int32_t ReturnValue() const { return FReturnValue; }

  // Runs Method on the main thread and waits until it has run; on the main
  // thread it runs at once. An exception of Method is raised again in the
  // calling thread. Thread may be nullptr.
  static void Synchronize(TThread* Thread, TThreadMethod Method);
  // Queues Method for the main thread and returns at once; on the main thread
  // it runs at once. Methods still queued for Thread are dropped when Thread
  // is destroyed.
  static void Queue(TThread* Thread, TThreadMethod Method);
  // Drops the methods queued with Queue for Thread that have not run yet.
  static void RemoveQueuedEvents(TThread* Thread);

  // A test seam: while set, a thread for which Hold answers true waits, as
  // it begins and before it looks at Terminated, until it is terminated, so
  // that a test can make a stop come before the thread runs (Execute is then
  // skipped; DoTerminate still runs). nullptr lets every thread run.
  using THoldPredicate = std::function<bool(const TThread& Thread)>;
  static void SetStartHold(THoldPredicate Hold);

protected:
  void BeforeDestruction() override;
  virtual void Execute() = 0;
  // Calls OnTerminate on the main thread when it is set.
  virtual void DoTerminate();
  // Called by Terminate after the flag is set: a place to wake Execute.
  virtual void TerminatedSet();

  void Synchronize(TThreadMethod Method) { Synchronize(this, std::move(Method)); }
  void Queue(TThreadMethod Method) { Queue(this, std::move(Method)); }
  void SetReturnValue(int32_t Value) { FReturnValue = Value; }

private:
  static void Run(TThread* Self);
  void Join();
  // Sets the flag and lets a thread held at its start see it.
  void SetTerminated();

  std::thread FThread;
  std::mutex FStartMutex; // held by Start until FThread is stored
  std::mutex FJoinMutex;  // one joiner at a time
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FDone{false}; // Run has finished with the object
  std::atomic<bool> FFreeOnTerminate{false};
  std::atomic<TThreadID> FThreadID{0};
  int32_t FReturnValue = 0;
  TNotifyEvent FOnTerminate;
  std::unique_ptr<Exception> FFatalException;
};

} // namespace renovo
