// oracle/provider/OraParamsUni.cpp - the Oracle parameter descriptor.
//
// Layout of the native buffers (what the binds read and write):
//   FValue      GetArraySize() elements of FValueSize bytes each, zero-filled:
//               text and its terminator, integers, floats, 7-byte DATEs, a
//               16-bit length then bytes (RAW), 22-byte OCINumbers or
//               descriptor and locator pointers (arrays of object kinds);
//   FIndicator  one 16-bit indicator per element (-1 null, 0 not null): the
//               own scalar cell, the owned array (all 0xFF at start), or,
//               for a scalar number, time stamp or interval, the value
//               object's own indicator;
//   FActualLength  the element count of a PL/SQL table bind.
// The value objects (numbers, time stamps, intervals, LOBs, cursors) are
// the base's element objects, one counted reference each.
#include "oracle/provider/OraParamsUni.h"

#include "core/CRConsts.h"
#include "net/CREncryption.h"
#include "net/NetConsts.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraFormatsUni.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/CodePages.h"
#include "rtl/DateText.h"
#include "rtl/FloatText.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOraParamDesc, TParamDesc)

// Client versions below this one bind PL/SQL table text of a UTF-16
// environment with at most this many characters.
constexpr int TableTextVersion = 10200;
constexpr int TableTextMaxSize = 1999;

[[noreturn]] static void UnknownDataType(int Line) {
  throw EAssertionFailed(LoadResString(SUnknownDataType), u"OraParamsUni", Line);
}

[[noreturn]] static void CannotConvert() {
  throw EConvertError(LoadResString(SCannotConvertType));
}

static bool IsNumberKind(uint16_t T) {
  return T == dtInt64 || T == dtUInt64 || T == dtBCD || T == dtFMTBCD || T == odtNumber;
}
static bool IsTimeStampKind(uint16_t T) {
  return T == dtSQLTimeStamp || (T >= odtTimeStamp && T <= odtTimeStampWithLTZ);
}
static bool IsIntervalKind(uint16_t T) {
  return T == odtIntervalYM || T == odtIntervalDS;
}
static bool IsValueKind(uint16_t T) {
  return IsNumberKind(T) || IsTimeStampKind(T) || IsIntervalKind(T);
}
// The kinds whose elements are TOraLob values.
static bool IsLobKind(uint16_t T) {
  return (T >= dtBlob && T <= dtWideMemo) || (T >= odtBlob && T <= odtClobWide) || T == odtNClob;
}
static bool IsFileKind(uint16_t T) {
  return T == odtBFile || T == odtCFile;
}
static bool IsAnsiText(uint16_t T) {
  return T == dtAStr || T == odtCharFixed;
}
static bool IsWideText(uint16_t T) {
  return T == dtWStr || T == odtCharFixedWide;
}
static bool IsBytes(uint16_t T) {
  return T == dtBytes || T == dtVarBytes;
}

int OraParamValueSize(uint16_t DataType, int Size, bool Array) {
  switch (DataType) {
  case dtAStr:
  case odtCharFixed:
    return Size < 1 ? 2 : Size + 1;
  case dtWStr:
  case odtCharFixedWide:
    return Size < 1 ? 4 : (Size + 1) * 2;
  case dtInt8:
  case dtUInt8:
    return 1;
  case dtInt16:
  case dtUInt16:
    return 2;
  case dtInt32:
  case dtUInt32:
  case dtSingle:
  case dtBool:
    return 4;
  case dtFloat:
  case dtCurrency:
    return 8;
  case dtExtended:
    return OraExtendedSize;
  case dtDate:
  case dtTime:
  case dtDateTime:
    return OraDateSize;
  case dtBytes:
  case dtVarBytes:
    return std::max(Size, 0) + 2;
  case dtCursor:
  case odtLabel:
    return 0;
  }
  if (IsNumberKind(DataType))
    return Array ? OraNumberSize : 0;
  if (IsTimeStampKind(DataType) || IsIntervalKind(DataType) || IsLobKind(DataType) ||
      IsFileKind(DataType))
    return Array ? OraPointerCellSize : 0;
  if (IsObjectValueKind(DataType))
    return 0;
  UnknownDataType(__LINE__);
}

// Lone line feeds to CR LF, and back.
template <typename S>
static S AddCR(const S& Text) {
  S Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\n' && (I == 0 || Text[I - 1] != '\r'))
      Out.push_back('\r');
    Out.push_back(Text[I]);
  }
  return Out;
}
template <typename S>
static S RemoveCR(const S& Text) {
  S Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I)
    if (!(Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n'))
      Out.push_back(Text[I]);
  return Out;
}

// ---------------------------------------------------------------------------

TOraParamDesc::TOraParamDesc() = default;

TOraParamDesc::~TOraParamDesc() = default;

void TOraParamDesc::BeforeDestruction() {
  TParamDesc::BeforeDestruction();
}

TOCICommand* TOraParamDesc::Owner() const {
  return FOwner ? FOwner : dynamic_cast<TOCICommand*>(Command());
}

TOCISvcCtx* TOraParamDesc::OwnerSvcCtx() const {
  TOCICommand* Cmd = Owner();
  TOCIConnection* Conn = Cmd ? Cmd->OCIConnection() : nullptr;
  return Conn ? Conn->GetOCISvcCtx() : nullptr;
}

bool TOraParamDesc::UnicodeEnv() const {
  TOCISvcCtx* Ctx = OwnerSvcCtx();
  return Ctx && Ctx->UnicodeEnv();
}

uint8_t* TOraParamDesc::Element(int Index) const {
  return FValue.get() + static_cast<size_t>(Index) * static_cast<size_t>(FValueSize);
}

int16_t& TOraParamDesc::Indicator(int Index) const {
  return FIndicator[GetArraySize() > 1 ? Index : 0];
}

TSharedObject* TOraParamDesc::ValueObject(int Index) const {
  return TParamDesc::GetItemObject(Index);
}

void TOraParamDesc::CreateElementObject(int Index) {
  const uint16_t T = GetDataType();
  TOCISvcCtx* Ctx = OwnerSvcCtx();
  TSharedRef<TSharedObject> Obj;
  if (IsTimeStampKind(T))
    Obj = TSharedRef<TSharedObject>(new TOraTimeStamp(Ctx, T));
  else if (IsIntervalKind(T))
    Obj = TSharedRef<TSharedObject>(new TOraInterval(Ctx, T));
  else if (IsNumberKind(T))
    Obj = TSharedRef<TSharedObject>(new TOraNumber(Ctx));
  else if (IsLobKind(T)) {
    auto* Lob = new TOraLob(Ctx);
    Obj = TSharedRef<TSharedObject>(Lob);
    Lob->SetLobType(T == dtBlob || T == odtBlob   ? ltBlob
                    : T == dtMemo || T == odtClob ? ltClob
                                                  : ltNClob);
  } else {
    return;
  }
  ForgetBind();
  TParamDesc::SetItemObject(Index, Obj.Get());
  if (GetArraySize() < 2)
    if (auto* Value = dynamic_cast<TOraValue*>(Obj.Get()))
      FIndicator = Value->IndicatorPtr();
}

TSharedObject* TOraParamDesc::EnsureItemObject(int Index) {
  CheckIndex(Index);
  AllocBuffer();
  if (!ValueObject(Index))
    CreateElementObject(Index);
  return ValueObject(Index);
}

void TOraParamDesc::SyncArrayIndicators() {
  const uint16_t T = GetDataType();
  const int Count = GetArraySize();
  if (Count < 2 || !FBufferAllocated || !IsValueKind(T))
    return;
  for (int I = 0; I < Count; ++I) {
    auto* Value = dynamic_cast<TOraValue*>(ValueObject(I));
    if (!Value)
      continue;
    *Value->IndicatorPtr() = Indicator(I);
    if (T == odtNumber)
      if (auto* N = dynamic_cast<TOraNumber*>(Value))
        std::memcpy(N->OCINumberPtr(), Element(I), OraNumberSize);
  }
}

void TOraParamDesc::AllocBuffer() {
  const uint16_t T = GetDataType();
  if (FBufferAllocated || T == 0)
    return;
  const int Count = GetArraySize();
  const bool Array = Count > 1;
  FValueSize = OraParamValueSize(T, GetSize(), Array);
  if (FValueSize > 0)
    FValue = std::make_unique<uint8_t[]>(static_cast<size_t>(FValueSize) * Count);
  if (Array) {
    FTableIndicators = std::make_unique<int16_t[]>(static_cast<size_t>(Count));
    std::memset(FTableIndicators.get(), 0xFF, sizeof(int16_t) * static_cast<size_t>(Count));
    FIndicator = FTableIndicators.get();
  } else {
    FDefIndicator = -1;
    FIndicator = &FDefIndicator;
  }
  FBufferAllocated = true;
  if (IsValueKind(T) || IsLobKind(T))
    for (int I = 0; I < Count; ++I)
      CreateElementObject(I);
}

void TOraParamDesc::FreeBuffer() {
  if (FKeepBuffer)
    return;
  // The element objects (or the scalar object) go. A number that lives in
  // its slot (SyncIndicator) takes its bytes back first: another owner may
  // hold it beyond the buffer.
  const uint8_t* From = FValue.get();
  const uint8_t* To = From + static_cast<size_t>(FValueSize) * GetArraySize();
  for (int I = 0, N = GetArraySize(); I < N; ++I) {
    TSharedObject* Obj = TParamDesc::GetItemObject(I);
    if (!Obj)
      continue;
    auto* Number = dynamic_cast<TOraNumber*>(Obj);
    const auto* Bytes = Number ? reinterpret_cast<const uint8_t*>(Number->OCINumberPtr()) : nullptr;
    if (From && Bytes >= From && Bytes < To)
      if (TOCIEnvironment* Env = Number->Environment()) {
        Env->AddRef();
        auto Keep = ScopeExit([&] { Env->ReleaseRef(); });
        Number->SetEnvironment(nullptr); // copies the slot into the number
        Number->SetEnvironment(Env);
      }
    TParamDesc::SetItemObject(I, nullptr);
  }
  FValue.reset();
  FValueSize = 0;
  FTableIndicators.reset();
  FIndicator = &FDefIndicator;
  FDefIndicator = -1;
  FHandle = nullptr;
  FBindBufferSize = 0;
  FBufferAllocated = false;
}

void TOraParamDesc::SetDataType(uint16_t Value) {
  // A ROWID travels as its text, which the server takes for a ROWID (a
  // ROWID descriptor holds only what a fetch put into it); the sub type
  // keeps the kind, the size its longest text unless one is set.
  if (Value == odtRowID || Value == odtURowID) {
    SetSubDataType(Value);
    if (GetSize() == 0)
      TParamDesc::SetSize(Value == odtRowID ? RowIdTextLength : URowIdTextLength);
    Value = dtAStr;
  }
  // Mapped before the comparison: setting 8-bit text again in a UTF-16
  // environment keeps the buffer and the elements in it.
  if (UnicodeEnv()) {
    if (Value == dtAStr)
      Value = dtWStr;
    else if (Value == odtCharFixed)
      Value = odtCharFixedWide;
    else if (Value == dtMemo)
      Value = dtWideMemo;
  }
  if (Value == GetDataType())
    return;
  FreeBuffer();
  TParamDesc::SetDataType(Value);
}

void TOraParamDesc::SetParamType(TParamDirection Value) {
  if (Value == pdOutput && GetParamType() == pdResult)
    return;
  if (Value == pdResult)
    if (TOCICommand* Cmd = Owner())
      if (TParamDescs* List = Cmd->Params())
        for (int I = 0; I < List->Count(); ++I) {
          TParamDesc* P = List->GetItems(I);
          // Past the guard above, which keeps a result from user changes.
          if (P != this && P->GetParamType() == pdResult)
            P->TParamDesc::SetParamType(pdOutput);
        }
  TParamDesc::SetParamType(Value);
}

void TOraParamDesc::SetSize(int Value) {
  if (Value == GetSize())
    return;
  const uint16_t T = GetDataType();
  const bool Sized = IsAnsiText(T) || IsWideText(T) || IsBytes(T);
  if (!Sized || !FBufferAllocated) {
    if (Sized)
      FreeBuffer();
    TParamDesc::SetSize(Value);
    return;
  }
  // A new layout with the elements held so far (a shorter one cuts them).
  const int Count = GetArraySize();
  const int NewSize = OraParamValueSize(T, Value, Count > 1);
  auto Buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(NewSize) * Count);
  for (int I = 0; I < Count; ++I) {
    uint8_t* To = Buffer.get() + static_cast<size_t>(I) * NewSize;
    std::memcpy(To, Element(I), static_cast<size_t>(std::min(FValueSize, NewSize)));
    if (IsAnsiText(T))
      To[NewSize - 1] = 0;
    else if (IsWideText(T))
      To[NewSize - 1] = To[NewSize - 2] = 0;
    else if (NewSize < FValueSize) {
      uint16_t Length;
      std::memcpy(&Length, To, 2);
      Length = static_cast<uint16_t>(std::min<int>(Length, NewSize - 2));
      std::memcpy(To, &Length, 2);
    }
  }
  FKeepBuffer = true;
  auto Done = ScopeExit([&] { FKeepBuffer = false; });
  TParamDesc::SetSize(Value);
  FValue = std::move(Buffer);
  FValueSize = NewSize;
  FLen = std::min(FLen, Value);
}

int TOraParamDesc::GetMaxStringSize(TCRConnection* Connection) {
  auto* Conn = dynamic_cast<TOCIConnection*>(Connection);
  if (Conn && FTable && Conn->GetOCISvcCtx() && Conn->GetOCISvcCtx()->UnicodeEnv() &&
      !Conn->Direct() && Conn->GetOCISvcCtx()->Home()->OCIVersion() < TableTextVersion)
    return TableTextMaxSize;
  return TParamDesc::GetMaxStringSize(Connection);
}

int16_t TOraParamDesc::GetIndicator(int Index) const {
  if (GetDataType() == dtCursor)
    return 0;
  CheckIndex(Index);
  return FBufferAllocated ? Indicator(Index) : int16_t{-1};
}

void TOraParamDesc::SetIndicator(int Index, int16_t Value) {
  CheckIndex(Index);
  AllocBuffer();
  Indicator(Index) = Value;
}

// --- null state --------------------------------------------------------------

bool TOraParamDesc::GetItemNull(int Index) const {
  CheckIndex(Index);
  const uint16_t T = GetDataType();
  if (IsValueKind(T)) {
    auto* Value = dynamic_cast<TOraValue*>(ValueObject(Index));
    return !Value || Value->IsNull();
  }
  if (IsObjectValueKind(T)) {
    auto* Value = dynamic_cast<TDBObject*>(ValueObject(Index));
    return !Value || Value->IsNull();
  }
  if (T == dtCursor)
    return !ValueObject(Index);
  return !FBufferAllocated || Indicator(Index) < 0;
}

void TOraParamDesc::SetItemNull(int Index, bool Value) {
  CheckIndex(Index);
  AllocBuffer();
  if (!FBufferAllocated)
    return;
  const uint16_t T = GetDataType();
  if (!Value) {
    Indicator(Index) = 0;
    return;
  }
  Indicator(Index) = -1;
  if (FValueSize > 0) {
    uint8_t* E = Element(Index);
    if (IsBytes(T) || T == dtDate || T == dtTime || T == dtDateTime || IsAnsiText(T) ||
        IsWideText(T) || T == dtInt32 || T == dtSingle || T == dtFloat)
      std::memset(E, 0, static_cast<size_t>(std::min(FValueSize, IsBytes(T) ? 2 : FValueSize)));
  }
  if (TSharedObject* Obj = ValueObject(Index)) {
    if (auto* V = dynamic_cast<TOraValue*>(Obj))
      V->SetIsNull(true);
    else if (auto* O = dynamic_cast<TOraObject*>(Obj))
      O->SetIsNull(true);
    else if (auto* Blob = dynamic_cast<TBlob*>(Obj))
      Blob->Clear();
  }
  if (GetArraySize() < 2)
    FLen = 0;
}

bool TOraParamDesc::GetNull() const {
  return GetItemNull(0);
}

void TOraParamDesc::SetNull(bool Value) {
  SetItemNull(0, Value);
}

// --- objects ------------------------------------------------------------------

TSharedObject* TOraParamDesc::GetItemObject(int Index) const {
  CheckIndex(Index);
  return ValueObject(Index);
}

void TOraParamDesc::SetItemObject(int Index, TSharedObject* Value) {
  CheckIndex(Index);
  AllocBuffer();
  // A bind of the old object would point at what its owner may free.
  if (Value != ValueObject(Index))
    ForgetBind();
  TParamDesc::SetItemObject(Index, Value);
  if (GetArraySize() < 2) {
    auto* V = dynamic_cast<TOraValue*>(Value);
    FIndicator = V ? V->IndicatorPtr() : &FDefIndicator;
  }
}

TSharedObject* TOraParamDesc::GetObject() const {
  return ValueObject(0);
}

void TOraParamDesc::SetObject(TSharedObject* Value) {
  if (GetArraySize() < 2 && ValueObject(0) == Value && FBufferAllocated)
    return;
  FreeBuffer();
  SetArraySize(1);
  TParamDesc::SetItemObject(0, Value);
  auto* V = dynamic_cast<TOraValue*>(Value);
  FIndicator = V ? V->IndicatorPtr() : &FDefIndicator;
  FBufferAllocated = true;
}

template <typename T>
static T* ObjectAs(TSharedObject* Obj) {
  return dynamic_cast<T*>(Obj);
}

TBlob* TOraParamDesc::GetAsBlobRef() const {
  return ObjectAs<TBlob>(GetObject());
}
TOraCursor* TOraParamDesc::GetAsCursor() const {
  return ObjectAs<TOraCursor>(GetObject());
}
TOraLob* TOraParamDesc::GetAsOraBlob() const {
  return ObjectAs<TOraLob>(GetObject());
}
TOraFile* TOraParamDesc::GetAsBFile() const {
  return ObjectAs<TOraFile>(GetObject());
}
TOraTimeStamp* TOraParamDesc::GetAsTimeStamp() const {
  return ObjectAs<TOraTimeStamp>(GetObject());
}
TOraInterval* TOraParamDesc::GetAsInterval() const {
  return ObjectAs<TOraInterval>(GetObject());
}
TOraNumber* TOraParamDesc::GetAsNumber() const {
  return ObjectAs<TOraNumber>(GetObject());
}

// --- binds --------------------------------------------------------------------

// The last client version that binds no UTF-16 text.
constexpr int LastNarrowTextVersion = 8170;

void TOraParamDesc::SyncIndicator(TOCIConnection* Connection) {
  const uint16_t T = GetDataType();
  const int Count = GetArraySize();
  TOCISvcCtx* Ctx = Connection ? Connection->GetOCISvcCtx() : nullptr;
  TOCIEnvironment* Env = Ctx ? Ctx->Environment() : nullptr;
  const bool ObjectKind =
      IsValueKind(T) || IsLobKind(T) || IsFileKind(T) || IsObjectValueKind(T) || T == dtCursor;
  if (Count < 2) {
    if (!ObjectKind) {
      if (!FValue && FValueSize > 0)
        *FIndicator = -1;
      return;
    }
    TSharedObject* Obj = ValueObject(0);
    if (!Obj) {
      FIndicator = &FDefIndicator;
      FDefIndicator = -1;
      return;
    }
    if (IsValueKind(T))
      return; // the object's own indicator is the parameter's
    int16_t Ind = -1;
    if (auto* File = dynamic_cast<TOraFile*>(Obj))
      Ind = File->FileDir().empty() && File->FileName().empty() ? -1 : 0;
    else if (auto* Lob = dynamic_cast<TOraLob*>(Obj))
      Ind = Lob->NeedReadLob() || !Lob->GetData()->IsNull() ? 0 : -1;
    else if (auto* Blob = dynamic_cast<TBlob*>(Obj))
      Ind = Blob->GetData()->IsNull() ? -1 : 0;
    else if (T == dtCursor)
      Ind = 0;
    else if (auto* Ref = dynamic_cast<TOraRef*>(Obj))
      Ind = Ref->RefIsNull() ? -1 : 0;
    else if (auto* O = dynamic_cast<TOraObject*>(Obj))
      Ind = O->Instance() ? 0 : -1;
    FIndicator = &FDefIndicator;
    FDefIndicator = Ind;
    return;
  }
  AllocBuffer();
  const TParamDirection Dir = GetParamType();
  const bool Output = Dir == pdOutput || Dir == pdInputOutput || Dir == pdResult;
  for (int I = 0; I < Count; ++I) {
    TSharedObject* Obj = ValueObject(I);
    if (IsValueKind(T)) {
      if (!Obj && Output) {
        CreateElementObject(I);
        Obj = ValueObject(I);
      }
      auto* Value = dynamic_cast<TOraValue*>(Obj);
      if (auto* N = dynamic_cast<TOraNumber*>(Obj)) {
        N->SetEnvironment(Env);
        const OCINumber Bytes = N->GetOCINumber();
        std::memcpy(Element(I), &Bytes, OraNumberSize);
        // The bind writes the slot; the number reads it from there (until
        // FreeBuffer gives it its bytes back).
        if (T != odtNumber && Env)
          N->SetOCINumberPtr(reinterpret_cast<OCINumber*>(Element(I)));
      } else if (auto* D = dynamic_cast<TOraDescriptorValue*>(Obj)) {
        D->SetEnvironment(Env);
        void* Descriptor = nullptr;
        if (auto* TS = dynamic_cast<TOraTimeStamp*>(D))
          Descriptor = Env ? TS->GetOCIDateTime() : nullptr;
        else if (auto* IV = dynamic_cast<TOraInterval*>(D))
          Descriptor = Env ? IV->GetOCIInterval() : nullptr;
        std::memcpy(Element(I), &Descriptor, sizeof Descriptor);
      }
      Indicator(I) = Value ? *Value->IndicatorPtr() : int16_t{-1};
    } else if (IsLobKind(T)) {
      auto* Lob = dynamic_cast<TOraLob*>(Obj);
      auto* Blob = dynamic_cast<TBlob*>(Obj);
      const bool Null = !Blob || (Lob ? !Lob->NeedReadLob() && Lob->GetData()->IsNull()
                                      : Blob->GetData()->IsNull());
      if (Lob && T >= odtBlob) {
        Lob->SetOCISvcCtx(Ctx);
        void* Locator = Ctx ? Lob->GetOCILobLocator() : nullptr;
        std::memcpy(Element(I), &Locator, sizeof Locator);
      }
      Indicator(I) = Null ? -1 : 0;
    }
  }
}

void TOraParamDesc::ConvertWideForOldClient(int ClientVersion, bool NarrowCallStyle) {
  const uint16_t T = GetDataType();
  if ((ClientVersion > LastNarrowTextVersion && !NarrowCallStyle) || !IsWideText(T))
    return;
  const int Count = std::max(GetArraySize(), 1);
  std::vector<std::pair<bool, String>> Items;
  for (int I = 0; I < Count; ++I)
    Items.emplace_back(GetItemNull(I), GetItemAsWideString(I));
  FreeBuffer();
  SetArraySize(Count);
  TParamDesc::SetDataType(dtAStr);
  for (int I = 0; I < Count; ++I) {
    if (Items[I].first)
      SetItemNull(I, true);
    else
      WriteAnsiText(I, StringToAnsi(Items[I].second));
  }
}

// --- fixed-width text ---------------------------------------------------------

void TOraParamDesc::ExpandFixedChar() {
  if (!FValue || FValueSize < 2)
    return;
  for (int I = 0, N = GetArraySize(); I < N; ++I) {
    uint8_t* E = Element(I);
    const size_t From = N < 2 ? static_cast<size_t>(std::min(FLen, FValueSize - 1))
                              : strnlen(reinterpret_cast<const char*>(E), FValueSize - 1);
    std::memset(E + From, ' ', static_cast<size_t>(FValueSize - 1) - From);
    E[FValueSize - 1] = 0;
  }
}

void TOraParamDesc::ExpandWideFixedChar() {
  const int Units = FValueSize / 2;
  if (!FValue || Units < 2)
    return;
  for (int I = 0, N = GetArraySize(); I < N; ++I) {
    auto* E = reinterpret_cast<char16_t*>(Element(I));
    int From = 0;
    if (N < 2)
      From = std::min(FLen, Units - 1);
    else
      while (From < Units - 1 && E[From])
        ++From;
    for (int U = From; U < Units - 1; ++U)
      E[U] = u' ';
    E[Units - 1] = 0;
  }
}

void TOraParamDesc::TrimFixedChar() {
  if (!FValue || FValueSize < 2)
    return;
  for (int I = 0, N = GetArraySize(); I < N; ++I) {
    uint8_t* E = Element(I);
    int P = FValueSize - 2;
    while (P >= 0 && (E[P] == 0 || E[P] == ' '))
      --P;
    E[P + 1] = 0;
  }
}

void TOraParamDesc::TrimWideFixedChar() {
  const int Units = FValueSize / 2;
  if (!FValue || Units < 2)
    return;
  for (int I = 0, N = GetArraySize(); I < N; ++I) {
    auto* E = reinterpret_cast<char16_t*>(Element(I));
    int P = Units - 2;
    while (P >= 0 && (E[P] == 0 || E[P] == u' '))
      --P;
    E[P + 1] = 0;
  }
}

// --- typed access ---------------------------------------------------------------

void TOraParamDesc::Prepare(int Index, uint16_t DataType) {
  CheckIndex(Index);
  SetDataType(DataType);
  AllocBuffer();
}

void TOraParamDesc::StoreLength(int Length) {
  FLen = GetArraySize() < 2 ? Length : std::max(FLen, Length);
}

void TOraParamDesc::EnsureSize(int Length) {
  if (GetSize() < Length)
    SetSize(Length);
  AllocBuffer();
}

void TOraParamDesc::WriteAnsiText(int Index, const AnsiString& Value) {
  // The value itself unless line ends are converted: an array's elements
  // are set one by one, each copy would cost an allocation.
  const bool Convert = GetConvertEOL();
  AnsiString Converted;
  if (Convert)
    Converted = AddCR(Value);
  const AnsiString& Text = Convert ? Converted : Value;
  const int Length = static_cast<int>(Text.size());
  EnsureSize(Length);
  uint8_t* E = Element(Index);
  std::memcpy(E, Text.data(), Text.size());
  E[Length] = 0;
  StoreLength(Length);
  SetItemNull(Index, false);
}

void TOraParamDesc::WriteWideText(int Index, const String& Value) {
  const bool Convert = GetConvertEOL();
  String Converted;
  if (Convert)
    Converted = AddCR(Value);
  const String& Text = Convert ? Converted : Value;
  const int Length = static_cast<int>(Text.size());
  EnsureSize(Length);
  auto* E = reinterpret_cast<char16_t*>(Element(Index));
  std::memcpy(E, Text.data(), Text.size() * 2);
  E[Length] = 0;
  StoreLength(Length);
  SetItemNull(Index, false);
}

void TOraParamDesc::WriteBytes(int Index, const void* Data, int Length) {
  if (GetSize() > 0)
    Length = std::min(Length, GetSize());
  else
    EnsureSize(Length);
  AllocBuffer();
  uint8_t* E = Element(Index);
  const auto Stored = static_cast<uint16_t>(Length);
  std::memcpy(E, &Stored, 2);
  if (Length > 0)
    std::memcpy(E + 2, Data, static_cast<size_t>(Length));
  StoreLength(Length);
  SetItemNull(Index, Length == 0);
}

void TOraParamDesc::SetItemAsAnsiString(int Index, const AnsiString& Value) {
  CheckIndex(Index);
  // Fixed-width text stays fixed-width (UTF-16 in a UTF-16 environment).
  if (GetDataType() != odtCharFixed && GetDataType() != odtCharFixedWide)
    SetDataType(dtAStr);
  AllocBuffer();
  if (IsWideText(GetDataType()))
    WriteWideText(Index, AnsiToString(Value)); // a UTF-16 environment
  else
    WriteAnsiText(Index, Value);
}

void TOraParamDesc::SetItemAsWideString(int Index, const String& Value) {
  CheckIndex(Index);
  if (GetDataType() != odtCharFixedWide)
    SetDataType(dtWStr);
  AllocBuffer();
  WriteWideText(Index, Value);
}

AnsiString TOraParamDesc::GetItemAsAnsiString(int Index) const {
  CheckIndex(Index);
  const uint16_t T = GetDataType();
  if (GetItemNull(Index) || !FValue)
    return AnsiString();
  if (IsWideText(T))
    return StringToAnsi(GetItemAsWideString(Index));
  if (!IsAnsiText(T))
    return AnsiString();
  const auto* E = reinterpret_cast<const char*>(Element(Index));
  AnsiString S(E, strnlen(E, static_cast<size_t>(FValueSize)));
  return GetConvertEOL() ? RemoveCR(S) : S;
}

String TOraParamDesc::GetItemAsWideString(int Index) const {
  CheckIndex(Index);
  const uint16_t T = GetDataType();
  if (GetItemNull(Index) || !FValue)
    return String();
  if (IsAnsiText(T))
    return AnsiToString(GetItemAsAnsiString(Index));
  if (!IsWideText(T))
    return String();
  const auto* E = reinterpret_cast<const char16_t*>(Element(Index));
  size_t N = 0;
  while (N < static_cast<size_t>(FValueSize / 2) && E[N])
    ++N;
  String S(E, N);
  return GetConvertEOL() ? RemoveCR(S) : S;
}

void TOraParamDesc::SetItemAsDateTime(int Index, TDateTime Value) {
  Prepare(Index, dtDateTime);
  DateTimeToOraDate(std::span<uint8_t>(Element(Index), OraDateSize), Value);
  SetItemNull(Index, false);
}

TDateTime TOraParamDesc::GetItemAsDateTime(int Index) const {
  CheckIndex(Index);
  const uint16_t T = GetDataType();
  if (GetItemNull(Index))
    return 0;
  if ((T == dtDate || T == dtTime || T == dtDateTime) && FValue)
    return OraDateToDateTime(std::span<const uint8_t>(Element(Index), OraDateSize));
  if (IsTimeStampKind(T))
    if (auto* TS = dynamic_cast<TOraTimeStamp*>(ValueObject(Index)))
      return TS->AsDateTime();
  return 0;
}

void TOraParamDesc::SetItemAsFloat(int Index, double Value) {
  Prepare(Index, dtFloat);
  std::memcpy(Element(Index), &Value, sizeof Value);
  SetItemNull(Index, false);
}

double TOraParamDesc::GetItemAsFloat(int Index) const {
  CheckIndex(Index);
  const uint16_t T = GetDataType();
  if (GetItemNull(Index) || (T != dtFloat && T != dtCurrency) || !FValue)
    return 0;
  double V;
  std::memcpy(&V, Element(Index), sizeof V);
  return V;
}

void TOraParamDesc::SetItemAsSingle(int Index, float Value) {
  Prepare(Index, dtSingle);
  std::memcpy(Element(Index), &Value, sizeof Value);
  SetItemNull(Index, false);
}

float TOraParamDesc::GetItemAsSingle(int Index) const {
  CheckIndex(Index);
  if (GetItemNull(Index) || GetDataType() != dtSingle || !FValue)
    return 0;
  float V;
  std::memcpy(&V, Element(Index), sizeof V);
  return V;
}

void TOraParamDesc::SetItemAsInteger(int Index, int64_t Value, uint16_t DataType) {
  RENOVO_ASSERT_MSG(DataType == dtInt8 || DataType == dtInt16 || DataType == dtInt32 ||
                        DataType == dtUInt8 || DataType == dtUInt16 || DataType == dtUInt32,
                    "SetItemAsInteger takes an integer data type");
  Prepare(Index, DataType);
  const int Width = OraParamValueSize(DataType, 0, false);
  const auto Bits = static_cast<uint64_t>(Value);
  // Little-endian order of the machine: the low bytes of the value.
  std::memcpy(Element(Index), &Bits, static_cast<size_t>(Width));
  SetItemNull(Index, false);
}

int64_t TOraParamDesc::GetItemAsInteger(int Index) const {
  CheckIndex(Index);
  if (GetItemNull(Index) || !FValue)
    return 0;
  const uint8_t* E = Element(Index);
  switch (GetDataType()) {
  case dtInt8:
    return static_cast<int8_t>(E[0]);
  case dtUInt8:
    return E[0];
  case dtInt16: {
    int16_t V;
    std::memcpy(&V, E, 2);
    return V;
  }
  case dtUInt16: {
    uint16_t V;
    std::memcpy(&V, E, 2);
    return V;
  }
  case dtInt32: {
    int32_t V;
    std::memcpy(&V, E, 4);
    return V;
  }
  case dtUInt32: {
    uint32_t V;
    std::memcpy(&V, E, 4);
    return V;
  }
  }
  return 0;
}

static TOraNumber* NumberOf(TSharedObject* Obj) {
  auto* N = dynamic_cast<TOraNumber*>(Obj);
  RENOVO_ASSERT_MSG(N, "the parameter has no number object");
  return N;
}

void TOraParamDesc::SetItemAsCurrency(int Index, Currency Value) {
  Prepare(Index, dtBCD);
  NumberOf(ValueObject(Index))->SetAsString(CurrToStr(Value));
  SetItemNull(Index, false);
}

Currency TOraParamDesc::GetItemAsCurrency(int Index) const {
  CheckIndex(Index);
  if (GetItemNull(Index) || GetDataType() != dtBCD)
    return Currency();
  return StrToCurr(NumberOf(ValueObject(Index))->AsString());
}

void TOraParamDesc::SetItemAsLargeInt(int Index, int64_t Value) {
  Prepare(Index, dtInt64);
  NumberOf(ValueObject(Index))->SetAsLargeInt(Value);
  SetItemNull(Index, false);
}

int64_t TOraParamDesc::GetItemAsLargeInt(int Index) const {
  CheckIndex(Index);
  if (GetItemNull(Index) || GetDataType() != dtInt64)
    return 0;
  return NumberOf(ValueObject(Index))->AsLargeInt();
}

void TOraParamDesc::SetItemAsBcd(int Index, const TBcd& Value) {
  Prepare(Index, dtFMTBCD);
  NumberOf(ValueObject(Index))->SetAsBCD(Value);
  SetItemNull(Index, false);
}

TBcd TOraParamDesc::GetItemAsBcd(int Index) const {
  CheckIndex(Index);
  if (GetItemNull(Index) || GetDataType() != dtFMTBCD)
    return NullBcd;
  return NumberOf(ValueObject(Index))->AsBCD();
}

static TOraTimeStamp* TimeStampOf(TSharedObject* Obj) {
  auto* T = dynamic_cast<TOraTimeStamp*>(Obj);
  RENOVO_ASSERT_MSG(T, "the parameter has no time-stamp object");
  return T;
}

void TOraParamDesc::SetItemAsSQLTimeStamp(int Index, const TSQLTimeStamp& Value) {
  Prepare(Index, dtSQLTimeStamp);
  TimeStampOf(ValueObject(Index))->SetAsTimeStamp(Value);
  SetItemNull(Index, false);
}

TSQLTimeStamp TOraParamDesc::GetItemAsSQLTimeStamp(int Index) const {
  CheckIndex(Index);
  if (GetItemNull(Index) || GetDataType() != dtSQLTimeStamp)
    return TSQLTimeStamp{};
  return TimeStampOf(ValueObject(Index))->AsTimeStamp();
}

void TOraParamDesc::SetItemAsBoolean(int Index, bool Value) {
  Prepare(Index, dtBool);
  const int32_t V = Value ? 1 : 0;
  std::memcpy(Element(Index), &V, sizeof V);
  SetItemNull(Index, false);
}

bool TOraParamDesc::GetItemAsBoolean(int Index) const {
  CheckIndex(Index);
  if (GetItemNull(Index) || GetDataType() != dtBool || !FValue)
    return false;
  int32_t V;
  std::memcpy(&V, Element(Index), sizeof V);
  return V != 0;
}

// --- Variant access --------------------------------------------------------------

Variant TOraParamDesc::GetItemValue(int Index) const {
  CheckIndex(Index);
  const uint16_t T = GetDataType();
  if (GetItemNull(Index))
    return T == dtAStr ? Variant(String()) : Null();
  if (IsAnsiText(T))
    return Variant(GetItemAsAnsiString(Index));
  if (IsWideText(T))
    return Variant(GetItemAsWideString(Index));
  switch (T) {
  case dtInt8:
    return Variant(static_cast<int8_t>(GetItemAsInteger(Index)));
  case dtInt16:
    return Variant(static_cast<int16_t>(GetItemAsInteger(Index)));
  case dtInt32:
    return Variant(static_cast<int32_t>(GetItemAsInteger(Index)));
  case dtUInt8:
    return Variant(static_cast<uint8_t>(GetItemAsInteger(Index)));
  case dtUInt16:
    return Variant(static_cast<uint16_t>(GetItemAsInteger(Index)));
  case dtUInt32:
    return Variant(static_cast<uint32_t>(GetItemAsInteger(Index)));
  case dtInt64:
    return Variant(static_cast<long long>(GetItemAsLargeInt(Index)));
  case dtUInt64:
    return Variant(static_cast<unsigned long long>(NumberOf(ValueObject(Index))->AsLargeInt()));
  case dtSingle:
    return Variant(GetItemAsSingle(Index));
  case dtFloat:
  case dtCurrency:
    return Variant(GetItemAsFloat(Index));
  case dtExtended: {
    Extended V = 0;
    std::memcpy(&V, Element(Index), OraExtendedSize);
    return Variant(V);
  }
  case dtBCD:
    return Variant(GetItemAsCurrency(Index));
  case dtFMTBCD:
    return VarFMTBcdCreate(GetItemAsBcd(Index));
  case dtDate:
  case dtTime:
  case dtDateTime:
  case odtTimeStamp:
  case odtTimeStampWithTZ:
  case odtTimeStampWithLTZ:
    return Variant::FromDate(GetItemAsDateTime(Index));
  case dtSQLTimeStamp:
    return VarSQLTimeStampCreate(GetItemAsSQLTimeStamp(Index));
  case dtBool:
    return Variant(GetItemAsBoolean(Index));
  case dtBytes:
  case dtVarBytes: {
    const uint8_t* E = Element(Index);
    uint16_t Length;
    std::memcpy(&Length, E, 2);
    Variant Result = VarArrayCreate(0, Length - 1, varByte);
    if (Length > 0) {
      std::memcpy(VarArrayLock(Result), E + 2, Length);
      VarArrayUnlock(Result);
    }
    return Result;
  }
  case odtNumber:
    return Variant(NumberOf(ValueObject(Index))->AsString());
  case odtIntervalYM:
  case odtIntervalDS:
    if (auto* I = dynamic_cast<TOraInterval*>(ValueObject(Index)))
      return Variant(I->AsString());
    return Null();
  }
  if (IsLobKind(T))
    if (auto* Blob = dynamic_cast<TBlob*>(ValueObject(Index)))
      return Blob->IsUnicode() ? Variant(Blob->AsWideString()) : Variant(Blob->AsAnsiString());
  return Null();
}

// The data type a Variant gives a parameter without one; 0 for none.
static uint16_t InferDataType(const Variant& Value) {
  switch (Value.VType()) {
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
    return dtInt32;
  case varSingle:
    return dtSingle;
  case varDouble:
  case varCurrency:
    return dtFloat;
  case varDate:
    return dtDateTime;
  case varLongWord:
  case varInt64:
  case varUInt64:
    return dtInt64;
  case varString:
    return dtAStr;
  case varOleStr:
  case varUString:
    return dtWStr;
  }
  return 0;
}

static bool IsByteArray(const Variant& V) {
  return V.VType() == (varArray | varByte);
}

static std::string ByteArrayOf(const Variant& V) {
  Variant Copy = V;
  const int Low = VarArrayLowBound(Copy, 1);
  const int Count = VarArrayHighBound(Copy, 1) - Low + 1;
  std::string Bytes;
  if (Count > 0) {
    Bytes.assign(static_cast<const char*>(VarArrayLock(Copy)), static_cast<size_t>(Count));
    VarArrayUnlock(Copy);
  }
  return Bytes;
}

static TDateTime DateOf(const Variant& V) {
  if (VarIsSQLTimeStamp(V))
    return SQLTimeStampToDateTime(VarToSQLTimeStamp(V));
  if (VarIsStr(V))
    return StrToDateTime(V.AsString());
  return V.AsDateTime();
}

void TOraParamDesc::SetItemDate(int Index, const Variant& Value) {
  const uint16_t T = GetDataType();
  const TDateTime Date = DateOf(Value);
  AllocBuffer();
  DateTimeToOraDate(std::span<uint8_t>(Element(Index), OraDateSize), Date);
  (void)T;
  SetItemNull(Index, false);
}

void TOraParamDesc::SetItemObjectKind(int Index, const Variant& Value) {
  const uint16_t T = GetDataType();
  AllocBuffer();
  if (Value.VType() == varByRef) {
    SetItemObject(Index, TSharedObject::FromVariant(Value));
    return;
  }
  TSharedObject* Obj = ValueObject(Index);
  if (!Obj) {
    CreateElementObject(Index);
    Obj = ValueObject(Index);
  }
  if (auto* TS = dynamic_cast<TOraTimeStamp*>(Obj)) {
    if (VarIsSQLTimeStamp(Value))
      TS->SetAsTimeStamp(VarToSQLTimeStamp(Value));
    else if (VarIsStr(Value))
      TS->SetAsTimeStamp(StrToSQLTimeStamp(Value.AsString()));
    else if (Value.VType() == varDate || VarIsNumeric(Value))
      TS->SetAsDateTime(Value.AsDateTime());
    else
      CannotConvert();
  } else if (auto* I = dynamic_cast<TOraInterval*>(Obj)) {
    if (!VarIsStr(Value))
      CannotConvert();
    I->SetAsString(Value.AsString());
  } else if (auto* N = dynamic_cast<TOraNumber*>(Obj)) {
    if (VarIsStr(Value))
      N->SetAsString(Value.AsString());
    else if (VarIsFMTBcd(Value))
      N->SetAsBCD(VarToBcd(Value));
    else if (Value.VType() == varInt64 || Value.VType() == varUInt64 ||
             Value.VType() == varLongWord || Value.VType() == varInteger ||
             Value.VType() == varSmallint || Value.VType() == varShortInt ||
             Value.VType() == varByte || Value.VType() == varWord)
      N->SetAsLargeInt(Value.AsInt64());
    else if (VarIsNumeric(Value))
      N->SetAsFloat(Value.AsDouble());
    else
      CannotConvert();
    (void)T;
  } else {
    CannotConvert();
  }
  SetItemNull(Index, false);
}

void TOraParamDesc::SetItemLob(int Index, const Variant& Value) {
  AllocBuffer();
  if (Value.VType() == varByRef) {
    TSharedObject* Obj = TSharedObject::FromVariant(Value);
    SetItemObject(Index, Obj);
    if (!Obj)
      SetItemNull(Index, true);
    return;
  }
  auto* Blob = dynamic_cast<TBlob*>(ValueObject(Index));
  if (!Blob) {
    CreateElementObject(Index);
    Blob = dynamic_cast<TBlob*>(ValueObject(Index));
  }
  if (!Blob)
    CannotConvert();
  if (Value.VType() == varString)
    Blob->SetAsAnsiString(Value.AsAnsiString());
  else if (VarIsStr(Value))
    Blob->SetAsWideString(Value.AsString());
  else if (IsByteArray(Value)) {
    const std::string Bytes = ByteArrayOf(Value);
    Blob->SetAsBytes(TBytes(Bytes.begin(), Bytes.end()));
  } else
    CannotConvert();
  SetItemNull(Index, false);
}

void TOraParamDesc::SetItemValue(int Index, const Variant& Value) {
  CheckIndex(Index);
  if (Value.IsNull() || Value.IsEmpty()) {
    SetItemNull(Index, true);
    return;
  }
  if (GetDataType() == 0) {
    const uint16_t T = InferDataType(Value);
    if (T == 0)
      throw EDatabaseError(LoadResString(SUnknownDataType));
    SetDataType(T);
    if (T == dtAStr || T == dtWStr) {
      const int Length = Value.VType() == varString ? static_cast<int>(Value.AsAnsiString().size())
                                                    : static_cast<int>(Value.AsString().size());
      SetSize(Length);
    }
  }
  const uint16_t T = GetDataType();
  try {
    if (IsAnsiText(T)) {
      if (Value.VType() == varString)
        SetItemAsAnsiString(Index, Value.AsAnsiString());
      else
        SetItemAsAnsiString(Index, StringToAnsi(Value.AsString()));
    } else if (IsWideText(T)) {
      SetItemAsWideString(Index, Value.AsString());
    } else if (T == dtInt8 || T == dtInt16 || T == dtInt32 || T == dtUInt8 || T == dtUInt16 ||
               T == dtUInt32) {
      SetItemAsInteger(Index, VarIsStr(Value) ? StrToInt(Value.AsString()) : Value.AsInt64(), T);
    } else if (T == dtInt64 || T == dtUInt64) {
      const int64_t V = VarIsStr(Value) ? StrToInt64(Value.AsString()) : Value.AsInt64();
      if (T == dtInt64) {
        SetItemAsLargeInt(Index, V);
      } else {
        AllocBuffer();
        NumberOf(ValueObject(Index))->SetAsLargeInt(V);
        SetItemNull(Index, false);
      }
    } else if (T == dtSingle) {
      SetItemAsSingle(Index, VarIsStr(Value) ? static_cast<float>(StrToFloat(Value.AsString()))
                                             : Value.AsSingle());
    } else if (T == dtFloat || T == dtCurrency) {
      const double V = VarIsStr(Value) ? StrToFloat(Value.AsString()) : Value.AsDouble();
      AllocBuffer();
      std::memcpy(Element(Index), &V, sizeof V);
      SetItemNull(Index, false);
    } else if (T == dtExtended) {
      const Extended V = VarIsStr(Value) ? StrToFloat(Value.AsString()) : Value.AsExtended();
      AllocBuffer();
      std::memcpy(Element(Index), &V, OraExtendedSize);
      SetItemNull(Index, false);
    } else if (T == dtBCD) {
      SetItemAsCurrency(Index, VarIsStr(Value) ? StrToCurr(Value.AsString()) : Value.AsCurrency());
    } else if (T == dtFMTBCD) {
      if (VarIsFMTBcd(Value))
        SetItemAsBcd(Index, VarToBcd(Value));
      else if (VarIsStr(Value))
        SetItemAsBcd(Index, StrToBcd(Value.AsString()));
      else if (Value.VType() == varInt64 || Value.VType() == varInteger)
        SetItemAsBcd(Index, StrToBcd(IntToStr(Value.AsInt64())));
      else
        SetItemAsBcd(Index, DoubleToBcd(Value.AsDouble()));
    } else if (T == dtDate || T == dtTime || T == dtDateTime) {
      SetItemDate(Index, Value);
    } else if (IsValueKind(T)) {
      SetItemObjectKind(Index, Value);
    } else if (T == dtBool) {
      SetItemAsBoolean(Index,
                       Value.VType() == varBoolean ? Value.AsBoolean() : Value.AsDouble() != 0);
    } else if (IsBytes(T)) {
      std::string Bytes;
      if (IsByteArray(Value))
        Bytes = ByteArrayOf(Value);
      else if (VarIsStr(Value))
        Bytes = StringToAnsi(Value.AsString());
      else
        CannotConvert();
      WriteBytes(Index, Bytes.data(), static_cast<int>(Bytes.size()));
    } else if (IsLobKind(T)) {
      SetItemLob(Index, Value);
    } else if (T == dtCursor || IsFileKind(T) || IsObjectValueKind(T)) {
      if (Value.VType() != varByRef)
        CannotConvert();
      SetItemObject(Index, TSharedObject::FromVariant(Value));
    } else {
      CannotConvert();
    }
  } catch (const EVariantError&) {
    CannotConvert();
  }
}

uint16_t TOraParamDesc::EncryptionType() const {
  const uint16_t T = GetDataType();
  switch (T) {
  case odtCharFixed:
  case odtNCharFixed:
  case odtNVarchar:
    return dtAStr;
  case odtCharFixedWide:
  case odtNCharFixedWide:
  case odtNVarcharWide:
    return dtWStr;
  case dtVarBytes:
    return dtBytes;
  case odtBlob:
    return dtBlob;
  case odtClob:
    return dtMemo;
  case odtClobWide:
  case odtNClob:
    return dtWideMemo;
  }
  return T;
}

// Value as the encryptor gives it back, for the parameter's base type:
// text as 8-bit or UTF-16 text, bytes and large values as bytes.
static Variant EncryptedValue(const TEncryptionMethod& Encryptor, uint16_t Base, uint16_t DataType,
                              const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty() || Value.VType() == varByRef)
    return Value;
  std::string Bytes;
  switch (Base) {
  case dtAStr:
  case dtMemo:
  case dtBytes:
  case dtBlob:
    Bytes = IsByteArray(Value)           ? ByteArrayOf(Value)
            : Value.VType() == varString ? Value.AsAnsiString()
                                         : StringToAnsi(Value.AsString());
    break;
  case dtWStr:
  case dtWideMemo: {
    const String Text = Value.AsString();
    Bytes.assign(reinterpret_cast<const char*>(Text.data()), Text.size() * 2);
    break;
  }
  default:
    throw EEncryptorError(FormatRes(SEncDataType, {IntToStr(DataType)}));
  }
  auto Length = static_cast<uint32_t>(Bytes.size());
  Variant Result = Encryptor(reinterpret_cast<const uint8_t*>(Bytes.data()), Base, Length);
  return Length == 0 ? Value : Result;
}

Variant TOraParamDesc::GetValue() const {
  const int Count = GetArraySize();
  if (Count < 2)
    return GetItemValue(0);
  Variant Result = VarArrayCreate(0, Count - 1, varVariant);
  for (int I = 0; I < Count; ++I)
    VarArrayPut(Result, GetItemValue(I), I);
  return Result;
}

void TOraParamDesc::SetValue(const Variant& Value) {
  const TEncryptionMethod& Encryptor = GetEncryptor();
  auto Store = [&](int Index, const Variant& V) {
    SetItemValue(Index,
                 Encryptor ? EncryptedValue(Encryptor, EncryptionType(), GetDataType(), V) : V);
  };
  if (!VarIsArray(Value) || (IsBytes(GetDataType()) && IsByteArray(Value))) {
    SetArraySize(1);
    Store(0, Value);
    return;
  }
  const int Low = VarArrayLowBound(Value, 1);
  const int Count = VarArrayHighBound(Value, 1) - Low + 1;
  FLen = 0;
  SetArraySize(std::max(Count, 1));
  for (int I = 0; I < Count; ++I)
    Store(I, VarArrayGet(Value, Low + I));
}

} // namespace renovo
