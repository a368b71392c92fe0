// access/DAMapRules.cpp - the components' map rules and their rule text.
//
// The rule text is read by a small scanner over the text: Pos moves forward
// only; every token read first skips blanks; a ";" or the end where a token
// is still needed is "Unexpected end", any other misfit is "Expected X
// instead of Y" with Y the next word or symbol.
#include "access/DAMapRules.h"

#include "typemap/TypeMapConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TDAMapRule, TMapRule)
RENOVO_CLASS_IMPL(TDAMapRules, TMapRules)
RENOVO_CLASS_IMPL(TDAComponentMapRules, TDAMapRules)

TDAMapRule::TDAMapRule(TCollection* Owner) : TMapRule(Owner) {}

TDAMapRule::~TDAMapRule() = default;

void TDAMapRule::AssignTo(TPersistent* Dest) const {
  TMapRule::AssignTo(Dest);
  if (auto* Rule = dynamic_cast<TDAMapRule*>(Dest))
    Rule->FFieldType = FFieldType;
}

TDAMapRules::TDAMapRules(TCollectionItemClass ItemClass) : TMapRules(ItemClass) {
  RENOVO_ASSERT(ItemClass->InheritsFrom(TDAMapRule::StaticClass()));
}

TDAMapRules::~TDAMapRules() = default;

TDAMapRule* TDAMapRules::GetItem(int Index) const {
  return static_cast<TDAMapRule*>(Items(Index));
}

void TDAMapRules::Update(TCollectionItem* Item) {
  TMapRules::Update(Item);
  RulesChanged();
}

void TDAMapRules::AssignToCRMapRules(TCRMapRules* Rules) const {
  Rules->Clear();
  Rules->SetIgnoreInvalidRules(FIgnoreInvalidRules);
  for (int I = 0; I < Count(); ++I) {
    const TDAMapRule* R = GetItem(I);
    Rules->AddRule(R->FieldName(), R->DBType(), R->DBLengthMin(), R->DBLengthMax(), R->DBScaleMin(),
                   R->DBScaleMax(), GetDataType(R->FieldType()), R->FieldLength(), R->FieldScale(),
                   R->IgnoreErrors(), R->Format());
  }
}

std::unique_ptr<EDataTypeMappingError>
TDAMapRules::CheckRule(StringView /*FieldName*/, uint16_t /*DBType*/, int /*DBLengthMin*/,
                       int /*DBLengthMax*/, int /*DBScaleMin*/, int /*DBScaleMax*/,
                       TFieldType FieldType, int FieldLength, int FieldScale) const {
  return GetFieldTypeInfos()->Check(FieldType, FieldLength, FieldScale);
}

TDAComponentMapRules::~TDAComponentMapRules() = default;

TFieldTypeInfos* TDAComponentMapRules::GetFieldTypeInfos() const {
  return TDAFieldTypeMap::GetFieldTypeInfos();
}

std::unique_ptr<EDataTypeMappingError>
TDAComponentMapRules::CheckRule(StringView FieldName, uint16_t DBType, int DBLengthMin,
                                int DBLengthMax, int DBScaleMin, int DBScaleMax,
                                TFieldType FieldType, int FieldLength, int FieldScale) const {
  if (auto E = TDAMapRules::CheckRule(FieldName, DBType, DBLengthMin, DBLengthMax, DBScaleMin,
                                      DBScaleMax, FieldType, FieldLength, FieldScale))
    return E;
  return DBTypeInfos->Check(DBType, DBLengthMin, DBLengthMax, DBScaleMin, DBScaleMax,
                            FieldName.empty());
}

TDAMapRule* TDAMapRules::AddRule(StringView FieldName, uint16_t DBType, int DBLengthMin,
                                 int DBLengthMax, int DBScaleMin, int DBScaleMax,
                                 TFieldType FieldType, int FieldLength, int FieldScale,
                                 bool IgnoreErrors, StringView Format) {
  if (auto E = CheckRule(FieldName, DBType, DBLengthMin, DBLengthMax, DBScaleMin, DBScaleMax,
                         FieldType, FieldLength, FieldScale)) {
    if (FIgnoreInvalidRules)
      return nullptr;
    E->Raise();
  }
  // One update: the owner hears of the rule once its values are in place.
  BeginUpdate();
  auto* Rule = static_cast<TDAMapRule*>(Add());
  Rule->SetFieldName(FieldName);
  Rule->SetDBType(DBType);
  Rule->SetDBLengthMin(DBLengthMin);
  Rule->SetDBLengthMax(DBLengthMax);
  Rule->SetDBScaleMin(DBScaleMin);
  Rule->SetDBScaleMax(DBScaleMax);
  Rule->SetFieldType(FieldType);
  Rule->SetFieldLength(FieldLength);
  Rule->SetFieldScale(FieldScale);
  Rule->SetIgnoreErrors(IgnoreErrors);
  Rule->SetFormat(Format);
  EndUpdate();
  return Rule;
}

TDAMapRule* TDAMapRules::AddDBTypeRule(uint16_t DBType, TFieldType FieldType, bool IgnoreErrors,
                                       StringView Format) {
  return AddRule({}, DBType, -1, -1, -1, -1, FieldType, -1, -1, IgnoreErrors, Format);
}

TDAMapRule* TDAMapRules::AddDBTypeRule(uint16_t DBType, TFieldType FieldType, int FieldLength,
                                       bool IgnoreErrors, StringView Format) {
  return AddRule({}, DBType, -1, -1, -1, -1, FieldType, FieldLength, -1, IgnoreErrors, Format);
}

TDAMapRule* TDAMapRules::AddDBTypeRule(uint16_t DBType, TFieldType FieldType, int FieldLength,
                                       int FieldScale, bool IgnoreErrors, StringView Format) {
  return AddRule({}, DBType, -1, -1, -1, -1, FieldType, FieldLength, FieldScale, IgnoreErrors,
                 Format);
}

TDAMapRule* TDAMapRules::AddDBTypeRule(uint16_t DBType, int DBLengthMin, int DBLengthMax,
                                       TFieldType FieldType, bool IgnoreErrors, StringView Format) {
  return AddRule({}, DBType, DBLengthMin, DBLengthMax, -1, -1, FieldType, -1, -1, IgnoreErrors,
                 Format);
}

TDAMapRule* TDAMapRules::AddDBTypeRule(uint16_t DBType, int DBLengthMin, int DBLengthMax,
                                       TFieldType FieldType, int FieldLength, bool IgnoreErrors,
                                       StringView Format) {
  return AddRule({}, DBType, DBLengthMin, DBLengthMax, -1, -1, FieldType, FieldLength, -1,
                 IgnoreErrors, Format);
}

TDAMapRule* TDAMapRules::AddDBTypeRule(uint16_t DBType, int DBLengthMin, int DBLengthMax,
                                       int DBScaleMin, int DBScaleMax, TFieldType FieldType,
                                       bool IgnoreErrors, StringView Format) {
  return AddRule({}, DBType, DBLengthMin, DBLengthMax, DBScaleMin, DBScaleMax, FieldType, -1, -1,
                 IgnoreErrors, Format);
}

TDAMapRule* TDAMapRules::AddDBTypeRule(uint16_t DBType, int DBLengthMin, int DBLengthMax,
                                       int DBScaleMin, int DBScaleMax, TFieldType FieldType,
                                       int FieldLength, int FieldScale, bool IgnoreErrors,
                                       StringView Format) {
  return AddRule({}, DBType, DBLengthMin, DBLengthMax, DBScaleMin, DBScaleMax, FieldType,
                 FieldLength, FieldScale, IgnoreErrors, Format);
}

TDAMapRule* TDAMapRules::AddFieldNameRule(StringView FieldName, TFieldType FieldType,
                                          bool IgnoreErrors, StringView Format) {
  return AddRule(FieldName, 0, -1, -1, -1, -1, FieldType, -1, -1, IgnoreErrors, Format);
}

TDAMapRule* TDAMapRules::AddFieldNameRule(StringView FieldName, TFieldType FieldType,
                                          int FieldLength, bool IgnoreErrors, StringView Format) {
  return AddRule(FieldName, 0, -1, -1, -1, -1, FieldType, FieldLength, -1, IgnoreErrors, Format);
}

TDAMapRule* TDAMapRules::AddFieldNameRule(StringView FieldName, TFieldType FieldType,
                                          int FieldLength, int FieldScale, bool IgnoreErrors,
                                          StringView Format) {
  return AddRule(FieldName, 0, -1, -1, -1, -1, FieldType, FieldLength, FieldScale, IgnoreErrors,
                 Format);
}

// ---------------------------------------------------------------------------
// Rule text

namespace {

class TRuleScanner {
public:
  TRuleScanner(StringView Text, size_t& Pos) : FText(Text), FPos(Pos) {}

  void SkipBlanks() {
    while (FPos < FText.size() && IsBlank(FText[FPos]))
      ++FPos;
  }
  // Blanks skipped: the rule ends here (";" or the end of the text).
  bool AtRuleEnd() {
    SkipBlanks();
    return FPos >= FText.size() || FText[FPos] == u';';
  }
  bool AtEnd() {
    SkipBlanks();
    return FPos >= FText.size();
  }
  Char Peek() const { return FText[FPos]; }
  void Skip() { ++FPos; }

  // A token is needed here.
  void NeedToken() {
    if (AtRuleEnd())
      Raise(LoadResString(SUnexpectedMapRuleExpressionEnd));
  }
  void Expect(Char C) {
    NeedToken();
    if (Peek() != C)
      Expected(String(1, C));
    Skip();
  }
  bool TrySkip(Char C) {
    if (AtRuleEnd() || Peek() != C)
      return false;
    Skip();
    return true;
  }
  // A decimal integer or ANY (-1).
  int ReadNumber() {
    NeedToken();
    const String Word = NextWord();
    int32_t Value;
    if (SameText(Word, u"ANY")) {
      FPos += Word.size();
      return -1;
    }
    if (!Word.empty() && Word.find_first_not_of(u"0123456789") == String::npos &&
        TryStrToInt(Word, Value)) {
      FPos += Word.size();
      return Value;
    }
    Expected(u"Integer value");
  }
  // The text up to the first of Stops (or the end), trimmed; Pos moves to
  // the stop.
  String ReadNameUpTo(StringView Stops) {
    const size_t Start = FPos;
    while (FPos < FText.size() && Stops.find(FText[FPos]) == StringView::npos)
      ++FPos;
    const String Name = Trim(FText.substr(Start, FPos - Start));
    if (Name.empty())
      Raise(LoadResString(SInvalidMapRuleExpression));
    return Name;
  }
  // The text between the bracket at Pos and the closing Close, blanks kept.
  String ReadEnclosed(Char Close) {
    Skip();
    const size_t End = FText.find(Close, FPos);
    if (End == StringView::npos)
      Raise(LoadResString(SUnexpectedMapRuleExpressionEnd));
    String S(FText.substr(FPos, End - FPos));
    FPos = End + 1;
    return S;
  }
  // A quoted text with its quote doubled inside, at Pos.
  String ReadQuoted() {
    const Char Quote = Peek();
    Skip();
    String S;
    for (;;) {
      if (FPos >= FText.size())
        Raise(LoadResString(SUnexpectedMapRuleExpressionEnd));
      const Char C = FText[FPos++];
      if (C != Quote) {
        S += C;
      } else if (FPos < FText.size() && FText[FPos] == Quote) {
        S += C;
        ++FPos;
      } else {
        return S;
      }
    }
  }
  // The word (letters, digits, "_") or the symbol at Pos, not consumed.
  String NextWord() const {
    size_t End = FPos;
    while (End < FText.size() && IsWordChar(FText[End]))
      ++End;
    if (End == FPos && End < FText.size())
      ++End;
    return String(FText.substr(FPos, End - FPos));
  }
  [[noreturn]] void Expected(StringView What) {
    Raise(FormatRes(SExpectedInMapRuleExpression, {What, NextWord()}));
  }
  [[noreturn]] static void Raise(String Msg) { throw EInvalidMapRuleExpression(std::move(Msg)); }

private:
  static bool IsBlank(Char C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n'; }
  static bool IsWordChar(Char C) {
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') ||
           C == u'_' || C > 127;
  }

  StringView FText;
  size_t& FPos;
};

} // namespace

struct TDAMapRules::TParsedRule {
  String FieldName;
  uint16_t DBType = 0;
  int LengthMin = -1, LengthMax = -1, ScaleMin = -1, ScaleMax = -1;
  TFieldType FieldType = ftUnknown;
  int FieldLength = -1, FieldScale = -1;
  bool IgnoreErrors = false;
  String Format;
};

void TDAMapRules::ParseRule(StringView Text, size_t& Pos, TParsedRule& Rule) const {
  TRuleScanner S(Text, Pos);

  // Left side: a field name in brackets, or a database type with ranges.
  S.NeedToken();
  if (S.Peek() == u'[') {
    Rule.FieldName = S.ReadEnclosed(u']');
  } else {
    const String Name = S.ReadNameUpTo(u"(-;");
    const TDBTypeInfo* Info = DBTypeInfos->FindTypeInfo(Name, 0);
    if (!Info)
      TRuleScanner::Raise(FormatRes(SUnsupportedDBType, {Name}));
    Rule.DBType = Info->DBType();
    if (S.TrySkip(u'(')) {
      Rule.LengthMin = S.ReadNumber();
      S.Expect(u'.');
      S.Expect(u'.');
      Rule.LengthMax = S.ReadNumber();
      if (S.TrySkip(u',')) {
        Rule.ScaleMin = S.ReadNumber();
        S.Expect(u'.');
        S.Expect(u'.');
        Rule.ScaleMax = S.ReadNumber();
      }
      S.Expect(u')');
    }
  }

  S.Expect(u'-');
  S.Expect(u'>');

  // Right side: a field type with its length and scale.
  S.NeedToken();
  const String TypeName = S.ReadNameUpTo(u"(,;");
  const TFieldTypeInfo* TypeInfo = GetFieldTypeInfos()->FindTypeInfo(TypeName);
  if (!TypeInfo)
    TRuleScanner::Raise(FormatRes(SUnsupportedFieldType, {TypeName}));
  Rule.FieldType = TypeInfo->FieldType();
  if (S.TrySkip(u'(')) {
    Rule.FieldLength = S.ReadNumber();
    if (S.TrySkip(u','))
      Rule.FieldScale = S.ReadNumber();
    S.Expect(u')');
  }

  // Tail: a format, IgnoreErrors, or both.
  auto ReadIgnoreErrors = [&]() {
    S.NeedToken();
    if (!SameText(S.NextWord(), u"IgnoreErrors"))
      S.Expected(u"IgnoreErrors");
    Pos += S.NextWord().size();
    Rule.IgnoreErrors = true;
  };
  if (S.TrySkip(u',')) {
    S.NeedToken();
    if (S.Peek() == u'\'' || S.Peek() == u'"') {
      Rule.Format = S.ReadQuoted();
      if (S.TrySkip(u','))
        ReadIgnoreErrors();
    } else {
      ReadIgnoreErrors();
    }
  }
  if (!S.AtRuleEnd())
    S.Expected(u"End of Rule");
  if (Pos < Text.size())
    ++Pos; // the ";"
}

void TDAMapRules::AddParsedRule(const TParsedRule& R) {
  AddRule(R.FieldName, R.DBType, R.LengthMin, R.LengthMax, R.ScaleMin, R.ScaleMax, R.FieldType,
          R.FieldLength, R.FieldScale, R.IgnoreErrors, R.Format);
}

void TDAMapRules::AddRule(StringView Rule) {
  size_t Pos = 0;
  TRuleScanner S(Rule, Pos);
  if (S.AtEnd())
    return;
  TParsedRule Parsed;
  ParseRule(Rule, Pos, Parsed);
  if (!S.AtEnd())
    S.Expected(u"End of Rule");
  AddParsedRule(Parsed);
}

void TDAMapRules::AddRules(StringView Rules) {
  size_t Pos = 0;
  TRuleScanner S(Rules, Pos);
  while (!S.AtEnd()) {
    TParsedRule Parsed;
    ParseRule(Rules, Pos, Parsed);
    AddParsedRule(Parsed);
  }
}

} // namespace renovo
