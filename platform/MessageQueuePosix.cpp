// platform/MessageQueuePosix.cpp - POSIX systems have no message loop of
// their own: the queue is dispatched by ProcessMessages alone.
#include "platform/MessageQueuePrivate.h"

namespace renovo {

struct TQueueWindow::TImpl {};

TQueueWindow::TQueueWindow(TMessageQueue& /*Queue*/) {}

TQueueWindow::~TQueueWindow() = default;

void TQueueWindow::Attach() {}

void TQueueWindow::Notify() {}

void TQueueWindow::Arm(uint64_t /*DelayMs*/) {}

std::exception_ptr TQueueWindow::TakeHeldError() {
  return nullptr;
}

bool DispatchOneSystemMessage(uint32_t /*TimeoutMs*/) {
  return false;
}

} // namespace renovo
