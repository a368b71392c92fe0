// typemap/CRDataTypeMap.cpp - the database type catalogue and the mapping
// errors.
#include "typemap/CRDataTypeMap.h"

#include "typemap/TypeMapConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(EDataTypeMappingError, Exception)
RENOVO_CLASS_IMPL(EInvalidDBTypeMapping, EDataTypeMappingError)
RENOVO_CLASS_IMPL(EInvalidMapRuleExpression, EDataTypeMappingError)
RENOVO_CLASS_IMPL(EUnsupportedDataTypeMapping, EDataTypeMappingError)
RENOVO_CLASS_IMPL(EInvalidFieldTypeMapping, EDataTypeMappingError)
RENOVO_CLASS_IMPL(EDataMappingError, EDataTypeMappingError)
RENOVO_CLASS_IMPL(TDBTypeInfo, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TDBTypeInfos, TObject)

TDBTypeInfos* DBTypeInfos = nullptr;

EDataTypeMappingError::EDataTypeMappingError()
    : Exception(LoadResString(SUnexpectedDataTypeMapping)) {}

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

void InitializeCRDataTypeMap() {
  if (!DBTypeInfos)
    DBTypeInfos = new TDBTypeInfos();
}

void FinalizeCRDataTypeMap() {
  delete DBTypeInfos;
  DBTypeInfos = nullptr;
}

} // namespace renovo
