// access/CRConnectionString.cpp - parsing and writing connection strings.
//
// A value is the text between "=" and the next ";", taken as written: a
// password such as "or" or a data source such as "//host:1521/svc" keeps
// its text. A value that begins with a quote runs to the matching quote, so
// it may hold ";" and "="; double quotes around a value are dropped, and a
// quote that is never closed, or text after the closing one, is an error.
// Inside double quotes a doubled quote stands for one, so that every value
// written reads back whole: the writer puts a value in double quotes
// (doubling its own) when it holds ";" or "=" or begins with a quote.
#include "access/CRConnectionString.h"

#include "access/DAConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/VariantKinds.h"

namespace renovo {

RENOVO_CLASS_IMPL(EConnectionStringError, Exception)
RENOVO_CLASS_IMPL(TConnectionStringParam, TObject)
RENOVO_CLASS_IMPL(TConnectionStringBuilder, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TCRConnectionStringBuilder, TConnectionStringBuilder)

namespace {

bool VarIsOrdinalValue(const Variant& V) {
  return VarTypeIsInteger(V.VType()) || V.VType() == varBoolean;
}

bool IsEnclosedInDoubleQuotes(StringView S) {
  return S.size() >= 2 && S.front() == u'"' && S.back() == u'"';
}

// The text of a value as written: in double quotes, its own doubled, when it
// would not read back whole otherwise.
String QuotedValue(const String& Text) {
  const bool Plain = Text.find_first_of(u";=") == String::npos &&
                     (Text.empty() || (Text.front() != u'"' && Text.front() != u'\''));
  if (Plain)
    return Text;
  String Result = u"\"";
  for (Char C : Text) {
    Result += C;
    if (C == u'"')
      Result += C;
  }
  Result += u'"';
  return Result;
}

// The text between a value's double quotes, a doubled quote read as one.
String UnquotedValue(StringView Inner) {
  String Result;
  for (size_t I = 0; I < Inner.size(); ++I) {
    Result += Inner[I];
    if (Inner[I] == u'"' && I + 1 < Inner.size() && Inner[I + 1] == u'"')
      ++I;
  }
  return Result;
}

} // namespace

// ---------------------------------------------------------------------------
// TConnectionStringParam

TConnectionStringParam::TConnectionStringParam(TConnectionStringParamPriotity APriority,
                                               StringView AName,
                                               std::vector<String> ASupportedNames, int ACode,
                                               uint16_t ADataType, Variant ADefaultValue,
                                               Variant ASkipValues, PTypeInfo ATypeInfo,
                                               StringView AEnumPrefix)
    : FPriority(APriority), FName(AName), FNameUpper(AnsiUpperCase(AName)),
      FSupportedNames(std::move(ASupportedNames)), FCode(ACode), FDataType(ADataType),
      FDefaultValue(std::move(ADefaultValue)), FSkipValues(std::move(ASkipValues)),
      FTypeInfo(ATypeInfo), FEnumPrefix(AEnumPrefix) {
  for (const String& Name : FSupportedNames)
    FSupportedNamesUpper.push_back(AnsiUpperCase(Name));
}

TConnectionStringParam::~TConnectionStringParam() = default;

bool TConnectionStringParam::CheckName(StringView NameUpper) const {
  if (NameUpper == FNameUpper)
    return true;
  for (const String& Name : FSupportedNamesUpper)
    if (NameUpper == Name)
      return true;
  return false;
}

String TConnectionStringParam::GetAsString(const Variant& Value) const {
  RENOVO_ASSERT(!Value.IsEmpty() && !Value.IsNull());
  if (VarIsStr(Value))
    return VarToStr(Value);
  switch (FDataType) {
  case cskInteger:
    if (!VarIsOrdinalValue(Value))
      throw EConvertError(LoadResString(SCouldNotConvertToOrdinal));
    return IntToStr(Value.AsInt64());
  case cskBoolean:
    if (Value.VType() != varBoolean)
      throw EConvertError(LoadResString(SCouldNotConvertToBoolean));
    return Value.AsBoolean() ? u"True" : u"False";
  case cskEnumeration: {
    if (!VarIsOrdinalValue(Value) || !FTypeInfo)
      throw EConvertError(LoadResString(SCouldNotConvertToEnumeration));
    String Name = GetEnumName(FTypeInfo, Value.AsInteger());
    if (!FEnumPrefix.empty() && Name.compare(0, FEnumPrefix.size(), FEnumPrefix) == 0)
      Name.erase(0, FEnumPrefix.size());
    return Name;
  }
  default:
    return VarToStr(Value);
  }
}

Variant TConnectionStringParam::GetAsVariant(const String& Value) const {
  switch (FDataType) {
  case cskInteger:
    return Variant(StrToInt(Value));
  case cskBoolean:
    return Variant(StrToBool(Value));
  case cskString:
    return Variant(Value);
  case cskEnumeration: {
    int Ord = FTypeInfo ? GetEnumValue(FTypeInfo, Value) : -1;
    if (Ord < 0 && FTypeInfo && !FEnumPrefix.empty())
      Ord = GetEnumValue(FTypeInfo, FEnumPrefix + Value);
    return Ord < 0 ? FDefaultValue : Variant(Ord);
  }
  default:
    RENOVO_ASSERT_MSG(false, "Unknown connection string parameter kind");
    return Variant(Value);
  }
}

// ---------------------------------------------------------------------------
// TConnectionStringBuilder

TConnectionStringBuilder::TConnectionStringBuilder()
    : FParamList(std::make_unique<TCRObjectList>()) {}

TConnectionStringBuilder::~TConnectionStringBuilder() = default;

std::unique_ptr<TConnectionStringBuilder>
TConnectionStringBuilder::CreateBuilder(TClass Class, TGetConnectionStringParamMethod GetPropMethod,
                                        TSetConnectionStringParamMethod SetPropMethod) {
  RENOVO_ASSERT(Class && Class->InheritsFrom(TConnectionStringBuilder::StaticClass()));
  std::unique_ptr<TConnectionStringBuilder> Builder(
      static_cast<TConnectionStringBuilder*>(Class->Create()));
  Builder->Init(std::move(GetPropMethod), std::move(SetPropMethod));
  return Builder;
}

void TConnectionStringBuilder::Init(TGetConnectionStringParamMethod GetPropMethod,
                                    TSetConnectionStringParamMethod SetPropMethod) {
  RENOVO_ASSERT(GetPropMethod && SetPropMethod);
  FGetPropMethod = std::move(GetPropMethod);
  FSetPropMethod = std::move(SetPropMethod);
  InitParams();
}

bool TConnectionStringBuilder::SkipParamOnWrite(int /*Code*/) {
  return false;
}

Variant TConnectionStringBuilder::GetParamValue(TConnectionStringParam* Param) {
  return FGetPropMethod(Param->FCode);
}

void TConnectionStringBuilder::SetParamValue(TConnectionStringParam* Param, const Variant& Value) {
  FSetPropMethod(Param->FCode, Value);
}

String TConnectionStringBuilder::ValueToText(TConnectionStringParam* Param, const Variant& Value) {
  return Param->GetAsString(Value);
}

Variant TConnectionStringBuilder::TextToValue(TConnectionStringParam* Param, const String& Value) {
  return Param->GetAsVariant(Value);
}

void TConnectionStringBuilder::CheckParsedParam(const String& /*Name*/, const String& /*Value*/,
                                                bool /*Quoted*/) {}

void TConnectionStringBuilder::ResetToDefaults() {
  for (int I = 0; I < ParamCount(); ++I) {
    TConnectionStringParam* Param = Params(I);
    if (!Param->FDefaultValue.IsNull())
      SetParamValue(Param, Param->FDefaultValue);
  }
}

void TConnectionStringBuilder::ResetAllToDefaults() {
  ResetToDefaults();
  // The chained builder is looked up after this builder's reset: resetting a
  // provider key replaces it.
  for (TConnectionStringBuilder* Ext = FExtStringBuilder.get(); Ext;
       Ext = Ext->FExtStringBuilder.get())
    Ext->ResetToDefaults();
}

void TConnectionStringBuilder::LoadConnectionString(const String& Value) {
  std::unique_ptr<TStrValueStringList> List = Parse(Value, false);
  ReadParams(List.get());
  // Read after this builder's items: a provider item replaces the chain.
  for (TConnectionStringBuilder* Ext = FExtStringBuilder.get(); Ext;
       Ext = Ext->FExtStringBuilder.get())
    Ext->ReadParams(List.get());
  ReadUnknownParams(List.get());
  for (TConnectionStringBuilder* Ext = FExtStringBuilder.get(); Ext;
       Ext = Ext->FExtStringBuilder.get())
    Ext->ReadUnknownParams(List.get());
  if (List->Count() > 0)
    throw EConnectionStringError(FormatRes(SConnectionParameterNameUnknown, {List->Keys(0)}));
  for (TConnectionStringBuilder* B = this; B; B = B->FExtStringBuilder.get())
    B->CheckReadParams();
}

void TConnectionStringBuilder::CheckReadParams() {}

void TConnectionStringBuilder::FreeExtStringBuilder() {
  FExtStringBuilder.reset();
}

void TConnectionStringBuilder::CreateExtStringBuilder() {
  if (FExtStringBuilderClass)
    FExtStringBuilder = CreateBuilder(FExtStringBuilderClass, FGetPropMethod, FSetPropMethod);
}

void TConnectionStringBuilder::ReadParam(TConnectionStringParam* Param, const String& Value) {
  try {
    SetParamValue(Param, TextToValue(Param, Value));
  } catch (const EConnectionStringError&) {
    throw;
  } catch (const Exception& E) {
    throw EConnectionStringError(
        FormatRes(SInvalidConnectionParameterValue, {Param->FName, Value}) + String(sLineBreak) +
        E.Message());
  }
}

bool TConnectionStringBuilder::ReadUnknownParam(const String& /*Name*/, const String& /*Value*/) {
  return false;
}

void TConnectionStringBuilder::ReadUnknownParams(TStrValueStringList* List) {
  for (int I = 0; I < List->Count();) {
    if (ReadUnknownParam(List->Keys(I), List->Values(I)))
      List->Delete(I);
    else
      ++I;
  }
}

void TConnectionStringBuilder::WriteParam(String& ConnectionString, TConnectionStringParam* Param) {
  const Variant V = GetParamValue(Param);
  if (V.IsNull() || V.IsEmpty())
    return;
  if (Param->FDataType != cskString && VarIsStr(V) && VarToStr(V).empty())
    return;
  String Text = ValueToText(Param, V);
  if (!Param->FDefaultValue.IsNull()) {
    if (Text == Param->GetAsString(Param->FDefaultValue))
      return;
    const Variant& Skip = Param->FSkipValues;
    if (VarIsArray(Skip)) {
      for (int I = VarArrayLowBound(Skip, 1); I <= VarArrayHighBound(Skip, 1); ++I)
        if (Text == Param->GetAsString(VarArrayGet(Skip, I)))
          return;
    } else if (!Skip.IsNull() && !Skip.IsEmpty() && Text == Param->GetAsString(Skip)) {
      return;
    }
  }
  if (!ConnectionString.empty())
    ConnectionString += u";";
  ConnectionString += Param->FName + u"=" + QuotedValue(Text);
}

void TConnectionStringBuilder::WriteUnknownParams(String& /*ConnectionString*/) {}

void TConnectionStringBuilder::AddParam(TConnectionStringParamPriotity Priority, StringView Name,
                                        std::vector<String> SupportedNames, int Code,
                                        uint16_t DataType, Variant DefaultValue, PTypeInfo TypeInfo,
                                        StringView EnumPrefix) {
  auto* Param =
      new TConnectionStringParam(Priority, Name, std::move(SupportedNames), Code, DataType,
                                 std::move(DefaultValue), Null(), TypeInfo, EnumPrefix);
  const int Index = IndexOfCode(Code);
  if (Index >= 0)
    FParamList->Put(Index, Param);
  else
    FParamList->Add(Param);
}

int TConnectionStringBuilder::IndexOfParamName(TConnectionStringParamPriotity Priority,
                                               StringView Name) const {
  const String Upper = AnsiUpperCase(Name);
  for (int I = 0; I < ParamCount(); ++I)
    if (Params(I)->FPriority == Priority && Params(I)->CheckName(Upper))
      return I;
  return -1;
}

int TConnectionStringBuilder::IndexOfCode(int Code) const {
  for (int I = 0; I < ParamCount(); ++I)
    if (Params(I)->FCode == Code)
      return I;
  return -1;
}

int TConnectionStringBuilder::IndexOfName(StringView Name) const {
  const String Upper = AnsiUpperCase(Name);
  for (int I = 0; I < ParamCount(); ++I)
    if (Params(I)->CheckName(Upper))
      return I;
  return -1;
}

TConnectionStringParam* TConnectionStringBuilder::FindParamByCode(int Code) const {
  const int Index = IndexOfCode(Code);
  if (Index >= 0)
    return Params(Index);
  return FExtStringBuilder ? FExtStringBuilder->FindParamByCode(Code) : nullptr;
}

TConnectionStringParam* TConnectionStringBuilder::FindParamByName(StringView Name) const {
  const int Index = IndexOfName(Name);
  if (Index >= 0)
    return Params(Index);
  return FExtStringBuilder ? FExtStringBuilder->FindParamByName(Name) : nullptr;
}

std::vector<TConnectionStringParam*> TConnectionStringBuilder::GetFullParamList() const {
  std::vector<TConnectionStringParam*> Result;
  for (const TConnectionStringBuilder* B = this; B; B = B->FExtStringBuilder.get())
    for (int I = 0; I < B->ParamCount(); ++I)
      Result.push_back(B->Params(I));
  return Result;
}

std::unique_ptr<TStrValueStringList> TConnectionStringBuilder::Parse(const String& Value,
                                                                     bool AllowDuplicate) {
  auto List = std::make_unique<TStrValueStringList>();
  const String Text = Trim(Value);
  const size_t Len = Text.size();
  size_t Pos = 0;
  while (Pos < Len) {
    // The name runs to the first "=" or ";".
    const size_t NameEnd = Text.find_first_of(u"=;", Pos);
    const String Name =
        Trim(StringView(Text).substr(Pos, NameEnd == String::npos ? Len - Pos : NameEnd - Pos));
    if (NameEnd == String::npos || Text[NameEnd] == u';') {
      // An item without "=": a name that no key can take.
      if (!Name.empty())
        throw EConnectionStringError(FormatRes(SConnectionParameterNameUnknown, {Name}));
      Pos = NameEnd == String::npos ? Len : NameEnd + 1;
      continue;
    }
    if (Name.empty())
      throw EConnectionStringError(LoadResString(SConnectionParameterNameMissing));
    // The value runs to the next ";"; one that begins with a quote runs to
    // the matching quote first.
    size_t ValueStart = NameEnd + 1;
    while (ValueStart < Len && (Text[ValueStart] == u' ' || Text[ValueStart] == u'\t'))
      ++ValueStart;
    size_t Scan = ValueStart;
    if (Scan < Len && (Text[Scan] == u'"' || Text[Scan] == u'\'')) {
      // A quote left open would take the rest of the string into this value.
      const Char Quote = Text[Scan];
      size_t Close = Text.find(Quote, Scan + 1);
      while (Quote == u'"' && Close != String::npos && Close + 1 < Len && Text[Close + 1] == Quote)
        Close = Text.find(Quote, Close + 2);
      if (Close == String::npos)
        throw EConnectionStringError(FormatRes(SConnectionParameterQuoteNotClosed, {Name}));
      Scan = Close + 1;
    }
    size_t ValueEnd = Text.find(u';', Scan);
    if (ValueEnd == String::npos)
      ValueEnd = Len;
    // Text after a value's closing quote would make a value that was never
    // written: a lone quote inside double quotes read as part of it.
    if (Scan > ValueStart && !Trim(StringView(Text).substr(Scan, ValueEnd - Scan)).empty())
      throw EConnectionStringError(FormatRes(SConnectionParameterTextAfterQuote, {Name}));
    String ItemValue = Trim(StringView(Text).substr(ValueStart, ValueEnd - ValueStart));
    bool Quoted = false;
    if (IsEnclosedInDoubleQuotes(ItemValue)) {
      ItemValue = Trim(UnquotedValue(StringView(ItemValue).substr(1, ItemValue.size() - 2)));
      Quoted = true;
    }
    CheckParsedParam(Name, ItemValue, Quoted);
    if (!AllowDuplicate && List->IndexOf(Name) >= 0)
      throw EConnectionStringError(FormatRes(SConnectionParameterAddedTwice, {Name}));
    List->Add(Name, ItemValue);
    Pos = ValueEnd + 1;
  }
  return List;
}

void TConnectionStringBuilder::ReadParams(TStrValueStringList* List) {
  for (int Priority = ppHighest; Priority >= ppLowest; --Priority) {
    for (int I = 0; I < List->Count();) {
      const int Index =
          IndexOfParamName(static_cast<TConnectionStringParamPriotity>(Priority), List->Keys(I));
      if (Index < 0) {
        ++I;
        continue;
      }
      const String ItemValue = List->Values(I);
      List->Delete(I);
      TConnectionStringParam* Param = Params(Index);
      if (!SkipParamOnWrite(Param->FCode))
        ReadParam(Param, ItemValue);
    }
  }
}

void TConnectionStringBuilder::WriteParams(String& ConnectionString) {
  for (int Priority = ppHighest; Priority >= ppLowest; --Priority)
    for (int I = 0; I < ParamCount(); ++I) {
      TConnectionStringParam* Param = Params(I);
      if (Param->FPriority == Priority && !SkipParamOnWrite(Param->FCode))
        WriteParam(ConnectionString, Param);
    }
}

String TConnectionStringBuilder::ConnectionString() {
  String Result;
  for (TConnectionStringBuilder* B = this; B; B = B->FExtStringBuilder.get())
    B->WriteParams(Result);
  for (TConnectionStringBuilder* B = this; B; B = B->FExtStringBuilder.get())
    B->WriteUnknownParams(Result);
  return Result;
}

void TConnectionStringBuilder::SetConnectionString(const String& Value) {
  const String Old = ConnectionString();
  if (Value == Old)
    return;
  // On failure the previous settings come back; a restore that fails too
  // is not tried again, and the first error is the one raised.
  auto Restore = ScopeFinally([&] {
    ResetAllToDefaults();
    LoadConnectionString(Old);
  });
  ResetAllToDefaults();
  LoadConnectionString(Value);
  Restore.Release();
}

// ---------------------------------------------------------------------------
// TCRConnectionStringBuilder

TCRConnectionStringBuilder::~TCRConnectionStringBuilder() = default;

void TCRConnectionStringBuilder::InitParams() {
  AddParam(ppLow, u"Login Prompt", {u"LoginPrompt"}, cpLoginPrompt, cskBoolean, Variant(true));
  AddParam(ppLow, u"Pooling", {}, cpPooling, cskBoolean, Variant(false));
  AddParam(ppLow, u"Connection LifeTime", {u"ConnectionLifeTime"}, cpConnectionLifetime, cskInteger,
           Variant(0));
  AddParam(ppLow, u"Max Pool Size", {u"MaxPoolSize"}, cpMaxPoolSize, cskInteger, Variant(100));
  AddParam(ppLow, u"Min Pool Size", {u"MinPoolSize"}, cpMinPoolSize, cskInteger, Variant(0));
  AddParam(ppLow, u"Validate Connection", {u"ValidateConnection"}, cpValidateConnection, cskBoolean,
           Variant(false));
  AddParam(ppLow, u"Persist Security Info", {u"PersistSecurityInfo"}, cpPersistSecurityInfo,
           cskString, Null());
}

bool TCRConnectionStringBuilder::SkipParamOnWrite(int Code) {
  return Code == cpPersistSecurityInfo;
}

void TCRConnectionStringBuilder::CheckReadParams() {
  // Each pool size is checked alone as it is read; a minimum above the
  // maximum shows only once both are.
  const int MinIndex = IndexOfCode(cpMinPoolSize);
  if (MinIndex < 0)
    return;
  const Variant Min = FGetPropMethod(cpMinPoolSize);
  const Variant Max = FGetPropMethod(cpMaxPoolSize);
  if (!VarIsOrdinalValue(Min) || !VarIsOrdinalValue(Max) || Min.AsInteger() <= Max.AsInteger())
    return;
  throw EConnectionStringError(FormatRes(SInvalidConnectionParameterValue,
                                         {Params(MinIndex)->FName, IntToStr(Min.AsInteger())}) +
                               String(sLineBreak) +
                               FormatRes(SMinPoolSizeAboveMax, {Min.AsInteger(), Max.AsInteger()}));
}

} // namespace renovo
