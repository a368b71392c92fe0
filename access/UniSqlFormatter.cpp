// access/UniSqlFormatter.cpp - the universal SQL formatter.
//
// The text is read lexeme by lexeme and copied to the result, with blanks,
// comments and strings as they stand. A "{" opens an escape: its first word
// names it, and a blank after the word starts a body, which runs to the
// matching "}" and is rewritten first (escapes nest). Conditional sections
// form a stack; text is copied only while every open condition holds, but
// {if}, {else} and {endif} are followed inside skipped text too, so that
// nesting stays right. A macro's value is rewritten again, so a value may
// hold escapes and further macros; that recursion is bounded, as is the
// nesting of bodies in the text itself, so neither a macro that refers to
// itself nor a hostile text can exhaust the stack.
#include "access/UniSqlFormatter.h"

#include "access/DAConsts.h"
#include "core/CRTypes.h"
#include "rtl/ScopeExit.h"
#include "rtl/StringLists.h"

namespace renovo {

RENOVO_CLASS_IMPL(ESqlFormatterError, Exception)
RENOVO_CLASS_IMPL_CREATABLE(TUniSqlFormatter, TObject)

static bool IsNameToken(int Code) {
  return Code == TokenIdent || Code >= lxBaseAnd;
}

// Whether the token the lexer just read is the symbol Ch: its table code
// (the symbols every table gives the same code: "(", ")", ","), or a symbol
// of no table (the braces) read from Text, the text the lexer reads.
static bool IsSymbol(const TParser* Lexer, StringView Text, int Code, Char Ch, int TableCode = 0) {
  if (TableCode && Code == TableCode)
    return true;
  return Code == TokenSymbol && Text[static_cast<size_t>(Lexer->TokenPos())] == Ch;
}

// ASCII letters compared without regard to case: the directive words.
static bool IsWord(StringView Word, StringView Lower) {
  if (Word.size() != Lower.size())
    return false;
  for (size_t I = 0; I < Word.size(); ++I) {
    const Char C = Word[I] >= u'A' && Word[I] <= u'Z' ? Word[I] + (u'a' - u'A') : Word[I];
    if (C != Lower[I])
      return false;
  }
  return true;
}

TUniSqlFormatter::TUniSqlFormatter() : FParserClass(TSQLParser::StaticClass()) {}

TUniSqlFormatter::~TUniSqlFormatter() = default;

bool TUniSqlFormatter::ParseOtherEscape(TParser*, const String&) {
  return false;
}

void TUniSqlFormatter::ProcessFunction(const String& Name, const std::vector<String>&, String&) {
  throw ESqlFormatterError(FormatRes(SUnknownFunction, {Name}));
}

bool TUniSqlFormatter::UnquoteLiterals() const {
  return false;
}

Char TUniSqlFormatter::LeftQuote() const {
  return u'"';
}

Char TUniSqlFormatter::RightQuote() const {
  return u'"';
}

void TUniSqlFormatter::SetUserMacros(const TStrings* Names, const TStrings* Values) {
  FUserMacroNames = Names;
  FUserMacroValues = Values;
}

void TUniSqlFormatter::SetParserClass(TSQLParserClass Value) {
  RENOVO_ASSERT(Value && Value->InheritsFrom(TParser::StaticClass()));
  FParserClass = Value;
}

int TUniSqlFormatter::IndexOfUserMacro(StringView Name) const {
  if (!FUserMacroNames)
    return -1;
  for (int I = 0; I < FUserMacroNames->Count(); ++I)
    if (CompareText(FUserMacroNames->Strings(I), Name) == 0)
      return I;
  return -1;
}

bool TUniSqlFormatter::IsMacroDefined(StringView Name) const {
  if (IndexOfUserMacro(Name) >= 0)
    return true;
  return FPredefinedMacros && FPredefinedMacros->IndexOf(Name) >= 0;
}

bool TUniSqlFormatter::CheckIfCondition(StringView Body) const {
  const String Name = UpperCase(Trim(Body));
  return Name.empty() || IsMacroDefined(Name);
}

TParser* TUniSqlFormatter::LexerOver(size_t Slot, StringView Text, bool OmitBlank) {
  if (FLexers.size() <= Slot)
    FLexers.resize(Slot + 1);
  std::unique_ptr<TParser>& Lexer = FLexers[Slot];
  if (!Lexer || Lexer->ClassType() != FParserClass)
    Lexer.reset(static_cast<TParser*>(FParserClass->Create()));
  Lexer->SetText(Text);
  Lexer->SetOmitBlank(OmitBlank);
  Lexer->SetOmitComment(false);
  Lexer->SetUppered(false);
  Lexer->SetQuotedString(true);
  return Lexer.get();
}

void TUniSqlFormatter::Expand(String& SQL) {
  FMacroDepth = 0;
  FEscapeDepth = 0;
  String Result =
      ParseEscapes(LexerOver(0, SQL, /*OmitBlank=*/false), SQL, /*UntilBrace=*/false, nullptr);
  SQL = std::move(Result);
}

namespace {
// One open conditional section.
struct TIfSection {
  bool Condition;
  bool ElseSeen;
};
} // namespace

String TUniSqlFormatter::ParseEscapes(TParser* Lexer, StringView Text, bool UntilBrace,
                                      TBodyScan* Scan) {
  if (FEscapeDepth >= MaxEscapeDepth)
    throw ESqlFormatterError(FormatRes(SEscapeTooDeep, {MaxEscapeDepth}));
  ++FEscapeDepth;
  auto Leave = ScopeExit([this] { --FEscapeDepth; });

  std::vector<TIfSection> Sections;
  bool Active = true;
  const auto Recompute = [&] {
    Active = true;
    for (const TIfSection& S : Sections)
      Active = Active && S.Condition;
  };

  String Result;
  if (!UntilBrace)
    Result.reserve(Text.size() + Text.size() / 4);
  // Lexemes copied unchanged are appended a run at a time: the run of Text
  // from PendingFrom to PendingTo (blanks and comments are lexemes too, so
  // the lexemes of a run follow each other without gaps).
  size_t PendingFrom = 0, PendingTo = 0;
  const auto Flush = [&] {
    Result.append(Text.substr(PendingFrom, PendingTo - PendingFrom));
    PendingFrom = PendingTo = 0;
  };
  for (;;) {
    const int Code = Lexer->GetNextToken();
    if (Code == TokenEnd)
      break;
    if (UntilBrace && IsSymbol(Lexer, Text, Code, u'}'))
      break;

    if (IsSymbol(Lexer, Text, Code, u'{')) {
      Flush();
      if (Scan)
        Scan->Exact = false; // the body's text is no longer the lexemes read here
      const int WordCode = Lexer->GetNextToken();
      const String Word = Lexer->Lexem();
      if (!IsNameToken(WordCode)) {
        if (!ParseOtherEscape(Lexer, Word))
          throw ESqlFormatterError(LoadResString(SEmptyMacroOrFunctionName));
        if (Active) {
          Result += u'{';
          Result += Word;
        }
        continue;
      }
      String Body;
      // A function body's lexemes are noted as it is read, so that the
      // arguments need no second reading when the body stays as written.
      TBodyScan BodyScan;
      const bool Function = Active && IsWord(Word, u"fn");
      const int After = Lexer->GetNextToken();
      if (After == TokenBlank)
        Body = ParseEscapes(Lexer, Text, /*UntilBrace=*/true, Function ? &BodyScan : nullptr);
      else if (!IsSymbol(Lexer, Text, After, u'}'))
        throw ESqlFormatterError(LoadResString(SUnexpectedChar));

      if (IsWord(Word, u"if")) {
        Sections.push_back({CheckIfCondition(Body), false});
        Recompute();
      } else if (IsWord(Word, u"else")) {
        if (Sections.empty() || Sections.back().ElseSeen)
          throw ESqlFormatterError(LoadResString(SUnexpectedElse));
        Sections.back().ElseSeen = true;
        Sections.back().Condition = !Sections.back().Condition;
        Recompute();
      } else if (IsWord(Word, u"endif")) {
        if (Sections.empty())
          throw ESqlFormatterError(LoadResString(SUnexpectedEndif));
        Sections.pop_back();
        Recompute();
      } else if (Active) {
        if (Function) {
          Result += ExpandFunction(Body, BodyScan.Exact ? &BodyScan.Tokens : nullptr);
        } else if (IsWord(Word, u"date")) {
          const std::optional<String> R = ExpandLiteral(Body, DateLiteralName, UnquoteLiterals());
          if (!R)
            throw ESqlFormatterError(LoadResString(SInvalidYearMonthDay));
          Result += *R;
        } else if (IsWord(Word, u"time")) {
          const std::optional<String> R = ExpandLiteral(Body, TimeLiteralName, UnquoteLiterals());
          if (!R)
            throw ESqlFormatterError(LoadResString(SInvalidHourMinuteSecond));
          Result += *R;
        } else if (IsWord(Word, u"timestamp")) {
          const std::optional<String> R = ExpandLiteral(Body, DateTimeLiteralName, false);
          if (!R)
            throw ESqlFormatterError(LoadResString(SInvalidTimestamp));
          Result += *R;
        } else {
          Result += ExpandMacro(Word, Body);
        }
      }
      continue;
    }

    if (!Active)
      continue;
    // The lexeme as the text has it.
    const size_t From = static_cast<size_t>(Lexer->TokenPos());
    const size_t To = static_cast<size_t>(Lexer->CurrPos());
    const StringView Lexem = Text.substr(From, To - From);
    if (Code == TokenIdent && Lexem.size() >= 2 && Lexem.front() == u'"' && Lexem.back() == u'"') {
      Flush();
      if (Scan) {
        Scan->Exact = Scan->Exact && LeftQuote() == u'"' && RightQuote() == u'"';
        Scan->Tokens.push_back({Code, Result.size(), Result.size() + Lexem.size()});
      }
      Result += LeftQuote();
      Result += Lexem.substr(1, Lexem.size() - 2);
      Result += RightQuote();
    } else if (Code == TokenComment && Lexem.starts_with(u"--") &&
               Lexem.find(u"*/") == StringView::npos) {
      Flush();
      if (Scan)
        Scan->Exact = false;
      Result += u"/*";
      Result += Lexem.substr(2);
      Result += u" */";
    } else {
      if (PendingTo != From) {
        Flush();
        PendingFrom = From;
      }
      if (Scan && Code != TokenBlank) {
        const size_t OutPos = Result.size() + (From - PendingFrom);
        Scan->Tokens.push_back({Code, OutPos, OutPos + (To - From)});
      }
      PendingTo = To;
    }
  }
  Flush();
  if (!Sections.empty())
    throw ESqlFormatterError(LoadResString(SIfNotCompleted));
  return Result;
}

String TUniSqlFormatter::ExpandMacro(const String& Name, const String& Rest) {
  const String Key = UpperCase(Trim(Name));
  const String Tail = Rest.empty() ? String() : u" " + Rest;
  String Result;
  int I = IndexOfUserMacro(Key);
  if (I >= 0) {
    RENOVO_ASSERT(FUserMacroValues && I < FUserMacroValues->Count());
    Result = FUserMacroValues->Strings(I) + Tail;
  } else if (FPredefinedMacros && (I = FPredefinedMacros->IndexOf(Key)) >= 0) {
    Result = FPredefinedMacros->GetValue(I) + Tail;
  } else {
    return String();
  }
  if (Result.empty())
    return Result;

  if (FMacroDepth >= MaxMacroDepth)
    throw ESqlFormatterError(FormatRes(SMacroTooDeep, {Key, MaxMacroDepth}));
  ++FMacroDepth;
  auto Leave = ScopeExit([this] { --FMacroDepth; });
  // Slot 0 reads the statement and slot 1 function bodies; each depth of
  // macro values has its own.
  TParser* Lexer = LexerOver(static_cast<size_t>(FMacroDepth) + 1, Result, /*OmitBlank=*/false);
  return ParseEscapes(Lexer, Result, /*UntilBrace=*/false, nullptr);
}

String TUniSqlFormatter::ExpandFunction(const String& Body, const std::vector<TBodyToken>* Tokens) {
  // The body's lexemes without blanks: as noted while it was read, or read
  // again from the body's text.
  std::vector<TBodyToken> Lexed;
  if (!Tokens) {
    TParser* const Lexer = LexerOver(1, Body, /*OmitBlank=*/true);
    for (int Code; (Code = Lexer->GetNextToken()) != TokenEnd;)
      Lexed.push_back(
          {Code, static_cast<size_t>(Lexer->TokenPos()), static_cast<size_t>(Lexer->CurrPos())});
    Tokens = &Lexed;
  }
  const auto Is = [&Body](const TBodyToken& T, Char Ch, int TableCode) {
    return T.Code == TableCode || (T.Code == TokenSymbol && Body[T.From] == Ch);
  };
  const std::vector<TBodyToken>& L = *Tokens;
  if (L.empty() || !IsNameToken(L[0].Code))
    throw ESqlFormatterError(LoadResString(SEmptyFunctionName));
  const String Name = Body.substr(L[0].From, L[0].To - L[0].From);

  std::vector<String> Args;
  if (L.size() > 1) {
    if (!Is(L[1], u'(', lxOpen))
      throw ESqlFormatterError(LoadResString(SUnexpectedChar));
    int Depth = 0;
    bool Closed = false; // the last lexeme closed the argument list
    size_t ArgStart = L[1].To;
    for (size_t K = 2; K < L.size(); ++K) {
      const TBodyToken& T = L[K];
      Closed = false;
      if (Is(T, u'(', lxOpen)) {
        ++Depth;
      } else if (Is(T, u')', lxClose) && Depth > 0) {
        --Depth;
      } else if (Depth == 0 && (Is(T, u',', lxComma) || Is(T, u')', lxClose))) {
        Args.push_back(Body.substr(ArgStart, T.From - ArgStart));
        ArgStart = T.To;
        Closed = Body[T.From] == u')';
      }
    }
    // A ")" that only closes a nested call leaves the list open: "F(a(b)".
    if (Depth > 0 || !Closed || Body.back() != u')')
      throw ESqlFormatterError(LoadResString(SInvalidBracketCount));
  }

  int I = FFunctions ? FFunctions->IndexOf(Name) : -1;
  if (I < 0) {
    String Result;
    ProcessFunction(Name, Args, Result);
    return Result;
  }
  const String& Template = FFunctions->GetValue(I);
  switch (Args.size()) {
  case 0:
    return Template;
  case 1:
    return Format(Template, {Args[0]});
  case 2:
    return Format(Template, {Args[0], Args[1]});
  case 3:
    return Format(Template, {Args[0], Args[1], Args[2]});
  default:
    throw ESqlFormatterError(FormatRes(SWrongArgCnt, {Name}));
  }
}

std::optional<String> TUniSqlFormatter::ExpandLiteral(const String& Body,
                                                      const char16_t* TemplateName,
                                                      bool Unquote) const {
  String Literal = Trim(Body);
  if (Literal.size() < 2 || Literal.front() != u'\'' || Literal.back() != u'\'')
    return std::nullopt;
  if (Unquote)
    Literal = Literal.substr(1, Literal.size() - 2);
  const int I = FFunctions ? FFunctions->IndexOf(TemplateName) : -1;
  RENOVO_ASSERT_MSG(I >= 0, "UniSqlFormatter");
  if (I < 0)
    return Literal;
  return Format(FFunctions->GetValue(I), {Literal});
}

} // namespace renovo
