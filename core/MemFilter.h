// core/MemFilter.h - filter and constraint expressions of the record engine:
// the lexer of the expression language, the expression trees a condition
// parses, and the LIKE matching that evaluation uses. TData evaluates the
// trees against a record (TData::Eval, core/MemData.h).
#pragma once

#include "core/CRParser.h"
#include "core/MemData.h"
#include "rtl/Variants.h"

#include <cstdint>
#include <memory>

namespace renovo {

// Lexeme codes of the expression language: 1 to 12 symbols, 13 to 24
// keywords (matched without regard to case).
enum TFilterLexeme : int {
  flEqual = 1,
  flMore,
  flLess,
  flMoreEqual,
  flLessEqual,
  flNoEqual,
  flOpen,
  flClose,
  flMinus,
  flPlus,
  flBracketOpen,
  flBracketClose,
  flAnd,
  flFalse,
  flIs,
  flLike,
  flNot,
  flNull,
  flOr,
  flTrue,
  flIn,
  flLower,
  flUpper,
  flBetween,
};

// The shared tables of the language, built by the core library's Initialize
// and freed by its Finalize; read-only in between.
extern TLexemList* FilterSymbolLexems;
extern TLexemList* FilterKeywordLexems;
void InitializeMemFilter();
void FinalizeMemFilter();

// The lexer of the expression language: the base lexer's token classes over
// the filter tables; numbers take the process decimal separator.
class TBoolParser : public TParser {
  RENOVO_CLASS(TBoolParser)
public:
  explicit TBoolParser(StringView Text);
  ~TBoolParser() override;

  // While set, quote characters are ordinary characters (inside a
  // bracketed field name).
  bool OmitStringQuote() const { return FOmitStringQuote; }
  void SetOmitStringQuote(bool Value) {
    FOmitStringQuote = Value;
    CharClassesChanged();
  }
  bool IsStringQuoteChar(Char Ch) override;

protected:
  void InitParser() override;
  // To the closing quote, stepping over each pair of single quotes.
  void SkipQuoted(Char Ch) override;

private:
  bool FOmitStringQuote = false;
};

// A tree compiled for evaluation (core/MemFilter.cpp).
class TEvalPlan;

enum TExpressionType : uint8_t {
  ntEqual,
  ntMore,
  ntLess,
  ntMoreEqual,
  ntLessEqual,
  ntNoEqual,
  ntAnd,
  ntOr,
  ntNot,
  ntField,
  ntValue,
  ntTrue,
  ntFalse,
  ntLike,
  ntNotLike,
  ntIn,
  ntNotIn,
  ntLower,
  ntUpper,
  ntBetween,
  ntNotBetween,
  ntMatch,
  ntGlob,
  ntRegExp,
};

// A node of an expression tree; its condition owns it through the
// allocation chain. Operands are other nodes of the same tree (one node may
// be the operand of two: BETWEEN shares its left argument).
class TExpressionNode : public TObject {
  RENOVO_CLASS(TExpressionNode)
public:
  TExpressionNode() = default;
  ~TExpressionNode() override;
  TExpressionNode(const TExpressionNode&) = delete;
  TExpressionNode& operator=(const TExpressionNode&) = delete;

  TExpressionNode* NextAlloc = nullptr;
  TExpressionType NodeType = ntTrue;
  TExpressionNode* LeftOperand = nullptr;
  TExpressionNode* RightOperand = nullptr;
  TExpressionNode* NextOperand = nullptr;
  TFieldDesc* FieldDesc = nullptr; // of an ntField node; owned by the record set
  // The constant of an ntValue node; the field's name in an ntField node.
  Variant Value;
  // On the root: some field node names an fdkCalculated field.
  bool UseCalculatedFields = false;
  // An ntValue node's constant in the form the fast comparisons read, set
  // by the parser: an integer, a float, or text (Value's own string).
  enum TConstantKind : uint8_t { ckOther, ckInteger, ckFloat, ckText };
  TConstantKind ConstantKind = ckOther;
  int64_t IntegerConstant = 0;
  double FloatConstant = 0;
  // On the root: the tree compiled into a flat list of tests, which
  // TData::Eval runs instead of walking the tree; nullptr walks the tree.
  // Both give the same answers. Owned by the condition.
  const TEvalPlan* Plan = nullptr;
  // On the root of a plan whose tests a run was made for: where TData::Eval
  // enters, that run, which hands a record it cannot answer on to the plan;
  // nullptr: the plan, or the tree. General answers one comparison as the
  // tree walk does.
  using TGeneral = bool (*)(TData& Data, TExpressionNode* Comparison, TFieldDesc* ConstraintField,
                            void* ValuePtr);
  bool (*Run)(TData& Data, TExpressionNode* Node, TFieldDesc* ConstraintField, void* ValuePtr,
              TGeneral General) = nullptr;
};

// An expression of the language over a record set's fields. Holds its text
// always and its tree between CreateExpression and FreeExpression. A syntax
// error raises ExpressionError (with the offset of the lexeme where it was
// found); a name that matches no field raises EFieldNotFound "Field %s not
// found". A failed parse frees the partial tree and keeps the text.
class TCondition : public TObject {
  RENOVO_CLASS(TCondition)
public:
  TCondition(TData* Data, StringView Text);
  ~TCondition() override;
  TCondition(const TCondition&) = delete;
  TCondition& operator=(const TCondition&) = delete;

  TData* Data() const { return FData; }
  const String& Text() const { return FText; }
  void SetText(StringView Value) { FText = Value; }
  TExpressionNode* Expression() const { return FExpression; }

  // Raises the condition's syntax error; Position is the 0-based offset in
  // the text.
  [[noreturn]] virtual void ExpressionError(int64_t Position) = 0;
  // The field a name refers to, or nullptr.
  virtual TFieldDesc* GetField(StringView FieldName);
  // Parses the text into a new tree (the old one freed); a blank text gives
  // none.
  virtual void CreateExpression();
  virtual void FreeExpression();

protected:
  TExpressionNode* AllocNode();

  TData* FData; // the record set, which owns the condition
  TExpressionNode* FExpression = nullptr;
  TExpressionNode* FFirstAlloc = nullptr; // the allocation chain: every node
  String FText;
  std::unique_ptr<TEvalPlan> FPlan; // the root's plan

private:
  friend class TExpressionBuilder;
};

// A syntax error in a filter or constraint text; Position is the 0-based
// offset in the text of the lexeme where it was found.
class EExpressionError : public EDatabaseError {
  RENOVO_EXCEPTION(EExpressionError, EDatabaseError)
public:
  EExpressionError(String Msg, int64_t Position)
      : EDatabaseError(std::move(Msg)), FPosition(Position) {}
  int64_t Position() const { return FPosition; }

private:
  int64_t FPosition = 0;
};

// A record set's filter: syntax errors raise SIllegalFilterExpression.
class TFilter : public TCondition {
  RENOVO_CLASS(TFilter)
public:
  using TCondition::TCondition;
  ~TFilter() override;
  [[noreturn]] void ExpressionError(int64_t Position) override;
};

// A record constraint: its tree must hold for a record to be written; its
// error message is raised when it does not. Syntax errors raise
// SIllegalConstraintExpression.
class TConstraint : public TCondition {
  RENOVO_CLASS(TConstraint)
public:
  TConstraint(TData* Data, StringView Text, StringView ConstraintErrorMessage,
              bool UseCreateExpression);
  ~TConstraint() override;

  const String& ErrorMessage() const { return FErrorMessage; }
  // The expression names a field other than the constrained one.
  bool ComplexConstraint() const { return FComplexConstraint; }

  [[noreturn]] void ExpressionError(int64_t Position) override;
  void CreateExpression() override;
  void FreeExpression() override;
  // Frees the tree and clears the message and the text.
  virtual void EmptyConstraint();
  void UpdateConstraint(StringView Text, StringView ConstraintErrorMessage);
  // Raises EDatabaseError with ErrorMessage.
  [[noreturn]] void ConstraintError();

protected:
  String FErrorMessage;
  String FAlias;
  bool FComplexConstraint = false;
};

// A constraint on one field: a name the record set does not know stands for
// the field's own value (VALUE > 0).
class TFieldConstraint : public TConstraint {
  RENOVO_CLASS(TFieldConstraint)
public:
  TFieldConstraint(TData* Data, StringView Text, StringView ConstraintErrorMessage,
                   TFieldDesc* Field, bool UseCreateExpression);
  ~TFieldConstraint() override;

  TFieldDesc* Field() const { return FField; }
  TFieldDesc* GetField(StringView FieldName) override;
  void EmptyConstraint() override;
  void UpdateConstraint(StringView Text, StringView ConstraintErrorMessage, TFieldDesc* Field);

private:
  TFieldDesc* FField; // owned by the record set
};

// Whether Pattern matches the whole Value: "%" (and "*", unless
// NoPartialCompare and it ends the pattern) any run of characters, "_" one
// character, "\_" an underscore; case-sensitive. Time O(len(Value) x
// len(Pattern)) at most.
bool MatchLike(StringView Value, StringView Pattern, bool NoPartialCompare = false);

} // namespace renovo
