// access/UniOptions.h - the typed options a provider publishes for each
// component kind (string, integer, Boolean, enumeration), the sorted list of
// one kind's options, and their delivery to a lower-layer object as property
// codes.
#pragma once

#include "rtl/StringLists.h"
#include "rtl/TypInfo.h"
#include "rtl/Variants.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace renovo {

// Receives an option's value instead of the object's SetProp.
using TOnAssignValue = std::function<void(TObject* InternalObject, const Variant& Value)>;
// Fills List with the values an option allows.
using TOnGetValuesList = std::function<void(TStrings* List)>;
// A lower-layer object's SetProp, bound to the object.
using TSetPropFunc = std::function<bool(int Prop, const Variant& Value)>;
using TClassArray = std::vector<TClass>;

// An option name that the provider does not know, or a value that does not
// fit its option.
RENOVO_DECLARE_EXCEPTION(EOptionError, Exception)

// One provider option: its canonical name, the property code its value is
// delivered under, the lower-layer classes it applies to (exact classes, not
// descendants) and the value used when no line sets it.
class TOption : public TObject {
  RENOVO_CLASS(TOption)
public:
  TOption(StringView OptionName, int InternalIndex, TClassArray InternalClasses,
          Variant DefaultValue, TOnAssignValue OnAssign = nullptr);
  ~TOption() override;

  const String& OptionName() const { return FOptionName; }
  int InternalIndex() const { return FInternalIndex; }
  const TClassArray& InternalClasses() const { return FInternalClasses; }
  Variant GetDefaultValue() const { return FDefaultValue; }
  const TOnGetValuesList& OnGetValuesList() const { return FOnGetValuesList; }
  void SetOnGetValuesList(TOnGetValuesList Value) { FOnGetValuesList = std::move(Value); }
  const TOnAssignValue& OnAssignValue() const { return FOnAssignValue; }
  void SetOnAssignValue(TOnAssignValue Value) { FOnAssignValue = std::move(Value); }

  // Adds the allowed values to List (none in the base).
  virtual void FillValuesList(TStrings* List) const;
  virtual String GetAsString(const Variant& Value) const;
  // The native value of a text that Validate accepted.
  virtual Variant GetAsNative(StringView Value) const;
  // Whether a text is acceptable (always in the base).
  virtual bool CheckValue(StringView Value) const;

  // Raises "Invalid value: <Value> for option <name>" when the text is not
  // acceptable: not one of OnGetValuesList's values (letter case aside) when
  // that is set, else refused by CheckValue.
  void Validate(StringView Value) const;
  // OnGetValuesList when set, else FillValuesList.
  void GetValuesList(TStrings* List) const;
  // True when Cls is exactly one of the option's classes.
  bool AppliesTo(TClass Cls) const;

private:
  String FOptionName;
  int FInternalIndex;
  TClassArray FInternalClasses;
  Variant FDefaultValue;
  TOnGetValuesList FOnGetValuesList;
  TOnAssignValue FOnAssignValue;
};

// Text taken as it stands, blanks included.
class TStringOption : public TOption {
  RENOVO_CLASS(TStringOption)
public:
  using TOption::TOption;
  ~TStringOption() override;
  String GetAsString(const Variant& Value) const override;
  Variant GetAsNative(StringView Value) const override;
};

// A 32-bit integer, blanks around it allowed. Every value of the range from
// Minimum (the lowest 32-bit value unless set) up is accepted.
class TIntegerOption : public TOption {
  RENOVO_CLASS(TIntegerOption)
public:
  using TOption::TOption;
  ~TIntegerOption() override;
  void SetMinimum(int32_t Value) { FMinimum = Value; }
  String GetAsString(const Variant& Value) const override;
  Variant GetAsNative(StringView Value) const override;
  bool CheckValue(StringView Value) const override;

private:
  int32_t FMinimum = INT32_MIN;
};

// "True" or "False", letter case and blanks around aside.
class TBooleanOption : public TOption {
  RENOVO_CLASS(TBooleanOption)
public:
  using TOption::TOption;
  ~TBooleanOption() override;
  void FillValuesList(TStrings* List) const override;
  String GetAsString(const Variant& Value) const override;
  Variant GetAsNative(StringView Value) const override;
  bool CheckValue(StringView Value) const override;
};

// A member of an enumeration by name (letter case aside), delivered as its
// ordinal in a byte. An enumeration whose type name begins with "_" is
// internal: its member names begin with "_" too, and users write them
// without it.
class TEnumeratorOption : public TOption {
  RENOVO_CLASS(TEnumeratorOption)
public:
  TEnumeratorOption(StringView OptionName, int InternalIndex, TClassArray InternalClasses,
                    Variant DefaultValue, PTypeInfo TypeInfo);
  ~TEnumeratorOption() override;
  void FillValuesList(TStrings* List) const override;
  String GetAsString(const Variant& Value) const override;
  Variant GetAsNative(StringView Value) const override;
  bool CheckValue(StringView Value) const override;

private:
  // The member's value, or -1 when no member has that name.
  int ValueOf(StringView Value) const;

  PTypeInfo FTypeInfo;
  int FMinValue;
  int FMaxValue;
  bool FInternalType;
};

// One provider's options for one component kind, sorted by name (letter case
// aside), each line's object its option; owns the options. Options are
// therefore always visited in alphabetical order. Built by the provider's
// constructor and only read afterwards, so any thread may read it.
class TOptionsList : public TStringList {
  RENOVO_CLASS(TOptionsList)
public:
  explicit TOptionsList(StringView Prefix);
  ~TOptionsList() override;

  // The provider name that prefixes this list's lines.
  const String& Prefix() const { return FPrefix; }

  using TStringList::Add;
  void Add(std::unique_ptr<TOption> Value);
  // Registers an old name for an option already in the list.
  void AddDeprecated(StringView DeprecatedName, TOption* Value);
  // Takes the option of that name out of the list and hands it to the caller;
  // nullptr when there is none.
  std::unique_ptr<TOption> Remove(StringView Name);
  // By name, else by deprecated name; nullptr when neither matches.
  TOption* OptionByName(StringView Name) const;
  TOption* OptionByDeprecatedName(StringView Name) const;
  // The first option, in list order, delivered under Code; nullptr if none.
  TOption* OptionByCode(int Code) const;
  TOption* Options(int Index) const;

  // Delivers to DestObject every option whose classes name DestObject's exact
  // class, in alphabetical order: the value of its line in Source (the first
  // line without a prefix or with this list's prefix), else its default.
  // Each goes to OnAssignValue when the option has one, else to SetPropFunc
  // (whose result is ignored). An invalid line raises the invalid-value
  // error; the options before it have been delivered.
  void ImportOptions(const TStrings* Source, TObject* DestObject,
                     const TSetPropFunc& SetPropFunc) const;
  // Appends "<Prefix>.<name>=<default>" for every option.
  void ExportDefOptions(TStrings* Dest) const;
  // The native value of option Name from Source's lines (validated), its
  // default when no line sets it, Empty when the list has no such option.
  Variant GetValueByName(const TStrings* Source, StringView Name) const;

private:
  // The first line of Source that sets Option, or -1.
  int FindLine(const TStrings* Source, const TOption* Option) const;

  String FPrefix;
  std::unique_ptr<TStringList> FDeprecatedOptions; // names with the option they now mean
};

// Splits an option line. Only the first "." and the first "=" count, and the
// dot only when it comes before the "=": "Oracle.Direct=True" gives
// "Oracle", "Direct", "True"; "Direct=a.b" gives "", "Direct", "a.b". Missing
// parts come back empty.
void ParseOptionString(StringView S, String& Prefix, String& Name, String& Value);

} // namespace renovo
