// testing/AgentHold.cpp - named semaphores and the holding file system.
#include "testing/AgentHold.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#endif

namespace renovo {

#ifdef _WIN32

static std::wstring SemaphoreName(const std::string& Name) {
  return L"Local\\renovo-" + std::wstring(Name.begin(), Name.end());
}

TNamedSemaphore::TNamedSemaphore(const std::string& Name)
    : FHandle(::CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, SemaphoreName(Name).c_str())) {
  if (!FHandle)
    throw Exception(String(u"cannot make the semaphore ") + Utf8ToString(Name));
}

TNamedSemaphore::~TNamedSemaphore() {
  ::CloseHandle(FHandle);
}

void TNamedSemaphore::Post() {
  ::ReleaseSemaphore(FHandle, 1, nullptr);
}

bool TNamedSemaphore::Wait(uint32_t Ms) {
  return ::WaitForSingleObject(FHandle, Ms) == WAIT_OBJECT_0;
}

void TNamedSemaphore::Remove(const std::string&) {}

#else

static std::string SemaphoreName(const std::string& Name) {
  return "/renovo-" + Name;
}

TNamedSemaphore::TNamedSemaphore(const std::string& Name)
    : FHandle(::sem_open(SemaphoreName(Name).c_str(), O_CREAT, 0600, 0)) {
  if (FHandle == SEM_FAILED)
    throw Exception(String(u"cannot make the semaphore ") + Utf8ToString(Name));
}

TNamedSemaphore::~TNamedSemaphore() {
  ::sem_close(static_cast<sem_t*>(FHandle));
}

void TNamedSemaphore::Post() {
  ::sem_post(static_cast<sem_t*>(FHandle));
}

bool TNamedSemaphore::Wait(uint32_t Ms) {
  timespec Until;
  ::clock_gettime(CLOCK_REALTIME, &Until);
  Until.tv_sec += static_cast<time_t>(Ms / 1000);
  Until.tv_nsec += static_cast<long>(Ms % 1000) * 1000000L;
  if (Until.tv_nsec >= 1000000000L) {
    ++Until.tv_sec;
    Until.tv_nsec -= 1000000000L;
  }
  int Result;
  do
    Result = ::sem_timedwait(static_cast<sem_t*>(FHandle), &Until);
  while (Result != 0 && errno == EINTR);
  return Result == 0;
}

void TNamedSemaphore::Remove(const std::string& Name) {
  ::sem_unlink(SemaphoreName(Name).c_str());
}

#endif

THoldingFileSystem::THoldingFileSystem(const std::string& Prefix)
    : FHeld(Prefix + "-held"), FBusy(Prefix + "-busy"), FGo(Prefix + "-go"),
      FPrevious(SetFileSystem(this)) {}

THoldingFileSystem::~THoldingFileSystem() {
  SetFileSystem(FPrevious);
}

int THoldingFileSystem::LockFile(const String& Path, bool Wait, TFileHandle& Handle) {
  const int Err = TFileSystem::LockFile(Path, /*Wait=*/false, Handle);
  if (Err == 0) {
    FHeld.Post();
    if (FGo.Wait(60000))
      return 0;
    Close(Handle);
    Handle = InvalidFileHandle;
    return ETIMEDOUT;
  }
  if (Err != EWOULDBLOCK || !Wait)
    return Err;
  FBusy.Post();
  return TFileSystem::LockFile(Path, /*Wait=*/true, Handle);
}

} // namespace renovo
