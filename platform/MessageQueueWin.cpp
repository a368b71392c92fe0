// platform/MessageQueueWin.cpp - the queue's hidden window on Windows: a
// message-only window of the main thread (RegisterClassExW, CreateWindowExW
// with HWND_MESSAGE), roused by PostMessageW and SetTimer, whose window
// procedure dispatches the queue when the thread's message loop delivers to it.
#include "platform/MessageQueue.h"
#include "platform/MessageQueuePrivate.h"
#include "platform/WinPrivate.h"

#include <algorithm>
#include <atomic>

namespace renovo {

// The queue's wake-up, private to its window class, and its one timer.
static constexpr UINT WmQueueWake = WM_APP + 0x3E1;
static constexpr UINT_PTR QueueTimerId = 1;
static const wchar_t QueueClassName[] = L"RenovoMessageQueue";

struct TQueueWindow::TImpl {
  explicit TImpl(TMessageQueue& Q) : Queue(Q) {}
  TMessageQueue& Queue;
  std::atomic<HWND> Window{nullptr};
  // A wake-up is posted and not yet delivered: one is enough.
  std::atomic<bool> WakePosted{false};
  int Depth = 0; // window procedures dispatching now (main thread only)
  std::exception_ptr Held;
};

static LRESULT CALLBACK QueueWindowProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg != WmQueueWake && !(Msg == WM_TIMER && WParam == QueueTimerId))
    return ::DefWindowProcW(Window, Msg, WParam, LParam);
  auto* Impl = reinterpret_cast<TQueueWindow::TImpl*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (!Impl)
    return 0;
  if (Msg == WmQueueWake)
    Impl->WakePosted = false; // what is posted from now on rouses the loop again
  // Nothing may leave through the system's code: an error the queue does not
  // hand to its error handler waits for the next ProcessMessages.
  ++Impl->Depth;
  try {
    Impl->Queue.ProcessMessages();
  } catch (...) {
    if (!Impl->Held)
      Impl->Held = std::current_exception();
  }
  --Impl->Depth;
  return 0;
}

static bool RegisterQueueClass() {
  static const bool Registered = [] {
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = QueueWindowProc;
    Class.hInstance = ::GetModuleHandleW(nullptr);
    Class.lpszClassName = QueueClassName;
    return ::RegisterClassExW(&Class) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return Registered;
}

TQueueWindow::TQueueWindow(TMessageQueue& Queue) : FImpl(std::make_unique<TImpl>(Queue)) {}

TQueueWindow::~TQueueWindow() {
  const HWND Window = FImpl->Window.load();
  if (!Window)
    return;
  ::SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
  // Only its own thread destroys a window; from elsewhere it is asked to close.
  if (IsMainThread())
    ::DestroyWindow(Window);
  else
    ::PostMessageW(Window, WM_CLOSE, 0, 0);
}

void TQueueWindow::Attach() {
  if (FImpl->Window.load() || !IsMainThread() || !RegisterQueueClass())
    return;
  const HWND Window = ::CreateWindowExW(0, QueueClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!Window)
    return;
  ::SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(FImpl.get()));
  FImpl->Window = Window;
  Notify(); // what was queued before the window existed
}

void TQueueWindow::Notify() {
  const HWND Window = FImpl->Window.load();
  if (Window && !FImpl->WakePosted.exchange(true) && !::PostMessageW(Window, WmQueueWake, 0, 0))
    FImpl->WakePosted = false;
}

void TQueueWindow::Arm(uint64_t DelayMs) {
  const HWND Window = FImpl->Window.load();
  if (!Window)
    return;
  if (DelayMs == UINT64_MAX) {
    ::KillTimer(Window, QueueTimerId);
    return;
  }
  const uint64_t Ms = std::clamp<uint64_t>(DelayMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  ::SetTimer(Window, QueueTimerId, static_cast<UINT>(Ms), nullptr);
}

std::exception_ptr TQueueWindow::TakeHeldError() {
  if (FImpl->Depth > 0)
    return nullptr;
  std::exception_ptr Error;
  std::swap(Error, FImpl->Held);
  return Error;
}

bool DispatchOneSystemMessage(uint32_t TimeoutMs) {
  MSG Msg;
  if (!::PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    if (::MsgWaitForMultipleObjectsEx(0, nullptr, TimeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
            WAIT_OBJECT_0 ||
        !::PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE))
      return false;
  }
  ::TranslateMessage(&Msg);
  ::DispatchMessageW(&Msg);
  return true;
}

} // namespace renovo
