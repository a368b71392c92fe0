// typemap/CRDataTypeMap.h - the data-type codes (declared in core, which lays
// records out with them), the catalogue of database types that mapping rules
// are checked against, the data type mapping errors, and the map rules that
// present a column as another data type.
#pragma once

#include "core/CRDataTypes.h"
#include "core/CRTypes.h"
#include "rtl/Collections.h"
#include "rtl/SysUtils.h"
#include "typemap/TypeMapErrors.h"

#include <cstdint>
#include <memory>

namespace renovo {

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

// ---------------------------------------------------------------------------
// Map rules

class TConverterManager;

// A rule that presents matching columns as another data type. It selects
// columns by field name, by database type with length and scale ranges, or
// by both; -1 leaves a range's end open. FieldLength and FieldScale -1 let
// the converter decide.
class TMapRule : public TCollectionItem {
  RENOVO_CLASS(TMapRule)
public:
  explicit TMapRule(TCollection* Owner = nullptr);
  ~TMapRule() override;

  const String& FieldName() const { return FFieldName; }
  void SetFieldName(StringView Value) { FFieldName = String(Value); }
  uint16_t DBType() const { return FDBType; }
  void SetDBType(uint16_t Value) { FDBType = Value; }
  int32_t DBLengthMin() const { return FDBLengthMin; }
  void SetDBLengthMin(int32_t Value) { FDBLengthMin = Value; }
  int32_t DBLengthMax() const { return FDBLengthMax; }
  void SetDBLengthMax(int32_t Value) { FDBLengthMax = Value; }
  int32_t DBScaleMin() const { return FDBScaleMin; }
  void SetDBScaleMin(int32_t Value) { FDBScaleMin = Value; }
  int32_t DBScaleMax() const { return FDBScaleMax; }
  void SetDBScaleMax(int32_t Value) { FDBScaleMax = Value; }
  int32_t FieldLength() const { return FFieldLength; }
  void SetFieldLength(int32_t Value) { FFieldLength = Value; }
  int32_t FieldScale() const { return FFieldScale; }
  void SetFieldScale(int32_t Value) { FFieldScale = Value; }
  // Date, time or date-time format for conversions between text and dates.
  const String& Format() const { return FFormat; }
  void SetFormat(StringView Value) { FFormat = String(Value); }
  // Conversions under this rule store substitutes instead of failing.
  bool IgnoreErrors() const { return FIgnoreErrors; }
  void SetIgnoreErrors(bool Value) { FIgnoreErrors = Value; }
  uint16_t DBProvider() const { return TDBTypeInfo::DBProviderOf(FDBType); }

  // Whether the rule's database part covers a column: the same DBType, and
  // DBLength and DBScale within the ranges (-1 for the column matches any).
  bool MatchesDBType(int32_t ADBType, int32_t DBLength, int32_t DBScale) const;

protected:
  // Copies the rule's values into another TMapRule; into anything else,
  // nothing.
  void AssignTo(TPersistent* Dest) const override;

private:
  String FFieldName;
  uint16_t FDBType = 0;
  int32_t FDBLengthMin = -1;
  int32_t FDBLengthMax = -1;
  int32_t FDBScaleMin = -1;
  int32_t FDBScaleMax = -1;
  int32_t FFieldLength = -1;
  int32_t FFieldScale = -1;
  String FFormat;
  bool FIgnoreErrors = false;
};

// A rule of the lower layer: it names the data-type code a matched field is
// presented as.
class TCRMapRule : public TMapRule {
  RENOVO_CLASS(TCRMapRule)
public:
  explicit TCRMapRule(TCollection* Owner = nullptr);
  ~TCRMapRule() override;

  uint16_t DataType() const { return FDataType; }
  void SetDataType(uint16_t Value) { FDataType = Value; }

protected:
  // Also copies DataType into another TCRMapRule.
  void AssignTo(TPersistent* Dest) const override;

private:
  uint16_t FDataType = 0;
};

// A collection of rules, typed.
class TMapRules : public TCollection {
  RENOVO_CLASS(TMapRules)
public:
  // ItemClass is TMapRule or derived from it.
  explicit TMapRules(TCollectionItemClass ItemClass);
  ~TMapRules() override;

  TMapRule* GetItem(int Index) const;
  // Assigns Value's values to the rule at Index.
  void SetItem(int Index, const TMapRule* Value);
};

// The rules of one connection or record set in the lower layer. Rules are
// looked up in collection order; the first that matches wins.
class TCRMapRules : public TMapRules {
  RENOVO_CLASS(TCRMapRules)
public:
  // ItemClass is TCRMapRule or derived from it; a provider passes its own.
  explicit TCRMapRules(TCollectionItemClass ItemClass = TCRMapRule::StaticClass());
  ~TCRMapRules() override;

  TCRMapRule* GetItem(int Index) const;
  void SetItem(int Index, const TCRMapRule* Value) { TMapRules::SetItem(Index, Value); }

  // The manager of the provider whose rules these are. The base has none and
  // fails an assertion; a provider's rule class answers its own.
  virtual TConverterManager* GetConverterManager() const;

  // Adds a rule after checking its database part against DBTypeInfos (a
  // database type is required when FieldName is empty). An invalid part
  // raises EInvalidDBTypeMapping, or with IgnoreInvalidRules adds nothing and
  // returns nullptr. An empty Format becomes the converter manager's default
  // for dtDate, dtTime, dtDateTime and dtSQLTimeStamp rules. DataType,
  // FieldLength and FieldScale are the caller's to check.
  TCRMapRule* AddRule(StringView FieldName, uint16_t DBType, int32_t DBLengthMin,
                      int32_t DBLengthMax, int32_t DBScaleMin, int32_t DBScaleMax,
                      uint16_t DataType, int32_t FieldLength, int32_t FieldScale, bool IgnoreErrors,
                      StringView Format);

  // The first rule that names FieldName (upper case in the user's locale on
  // both sides) and has no database type or one that covers the column; or
  // nullptr.
  TCRMapRule* DetectFieldNameMapRule(StringView FieldName, int32_t DBType, int32_t DBLength,
                                     int32_t DBScale) const;
  // The first rule by database type alone (no field name) that covers the
  // column; or nullptr. A rule that also names a field applies to that field
  // only, and is found by DetectFieldNameMapRule.
  TCRMapRule* DetectDBTypeMapRule(int32_t DBType, int32_t DBLength, int32_t DBScale) const;

  // Rules apply only while Enabled (True in a new collection).
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  // AddRule drops invalid rules instead of raising (False in a new collection).
  bool IgnoreInvalidRules() const { return FIgnoreInvalidRules; }
  void SetIgnoreInvalidRules(bool Value) { FIgnoreInvalidRules = Value; }

private:
  bool FEnabled = true;
  bool FIgnoreInvalidRules = false;
};

// The catalogue of the process, alive between the type map's Initialize and
// Finalize.
extern TDBTypeInfos* DBTypeInfos;

// Unit start and stop: the catalogue is made empty, and freed.
void InitializeCRDataTypeMap();
void FinalizeCRDataTypeMap();

} // namespace renovo
