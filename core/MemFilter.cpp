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

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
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

// A tree compiled for evaluation: one step per comparison, each with the
// steps to go to on true and on false (AND and OR become short-circuit
// jumps, NOT swaps the two, TRUE and FALSE are jumps). A comparison of a
// field read in place with a constant carries its field's offset, null
// indicator and typed constant; any other comparison, and one of these
// that meets a null or a value it does not read itself, is answered by the
// general path. The steps run in the order the tree's walk would visit
// them, so the same comparisons run and the same errors are raised.
struct TPlanStep;
struct TPlanSettings {
  bool CaseInsensitive;
  bool NoPartialCompare;
  bool TrimFixedChar;
  bool TrimVarChar;
};
// A typed test of a value that is not null: the outcome, or -1 to leave the
// comparison to the general path.
using TStepTest = int (*)(const TPlanStep& Step, const uint8_t* Buf, const TPlanSettings& Settings);

// How a step tests its value: the commonest tests are written out in the
// plan's run, the others called through the step's Test.
enum TStepKind : uint8_t {
  skGeneral,    // the general path
  skCall,       // Test
  skInt32,      // a 32-bit integer in [Low, High] (or outside it)
  skInteger,    // another integer width (DataType), the same range
  skDouble,     // a double compared by Op with FloatConstant
  skTextPrefix, // 8-bit text that starts with Prefix
};

struct TPlanStep {
  TStepKind Kind = skGeneral;
  TStepTest Test = nullptr;     // of skCall
  TExpressionType Op = ntEqual; // of a double: the comparison
  uint16_t DataType = 0;
  // Of an integer: the values in [Low, High] give Inside, the others its
  // negation (the order mask as a range).
  bool Inside = true;
  int64_t Low = 0;
  int64_t High = 0;
  // Of a float: bit N set when the outcome is true for order N (0 less,
  // 1 equal, 2 greater, 3 unordered: a NaN).
  uint8_t OrderMask = 0;
  bool EqualityTest = false; // "=" or "<>": the float tolerance applies
  // "<>" and NOT LIKE, for text and the float tolerance (OrderMask holds
  // the negation already).
  bool Negated = false;
  bool Like = false; // LIKE or NOT LIKE, else "=" or "<>" on text
  bool Fixed = false;
  uint16_t Length = 0;
  int32_t Next[2] = {};     // the step after false, after true; or PlanFalse / PlanTrue
  int32_t Offset = 0;       // of the value in the record
  int32_t IndicatorPos = 0; // of the null indicator in the record
  double FloatConstant = 0;
  TFieldDesc* Field = nullptr;
  TExpressionNode* Node = nullptr; // the comparison, for the general path
  const String* Pattern = nullptr; // text: the LIKE pattern (the node's own)
  bool PrefixOnly = false;         // the pattern is Prefix and a final "%"
  std::string Prefix;              // ASCII text the value starts with
};

// The typed predicate: the plan's steps again, each a test of a value read
// in place from the record layout, small and of a kind that says all of its
// test (no settings, no calls), for plans whose every step is one. It
// answers a record whose tested values are not null and plain (ASCII where
// text is tested) and declines any other; the plan then runs for that
// record. Both give the same answers: the predicate runs the same tests on
// the same values, and none of its tests has effects.
enum TTermKind : uint8_t {
  tkInt32,           // a 32-bit integer: (Value - A) <= B as unsigned (the range), == Inside
  tkInteger,         // another integer width (DataType), the same
  tkDoubleLess,      // a double against the constant (A's bits)
  tkDoubleLessEqual, //
  tkDoubleMore,      //
  tkDoubleMoreEqual, //
  tkDoubleEqual,     // "=" and "<>" (Inside false), with the tolerance
  tkPrefix,          // 8-bit text whose first bytes under the mask B are those of A
  // Of a conjunction (Fixed) only, where the integers' Inside is folded into
  // their range (a range's complement is one too, wrapping round):
  tkEquals,   // a double equal to the constant, == Inside (the tolerance declined)
  tkNoPrefix, // a prefix that must not match (NOT LIKE)
};

struct TTypedTerm {
  TTermKind Kind = tkInt32;
  bool Inside = true; // of a range or an equality: the outcome inside; of a prefix: on a match
  uint16_t DataType = 0;
  int32_t IndicatorPos = 0;
  int32_t Offset = 0;
  int32_t Next[2] = {}; // as the step's
  uint64_t A = 0;
  uint64_t B = 0;
  // Of a prefix in a conjunction: the high bits of the bytes under B. A
  // value with one of them set differs from the (ASCII) prefix, maybe
  // first there, where the code page decides: declined.
  uint64_t C = 0;
};

// The most terms of an AND chain that gets a run of its own.
constexpr size_t MaxFixedTerms = 3;

class TEvalPlan {
public:
  static constexpr int32_t PlanTrue = -1;
  static constexpr int32_t PlanFalse = -2;
  std::vector<TPlanStep> Steps;
  int32_t Entry = PlanTrue;
  // The typed predicate (Terms[I] is Steps[I]); empty when some step is not
  // one of its kinds. TextTerms: some term tests text, which the filter's
  // case-insensitive and no-partial-compare settings leave to the plan.
  std::vector<TTypedTerm> Terms;
  bool TextTerms = false;
  // A plan of one AND chain of at most MaxFixedTerms terms: the terms (in
  // any order, they have no effects; sorted by kind, "=" and "<>" on doubles
  // as tkEquals) tested without branches by Fixed, a run
  // made for their kinds, which declines to the plan; their null indicators
  // by one 8-byte read at IndicatorStart under IndicatorMask. Fixed is
  // nullptr otherwise.
  // The conjunction's terms and indicators lie in the plan itself, so that
  // the run reads them without a further pointer.
  using TGeneral = TExpressionNode::TGeneral;
  decltype(TExpressionNode::Run) Fixed = nullptr;
  int32_t IndicatorStart = 0;
  uint64_t IndicatorMask = 0;
  TTypedTerm Conjunction[MaxFixedTerms];
};

static std::unique_ptr<TEvalPlan> CompilePlan(TExpressionNode* Root, const TData& Data);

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
  FPlan.reset();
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
  FPlan = CompilePlan(Root, *FData);
  Root->Plan = FPlan.get();
  if (FPlan)
    Root->Run = FPlan->Fixed;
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

bool TData::EvalComparison(TExpressionNode* Node, TFieldDesc* ConstraintField, void* ValuePtr) {
  TExpressionNode* LeftNode = Node->LeftOperand;
  TExpressionNode* RightNode = Node->RightOperand;
  RENOVO_ASSERT(LeftNode && RightNode);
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

// The node types TData::EvalComparison answers.
static bool IsComparison(TExpressionType Type) {
  return Type <= ntNoEqual || Type == ntLike || Type == ntNotLike || Type == ntIn ||
         Type == ntNotIn;
}

static bool IsIntegerCode(uint16_t DataType) {
  return DataType >= dtInt8 && DataType <= dtUInt32;
}

static bool IsFloatCode(uint16_t DataType) {
  return DataType == dtSingle || DataType == dtFloat || DataType == dtCurrency;
}

// Typed tests

template <typename T>
static T ReadAs(const uint8_t* Buf) {
  T Value;
  std::memcpy(&Value, Buf, sizeof(T));
  return Value;
}

// Whether the order of A and B is one the step's mask holds; without
// branches, as the outcome is data the predictor cannot guess.
template <typename T>
static int InOrder(const TPlanStep& Step, T A, T B) {
  const unsigned Less = A < B;
  const unsigned Equal = A == B;
  const unsigned Greater = A > B;
  const unsigned Unordered = (Less | Equal | Greater) ^ 1U;
  const unsigned Order = Less | (Equal << 1) | (Greater << 2) | (Unordered << 3);
  return (Order & Step.OrderMask) != 0 ? 1 : 0;
}

template <typename T>
static int FloatTest(const TPlanStep& Step, const uint8_t* Buf, const TPlanSettings&) {
  const double A = ReadAs<T>(Buf);
  if (Step.EqualityTest && DoubleCompareEpsilon > 0)
    return (std::fabs(A - Step.FloatConstant) <= DoubleCompareEpsilon) != Step.Negated ? 1 : 0;
  return InOrder(Step, A, Step.FloatConstant);
}

// 8-bit text that starts with the step's ASCII prefix; the same settings
// as TextTest go to the general path. Characters before the first that is
// not ASCII read the same in any code page; the prefix holds no space, so
// trimming cannot reach it.
static int PrefixTest(const TPlanStep& Step, const uint8_t* Buf, const TData& Data) {
  if (Data.FilterCaseInsensitive() || (!Step.Like && Data.FilterNoPartialCompare()))
    return -1;
  const size_t PrefixLen = Step.Prefix.size();
  if (PrefixLen > Step.Length)
    return Step.Negated ? 1 : 0;
  const char* Prefix = Step.Prefix.data();
  bool Result = true;
  for (size_t I = 0; I < PrefixLen && Result; ++I) {
    const uint8_t Unit = Buf[I];
    if (Unit >= 0x80)
      return -1;
    Result = Unit == static_cast<uint8_t>(Prefix[I]); // a mismatch or the value's end
  }
  return Result != Step.Negated ? 1 : 0;
}

// 8-bit text matched as LIKE (a pattern other than a prefix). Text with
// other than ASCII characters is left to the general path (the code page
// decides), and so are the settings this test does not follow.
static int TextTest(const TPlanStep& Step, const uint8_t* Buf, const TPlanSettings& Settings) {
  if (Settings.CaseInsensitive || (!Step.Like && Settings.NoPartialCompare))
    return -1;
  const auto* Text = reinterpret_cast<const char*>(Buf);
  size_t Len = strnlen(Text, Step.Length);
  for (size_t I = 0; I < Len; ++I)
    if (static_cast<uint8_t>(Text[I]) >= 0x80)
      return -1;
  if (Step.Fixed ? Settings.TrimFixedChar : Settings.TrimVarChar)
    while (Len > 0 && Text[Len - 1] == ' ')
      --Len;
  const bool Result =
      MatchLikeUnits(std::string_view(Text, Len), *Step.Pattern, Settings.NoPartialCompare);
  return Result != Step.Negated ? 1 : 0;
}

// Compiling a tree into a plan.
namespace {

class TPlanCompiler {
public:
  explicit TPlanCompiler(const TData& Data) : FData(Data) {}

  // The entry of Node's steps that go to OnTrue or OnFalse; false when the
  // tree holds a node the plan does not know (the tree is walked then).
  bool Compile(TExpressionNode* Node, int32_t OnTrue, int32_t OnFalse, int32_t& Entry) {
    switch (Node->NodeType) {
    case ntTrue:
      Entry = OnTrue;
      return true;
    case ntFalse:
      Entry = OnFalse;
      return true;
    case ntNot:
      return Node->LeftOperand && Compile(Node->LeftOperand, OnFalse, OnTrue, Entry);
    case ntAnd:
    case ntOr: {
      // A left-deep chain of one operator, by a loop: the operands from the
      // last, each going on to the one after it.
      const TExpressionType Type = Node->NodeType;
      std::vector<TExpressionNode*> Operands;
      TExpressionNode* Leftmost = Node;
      for (; Leftmost->NodeType == Type; Leftmost = Leftmost->LeftOperand)
        Operands.push_back(Leftmost->RightOperand);
      Operands.push_back(Leftmost); // now last to first
      int32_t Next = Type == ntAnd ? OnTrue : OnFalse;
      for (TExpressionNode* Operand : Operands) {
        const bool Done = Type == ntAnd ? Compile(Operand, Next, OnFalse, Next)
                                        : Compile(Operand, OnTrue, Next, Next);
        if (!Done)
          return false;
      }
      Entry = Next;
      return true;
    }
    default: {
      if (!IsComparison(Node->NodeType) || !Node->LeftOperand || !Node->RightOperand)
        return false;
      TPlanStep Step = Comparison(Node);
      Step.Next[0] = OnFalse;
      Step.Next[1] = OnTrue;
      Entry = static_cast<int32_t>(Plan->Steps.size());
      Plan->Steps.push_back(std::move(Step));
      return true;
    }
    }
  }

  std::unique_ptr<TEvalPlan> Plan = std::make_unique<TEvalPlan>();

private:
  // The step of a comparison: typed when it is a field read in place (at
  // the top level, of its own mapped type, not calculated, no LOWER or
  // UPPER) against a constant of a kind the field's type answers: numbers
  // of fixed width against numeric constants, 8-bit text against a text
  // pattern for LIKE and for "=" with partial compare.
  TPlanStep Comparison(TExpressionNode* Node) const {
    TPlanStep Step;
    Step.Node = Node;
    Step.Negated = Node->NodeType == ntNoEqual || Node->NodeType == ntNotLike;
    const TExpressionNode* LeftNode = Node->LeftOperand;
    const TExpressionNode* RightNode = Node->RightOperand;
    if (LeftNode->NodeType != ntField || RightNode->NodeType != ntValue || LeftNode->LeftOperand ||
        RightNode->LeftOperand)
      return Step;
    TFieldDesc* Field = LeftNode->FieldDesc;
    if (!Field || Field->HasParent() || Field->MappedDataType() != Field->DataType() ||
        Field->FieldDescKind() == fdkCalculated)
      return Step;
    Step.Field = Field;
    Step.Length = Field->Length();
    Step.Fixed = Field->Fixed();
    Step.Offset = Field->Offset();
    Step.IndicatorPos = FData.DataSize() + Field->FieldNo() - 1;
    const TExpressionType Type = Node->NodeType;
    const auto Kind = RightNode->ConstantKind;
    const uint16_t DataType = Field->DataType();
    Step.EqualityTest = Type == ntEqual || Type == ntNoEqual;
    switch (Type) {
    case ntMore:
      Step.OrderMask = 4;
      break;
    case ntLess:
      Step.OrderMask = 1;
      break;
    case ntMoreEqual:
      Step.OrderMask = 6;
      break;
    case ntLessEqual:
      Step.OrderMask = 3;
      break;
    default:
      Step.OrderMask = 2; // "=", and "<>" negated
      break;
    }
    if (Type == ntNoEqual)
      Step.OrderMask ^= 0xF; // the order masks hold the negation
    const bool Ordering = Type <= ntNoEqual;
    if (Ordering && IsIntegerCode(DataType) && Kind == TExpressionNode::ckInteger) {
      Step.Kind = DataType == dtInt32 ? skInt32 : skInteger;
      Step.DataType = DataType;
      SetIntegerRange(Step, Type, RightNode->IntegerConstant);
    } else if (Ordering && IsFloatCode(DataType) &&
               (Kind == TExpressionNode::ckInteger || Kind == TExpressionNode::ckFloat)) {
      // dtCurrency is held as a double.
      if (DataType == dtSingle) {
        Step.Test = FloatTest<float>;
        Step.Kind = skCall;
      } else {
        Step.Kind = skDouble;
      }
      Step.Op = Type;
      Step.FloatConstant = RightNode->FloatConstant;
    } else if (DataType == dtAStr && Kind == TExpressionNode::ckText &&
               RightNode->Value.StringValue() &&
               (Type == ntLike || Type == ntNotLike || Step.EqualityTest)) {
      Step.Like = Type == ntLike || Type == ntNotLike;
      Step.Pattern = RightNode->Value.StringValue();
      Step.PrefixOnly = IsPrefixPattern(*Step.Pattern, Step.Prefix);
      Step.Kind = Step.PrefixOnly ? skTextPrefix : skCall;
      if (!Step.PrefixOnly)
        Step.Test = TextTest;
    }
    return Step;
  }

  // The integers an ordering holds for, as a range: empty ones (above the
  // largest value, below the smallest) as everything outside the full range.
  static void SetIntegerRange(TPlanStep& Step, TExpressionType Type, int64_t Constant) {
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    Step.Inside = true;
    Step.Low = Min;
    Step.High = Max;
    switch (Type) {
    case ntEqual:
    case ntNoEqual:
      Step.Low = Step.High = Constant;
      Step.Inside = Type == ntEqual;
      break;
    case ntMore:
      if (Constant == Max)
        Step.Inside = false;
      else
        Step.Low = Constant + 1;
      break;
    case ntMoreEqual:
      Step.Low = Constant;
      break;
    case ntLess:
      if (Constant == Min)
        Step.Inside = false;
      else
        Step.High = Constant - 1;
      break;
    default: // ntLessEqual
      Step.High = Constant;
      break;
    }
  }

  // A pattern of ASCII characters without wildcards but one "%" at its end
  // matches exactly the values that start with those characters (no NUL,
  // which ends a value, and no space, which trimming may take).
  static bool IsPrefixPattern(const String& Pattern, std::string& Prefix) {
    if (Pattern.empty() || Pattern.back() != u'%')
      return false;
    for (size_t I = 0; I + 1 < Pattern.size(); ++I) {
      const Char Unit = Pattern[I];
      if (Unit == 0 || Unit >= 0x80 || Unit == u'%' || Unit == u'*' || Unit == u'_' ||
          Unit == u'\\' || Unit == u' ')
        return false;
      Prefix.push_back(static_cast<char>(Unit));
    }
    return true;
  }

  const TData& FData;
};

} // namespace

// One term of a conjunction on the record Rec, without branches: Pass
// falls to false when it fails, Decline rises when the run cannot answer.
// Every instruction counts here: a term is a handful of them.
template <TTermKind Kind>
static inline void FixedTerm(const TTypedTerm& Term, const uint8_t* Rec, bool& Pass,
                             bool& Decline) {
  const uint8_t* Value = Rec + Term.Offset;
  if constexpr (Kind == tkInt32) {
    Pass &= static_cast<uint64_t>(int64_t{ReadAs<int32_t>(Value)}) - Term.A <= Term.B;
  } else if constexpr (Kind == tkInteger) {
    Pass &= static_cast<uint64_t>(ReadStoredInteger(Value, Term.DataType)) - Term.A <= Term.B;
  } else if constexpr (Kind == tkDoubleLess) {
    Pass &= ReadAs<double>(Value) < std::bit_cast<double>(Term.A);
  } else if constexpr (Kind == tkDoubleLessEqual) {
    Pass &= ReadAs<double>(Value) <= std::bit_cast<double>(Term.A);
  } else if constexpr (Kind == tkDoubleMore) {
    Pass &= ReadAs<double>(Value) > std::bit_cast<double>(Term.A);
  } else if constexpr (Kind == tkDoubleMoreEqual) {
    Pass &= ReadAs<double>(Value) >= std::bit_cast<double>(Term.A);
  } else if constexpr (Kind == tkEquals) {
    Pass &= (ReadAs<double>(Value) == std::bit_cast<double>(Term.A)) == Term.Inside;
    Decline |= DoubleCompareEpsilon > 0; // the tolerance: the plan
  } else {                               // tkPrefix, tkNoPrefix
    const uint64_t Word = ReadAs<uint64_t>(Value);
    Decline |= (Word & Term.C) != 0;
    Pass &= (((Word ^ Term.A) & Term.B) == 0) == (Kind == tkPrefix);
  }
}

[[gnu::noinline]] static bool EvalPlanOrTree(TData& Data, TExpressionNode* Node,
                                             TFieldDesc* ConstraintField, void* ValuePtr,
                                             const void* FilterRecBuf, TEvalPlan::TGeneral General);

// The conjunction of terms of the kinds Kinds (in that order) on a filter's
// record; a record it declines (a null, text the code page decides, the
// text settings it does not follow), and a constraint's value, go to the
// plan. The root's entry: it makes its own checks, and Eval none.
template <TTermKind... Kinds>
static bool EvalFixed(TData& Data, TExpressionNode* Node, TFieldDesc* ConstraintField,
                      void* ValuePtr, TEvalPlan::TGeneral General) {
  const auto* Rec = static_cast<const uint8_t*>(Data.FilterRecBuf());
  if (ValuePtr || !Rec)
    return EvalPlanOrTree(Data, Node, ConstraintField, ValuePtr, Rec, General);
  const TEvalPlan& Plan = *Node->Plan;
  // Declined before any value is read: fewer values live at once.
  bool Decline = (ReadAs<uint64_t>(Rec + Plan.IndicatorStart) & Plan.IndicatorMask) != 0;
  if constexpr (((Kinds == tkPrefix || Kinds == tkNoPrefix) || ...)) {
    Decline |= Data.FilterCaseInsensitive();
    Decline |= Data.FilterNoPartialCompare();
  }
  if (!Decline) {
    const TTypedTerm* Term = Plan.Conjunction;
    bool Pass = true;
    (FixedTerm<Kinds>(*Term++, Rec, Pass, Decline), ...);
    if (!Decline)
      return Pass;
  }
  return EvalPlanOrTree(Data, Node, ConstraintField, nullptr, Rec, General);
}

// The run for a conjunction of Count terms of the kinds at Kinds (after
// Chosen), which ascend (runs are made for ascending kinds only); nullptr
// for a kind no run is made for.
template <TTermKind... Chosen>
static auto PickFixed(const TTermKind* Kinds, int Count) -> decltype(TEvalPlan::Fixed);

template <TTermKind Next, TTermKind... Chosen>
static auto PickNext(const TTermKind* Kinds, int Count) -> decltype(TEvalPlan::Fixed) {
  if constexpr (((Chosen <= Next) && ...))
    return PickFixed<Chosen..., Next>(Kinds + 1, Count - 1);
  return nullptr;
}

template <TTermKind... Chosen>
static auto PickFixed(const TTermKind* Kinds, int Count) -> decltype(TEvalPlan::Fixed) {
  if (Count == 0)
    return &EvalFixed<Chosen...>;
  if constexpr (sizeof...(Chosen) < MaxFixedTerms) {
    switch (Kinds[0]) {
    case tkInt32:
      return PickNext<tkInt32, Chosen...>(Kinds, Count);
    case tkInteger:
      return PickNext<tkInteger, Chosen...>(Kinds, Count);
    case tkPrefix:
      return PickNext<tkPrefix, Chosen...>(Kinds, Count);
    case tkNoPrefix:
      return PickNext<tkNoPrefix, Chosen...>(Kinds, Count);
    case tkDoubleLess:
      return PickNext<tkDoubleLess, Chosen...>(Kinds, Count);
    case tkDoubleLessEqual:
      return PickNext<tkDoubleLessEqual, Chosen...>(Kinds, Count);
    case tkDoubleMore:
      return PickNext<tkDoubleMore, Chosen...>(Kinds, Count);
    case tkDoubleMoreEqual:
      return PickNext<tkDoubleMoreEqual, Chosen...>(Kinds, Count);
    case tkEquals:
      return PickNext<tkEquals, Chosen...>(Kinds, Count);
    default:
      break;
    }
  }
  return nullptr;
}

// Fills the plan's conjunction when its terms form one AND chain (each
// going on to another when true, to false when false, all of them visited)
// whose null indicators lie within 8 bytes of the record.
static void SetConjunction(TEvalPlan& Plan, int RecordSize) {
  if (Plan.Terms.empty() || RecordSize < 8)
    return;
  std::vector<TTypedTerm> Chain;
  int32_t Low = INT32_MAX;
  int32_t High = -1;
  for (int32_t At = Plan.Entry; At != TEvalPlan::PlanTrue; At = Plan.Terms[At].Next[1]) {
    const TTypedTerm& Term = Plan.Terms[At];
    if (At < 0 || Term.Next[0] != TEvalPlan::PlanFalse || Chain.size() == Plan.Terms.size())
      return;
    Chain.push_back(Term);
    Low = std::min(Low, Term.IndicatorPos);
    High = std::max(High, Term.IndicatorPos);
  }
  if (Chain.size() != Plan.Terms.size())
    return;
  const int32_t Start = std::min(Low, RecordSize - 8);
  if (High - Start >= 8)
    return;
  uint64_t Mask = 0;
  for (const TTypedTerm& Term : Chain)
    Mask |= uint64_t(0xFF) << (8 * (Term.IndicatorPos - Start));
  if (Chain.size() > MaxFixedTerms)
    return;
  for (TTypedTerm& Term : Chain) {
    switch (Term.Kind) {
    case tkDoubleEqual:
      Term.Kind = tkEquals;
      break;
    case tkInt32:
    case tkInteger:
      // Outside [A, A + B] is inside [A + B + 1, A - 1], wrapping round,
      // unless the range holds every value (never true: no run).
      if (!Term.Inside) {
        if (Term.B == ~uint64_t(0))
          return;
        Term.A += Term.B + 1;
        Term.B = ~Term.B - 1;
        Term.Inside = true;
      }
      break;
    case tkPrefix:
      Term.C = Term.B & 0x8080808080808080u;
      if (!Term.Inside)
        Term.Kind = tkNoPrefix;
      break;
    default:
      break;
    }
  }
  // One run per kinds in ascending order (the chain's order does not matter).
  std::stable_sort(Chain.begin(), Chain.end(),
                   [](const TTypedTerm& A, const TTypedTerm& B) { return A.Kind < B.Kind; });
  TTermKind Kinds[MaxFixedTerms];
  for (size_t I = 0; I < Chain.size(); ++I)
    Kinds[I] = Chain[I].Kind;
  Plan.Fixed = PickFixed<>(Kinds, static_cast<int>(Chain.size()));
  if (!Plan.Fixed)
    return;
  std::copy(Chain.begin(), Chain.end(), Plan.Conjunction);
  Plan.IndicatorStart = Start;
  Plan.IndicatorMask = Mask;
}

// The typed term of a step, when the step is of a kind the predicate runs.
static bool TypedTerm(const TPlanStep& Step, TTypedTerm& Term) {
  Term.IndicatorPos = Step.IndicatorPos;
  Term.Offset = Step.Offset;
  Term.Next[0] = Step.Next[0];
  Term.Next[1] = Step.Next[1];
  switch (Step.Kind) {
  case skInt32:
  case skInteger:
    Term.Kind = Step.Kind == skInt32 ? tkInt32 : tkInteger;
    Term.DataType = Step.DataType;
    Term.Inside = Step.Inside;
    Term.A = static_cast<uint64_t>(Step.Low);
    Term.B = static_cast<uint64_t>(Step.High) - static_cast<uint64_t>(Step.Low);
    return true;
  case skDouble:
    switch (Step.Op) {
    case ntLess:
      Term.Kind = tkDoubleLess;
      break;
    case ntLessEqual:
      Term.Kind = tkDoubleLessEqual;
      break;
    case ntMore:
      Term.Kind = tkDoubleMore;
      break;
    case ntMoreEqual:
      Term.Kind = tkDoubleMoreEqual;
      break;
    default:
      Term.Kind = tkDoubleEqual;
      Term.Inside = !Step.Negated;
      break;
    }
    std::memcpy(&Term.A, &Step.FloatConstant, sizeof(Term.A));
    return true;
  case skTextPrefix: {
    // Read as one little-endian word of 8 bytes, which the field's buffer
    // must hold; a prefix longer than the field answers alone (the plan).
    const size_t Len = Step.Prefix.size();
    if constexpr (std::endian::native != std::endian::little)
      return false;
    if (Len > 8 || Len > Step.Length || Step.Field->Size() < 8)
      return false;
    Term.Kind = tkPrefix;
    Term.Inside = !Step.Negated;
    std::memcpy(&Term.A, Step.Prefix.data(), Len);
    Term.B = Len == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * Len)) - 1;
    return true;
  }
  default:
    return false;
  }
}

static std::unique_ptr<TEvalPlan> CompilePlan(TExpressionNode* Root, const TData& Data) {
  TPlanCompiler Compiler(Data);
  int32_t Entry = TEvalPlan::PlanTrue;
  if (!Compiler.Compile(Root, TEvalPlan::PlanTrue, TEvalPlan::PlanFalse, Entry))
    return nullptr;
  TEvalPlan& Plan = *Compiler.Plan;
  Plan.Entry = Entry;
  Plan.Terms.resize(Plan.Steps.size());
  for (size_t I = 0; I < Plan.Steps.size(); ++I) {
    if (!TypedTerm(Plan.Steps[I], Plan.Terms[I])) {
      Plan.Terms.clear();
      break;
    }
    Plan.TextTerms |= Plan.Terms[I].Kind == tkPrefix;
  }
  SetConjunction(Plan, Data.RecordSize());
  return std::move(Compiler.Plan);
}

// Runs the typed predicate on the record Rec: 1 or 0, or -1 when it
// declines the record (a tested value is null, or text whose first
// difference from the prefix is not ASCII: the code page decides that one).
static int RunTerms(const TTypedTerm* Terms, int32_t Entry, const uint8_t* Rec) {
  int32_t At = Entry;
  do {
    const TTypedTerm& Term = Terms[At];
    if (Rec[Term.IndicatorPos] != 0)
      return -1;
    const uint8_t* Value = Rec + Term.Offset;
    bool Result;
    switch (Term.Kind) {
    case tkInt32:
      Result = (static_cast<uint64_t>(int64_t{ReadAs<int32_t>(Value)}) - Term.A <= Term.B) ==
               Term.Inside;
      break;
    case tkInteger:
      Result = (static_cast<uint64_t>(ReadStoredInteger(Value, Term.DataType)) - Term.A <=
                Term.B) == Term.Inside;
      break;
    case tkDoubleLess:
      Result = ReadAs<double>(Value) < std::bit_cast<double>(Term.A);
      break;
    case tkDoubleLessEqual:
      Result = ReadAs<double>(Value) <= std::bit_cast<double>(Term.A);
      break;
    case tkDoubleMore:
      Result = ReadAs<double>(Value) > std::bit_cast<double>(Term.A);
      break;
    case tkDoubleMoreEqual:
      Result = ReadAs<double>(Value) >= std::bit_cast<double>(Term.A);
      break;
    case tkDoubleEqual: {
      const double V = ReadAs<double>(Value);
      const double C = std::bit_cast<double>(Term.A);
      Result = (DoubleCompareEpsilon > 0 ? std::fabs(V - C) <= DoubleCompareEpsilon : V == C) ==
               Term.Inside;
      break;
    }
    default: { // tkPrefix
      const uint64_t Diff = (ReadAs<uint64_t>(Value) ^ Term.A) & Term.B;
      if (Diff != 0 && Value[std::countr_zero(Diff) / 8] >= 0x80)
        return -1;
      Result = (Diff == 0) == Term.Inside;
      break;
    }
    }
    // A branch, not a select: the next term is then predicted, and the run
    // need not wait for the record's value to know where it goes.
    if (__builtin_expect(Result, true))
      At = Term.Next[1];
    else
      At = Term.Next[0];
  } while (At >= 0);
  return At == TEvalPlan::PlanTrue ? 1 : 0;
}

// Whether an integer lies in the step's range as the step wants it.
static int InRange(const TPlanStep& Step, int64_t Value) {
  const bool In = static_cast<uint64_t>(Value) - static_cast<uint64_t>(Step.Low) <=
                  static_cast<uint64_t>(Step.High) - static_cast<uint64_t>(Step.Low);
  return In == Step.Inside ? 1 : 0;
}

// A double against the step's constant: IEEE comparisons hold the order
// masks' answers, a NaN included; "=" and "<>" follow the tolerance.
static int DoubleTest(const TPlanStep& Step, const uint8_t* Buf) {
  const double A = ReadAs<double>(Buf);
  const double B = Step.FloatConstant;
  switch (Step.Op) {
  case ntMore:
    return A > B ? 1 : 0;
  case ntLess:
    return A < B ? 1 : 0;
  case ntMoreEqual:
    return A >= B ? 1 : 0;
  case ntLessEqual:
    return A <= B ? 1 : 0;
  default:
    if (DoubleCompareEpsilon > 0)
      return (std::fabs(A - B) <= DoubleCompareEpsilon) != Step.Negated ? 1 : 0;
    return (A == B) != Step.Negated ? 1 : 0;
  }
}

// Runs a plan against the record Rec; General answers a comparison the
// steps leave to the general path. Constraint: a value under a field
// constraint's check (ValuePtr) stands for ConstraintField's, which the
// steps then leave to the general path; a filter has none.
template <bool Constraint>
static inline bool RunPlan(const TEvalPlan& Plan, const uint8_t* Rec, TFieldDesc* ConstraintField,
                           void* ValuePtr, TData& Data,
                           bool (*General)(TData&, TExpressionNode*, TFieldDesc*, void*)) {
  const TPlanStep* Steps = Plan.Steps.data();
  int32_t At = Plan.Entry;
  while (At >= 0) {
    const TPlanStep& Step = Steps[At];
    // A typed step reads its own value, when that is not null (a general
    // step's indicator position is 0, a byte of the record).
    int Result = -1;
    if (Rec[Step.IndicatorPos] == 0 && !(Constraint && Step.Field == ConstraintField)) {
      const uint8_t* Value = Rec + Step.Offset;
      switch (Step.Kind) {
      case skGeneral:
        break;
      case skInt32:
        Result = InRange(Step, ReadAs<int32_t>(Value));
        break;
      case skInteger:
        Result = InRange(Step, ReadStoredInteger(Value, Step.DataType));
        break;
      case skDouble:
        Result = DoubleTest(Step, Value);
        break;
      case skTextPrefix:
        Result = PrefixTest(Step, Value, Data);
        break;
      default:
        Result =
            Step.Test(Step, Value,
                      TPlanSettings{Data.FilterCaseInsensitive(), Data.FilterNoPartialCompare(),
                                    Data.TrimFixedChar(), Data.TrimVarChar()});
        break;
      }
    }
    if (Result < 0)
      Result = General(Data, Step.Node, ConstraintField, ValuePtr) ? 1 : 0;
    // A branch, not a select: the next step is then predicted, and the
    // run need not wait for the record's value to know where it goes.
    if (Result != 0)
      At = Step.Next[1];
    else
      At = Step.Next[0];
  }
  return At == TEvalPlan::PlanTrue;
}

// A chain of one operator, left-deep, walked without recursion; apart from
// Eval, so that a plan's run needs no more than its own small frame.
[[gnu::noinline]] static bool EvalChain(TData& Data, TExpressionNode* Node,
                                        TFieldDesc* ConstraintField, void* ValuePtr) {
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
  if (Data.Eval(Leftmost, ConstraintField, ValuePtr) == Stop)
    return Stop;
  for (size_t I = Count; I-- > 0;)
    if (Data.Eval(Rights[I], ConstraintField, ValuePtr) == Stop)
      return Stop;
  return !Stop;
}

// The plan, or the tree when there is none; apart from Eval, so that the
// typed predicate's run needs no more than Eval's own small frame.
[[gnu::noinline]] static bool EvalPlanOrTree(TData& Data, TExpressionNode* Node,
                                             TFieldDesc* ConstraintField, void* ValuePtr,
                                             const void* FilterRecBuf,
                                             TEvalPlan::TGeneral General) {
  if (const TEvalPlan* Plan = Node->Plan; Plan && FilterRecBuf) {
    const auto* Rec = static_cast<const uint8_t*>(FilterRecBuf);
    return ValuePtr ? RunPlan<true>(*Plan, Rec, ConstraintField, ValuePtr, Data, General)
                    : RunPlan<false>(*Plan, Rec, ConstraintField, ValuePtr, Data, General);
  }
  switch (Node->NodeType) {
  case ntAnd:
  case ntOr:
    return EvalChain(Data, Node, ConstraintField, ValuePtr);
  case ntNot:
    return !Data.Eval(Node->LeftOperand, ConstraintField, ValuePtr);
  case ntTrue:
    return true;
  case ntFalse:
    return false;
  default:
    if (IsComparison(Node->NodeType))
      return General(Data, Node, ConstraintField, ValuePtr);
    AssertionFailed(nullptr, __FILE__, __LINE__);
  }
}

// The typed terms' answer for a filter's record (no constraint's value),
// when the plan has them and the text settings let them answer; one they
// decline, and any other record, the plan's or the tree's. Apart from Eval,
// which stays a jump to the root's entry.
[[gnu::noinline]] static bool EvalTermsOrPlan(TData& Data, TExpressionNode* Node,
                                              TFieldDesc* ConstraintField, void* ValuePtr,
                                              TEvalPlan::TGeneral General) {
  const TEvalPlan* Plan = Node->Plan;
  const void* FilterRecBuf = Data.FilterRecBuf();
  if (Plan && !Plan->Terms.empty() && FilterRecBuf && !ValuePtr &&
      !(Plan->TextTerms && (Data.FilterCaseInsensitive() || Data.FilterNoPartialCompare())))
    if (const int Result =
            RunTerms(Plan->Terms.data(), Plan->Entry, static_cast<const uint8_t*>(FilterRecBuf));
        Result >= 0)
      return Result != 0;
  return EvalPlanOrTree(Data, Node, ConstraintField, ValuePtr, FilterRecBuf, General);
}

bool TData::Eval(TExpressionNode* Node, TFieldDesc* ConstraintField, void* ValuePtr) {
  RENOVO_ASSERT(Node != nullptr);
  // The general path is private to the record set: given to the plan's run
  // as a function.
  const TEvalPlan::TGeneral General = [](TData& Data, TExpressionNode* Comparison,
                                         TFieldDesc* Field, void* Value) {
    return Data.EvalComparison(Comparison, Field, Value);
  };
  // A plan's root is entered where it says (a filter's record goes to its
  // typed tests first), any other node where the plan or the tree is.
  if (const auto Run = Node->Run)
    return Run(*this, Node, ConstraintField, ValuePtr, General);
  return EvalTermsOrPlan(*this, Node, ConstraintField, ValuePtr, General);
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
