// typemap/CRDataTypeMap.h - the data-type codes (declared in core, which lays
// records out with them), the catalogue of database types that mapping rules
// are checked against, and the data type mapping errors.
#pragma once

#include "core/CRDataTypes.h"
#include "core/CRTypes.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <memory>

namespace renovo {

// ---------------------------------------------------------------------------
// Mapping errors. The default constructor of each gives "Unexpected data
// type mapping error"; the classes tell the causes apart.

class EDataTypeMappingError : public Exception {
  RENOVO_EXCEPTION(EDataTypeMappingError, Exception)
public:
  EDataTypeMappingError();
};

// A rule's database type, length or scale (TDBTypeInfos::Check).
RENOVO_DECLARE_EXCEPTION(EInvalidDBTypeMapping, EDataTypeMappingError)
// A rule expression that does not parse.
RENOVO_DECLARE_EXCEPTION(EInvalidMapRuleExpression, EDataTypeMappingError)
// A mapping between two data types that no converter serves.
RENOVO_DECLARE_EXCEPTION(EUnsupportedDataTypeMapping, EDataTypeMappingError)
// A rule's target field type, length or scale.
RENOVO_DECLARE_EXCEPTION(EInvalidFieldTypeMapping, EDataTypeMappingError)
// A converter reported a failure for a field's value.
RENOVO_DECLARE_EXCEPTION(EDataMappingError, EDataTypeMappingError)

// ---------------------------------------------------------------------------
// Database types

// A provider's own type of a column or parameter ("Varchar2", "Number"): its
// number is the provider code (a multiple of 100) plus a running number; 0
// means no database type.
class TDBTypeInfo : public TObject {
  RENOVO_CLASS(TDBTypeInfo)
public:
  TDBTypeInfo(uint16_t DBType, StringView Name, bool Length, bool Scale);
  ~TDBTypeInfo() override;

  uint16_t DBType() const { return FDBType; }
  const String& Name() const { return FName; }
  // Whether a rule may restrict the database length, and the scale.
  bool Length() const { return FLength; }
  bool Scale() const { return FScale; }
  // DBType rounded down to a multiple of 100.
  uint16_t DBProvider() const { return DBProviderOf(FDBType); }

  static uint16_t DBProviderOf(uint16_t DBType) {
    return static_cast<uint16_t>(DBType / 100 * 100);
  }

private:
  uint16_t FDBType;
  String FName;
  bool FLength;
  bool FScale;
};

// The database types of every provider, in registration order. Providers
// add theirs at start-up and never remove any. Not thread-safe: filled
// during start-up, read afterwards.
class TDBTypeInfos : public TObject {
  RENOVO_CLASS(TDBTypeInfos)
public:
  TDBTypeInfos();
  ~TDBTypeInfos() override;
  TDBTypeInfos(const TDBTypeInfos&) = delete;
  TDBTypeInfos& operator=(const TDBTypeInfos&) = delete;

  int Count() const { return FTypeInfos->Count(); }
  // Appends an entry; a number already present keeps its first entry.
  void Add(uint16_t DBType, StringView Name, bool Length, bool Scale);
  void Delete(int Index);
  void Clear();
  // 0-based, in registration order.
  TDBTypeInfo* GetTypeInfo(int Index) const;
  // The entry of DBType, or nullptr.
  TDBTypeInfo* FindTypeInfo(uint16_t DBType) const;
  // The first entry named Name (trimmed; upper case in the user's locale on
  // both sides), among those of DBProvider unless it is 0; or nullptr.
  TDBTypeInfo* FindTypeInfo(StringView Name, uint16_t DBProvider) const;
  // What is wrong with a rule's database part, or nullptr when it is valid:
  // DBType 0 is an error only when IsDBTypeRequired; an unknown type; a
  // length or scale bound (any value but -1) on a type that allows none.
  // The caller raises or drops the error.
  std::unique_ptr<EInvalidDBTypeMapping> Check(uint16_t DBType, int32_t LengthMin,
                                               int32_t LengthMax, int32_t ScaleMin,
                                               int32_t ScaleMax, bool IsDBTypeRequired) const;

private:
  std::unique_ptr<TCRObjectList> FTypeInfos; // of TDBTypeInfo, owned
};

// The catalogue of the process, alive between the type map's Initialize and
// Finalize.
extern TDBTypeInfos* DBTypeInfos;

// Unit start and stop: the catalogue is made empty, and freed.
void InitializeCRDataTypeMap();
void FinalizeCRDataTypeMap();

} // namespace renovo
