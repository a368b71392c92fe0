// testing/FaultyFileSystem.h - a file system for tests that fails a chosen
// call with a chosen error and counts the calls of every operation.
#pragma once

#include "platform/Files.h"

namespace renovo {

// The operations that can be counted and failed.
enum TFileOp : uint8_t {
  foDelete,
  foMove,
  foReplace,
  foCopy,
  foSyncDirectory,
  foOpen, // open and create
  foRead,
  foWrite,
  foSeek,
  foSetSize,
  foFlush,
  foClose,
  foFind,
  foMakeExecutable,
  foCopyPermissions,
  foLock, // opening and locking a lock file (LockFile)
  foCount
};

// A mask of operations: 1 << op for each.
constexpr uint32_t FileOpBit(TFileOp Op) {
  return 1u << Op;
}
// The operations that change files or their names, and taking a lock file
// (which makes it): the steps of a "fail at step N" loop.
constexpr uint32_t foChanges = FileOpBit(foDelete) | FileOpBit(foMove) | FileOpBit(foReplace) |
                               FileOpBit(foCopy) | FileOpBit(foSyncDirectory) | FileOpBit(foOpen) |
                               FileOpBit(foWrite) | FileOpBit(foSetSize) | FileOpBit(foFlush) |
                               FileOpBit(foClose) | FileOpBit(foMakeExecutable) |
                               FileOpBit(foCopyPermissions) | FileOpBit(foLock);
constexpr uint32_t foEvery = (1u << foCount) - 1;

// Installs itself as the process's file system while it lives and passes
// every call to the real one, except the call it is told to fail: the Step-th
// call (1-based) among the operations of a mask. A failed call does nothing
// and answers the chosen error, except Close, which still closes (a POSIX
// descriptor is gone even when close reports an error). Not thread-safe.
//
//   for (int Step = 1;; ++Step) {
//     TFaultyFileSystem Fs;
//     Fs.FailAt(Step, EIO);
//     const bool Done = RunTheOperation();
//     CheckTheInvariant();
//     if (!Fs.Failed()) break;   // the operation ran out of steps
//   }
class TFaultyFileSystem : public TFileSystem {
public:
  TFaultyFileSystem();
  ~TFaultyFileSystem() override;
  TFaultyFileSystem(const TFaultyFileSystem&) = delete;
  TFaultyFileSystem& operator=(const TFaultyFileSystem&) = delete;

  // Fails the Step-th call among the operations in Ops with Error; with
  // Persistent also every later call among them (a full disk). Step 0 disarms.
  void FailAt(int Step, int Error, uint32_t Ops = foChanges, bool Persistent = false);
  // Fails the Nth call of Op alone.
  void FailCall(TFileOp Op, int Nth, int Error) { FailAt(Nth, Error, FileOpBit(Op)); }
  // Deletes Path as soon as a handle opened on it is closed, as a virus
  // scanner may take a file away right after it was written. Not a step.
  void RemoveAfterClose(const String& Path) { FRemoveAfterClose = Path; }

  // Calls of Op so far, failed ones included.
  int Calls(TFileOp Op) const { return FCalls[Op]; }
  // Calls so far among the operations of the FailAt mask.
  int Steps() const { return FSteps; }
  // Whether a fault was injected.
  bool Failed() const { return FFailures > 0; }
  int Failures() const { return FFailures; }

  int DeleteFile(const String& Path) override;
  int MoveFile(const String& From, const String& To) override;
  int ReplaceFile(const String& From, const String& To) override;
  int CopyFile(const String& From, const String& To, bool FailIfExists) override;
  int SyncDirectory(const String& Dir) override;
  int Open(const String& Path, uint32_t Mode, TFileHandle& Handle) override;
  int Read(TFileHandle Handle, void* Buffer, size_t Count, size_t& Done) override;
  int Write(TFileHandle Handle, const void* Buffer, size_t Count, size_t& Done) override;
  int Seek(TFileHandle Handle, int64_t Offset, int Origin, int64_t& Position) override;
  int SetSize(TFileHandle Handle, int64_t Size) override;
  int MakeExecutable(TFileHandle Handle) override;
  int CopyPermissions(const String& From, TFileHandle Handle) override;
  int Flush(TFileHandle Handle) override;
  int Close(TFileHandle Handle) override;
  int LockFile(const String& Path, bool Wait, TFileHandle& Handle) override;
  int FindFiles(const String& Pattern, std::vector<TFindEntry>& Entries) override;

private:
  // Counts a call of Op; the error to inject, or 0 to pass the call on.
  int Fault(TFileOp Op);

  TFileSystem* FPrevious;
  int FCalls[foCount] = {};
  uint32_t FMask = 0;
  int FStep = 0;
  int FError = 0;
  bool FPersistent = false;
  int FSteps = 0;
  int FFailures = 0;
  String FRemoveAfterClose;
  TFileHandle FRemoveHandle = InvalidFileHandle;
};

} // namespace renovo
