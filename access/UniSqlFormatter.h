// access/UniSqlFormatter.h - the rewriting of universal SQL escapes
// (conditional sections, scalar functions, date and time literals, macros)
// into a provider's dialect; each provider derives its own formatter.
#pragma once

#include "core/CRParser.h"
#include "rtl/SysUtils.h"

#include <memory>
#include <optional>
#include <vector>

namespace renovo {

class TParser;
class TStrValueStringList;
class TStrings;

// An escape of universal SQL that cannot be rewritten: a misplaced {else} or
// {endif}, an unknown function, a malformed literal, a macro that refers to
// itself.
RENOVO_DECLARE_EXCEPTION(ESqlFormatterError, Exception)

// Rewrites universal SQL for one provider. The provider's descendant points
// FFunctions (function name to format template, the three literal templates
// among them) and FPredefinedMacros at its tables; the connection gives it
// the macros in force and its lexer class. The formatter owns none of these:
// the tables belong to the provider's unit, the macro lists to the
// connection, which keeps them alive while the formatter lives. One thread at
// a time; Expand keeps no state between calls.
class TUniSqlFormatter : public TObject {
  RENOVO_CLASS(TUniSqlFormatter)
public:
  // Names under which FFunctions holds the literal templates.
  static constexpr const char16_t* DateLiteralName = u"__DATE_LITERAL";
  static constexpr const char16_t* TimeLiteralName = u"__TIME_LITERAL";
  static constexpr const char16_t* DateTimeLiteralName = u"__DATE_TIME_LITERAL";
  // How deep macro values may refer to further macros, and escapes may nest
  // in the text, before the expansion stops with an error.
  static constexpr int MaxMacroDepth = 32;
  static constexpr int MaxEscapeDepth = 256;

  // Without tables; the lexer class is TSQLParser.
  TUniSqlFormatter();
  ~TUniSqlFormatter() override;

  // Hook for a "{" that no name follows (Word is the lexeme after it, Parser
  // stands after Word). True when the descendant handled it; then "{" and
  // Word are kept in the text. The base handles nothing.
  virtual bool ParseOtherEscape(TParser* Parser, const String& Word);
  // Hook for a function that has no template. The base raises
  // ESqlFormatterError (SUnknownFunction).
  virtual void ProcessFunction(const String& Name, const std::vector<String>& Args, String& Result);
  // Whether the quotes of {date} and {time} literals are dropped before the
  // literal goes into its template. False in the base.
  virtual bool UnquoteLiterals() const;
  // The characters that replace the double quotes of a quoted identifier.
  // The double quote in the base.
  virtual Char LeftQuote() const;
  virtual Char RightQuote() const;
  // Rewrites SQL in place. When it raises, SQL is left as it was.
  virtual void Expand(String& SQL);

  // The macros in force: upper-case names and their values, line by line.
  // Not owned; nullptr for none.
  void SetUserMacros(const TStrings* Names, const TStrings* Values);
  // The lexer class that reads the text (a TParser descendant).
  void SetParserClass(TSQLParserClass Value);
  TSQLParserClass ParserClass() const { return FParserClass; }
  TStrValueStringList* Functions() const { return FFunctions; }
  TStrValueStringList* PredefinedMacros() const { return FPredefinedMacros; }

  // True for an empty (blank) body; else whether the body, upper-cased and
  // trimmed, names a defined macro.
  bool CheckIfCondition(StringView Body) const;
  // Whether Name is a macro in force or a predefined macro. Macro names are
  // compared with ASCII letters in either case, as the tables compare them.
  bool IsMacroDefined(StringView Name) const;

protected:
  TStrValueStringList* FFunctions = nullptr;        // the provider unit's table
  TStrValueStringList* FPredefinedMacros = nullptr; // the provider unit's table
  const TStrings* FUserMacroNames = nullptr;        // the connection's list
  const TStrings* FUserMacroValues = nullptr;       // the connection's list
  TSQLParserClass FParserClass;

private:
  // The line of the macro in force named Name, or -1.
  int IndexOfUserMacro(StringView Name) const;
  // The lexer of Slot, of FParserClass, set over Text: it hands out
  // comments, whole quoted strings and keywords as written, and blanks
  // unless OmitBlank. Lexers are kept for the next use of their slot.
  TParser* LexerOver(size_t Slot, StringView Text, bool OmitBlank);
  // A lexeme of a function body: its code and place in the body's text.
  struct TBodyToken {
    int Code;
    size_t From, To;
  };
  // The lexemes (blanks left out) of a body as it is read, and whether the
  // body's rewritten text still reads as exactly these lexemes (no escape,
  // line comment or other quote characters rewrote it).
  struct TBodyScan {
    std::vector<TBodyToken> Tokens;
    bool Exact = true;
  };
  // The rewritten text from the position of Lexer (which reads Text) up to
  // the "}" that closes an escape body (UntilBrace) or the end of the text;
  // Scan, when given, notes the lexemes copied.
  String ParseEscapes(TParser* Lexer, StringView Text, bool UntilBrace, TBodyScan* Scan);
  String ExpandMacro(const String& Name, const String& Rest);
  // Body's lexemes are Tokens when given, else read from Body.
  String ExpandFunction(const String& Body, const std::vector<TBodyToken>* Tokens);
  // The literal template filled with the body's quoted literal; nothing
  // when the body is no literal in single quotes.
  std::optional<String> ExpandLiteral(const String& Body, const char16_t* TemplateName,
                                      bool Unquote) const;

  std::vector<std::unique_ptr<TParser>> FLexers; // by slot, see LexerOver
  int FMacroDepth = 0;                           // macro values being expanded within each other
  int FEscapeDepth = 0;                          // ParseEscapes calls within each other
};

} // namespace renovo
