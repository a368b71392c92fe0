// testing/FaultyFileSystem.cpp - the fault-injecting file system.
#include "testing/FaultyFileSystem.h"

namespace renovo {

TFaultyFileSystem::TFaultyFileSystem() : FPrevious(SetFileSystem(this)) {}

TFaultyFileSystem::~TFaultyFileSystem() {
  SetFileSystem(FPrevious);
}

void TFaultyFileSystem::FailAt(int Step, int Error, uint32_t Ops, bool Persistent) {
  FStep = Step;
  FError = Error;
  FMask = Ops;
  FPersistent = Persistent;
  FSteps = 0;
}

int TFaultyFileSystem::Fault(TFileOp Op) {
  ++FCalls[Op];
  if (!(FMask & FileOpBit(Op)))
    return 0;
  ++FSteps;
  if (FStep <= 0 || (FSteps != FStep && !(FPersistent && FSteps > FStep)))
    return 0;
  ++FFailures;
  return FError;
}

int TFaultyFileSystem::DeleteFile(const String& Path) {
  const int Err = Fault(foDelete);
  return Err ? Err : TFileSystem::DeleteFile(Path);
}

int TFaultyFileSystem::MoveFile(const String& From, const String& To) {
  const int Err = Fault(foMove);
  return Err ? Err : TFileSystem::MoveFile(From, To);
}

int TFaultyFileSystem::ReplaceFile(const String& From, const String& To) {
  const int Err = Fault(foReplace);
  return Err ? Err : TFileSystem::ReplaceFile(From, To);
}

int TFaultyFileSystem::CopyFile(const String& From, const String& To, bool FailIfExists) {
  const int Err = Fault(foCopy);
  return Err ? Err : TFileSystem::CopyFile(From, To, FailIfExists);
}

int TFaultyFileSystem::SyncDirectory(const String& Dir) {
  const int Err = Fault(foSyncDirectory);
  return Err ? Err : TFileSystem::SyncDirectory(Dir);
}

int TFaultyFileSystem::Open(const String& Path, uint32_t Mode, TFileHandle& Handle) {
  Handle = InvalidFileHandle;
  if (const int Err = Fault(foOpen))
    return Err;
  const int Err = TFileSystem::Open(Path, Mode, Handle);
  if (Err == 0 && !FRemoveAfterClose.empty() && Path == FRemoveAfterClose)
    FRemoveHandle = Handle;
  return Err;
}

int TFaultyFileSystem::Read(TFileHandle Handle, void* Buffer, size_t Count, size_t& Done) {
  Done = 0;
  const int Err = Fault(foRead);
  return Err ? Err : TFileSystem::Read(Handle, Buffer, Count, Done);
}

int TFaultyFileSystem::Write(TFileHandle Handle, const void* Buffer, size_t Count, size_t& Done) {
  Done = 0;
  const int Err = Fault(foWrite);
  return Err ? Err : TFileSystem::Write(Handle, Buffer, Count, Done);
}

int TFaultyFileSystem::Seek(TFileHandle Handle, int64_t Offset, int Origin, int64_t& Position) {
  const int Err = Fault(foSeek);
  return Err ? Err : TFileSystem::Seek(Handle, Offset, Origin, Position);
}

int TFaultyFileSystem::SetSize(TFileHandle Handle, int64_t Size) {
  const int Err = Fault(foSetSize);
  return Err ? Err : TFileSystem::SetSize(Handle, Size);
}

int TFaultyFileSystem::MakeExecutable(TFileHandle Handle) {
  const int Err = Fault(foMakeExecutable);
  return Err ? Err : TFileSystem::MakeExecutable(Handle);
}

int TFaultyFileSystem::CopyPermissions(const String& From, TFileHandle Handle) {
  const int Err = Fault(foCopyPermissions);
  return Err ? Err : TFileSystem::CopyPermissions(From, Handle);
}

int TFaultyFileSystem::Flush(TFileHandle Handle) {
  const int Err = Fault(foFlush);
  return Err ? Err : TFileSystem::Flush(Handle);
}

int TFaultyFileSystem::Close(TFileHandle Handle) {
  const int Err = Fault(foClose);
  const int Real = TFileSystem::Close(Handle);
  if (Handle == FRemoveHandle && Handle != InvalidFileHandle) {
    FRemoveHandle = InvalidFileHandle;
    TFileSystem::DeleteFile(FRemoveAfterClose);
  }
  return Err ? Err : Real;
}

int TFaultyFileSystem::LockFile(const String& Path, bool Wait, TFileHandle& Handle) {
  Handle = InvalidFileHandle;
  const int Err = Fault(foLock);
  return Err ? Err : TFileSystem::LockFile(Path, Wait, Handle);
}

int TFaultyFileSystem::FindFiles(const String& Pattern, std::vector<TFindEntry>& Entries) {
  Entries.clear();
  const int Err = Fault(foFind);
  return Err ? Err : TFileSystem::FindFiles(Pattern, Entries);
}

} // namespace renovo
