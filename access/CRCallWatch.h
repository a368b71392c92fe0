// oracle/client/OraCallWatch.h - word of a call's progress, from the layer
// that carries an Oracle call to whoever watches the call: a watchdog that
// bounds how long a call may wait counts from the latest part of its reply,
// so that it cuts a silent server and not a slow link.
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
