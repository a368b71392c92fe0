// Fuzzes the SELECT clause editors over any text. Where an editor changes a
// text (it holds a SELECT), the clause it wrote must read back: a replaced
// condition or ORDER BY list begins what the extraction finds (a comment
// after it stays in the clause's text), a removed one is
// gone, an added condition is part of the new one. Lexer errors are the only
// exceptions allowed.
//
// Input: a flags byte, then UTF-8 text; a NUL splits the SQL from a
// condition or list tried for crashes only. Flags: bits 0-1 the dialect
// (generic, SQL, SQL with "#" comments), bit 2 comments omitted.
#include "core/CRParser.h"
#include "core/CoreInit.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace renovo {
namespace {

void Check(bool Ok, const char* What, StringView SQL, StringView Edited = {},
           StringView Back = {}) {
  if (!Ok) {
    std::fprintf(stderr, "sql edit fuzzer: %s\n[%s]\n[%s]\n[%s]\n", What, StringToUtf8(SQL).c_str(),
                 StringToUtf8(Edited).c_str(), StringToUtf8(Back).c_str());
    std::abort();
  }
}

// A dialect with other character classes: "@" is a letter and "#" starts a
// line comment.
class THashComment : public TSQLParser {
  RENOVO_CLASS(THashComment)
public:
  THashComment() { InitParser(); }
  bool IsLetterChar(Char Ch) override { return Ch == u'@' || TSQLParser::IsLetterChar(Ch); }
  bool IsInlineComment(Char Ch, int APos) override {
    return Ch == u'#' || TSQLParser::IsInlineComment(Ch, APos);
  }
};

} // namespace

RENOVO_CLASS_IMPL_CREATABLE(THashComment, TSQLParser)

namespace {

// Whether a ";" stands before other text, or two end the text: the editors
// see one statement ended by at most one ";", and what follows the first is
// not theirs to read back.
bool MoreThanOneStatement(StringView SQL) {
  const size_t Semicolon = SQL.find(u';');
  return Semicolon != StringView::npos &&
         SQL.find_first_not_of(u" \t\r\n", Semicolon + 1) != StringView::npos;
}

// Whether the text ends inside a quote, a block comment or parentheses, or
// closes one it never opened: the editors' depth is lost then.
bool EndsOpen(const String& SQL, TSQLParserClass Dialect) {
  std::unique_ptr<TObject> Obj((Dialect ? Dialect : TSQLParser::StaticClass())->Create());
  auto* P = static_cast<TSQLParser*>(Obj.get());
  P->SetText(SQL);
  P->SetQuotedString(true);
  P->SetOmitComment(false);
  String Lexem, Last;
  int Depth = 0;
  bool Unbalanced = false;
  while (P->GetNext(Lexem) != TokenEnd) {
    Last = Lexem;
    Depth += Lexem == u"(" ? 1 : Lexem == u")" ? -1 : 0;
    Unbalanced = Unbalanced || Depth < 0;
  }
  if (Depth != 0 || Unbalanced)
    return true;
  if (Last.empty())
    return false;
  const Char First = Last.front();
  if (First == u'\'' || First == u'"' || First == u'`' || First == u'[')
    return Last.size() < 2 || Last.back() != (First == u'[' ? u']' : First);
  if (Last.rfind(u"/*", 0) == 0)
    return Last.size() < 4 || Last.compare(Last.size() - 2, 2, u"*/") != 0;
  return false;
}

// How often Word stands in the text, in any case: a text with two WHERE or
// ORDER clauses has no one clause to remove.
size_t Occurrences(const String& SQL, StringView Word) {
  const String Upper = UpperCase(SQL);
  size_t N = 0;
  for (size_t At = Upper.find(Word); At != String::npos; At = Upper.find(Word, At + 1))
    ++N;
  return N;
}

void Edit(const String& SQL, TSQLParserClass Dialect, bool OmitComment) {
  String Where, OrderBy, Result;
  const bool Checked = !MoreThanOneStatement(SQL) && !EndsOpen(SQL, Dialect);
  ExtractWhereClause(SQL, Dialect, OmitComment, u"&", Where);
  ExtractOrderByText(SQL, Dialect, OrderBy);
  String From;
  ExtractFromClause(SQL, Dialect, OmitComment, u"&", From);

  // Replacing knows no macros: its result is read back without one.
  ReplaceWhereCondition(SQL, u"fz_a = 1", Dialect, OmitComment, Result);
  if (Result != SQL && Checked) {
    String Back;
    ExtractWhereClause(Result, Dialect, OmitComment, u"", Back);
    Check(Back.rfind(u"fz_a = 1", 0) == 0, "a replaced condition does not read back", SQL, Result,
          Back);
    ReplaceWhereCondition(SQL, u"", Dialect, OmitComment, Result);
    ExtractWhereClause(Result, Dialect, OmitComment, u"", Back);
    Check(Back.empty() || Occurrences(SQL, u"WHERE") > 1, "a removed condition reads back", SQL,
          Result, Back);
  }
  // Without a FROM list the condition goes at the end, after any clause.
  AddWhereCondition(SQL, u"fz_b = 2", Dialect, OmitComment, u"&", Result);
  if (Result != SQL && Checked && !From.empty()) {
    String Back;
    ExtractWhereClause(Result, Dialect, OmitComment, u"&", Back);
    Check(Back.find(u"fz_b = 2") != String::npos, "an added condition does not read back", SQL,
          Result, Back);
  }
  // An ORDER without BY ends the search for the list: the clause added
  // after it is not found.
  ReplaceOrderBy(SQL, u"fz_c;fz_d", Dialect, Result);
  if (Result != SQL && Checked &&
      (!OrderBy.empty() || UpperCase(SQL).find(u"ORDER") == String::npos)) {
    String Back;
    ExtractOrderByText(Result, Dialect, Back);
    Check(Back.rfind(u"fz_c,fz_d", 0) == 0, "a replaced ORDER BY does not read back", SQL, Result,
          Back);
    ReplaceOrderBy(SQL, u"", Dialect, Result);
    ExtractOrderByText(Result, Dialect, Back);
    Check(Back.empty() || Occurrences(SQL, u"ORDER") > 1, "a removed ORDER BY reads back", SQL,
          Result, Back);
  }
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&CoreLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 4096)
    return 0;
  const uint8_t Flags = Data[0];
  ++Data;
  --Size;
  const uint8_t* Nul = static_cast<const uint8_t*>(std::memchr(Data, 0, Size));
  const size_t Head = Nul ? size_t(Nul - Data) : Size;
  const String SQL = Utf8ToString(std::string(reinterpret_cast<const char*>(Data), Head));
  const String Arg =
      Nul ? Utf8ToString(std::string(reinterpret_cast<const char*>(Nul + 1), Size - Head - 1))
          : String();
  TSQLParserClass Dialect = nullptr;
  switch (Flags & 3) {
  case 1:
    Dialect = TSQLParser::StaticClass();
    break;
  case 2:
    Dialect = THashComment::StaticClass();
    break;
  default:
    break;
  }
  const bool OmitComment = (Flags & 4) != 0;
  try {
    Edit(SQL, Dialect, OmitComment);
    String Result;
    if (!Arg.empty()) {
      AddWhereCondition(SQL, Arg, Dialect, OmitComment, u"&", Result);
      ReplaceWhereCondition(SQL, Arg, Dialect, OmitComment, Result);
      ReplaceOrderBy(SQL, Arg, Dialect, Result);
      String Condition = Arg;
      int OpenPos = 0, EndPos = 0;
      PrepareWhereCondition(SQL, Condition, Dialect, OmitComment, u"&", OpenPos, EndPos);
      Check(EndPos <= static_cast<int>(SQL.size()), "an insertion point beyond the text", SQL);
    }
  } catch (const Exception& E) {
    if (E.Message().rfind(u"Parser: The unknown symbol", 0) != 0) {
      std::fprintf(stderr, "%s\n", E.what());
      Check(false, "another error", SQL);
    }
  }
  return 0;
}
