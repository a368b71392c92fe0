// access/CRCallWatch.h - word of a call's progress, from the network layer
// that carries a provider's call to whoever watches the calls of the thread
// that makes it: a caller that bounds how long a call may go silent counts
// from the latest part of its reply, so that it gives up on a silent server
// and not on a slow link. A provider's command time-out is no such watch: it
// bounds the whole call.
#pragma once

namespace renovo {

// What watches the calls of one thread. Told of each receive that delivers
// bytes of a reply to a call the thread makes: often, on the calling thread,
// so Progressed is cheap and never raises.
class TCallWatch {
public:
  virtual void Progressed() noexcept = 0;

protected:
  ~TCallWatch() = default;
};

// Sets the calling thread's watch (nullptr: none); the watch must outlive
// its time as the thread's watch.
void SetCallWatch(TCallWatch* Watch);
// Takes Watch off the calling thread when it is the thread's watch.
void ClearCallWatch(const TCallWatch* Watch);
// Part of a reply came for the calling thread's call: its watch hears of it.
void NoteCallProgress() noexcept;

} // namespace renovo
