// rtl/Params.cpp - TParam and TParams.
#include "rtl/Params.h"

#include "platform/CodePages.h"
#include "rtl/Fields.h"
#include "rtl/RtlConsts.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TParam, TCollectionItem)
RENOVO_CLASS_IMPL(TParams, TCollection)

TFieldType VarTypeToDataType(TVarType VarType) {
  switch (VarType) {
  case varSmallint:
    return ftSmallint;
  case varInteger:
    return ftInteger;
  case varSingle:
    return ftSingle;
  case varDouble:
    return ftFloat;
  case varCurrency:
    return ftCurrency;
  case varDate:
    return ftDateTime;
  case varOleStr:
  case varUString:
    return ftWideString;
  case varString:
    return ftString;
  case varBoolean:
    return ftBoolean;
  case varShortInt:
    return ftShortint;
  case varByte:
    return ftByte;
  case varWord:
    return ftWord;
  case varLongWord:
    return ftLongWord;
  case varInt64:
    return ftLargeint;
  case varFMTBcd:
    return ftFMTBcd;
  case varSQLTimeStamp:
    return ftTimeStamp;
  case varSQLTimeStampOffset:
    return ftTimeStampOffset;
  default:
    return ftUnknown;
  }
}

TVarType DataTypeToVarType(TFieldType DataType) {
  switch (DataType) {
  case ftString:
  case ftFixedChar:
  case ftMemo:
  case ftFmtMemo:
  case ftOraClob:
    return varString;
  case ftWideString:
  case ftFixedWideChar:
  case ftWideMemo:
  case ftGuid:
    return varUString;
  case ftSmallint:
    return varSmallint;
  case ftInteger:
  case ftAutoInc:
    return varInteger;
  case ftWord:
    return varWord;
  case ftShortint:
    return varShortInt;
  case ftByte:
    return varByte;
  case ftLongWord:
    return varLongWord;
  case ftLargeint:
    return varInt64;
  case ftBoolean:
    return varBoolean;
  case ftFloat:
  case ftExtended:
    return varDouble;
  case ftSingle:
    return varSingle;
  case ftCurrency:
  case ftBCD:
    return varCurrency;
  case ftDate:
  case ftTime:
  case ftDateTime:
    return varDate;
  case ftFMTBcd:
    return varFMTBcd;
  case ftTimeStamp:
    return varSQLTimeStamp;
  case ftTimeStampOffset:
  case ftCustomTimeStampOffset:
    return varSQLTimeStampOffset;
  default:
    return varEmpty;
  }
}

// ---------------------------------------------------------------------------
// TParam

TParam::TParam(TCollection* Collection) : TCollectionItem(Collection) {
  FData = Null();
}

TParam::TParam(TParams* AParams, TParamType AParamType) : TCollectionItem(AParams) {
  FParamType = AParamType;
  FData = Null();
}

TParam::~TParam() = default;

// Hands out the names versions of all parameter lists: each change of the
// names, places or membership of a list's parameters gives that list a fresh
// number, so that a number names one state of one list. A remembered
// ParamRef answer holds while its list's number stands, and a parameter that
// moves to another list never meets its old number there. Starts at 1, so
// that no parameter's initial 0 is ever current.
static std::atomic<uint64_t> NextNamesVersion{1};

static uint64_t NewNamesVersion() {
  return NextNamesVersion.fetch_add(1, std::memory_order_relaxed);
}

// The parameter list that holds Param, or null.
static TParams* ListOf(const TParam* Param) {
  TCollection* Owner = Param->Collection();
  // The class descriptor tells a parameter list at the cost of a few
  // pointer steps, where a run-time cast walks the whole hierarchy.
  if (Owner && Owner->ClassType()->InheritsFrom(TParams::StaticClass()))
    return static_cast<TParams*>(Owner);
  return nullptr;
}

void TParam::NamesChanged() {
  if (TParams* List = ListOf(this))
    List->NamesChanged();
}

void TParam::SetName(const String& Value) {
  if (!SameStr(Value, FName)) {
    SetNameField(Value);
    NamesChanged();
  }
  Changed(/*AllItems=*/false);
}

void TParam::SetNameField(const String& Value) {
  FName = Value;
  FNameHash.Reset();
}

void TParam::SetIndex(int Value) {
  TCollectionItem::SetIndex(Value);
  NamesChanged();
}

TParam* TParam::ParamRef() const {
  TParams* List = ListOf(this);
  if (!List || FName.empty())
    return const_cast<TParam*>(this);
  if (FRefVersion == List->FNamesVersion)
    return FRef;
  TParam* Ref = const_cast<TParam*>(this);
  if (TParam* First = List->FindParamOf(this))
    Ref = First;
  FRef = Ref;
  FRefVersion = List->FNamesVersion;
  return Ref;
}

void TParam::SetDataType(TFieldType Value) {
  FDataType = Value;
  TParam* Ref = ParamRef();
  const TVarType Target = DataTypeToVarType(Value);
  const Variant& Data = Ref->FData;
  if (Target == varEmpty || Data.IsNull() || Data.IsEmpty() || VarIsArray(Data) ||
      (Data.VType() & varTypeMask) == Target)
    return;
  try {
    Ref->FData = VarAsType(Data, Target);
  } catch (const EVariantError&) {
    Ref->FData = Null();
  }
}

bool TParam::Bound() const {
  return ParamRef()->FBound;
}

void TParam::SetBound(bool Value) {
  ParamRef()->FBound = Value;
}

bool TParam::IsNull() const {
  const Variant& V = ParamRef()->FData;
  return V.IsNull() || V.IsEmpty();
}

void TParam::Clear() {
  ParamRef()->FData = Null();
}

Variant TParam::Value() const {
  return ParamRef()->FData;
}

void TParam::SetValue(const Variant& V) {
  TParam* Ref = ParamRef();
  if (Ref != this) {
    Ref->SetValue(V);
    return;
  }
  if (FDataType == ftUnknown && !V.IsNull() && !V.IsEmpty())
    FDataType = VarTypeToDataType(VarType(V));
  FData = V;
  FBound = !V.IsEmpty();
}

void TParam::StoreValue(const Variant& V) {
  TParam* Ref = ParamRef();
  Ref->FData = V;
  Ref->FBound = true;
}

// Getters: a null value reads as the zero of the kind.
String TParam::AsString() const {
  const Variant V = Value();
  if (V.IsNull() || V.IsEmpty())
    return String();
  if (VarIsArray(V)) {
    const TBytes Bytes = VarArrayToBytes(V);
    return AnsiToString(
        std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
  }
  return V.AsString();
}
AnsiString TParam::AsAnsiString() const {
  const Variant V = Value();
  if (V.IsNull() || V.IsEmpty())
    return AnsiString();
  if (VarIsArray(V)) {
    const TBytes Bytes = VarArrayToBytes(V);
    return AnsiString(Bytes.begin(), Bytes.end());
  }
  return V.AsAnsiString();
}
TBytes TParam::AsBytes() const {
  const Variant V = Value();
  if (V.IsNull() || V.IsEmpty())
    return TBytes();
  if (VarIsArray(V))
    return VarArrayToBytes(V);
  const AnsiString S = V.AsAnsiString();
  return TBytes(S.begin(), S.end());
}
int32_t TParam::AsInteger() const {
  return IsNull() ? 0 : Value().AsInteger();
}
int16_t TParam::AsSmallInt() const {
  return IsNull() ? 0 : Value().AsSmallInt();
}
uint16_t TParam::AsWord() const {
  return IsNull() ? 0 : Value().AsWord();
}
int8_t TParam::AsShortInt() const {
  return IsNull() ? 0 : Value().AsShortInt();
}
uint8_t TParam::AsByte() const {
  return IsNull() ? 0 : Value().AsByte();
}
uint32_t TParam::AsLongWord() const {
  return IsNull() ? 0 : Value().AsLongWord();
}
int64_t TParam::AsLargeInt() const {
  return IsNull() ? 0 : Value().AsInt64();
}
double TParam::AsFloat() const {
  return IsNull() ? 0 : Value().AsDouble();
}
float TParam::AsSingle() const {
  return IsNull() ? 0 : Value().AsSingle();
}
Currency TParam::AsCurrency() const {
  return IsNull() ? Currency() : Value().AsCurrency();
}
TBcd TParam::AsFMTBCD() const {
  return IsNull() ? NullBcd : Value().AsBcd();
}
bool TParam::AsBoolean() const {
  return !IsNull() && Value().AsBoolean();
}
TDateTime TParam::AsDateTime() const {
  return IsNull() ? 0 : Value().AsDateTime();
}
TSQLTimeStamp TParam::AsSQLTimeStamp() const {
  return IsNull() ? NullSQLTimeStamp : Value().AsSQLTimeStamp();
}
TSQLTimeStampOffset TParam::AsSQLTimeStampOffset() const {
  return IsNull() ? NullSQLTimeStampOffset : Value().AsSQLTimeStampOffset();
}

// Typed setters: the type of the kind, then the value.
void TParam::SetAsString(const String& V) {
  FDataType = FDataType == ftFixedWideChar ? ftFixedWideChar : ftWideString;
  SetValue(Variant(V));
}
void TParam::SetAsWideString(const String& V) {
  SetAsString(V);
}
void TParam::SetAsAnsiString(const AnsiString& V) {
  FDataType = FDataType == ftFixedChar ? ftFixedChar : ftString;
  SetValue(Variant(V));
}
void TParam::SetAsMemo(const String& V) {
  FDataType = ftMemo;
  SetValue(Variant(V));
}
void TParam::SetAsBlob(const TBytes& V) {
  FDataType = ftBlob;
  SetValue(BytesToVarArray(V));
}
void TParam::SetAsBytes(const TBytes& V) {
  FDataType = ftVarBytes;
  SetValue(BytesToVarArray(V));
}
void TParam::SetAsInteger(int32_t V) {
  FDataType = ftInteger;
  SetValue(Variant(V));
}
void TParam::SetAsSmallInt(int16_t V) {
  FDataType = ftSmallint;
  SetValue(Variant(V));
}
void TParam::SetAsWord(uint16_t V) {
  FDataType = ftWord;
  SetValue(Variant(V));
}
void TParam::SetAsShortInt(int8_t V) {
  FDataType = ftShortint;
  SetValue(Variant(V));
}
void TParam::SetAsByte(uint8_t V) {
  FDataType = ftByte;
  SetValue(Variant(V));
}
void TParam::SetAsLongWord(uint32_t V) {
  FDataType = ftLongWord;
  SetValue(Variant(V));
}
void TParam::SetAsLargeInt(int64_t V) {
  FDataType = ftLargeint;
  SetValue(Variant(static_cast<long long>(V)));
}
void TParam::SetAsFloat(double V) {
  FDataType = ftFloat;
  SetValue(Variant(V));
}
void TParam::SetAsSingle(float V) {
  FDataType = ftSingle;
  SetValue(Variant(V));
}
void TParam::SetAsCurrency(Currency V) {
  FDataType = ftCurrency;
  SetValue(Variant(V));
}
void TParam::SetAsBCD(Currency V) {
  FDataType = ftBCD;
  SetValue(Variant(V));
}
void TParam::SetAsFMTBCD(const TBcd& V) {
  FDataType = ftFMTBcd;
  SetValue(VarFMTBcdCreate(V));
}
void TParam::SetAsBoolean(bool V) {
  FDataType = ftBoolean;
  SetValue(Variant(V));
}
void TParam::SetAsDate(TDateTime V) {
  FDataType = ftDate;
  SetValue(Variant::FromDate(V));
}
void TParam::SetAsTime(TDateTime V) {
  FDataType = ftTime;
  SetValue(Variant::FromDate(V));
}
void TParam::SetAsDateTime(TDateTime V) {
  FDataType = ftDateTime;
  SetValue(Variant::FromDate(V));
}
void TParam::SetAsSQLTimeStamp(const TSQLTimeStamp& V) {
  FDataType = ftTimeStamp;
  SetValue(VarSQLTimeStampCreate(V));
}
void TParam::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& V) {
  FDataType = ftTimeStampOffset;
  SetValue(VarSQLTimeStampOffsetCreate(V));
}
void TParam::SetText(const String& V) {
  SetValue(Variant(V));
}

void TParam::AssignFieldValue(TField* Field, const Variant& Value) {
  FDataType = Field->DataType();
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else
    SetValue(Value);
}

void TParam::AssignField(TField* Field) {
  AssignFieldValue(Field, Field->Value());
  SetNameField(Field->FieldName());
  NamesChanged();
  Changed(/*AllItems=*/false);
}

void TParam::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TParam*>(Source)) {
    if (!SameStr(FName, Other->FName)) {
      SetNameField(Other->FName);
      NamesChanged();
    }
    FDataType = Other->FDataType;
    if (FParamType == ptUnknown)
      FParamType = Other->FParamType;
    FSize = Other->FSize;
    FPrecision = Other->FPrecision;
    FNumericScale = Other->FNumericScale;
    TParam* Ref = ParamRef();
    Ref->FData = Other->IsNull() ? Null() : Other->Value();
    Ref->FBound = Other->Bound();
    Changed(/*AllItems=*/false);
    return;
  }
  if (const auto* Field = dynamic_cast<const TField*>(Source)) {
    AssignField(const_cast<TField*>(Field));
    return;
  }
  TCollectionItem::Assign(Source);
}

void TParam::AssignTo(TPersistent* Dest) const {
  if (auto* Field = dynamic_cast<TField*>(Dest)) {
    Field->SetValue(Value());
    return;
  }
  TCollectionItem::AssignTo(Dest);
}

String TParam::GetDisplayName() const {
  return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

// ---------------------------------------------------------------------------
// TParams

TParams::TParams(TPersistent* AOwner)
    : TCollection(TParam::StaticClass()), FOwner(AOwner), FNamesVersion(NewNamesVersion()) {}

TParams::TParams(TPersistent* AOwner, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), FOwner(AOwner), FNamesVersion(NewNamesVersion()) {}

void TParams::NamesChanged() {
  FNamesVersion = NewNamesVersion();
}

// Where each plain name (see FoldNameHash) stands, by its hash, and the
// positions of the other names; valid while the list's names version and
// count stand.
struct TParams::TNameIndex {
  uint64_t Version = 0;
  int Count = -1;
  int Lookups = 0;
  bool Built = false;
  std::vector<std::pair<uint64_t, int>> ByHash; // sorted: hash, then position
  std::vector<int> Others;                      // ascending
};

TParams::~TParams() = default;

void TParams::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  NamesChanged();
  TCollection::Notify(Item, Action);
}

// A statement rebuilding its parameters looks each name up several times
// between two name changes: from this many parameters on, the second lookup
// between two changes builds the index and the following ones use it.
constexpr int NameIndexFrom = 8;

bool TParams::IndexedFind(StringView Name, const uint64_t* KnownHash, TParam*& Found) const {
  if (!FNameIndex)
    FNameIndex = std::make_unique<TNameIndex>();
  TNameIndex& X = *FNameIndex;
  const uint64_t Version = FNamesVersion;
  if (X.Version != Version || X.Count != Count()) {
    X.Version = Version;
    X.Count = Count();
    X.Built = false;
    X.Lookups = 0;
  }
  uint64_t Hash = 0;
  if (!X.Built) {
    if (++X.Lookups < 2)
      return false;
    X.ByHash.clear();
    X.Others.clear();
    for (int I = 0; I < Count(); ++I)
      if (Items(I)->NameHash(Hash))
        X.ByHash.emplace_back(Hash, I);
      else
        X.Others.push_back(I);
    std::sort(X.ByHash.begin(), X.ByHash.end());
    X.Built = true;
    // A plain name no other name shares holds its own value: its ParamRef is
    // known now, which spares each parameter a lookup of its own.
    if (X.Others.empty())
      for (size_t K = 0; K < X.ByHash.size(); ++K) {
        const uint64_t Each = X.ByHash[K].first;
        if ((K > 0 && X.ByHash[K - 1].first == Each) ||
            (K + 1 < X.ByHash.size() && X.ByHash[K + 1].first == Each))
          continue;
        TParam* Param = Items(X.ByHash[K].second);
        Param->FRef = Param;
        Param->FRefVersion = Version;
      }
  }
  if (KnownHash)
    Hash = *KnownHash;
  else if (!FoldNameHash(Name, Hash))
    return false;
  // The first match in position order, as the plain scan finds it: a plain
  // name can only match one of its hash (others differ beyond case), the
  // other names are asked one by one.
  int At = INT_MAX;
  for (auto It = std::lower_bound(X.ByHash.begin(), X.ByHash.end(), std::make_pair(Hash, 0));
       It != X.ByHash.end() && It->first == Hash; ++It) {
    const String& Each = Items(It->second)->Name();
    const int Quick = QuickSameName(Each, Name);
    if (Quick == 1 || (Quick < 0 && AnsiSameText(Each, Name))) {
      At = It->second;
      break;
    }
  }
  for (const int I : X.Others) {
    if (I >= At)
      break;
    if (AnsiSameText(Items(I)->Name(), Name)) {
      At = I;
      break;
    }
  }
  Found = At == INT_MAX ? nullptr : Items(At);
  return true;
}

TParam* TParams::FindParam(StringView Name) const {
  TParam* Found = nullptr;
  if (Count() >= NameIndexFrom && IndexedFind(Name, nullptr, Found))
    return Found;
  return ScanFind(Name);
}

TParam* TParams::ScanFind(StringView Name) const {
  for (int I = 0; I < Count(); ++I) {
    const int Quick = QuickSameName(Items(I)->Name(), Name);
    if (Quick == 1 || (Quick < 0 && AnsiSameText(Items(I)->Name(), Name)))
      return Items(I);
  }
  return nullptr;
}

TParam* TParams::FindParamOf(const TParam* Param) const {
  uint64_t Hash = 0;
  TParam* Found = nullptr;
  if (Count() >= NameIndexFrom && Param->NameHash(Hash) && IndexedFind(Param->Name(), &Hash, Found))
    return Found;
  return ScanFind(Param->Name());
}

TParam* TParams::ParamByName(StringView Name) const {
  TParam* Param = FindParam(Name);
  if (!Param)
    DatabaseErrorFmt(LoadResString(SParameterNotFound), {Name},
                     dynamic_cast<const TComponent*>(FOwner));
  return Param;
}

TParam* TParams::CreateParam(TFieldType FldType, const String& ParamName, TParamType ParamType) {
  auto* Param = static_cast<TParam*>(Add());
  Param->SetName(ParamName);
  Param->SetParamType(ParamType);
  Param->SetDataType(FldType);
  return Param;
}

void TParams::AddParam(TParam* Value) {
  Value->SetCollection(this);
}

void TParams::RemoveParam(TParam* Value) {
  Value->SetCollection(nullptr);
}

bool TParams::SameUniqueNames(const TParams* Value) const {
  if (Count() != Value->Count())
    return false;
  for (int I = 0; I < Count(); ++I) {
    const TParam* Theirs = Value->Items(I);
    // The first of its name in Value is no other's.
    if (Theirs->Name().empty() || !SameStr(Items(I)->Name(), Theirs->Name()) ||
        Theirs->ParamRef() != Theirs)
      return false;
  }
  return true;
}

void TParams::AssignValues(const TParams* Value) {
  if (Value != this && SameUniqueNames(Value)) {
    // Names the same place by place and none twice in Value: none twice
    // here either, so each parameter is the one of its name and holds its
    // own value, which no lookup need tell.
    for (int I = 0; I < Count(); ++I) {
      TParam* Param = Items(I);
      Param->FRef = Param;
      Param->FRefVersion = FNamesVersion;
      Param->Assign(Value->Items(I));
    }
    return;
  }
  for (int I = 0; I < Value->Count(); ++I)
    if (TParam* Param = FindParamOf(Value->Items(I))) {
      if (SameStr(Param->Name(), Value->Items(I)->Name())) {
        Param->Assign(Value->Items(I));
        continue;
      }
      const String Name = Param->Name(); // matched by name; the spelling stays
      Param->Assign(Value->Items(I));
      Param->SetName(Name);
    }
}

void TParams::TakeParams(TParams* Source) {
  RENOVO_ASSERT(Count() == 0);
  const uint64_t Was = Source->FNamesVersion;
  while (Source->Count() > 0)
    Source->Items(0)->SetCollection(this);
  // The same parameters in the same order under the same names: the
  // answers remembered for Source's last state hold for this list's state.
  for (int I = 0; I < Count(); ++I)
    if (Items(I)->FRefVersion == Was)
      Items(I)->FRefVersion = FNamesVersion;
  if (Source->FNameIndex && Source->FNameIndex->Version == Was) {
    FNameIndex = std::move(Source->FNameIndex);
    FNameIndex->Version = FNamesVersion;
  }
}

void TParams::GetParamList(std::vector<TParam*>& List, StringView ParamNames) const {
  size_t Pos = 0;
  while (Pos < ParamNames.size())
    List.push_back(ParamByName(ExtractFieldName(ParamNames, Pos)));
}

static bool SameValue(const Variant& A, const Variant& B) {
  const bool NullA = A.IsNull() || A.IsEmpty();
  const bool NullB = B.IsNull() || B.IsEmpty();
  if (NullA || NullB)
    return NullA == NullB;
  try {
    return A == B;
  } catch (const EVariantError&) {
    return false; // arrays and other values that do not compare
  }
}

bool TParams::IsEqual(const TParams* Value) const {
  if (Count() != Value->Count())
    return false;
  for (int I = 0; I < Count(); ++I) {
    const TParam* A = Items(I);
    const TParam* B = Value->Items(I);
    if (!AnsiSameText(A->Name(), B->Name()) || A->DataType() != B->DataType() ||
        A->ParamType() != B->ParamType() || A->Bound() != B->Bound() ||
        !SameValue(A->Value(), B->Value()))
      return false;
  }
  return true;
}

Variant TParams::ParamValues(StringView ParamName) const {
  if (ParamName.find(u';') == StringView::npos)
    return ParamByName(Trim(ParamName))->Value();
  std::vector<TParam*> List;
  GetParamList(List, ParamName);
  std::vector<Variant> Values;
  for (TParam* Param : List)
    Values.push_back(Param->Value());
  return VarArrayOf(Values.data(), Values.size());
}

void TParams::SetParamValues(StringView ParamName, const Variant& Value) {
  if (ParamName.find(u';') == StringView::npos) {
    ParamByName(Trim(ParamName))->SetValue(Value);
    return;
  }
  std::vector<TParam*> List;
  GetParamList(List, ParamName);
  const int Low = VarArrayLowBound(Value, 1);
  for (size_t I = 0; I < List.size(); ++I)
    List[I]->SetValue(VarArrayGet(Value, Low + static_cast<int>(I)));
}

// ---------------------------------------------------------------------------
// TDataSet's check of the parameters it is given stands here, above both, so
// that DB.cpp needs no more than a forward declaration of TParams.

void TDataSet::ProviderSetParams(TParams* Params) {
  if (Params && Params->Count() > 0)
    DatabaseError(LoadResString(SProviderSQLNotSupported), this);
}

} // namespace renovo
