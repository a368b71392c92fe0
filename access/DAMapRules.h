// access/DAMapRules.h - the data type map rules of the components: rules
// that name the field type a column gets, added one by one or written as
// rule text, checked against the field type and database type catalogues,
// and copied into the lower layer's rules before use.
#pragma once

#include "access/DBAccess.h"
#include "typemap/CRDataTypeMap.h"

#include <memory>

namespace renovo {

// A component rule: the lower rule's fields with the field type the column
// gets (ftUnknown until set).
class TDAMapRule : public TMapRule {
  RENOVO_CLASS(TDAMapRule)
public:
  explicit TDAMapRule(TCollection* Owner = nullptr);
  ~TDAMapRule() override;

  TFieldType FieldType() const { return FFieldType; }
  void SetFieldType(TFieldType Value) { FFieldType = Value; }

protected:
  // Also copies FieldType into another TDAMapRule.
  void AssignTo(TPersistent* Dest) const override;

private:
  TFieldType FFieldType = ftUnknown;
};

// The rules of a connection or a data set. Every change (an added rule, a
// changed item, a copy into the collection) calls RulesChanged, through
// which the owner drops what depends on the rules.
//
// Rule text, one rule:
//   left "->" right [tail] (";" or the end)
//   left  := "[" field name "]"
//          | database type name ["(" n ".." n ["," n ".." n] ")"]
//   right := field type name ["(" n ["," n] ")"]
//   tail  := "," quoted format ["," IgnoreErrors] | "," IgnoreErrors
// where n is a decimal integer or ANY (no bound). Blanks between tokens are
// skipped; names keep inner blanks and are trimmed. Type names are looked up
// without regard to letter case: database types among every provider's, field
// types in GetFieldTypeInfos. Examples:
//   VARCHAR2(1..10) -> WideString(10)
//   [PRICE] -> BCD(18, 2), IgnoreErrors
//   NUMBER(1..9, 0..0) -> Integer
class TDAMapRules : public TMapRules {
  RENOVO_CLASS(TDAMapRules)
public:
  explicit TDAMapRules(TCollectionItemClass ItemClass = TDAMapRule::StaticClass());
  ~TDAMapRules() override;

  TDAMapRule* GetItem(int Index) const;
  void SetItem(int Index, const TDAMapRule* Value) { TMapRules::SetItem(Index, Value); }
  // AddRule drops invalid rules instead of raising (False in a new collection).
  bool IgnoreInvalidRules() const { return FIgnoreInvalidRules; }
  void SetIgnoreInvalidRules(bool Value) { FIgnoreInvalidRules = Value; }

  // The data-type code of a field type for the owner's field type map.
  virtual uint16_t GetDataType(TFieldType FieldType) const = 0;
  // The catalogue the field types are checked against.
  virtual TFieldTypeInfos* GetFieldTypeInfos() const = 0;
  // Replaces Rules' rules with these, each with GetDataType(FieldType) as its
  // data type, and copies IgnoreInvalidRules.
  virtual void AssignToCRMapRules(TCRMapRules* Rules) const;
  // What is wrong with a rule's field part (GetFieldTypeInfos()->Check), or
  // nullptr. The owners' collections also check the database part.
  virtual std::unique_ptr<EDataTypeMappingError>
  CheckRule(StringView FieldName, uint16_t DBType, int DBLengthMin, int DBLengthMax, int DBScaleMin,
            int DBScaleMax, TFieldType FieldType, int FieldLength, int FieldScale) const;
  // The owner drops what depends on the rules.
  virtual void RulesChanged() = 0;

  // Checks and appends a rule; an invalid one raises, or is dropped (nullptr)
  // when IgnoreInvalidRules is set.
  TDAMapRule* AddRule(StringView FieldName, uint16_t DBType, int DBLengthMin, int DBLengthMax,
                      int DBScaleMin, int DBScaleMax, TFieldType FieldType, int FieldLength,
                      int FieldScale, bool IgnoreErrors, StringView Format);
  TDAMapRule* AddDBTypeRule(uint16_t DBType, TFieldType FieldType, bool IgnoreErrors = false,
                            StringView Format = {});
  TDAMapRule* AddDBTypeRule(uint16_t DBType, TFieldType FieldType, int FieldLength,
                            bool IgnoreErrors = false, StringView Format = {});
  TDAMapRule* AddDBTypeRule(uint16_t DBType, TFieldType FieldType, int FieldLength, int FieldScale,
                            bool IgnoreErrors = false, StringView Format = {});
  TDAMapRule* AddDBTypeRule(uint16_t DBType, int DBLengthMin, int DBLengthMax, TFieldType FieldType,
                            bool IgnoreErrors = false, StringView Format = {});
  TDAMapRule* AddDBTypeRule(uint16_t DBType, int DBLengthMin, int DBLengthMax, TFieldType FieldType,
                            int FieldLength, bool IgnoreErrors = false, StringView Format = {});
  TDAMapRule* AddDBTypeRule(uint16_t DBType, int DBLengthMin, int DBLengthMax, int DBScaleMin,
                            int DBScaleMax, TFieldType FieldType, bool IgnoreErrors = false,
                            StringView Format = {});
  TDAMapRule* AddDBTypeRule(uint16_t DBType, int DBLengthMin, int DBLengthMax, int DBScaleMin,
                            int DBScaleMax, TFieldType FieldType, int FieldLength, int FieldScale,
                            bool IgnoreErrors = false, StringView Format = {});
  TDAMapRule* AddFieldNameRule(StringView FieldName, TFieldType FieldType,
                               bool IgnoreErrors = false, StringView Format = {});
  TDAMapRule* AddFieldNameRule(StringView FieldName, TFieldType FieldType, int FieldLength,
                               bool IgnoreErrors = false, StringView Format = {});
  TDAMapRule* AddFieldNameRule(StringView FieldName, TFieldType FieldType, int FieldLength,
                               int FieldScale, bool IgnoreErrors = false, StringView Format = {});

  // Parses one rule text and adds it; a blank text adds nothing. Text after
  // the rule's ";" raises (one rule only: nothing is dropped unread).
  // Malformed text raises EInvalidMapRuleExpression.
  void AddRule(StringView Rule);
  // Parses and adds rule after rule, separated by ";", to the end of the text.
  void AddRules(StringView Rules);

protected:
  void Update(TCollectionItem* Item) override;

private:
  struct TParsedRule;
  // Parses the rule at Pos into Rule and leaves Pos after its ";" (or at the
  // end).
  void ParseRule(StringView Text, size_t& Pos, TParsedRule& Rule) const;
  void AddParsedRule(const TParsedRule& Rule);

  bool FIgnoreInvalidRules = false;
};

// The rules a component owns (a connection, a data set, a suite's stand-in):
// field types from the global catalogue, and a rule's database part checked
// as well. The owner maps field types and hears of changes.
class TDAComponentMapRules : public TDAMapRules {
  RENOVO_CLASS(TDAComponentMapRules)
public:
  using TDAMapRules::TDAMapRules;
  ~TDAComponentMapRules() override;

  TFieldTypeInfos* GetFieldTypeInfos() const override;
  // The base check, then the database part against DBTypeInfos (a database
  // type is required when FieldName is empty).
  std::unique_ptr<EDataTypeMappingError> CheckRule(StringView FieldName, uint16_t DBType,
                                                   int DBLengthMin, int DBLengthMax, int DBScaleMin,
                                                   int DBScaleMax, TFieldType FieldType,
                                                   int FieldLength, int FieldScale) const override;
};

} // namespace renovo
