// Tests of the lexer, the SQL dialect and its tables, and the SQL text
// editors: tokens and positions from strings and from streams (block
// boundaries, slices, streams that hand out little or run dry).
#include "core/CRParser.h"

#include "core/CLRClasses.h"
#include "platform/CodePages.h"
#include "rtl/Streams.h"
#include "testing/TestUtils.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace renovo {

// A token as the tests compare it.
struct TTok {
  int Code;
  String Text;
  bool operator==(const TTok&) const = default;
};

static std::ostream& operator<<(std::ostream& OS, const TTok& T) {
  return OS << "{" << T.Code << ", \"" << StringToUtf8(T.Text) << "\"}";
}

namespace {

// Every token up to the end.
std::vector<TTok> Lex(TParser& P) {
  std::vector<TTok> Tokens;
  for (int Guard = 0; Guard < 1000000; ++Guard) {
    const int Code = P.GetNextToken();
    if (Code == TokenEnd) {
      EXPECT_TRUE(P.Lexem().empty());
      return Tokens;
    }
    Tokens.push_back({Code, P.Lexem()});
  }
  ADD_FAILURE() << "no end";
  return Tokens;
}

std::vector<TTok> LexSQL(StringView Text) {
  TSQLParser P(Text);
  return Lex(P);
}

// A token with every position the lexer reports after reading it.
struct TPlace {
  int Code;
  int64_t TokenPos, PrevPos, CurrPos, CurrLine, CurrCol, PrevLine, PrevCol, PrevPrevPos;
  bool operator==(const TPlace&) const = default;
};

std::ostream& operator<<(std::ostream& OS, const TPlace& T) {
  return OS << "{" << T.Code << " tok " << T.TokenPos << " prev " << T.PrevPos << " curr "
            << T.CurrPos << " line " << T.CurrLine << " col " << T.CurrCol << " prevline "
            << T.PrevLine << " prevcol " << T.PrevCol << " prevprev " << T.PrevPrevPos << "}";
}

struct TFull {
  TTok Tok;
  TPlace Place;
  bool operator==(const TFull&) const = default;
};

std::ostream& operator<<(std::ostream& OS, const TFull& T) {
  return OS << T.Tok << T.Place;
}

// Every token with its positions, the end included.
std::vector<TFull> LexFull(TParser& P) {
  std::vector<TFull> Tokens;
  for (int Guard = 0; Guard < 1000000; ++Guard) {
    const int Code = P.GetNextToken();
    Tokens.push_back({{Code, P.Lexem()},
                      {Code, Code ? P.TokenPos() : 0, P.PrevPos(), P.CurrPos(), P.CurrLine(),
                       P.CurrCol(), P.PrevLine(), P.PrevCol(), P.PrevPrevPos()}});
    if (Code == TokenEnd)
      return Tokens;
  }
  ADD_FAILURE() << "no end";
  return Tokens;
}

std::vector<TPlace> Places(TParser& P) {
  std::vector<TPlace> R;
  for (const TFull& F : LexFull(P))
    R.push_back(F.Place);
  return R;
}

TBytes Utf16Bytes(StringView Text) {
  TBytes B(Text.size() * 2);
  std::memcpy(B.data(), Text.data(), B.size());
  return B;
}

void Load(TMemoryStream& S, const TBytes& Bytes) {
  S.Clear();
  if (!Bytes.empty())
    S.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  S.SetPosition(0);
}

// Hands out at most Chunk bytes a read, as pipes and sockets may.
class TTrickleStream : public TMemoryStream {
public:
  explicit TTrickleStream(int32_t AChunk) : FChunk(AChunk) {}
  int32_t Read(void* Buffer, int32_t Count) override {
    return TMemoryStream::Read(Buffer, std::min(Count, FChunk));
  }

private:
  int32_t FChunk;
};

// A dialect made as providers make theirs: the inherited defaults, then its
// own flags: q-quoted and dollar-quoted strings.
class TQuotingParser : public TParser {
public:
  explicit TQuotingParser(StringView Text) : TParser(Text) { InitParser(); }

protected:
  void InitParser() override {
    TParser::InitParser();
    FAlternativeQuoting = true;
    FDollarQuoting = true;
  }
};

// A dialect with other character classes: "@" is a letter and "#" starts a
// line comment. Created through its class reference by the editors.
class THashCommentParser : public TSQLParser {
  RENOVO_CLASS(THashCommentParser)
public:
  THashCommentParser() { InitParser(); }
  explicit THashCommentParser(StringView Text) : TSQLParser(Text) { InitParser(); }
  bool IsLetterChar(Char Ch) override { return Ch == u'@' || TSQLParser::IsLetterChar(Ch); }
  bool IsInlineComment(Char Ch, int APos) override {
    return Ch == u'#' || TSQLParser::IsInlineComment(Ch, APos);
  }
};

} // namespace

RENOVO_CLASS_IMPL_CREATABLE(THashCommentParser, TSQLParser)

namespace {

// ---------------------------------------------------------------------------
// Tokens

TEST(CRParserTest, SqlStatementYieldsItsCodes) {
  const std::vector<TTok> Expected = {
      {147, u"SELECT"},    {TokenIdent, u"a"}, {116, u"FROM"},      {TokenIdent, u"Tab"},
      {155, u"WHERE"},     {TokenIdent, u"c"}, {TokenSymbol, u"<"}, {TokenSymbol, u">"},
      {TokenNumber, u"1"}, {135, u"ORDER"},    {104, u"BY"},        {TokenIdent, u"d"},
  };
  EXPECT_EQ(LexSQL(u"select a from Tab where c <>1 order by d"), Expected);
  // GetNext hands out the same texts, and Lexem stays the token's text.
  TSQLParser P(u"select a from Tab where c <>1 order by d");
  String Text;
  for (const TTok& T : Expected) {
    EXPECT_EQ(P.GetNext(Text), T.Code);
    EXPECT_EQ(Text, T.Text);
    EXPECT_EQ(P.Lexem(), T.Text);
  }
  EXPECT_EQ(P.GetNext(Text), TokenEnd);
  EXPECT_EQ(Text, u"");
}

TEST(CRParserTest, SqlTokens) {
  struct Case {
    const char* Name;
    StringView Text;
    std::vector<TTok> Tokens;
  };
  const Case Cases[] = {
      {"empty", u"", {}},
      {"blanks only", u" \t\r\n ", {}},
      {"comments of both kinds",
       u"a -- x where\r\nb /* where\r\n */ c",
       {{TokenIdent, u"a"},
        {TokenComment, u"-- x where"},
        {TokenIdent, u"b"},
        {TokenComment, u"/* where\r\n */"},
        {TokenIdent, u"c"}}},
      {"two slashes are two symbols",
       u"a//b",
       {{TokenIdent, u"a"}, {15, u"/"}, {15, u"/"}, {TokenIdent, u"b"}}},
      {"quoted names keep their quotes and are no keywords",
       u"\"select\" \"a\"\"b\"",
       {{TokenIdent, u"\"select\""}, {TokenIdent, u"\"a\""}, {TokenIdent, u"\"b\""}}},
      {"a doubled quote ends the string", u"'it''s'", {{TokenString, u"it"}, {TokenString, u"s"}}},
      {"quoted text over line breaks",
       u"'a\r\nb' \"c\nd\" x",
       {{TokenString, u"a\r\nb"}, {TokenIdent, u"\"c\nd\""}, {TokenIdent, u"x"}}},
      {"double quotes delimit no string", u"'a\"b'", {{TokenString, u"a\"b"}}},
      {"unterminated string runs to the end",
       u"x 'abc",
       {{TokenIdent, u"x"}, {TokenString, u"abc"}}},
      {"unterminated comment runs to the end",
       u"x /* abc",
       {{TokenIdent, u"x"}, {TokenComment, u"/* abc"}}},
      {"numbers with the separator",
       u"1.5 12.34.5 7. 1e5",
       {{TokenNumber, u"1.5"},
        {TokenNumber, u"12.34"},
        {14, u"."},
        {TokenNumber, u"5"},
        {TokenNumber, u"7"},
        {14, u"."},
        {TokenNumber, u"1"},
        {TokenIdent, u"e5"}}},
      {"names with # and $ and digits",
       u"#tmp $x a1$b _c",
       {{TokenIdent, u"#tmp"}, {TokenIdent, u"$x"}, {TokenIdent, u"a1$b"}, {TokenIdent, u"_c"}}},
      {"table symbols and others",
       u"(*),.:;=?@ <>!|+-%",
       {{8, u"("},
        {10, u"*"},
        {9, u")"},
        {12, u","},
        {14, u"."},
        {16, u":"},
        {17, u";"},
        {19, u"="},
        {21, u"?"},
        {22, u"@"},
        {TokenSymbol, u"<"},
        {TokenSymbol, u">"},
        {TokenSymbol, u"!"},
        {TokenSymbol, u"|"},
        {TokenSymbol, u"+"},
        {TokenSymbol, u"-"},
        {TokenSymbol, u"%"}}},
      {"keywords in any case; names as written",
       u"Select sElEcT AnD Orders",
       {{147, u"SELECT"}, {147, u"SELECT"}, {101, u"AND"}, {TokenIdent, u"Orders"}}},
      {"keywords of every length; names that only resemble one",
       u"as By oN into wherE having Distinct rollback SavePoint transaction selects selec "
       u"s\u00e9lect SELECT_",
       {{lxAs, u"AS"},
        {lxBy, u"BY"},
        {lxOn, u"ON"},
        {lxInto, u"INTO"},
        {lxWhere, u"WHERE"},
        {lxHaving, u"HAVING"},
        {lxDistinct, u"DISTINCT"},
        {lxRollback, u"ROLLBACK"},
        {lxSavepoint, u"SAVEPOINT"},
        {lxTransaction, u"TRANSACTION"},
        {TokenIdent, u"selects"},
        {TokenIdent, u"selec"},
        {TokenIdent, u"s\u00e9lect"},
        {TokenIdent, u"SELECT_"}}},
      {"letters beyond ASCII are letters",
       u"\u00e9t\u00e9 = '\u20ac'",
       {{TokenIdent, u"\u00e9t\u00e9"}, {19, u"="}, {TokenString, u"\u20ac"}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(LexSQL(C.Text), C.Tokens);
  }
}

TEST(CRParserTest, OptionsChangeTheTokens) {
  struct Case {
    const char* Name;
    StringView Text;
    std::function<void(TParser&)> Setup;
    std::vector<TTok> Tokens;
  };
  const StringView Spaced = u"a  /* c */  b";
  const Case Cases[] = {
      {"defaults",
       Spaced,
       [](TParser&) {},
       {{TokenIdent, u"a"}, {TokenComment, u"/* c */"}, {TokenIdent, u"b"}}},
      {"comments omitted",
       Spaced,
       [](TParser& P) { P.SetOmitComment(true); },
       {{TokenIdent, u"a"}, {TokenIdent, u"b"}}},
      {"blanks, comments omitted",
       Spaced,
       [](TParser& P) {
         P.SetOmitBlank(false);
         P.SetOmitComment(true);
       },
       {{TokenIdent, u"a"}, {TokenBlank, u"  "}, {TokenBlank, u"  "}, {TokenIdent, u"b"}}},
      {"blanks and comments",
       Spaced,
       [](TParser& P) { P.SetOmitBlank(false); },
       {{TokenIdent, u"a"},
        {TokenBlank, u"  "},
        {TokenComment, u"/* c */"},
        {TokenBlank, u"  "},
        {TokenIdent, u"b"}}},
      {"inline comment ends before the line break",
       u"a -- c\r\nb",
       [](TParser&) {},
       {{TokenIdent, u"a"}, {TokenComment, u"-- c"}, {TokenIdent, u"b"}}},
      {"opener followed by a slash is a whole comment",
       u"/*/a",
       [](TParser&) {},
       {{TokenComment, u"/*/"}, {TokenIdent, u"a"}}},
      {"inline comments not recognised",
       u"a--b",
       [](TParser& P) { P.SetOmitInlineComment(true); },
       {{TokenIdent, u"a"}, {TokenSymbol, u"-"}, {TokenSymbol, u"-"}, {TokenIdent, u"b"}}},
      {"strings keep their quotes",
       u"'a' \"b\"",
       [](TParser& P) { P.SetQuotedString(true); },
       {{TokenString, u"'a'"}, {TokenIdent, u"\"b\""}}},
      {"keywords as written",
       u"select",
       [](TParser& P) { P.SetUppered(false); },
       {{147, u"select"}}},
      {"no keyword lookup",
       u"select",
       [](TParser& P) { P.SetOmitKeywords(true); },
       {{TokenIdent, u"select"}}},
      {"another decimal separator",
       u"1,5",
       [](TParser& P) { P.SetDecSeparator(u','); },
       {{TokenNumber, u"1,5"}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSQLParser P(C.Text);
    C.Setup(P);
    EXPECT_EQ(Lex(P), C.Tokens);
  }
}

// An option changed between two tokens holds from the next token on: the
// lexer's quick path, which the options decide, sees the change.
TEST(CRParserTest, OptionChangedBetweenTokensHoldsFromTheNext) {
  struct Step {
    std::function<void(TParser&)> Change; // before the token
    TTok Token;
  };
  const Step Steps[] = {
      {nullptr, {TokenIdent, u"a"}},
      {[](TParser& P) { P.SetOmitBlank(false); }, {TokenBlank, u"  "}},
      {nullptr, {TokenIdent, u"b"}},
      {[](TParser& P) { P.SetOmitBlank(true); }, {TokenIdent, u"c"}},
      {[](TParser& P) {
         P.SetCommentBegin(u"(*");
         P.SetCommentEnd(u"*)");
       },
       {TokenComment, u"(*x*)"}},
      {nullptr, {TokenIdent, u"d"}},
      {[](TParser& P) { P.SetOmitBlank(false); }, {TokenBlank, u" "}},
      {[](TParser& P) { P.SetOmitBlank(true); }, {TokenEnd, u""}},
  };
  TSQLParser P(u"a  b  c (*x*) d ");
  for (const Step& S : Steps) {
    SCOPED_TRACE(StringToUtf8(S.Token.Text));
    if (S.Change)
      S.Change(P);
    const int Code = P.GetNextToken();
    EXPECT_EQ((TTok{Code, P.Lexem()}), S.Token);
  }
}

TEST(CRParserTest, BaseDialectAndQuotingExtensions) {
  struct Case {
    const char* Name;
    StringView Text;
    bool QuotedString;
    std::vector<TTok> Tokens;
  };
  const Case Cases[] = {
      {"base keywords, symbols and comments",
       u"a AND not b // c\r\n\"d\" # -- e",
       false,
       {{TokenIdent, u"a"},
        {29, u"AND"},
        {30, u"NOT"},
        {TokenIdent, u"b"},
        {TokenComment, u"// c"},
        {TokenString, u"d"},
        {3, u"#"},
        {13, u"-"},
        {13, u"-"},
        {TokenIdent, u"e"}}},
      {"q-string with brackets", u"q'[a]b]'x", false, {{TokenString, u"a]b"}, {TokenIdent, u"x"}}},
      {"q-string closed by its own character", u"Q\"!a'!!\"", false, {{TokenString, u"a'!"}}},
      {"q-string closing after a line break", u"q'(a\r\n)'", false, {{TokenString, u"a\r\n"}}},
      {"short q-string is empty",
       u"q'[]' q'!x!'",
       false,
       {{TokenString, u""}, {TokenString, u"x"}}},
      {"q-string with quotes", u"q'<a>'", true, {{TokenString, u"q'<a>'"}}},
      {"q alone is a name", u"q qq", false, {{TokenIdent, u"q"}, {TokenIdent, u"qq"}}},
      {"dollar string",
       u"$tag$a $b$ $$tag$ x",
       false,
       {{TokenString, u"a $b$ $"}, {TokenIdent, u"x"}}},
      {"dollar string with quotes", u"$$a$$", true, {{TokenString, u"$$a$$"}}},
      {"dollar and digit is a symbol", u"$1", false, {{4, u"$"}, {TokenNumber, u"1"}}},
      {"unterminated dollar string", u"$t$abc", false, {{TokenString, u"abc"}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TQuotingParser P(C.Text);
    P.SetQuotedString(C.QuotedString);
    EXPECT_EQ(Lex(P), C.Tokens);
  }
}

TEST(CRParserTest, DialectCharacterClassesAreHonoured) {
  THashCommentParser P(u"@a # b\r\nc--d");
  const std::vector<TTok> Expected = {
      {TokenIdent, u"@a"}, {TokenComment, u"# b"}, {TokenIdent, u"c"}, {TokenComment, u"--d"}};
  EXPECT_EQ(Lex(P), Expected);
}

TEST(CRParserTest, UnknownSymbolStopsOnIt) {
  for (const Char Bad : {Char(0), Char(1), Char(0x1F)}) {
    const String Text = u"ab " + String(1, Bad) + u"c";
    const String Message =
        u"Parser: The unknown symbol $" + IntToHex(Bad, 4) + u"  '" + String(1, Bad) + u"'";
    SCOPED_TRACE(StringToUtf8(Message));
    TSQLParser P(Text);
    ASSERT_EQ(P.GetNextToken(), TokenIdent);
    ExpectThrowsWithMessage<EParserError>([&] { P.GetNextToken(); }, Message);
    EXPECT_EQ(P.CurrPos(), 3);
  }
}

// ---------------------------------------------------------------------------
// Positions

TEST(CRParserTest, PositionsLinesAndColumns) {
  // a b \r \n _ ' x \n y ' _ c \r \r d \n \n e
  const StringView Text = u"ab\r\n 'x\ny' c\r\rd\n\ne";
  // Lines inside strings are counted with AdvancedStringParsing (and in
  // stream mode) only.
  const std::vector<TPlace> Plain = {
      {TokenIdent, 0, 0, 2, 0, 2, 0, 0, 0},     {TokenString, 5, 2, 10, 1, 6, 0, 2, 0},
      {TokenIdent, 11, 10, 12, 1, 8, 1, 6, 2},  {TokenIdent, 14, 12, 15, 3, 1, 1, 8, 10},
      {TokenIdent, 17, 15, 18, 5, 1, 3, 1, 12}, {TokenEnd, 0, 18, 18, 5, 1, 5, 1, 15},
  };
  const std::vector<TPlace> Counted = {
      {TokenIdent, 0, 0, 2, 0, 2, 0, 0, 0},     {TokenString, 5, 2, 10, 2, 2, 0, 2, 0},
      {TokenIdent, 11, 10, 12, 2, 4, 2, 2, 2},  {TokenIdent, 14, 12, 15, 4, 1, 2, 4, 10},
      {TokenIdent, 17, 15, 18, 6, 1, 4, 1, 12}, {TokenEnd, 0, 18, 18, 6, 1, 6, 1, 15},
  };
  {
    TSQLParser P(Text);
    EXPECT_EQ(Places(P), Plain);
  }
  {
    TSQLParser P(Text);
    P.SetAdvancedStringParsing(true);
    EXPECT_EQ(Places(P), Counted);
  }
  {
    TMemoryStream S;
    Load(S, Utf16Bytes(Text));
    TSQLParser P(&S, Encoding::Unicode());
    EXPECT_EQ(Places(P), Counted);
  }
}

TEST(CRParserTest, LineBreaksInBlanksAndComments) {
  struct Case {
    StringView Text;
    int64_t Line, Col;
  };
  const Case Cases[] = {
      {u"\r\nx", 1, 1}, {u"\n\nx", 2, 1},         {u"\r\rx", 2, 1},
      {u"\n\rx", 2, 1}, {u"/*\r\n\n*/x", 2, 3},   {u"-- a\r\n--b\rx", 2, 1},
      {u"/*\r", 1, 0},  {u"a \r\n\t\n  x", 2, 3}, {u"a\r\n\r\n(x", 2, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TSQLParser P(C.Text);
    Lex(P);
    EXPECT_EQ(P.CurrLine(), C.Line);
    EXPECT_EQ(P.CurrCol(), C.Col);
  }
}

TEST(CRParserTest, BackRereadsTheLastToken) {
  TSQLParser P(u"a\r\n bc d");
  P.GetNextToken();
  ASSERT_EQ(P.GetNextToken(), TokenIdent);
  const int64_t TokenPos = P.TokenPos(), CurrPos = P.CurrPos(), Line = P.CurrLine();
  P.Back();
  EXPECT_EQ(P.CurrPos(), 1);
  EXPECT_EQ(P.CurrLine(), 0);
  ASSERT_EQ(P.GetNextToken(), TokenIdent);
  EXPECT_EQ(P.Lexem(), u"bc");
  EXPECT_EQ(P.TokenPos(), TokenPos);
  EXPECT_EQ(P.CurrPos(), CurrPos);
  EXPECT_EQ(P.CurrLine(), Line);
  EXPECT_EQ(P.CurrCol(), 3);
}

// ---------------------------------------------------------------------------
// Tokens kept for a second reader

// A lexer of one of the test dialects over Text.
std::unique_ptr<TParser> MakeDialect(int Dialect, bool QuotedString) {
  std::unique_ptr<TParser> P;
  if (Dialect == 0)
    P = std::make_unique<TSQLParser>();
  else if (Dialect == 1)
    P = std::make_unique<TQuotingParser>(u"");
  else
    P = std::make_unique<THashCommentParser>();
  P->SetQuotedString(QuotedString);
  return P;
}

// Every token as a marker scan sees it, with its places, the end included;
// every third token is read twice, through Back.
std::vector<TFull> ReadAll(TParser& P, bool OmitBlank, bool OmitComment) {
  P.SetOmitBlank(OmitBlank);
  P.SetOmitComment(OmitComment);
  std::vector<TFull> Tokens;
  for (int N = 0; N < 100000; ++N) {
    if (N % 3 == 2)
      P.Back();
    const int Code = P.GetNextToken();
    Tokens.push_back(
        {{Code, P.Lexem()},
         {Code, Code ? P.TokenPos() : 0, P.PrevPos(), P.CurrPos(), 0, 0, 0, 0, P.PrevPrevPos()}});
    if (Code == TokenEnd && N % 3 != 1)
      return Tokens;
  }
  ADD_FAILURE() << "no end";
  return Tokens;
}

// Lexes Text to the end with P, recording into Target.
void Record(TParser& P, StringView Text, TLexedText& Target) {
  P.SetText(Text);
  P.SetOmitBlank(true);
  P.SetOmitComment(true);
  P.RecordTokens(&Target);
  while (P.GetNextToken() != TokenEnd) {
  }
}

TEST(CRParserTest, RecordedTokensServeASecondReader) {
  const StringView Texts[] = {
      u"SELECT a, 'x' -- c\r\n FROM t /* d */ WHERE b = :p\r\n",
      u"",
      u"  \r\n",
      u"a  ",
      u"/* only */",
      u"q'[x]' $t$y$t$ 1.5.6 x--y\r#z\n@w 'open",
  };
  for (int Dialect = 0; Dialect < 3; ++Dialect)
    for (const StringView Text : Texts)
      for (int Options = 0; Options < 8; ++Options) {
        SCOPED_TRACE(testing::Message() << Dialect << " " << Options << " " << StringToUtf8(Text));
        const bool Quoted = Options & 1, OmitBlank = Options & 2, OmitComment = Options & 4;
        TLexedText Lexed;
        auto Recorder = MakeDialect(Dialect, Quoted);
        Record(*Recorder, Text, Lexed);
        ASSERT_TRUE(Lexed.Complete);
        EXPECT_EQ(Lexed.Text, Text);
        auto Lexer = MakeDialect(Dialect, Quoted);
        Lexer->SetText(Text);
        auto Reader = MakeDialect(Dialect, Quoted);
        Reader->SetText(Text, &Lexed);
        EXPECT_EQ(ReadAll(*Reader, OmitBlank, OmitComment),
                  ReadAll(*Lexer, OmitBlank, OmitComment));
        Reader->ToBegin();
        Lexer->ToBegin();
        EXPECT_EQ(ReadAll(*Reader, !OmitBlank, OmitComment),
                  ReadAll(*Lexer, !OmitBlank, OmitComment));
      }

  // The reader takes the recorded tokens only for the very text read with
  // its own settings.
  TLexedText Lexed;
  auto Recorder = MakeDialect(0, false);
  Record(*Recorder, u"a b", Lexed);
  ASSERT_EQ(Lexed.Tokens.size(), 2u);
  Lexed.Tokens[0].Code = TokenNumber; // tampered: shows where the token came from
  const struct {
    const char* Name;
    int Dialect;
    bool Quoted;
    StringView Text;
    int FirstCode;
  } Readers[] = {
      {"same text and settings", 0, false, u"a b", TokenNumber},
      {"another text", 0, false, u"a c", TokenIdent},
      {"other settings", 0, true, u"a b", TokenIdent},
      {"another dialect", 2, false, u"a b", TokenIdent},
  };
  for (const auto& R : Readers) {
    SCOPED_TRACE(R.Name);
    auto Reader = MakeDialect(R.Dialect, R.Quoted);
    Reader->SetText(R.Text, &Lexed);
    EXPECT_EQ(Reader->GetNextToken(), R.FirstCode);
    Reader->SetText(R.Text); // a plain text stops the replay
    EXPECT_EQ(Reader->GetNextToken(), TokenIdent);
  }
  Lexed.Complete = false;
  auto Reader = MakeDialect(0, false);
  Reader->SetText(u"a b", &Lexed);
  EXPECT_EQ(Reader->GetNextToken(), TokenIdent);
}

// Texts made of pieces that meet in every way (numbers and separators,
// symbols that join, quotes and comment markers that open and close), edited
// at random places: the tokens EditLexedText keeps and lexes must be those a
// lexer reads in the edited text.
TEST(CRParserTest, EditedTextReadsAsLexedAnew) {
  const StringView Pieces[] = {
      u"a",  u"bc", u"q", u"1",  u"2.5",  u".",      u"'s'", u"'", u"\"n\"", u"--c\n", u"/*x*/",
      u"/*", u"*/", u" ", u"  ", u"\r\n", u"\r",     u"\n",  u"&", u":",     u"=",     u"<",
      u">",  u"<=", u"-", u"/",  u"#",    u"q'[z]'", u"$t$", u"$", u"@",     u",",     u"5",
  };
  const auto Piece = [&](std::mt19937& Random) { return Pieces[Random() % std::size(Pieces)]; };
  std::mt19937 Random(51);
  int Edited = 0;
  for (int Round = 0; Round < 4000; ++Round) {
    const int Dialect = Round % 3;
    const bool Quoted = (Round / 3) % 2;
    String Text;
    for (int N = 1 + static_cast<int>(Random() % 12); N > 0; --N)
      Text += Piece(Random);
    TLexedText Source;
    auto Recorder = MakeDialect(Dialect, Quoted);
    Record(*Recorder, Text, Source);
    ASSERT_TRUE(Source.Complete);

    std::vector<String> NewTexts;
    NewTexts.reserve(4);
    std::vector<TTextEdit> Edits;
    String Expected;
    size_t At = 0;
    for (int E = static_cast<int>(Random() % 4); E > 0 && At <= Text.size(); --E) {
      const size_t Start = At + Random() % (Text.size() - At + 1);
      const size_t End = std::min(Text.size(), Start + Random() % 4);
      NewTexts.push_back(Random() % 3 == 0 ? String() : String(Piece(Random)));
      Edits.push_back({static_cast<int64_t>(Start), static_cast<int64_t>(End), NewTexts.back()});
      Expected += Text.substr(At, Start - At) + NewTexts.back();
      At = End;
    }
    Expected += Text.substr(std::min(At, Text.size()));
    SCOPED_TRACE(testing::Message()
                 << Round << " " << StringToUtf8(Text) << " -> " << StringToUtf8(Expected));
    TLexedText Result;
    Recorder->EditLexedText(Source, Edits, Result);
    ASSERT_EQ(Result.Text, Expected);
    ASSERT_TRUE(Result.Complete);
    Edited += !Edits.empty();

    auto Lexer = MakeDialect(Dialect, Quoted);
    Lexer->SetText(Expected);
    auto Reader = MakeDialect(Dialect, Quoted);
    Reader->SetText(Expected, &Result);
    ASSERT_EQ(ReadAll(*Reader, false, false), ReadAll(*Lexer, false, false));
    Reader->ToBegin();
    Lexer->ToBegin();
    ASSERT_EQ(ReadAll(*Reader, true, true), ReadAll(*Lexer, true, true));
  }
  EXPECT_GT(Edited, 2000);

  // Tokens read with other settings give the text alone.
  TLexedText Source, Result;
  Record(*MakeDialect(0, true), u"a &b c", Source);
  const TTextEdit Edit{2, 4, u"x"};
  MakeDialect(0, false)->EditLexedText(Source, {&Edit, 1}, Result);
  EXPECT_EQ(Result.Text, u"a x c");
  EXPECT_FALSE(Result.Complete);
}

TEST(CRParserTest, SearchByText) {
  struct Case {
    StringView Text, Wanted;
    bool Found;
    int64_t CurrPos;
  };
  const Case Cases[] = {
      {u"ab c:d:", u":", true, 5},
      {u"a abc ab x", u"AB", true, 8},
      {u"'ab' /* ab */ -- ab\r\nx", u"ab", false, 22},
      {u"x 12.5 y", u"12.5", true, 6},
      {u"x <> y", u"<", true, 3},
      {u"x select", u"SELECT", true, 8},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TSQLParser P(C.Text);
    P.SetOmitComment(false);
    EXPECT_EQ(P.ToLexem(C.Wanted), C.Found);
    EXPECT_EQ(P.CurrPos(), C.CurrPos);
    EXPECT_EQ(P.Token(), TokenBlank); // untouched since ToBegin
  }
}

TEST(CRParserTest, SearchByCode) {
  TSQLParser P(u"select (select a from b) from c where (x) and y");
  EXPECT_EQ(P.ToLexem(116, /*SkipSubQueries=*/true), 116);
  EXPECT_EQ(P.CurrPos(), 29);
  EXPECT_EQ(P.ToLexem(124), 0);
  P.ToBegin();
  EXPECT_EQ(P.ToLexem(116), 116);
  EXPECT_EQ(P.CurrPos(), 21);
  static const int Codes[] = {101, 155};
  TSQLParser Q(u"(a and b) where x) and");
  EXPECT_EQ(Q.ToLexem(Codes, false), 155);
  EXPECT_EQ(Q.ToLexem(Codes, true), 9);
}

// ---------------------------------------------------------------------------
// Tables and the dialect

TEST(CRParserTest, LexemListIndexFollowsChanges) {
  TLexemList L;
  for (const char16_t* Key : {u"ABC", u"B", u"X", u"AB", u"AC"})
    L.Add(Key, static_cast<Integer>(L.Count()) + 1);
  L.Sort();
  EXPECT_EQ(L.MaxLength(), 3);
  ASSERT_EQ(L.Indexes()->Count(), 4);
  EXPECT_EQ(L.GetIndex(0), nullptr);
  EXPECT_EQ(L.GetIndex(4), nullptr);
  EXPECT_EQ(L.GetIndex(2)->Count(), 2);
  EXPECT_EQ(L.GetValue(L.FindLexem(u"ac", 2)), 5);
  EXPECT_EQ(L.FindLexem(u"ad", 2), -1);
  EXPECT_EQ(L.FindLexem(u"abcd", 4), -1);
  L.Add(u"ABCD", 6); // the index is built again
  EXPECT_EQ(L.MaxLength(), 4);
  EXPECT_EQ(L.GetValue(L.FindLexem(u"aBcD", 4)), 6);
  EXPECT_EQ(L.GetValue(L.FindLexem(u"b", 1)), 2);
}

TEST(CRParserTest, SharedTables) {
  EXPECT_EQ(ParserSymbolLexems->Count(), 28);
  const String Symbols = u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`";
  TParser Base(u"");
  for (int Code = 1; Code <= 28; ++Code) {
    EXPECT_TRUE(Base.IsSymbolCode(Code));
    EXPECT_EQ(Base.GetSymbolByCode(Code), Symbols.substr(Code - 1, 1));
  }
  EXPECT_FALSE(Base.IsSymbolCode(29));
  EXPECT_EQ(Base.GetSymbolByCode(29), u"");
  // Every keyword lexes to its code, whatever the case it is written in.
  EXPECT_EQ(SQLKeywordLexems->Count(), 50);
  for (int I = 0; I < SQLKeywordLexems->Count(); ++I) {
    const String Key = SQLKeywordLexems->GetKey(I);
    TSQLParser P(LowerCase(Key));
    EXPECT_EQ(P.GetNextToken(), SQLKeywordLexems->GetValue(I)) << StringToUtf8(Key);
    EXPECT_EQ(P.Lexem(), Key);
  }
  EXPECT_EQ(SQLSymbolLexems->Count(), 11);
  std::vector<int> Clauses;
  for (int I = 0; I < SQLClauses->Count(); ++I)
    Clauses.push_back(SQLClauses->Items(I));
  EXPECT_EQ(Clauses, (std::vector<int>{155, 118, 119, 152, 122, 129, 135}));
}

TEST(CRParserTest, ClauseRanking) {
  TSQLParser P(u"");
  EXPECT_TRUE(P.IsClauseLexem(118));
  EXPECT_FALSE(P.IsClauseLexem(116));
  EXPECT_EQ(P.CompareClauseLexems(155, 135), -1);
  EXPECT_EQ(P.CompareClauseLexems(135, 155), 1);
  EXPECT_EQ(P.CompareClauseLexems(135, 135), 0);
  EXPECT_EQ(P.CompareClauseLexems(155, 116), -2);
  EXPECT_TRUE(P.IsSelectModifier(110));
  EXPECT_FALSE(P.IsMacroAllowed(TokenString));
  EXPECT_TRUE(P.IsFunctionOrConst(u"NULL"));
}

TEST(CRParserTest, CreatedThroughTheClassReference) {
  TSQLParserClass Class = THashCommentParser::StaticClass();
  std::unique_ptr<TObject> Obj(Class->Create());
  auto* P = dynamic_cast<TSQLParser*>(Obj.get());
  ASSERT_NE(P, nullptr);
  P->SetText(u"select # x\r\n@y");
  const std::vector<TTok> Expected = {
      {147, u"SELECT"}, {TokenComment, u"# x"}, {TokenIdent, u"@y"}};
  EXPECT_EQ(Lex(*P), Expected);
}

// ---------------------------------------------------------------------------
// Streams

// A script long enough for several blocks, with tokens across the block
// boundaries: long comments and strings, line breaks of every kind, and
// characters beyond ASCII (of two and three UTF-8 bytes, and surrogates).
String LongScript(int Lines) {
  String S;
  for (int I = 0; I < Lines; ++I) {
    S += u"SELECT a.x, \"Col\u00e9\", 'it''s \u20ac' FROM t" + IntToStr(I) +
         u" a -- note\r\nWHERE x <> 1.25 /* multi\nline \U0001F600 */\rAND y = :p;\n";
    if (I % 97 == 0)
      S += u"/*" + String(3000, u'c') + u"\r\n*/ '" + String(2500, u's') + u"\n'\r\n";
  }
  return S;
}

void ExpectSameAsString(StringView Text, TParser& Stream, const char* What) {
  SCOPED_TRACE(What);
  TSQLParser FromText(Text);
  FromText.SetAdvancedStringParsing(true); // streams count lines in strings
  FromText.SetOmitComment(Stream.OmitComment());
  const std::vector<TFull> Expected = LexFull(FromText);
  const std::vector<TFull> Got = LexFull(Stream);
  ASSERT_EQ(Got.size(), Expected.size());
  for (size_t I = 0; I < Got.size(); ++I)
    ASSERT_EQ(Got[I], Expected[I]) << "token " << I;
  EXPECT_EQ(Stream.CurrPos(), static_cast<int64_t>(Text.size()));
}

TEST(CRParserTest, StreamGivesTheTokensOfTheString) {
  const String Text = LongScript(900); // about 100000 characters
  TMemoryStream S;
  {
    Load(S, Utf16Bytes(Text));
    TSQLParser P(&S, Encoding::Unicode());
    P.SetOmitComment(false);
    ExpectSameAsString(Text, P, "UTF-16");
  }
  {
    Load(S, Encoding::UTF8()->GetBytes(Text));
    TSQLParser P(&S, Encoding::UTF8());
    ExpectSameAsString(Text, P, "UTF-8");
  }
  {
    TTrickleStream T(7);
    Load(T, Encoding::UTF8()->GetBytes(Text));
    TSQLParser P(&T, Encoding::UTF8());
    P.SetOmitComment(false);
    ExpectSameAsString(Text, P, "UTF-8 handed out 7 bytes at a time");
  }
}

TEST(CRParserTest, Utf8CharacterAcrossTheBlockBoundary) {
  // The euro sign takes bytes 65535 to 65537: the first block ends inside it,
  // in a string and, in the second case, in a name.
  for (const StringView Tail : {StringView(u"'\u20ac\u20ac' x"), StringView(u"\u20acb y")}) {
    String Text;
    while (Text.size() < 65000)
      Text += u"select a1, b2 from t -- c\r\n";
    const size_t Quote = Tail[0] == u'\'' ? 1 : 0;
    Text.append(65535 - Quote - Text.size(), u' ');
    Text += Tail;
    const TBytes Bytes = Encoding::UTF8()->GetBytes(Text);
    ASSERT_EQ(Bytes[65535], 0xE2);
    TMemoryStream S;
    Load(S, Bytes);
    TSQLParser P(&S, Encoding::UTF8());
    ExpectSameAsString(Text, P, "UTF-8");
    // The default encoding, where the process ANSI page is UTF-8.
    TAnsiCodePageScope Page(65001);
    Load(S, Bytes);
    TSQLParser Q(&S, nullptr);
    ExpectSameAsString(Text, Q, "ANSI as UTF-8");
  }
}

TEST(CRParserTest, DoubleByteCharacterAcrossTheBlockBoundary) {
  // Under 932 and 949 the first block ends between the lead and the trail
  // byte of a character, in a string and in a name; a lead byte value also
  // stands before it as a trail byte, so only pairing from a byte that
  // cannot lead finds the cut.
  struct Case {
    uint32_t CodePage;
    String Wide; // a character of two bytes in the page
  };
  for (const Case& C : {Case{932, u"\u65E5"}, Case{949, u"\uAC00"}}) {
    SCOPED_TRACE(C.CodePage);
    TAnsiCodePageScope Page(C.CodePage);
    for (const bool InString : {true, false}) {
      String Text;
      while (Text.size() < 65000)
        Text += u"select a1, b2 from t -- c\r\n";
      // Single-byte padding up to byte 65533, then two double-byte
      // characters: the second starts at byte 65535.
      Text.append(65533 - (InString ? 1 : 0) - Text.size(), u' ');
      Text += (InString ? u"'" : u"") + C.Wide + C.Wide + (InString ? u"' x" : u"b y");
      const AnsiString Bytes = StringToAnsi(Text);
      ASSERT_EQ(Bytes.size(), Text.size() + 2);
      TMemoryStream S;
      Load(S, TBytes(Bytes.begin(), Bytes.end()));
      TSQLParser P(&S, nullptr);
      ExpectSameAsString(Text, P, InString ? "string" : "name");
    }
  }
}

TEST(CRParserTest, EveryTokenKindAcrossTheBlockBoundary) {
  // A UTF-16 block holds 32768 characters: each piece is placed so that the
  // first block ends before each of its characters in turn, between the CR
  // and the LF of a pair too, with comments kept and omitted.
  const StringView Pieces[] = {
      u"  \r\n\t\r \n x", u"name_1$x2 ", u"-- note\r\nx", u"/* a\r\n*\r*/x",
      u"'it''s\r\n'x",    u"\"Q\r\"x",   u"12.5x",        u"<>=x",
  };
  for (const StringView Piece : Pieces) {
    for (size_t Shift = 0; Shift <= Piece.size(); ++Shift) {
      SCOPED_TRACE(testing::Message() << "piece " << StringToUtf8(Piece) << ", shift " << Shift);
      // One long string before the piece keeps the case quick.
      String Text = u"x '" + String(32768 - Shift - 5, u's') + u"';";
      Text += Piece;
      Text += u" end";
      for (const bool Keep : {true, false}) {
        TMemoryStream S;
        Load(S, Utf16Bytes(Text));
        TSQLParser P(&S, Encoding::Unicode());
        P.SetOmitComment(!Keep);
        ExpectSameAsString(Text, P, Keep ? "comments kept" : "comments omitted");
        if (::testing::Test::HasFatalFailure())
          return;
      }
    }
  }
}

// A dialect whose names may hold #0, as the terminating #0 of a block's
// string would look.
class TZeroLetterParser : public TSQLParser {
public:
  explicit TZeroLetterParser(StringView Text) : TSQLParser(Text) { InitParser(); }
  TZeroLetterParser(TStream* Stream, ::renovo::Encoding* AEncoding)
      : TSQLParser(Stream, AEncoding) {
    InitParser();
  }
  bool IsLetterChar(Char Ch) override { return Ch == 0 || TSQLParser::IsLetterChar(Ch); }
};

TEST(CRParserTest, ZeroCharacterInTheText) {
  // The runs over names, numbers, quoted text and comments stop at the #0
  // that ends each block's string; a #0 of the text stays part of a string,
  // a quoted name or a comment, and of a name where the dialect makes it a
  // letter (where a name at the text's end ended nowhere before). Each case
  // also stands at every place of the end of a stream's first block.
  using namespace std::literals;
  struct Case {
    const char* Name;
    StringView Text;
    bool ZeroIsLetter;
    std::vector<TTok> Tokens;
  };
  const Case Cases[] = {
      {"string", u"'a\0b' 12"sv, false, {{TokenString, u"a\0b"s}, {TokenNumber, u"12"}}},
      {"quoted name", u"\"a\0b\" x"sv, false, {{TokenIdent, u"\"a\0b\""s}, {TokenIdent, u"x"}}},
      {"line comment", u"--a\0b\nx"sv, false, {{TokenComment, u"--a\0b"s}, {TokenIdent, u"x"}}},
      {"block comment", u"/*a\0b*/x"sv, false, {{TokenComment, u"/*a\0b*/"s}, {TokenIdent, u"x"}}},
      {"letter of the dialect",
       u"ab\0cd 7"sv,
       true,
       {{TokenIdent, u"ab\0cd"s}, {TokenNumber, u"7"}}},
      // The #0 GetCharAt gives beyond the text ends the name there.
      {"letter of the dialect at the end",
       u"7 ab\0"sv,
       true,
       {{TokenNumber, u"7"}, {TokenIdent, u"ab\0"s}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Make = [&](auto... Args) -> std::unique_ptr<TSQLParser> {
      if (C.ZeroIsLetter)
        return std::make_unique<TZeroLetterParser>(Args...);
      return std::make_unique<TSQLParser>(Args...);
    };
    EXPECT_EQ(Lex(*Make(C.Text)), C.Tokens);
    // A UTF-16 block holds 32768 characters; one long string comes first.
    for (size_t Shift = 0; Shift <= C.Text.size(); ++Shift) {
      SCOPED_TRACE(Shift);
      String Text = u"'" + String(32768 - Shift - 2, u's') + u"'";
      Text += C.Text;
      TMemoryStream S;
      Load(S, Utf16Bytes(Text));
      std::vector<TTok> Tokens = Lex(*Make(&S, Encoding::Unicode()));
      ASSERT_FALSE(Tokens.empty());
      Tokens.erase(Tokens.begin());
      EXPECT_EQ(Tokens, C.Tokens);
    }
  }
}

TEST(CRParserTest, TokenEndingInAnEarlierBlock) {
  // The number ends a character before the first block does; looking for
  // digits after the "." reads the next block.
  const String Text = String(32763, u' ') + u"1234.x";
  TMemoryStream S;
  Load(S, Utf16Bytes(Text));
  TSQLParser P(&S, Encoding::Unicode());
  ExpectSameAsString(Text, P, "UTF-16");
}

TEST(CRParserTest, SliceOfAStream) {
  // Before and after the slice stand bytes that must not be read.
  for (const int Repeat : {3, 2000}) {
    SCOPED_TRACE(Repeat);
    const String Slice = LongScript(Repeat);
    const TBytes Before = Encoding::UTF8()->GetBytes(u"garbage \x01 ");
    const TBytes Body = Encoding::UTF8()->GetBytes(Slice);
    TMemoryStream S;
    S.WriteBuffer(Before.data(), static_cast<int32_t>(Before.size()));
    S.WriteBuffer(Body.data(), static_cast<int32_t>(Body.size()));
    S.WriteBuffer("\x01\x02 tail", 7);
    S.SetPosition(static_cast<int64_t>(Before.size()));
    TSQLParser P(&S, static_cast<int64_t>(Body.size()), Encoding::UTF8());
    EXPECT_EQ(P.StartStreamPosition(), static_cast<int64_t>(Before.size()));
    ExpectSameAsString(Slice, P, "slice");
    EXPECT_EQ(S.Position(), static_cast<int64_t>(Before.size() + Body.size()));
  }
}

TEST(CRParserTest, StreamThatRunsDryEndsTheText) {
  const String Text = LongScript(1000);
  const TBytes Bytes = Encoding::UTF8()->GetBytes(Text);
  {
    // Declared longer than the data.
    TMemoryStream S;
    Load(S, Bytes);
    TSQLParser P(&S, static_cast<int64_t>(Bytes.size()) + 100000, Encoding::UTF8());
    ExpectSameAsString(Text, P, "declared size beyond the data");
    EXPECT_EQ(S.Position(), static_cast<int64_t>(Bytes.size()));
  }
  {
    // UTF-16 with an odd byte count: the last byte makes no character.
    TBytes Odd = Utf16Bytes(Text);
    Odd.push_back('x');
    TTrickleStream S(1000);
    Load(S, Odd);
    TSQLParser P(&S, static_cast<int64_t>(Odd.size()) + 5, Encoding::Unicode());
    ExpectSameAsString(Text, P, "UTF-16 short of its size");
  }
}

TEST(CRParserTest, SearchOverAStreamKeepsTheLastToken) {
  // The search reads on through blocks that hold the last token's text.
  const String Text = u"'" + String(40000, u'a') + u"' " + LongScript(500) + u" needle x";
  TMemoryStream S;
  Load(S, Utf16Bytes(Text));
  TSQLParser P(&S, Encoding::Unicode());
  ASSERT_EQ(P.GetNextToken(), TokenString);
  EXPECT_TRUE(P.ToLexem(u"needle"));
  EXPECT_EQ(P.Token(), TokenString);
  EXPECT_EQ(P.Lexem(), String(40000, u'a'));
  EXPECT_EQ(P.CurrPos(), static_cast<int64_t>(Text.size()) - 2);
}

TEST(CRParserTest, ToBeginOverAStreamGoesOnFromWhereItStands) {
  TMemoryStream S;
  Load(S, Encoding::UTF8()->GetBytes(u"a b"));
  TSQLParser P(&S, Encoding::UTF8());
  P.SetOmitBlank(false);
  EXPECT_EQ(P.GetNextToken(), TokenIdent);
  P.ToBegin();
  EXPECT_EQ(P.GetNextToken(), TokenEnd); // the stream was read to its end
  EXPECT_EQ(P.CurrPos(), 0);
  S.SetPosition(2);
  P.ToBegin();
  EXPECT_EQ(P.GetNextToken(), TokenEnd); // the slice is spent
  P.SetText(u"c");
  EXPECT_EQ(P.GetStream(), nullptr);
  EXPECT_EQ(P.GetNextToken(), TokenIdent);
  EXPECT_EQ(P.Lexem(), u"c");
}

// ---------------------------------------------------------------------------
// SQL text editors

// The text with its tokens separated by single blanks: what an edited text
// must lex to.
String Tokens(StringView SQL) {
  TSQLParser P(SQL);
  P.SetOmitComment(false);
  String R;
  for (const TTok& T : Lex(P)) {
    if (!R.empty())
      R += u' ';
    R += T.Code == TokenString ? u"'" + T.Text + u"'" : T.Text;
  }
  return R;
}

struct TEditCase {
  StringView SQL;
  StringView Arg;
  StringView Result;
};

// Checks the edited text and that it lexes to the tokens of the expected one.
void CheckEdits(const char* Name, std::span<const TEditCase> Cases,
                const std::function<String(const TEditCase&)>& Edit) {
  for (const TEditCase& C : Cases) {
    SCOPED_TRACE(std::string(Name) + ": " + StringToUtf8(C.SQL) + " | " + StringToUtf8(C.Arg));
    const String Result = Edit(C);
    EXPECT_EQ(StringToUtf8(Result), StringToUtf8(C.Result));
    EXPECT_EQ(StringToUtf8(Tokens(Result)), StringToUtf8(Tokens(C.Result)));
  }
}

TEST(CRParserTest, ExtractClauses) {
  const TEditCase Where[] = {
      {u"SELECT * FROM t WHERE a = 1 ORDER BY a", u"", u"a = 1"},
      {u"SELECT * FROM t WHERE(a = 1)ORDER BY a", u"", u"(a = 1)"},
      {u"SELECT * FROM t WHERE\r\n  a = 1\r\nGROUP BY a", u"", u"a = 1"},
      {u"SELECT * FROM t WHERE /* c */ a = 1", u"", u"a = 1"},
      {u"SELECT * FROM t WHERE -- c\r\n a = 1", u"", u"a = 1"},
      {u"SELECT * FROM t WHERE", u"", u""},
      {u"SELECT * FROM t GROUP BY a", u"", u""},
      {u"SELECT * FROM (SELECT * FROM u WHERE x = 1) v", u"", u""},
      {u"SELECT * FROM t &WHERE", u"", u""},
      {u"SELECT * FROM t &\r\nWHERE a = 1", u"", u"a = 1"},
      {u"WITH q AS (SELECT * FROM u WHERE y = 2) SELECT * FROM q WHERE z = 3", u"", u"z = 3"},
      {u"UPDATE t SET a = 1 WHERE b = 2", u"", u""},
      // The statement's ";" used to end up in the condition.
      {u"SELECT * FROM t WHERE a = 1;", u"", u"a = 1"},
      {u"SELECT * FROM t WHERE a = ';' ; SELECT 2", u"", u"a = ';'"},
  };
  CheckEdits("where", Where, [](const TEditCase& C) {
    String Text;
    ExtractWhereClause(C.SQL, nullptr, /*AOmitComment=*/false, u"&", Text);
    return Text;
  });
  const TEditCase From[] = {
      {u"SELECT a FROM t1 JOIN t2 ON t1.x = t2.x WHERE a > 0", u"", u"t1 JOIN t2 ON t1.x = t2.x"},
      {u"SELECT a FROM\r\nt &WHERE", u"", u"t &WHERE"},
      {u"SELECT a FROM(SELECT 1 FROM u WHERE b = 2) q UNION SELECT 2", u"",
       u"(SELECT 1 FROM u WHERE b = 2) q"},
      {u"SELECT a FROM t;", u"", u"t"},
      {u"SELECT a FROM /* c */ t WHERE b = 1", u"", u"t"},
  };
  CheckEdits("from", From, [](const TEditCase& C) {
    String Text;
    ExtractFromClause(C.SQL, TSQLParser::StaticClass(), /*AOmitComment=*/true, u"&", Text);
    return Text;
  });
  const TEditCase OrderBy[] = {
      {u"SELECT * FROM t ORDER BY a, b DESC", u"", u"a, b DESC"},
      {u"SELECT * FROM t ORDER BY\r\n a -- x\r\n", u"", u"a -- x"},
      {u"SELECT * FROM (SELECT a FROM u ORDER BY a) v", u"", u""},
      {u"SELECT * FROM t ORDER a", u"", u""},
      {u"SELECT * FROM t ORDER BY a;", u"", u"a"},
      // A comment before the list used to begin its text.
      {u"SELECT * FROM t ORDER BY /* c */ a", u"", u"a"},
      {u"SELECT * FROM t ORDER BY -- c\r\n a, b", u"", u"a, b"},
      {u"SELECT * FROM t ORDER BY /* c */ LIMIT 5", u"", u""},
      // LIMIT and what follows used to be read as part of the list.
      {u"SELECT * FROM t ORDER BY(x)LIMIT 5", u"", u"(x)"},
      {u"SELECT * FROM t ORDER BY CASE WHEN x = 1 THEN 0 END DESC, y FOR UPDATE", u"",
       u"CASE WHEN x = 1 THEN 0 END DESC, y"},
  };
  CheckEdits("order by", OrderBy, [](const TEditCase& C) {
    String Text;
    ExtractOrderByText(C.SQL, nullptr, Text);
    return Text;
  });
}

TEST(CRParserTest, DialectDecidesWhatIsAClause) {
  // "#" starts a comment in one dialect and a name in the other.
  const StringView SQL = u"SELECT * FROM t # where x\r\nWHERE a = 1";
  String Text;
  ExtractFromClause(SQL, THashCommentParser::StaticClass(), true, u"&", Text);
  EXPECT_EQ(Text, u"t");
  ExtractFromClause(SQL, TSQLParser::StaticClass(), true, u"&", Text);
  EXPECT_EQ(Text, u"t #");
}

TEST(CRParserTest, AddWhereCondition) {
  const TEditCase Cases[] = {
      {u"SELECT * FROM t", u"b = 2", u"SELECT * FROM t\r\nWHERE b = 2 "},
      {u"SELECT * FROM t ORDER BY a", u"b = 2", u"SELECT * FROM t\r\nWHERE b = 2  ORDER BY a"},
      {u"SELECT * FROM t WHERE a = 1", u"b = 2", u"SELECT * FROM t WHERE (a = 1) AND b = 2 "},
      {u"SELECT * FROM t WHERE(a = 1)", u"b = 2", u"SELECT * FROM t WHERE((a = 1)) AND b = 2 "},
      {u"SELECT * FROM t WHERE\r\na = 1\r\nGROUP BY a", u"b = 2",
       u"SELECT * FROM t WHERE\r\n(a = 1) AND b = 2 \r\nGROUP BY a"},
      {u"SELECT * FROM t WHERE a = 1;", u"b = 2", u"SELECT * FROM t WHERE (a = 1) AND b = 2 ;"},
      {u"SELECT * FROM t;", u"b = 2", u"SELECT * FROM t\r\nWHERE b = 2 ;"},
      {u"SELECT * FROM t WHERE a = 1 -- note", u"b = 2",
       u"SELECT * FROM t WHERE (a = 1 -- note\r\n) AND b = 2 "},
      {u"SELECT * FROM t WHERE -- note", u"b = 2", u"SELECT * FROM t WHERE -- note\r\nb = 2"},
      {u"SELECT * FROM t WHERE", u"b = 2", u"SELECT * FROM t WHERE b = 2"},
      {u"SELECT * FROM t WHERE ORDER BY a", u"b = 2", u"SELECT * FROM t WHERE b = 2 ORDER BY a"},
      {u"SELECT (SELECT 1 FROM u WHERE c = 1) FROM t", u"b = 2",
       u"SELECT (SELECT 1 FROM u WHERE c = 1) FROM t\r\nWHERE b = 2 "},
      {u"WITH q AS (SELECT 1 FROM u) SELECT * FROM q", u"b = 2",
       u"WITH q AS (SELECT 1 FROM u) SELECT * FROM q\r\nWHERE b = 2 "},
      {u"SELECT * FROM t &WHERE", u"b = 2", u"SELECT * FROM t &WHERE\r\nWHERE b = 2 "},
      // A WHERE after the marker and a blank used to be taken for a macro name.
      {u"SELECT * FROM t & WHERE a = 1", u"b = 2", u"SELECT * FROM t & WHERE (a = 1) AND b = 2 "},
      {u"SELECT * FROM t", u" \t", u"SELECT * FROM t"},
      {u"DELETE FROM t", u"b = 2", u"DELETE FROM t"},
  };
  CheckEdits("add", Cases, [](const TEditCase& C) {
    String Result;
    AddWhereCondition(C.SQL, C.Arg, nullptr, /*AOmitComment=*/false, u"&", Result);
    return Result;
  });
}

TEST(CRParserTest, ReplaceWhereCondition) {
  const TEditCase Cases[] = {
      {u"SELECT * FROM t WHERE a = 1 ORDER BY a", u"", u"SELECT * FROM t ORDER BY a"},
      {u"SELECT * FROM t WHERE a = 1 ORDER BY a", u"b = 2",
       u"SELECT * FROM t WHERE b = 2 ORDER BY a"},
      {u"SELECT * FROM t WHERE(a = 1)ORDER BY a", u"b = 2",
       u"SELECT * FROM t WHERE b = 2 ORDER BY a"},
      {u"SELECT * FROM t WHERE(a = 1)ORDER BY a", u"", u"SELECT * FROM t ORDER BY a"},
      {u"SELECT * FROM t\r\nWHERE\r\n  a = 1\r\nORDER BY a", u"b = 2",
       u"SELECT * FROM t\r\nWHERE\r\n  b = 2\r\nORDER BY a"},
      {u"SELECT * FROM t\r\nWHERE\r\n  a = 1\r\nORDER BY a", u"", u"SELECT * FROM t\r\nORDER BY a"},
      {u"SELECT * FROM t WHERE a = 1", u"", u"SELECT * FROM t"},
      {u"SELECT * FROM t WHERE a = 1;", u"b = 2", u"SELECT * FROM t WHERE b = 2;"},
      {u"SELECT * FROM t WHERE ORDER BY a", u"b = 2", u"SELECT * FROM t WHERE b = 2 ORDER BY a"},
      {u"SELECT * FROM t WHERE", u"b = 2", u"SELECT * FROM t WHERE b = 2"},
      {u"SELECT * FROM t ORDER BY a", u"b = 2", u"SELECT * FROM t WHERE b = 2 ORDER BY a"},
      {u"SELECT * FROM t", u"b = 2", u"SELECT * FROM t WHERE b = 2"},
      {u"SELECT * FROM t;", u"b = 2", u"SELECT * FROM t WHERE b = 2;"},
      {u"SELECT * FROM t-- note", u"b = 2", u"SELECT * FROM t WHERE b = 2-- note"},
      {u"SELECT *\r\nFROM t", u"b = 2", u"SELECT *\r\nFROM t\r\n  WHERE b = 2"},
      {u"SELECT * FROM (SELECT * FROM u WHERE x = 1) v", u"",
       u"SELECT * FROM (SELECT * FROM u WHERE x = 1) v"},
      {u"UPDATE t SET a = 1 WHERE b = 2", u"", u"UPDATE t SET a = 1 WHERE b = 2"},
  };
  CheckEdits("replace where", Cases, [](const TEditCase& C) {
    String Result;
    ReplaceWhereCondition(C.SQL, C.Arg, nullptr, /*AOmitComment=*/true, Result);
    return Result;
  });
  // With comments as tokens, a new WHERE used to go into a final line comment.
  const TEditCase WithComments[] = {
      {u"SELECT * FROM t -- note", u"b = 2", u"SELECT * FROM t WHERE b = 2 -- note"},
      {u"SELECT * FROM t WHERE a = 1 /* c */ ORDER BY a", u"b = 2",
       u"SELECT * FROM t WHERE b = 2 /* c */ ORDER BY a"},
  };
  CheckEdits("replace where, comments kept", WithComments, [](const TEditCase& C) {
    String Result;
    ReplaceWhereCondition(C.SQL, C.Arg, nullptr, /*AOmitComment=*/false, Result);
    return Result;
  });
}

TEST(CRParserTest, ReplaceOrderBy) {
  const TEditCase Cases[] = {
      {u"SELECT * FROM t", u"a;b", u"SELECT * FROM t ORDER BY a,b"},
      {u"SELECT * FROM t;", u"a", u"SELECT * FROM t ORDER BY a;"},
      {u"SELECT * FROM t ORDER BY x DESC", u"a", u"SELECT * FROM t ORDER BY a"},
      {u"SELECT * FROM t ORDER BY x DESC", u"", u"SELECT * FROM t"},
      {u"SELECT * FROM t ORDER BY x LIMIT 5", u"a", u"SELECT * FROM t ORDER BY a LIMIT 5"},
      {u"SELECT * FROM t ORDER BY x LIMIT 5", u"", u"SELECT * FROM t LIMIT 5"},
      {u"SELECT * FROM t ORDER BY CASE WHEN x = 1 THEN 0 ELSE 1 END, y LIMIT 10", u"a",
       u"SELECT * FROM t ORDER BY a LIMIT 10"},
      {u"SELECT * FROM t\r\nORDER BY\r\n  x\r\nLIMIT 5", u"a",
       u"SELECT * FROM t\r\nORDER BY\r\n  a\r\nLIMIT 5"},
      {u"SELECT * FROM t\r\nORDER BY\r\n  x\r\nLIMIT 5", u"", u"SELECT * FROM t\r\nLIMIT 5"},
      {u"SELECT * FROM t ORDER BY(x)LIMIT 5", u"a", u"SELECT * FROM t ORDER BY a LIMIT 5"},
      {u"SELECT * FROM t ORDER BY x;", u"a", u"SELECT * FROM t ORDER BY a;"},
      {u"SELECT * FROM t ORDER BY LIMIT 5", u"a", u"SELECT * FROM t ORDER BY a LIMIT 5"},
      {u"SELECT * FROM t ORDER BY", u"", u"SELECT * FROM t"},
      {u"SELECT * FROM (SELECT * FROM u ORDER BY x) v", u"a",
       u"SELECT * FROM (SELECT * FROM u ORDER BY x) v ORDER BY a"},
      {u"SELECT *\r\nFROM t", u"a", u"SELECT *\r\nFROM t\r\n  ORDER BY a"},
      {u"INSERT INTO t VALUES (1)", u"a", u"INSERT INTO t VALUES (1)"},
      // A final comment right after the last token used to swallow the new clause.
      {u"SELECT * FROM t-- note", u"a", u"SELECT * FROM t ORDER BY a-- note"},
      {u"SELECT * FROM t ORDER BY x/* c */", u"a", u"SELECT * FROM t ORDER BY a/* c */"},
  };
  CheckEdits("replace order by", Cases, [](const TEditCase& C) {
    String Result;
    ReplaceOrderBy(C.SQL, C.Arg, nullptr, Result);
    return Result;
  });
}

TEST(CRParserTest, PrepareWhereConditionPositions) {
  struct Case {
    StringView SQL;
    int OpenPos, EndPos;
    StringView Condition;
  };
  const Case Cases[] = {
      {u"SELECT * FROM t WHERE a = 1 ORDER BY a", 23, 27, u") AND c "},
      {u"SELECT * FROM t", 16, 15, u"\r\nWHERE c "},
      {u"SELECT * FROM t WHERE", 22, 21, u" c"},
      {u"SELECT 1 FROM dual;", 19, 18, u"\r\nWHERE c "},
      {u"INSERT INTO t VALUES (1)", -1, -1, u"c"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    String Condition = u"c";
    int OpenPos = 0, EndPos = 0;
    PrepareWhereCondition(C.SQL, Condition, nullptr, true, u"&", OpenPos, EndPos);
    EXPECT_EQ(OpenPos, C.OpenPos);
    EXPECT_EQ(EndPos, C.EndPos);
    EXPECT_EQ(Condition, C.Condition);
  }
}

} // namespace
} // namespace renovo
