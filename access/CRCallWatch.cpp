// access/CRCallWatch.cpp - the calling thread's watch.
#include "access/CRCallWatch.h"

namespace renovo {

// A thread makes one call at a time, and its reply is read on that thread:
// the watch of the thread is the watch of its call.
static thread_local TCallWatch* ThreadWatch = nullptr;

void SetCallWatch(TCallWatch* Watch) {
  ThreadWatch = Watch;
}

void ClearCallWatch(const TCallWatch* Watch) {
  if (ThreadWatch == Watch)
    ThreadWatch = nullptr;
}

void NoteCallProgress() noexcept {
  if (TCallWatch* Watch = ThreadWatch)
    Watch->Progressed();
}

} // namespace renovo
