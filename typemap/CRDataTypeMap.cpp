// typemap/CRDataTypeMap.cpp - the database type catalogue and the map
// rules.
#include "typemap/CRDataTypeMap.h"

#include "typemap/CRConverterManager.h"
#include "typemap/TypeMapConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(TDBTypeInfo, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TDBTypeInfos, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TMapRule, TCollectionItem)
RENOVO_CLASS_IMPL_CREATABLE(TCRMapRule, TMapRule)
RENOVO_CLASS_IMPL(TMapRules, TCollection)
RENOVO_CLASS_IMPL_CREATABLE(TCRMapRules, TMapRules)

TDBTypeInfos* DBTypeInfos = nullptr;

TDBTypeInfo::TDBTypeInfo(uint16_t DBType, StringView Name, bool Length, bool Scale)
    : FDBType(DBType), FName(Name), FLength(Length), FScale(Scale) {}

TDBTypeInfo::~TDBTypeInfo() = default;

TDBTypeInfos::TDBTypeInfos() : FTypeInfos(std::make_unique<TCRObjectList>()) {}

TDBTypeInfos::~TDBTypeInfos() = default;

void TDBTypeInfos::Add(uint16_t DBType, StringView Name, bool Length, bool Scale) {
  if (FindTypeInfo(DBType))
    return;
  auto Info = std::make_unique<TDBTypeInfo>(DBType, Name, Length, Scale);
  FTypeInfos->Add(static_cast<TObject*>(Info.get()));
  (void)Info.release(); // the list owns it now
}

void TDBTypeInfos::Delete(int Index) {
  FTypeInfos->Delete(Index);
}

void TDBTypeInfos::Clear() {
  FTypeInfos->Clear();
}

TDBTypeInfo* TDBTypeInfos::GetTypeInfo(int Index) const {
  return static_cast<TDBTypeInfo*>(static_cast<TObject*>(FTypeInfos->Items(Index)));
}

TDBTypeInfo* TDBTypeInfos::FindTypeInfo(uint16_t DBType) const {
  for (int I = 0; I < Count(); ++I)
    if (GetTypeInfo(I)->DBType() == DBType)
      return GetTypeInfo(I);
  return nullptr;
}

TDBTypeInfo* TDBTypeInfos::FindTypeInfo(StringView Name, uint16_t DBProvider) const {
  const String Wanted = AnsiUpperCase(Trim(Name));
  for (int I = 0; I < Count(); ++I) {
    TDBTypeInfo* Info = GetTypeInfo(I);
    if ((DBProvider == 0 || Info->DBProvider() == DBProvider) &&
        AnsiUpperCase(Info->Name()) == Wanted)
      return Info;
  }
  return nullptr;
}

std::unique_ptr<EInvalidDBTypeMapping> TDBTypeInfos::Check(uint16_t DBType, int32_t LengthMin,
                                                           int32_t LengthMax, int32_t ScaleMin,
                                                           int32_t ScaleMax,
                                                           bool IsDBTypeRequired) const {
  if (DBType == 0) {
    if (IsDBTypeRequired)
      return std::make_unique<EInvalidDBTypeMapping>(LoadResString(SDBTypeNotDefined));
    return nullptr;
  }
  const TDBTypeInfo* Info = FindTypeInfo(DBType);
  if (!Info)
    return std::make_unique<EInvalidDBTypeMapping>(
        FormatRes(SUnsupportedDBType, {IntToStr(DBType)}));
  if (!Info->Length() && (LengthMin != -1 || LengthMax != -1))
    return std::make_unique<EInvalidDBTypeMapping>(
        FormatRes(SDBTypeLengthNotAllowed, {Info->Name()}));
  if (!Info->Scale() && (ScaleMin != -1 || ScaleMax != -1))
    return std::make_unique<EInvalidDBTypeMapping>(
        FormatRes(SDBTypeScaleNotAllowed, {Info->Name()}));
  return nullptr;
}

// ---------------------------------------------------------------------------
// Map rules

TMapRule::TMapRule(TCollection* Owner) : TCollectionItem(Owner) {}

TMapRule::~TMapRule() = default;

static bool InRange(int32_t Value, int32_t Min, int32_t Max) {
  return Value == -1 || ((Min == -1 || Min <= Value) && (Max == -1 || Max >= Value));
}

bool TMapRule::MatchesDBType(int32_t ADBType, int32_t DBLength, int32_t DBScale) const {
  return FDBType == ADBType && InRange(DBLength, FDBLengthMin, FDBLengthMax) &&
         InRange(DBScale, FDBScaleMin, FDBScaleMax);
}

void TMapRule::AssignTo(TPersistent* Dest) const {
  auto* Rule = dynamic_cast<TMapRule*>(Dest);
  if (!Rule)
    return;
  Rule->FFieldName = FFieldName;
  Rule->FDBType = FDBType;
  Rule->FDBLengthMin = FDBLengthMin;
  Rule->FDBLengthMax = FDBLengthMax;
  Rule->FDBScaleMin = FDBScaleMin;
  Rule->FDBScaleMax = FDBScaleMax;
  Rule->FFieldLength = FFieldLength;
  Rule->FFieldScale = FFieldScale;
  Rule->FFormat = FFormat;
  Rule->FIgnoreErrors = FIgnoreErrors;
}

TCRMapRule::TCRMapRule(TCollection* Owner) : TMapRule(Owner) {}

TCRMapRule::~TCRMapRule() = default;

void TCRMapRule::AssignTo(TPersistent* Dest) const {
  TMapRule::AssignTo(Dest);
  if (auto* Rule = dynamic_cast<TCRMapRule*>(Dest))
    Rule->FDataType = FDataType;
}

TMapRules::TMapRules(TCollectionItemClass ItemClass) : TCollection(ItemClass) {
  RENOVO_ASSERT(ItemClass->InheritsFrom(TMapRule::StaticClass()));
}

TMapRules::~TMapRules() = default;

TMapRule* TMapRules::GetItem(int Index) const {
  return static_cast<TMapRule*>(Items(Index));
}

void TMapRules::SetItem(int Index, const TMapRule* Value) {
  SetItems(Index, Value);
}

TCRMapRules::TCRMapRules(TCollectionItemClass ItemClass) : TMapRules(ItemClass) {
  RENOVO_ASSERT(ItemClass->InheritsFrom(TCRMapRule::StaticClass()));
}

TCRMapRules::~TCRMapRules() = default;

TCRMapRule* TCRMapRules::GetItem(int Index) const {
  return static_cast<TCRMapRule*>(Items(Index));
}

TConverterManager* TCRMapRules::GetConverterManager() const {
  // A defect of the provider's rule class, reported in every build: the
  // caller would go on with no manager.
  AssertionFailed("the rule class names no converter manager", __FILE__, __LINE__);
}

TCRMapRule* TCRMapRules::AddRule(StringView FieldName, uint16_t DBType, int32_t DBLengthMin,
                                 int32_t DBLengthMax, int32_t DBScaleMin, int32_t DBScaleMax,
                                 uint16_t DataType, int32_t FieldLength, int32_t FieldScale,
                                 bool IgnoreErrors, StringView Format) {
  RENOVO_ASSERT(DBTypeInfos);
  if (std::unique_ptr<EInvalidDBTypeMapping> Error = DBTypeInfos->Check(
          DBType, DBLengthMin, DBLengthMax, DBScaleMin, DBScaleMax, FieldName.empty())) {
    if (FIgnoreInvalidRules)
      return nullptr;
    throw *Error;
  }
  // The default format comes first: should the manager fail, nothing is added.
  String RuleFormat(Format);
  if (RuleFormat.empty()) {
    switch (DataType) {
    case dtDate:
      RuleFormat = GetConverterManager()->GetDateFormat();
      break;
    case dtTime:
      RuleFormat = GetConverterManager()->GetTimeFormat();
      break;
    case dtDateTime:
    case dtSQLTimeStamp:
      RuleFormat = GetConverterManager()->GetDateTimeFormat();
      break;
    default:
      break;
    }
  }
  auto* Rule = static_cast<TCRMapRule*>(Add());
  Rule->SetFieldName(FieldName);
  Rule->SetDBType(DBType);
  Rule->SetDBLengthMin(DBLengthMin);
  Rule->SetDBLengthMax(DBLengthMax);
  Rule->SetDBScaleMin(DBScaleMin);
  Rule->SetDBScaleMax(DBScaleMax);
  Rule->SetDataType(DataType);
  Rule->SetFieldLength(FieldLength);
  Rule->SetFieldScale(FieldScale);
  Rule->SetIgnoreErrors(IgnoreErrors);
  Rule->SetFormat(RuleFormat);
  return Rule;
}

TCRMapRule* TCRMapRules::DetectFieldNameMapRule(StringView FieldName, int32_t DBType,
                                                int32_t DBLength, int32_t DBScale) const {
  const String Wanted = AnsiUpperCase(FieldName);
  for (int I = 0; I < Count(); ++I) {
    TCRMapRule* Rule = GetItem(I);
    if (!Rule->FieldName().empty() && AnsiUpperCase(Rule->FieldName()) == Wanted &&
        (Rule->DBType() == 0 || Rule->MatchesDBType(DBType, DBLength, DBScale)))
      return Rule;
  }
  return nullptr;
}

TCRMapRule* TCRMapRules::DetectDBTypeMapRule(int32_t DBType, int32_t DBLength,
                                             int32_t DBScale) const {
  for (int I = 0; I < Count(); ++I) {
    TCRMapRule* Rule = GetItem(I);
    if (Rule->FieldName().empty() && Rule->DBType() != 0 &&
        Rule->MatchesDBType(DBType, DBLength, DBScale))
      return Rule;
  }
  return nullptr;
}

void InitializeCRDataTypeMap() {
  if (!DBTypeInfos)
    DBTypeInfos = new TDBTypeInfos();
}

void FinalizeCRDataTypeMap() {
  delete DBTypeInfos;
  DBTypeInfos = nullptr;
}

} // namespace renovo
