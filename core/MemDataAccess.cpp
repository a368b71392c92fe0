// core/MemDataAccess.cpp - the record set's record buffers in the layout
// MemData.cpp describes: null indicators, native field access, complex values
// (strings on the heap, blobs, objects) and child fields of object types.
#include "core/CRConsts.h"
#include "core/CompressedBlobs.h"
#include "core/MemData.h"
#include "core/MemDataPrivate.h"
#include "core/MemUtils.h"
#include "core/StringHeap.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>
#include <cstring>

namespace renovo {

// Array types expand into at most this many element descriptors.
constexpr int MaxArrayFieldCount = 100;

// ---------------------------------------------------------------------------
// Record buffers and null indicators

// The calculated area too: InitRecord, GetNull and SetNull reach the
// calculated descriptors' indicators after the record, and callers hand
// these buffers to them (it is empty without calculated descriptors).
void TData::AllocRecBuf(void*& RecBuf) {
  RecBuf = Marshal::AllocHGlobal(FRecordSize + FCalcRecordSize);
}

void TData::FreeRecBuf(void* RecBuf) {
  Marshal::FreeHGlobal(RecBuf);
}

// Every record starts zero-filled, whether or not it has complex fields: a
// slot is then nil until a value is stored, and no byte of a null value is
// left uninitialised.
void TData::InitRecord(void* RecBuf) {
  std::memset(RecBuf, 0, static_cast<size_t>(FRecordSize));
  for (int I = 0; I < FFields->Count(); ++I)
    if (TFieldDesc* Desc = FFields->Items(I))
      SetNull(Desc, RecBuf, true);
}

uint8_t* TData::IndicatorPtr(TFieldDesc* Field, void* RecBuf) const {
  if (Field->FieldDescKind() == fdkCalculated) {
    RENOVO_ASSERT(Field->ActualFieldNo() >= 1);
    return At(RecBuf, FRecordSize + FCalcDataSize + Field->ActualFieldNo() - 1);
  }
  return At(RecBuf, IndicatorOffset(Field));
}

int TData::IndicatorOffset(const TFieldDesc* Field) const {
  RENOVO_ASSERT(Field->FieldNo() >= 1 && Field->FieldNo() <= FFields->Count());
  return FDataSize + Field->FieldNo() - 1;
}

bool TData::CanReadDirect(const TFieldDesc*, int&, uint8_t&) {
  return false;
}

bool TMemData::CanReadDirect(const TFieldDesc* Field, int& Indicator, uint8_t& NullMark) {
  if (ClassType() != TMemData::StaticClass())
    return false;
  Indicator = IndicatorOffset(Field);
  NullMark = 1;
  return true;
}

// A blob value kept in the record set's heap (PutBlobValue): this header in
// a heap buffer, then the bytes. The slot holds the buffer's address with
// the lowest bit set (object handles are aligned pointers, never odd). Each
// slot holding it holds one reference to the buffer; once the blob is made
// each of them holds one reference to the blob too, so that the records
// sharing the value share the object as they would share a blob's handle.
struct THeapBlobValue {
  TBlob* Blob; // made on the first request for the object; nullptr before
  uint32_t Size;
  bool IsUnicode;
};

static bool IsHeapBlobHandle(const void* Handle) {
  return (reinterpret_cast<uintptr_t>(Handle) & 1) != 0;
}

static THeapBlobValue* HeapBlobValue(void* Handle) {
  return reinterpret_cast<THeapBlobValue*>(reinterpret_cast<uintptr_t>(Handle) & ~uintptr_t(1));
}

static uint8_t* HeapBlobBytes(THeapBlobValue* Value) {
  return reinterpret_cast<uint8_t*>(Value) + sizeof(THeapBlobValue);
}

// The value's blob, made on first use with one reference for each slot that
// holds the value.
static TBlob* HeapBlobObject(THeapBlobValue* Value) {
  if (!Value->Blob) {
    auto* Blob = new TCompressedBlob(Value->IsUnicode);
    Blob->EnableRollback();
    if (Value->Size > 0)
      Blob->GetData()->Write(0, Value->Size, HeapBlobBytes(Value));
    for (uint32_t Ref = TStringHeap::BufRefWord(Value); Ref > StrRefOne; --Ref)
      Blob->AddRef();
    Value->Blob = Blob;
  }
  return Value->Blob;
}

bool TData::GetNull(TFieldDesc* Field, void* RecBuf) {
  if (Field->HasParent())
    return GetChildFieldIsNull(Field, RecBuf);
  if (*IndicatorPtr(Field, RecBuf) != 1)
    return false;
  return GetNullByBlob(Field, RecBuf);
}

bool TData::GetNullByBlob(TFieldDesc* Field, void* RecBuf) {
  if (!Field->IsBlob())
    return true;
  void* Slot = At(RecBuf, Field->Offset());
  uint32_t Size = 0;
  // A value still in the heap tells its size without making its blob.
  if (void* Handle = ReadSlot(Slot); IsHeapBlobHandle(Handle) && !HeapBlobValue(Handle)->Blob)
    Size = HeapBlobValue(Handle)->Size;
  else if (auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(Slot)))
    Size = Blob->GetSize();
  if (Size > 0) {
    *IndicatorPtr(Field, RecBuf) = 0;
    return false;
  }
  return true;
}

void TData::SetNull(TFieldDesc* Field, void* RecBuf, bool Value) {
  if (Field->HasParent()) {
    if (Value)
      PutChildField(Field, RecBuf, nullptr);
    return;
  }
  *IndicatorPtr(Field, RecBuf) = Value ? 1 : 0;
  if (Value && Field->IsBlob())
    if (auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(At(RecBuf, Field->Offset()))))
      Blob->Clear();
}

bool TData::GetChanged(TFieldDesc*, void*) {
  return false;
}

void TData::SetChanged(TFieldDesc*, void*, bool) {}

bool TData::NeedConvertEOL() {
  return false;
}

// ---------------------------------------------------------------------------
// Native field access

static bool IsBlobCode(uint16_t DataType) {
  return DataType >= dtBlob && DataType <= dtWideMemo;
}

void CopyAnsiL(char* Dest, const char* Source, int MaxLen) {
  const size_t Len = strnlen(Source, static_cast<size_t>(std::max(MaxLen, 0)));
  std::memcpy(Dest, Source, Len);
  Dest[Len] = 0;
}

// A heap copy of a 16-bit byte count and its bytes; nullptr for nullptr.
static void* NewHeapBytes(TStringHeap& Heap, const void* Source) {
  if (!Source)
    return nullptr;
  const int Count = ReadWord(Source) + 2;
  void* Copy = Heap.NewBuf(Count);
  std::memcpy(Copy, Source, static_cast<size_t>(Count));
  return Copy;
}

void TData::GetField(TFieldDesc* Field, void* RecBuf, void* Dest, bool NeedConvert, bool& IsBlank) {
  IsBlank = GetNull(Field, RecBuf);
  if (!Dest)
    return;
  const uint16_t DataType = Field->DataType();
  if (IsBlank && (!Field->IsComplex() || IsHeapString(DataType) || DataType == dtVariant))
    return; // a blank blob or object still delivers its handle

  void* Buffer;
  bool NativeBuffer = true;
  if (Field->HasParent()) {
    bool ChildBlank;
    GetChildField(Field, RecBuf, Buffer, ChildBlank, NativeBuffer);
  } else {
    Buffer = At(RecBuf, Field->Offset());
  }
  if (Buffer) {
    auto FreeCopy = ScopeExit([&] {
      if (!NativeBuffer)
        Marshal::FreeHGlobal(Buffer);
    });
    GetFieldData(Field, Buffer, Dest, NeedConvert);
  }

  if (IsBlank || DataType < dtAStr || DataType > dtExtWStr)
    return;
  if (NeedConvert && Field->MappedDataType() != DataType)
    return; // Dest holds the presented value, not this text
  if (!(Field->Fixed() ? FTrimFixedChar : FTrimVarChar))
    return;
  if (DataType == dtAStr || DataType == dtExtAStr) {
    auto* Text = static_cast<char*>(Dest);
    TrimAnsiBufRight(Text, static_cast<int>(strnlen(Text, Field->Length())));
  } else {
    auto* Text = static_cast<Char*>(Dest);
    TrimWideBufRight(Text, WideStrLength(Text));
  }
}

void TData::GetFieldData(TFieldDesc* Field, void* FieldBuf, void* Dest, bool) {
  const int Length = Field->Length();
  switch (Field->DataType()) {
  case dtAStr:
  case dtExtAStr: {
    const char* Text = Field->DataType() == dtAStr ? static_cast<const char*>(FieldBuf)
                                                   : static_cast<const char*>(ReadSlot(FieldBuf));
    RENOVO_ASSERT(Text != nullptr);
    auto* Out = static_cast<char*>(Dest);
    if (!Text)
      *Out = 0;
    else if (NeedConvertEOL())
      AddCRToBuf(Text, static_cast<int>(strnlen(Text, Length)), Out, Length);
    else
      CopyAnsiL(Out, Text, Length); // the heap copy too: Dest holds Length + 1 bytes
    break;
  }
  case dtWStr:
  case dtExtWStr: {
    const Char* Text = Field->DataType() == dtWStr ? static_cast<const Char*>(FieldBuf)
                                                   : static_cast<const Char*>(ReadSlot(FieldBuf));
    RENOVO_ASSERT(Text != nullptr);
    auto* Out = static_cast<Char*>(Dest);
    if (!Text)
      *Out = 0;
    else if (NeedConvertEOL())
      AddCRToWideBuf(Text, std::min(WideStrLength(Text), Length), Out, Length);
    else
      CopyWideStrL(Out, Text, Length);
    break;
  }
  case dtUInt32:
    std::memcpy(Dest, FieldBuf, 4);
    break;
  case dtFMTBCD:
    std::memcpy(Dest, FieldBuf, 34);
    break;
  case dtDate:
    DataClass()->GetDateFromBuf(FieldBuf, Dest, Field->HasParent(), dfDate);
    break;
  case dtTime:
    DataClass()->GetDateFromBuf(FieldBuf, Dest, Field->HasParent(), dfTime);
    break;
  case dtDateTime:
    DataClass()->GetDateFromBuf(FieldBuf, Dest, Field->HasParent(), dfMSecs);
    break;
  case dtBytes:
    std::memcpy(Dest, FieldBuf, static_cast<size_t>(Length));
    break;
  case dtVarBytes:
    std::memcpy(Dest, FieldBuf, static_cast<size_t>(Length) + 2);
    break;
  case dtExtVarBytes: {
    const auto* Heap = static_cast<const uint8_t*>(ReadSlot(FieldBuf));
    // Dest holds Length + 2 bytes: a longer heap value is cut to them.
    const uint16_t Count = Heap ? std::min<uint16_t>(ReadWord(Heap), Field->Length()) : 0;
    WriteWord(Dest, Count);
    if (Count)
      std::memcpy(static_cast<uint8_t*>(Dest) + 2, Heap + 2, Count);
    break;
  }
  case dtVariant: {
    auto* Obj = static_cast<TVariantObject*>(GetObjectFromBuf(FieldBuf));
    *static_cast<Variant*>(Dest) = Obj ? Obj->Value() : Variant();
    break;
  }
  default:
    // A blob value still in the heap is handed out as its blob's handle.
    if (Field->IsBlob() && IsHeapBlobHandle(ReadSlot(FieldBuf)))
      WriteSlot(Dest, GetObjectFromBuf(FieldBuf)->GCHandle());
    else
      std::memcpy(Dest, FieldBuf,
                  static_cast<size_t>(Field->IsBlob() ? SizeOfHandle : Field->Size()));
    break;
  }
}

void* TData::GetFieldBuf(void* RecBuf, TFieldDesc* FieldDesc, uint16_t& DataType, bool& IsBlank,
                         bool& NativeBuffer) {
  DataType = FieldDesc->DataType();
  if (FieldDesc->HasParent()) {
    void* Buffer;
    GetChildField(FieldDesc, RecBuf, Buffer, IsBlank, NativeBuffer);
    return Buffer;
  }
  IsBlank = GetNull(FieldDesc, RecBuf);
  NativeBuffer = true;
  return At(RecBuf, FieldDesc->Offset());
}

void* TData::GetMappedFieldBuf(void* RecBuf, TFieldDesc* FieldDesc, uint16_t& DataType,
                               uint16_t& FieldLength, bool& HasParent, bool& IsFixed, bool& IsBlank,
                               bool& NativeBuffer) {
  FieldLength = FieldDesc->Length();
  HasParent = FieldDesc->HasParent();
  IsFixed = FieldDesc->Fixed();
  return GetFieldBuf(RecBuf, FieldDesc, DataType, IsBlank, NativeBuffer);
}

// Whether the stored text of a text field is empty (a nil heap pointer too).
static bool IsEmptyText(uint16_t DataType, const void* FieldBuf) {
  switch (DataType) {
  case dtAStr:
    return *static_cast<const char*>(FieldBuf) == 0;
  case dtExtAStr: {
    const auto* Text = static_cast<const char*>(ReadSlot(FieldBuf));
    return !Text || *Text == 0;
  }
  case dtWStr:
    return ReadWord(FieldBuf) == 0;
  case dtExtWStr: {
    const void* Text = ReadSlot(FieldBuf);
    return !Text || ReadWord(Text) == 0;
  }
  default:
    return false;
  }
}

void TData::PutField(TFieldDesc* Field, void* RecBuf, void* Source, bool NeedConvert,
                     bool IsDatabaseValue) {
  if (!Source) {
    SetNull(Field, RecBuf, true);
    SetChanged(Field, RecBuf, true);
    return;
  }
  if (Field->HasParent()) {
    PutChildField(Field, RecBuf, Source);
    return;
  }
  void* FieldBuf = At(RecBuf, Field->Offset());
  PutFieldData(Field, FieldBuf, Source, NeedConvert, IsDatabaseValue);
  const bool Null =
      (FSetEmptyStrToNull || FRequireEmptyStrToNull) && IsEmptyText(Field->DataType(), FieldBuf);
  SetNull(Field, RecBuf, Null);
  SetChanged(Field, RecBuf, true);
}

void TData::PutFieldData(TFieldDesc* Field, void* FieldBuf, void* Source, bool,
                         bool IsDatabaseValue) {
  const uint16_t DataType = Field->DataType();
  switch (DataType) {
  case dtAStr:
    CopyAnsiL(static_cast<char*>(FieldBuf), static_cast<const char*>(Source), Field->Size() - 1);
    break;
  case dtExtAStr:
  case dtExtWStr: {
    // The new copy first: Source may be the old buffer itself.
    void* Old = ReadSlot(FieldBuf);
    void* New =
        DataType == dtExtAStr
            ? static_cast<void*>(FStringHeap->AllocStr(static_cast<const char*>(Source)))
            : static_cast<void*>(FStringHeap->AllocWideStr(static_cast<const Char*>(Source)));
    WriteSlot(FieldBuf, New);
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtWStr:
    CopyWideStrL(static_cast<Char*>(FieldBuf), static_cast<const Char*>(Source), Field->Length());
    break;
  case dtFloat: {
    double Value;
    std::memcpy(&Value, Source, sizeof(Value));
    if (!IsDatabaseValue)
      Value = RoundFloatToScale(Field->Scale(), Value);
    std::memcpy(FieldBuf, &Value, sizeof(Value));
    break;
  }
  case dtDate:
    DataClass()->PutDateToBuf(FieldBuf, Source, Field->HasParent(), dfDate);
    break;
  case dtTime:
    DataClass()->PutDateToBuf(FieldBuf, Source, Field->HasParent(), dfTime);
    break;
  case dtDateTime:
    DataClass()->PutDateToBuf(FieldBuf, Source, Field->HasParent(), dfMSecs);
    break;
  case dtBytes:
    std::memcpy(FieldBuf, Source, Field->Length());
    break;
  case dtVarBytes: {
    const uint16_t Count = ReadWord(Source);
    if (Count > Field->Length())
      throw EDatabaseError(FormatRes(SValueTooLong, {Field->Name(), Count, Field->Length()}));
    std::memcpy(FieldBuf, Source, static_cast<size_t>(Count) + 2);
    break;
  }
  case dtExtVarBytes: {
    void* Old = ReadSlot(FieldBuf);
    WriteSlot(FieldBuf, NewHeapBytes(*FStringHeap, Source));
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtVariant: {
    auto* Obj = static_cast<TVariantObject*>(GetObjectFromBuf(FieldBuf));
    if (!Obj) {
      // A slot made by InitRecord alone: the record gets its object here.
      Obj = new TVariantObject();
      WriteSlot(FieldBuf, Obj->GCHandle());
    }
    auto& Value = *static_cast<Variant*>(Source);
    Obj->SetValue(Value);
    Value = Variant();
    break;
  }
  default:
    std::memcpy(FieldBuf, Source,
                static_cast<size_t>(Field->IsBlob() ? SizeOfHandle : Field->Size()));
    break;
  }
}

// ---------------------------------------------------------------------------
// Complex values

void TData::CreateComplexFields(void* RecBuf, bool WithBlob) {
  if (FHasComplexFields)
    ForEachComplexField(*FFields, WithBlob,
                        [&](TFieldDesc* Desc) { CreateComplexField(RecBuf, Desc); });
}

void TData::CreateComplexField(void* RecBuf, TFieldDesc* Field) {
  void* Slot = At(RecBuf, Field->Offset());
  const uint16_t DataType = Field->DataType();
  if (IsHeapString(DataType)) {
    WriteSlot(Slot, nullptr);
  } else if (IsBlobCode(DataType)) {
    auto* Blob = new TCompressedBlob(DataType == dtWideMemo);
    Blob->EnableRollback();
    SetBlob(Field, RecBuf, Blob); // the record's reference is the one new made
  } else if (DataType == dtVariant) {
    WriteSlot(Slot, (new TVariantObject())->GCHandle()); // the record's reference
  }
}

void TData::AddRefComplexFields(void* RecBuf, bool CreateBlob) {
  if (!FHasComplexFields)
    return;
  ForEachComplexField(*FFields, /*WithBlob=*/true, [&](TFieldDesc* Desc) {
    void* Slot = At(RecBuf, Desc->Offset());
    if (IsHeapString(Desc->DataType())) {
      FStringHeap->AddRef(ReadSlot(Slot)); // the other record's own reference
    } else if (void* Handle = ReadSlot(Slot); IsHeapBlobHandle(Handle)) {
      THeapBlobValue* Value = HeapBlobValue(Handle);
      FStringHeap->AddRef(Value); // the other record's own references
      if (Value->Blob)
        Value->Blob->AddRef();
    } else if (TSharedObject* Obj = GetObjectFromBuf(Slot)) {
      Obj->AddRef(); // the other record's own reference
    } else if (CreateBlob) {
      CreateComplexField(RecBuf, Desc);
    }
  });
}

void TData::FreeComplexFields(void* RecBuf, bool WithBlob) {
  if (FHasComplexFields)
    ForEachComplexField(*FFields, WithBlob,
                        [&](TFieldDesc* Desc) { FreeComplexField(RecBuf, Desc); });
}

void TData::FreeComplexField(void* RecBuf, TFieldDesc* Field) {
  void* Slot = At(RecBuf, Field->Offset());
  const uint16_t DataType = Field->DataType();
  if (IsHeapString(DataType)) {
    void* Buf = ReadSlot(Slot);
    WriteSlot(Slot, nullptr);
    // After Clear the heap's blocks are gone and Buf with them.
    if (Buf && !FStringHeap->Empty())
      FStringHeap->DisposeBuf(Buf); // this record's reference
  } else if (IsBlobCode(DataType) || DataType == dtVariant) {
    if (void* Handle = ReadSlot(Slot); IsHeapBlobHandle(Handle)) {
      WriteSlot(Slot, nullptr);
      // After Clear the heap's blocks are gone and the value with them.
      if (FStringHeap->Empty())
        return;
      THeapBlobValue* Value = HeapBlobValue(Handle);
      if (Value->Blob)
        Value->Blob->Free(); // this record's references
      FStringHeap->DisposeBuf(Value);
    } else if (TSharedObject* Obj = GetObjectFromBuf(Slot)) {
      WriteSlot(Slot, nullptr);
      Obj->Free(); // this record's reference
    }
  }
}

void TData::CopyComplexFields(void* Source, void* Dest, bool WithBlob) {
  if (FHasComplexFields)
    ForEachComplexField(*FFields, WithBlob,
                        [&](TFieldDesc* Desc) { CopyComplexField(Source, Dest, Desc); });
}

void TData::CopyComplexField(void* Source, void* Dest, TFieldDesc* Field) {
  void* SourceSlot = At(Source, Field->Offset());
  void* DestSlot = At(Dest, Field->Offset());
  switch (Field->DataType()) {
  case dtExtAStr:
    WriteSlot(DestSlot, FStringHeap->AllocStr(static_cast<const char*>(ReadSlot(SourceSlot))));
    break;
  case dtExtWStr:
    WriteSlot(DestSlot, FStringHeap->AllocWideStr(static_cast<const Char*>(ReadSlot(SourceSlot))));
    break;
  case dtExtVarBytes:
    WriteSlot(DestSlot, NewHeapBytes(*FStringHeap, ReadSlot(SourceSlot)));
    break;
  case dtVariant: {
    auto* From = static_cast<TVariantObject*>(GetObjectFromBuf(SourceSlot));
    auto* To = static_cast<TVariantObject*>(GetObjectFromBuf(DestSlot));
    if (!To) {
      To = new TVariantObject();
      WriteSlot(DestSlot, To->GCHandle()); // the destination record's reference
    }
    To->SetValue(From ? From->Value() : Variant());
    break;
  }
  default:
    break;
  }
}

TSharedObject* TData::GetObjectFromBuf(const void* Buffer) {
  void* Handle = ReadSlot(Buffer);
  if (!Handle)
    return nullptr;
  if (IsHeapBlobHandle(Handle))
    return HeapBlobObject(HeapBlobValue(Handle));
  // Handles are made from TObject pointers of shared objects.
  return static_cast<TSharedObject*>(static_cast<TObject*>(GetGCHandleTarget(Handle)));
}

TSharedObject* TData::GetFieldObject(TFieldDesc* Field, void* RecBuf) {
  // A value fetched on demand (smart fetch) is made present first.
  CheckFetched(RecBuf, Field);
  if (!Field->HasParent())
    return GetObjectFromBuf(At(RecBuf, Field->Offset()));
  void* Buffer;
  bool IsBlank;
  bool NativeBuffer;
  GetChildField(Field, RecBuf, Buffer, IsBlank, NativeBuffer);
  if (!Buffer)
    return nullptr;
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(Buffer);
  });
  return GetObjectFromBuf(Buffer);
}

TBlob* TData::GetBlob(TFieldDesc* Field, void* RecBuf) {
  if (!Field->IsBlob())
    throw EDatabaseError(LoadResString(SFieldIsNotBlob));
  auto* Blob = dynamic_cast<TBlob*>(GetFieldObject(Field, RecBuf));
  if (!Blob) {
    const String Text = FormatRes(SObjectForFieldNil, {Field->Name(), Field->FieldNo() - 1});
    AssertionFailed(StringToUtf8(Text).c_str(), __FILE__, __LINE__);
  }
  return Blob;
}

void TData::SetBlob(TFieldDesc* Field, void* RecBuf, TBlob* Blob) {
  if (!Field->IsBlob())
    throw EDatabaseError(LoadResString(SFieldIsNotBlob));
  void* Slot = At(RecBuf, Field->Offset());
  if (void* Old = ReadSlot(Slot); IsHeapBlobHandle(Old) && !FStringHeap->Empty())
    FStringHeap->DisposeBuf(HeapBlobValue(Old));
  WriteSlot(Slot, Blob ? Blob->GCHandle() : nullptr);
}

void TData::PutBlobValue(TFieldDesc* Field, void* RecBuf, const void* Data, uint32_t Size) {
  if (!Field->IsBlob())
    throw EDatabaseError(LoadResString(SFieldIsNotBlob));
  void* Slot = At(RecBuf, Field->Offset());
  if (ReadSlot(Slot))
    FreeComplexField(RecBuf, Field);
  if (Size > MaxHeapBlobValue) {
    CreateComplexField(RecBuf, Field);
    GetBlob(Field, RecBuf)->GetData()->Write(0, Size, Data);
    return;
  }
  auto* Value = static_cast<THeapBlobValue*>(
      FStringHeap->NewBuf(static_cast<int>(sizeof(THeapBlobValue) + Size)));
  *Value = THeapBlobValue{nullptr, Size, Field->DataType() == dtWideMemo};
  if (Size > 0)
    std::memcpy(HeapBlobBytes(Value), Data, Size);
  WriteSlot(Slot, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(Value) | 1));
}

// ---------------------------------------------------------------------------
// Child fields

void TData::GetChildFieldPath(TFieldDesc* Field, TFieldDesc*& TopField, String& Path) {
  Path = Field->Name();
  TFieldDesc* Parent = Field->ParentField();
  while (Parent && Parent->HasParent()) {
    if (Parent->DataType() == dtArray)
      Path = Parent->Name() + Path; // ARR[1]
    else
      Path = Parent->Name() + u"." + Path; // STREET.NAME
    Parent = Parent->ParentField();
  }
  TopField = Parent;
}

// The object the top-level field of Field holds, and the path below it.
static TDBObject* ChildFieldObject(TData& Data, TFieldDesc* Field, void* RecBuf, String& Path) {
  TFieldDesc* TopField;
  Data.GetChildFieldPath(Field, TopField, Path);
  RENOVO_ASSERT(TopField != nullptr);
  if (!TopField)
    return nullptr;
  return dynamic_cast<TDBObject*>(
      TData::GetObjectFromBuf(static_cast<uint8_t*>(RecBuf) + TopField->Offset()));
}

void TData::GetChildField(TFieldDesc* Field, void* RecBuf, void*& Buffer, bool& IsBlank,
                          bool& NativeBuffer) {
  String Path;
  TDBObject* Obj = ChildFieldObject(*this, Field, RecBuf, Path);
  if (!Obj) {
    Buffer = nullptr;
    IsBlank = true;
    NativeBuffer = true;
    return;
  }
  Obj->GetAttributeValue(Path, Buffer, IsBlank, NativeBuffer);
}

void TData::PutChildField(TFieldDesc* Field, void* RecBuf, const void* ValuePtr) {
  String Path;
  if (TDBObject* Obj = ChildFieldObject(*this, Field, RecBuf, Path))
    Obj->SetAttributeValue(Path, ValuePtr);
}

bool TData::GetChildFieldIsNull(TFieldDesc* Field, void* RecBuf) {
  String Path;
  TDBObject* Obj = ChildFieldObject(*this, Field, RecBuf, Path);
  return !Obj || Obj->GetAttrIsNull(Path);
}

void TData::GetArrayFieldName(TObjectType*, int ItemIndex, String& Name) {
  Name = u"[" + IntToStr(ItemIndex) + u"]";
}

void TData::CreateObjectFields(TObjectType* ObjectType, TFieldDesc* Parent) {
  const bool IsArray = ObjectType->DataType() == dtArray;
  const int ItemCount =
      IsArray && !FSparseArrays ? std::min<int>(ObjectType->Size(), MaxArrayFieldCount) : 1;
  for (int I = 0; I < ObjectType->AttributeCount(); ++I) {
    TAttribute* Attr = ObjectType->Attributes(I);
    for (int Item = 0; Item < ItemCount; ++Item) {
      std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
      Desc->SetParentField(Parent);
      String Name;
      if (IsArray) {
        GetArrayFieldName(ObjectType, Item, Name);
        Desc->SetActualName(Parent ? Parent->ActualName() + Name : Name);
      } else {
        Name = Attr->Name();
        Desc->SetActualName(Parent ? Parent->ActualName() + u"." + Name : Name);
      }
      Desc->SetName(Name);
      Desc->SetDataType(Attr->DataType());
      Desc->SetSize(Attr->Size());
      Desc->SetFixed(Attr->Fixed());
      Desc->SetLength(Attr->Length());
      Desc->SetObjectType(Attr->ObjectType());
      Desc->SetFieldNo(static_cast<uint16_t>(FFields->Count() + 1));
      Desc->SetReadOnly(Parent && Parent->ReadOnly());
      TFieldDesc* Added = Desc.get();
      FFields->Add(std::move(Desc));
      if ((Added->DataType() == dtObject || Added->DataType() == dtArray) && Added->ObjectType())
        CreateObjectFields(Added->ObjectType(), Added);
    }
  }
}

} // namespace renovo
