// Tests of the Oracle SQL lexer and the connect-descriptor lexer.
#include "oracle/client/OraParserUni.h"

#include "core/CLRClasses.h"
#include "rtl/Streams.h"
#include "testing/TestUtils.h"

#include <vector>

namespace renovo {
namespace {

struct TTok {
  int Code;
  std::string Text;
  bool operator==(const TTok&) const = default;
};

std::ostream& operator<<(std::ostream& S, const TTok& T) {
  return S << "{" << T.Code << ", \"" << T.Text << "\"}";
}

template <typename P>
std::vector<TTok> Lex(StringView Text) {
  P Parser(Text);
  std::vector<TTok> Out;
  String L;
  for (int Code; (Code = Parser.GetNext(L)) != TokenEnd;)
    Out.push_back({Code, StringToUtf8(L)});
  return Out;
}

TEST(OraParserUniTest, WrappedBodyIsOneLexemeUpToALoneSlashLine) {
  const std::vector<TTok> Expected = {
      {lxCREATE, "CREATE"},   {lxOr, "OR"},
      {lxREPLACE, "REPLACE"}, {lxPACKAGE, "PACKAGE"},
      {lxBODY, "BODY"},       {TokenIdent, "pkg"},
      {lxWRAPPED, "WRAPPED"}, {TokenString, "\na000000\nabcd /\n/ x\n1f 2e\n/\n"},
      {lxSelect, "SELECT"},   {TokenNumber, "1"},
  };
  EXPECT_EQ(Lex<TOraParser>(u"create or replace package body pkg wrapped\na000000\nabcd /\n"
                            u"/ x\n1f 2e\n/\nselect 1"),
            Expected);
  // Without a lone "/" the body runs to the end.
  const std::vector<TTok> ToEnd = {{lxWRAPPED, "WRAPPED"}, {TokenString, " x\ny /"}};
  EXPECT_EQ(Lex<TOraParser>(u"wrapped x\ny /"), ToEnd);
}

// Over a stream the lexer reads blocks and drops those behind it: a body
// longer than a block, starting in one and ending blocks later, comes whole.
TEST(OraParserUniTest, WrappedBodyFromAStreamSpansBlocks) {
  std::string Body = "\n";
  while (Body.size() < 200000)
    Body += "a000000 1f2e3d4c5b6a+/=\n";
  Body += "/\n";
  const std::string Script = "create package body pkg wrapped" + Body + "select 1";
  for (Encoding* E : {Encoding::UTF8(), Encoding::Unicode()}) {
    const String Text = Utf8ToString(Script);
    TMemoryStream S;
    if (E == Encoding::UTF8())
      S.WriteBuffer(Script.data(), static_cast<int32_t>(Script.size()));
    else
      S.WriteBuffer(Text.data(), static_cast<int32_t>(Text.size() * 2));
    S.SetPosition(0);
    TOraParser P;
    P.SetStream(&S, E);
    std::vector<TTok> Out;
    String L;
    for (int Code; (Code = P.GetNext(L)) != TokenEnd;)
      Out.push_back({Code, StringToUtf8(L)});
    ASSERT_EQ(Out.size(), 8u);
    EXPECT_EQ(Out[5], (TTok{TokenString, Body}));
    EXPECT_EQ(Out[6], (TTok{lxSelect, "SELECT"}));
  }
}

TEST(OraParserUniTest, MacrosAreNotSeenInAWrappedBody) {
  TOraParser P(u"wrapped\n&m\n/\n");
  String L;
  EXPECT_EQ(P.GetNext(L), lxWRAPPED);
  EXPECT_FALSE(P.IsMacroAllowed(TokenIdent));
  EXPECT_EQ(P.GetNext(L), TokenString);
  EXPECT_TRUE(P.IsMacroAllowed(TokenIdent));
}

TEST(OraParserUniTest, KeywordsQuotesAndNames) {
  const std::vector<TTok> Expected = {
      {lxDECLARE, "DECLARE"}, {lxMERGE, "MERGE"},   {lxGRANT, "GRANT"},
      {lxREVOKE, "REVOKE"},   {lxACCEPT, "ACCEPT"}, {lxSelect, "SELECT"},
      {TokenString, "it's"},  {lxFrom, "FROM"},     {TokenIdent, "dual"},
  };
  EXPECT_EQ(Lex<TOraParser>(u"declare merge grant revoke accept select q'[it's]' from dual"),
            Expected);
  TOraParser P;
  for (const char16_t* Name : {u"SYSDATE", u"USER", u"UID", u"NULL"})
    EXPECT_TRUE(P.IsFunctionOrConst(Name)) << StringToUtf8(Name);
  EXPECT_FALSE(P.IsFunctionOrConst(u"ROWID"));
  EXPECT_TRUE(P.IsQuasiColumn(u"ROWID"));
  EXPECT_FALSE(P.IsQuasiColumn(u"SYSDATE"));
  EXPECT_TRUE(P.IsNumericMacroNameAllowed());
  // START WITH and CONNECT BY come between WHERE and GROUP BY.
  EXPECT_EQ(P.CompareClauseLexems(lxWhere, lxSTART), -1);
  EXPECT_EQ(P.CompareClauseLexems(lxCONNECT, lxGroup), -1);
  EXPECT_EQ(P.CompareClauseLexems(lxEXEC, lxOrder), 1);
  // Through its class reference, as the editors make it.
  String Where;
  ExtractWhereClause(u"select * from t where a = 1 connect by prior a = b",
                     TOraParser::StaticClass(), false, u"&", Where);
  EXPECT_EQ(StringToUtf8(Where), "a = 1");
}

TEST(OraParserUniTest, HashStartsACommentInConnectDescriptors) {
  TTNSParser P(u"# comment = (x)\nORCL = (DESCRIPTION) # trailing\n");
  P.SetOmitComment(true);
  std::vector<std::string> Texts;
  String L;
  while (P.GetNext(L) != TokenEnd)
    Texts.push_back(StringToUtf8(L));
  const std::vector<std::string> Expected = {"ORCL", "=", "(", "DESCRIPTION", ")"};
  EXPECT_EQ(Texts, Expected);
}

} // namespace
} // namespace renovo
