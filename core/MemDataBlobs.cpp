// core/MemDataBlobs.cpp - the record set's blob access: reading, writing and
// sizing blobs in the caller's width, from the rollback copy when asked.
#include "core/Blobs.h"
#include "core/MemData.h"
#include "platform/CodePages.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace renovo {

// ---------------------------------------------------------------------------
// Record sets: blob access
//
// A caller reads and writes in its own width (TrueUnicode: UTF-16 bytes,
// otherwise 8-bit bytes); a blob of the other width is served by
// translating positions into its own bytes and converting the text.

// Switches Blob to its rollback copy for one scope, when asked and when it
// has one and is not switched already.
class TRollbackScope {
public:
  TRollbackScope(TBlob* Blob, bool FromRollback)
      : FBlob(Blob), FSwitched(FromRollback && !Blob->UseRollback() && Blob->CanRollback()) {
    if (FSwitched)
      FBlob->SetUseRollback(true);
  }
  ~TRollbackScope() {
    if (FSwitched)
      FBlob->SetUseRollback(false);
  }
  TRollbackScope(const TRollbackScope&) = delete;
  TRollbackScope& operator=(const TRollbackScope&) = delete;

private:
  TBlob* FBlob;
  bool FSwitched;
};

// The blob's size in the caller's width.
static uint32_t SizeInWidth(TBlob* Blob, bool TrueUnicode) {
  if (TrueUnicode == Blob->IsUnicode())
    return Blob->Size();
  return TrueUnicode ? Blob->GetSizeUni() : Blob->GetSizeAnsi();
}

// The blob's own byte position of Position in the caller's width; the end
// (or beyond) is the blob's own size.
static uint32_t OwnPosition(TBlob* Blob, uint32_t Position, uint32_t SizeInCallerWidth,
                            bool TrueUnicode) {
  if (Position == 0)
    return 0;
  if (Position >= SizeInCallerWidth)
    return Blob->Size();
  return TrueUnicode ? Blob->TranslatePositionToUni(Position)
                     : Blob->TranslatePositionToAnsi(Position);
}

uint32_t TData::ReadBlob(TBlob* Blob, uint32_t Position, uint32_t Count, void* Dest,
                         bool FromRollback, bool TrueUnicode) {
  TRollbackScope Rollback(Blob, FromRollback);
  if (TrueUnicode == Blob->IsUnicode())
    return Blob->Read(Position, Count, Dest);
  const uint32_t Total = SizeInWidth(Blob, TrueUnicode);
  if (Position >= Total)
    return 0;
  const uint32_t Wanted = Count == 0 ? Total - Position : std::min(Count, Total - Position);
  const uint32_t Start = OwnPosition(Blob, Position, Total, TrueUnicode);
  const uint32_t End = OwnPosition(Blob, Position + Wanted, Total, TrueUnicode);
  std::string Own(End - Start, '\0');
  if (!Own.empty())
    Own.resize(Blob->Read(Start, static_cast<uint32_t>(Own.size()), Own.data()));
  if (TrueUnicode) {
    const String Text = AnsiToString(Own);
    const uint32_t Delivered = std::min<uint32_t>(Wanted, static_cast<uint32_t>(2 * Text.size()));
    std::memcpy(Dest, Text.data(), Delivered);
    return Delivered;
  }
  String Wide((Own.size() + 1) / 2, u'\0');
  std::memcpy(Wide.data(), Own.data(), Own.size());
  const AnsiString Text = StringToAnsi(Wide);
  const uint32_t Delivered = std::min<uint32_t>(Wanted, static_cast<uint32_t>(Text.size()));
  std::memcpy(Dest, Text.data(), Delivered);
  return Delivered;
}

uint32_t TData::ReadBlob(TFieldDesc* Field, void* RecBuf, uint32_t Position, uint32_t Count,
                         void* Dest, bool FromRollback, bool TrueUnicode) {
  return ReadBlob(GetBlob(Field, RecBuf), Position, Count, Dest, FromRollback, TrueUnicode);
}

void TData::WriteBlob(TBlob* Blob, uint32_t Position, uint32_t Count, const void* Source,
                      bool TrueUnicode) {
  Blob->EnableRollback();
  if (TrueUnicode == Blob->IsUnicode()) {
    Blob->Write(Position, Count, Source);
    return;
  }
  const uint32_t Start = OwnPosition(Blob, Position, SizeInWidth(Blob, TrueUnicode), TrueUnicode);
  if (TrueUnicode) {
    const AnsiString Text = StringToAnsi(StringView(static_cast<const Char*>(Source), Count / 2));
    Blob->Write(Start, static_cast<uint32_t>(Text.size()), Text.data());
  } else {
    const String Text = AnsiToString(std::string_view(static_cast<const char*>(Source), Count));
    Blob->Write(Start, static_cast<uint32_t>(2 * Text.size()), Text.data());
  }
}

void TData::WriteBlob(TFieldDesc* Field, void* RecBuf, uint32_t Position, uint32_t Count,
                      const void* Source, bool TrueUnicode) {
  WriteBlob(GetBlob(Field, RecBuf), Position, Count, Source, TrueUnicode);
  SetNull(Field, RecBuf, false);
}

uint32_t TData::TruncateBlob(TBlob* Blob, uint32_t Size, bool TrueUnicode) {
  Blob->EnableRollback();
  if (TrueUnicode != Blob->IsUnicode())
    Size = OwnPosition(Blob, Size, SizeInWidth(Blob, TrueUnicode), TrueUnicode);
  Blob->Truncate(Size);
  return Size;
}

uint32_t TData::TruncateBlob(TFieldDesc* Field, void* RecBuf, uint32_t Size, bool TrueUnicode) {
  const uint32_t Used = TruncateBlob(GetBlob(Field, RecBuf), Size, TrueUnicode);
  if (Used == 0)
    SetNull(Field, RecBuf, true);
  return Used;
}

uint32_t TData::GetBlobSize(TBlob* Blob, bool FromRollback, bool TrueUnicode) {
  TRollbackScope Rollback(Blob, FromRollback);
  return SizeInWidth(Blob, TrueUnicode);
}

uint32_t TData::GetBlobSize(TFieldDesc* Field, void* RecBuf, bool FromRollback, bool TrueUnicode) {
  if (GetNull(Field, RecBuf))
    return 0;
  return GetBlobSize(GetBlob(Field, RecBuf), FromRollback, TrueUnicode);
}

void TData::SetBlobSize(TBlob* Blob, uint32_t NewSize, bool FromRollback, bool TrueUnicode) {
  if (TrueUnicode == Blob->IsUnicode()) {
    Blob->SetSize(NewSize);
    return;
  }
  const uint32_t Current = GetBlobSize(Blob, FromRollback, TrueUnicode);
  if (NewSize > Current) {
    // Zero bytes in the blob's width: an 8-bit blob grows by one byte per
    // UTF-16 unit, a UTF-16 blob by one unit per 8-bit byte.
    const uint64_t Grow =
        TrueUnicode ? (uint64_t(NewSize) - Current) / 2 : 2 * (uint64_t(NewSize) - Current);
    Blob->SetSize(static_cast<uint32_t>(std::min<uint64_t>(Blob->Size() + Grow, UINT32_MAX)));
  } else {
    Blob->SetSize(OwnPosition(Blob, NewSize, Current, TrueUnicode));
  }
}

void TData::SetBlobSize(TFieldDesc* Field, void* RecBuf, uint32_t NewSize, bool FromRollback,
                        bool TrueUnicode) {
  TBlob* Blob = GetBlob(Field, RecBuf);
  SetNull(Field, RecBuf, false);
  SetBlobSize(Blob, NewSize, FromRollback, TrueUnicode);
}

} // namespace renovo
