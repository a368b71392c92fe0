// core/MemFilter.cpp - the expression language: lexer tables, the recursive
// descent parser, conditions and constraints, LIKE matching, and the
// evaluation of a tree against a record (TData::Eval).
//
// The text comes from users and applications, so the parser is bounded:
// nesting (parentheses, NOT) is limited to MaxNesting levels, chains of AND
// and OR are loops rather than recursion in both parser and evaluator, every
// lexeme moves the lexer on, and MatchLike backtracks to the last "%" only,
// which keeps it within O(value x pattern).
#include "core/MemFilter.h"

#include "core/CRConsts.h"
#include "rtl/DateText.h"
#include "rtl/FloatText.h"
#include "rtl/ScopeExit.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(TBoolParser, TParser)
RENOVO_CLASS_IMPL(TExpressionNode, TObject)
RENOVO_CLASS_IMPL(TCondition, TObject)
RENOVO_CLASS_IMPL(EExpressionError, EDatabaseError)
RENOVO_CLASS_IMPL(TFilter, TCondition)
RENOVO_CLASS_IMPL(TConstraint, TCondition)
RENOVO_CLASS_IMPL(TFieldConstraint, TConstraint)

// Levels of parentheses and NOT a text may nest.
constexpr int MaxNesting = 128;

TLexemList* FilterSymbolLexems = nullptr;
TLexemList* FilterKeywordLexems = nullptr;

static TLexemList* NewTable(std::initializer_list<std::pair<const char16_t*, int>> Entries) {
  auto* List = new TLexemList();
  for (const auto& E : Entries)
    List->Add(E.first, E.second);
  List->Sort();
  List->Indexes();
  return List;
}

void InitializeMemFilter() {
  FilterSymbolLexems = NewTable({{u"=", flEqual},
                                 {u">", flMore},
                                 {u"<", flLess},
                                 {u">=", flMoreEqual},
                                 {u"<=", flLessEqual},
                                 {u"<>", flNoEqual},
                                 {u"(", flOpen},
                                 {u")", flClose},
                                 {u"-", flMinus},
                                 {u"+", flPlus},
                                 {u"[", flBracketOpen},
                                 {u"]", flBracketClose}});
  FilterKeywordLexems = NewTable({{u"AND", flAnd},
                                  {u"FALSE", flFalse},
                                  {u"IS", flIs},
                                  {u"LIKE", flLike},
                                  {u"NOT", flNot},
                                  {u"NULL", flNull},
                                  {u"OR", flOr},
                                  {u"TRUE", flTrue},
                                  {u"IN", flIn},
                                  {u"LOWER", flLower},
                                  {u"UPPER", flUpper},
                                  {u"BETWEEN", flBetween}});
}

void FinalizeMemFilter() {
  delete FilterSymbolLexems;
  delete FilterKeywordLexems;
  FilterSymbolLexems = nullptr;
  FilterKeywordLexems = nullptr;
}

// ---------------------------------------------------------------------------
// Lexer

TBoolParser::TBoolParser(StringView Text) : TParser(Text) {
  InitParser();
}

TBoolParser::~TBoolParser() = default;

void TBoolParser::InitParser() {
  TParser::InitParser();
  FSymbolLexems = FilterSymbolLexems;
  FKeywordLexems = FilterKeywordLexems;
  FOmitComment = true;
  FDecSeparator = FormatSettings.DecimalSeparator;
}

bool TBoolParser::IsStringQuoteChar(Char Ch) {
  return !FOmitStringQuote && TParser::IsStringQuoteChar(Ch);
}

void TBoolParser::SkipQuoted(Char Ch) {
  for (;;) {
    TParser::SkipQuoted(Ch);
    if (Pos > TextLength)
      return;
    if (GetCharAt(Pos) == u'\'' && Pos + 1 <= TextLength && GetCharAt(Pos + 1) == u'\'') {
      Pos += 2; // a doubled quote inside the string
      continue;
    }
    return;
  }
}

// ---------------------------------------------------------------------------
// Nodes and conditions

TExpressionNode::~TExpressionNode() = default;

TCondition::TCondition(TData* Data, StringView Text) : FData(Data), FText(Text) {}

TCondition::~TCondition() {
  // The chain is freed by a loop: a long chain must not recurse.
  for (TExpressionNode* Node = FFirstAlloc; Node;) {
    TExpressionNode* Next = Node->NextAlloc;
    delete Node;
    Node = Next;
  }
}

TExpressionNode* TCondition::AllocNode() {
  auto* Node = new TExpressionNode();
  Node->NextAlloc = FFirstAlloc;
  FFirstAlloc = Node;
  return Node;
}

TFieldDesc* TCondition::GetField(StringView FieldName) {
  return FData->FindField(FieldName);
}

void TCondition::FreeExpression() {
  for (TExpressionNode* Node = FFirstAlloc; Node;) {
    TExpressionNode* Next = Node->NextAlloc;
    delete Node;
    Node = Next;
  }
  FFirstAlloc = nullptr;
  FExpression = nullptr;
}

static bool IsBlankText(StringView Text) {
  for (Char C : Text)
    if (C > u' ')
      return false;
  return true;
}

// The recursive descent over one text. Each rule leaves the first lexeme
// after what it consumed as the current one.
class TExpressionBuilder {
public:
  TExpressionBuilder(TCondition& Condition) : FCondition(Condition), FParser(Condition.Text()) {}

  TExpressionNode* Build() {
    Next();
    TExpressionNode* Root = OrExpr();
    if (FCode != TokenEnd)
      Error(); // a lexeme left over
    return Root;
  }

private:
  void Next() { FCode = FParser.GetNext(FLexem); }
  [[noreturn]] void Error() {
    FCondition.ExpressionError(FParser.TokenPos());
    // An override that returned broke the contract.
    AssertionFailed(nullptr, __FILE__, __LINE__);
  }
  bool IsSymbol(StringView Text) const { return FCode == TokenSymbol && FLexem == Text; }

  TExpressionNode* Node(TExpressionType Type, TExpressionNode* Left = nullptr,
                        TExpressionNode* Right = nullptr) {
    TExpressionNode* N = FCondition.AllocNode();
    N->NodeType = Type;
    N->LeftOperand = Left;
    N->RightOperand = Right;
    return N;
  }
  TExpressionNode* ValueNode(Variant Value) {
    TExpressionNode* N = Node(ntValue);
    N->Value = std::move(Value);
    const TVarType Kind = VarType(N->Value);
    if (Kind == varInt64) {
      N->ConstantKind = TExpressionNode::ckInteger;
      N->IntegerConstant = N->Value.AsInt64();
      N->FloatConstant = N->Value.AsDouble();
    } else if (Kind == varDouble) {
      N->ConstantKind = TExpressionNode::ckFloat;
      N->FloatConstant = N->Value.AsDouble();
    } else if (N->Value.StringValue()) {
      N->ConstantKind = TExpressionNode::ckText;
    }
    return N;
  }
  TExpressionNode* FieldNode(const String& Name) {
    TFieldDesc* Field = FCondition.GetField(Name);
    if (!Field)
      throw EFieldNotFound(FormatRes(SFieldDescNotFound, {Name}));
    TExpressionNode* N = Node(ntField);
    N->FieldDesc = Field;
    N->Value = Name;
    return N;
  }

  TExpressionNode* OrExpr() {
    TExpressionNode* Left = AndExpr();
    while (FCode == flOr) {
      Next();
      Left = Node(ntOr, Left, AndExpr());
    }
    return Left;
  }

  TExpressionNode* AndExpr() {
    TExpressionNode* Left = Condition();
    while (FCode == flAnd) {
      Next();
      Left = Node(ntAnd, Left, Condition());
    }
    return Left;
  }

  TExpressionNode* Condition() {
    if (++FNesting > MaxNesting)
      Error();
    auto Leave = ScopeExit([this] { --FNesting; });
    switch (FCode) {
    case flOpen: {
      Next();
      TExpressionNode* Inner = OrExpr();
      if (FCode != flClose)
        Error();
      Next();
      return Inner;
    }
    case flNot:
      Next();
      return Node(ntNot, Condition());
    case flTrue:
    case flFalse: {
      const TExpressionType Type = FCode == flTrue ? ntTrue : ntFalse;
      Next();
      return Node(Type);
    }
    case flMinus:
    case flPlus:
    case flBracketOpen:
    case flBracketClose:
    case flLower:
    case flUpper:
    case flBetween:
    case TokenIdent:
    case TokenNumber:
    case TokenString:
      return Comparison();
    default:
      Error();
    }
  }

  bool IsBound() const {
    return FCode == TokenNumber || FCode == TokenString || FCode == flMinus || FCode == flPlus;
  }

  TExpressionNode* Comparison() {
    TExpressionNode* Left = Argument();
    TExpressionType Type;
    switch (FCode) {
    case flEqual:
    case flIs:
      Type = ntEqual;
      break;
    case flMore:
      Type = ntMore;
      break;
    case flLess:
      Type = ntLess;
      break;
    case flMoreEqual:
      Type = ntMoreEqual;
      break;
    case flLessEqual:
      Type = ntLessEqual;
      break;
    case flNoEqual:
      Type = ntNoEqual;
      break;
    case flLike:
      Type = ntLike;
      break;
    case flIn:
      Type = ntIn;
      break;
    case flBetween:
      Type = ntBetween;
      break;
    case flNot:
      Type = ntNoEqual; // settled below
      break;
    default:
      Error();
    }
    const int Operator = FCode;
    Next();
    if (Operator == flIs) {
      if (FCode == flNot) {
        Type = ntNoEqual;
        Next();
      }
      if (FCode != flNull)
        Error();
    } else if (Operator == flNot) {
      if (FCode == flLike) {
        Type = ntNotLike;
        Next();
      } else if (FCode == flIn) {
        Type = ntNotIn;
        Next();
        if (FCode != flOpen)
          Error();
      } else if (FCode == flBetween) {
        Type = ntNotBetween;
        Next();
        if (!IsBound())
          Error();
      } else {
        Error();
      }
    } else if (Operator == flIn) {
      if (FCode != flOpen)
        Error();
    }
    TExpressionNode* Right = Argument();
    if (Type != ntBetween && Type != ntNotBetween)
      return Node(Type, Left, Right);
    if (FCode != flAnd)
      Error();
    Next();
    // The upper bound may be signed, as the lower one may.
    if (!IsBound())
      Error();
    TExpressionNode* High = Argument();
    if (Type == ntBetween)
      return Node(ntAnd, Node(ntMoreEqual, Left, Right), Node(ntLessEqual, Left, High));
    return Node(ntOr, Node(ntLess, Left, Right), Node(ntMore, Left, High));
  }

  // Number text: a 64-bit integer when it is one, else a float in
  // Settings' format.
  Variant NumberValue(const String& Text, const TFormatSettings& Settings) {
    int64_t I;
    if (TryStrToInt64(Text, I))
      return Variant(static_cast<long long>(I));
    Extended X;
    if (!TryStrToFloat(Text, X, Settings))
      Error();
    return Variant(static_cast<double>(X));
  }

  TExpressionNode* InList() {
    TFormatSettings FullStop = FormatSettings;
    FullStop.DecimalSeparator = u'.';
    const Char Saved = FParser.DecSeparator();
    FParser.SetDecSeparator(u'.');
    auto Restore = ScopeExit([&] { FParser.SetDecSeparator(Saved); });
    std::vector<Variant> Items;
    Next();
    for (;;) {
      if (FCode == flClose)
        break;
      if (IsSymbol(u",")) {
        Next();
        continue;
      }
      String Sign;
      if (FCode == flMinus || FCode == flPlus) {
        Sign = FLexem;
        Next();
        if (FCode != TokenNumber)
          Error();
      }
      if (FCode == TokenNumber)
        Items.push_back(NumberValue(Sign + FLexem, FullStop));
      else if (FCode == TokenString)
        Items.push_back(Variant(FLexem));
      else
        Error();
      Next();
    }
    if (Items.empty())
      Error();
    FParser.SetDecSeparator(Saved);
    Restore.Release();
    Next();
    return ValueNode(VarArrayOf(Items.data(), Items.size()));
  }

  // A bracketed name: every lexeme up to "]" joined, blanks and quotes
  // included.
  TExpressionNode* BracketedName() {
    FParser.SetOmitBlank(false);
    FParser.SetOmitStringQuote(true);
    auto Restore = ScopeExit([&] {
      FParser.SetOmitBlank(true);
      FParser.SetOmitStringQuote(false);
    });
    String Name;
    for (Next(); FCode != flBracketClose && FCode != TokenEnd; Next())
      Name += FLexem;
    const bool Closed = FCode == flBracketClose;
    Restore.Release();
    FParser.SetOmitBlank(true);
    FParser.SetOmitStringQuote(false);
    TExpressionNode* N = FieldNode(Name);
    if (Closed)
      Next();
    return N;
  }

  String DottedName() {
    String Name = FLexem;
    Next();
    while (IsSymbol(u".")) {
      Next();
      if (FCode != TokenIdent)
        Error();
      Name += u".";
      Name += FLexem;
      Next();
    }
    return Name;
  }

  static String Unquoted(const String& Text) {
    String Result;
    Result.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
      Result += Text[I];
      if (Text[I] == u'\'' && I + 1 < Text.size() && Text[I + 1] == u'\'')
        ++I;
    }
    return Result;
  }

  TExpressionNode* Argument() {
    switch (FCode) {
    case flOpen:
      return InList();
    case flMinus:
    case flPlus: {
      String Text = FLexem;
      Next();
      if (FCode != TokenNumber)
        Error();
      Text += FLexem;
      Extended X;
      if (!TryStrToFloat(Text, X))
        Error();
      Next();
      return ValueNode(Variant(static_cast<double>(X)));
    }
    case flBracketOpen:
      return BracketedName();
    case flTrue:
    case flFalse:
    case flNull: {
      Variant V = FCode == flNull ? Null() : Variant(FCode == flTrue);
      Next();
      return ValueNode(std::move(V));
    }
    case flLower:
    case flUpper: {
      const TExpressionType Case = FCode == flLower ? ntLower : ntUpper;
      Next();
      if (FCode != flOpen)
        Error();
      Next();
      TExpressionNode* Operand;
      if (FCode == TokenString) {
        Operand = ValueNode(Unquoted(FLexem));
        Next();
      } else if (FCode == TokenIdent) {
        Operand = FieldNode(DottedName());
      } else {
        Error();
      }
      if (FCode != flClose)
        Error();
      Next();
      Operand->LeftOperand = Node(Case);
      return Operand;
    }
    case TokenString: {
      TExpressionNode* N = ValueNode(Unquoted(FLexem));
      Next();
      return N;
    }
    case TokenNumber: {
      TExpressionNode* N = ValueNode(NumberValue(FLexem, FormatSettings));
      Next();
      return N;
    }
    case TokenIdent:
      return FieldNode(DottedName());
    default:
      Error();
    }
  }

  TCondition& FCondition;
  TBoolParser FParser;
  int FCode = TokenEnd;
  String FLexem;
  int FNesting = 0;
};

void TCondition::CreateExpression() {
  FreeExpression();
  if (IsBlankText(FText))
    return;
  auto Undo = ScopeExit([this] { FreeExpression(); });
  TExpressionBuilder Builder(*this);
  TExpressionNode* Root = Builder.Build();
  for (TExpressionNode* Node = FFirstAlloc; Node; Node = Node->NextAlloc)
    if (Node->NodeType == ntField && Node->FieldDesc &&
        Node->FieldDesc->FieldDescKind() == fdkCalculated)
      Root->UseCalculatedFields = true;
  FExpression = Root;
  Undo.Release();
}

TFilter::~TFilter() = default;

void TFilter::ExpressionError(int64_t Position) {
  throw EExpressionError(LoadResString(SIllegalFilterExpression), Position);
}

TConstraint::TConstraint(TData* Data, StringView Text, StringView ConstraintErrorMessage,
                         bool UseCreateExpression)
    : TCondition(Data, Text), FErrorMessage(ConstraintErrorMessage) {
  if (UseCreateExpression)
    CreateExpression();
}

TConstraint::~TConstraint() = default;

void TConstraint::ExpressionError(int64_t Position) {
  throw EExpressionError(LoadResString(SIllegalConstraintExpression), Position);
}

void TConstraint::CreateExpression() {
  FComplexConstraint = false;
  TCondition::CreateExpression();
}

void TConstraint::FreeExpression() {
  TCondition::FreeExpression();
  FComplexConstraint = false;
  FAlias.clear();
}

void TConstraint::EmptyConstraint() {
  FreeExpression();
  FErrorMessage.clear();
  FText.clear();
}

void TConstraint::UpdateConstraint(StringView Text, StringView ConstraintErrorMessage) {
  FText = Text;
  FErrorMessage = ConstraintErrorMessage;
  CreateExpression();
}

void TConstraint::ConstraintError() {
  throw EDatabaseError(FErrorMessage);
}

TFieldConstraint::TFieldConstraint(TData* Data, StringView Text, StringView ConstraintErrorMessage,
                                   TFieldDesc* Field, bool UseCreateExpression)
    : TConstraint(Data, Text, ConstraintErrorMessage, false), FField(Field) {
  if (UseCreateExpression)
    CreateExpression();
}

TFieldConstraint::~TFieldConstraint() = default;

TFieldDesc* TFieldConstraint::GetField(StringView FieldName) {
  if (TFieldDesc* Known = TCondition::GetField(FieldName)) {
    if (!FField || !AnsiSameText(FieldName, FField->Name()))
      FComplexConstraint = true;
    return Known;
  }
  if (FAlias.empty())
    FAlias = FieldName;
  return AnsiSameText(FieldName, FAlias) ? FField : nullptr;
}

void TFieldConstraint::EmptyConstraint() {
  TConstraint::EmptyConstraint();
  FField = nullptr;
}

void TFieldConstraint::UpdateConstraint(StringView Text, StringView ConstraintErrorMessage,
                                        TFieldDesc* Field) {
  FField = Field;
  TConstraint::UpdateConstraint(Text, ConstraintErrorMessage);
}

// ---------------------------------------------------------------------------
// LIKE

// Value units are UTF-16 code units, or bytes of ASCII text.
template <typename C>
static bool MatchLikeUnits(std::basic_string_view<C> Value, StringView Pattern,
                           bool NoPartialCompare) {
  size_t V = 0;
  size_t P = 0;
  size_t StarP = StringView::npos; // the pattern after the last "%" met
  size_t StarV = 0;                // the value position that "%" has reached
  const size_t PLen = Pattern.size();
  auto IsAny = [&](size_t I) {
    const Char Unit = Pattern[I];
    return Unit == u'%' || (Unit == u'*' && !(NoPartialCompare && I + 1 == PLen));
  };
  while (V < Value.size()) {
    if (P < PLen && IsAny(P)) {
      while (P < PLen && IsAny(P))
        ++P;
      if (P == PLen)
        return true; // a wildcard at the end takes the rest at once
      StarP = P;
      StarV = V;
      continue;
    }
    if (P < PLen) {
      size_t Len = 1;
      bool Match;
      if (Pattern[P] == u'\\' && P + 1 < PLen && Pattern[P + 1] == u'_') {
        Match = Value[V] == C('_');
        Len = 2;
      } else {
        Match = Pattern[P] == u'_' || Pattern[P] == static_cast<Char>(Value[V]);
      }
      if (Match) {
        P += Len;
        ++V;
        continue;
      }
    }
    if (StarP == StringView::npos)
      return false;
    P = StarP; // the last "%" takes one more character
    V = ++StarV;
  }
  while (P < PLen && IsAny(P))
    ++P;
  return P == PLen;
}

bool MatchLike(StringView Value, StringView Pattern, bool NoPartialCompare) {
  return MatchLikeUnits(Value, Pattern, NoPartialCompare);
}

// ---------------------------------------------------------------------------
// Evaluation

static bool IsFieldOf(const TExpressionNode* Node, std::initializer_list<uint16_t> Codes) {
  if (Node->NodeType != ntField || !Node->FieldDesc)
    return false;
  for (uint16_t Code : Codes)
    if (Node->FieldDesc->DataType() == Code)
      return true;
  return false;
}

// A string Variant as a date-time: the locale's format, else the Variant rules.
static Variant AsDateValue(const Variant& V) {
  if (!VarIsStr(V))
    return V;
  TDateTime Date;
  if (TryStrToDateTime(V.AsString(), Date))
    return Variant::FromDate(Date);
  return Variant::FromDate(V.AsDateTime());
}

static Variant UpperValue(const Variant& V) {
  if (VarIsStr(V))
    return Variant(AnsiUpperCase(V.AsString()));
  if (VarIsArray(V) && (VarType(V) & varTypeMask) == varVariant) {
    Variant Copy = V;
    for (int I = VarArrayLowBound(Copy, 1); I <= VarArrayHighBound(Copy, 1); ++I) {
      const Variant Item = VarArrayGet(Copy, I);
      if (VarIsStr(Item))
        VarArrayPut(Copy, Variant(AnsiUpperCase(Item.AsString())), I);
    }
    return Copy;
  }
  return V;
}

static bool IsNumericVariant(const Variant& V) {
  return VarIsNumeric(V) || VarType(V) == varUInt64;
}

Variant TData::OperandValue(TExpressionNode* Node, TFieldDesc* ConstraintField, void* ValuePtr) {
  Variant Value;
  if (Node->NodeType == ntField) {
    if (ValuePtr && Node->FieldDesc == ConstraintField) {
      GetMappedFieldAsVariant(Node->FieldDesc, ValuePtr, Value, FFilterUseRollBack,
                              /*FlatRecBuf=*/true);
    } else {
      if (!FFilterRecBuf)
        throw EDatabaseError(LoadResString(SNoRecordToEvaluate));
      GetMappedFieldAsVariant(Node->FieldDesc, FFilterRecBuf, Value, FFilterUseRollBack);
    }
  } else {
    Value = Node->Value;
  }
  if (Node->LeftOperand && !VarIsNull(Value) && VarIsStr(Value)) {
    if (Node->LeftOperand->NodeType == ntLower)
      Value = Variant(AnsiLowerCase(Value.AsString()));
    else if (Node->LeftOperand->NodeType == ntUpper)
      Value = Variant(AnsiUpperCase(Value.AsString()));
  }
  return Value;
}

// Fast paths for the common comparisons, with the same answers as the
// general one: a field read in place (top-level, of its own mapped type,
// not the constrained value, no LOWER or UPPER) against a constant. Numbers
// of fixed width against numeric constants, and 8-bit text of ASCII
// characters against a text constant matched as LIKE; anything else (a
// null value, other kinds, case-insensitive filtering) takes the general
// path. Result is the comparison's outcome before any negation.
static bool IsIntegerCode(uint16_t DataType) {
  return DataType >= dtInt8 && DataType <= dtUInt32;
}

static bool IsFloatCode(uint16_t DataType) {
  return DataType == dtSingle || DataType == dtFloat || DataType == dtCurrency;
}

static int64_t ReadInteger(const uint8_t* Buf, uint16_t DataType) {
  switch (DataType) {
  case dtInt8: {
    int8_t V;
    std::memcpy(&V, Buf, 1);
    return V;
  }
  case dtInt16: {
    int16_t V;
    std::memcpy(&V, Buf, 2);
    return V;
  }
  case dtInt32: {
    int32_t V;
    std::memcpy(&V, Buf, 4);
    return V;
  }
  case dtInt64: {
    int64_t V;
    std::memcpy(&V, Buf, 8);
    return V;
  }
  case dtUInt8:
    return Buf[0];
  case dtUInt16: {
    uint16_t V;
    std::memcpy(&V, Buf, 2);
    return V;
  }
  default: {
    uint32_t V;
    std::memcpy(&V, Buf, 4);
    return V;
  }
  }
}

static double ReadFloat(const uint8_t* Buf, uint16_t DataType) {
  if (DataType == dtSingle) {
    float V;
    std::memcpy(&V, Buf, 4);
    return V;
  }
  double V;
  std::memcpy(&V, Buf, 8);
  return V;
}

template <typename T>
static bool Relate(TExpressionType Type, T A, T B) {
  switch (Type) {
  case ntEqual:
  case ntNoEqual:
    return A == B;
  case ntMore:
    return A > B;
  case ntLess:
    return A < B;
  case ntMoreEqual:
    return A >= B;
  default:
    return A <= B;
  }
}

bool TData::FastComparison(TExpressionNode* Node, TFieldDesc* ConstraintField, void* ValuePtr,
                           bool& Result) {
  const TExpressionNode* LeftNode = Node->LeftOperand;
  const TExpressionNode* RightNode = Node->RightOperand;
  if (LeftNode->NodeType != ntField || RightNode->NodeType != ntValue || LeftNode->LeftOperand ||
      RightNode->LeftOperand || !FFilterRecBuf)
    return false;
  TFieldDesc* Field = LeftNode->FieldDesc;
  if (!Field || Field->HasParent() || (ValuePtr && Field == ConstraintField) ||
      Field->MappedDataType() != Field->DataType() || Field->FieldDescKind() == fdkCalculated)
    return false;
  if (*IndicatorPtr(Field, FFilterRecBuf) != 0)
    return false; // null: the general path
  const uint8_t* Buf = static_cast<const uint8_t*>(FFilterRecBuf) + Field->Offset();
  const uint16_t DataType = Field->DataType();
  const TExpressionType Type = Node->NodeType;
  const auto Kind = RightNode->ConstantKind;
  const bool Ordering = Type <= ntNoEqual;
  if (Ordering && IsIntegerCode(DataType) && Kind == TExpressionNode::ckInteger) {
    Result = Relate(Type, ReadInteger(Buf, DataType), RightNode->IntegerConstant);
    return true;
  }
  if (Ordering && IsFloatCode(DataType) &&
      (Kind == TExpressionNode::ckInteger || Kind == TExpressionNode::ckFloat)) {
    const double A = ReadFloat(Buf, DataType);
    const double B = RightNode->FloatConstant;
    if ((Type == ntEqual || Type == ntNoEqual) && DoubleCompareEpsilon > 0)
      Result = std::fabs(A - B) <= DoubleCompareEpsilon;
    else
      Result = Relate(Type, A, B);
    return true;
  }
  const String* Pattern =
      Kind == TExpressionNode::ckText ? RightNode->Value.StringValue() : nullptr;
  const bool Like = Type == ntLike || Type == ntNotLike;
  if (DataType == dtAStr && Pattern && !FFilterCaseInsensitive &&
      (Like || ((Type == ntEqual || Type == ntNoEqual) && !FFilterNoPartialCompare))) {
    const auto* Text = reinterpret_cast<const char*>(Buf);
    size_t Len = strnlen(Text, Field->Length());
    for (size_t I = 0; I < Len; ++I)
      if (static_cast<uint8_t>(Text[I]) >= 0x80)
        return false; // the code page decides: the general path
    if (Field->Fixed() ? FTrimFixedChar : FTrimVarChar)
      while (Len > 0 && Text[Len - 1] == ' ')
        --Len;
    Result = MatchLikeUnits(std::string_view(Text, Len), *Pattern, FFilterNoPartialCompare);
    return true;
  }
  return false;
}

bool TData::EvalComparison(TExpressionNode* Node, TFieldDesc* ConstraintField, void* ValuePtr) {
  TExpressionNode* LeftNode = Node->LeftOperand;
  TExpressionNode* RightNode = Node->RightOperand;
  RENOVO_ASSERT(LeftNode && RightNode);
  if (bool Fast; FastComparison(Node, ConstraintField, ValuePtr, Fast)) {
    const TExpressionType Type = Node->NodeType;
    return Type == ntNoEqual || Type == ntNotLike ? !Fast : Fast;
  }
  Variant Left = OperandValue(LeftNode, ConstraintField, ValuePtr);
  Variant Right = OperandValue(RightNode, ConstraintField, ValuePtr);
  if (IsFieldOf(LeftNode, {dtDate, dtTime, dtDateTime}))
    Right = AsDateValue(Right);
  if (IsFieldOf(RightNode, {dtDate, dtTime, dtDateTime}))
    Left = AsDateValue(Left);
  if (FFilterCaseInsensitive) {
    Left = UpperValue(Left);
    Right = UpperValue(Right);
  }
  const TExpressionType Type = Node->NodeType;
  switch (Type) {
  case ntMore:
  case ntLess:
  case ntMoreEqual:
  case ntLessEqual: {
    if (VarIsNull(Left) || VarIsNull(Right))
      return false;
    const TVariantRelationship R = VarCompareValue(Left, Right);
    switch (Type) {
    case ntMore:
      return R == vrGreaterThan;
    case ntLess:
      return R == vrLessThan;
    case ntMoreEqual:
      return R == vrGreaterThan || R == vrEqual;
    default:
      return R == vrLessThan || R == vrEqual;
    }
  }
  default:
    break;
  }

  const bool IsLike = Type == ntLike || Type == ntNotLike;
  const bool IsFloatField = IsFieldOf(LeftNode, {dtSingle, dtFloat, dtCurrency}) ||
                            IsFieldOf(RightNode, {dtSingle, dtFloat, dtCurrency});
  const bool IsBoolField = IsFieldOf(LeftNode, {dtBool}) || IsFieldOf(RightNode, {dtBool});
  // "=" matches LIKE wildcards unless partial compare is off, and a Null
  // (the text "") matches an empty string: IS NULL holds for empty strings.
  auto Matches = [&](const Variant& Candidate) {
    if ((!FFilterNoPartialCompare || IsLike) &&
        (VarIsStr(Left) || (VarIsStr(Candidate) && Type != ntEqual)))
      return MatchLike(VarToStr(Left), VarToStr(Candidate), FFilterNoPartialCompare);
    if (IsFloatField && DoubleCompareEpsilon > 0 && IsNumericVariant(Left) &&
        IsNumericVariant(Candidate))
      return std::fabs(Left.AsDouble() - Candidate.AsDouble()) <= DoubleCompareEpsilon;
    if (IsBoolField && !VarIsNull(Left) && !VarIsNull(Candidate))
      return Left.AsBoolean() == Candidate.AsBoolean();
    return VarCompareValue(Left, Candidate) == vrEqual;
  };
  bool Found = false;
  if ((Type == ntIn || Type == ntNotIn) && VarIsArray(Right)) {
    for (int I = VarArrayLowBound(Right, 1); I <= VarArrayHighBound(Right, 1) && !Found; ++I)
      Found = Matches(VarArrayGet(Right, I));
  } else {
    Found = Matches(Right);
  }
  const bool Negated = Type == ntNoEqual || Type == ntNotLike || Type == ntNotIn;
  return Negated ? !Found : Found;
}

bool TData::Eval(TExpressionNode* Node, TFieldDesc* ConstraintField, void* ValuePtr) {
  RENOVO_ASSERT(Node != nullptr);
  switch (Node->NodeType) {
  case ntAnd:
  case ntOr: {
    // A chain of one operator, left-deep, walked without recursion.
    const TExpressionType Type = Node->NodeType;
    const bool Stop = Type == ntOr; // the value that decides the chain
    // The right operands from the top down; a short chain needs no heap.
    TExpressionNode* Few[16];
    std::vector<TExpressionNode*> Many;
    size_t Count = 0;
    TExpressionNode* Leftmost = Node;
    for (; Leftmost->NodeType == Type; Leftmost = Leftmost->LeftOperand) {
      if (Count < std::size(Few)) {
        Few[Count] = Leftmost->RightOperand;
      } else {
        if (Many.empty())
          Many.assign(Few, Few + Count);
        Many.push_back(Leftmost->RightOperand);
      }
      ++Count;
    }
    TExpressionNode* const* Rights = Many.empty() ? Few : Many.data();
    if (Eval(Leftmost, ConstraintField, ValuePtr) == Stop)
      return Stop;
    for (size_t I = Count; I-- > 0;)
      if (Eval(Rights[I], ConstraintField, ValuePtr) == Stop)
        return Stop;
    return !Stop;
  }
  case ntNot:
    return !Eval(Node->LeftOperand, ConstraintField, ValuePtr);
  case ntTrue:
    return true;
  case ntFalse:
    return false;
  case ntEqual:
  case ntMore:
  case ntLess:
  case ntMoreEqual:
  case ntLessEqual:
  case ntNoEqual:
  case ntLike:
  case ntNotLike:
  case ntIn:
  case ntNotIn:
    return EvalComparison(Node, ConstraintField, ValuePtr);
  default:
    AssertionFailed(nullptr, __FILE__, __LINE__);
  }
}

void TData::CheckConstraint(TFieldDesc* Field, void* RecBuf, void* ValuePtr,
                            TFieldConstraint* FieldConstraint) {
  FFilterRecBuf = RecBuf;
  if (FieldConstraint->Expression() && !Eval(FieldConstraint->Expression(), Field, ValuePtr))
    FieldConstraint->ConstraintError();
}

void TData::CheckConstraints(void* RecBuf, TCRObjectList* Constraints) {
  for (int I = 0; I < Constraints->Count(); ++I) {
    auto* Constraint = static_cast<TConstraint*>(static_cast<TObject*>(Constraints->Items(I)));
    if (!Constraint || !Constraint->Expression())
      continue;
    FFilterRecBuf = RecBuf;
    if (!Eval(Constraint->Expression(), nullptr, nullptr))
      Constraint->ConstraintError();
  }
}

static TFilter* FilterOf(const std::unique_ptr<TObject>& Condition) {
  return static_cast<TFilter*>(Condition.get());
}

void TData::SetFilterText(StringView Value) {
  if (!FFilterCondition)
    FFilterCondition = std::make_unique<TFilter>(this, Value);
  TFilter* Filter = FilterOf(FFilterCondition);
  Filter->SetText(Value);
  if (FActive)
    Filter->CreateExpression();
}

String TData::GetFilterText() const {
  return FFilterCondition ? FilterOf(FFilterCondition)->Text() : String();
}

TExpressionNode* TData::FilterExpression() const {
  return FFilterCondition ? FilterOf(FFilterCondition)->Expression() : nullptr;
}

bool TData::HasFilterText() const {
  return FFilterCondition && !IsBlankText(FilterOf(FFilterCondition)->Text());
}

void TData::BuildFilterExpression() {
  FilterOf(FFilterCondition)->CreateExpression();
}

void TData::FreeFilterExpression() {
  if (FFilterCondition)
    FilterOf(FFilterCondition)->FreeExpression();
}

} // namespace renovo
