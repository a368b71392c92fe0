// access/UniOptions.cpp - provider options, their validation and their
// delivery to lower-layer objects.
#include "access/UniOptions.h"

#include "access/DAConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(EOptionError, Exception)
RENOVO_CLASS_IMPL(TOption, TObject)
RENOVO_CLASS_IMPL(TStringOption, TOption)
RENOVO_CLASS_IMPL(TIntegerOption, TOption)
RENOVO_CLASS_IMPL(TBooleanOption, TOption)
RENOVO_CLASS_IMPL(TEnumeratorOption, TOption)
RENOVO_CLASS_IMPL(TOptionsList, TStringList)

// ---------------------------------------------------------------------------
// TOption

TOption::TOption(StringView OptionName, int InternalIndex, TClassArray InternalClasses,
                 Variant DefaultValue, TOnAssignValue OnAssign)
    : FOptionName(OptionName), FInternalIndex(InternalIndex),
      FInternalClasses(std::move(InternalClasses)), FDefaultValue(std::move(DefaultValue)),
      FOnAssignValue(std::move(OnAssign)) {}

TOption::~TOption() = default;

void TOption::FillValuesList(TStrings* /*List*/) const {}

String TOption::GetAsString(const Variant& Value) const {
  return Value.AsString();
}

Variant TOption::GetAsNative(StringView Value) const {
  return Variant(Value);
}

bool TOption::CheckValue(StringView /*Value*/) const {
  return true;
}

void TOption::Validate(StringView Value) const {
  bool Ok;
  if (FOnGetValuesList) {
    TStringList List;
    GetValuesList(&List);
    Ok = false;
    for (int I = 0; I < List.Count() && !Ok; ++I)
      Ok = AnsiSameText(List.Strings(I), Value);
  } else {
    Ok = CheckValue(Value);
  }
  if (!Ok)
    throw EOptionError(FormatRes(SInvalidOptionValue, {Value, FOptionName}));
}

void TOption::GetValuesList(TStrings* List) const {
  if (FOnGetValuesList)
    FOnGetValuesList(List);
  else
    FillValuesList(List);
}

bool TOption::AppliesTo(TClass Cls) const {
  for (TClass C : FInternalClasses)
    if (C == Cls)
      return true;
  return false;
}

// ---------------------------------------------------------------------------
// The four kinds

TStringOption::~TStringOption() = default;

String TStringOption::GetAsString(const Variant& Value) const {
  return Value.AsString();
}

Variant TStringOption::GetAsNative(StringView Value) const {
  return Variant(Value);
}

TIntegerOption::~TIntegerOption() = default;

String TIntegerOption::GetAsString(const Variant& Value) const {
  return IntToStr(Value.AsInt64());
}

Variant TIntegerOption::GetAsNative(StringView Value) const {
  return Variant(StrToInt(Trim(Value)));
}

bool TIntegerOption::CheckValue(StringView Value) const {
  int32_t V;
  return TryStrToInt(Trim(Value), V) && V >= FMinimum;
}

TBooleanOption::~TBooleanOption() = default;

void TBooleanOption::FillValuesList(TStrings* List) const {
  List->Add(u"False");
  List->Add(u"True");
}

String TBooleanOption::GetAsString(const Variant& Value) const {
  return Value.AsBoolean() ? u"True" : u"False";
}

Variant TBooleanOption::GetAsNative(StringView Value) const {
  return Variant(SameText(Trim(Value), u"True"));
}

bool TBooleanOption::CheckValue(StringView Value) const {
  const String V = Trim(Value);
  return SameText(V, u"True") || SameText(V, u"False");
}

TEnumeratorOption::TEnumeratorOption(StringView OptionName, int InternalIndex,
                                     TClassArray InternalClasses, Variant DefaultValue,
                                     PTypeInfo TypeInfo)
    : TOption(OptionName, InternalIndex, std::move(InternalClasses), std::move(DefaultValue)),
      FTypeInfo(TypeInfo), FMinValue(TypeInfo->MinValue), FMaxValue(TypeInfo->MaxValue),
      FInternalType(TypeInfo->Name[0] == u'_') {}

TEnumeratorOption::~TEnumeratorOption() = default;

void TEnumeratorOption::FillValuesList(TStrings* List) const {
  for (int V = FMinValue; V <= FMaxValue; ++V)
    List->Add(GetAsString(Variant(V)));
}

String TEnumeratorOption::GetAsString(const Variant& Value) const {
  String Name = GetEnumName(FTypeInfo, Value.AsInteger());
  if (FInternalType && !Name.empty())
    Name.erase(0, 1);
  return Name;
}

int TEnumeratorOption::ValueOf(StringView Value) const {
  String Name = Trim(Value);
  if (FInternalType)
    Name.insert(0, 1, u'_');
  return GetEnumValue(FTypeInfo, Name);
}

Variant TEnumeratorOption::GetAsNative(StringView Value) const {
  // The value travels in a byte.
  RENOVO_ASSERT(FMaxValue - FMinValue < 256);
  return Variant(static_cast<uint8_t>(ValueOf(Value)));
}

bool TEnumeratorOption::CheckValue(StringView Value) const {
  return ValueOf(Value) >= 0;
}

// ---------------------------------------------------------------------------
// TOptionsList

TOptionsList::TOptionsList(StringView Prefix)
    : TStringList(/*OwnsObjects=*/true), FPrefix(Prefix),
      FDeprecatedOptions(std::make_unique<TStringList>()) {
  SetSorted(true);
}

TOptionsList::~TOptionsList() = default;

void TOptionsList::Add(std::unique_ptr<TOption> Value) {
  TOption* Option = Value.get();
  AddObject(Option->OptionName(), Option);
  (void)Value.release(); // the list owns it now
}

void TOptionsList::AddDeprecated(StringView DeprecatedName, TOption* Value) {
  FDeprecatedOptions->AddObject(String(DeprecatedName), Value);
}

std::unique_ptr<TOption> TOptionsList::Remove(StringView Name) {
  const int I = IndexOf(Name);
  if (I < 0)
    return nullptr;
  std::unique_ptr<TOption> Option(Options(I));
  for (int D = FDeprecatedOptions->Count() - 1; D >= 0; --D)
    if (FDeprecatedOptions->Objects(D) == Option.get())
      FDeprecatedOptions->Delete(D);
  SetOwnsObjects(false);
  Delete(I);
  SetOwnsObjects(true);
  return Option;
}

TOption* TOptionsList::OptionByName(StringView Name) const {
  const int I = IndexOf(Name);
  return I >= 0 ? Options(I) : OptionByDeprecatedName(Name);
}

TOption* TOptionsList::OptionByDeprecatedName(StringView Name) const {
  const int I = FDeprecatedOptions->IndexOf(Name);
  return I >= 0 ? static_cast<TOption*>(FDeprecatedOptions->Objects(I)) : nullptr;
}

TOption* TOptionsList::OptionByCode(int Code) const {
  for (int I = 0; I < Count(); ++I)
    if (Options(I)->InternalIndex() == Code)
      return Options(I);
  return nullptr;
}

TOption* TOptionsList::Options(int Index) const {
  return static_cast<TOption*>(Objects(Index));
}

int TOptionsList::FindLine(const TStrings* Source, const TOption* Option) const {
  String Prefix, Name, Value;
  for (int I = 0; I < Source->Count(); ++I) {
    ParseOptionString(Source->Strings(I), Prefix, Name, Value);
    if ((Prefix.empty() || AnsiSameText(Prefix, FPrefix)) &&
        AnsiSameText(Name, Option->OptionName()))
      return I;
  }
  return -1;
}

void TOptionsList::ImportOptions(const TStrings* Source, TObject* DestObject,
                                 const TSetPropFunc& SetPropFunc) const {
  const TClass DestClass = DestObject->ClassType();
  for (int I = 0; I < Count(); ++I) {
    const TOption* Option = Options(I);
    if (!Option->AppliesTo(DestClass))
      continue;
    Variant Value;
    const int Line = Source ? FindLine(Source, Option) : -1;
    if (Line >= 0) {
      String Prefix, Name, Text;
      ParseOptionString(Source->Strings(Line), Prefix, Name, Text);
      Option->Validate(Text);
      Value = Option->GetAsNative(Text);
    } else {
      Value = Option->GetDefaultValue();
    }
    if (Option->OnAssignValue())
      Option->OnAssignValue()(DestObject, Value);
    else
      (void)SetPropFunc(Option->InternalIndex(), Value);
  }
}

void TOptionsList::ExportDefOptions(TStrings* Dest) const {
  for (int I = 0; I < Count(); ++I) {
    const TOption* Option = Options(I);
    Dest->Add(FPrefix + u"." + Option->OptionName() + u"=" +
              Option->GetAsString(Option->GetDefaultValue()));
  }
}

Variant TOptionsList::GetValueByName(const TStrings* Source, StringView Name) const {
  const TOption* Option = OptionByName(Name);
  if (!Option)
    return Variant();
  String Prefix, LineName, Value;
  for (int I = 0; I < Source->Count(); ++I) {
    ParseOptionString(Source->Strings(I), Prefix, LineName, Value);
    if ((Prefix.empty() || AnsiSameText(Prefix, FPrefix)) && AnsiSameText(LineName, Name)) {
      Option->Validate(Value);
      return Option->GetAsNative(Value);
    }
  }
  return Option->GetDefaultValue();
}

// ---------------------------------------------------------------------------

void ParseOptionString(StringView S, String& Prefix, String& Name, String& Value) {
  const size_t Eq = S.find(u'=');
  const size_t Dot = S.find(u'.');
  const bool HasPrefix = Eq != StringView::npos && Dot != StringView::npos && Dot < Eq;
  const size_t NameStart = HasPrefix ? Dot + 1 : 0;
  Prefix = HasPrefix ? String(S.substr(0, Dot)) : String();
  if (Eq == StringView::npos) {
    Name = String(S.substr(NameStart));
    Value.clear();
  } else {
    Name = String(S.substr(NameStart, Eq - NameStart));
    Value = String(S.substr(Eq + 1));
  }
}

} // namespace renovo
