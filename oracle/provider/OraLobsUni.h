// oracle/provider/OraLobsUni.h - the BLOB, CLOB and NCLOB value tied to an
// Oracle LOB locator, and the BFILE value over a file locator: blobs of the
// record engine that read their contents from the server in pieces and
// write them back.
#pragma once

#include "core/CompressedBlobs.h"
#include "oracle/client/OraCallUni.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace renovo {

enum TLobType : uint8_t { ltBlob, ltClob, ltNClob };

// Makes one call of a LOB operation and answers its status.
using TLobCallRunner = std::function<sword(const std::function<sword()>& Call)>;

// The minimum piece size the contents are merged to before they are written.
constexpr int LobWriteMinPieceSize = 61440;

// A LOB value. Its contents are a chain of pieces (TCompressedBlob) read
// from the locator lazily on first use (CheckValue) or by the fetch through
// a scratch piece; every call goes through the service context's call table,
// and a failed call raises EOraError. A lost link goes to the session's
// error hook (TOCISvcCtx::HandingOver) once the operation of this value that
// met it has unwound, as the hook's handling may free the value; freeing
// the locator (FreeLob and what calls it) hands nothing over. The locator lives in a cell of this
// value (its address is where defines and binds write the locator); a
// locator allocated here is freed here, a given one is not. Holds a counted
// reference to its service context. Reference counted; one thread.
class TOraLob : public TCompressedBlob {
  RENOVO_CLASS(TOraLob)
public:
  explicit TOraLob(TOCISvcCtx* AOCISvcCtx = nullptr);

  // Frees the locator; the contents stay.
  void Disconnect() override;
  // A new value on the same context with this one's type, character length,
  // character set and width; no locator, no contents.
  TBlob* CreateClone() override;
  // Reads the contents when they are unread.
  void CheckValue() override;
  // Unread: the length the server reports times GetCharSize (0 marks the
  // value read), except that an unread 8-bit CLOB or NCLOB of a session
  // or character set whose characters take more than one byte is read
  // first. Read: the size of the pieces.
  uint32_t GetSize() override;
  // UTF-16 contents only (assertion): unread, the server's length when the
  // process code page is single-byte, else the contents are read first.
  uint32_t GetSizeAnsi() override;
  // 8-bit contents only (assertion): as GetSizeAnsi.
  uint32_t GetSizeUni() override;
  // The same as FreeLob.
  void FreeBlob() override;
  // Cached: from the pieces (read first when unread). Otherwise straight
  // from the server: Count 0 asks for the whole value; the result is bytes.
  uint32_t Read(uint32_t Position, uint32_t Count, void* Dest) override;
  // Reads unread contents first, makes the value cached, then writes into
  // the pieces.
  void Write(uint32_t Position, uint32_t Count, const void* Source) override;
  // Marks the value read, then empties it (null).
  void Clear() override;
  // 0 marks the value read; any other size reads the contents first.
  void Truncate(uint32_t NewSize) override;

  // Bytes per character of the contents: 2 for UTF-16, else 1.
  virtual int GetCharSize() const;
  // Allocates a locator of this value's own when there is none.
  virtual void AllocLob();
  // A temporary LOB of this value's own is freed on the server first (its
  // descriptor is freed also when that fails); the cell is emptied.
  void FreeLob();
  void FreeTemporary() { FreeLob(); }

  TOCISvcCtx* OCISvcCtx() const { return FOCISvcCtx; }
  // Another context frees a locator of this value's own first.
  void SetOCISvcCtx(TOCISvcCtx* Value);
  // Allocating one when there is none.
  OCILobLocator* GetOCILobLocator();
  // Frees the current locator and takes Value, which stays its owner's.
  void SetOCILobLocator(OCILobLocator* Value);
  // The cell itself, allocating a locator when there is none.
  OCILobLocator** GetOCILobLocatorPtr();
  // The locator in the cell, without allocating.
  OCILobLocator* LobLocator() const { return *FphLobLocator; }
  bool NativeHandle() const { return FNativeHandle; }

  bool Cached() const { return FCached; }
  // Switching off on a value that is not null empties it and marks it unread.
  void SetCached(bool Value);
  TLobType LobType() const { return FLobType; }
  void SetLobType(TLobType Value) { FLobType = Value; }
  int CharsetId() const { return FCharsetId; }
  void SetCharsetId(int Value) { FCharsetId = Value; }
  uint8_t CharsetForm() const { return FCharsetForm; }
  void SetCharsetForm(uint8_t Value) { FCharsetForm = Value; }
  uint8_t CharLength() const { return FCharLength; }
  void SetCharLength(uint8_t Value) { FCharLength = Value; }
  // The locator is known and the contents are still on the server (the
  // fetch marks a fetched value so).
  bool NeedReadLob() const { return FNeedReadLob; }
  void SetNeedReadLob(bool Value) { FNeedReadLob = Value; }

  // The locator becomes an empty LOB (OCI_ATTR_LOBEMPTY).
  void Init();
  bool IsInit();
  // False below client version 8100.
  bool IsTemporary();
  // Frees the locator, then makes a session-long temporary LOB of LobType
  // in a new locator; a CLOB or NCLOB in a UTF-16 environment holds UTF-16.
  // Raises SInvalidLobType for another value.
  void CreateTemporary(TLobType ALobType);
  // Characters of a CLOB or NCLOB, bytes of a BLOB; 0 without an
  // initialised locator.
  uint32_t LengthLob();
  // The whole contents into pieces of the piece size; the value is read
  // afterwards, and on failure keeps the pieces read so far.
  void ReadLob();
  // The fetch's form: the first piece filled is the caller's scratch piece
  // (copied when used below half, taken over from half on: Scratch becomes
  // nullptr); PrefetchLobSize is the command's LOB prefetch size. With
  // GrowPieces each further piece is twice the last (with its header) up to
  // 16 MB, so that a large LOB comes in a few calls. Run, when given, makes
  // each read call (the fetching command bounds each with its time-out).
  // Component, when given, is the component a lost link is reported of.
  void ReadLob(PPieceHeader& Scratch, int PrefetchLobSize, bool GrowPieces = false,
               const TLobCallRunner& Run = {}, TObject* Component = nullptr);
  // Replaces the LOB's contents on the server with the pieces. Raises
  // before any call when the locator is not initialised, when 8-bit text
  // is written in a UTF-16 environment, or when 8-bit UTF-8 text ends inside
  // a character.
  void WriteLob();
  void EnableBuffering();
  void DisableBuffering();

protected:
  ~TOraLob() override;

  // The descriptor type of the locator: OCI_DTYPE_LOB here.
  virtual ub4 DescriptorType() const;
  virtual bool CanBeTemporary() const { return true; }

  // Raise SLobNotAllocated / SSvcCtxNotDefined.
  void CheckAlloc() const;
  void CheckSession() const;
  TOCI8API& API() const { return *FOCISvcCtx->OCI8(); }
  OCIEnv* hEnv() const { return FOCISvcCtx->hOCIEnv(); }
  OCIError* hErr() const { return FOCISvcCtx->hOCIError(); }
  ::renovo::OCISvcCtx* hSvc() const { return FOCISvcCtx->hOCISvcCtx(); }
  bool UnicodeEnv() const { return FOCISvcCtx && FOCISvcCtx->UnicodeEnv(); }
  int OCIVersion() const;
  void Check(sword Status) const;
  bool IsCharacterLob() const { return FLobType != ltBlob; }
  // The charset form from the locator when it is not known yet.
  void LearnCharsetForm();
  // Empties the contents without marking them null.
  void EmptyData();
  // Runs Call as an operation of this value: the session's HandingOver, or
  // Call alone without a session.
  template <class TCall>
  auto HandingOver(TCall&& Call, TObject* Component = nullptr) -> decltype(Call()) {
    if (!FOCISvcCtx)
      return Call();
    return FOCISvcCtx->HandingOver(std::forward<TCall>(Call), Component);
  }

  TOCISvcCtx* FOCISvcCtx = nullptr; // counted: AddRef when set, ReleaseRef when left
  std::unique_ptr<OCILobLocator*> FphLobLocator;
  bool FNativeHandle = false;
  bool FCached = true;
  int FCharsetId = 0;
  uint8_t FCharsetForm = 0;
  TLobType FLobType = ltBlob;
  uint8_t FCharLength = 1;
  bool FNeedReadLob = false;

private:
  // The bodies of CreateTemporary, ReadLob, Read (uncached), WriteLob.
  void MakeTemporary(TLobType ALobType);
  void ReadPieces(PPieceHeader& Scratch, int PrefetchLobSize, bool GrowPieces,
                  const TLobCallRunner& Run);
  uint32_t ReadServer(uint32_t Position, uint32_t Count, void* Dest);
  void WritePieces();
  // The size of unread contents: BytesPerChar x LengthLob; 0 marks the
  // value read.
  uint32_t UnreadLength(uint32_t BytesPerChar);
  // One read call into Buffer: status and bytes delivered. First asks for
  // the first piece; Prefetch is the LOB prefetch size.
  sword ReadCall(void* Buffer, uint32_t Size, bool First, int Prefetch, uint32_t& Bytes);
  // The polling read delivered nothing several times while more was
  // announced: breaks it off (OCIBreak, and OCIReset where linked) and
  // raises SLobReadStalled.
  [[noreturn]] void AbandonRead(uint32_t ReadSoFar);
  // Raises SLobIncompleteUtf8 when the 8-bit UTF-8 contents end inside a
  // character.
  void CheckUtf8Tail(uint32_t Csid);
};

// A BFILE (or CFILE) value: read only, over a file locator, with the
// directory alias and file name of the file and, while rollback is enabled,
// the pair it had before they changed.
class TOraFile : public TOraLob {
  RENOVO_CLASS(TOraFile)
public:
  explicit TOraFile(TOCISvcCtx* AOCISvcCtx = nullptr);

  // Unread: the file is opened, read and closed when it exists; else the
  // value is cleared.
  void CheckValue() override;
  // Keeps the current directory and name.
  void SaveToRollback() override;
  void FreeBlob() override;
  // Drops the kept pair.
  void Commit() override;
  // Sets the kept pair back, then reads the file again (cached) or marks
  // the value unread; the kept pair is dropped in every case.
  void Cancel() override;
  int GetCharSize() const override;
  void AllocLob() override;

  // Nothing without an initialised locator.
  void Open();
  void Close();
  bool IsOpen();
  // False without an initialised locator or file name, and for a missing
  // directory or file (ORA-22285); any other failure raises.
  bool Exists();
  // Reads the file again: opened, read and closed when it exists, else the
  // value is cleared. Nothing without an initialised locator.
  void Refresh();
  bool CanRollback() const { return FCanRollback; }

  // Empty without an initialised locator.
  String FileDir();
  String FileName();
  // The alias is upper-cased. Both need a locator.
  void SetFileDir(const String& Value);
  void SetFileName(const String& Value);

protected:
  ~TOraFile() override;
  ub4 DescriptorType() const override;
  bool CanBeTemporary() const override { return false; }

private:
  // One part of the file reference: the directory alias or the file name.
  String FileNamePart(bool Directory);
  void SetFileRef(const String& Dir, const String& Name);
  void LoadFile();

  String FRollbackFileDir;
  String FRollbackFileName;
  bool FCanRollback = false;
};

} // namespace renovo
