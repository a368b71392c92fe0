// core/Blobs.h - large values held in chains of pieces: the contents
// (TCRBlobData) and the blob object (TBlob) that record buffers hold by
// handle, with its rollback copy, streams and files, text widths and line
// breaks.
#pragma once

#include "core/CLRClasses.h"
#include "core/SharedObjects.h"

#include <cstddef>
#include <cstdint>

namespace renovo {

// A blob was used wrongly (a position past its end, a size over the limit,
// uncached or released contents) or its compressed form is malformed.
RENOVO_DECLARE_EXCEPTION(EBlobError, Exception)

class TCRBlobData;
class TStream;

// A piece: this header, then Size bytes of data of which the first Used are
// held. Providers fill pieces directly (PieceData, PieceUsedPtr). Packed: the
// header is three pointers and ten bytes, the data follows at once.
#pragma pack(push, 1)
struct TPieceHeader {
  TCRBlobData* Blob; // the contents whose chain holds the piece; nullptr in none
  int32_t Size;      // capacity of the data area in bytes
  int32_t Used;      // bytes held, from the start of the data area
  TPieceHeader* Prev;
  TPieceHeader* Next;
  uint16_t Test; // not used by the engine
};
#pragma pack(pop)

using PPieceHeader = TPieceHeader*;

constexpr int SizeOfPieceHeader = 3 * SizeOfIntPtr + 10;
static_assert(sizeof(TPieceHeader) == SizeOfPieceHeader);
#if RENOVO_WIN32_I686
static_assert(SizeOfPieceHeader == 22 && offsetof(TPieceHeader, Used) == 8 &&
              offsetof(TPieceHeader, Next) == 16 && offsetof(TPieceHeader, Test) == 20);
#endif
// A piece of the default size occupies 64 KB with its header.
constexpr int DefaultPieceSizeAtStart = 65536 - SizeOfPieceHeader;
// The largest capacity one piece can have.
constexpr int MaxPieceSize = INT32_MAX - SizeOfPieceHeader;

// Contents keep room for one small piece inside themselves: a value of this
// many bytes or fewer (most fetched blobs of short rows) costs no allocation
// of its own. The room with its header takes 64 bytes.
constexpr int InlinePieceBytes = 64;
constexpr int InlinePieceCapacity = InlinePieceBytes - SizeOfPieceHeader;

// The capacity of pieces of new contents; DefaultPieceSizeAtStart at start-up.
extern int DefaultPieceSize;

// nullptr for nullptr. A provider fills a piece before it chains it
// (AppendPiece); the pieces of a chain change only through the operations of
// their contents.
inline void* PieceData(PPieceHeader Piece) {
  return Piece ? reinterpret_cast<uint8_t*>(Piece) + SizeOfPieceHeader : nullptr;
}
// The bytes of a piece that is not nullptr.
inline uint8_t* PieceBytes(PPieceHeader Piece) {
  return reinterpret_cast<uint8_t*>(Piece) + SizeOfPieceHeader;
}
int32_t* PieceUsedPtr(PPieceHeader Piece);

// The contents of a blob: a chain of pieces it owns, and whether they are
// null. Positions, counts and sizes are byte counts; a blob holds at most
// 4294967295 bytes (a write beyond that raises EBlobError
// SBlobSizeLimit). Pieces are never merged unless asked (Defrag, CopyTo).
// Shared by reference counting; one thread.
//
// A piece of at most InlinePieceCapacity bytes that the contents make
// themselves (a write into empty contents, CopyTo) may lie in the room inside
// the contents object (IsInlinePiece). It behaves as any other piece of its
// capacity, but it belongs to this object: FreePiece and ReallocPiece are the
// only ways to let it go or move it, and it never passes to another chain
// (CopyTo hands over a copy of it).
class TCRBlobData : public TSharedObject {
  RENOVO_CLASS(TCRBlobData)
public:
  TCRBlobData();

  // Piece operations. Size must be above 0 (assertion).
  static void AllocPiece(PPieceHeader& Piece, int Size);
  // Size 0 frees the piece and sets Piece to nullptr; otherwise the capacity
  // becomes Size (Used cut to it) and the chain follows the piece's new
  // address.
  void ReallocPiece(PPieceHeader& Piece, int Size);
  // Unlinks the piece when it is in a chain, then frees it.
  void FreePiece(PPieceHeader Piece);
  // Links the piece at the end of the chain.
  void AppendPiece(PPieceHeader Piece);
  // Unlinks a piece of this chain (another chain's piece fails an assertion).
  void DeletePiece(PPieceHeader Piece);
  // Cuts the capacity to Used; a piece without data is freed (nullptr).
  void CompressPiece(PPieceHeader& Piece);

  PPieceHeader FirstPiece() const { return FFirstPiece; }
  // Whether Piece lies in the room inside this object.
  bool IsInlinePiece(PPieceHeader Piece) const { return Piece == InlinePiece(); }
  int PieceSize() const { return FPieceSize; }
  void SetPieceSize(int Value) { FPieceSize = Value; }

  // The size of the value (the expanded size for compressed contents).
  virtual uint32_t GetSize();
  // Smaller: truncates; greater: appends zero bytes.
  virtual void SetSize(uint32_t Value);
  // Empties the contents and marks them null.
  virtual void Clear();
  // 0 frees every piece; otherwise the piece NewSize falls in keeps the bytes
  // before it and later pieces keep their memory with nothing held.
  virtual void Truncate(uint32_t NewSize);
  // Copies bytes from Position into Dest: Count 0 asks for all up to the end;
  // a Count past the end is cut. Returns the bytes copied (0 when Position is
  // at or beyond the end).
  virtual uint32_t Read(uint32_t Position, uint32_t Count, void* Dest);
  // Writes Count bytes at Position (a Position beyond the end is moved to the
  // end), into the pieces' spare capacity behind the data at the end and into
  // new pieces of PieceSize (or Count when that is smaller). Not null after.
  virtual void Write(uint32_t Position, uint32_t Count, const void* Source);

  // The bytes held in the pieces, whatever they encode.
  uint32_t GetDataSize() const;
  bool IsEmpty() const;
  bool IsNull() const;
  // Every piece cut to its data; empty pieces removed.
  void Compress();
  // Merges pieces so that every piece but the last holds at least
  // MinPieceSize bytes; 0 (or more than the size) leaves one piece. Empty
  // pieces go; a negative value merges nothing.
  void Defrag(int MinPieceSize = 0);
  // Dest takes this data's null flag and its pieces; this data keeps the
  // value in one new piece of exactly its size.
  void CopyTo(TCRBlobData* Dest);

  // Line breaks: LF becomes CR LF (Add), CR LF becomes LF (Remove), in 8-bit
  // characters (String) or UTF-16 units (Unicode). A lone CR is kept, except that
  // AddCRString ends 8-bit text that ends in a CR with CR LF.
  void AddCRString();
  void RemoveCRString();
  void AddCRUnicode();
  void RemoveCRUnicode();

  // Width conversion for readers of the other text width, through the
  // process ANSI code page. Characters split between two pieces are measured
  // whole. A position that falls inside a character or beyond the data raises
  // EBlobError SInvalidBlobPosition.
  // UTF-16 contents: the byte position of 8-bit position Position; the size
  // of the text in 8-bit bytes.
  uint32_t TranslatePositionToAnsi(uint32_t Position);
  uint32_t GetSizeAnsi();
  // 8-bit contents: the position in the 8-bit data of byte Position of the
  // UTF-16 text; the size of the text in UTF-16 bytes.
  uint32_t TranslatePositionToUni(uint32_t Position);
  uint32_t GetSizeUni();

protected:
  ~TCRBlobData() override;
  // Makes the pieces hold the value itself; the compressed contents expand.
  virtual void MakePlain();
  // The plain forms the compressed contents build on.
  uint32_t PlainRead(uint32_t Position, uint32_t Count, void* Dest);
  void PlainWrite(uint32_t Position, uint32_t Count, const void* Source);
  void PlainTruncate(uint32_t NewSize);
  // Frees the whole chain.
  void FreeChain();
  // The chain's pieces become Piece alone (tagged); the old pieces are freed.
  void ReplaceChain(PPieceHeader Piece);
  // A new piece of Size bytes of capacity, untagged: the inline room when it
  // is free and large enough, else allocated.
  PPieceHeader NewPiece(int Size);
  // Frees a piece that is in no chain (the inline one becomes free again).
  void DisposePiece(PPieceHeader Piece);

  PPieceHeader FFirstPiece = nullptr;
  int FPieceSize;
  bool FIsNull = true;
  bool FInlineUsed = false; // the inline room holds a piece (beside FIsNull: no padding)

private:
  void ConvertLineBreaks(bool Add, int Width);
  PPieceHeader WalkStart(uint32_t Position, uint64_t& Start) const;
  void SetHint(PPieceHeader Piece, uint64_t Start);

  // A piece holding data and the position of its first byte, where the last
  // read or write ended: sequential access walks no chain. Forgotten by every
  // operation that moves, frees or shrinks pieces.
  PPieceHeader FHint = nullptr;
  uint64_t FHintStart = 0;

  PPieceHeader InlinePiece() const {
    return reinterpret_cast<PPieceHeader>(const_cast<uint8_t*>(FInline));
  }
  // Gives Piece the capacity Size and follows it in the chain: in place, in
  // the inline room while it fits there (unless LeaveRoom), else allocated.
  void ResizePiece(PPieceHeader& Piece, int Size, bool LeaveRoom);
  // The chain's inline piece, when it has one, replaced by an allocated copy.
  void MoveInlinePieceOut();

  alignas(void*) uint8_t FInline[InlinePieceBytes];
};

// A large value: its contents, whether they are UTF-16 text, and a rollback
// copy while the record is edited. A provider derives its own blob and loads
// the value on first use (CheckValue). Shared by reference counting; one
// thread. An operation on a destroyed blob raises EBlobError SInvalidBlob
// where the memory still tells.
class TBlob : public TSharedObject {
  RENOVO_CLASS(TBlob)
public:
  explicit TBlob(bool IsUnicode = false);

  // A new blob of the same kind, with one reference, without contents.
  virtual TBlob* CreateClone();
  virtual TCRBlobData* CreateBlobData();
  // Called before the contents are read: a provider loads them here.
  virtual void CheckValue();
  // Moves the contents into a new rollback copy and continues with one
  // compact piece. Raises EBlobError SBlobMustBeCached unless
  // rollback is enabled.
  virtual void SaveToRollback();
  virtual uint32_t GetSize();
  // Takes no rollback copy.
  virtual void SetSize(uint32_t Value);
  // Raises EBlobError SCannotChangeIsUnicode for another value
  // on a blob that holds bytes.
  virtual void SetIsUnicode(bool Value);
  // UTF-16 contents only (assertion): the size as 8-bit text.
  virtual uint32_t GetSizeAnsi();
  // 8-bit contents only (assertion): the size as UTF-16 text in bytes.
  virtual uint32_t GetSizeUni();
  // Lets server-side resources go; nothing in the base.
  virtual void FreeBlob();
  virtual uint32_t Read(uint32_t Position, uint32_t Count, void* Dest);
  virtual void Write(uint32_t Position, uint32_t Count, const void* Source);
  // Empties the contents and marks them null (a null blob keeps no copy).
  virtual void Clear();
  virtual void Truncate(uint32_t NewSize);
  virtual void Defrag(int MinPieceSize = 0);
  // Replaces the contents with the whole stream, read from its start; an
  // empty stream leaves the blob null.
  virtual void LoadFromStream(TStream& Stream);
  // Replaces the stream's contents with the blob's.
  virtual void SaveToStream(TStream& Stream);
  // Drops the rollback copy.
  virtual void Commit();
  // Returns to the rollback copy, when there is one.
  virtual void Cancel();

  // Raises EBlobError SInvalidBlob unless the blob is alive.
  void CheckBlobValid() const;
  bool IsEmpty();
  bool IsNull();
  void Compress();
  void AddCR();
  void RemoveCR();
  void EnableRollback() { FNeedRollback = true; }
  bool CanRollback() const { return FRollback != nullptr; }

  // The contents object. SetData shares Value (one reference taken); not
  // while the rollback copy is switched in, and not with nullptr (assertions).
  TCRBlobData* GetData() const { return FData; }
  void SetData(TCRBlobData* Value);
  // A new blob (one reference) of this kind sharing the contents: those of
  // the rollback copy with FromRollback, the live ones with CloneData, none
  // otherwise.
  TBlob* Clone(bool FromRollback = false, bool CloneData = true);
  // Clear, then Source's kind and bytes.
  void Assign(TBlob& Source);

  // Opened for reading with others denied writing; created or replaced.
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName);

  uint32_t TranslatePositionToAnsi(uint32_t Position);
  uint32_t TranslatePositionToUni(uint32_t Position);

  // Piece operations of the contents.
  static void AllocPiece(PPieceHeader& Piece, int Size) { TCRBlobData::AllocPiece(Piece, Size); }
  void ReallocPiece(PPieceHeader& Piece, int Size) { FData->ReallocPiece(Piece, Size); }
  void FreePiece(PPieceHeader Piece) { FData->FreePiece(Piece); }
  void AppendPiece(PPieceHeader Piece) { FData->AppendPiece(Piece); }
  void DeletePiece(PPieceHeader Piece) { FData->DeletePiece(Piece); }
  void CompressPiece(PPieceHeader& Piece) { FData->CompressPiece(Piece); }
  PPieceHeader FirstPiece() const { return FData->FirstPiece(); }

  uint32_t Size() { return GetSize(); }
  bool IsUnicode() const { return FIsUnicode; }
  int PieceSize() const { return FData->PieceSize(); }
  void SetPieceSize(int Value) { FData->SetPieceSize(Value); }
  // Whether the rollback copy is switched in as the contents (the live ones
  // parked). Switching in does nothing without a copy.
  bool UseRollback() const { return FStoredData != nullptr; }
  void SetUseRollback(bool Value);

  // The whole contents as text or bytes. UTF-16 contents are text of
  // (Size + 1) div 2 units; 8-bit contents are in the process ANSI code page.
  // The setters clear, then write the value in the blob's width.
  String AsString() { return AsWideString(); }
  void SetAsString(const String& Value) { SetAsWideString(Value); }
  AnsiString AsAnsiString();
  void SetAsAnsiString(const AnsiString& Value);
  String AsWideString();
  void SetAsWideString(const String& Value);
  TBytes AsBytes();
  void SetAsBytes(const TBytes& Value);

protected:
  // For descendants with contents of their own kind (one reference taken over).
  TBlob(bool IsUnicode, TCRBlobData* Data);
  ~TBlob() override;
  // Saves the rollback copy when rollback is enabled and there is none yet.
  void BeforeChange();
  void ConvertLineBreaks(bool Add);

  // The small fields together: a record's blob takes 8 bytes less.
  TCRBlobData* FData;
  bool FIsUnicode;
  bool FNeedRollback = false;
  uint8_t Test = 0xDD;
  TCRBlobData* FRollback = nullptr;
  TCRBlobData* FStoredData = nullptr;
};

// Unit start: DefaultPieceSize back to its start value.
void InitializeBlobs();

} // namespace renovo
