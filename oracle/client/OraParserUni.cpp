// oracle/client/OraParserUni.cpp - the Oracle SQL lexer and the lexer of
// connect-descriptor files.
#include "oracle/client/OraParserUni.h"

#include <utility>

namespace renovo {

TLexemList* OraKeywordLexems = nullptr;
TClauseList* OraClauses = nullptr;

RENOVO_CLASS_IMPL_CREATABLE(TOraParser, TSQLParser)
RENOVO_CLASS_IMPL_CREATABLE(TTNSParser, TParser)

TOraParser::TOraParser() {
  InitParser();
}

TOraParser::TOraParser(StringView Text) : TSQLParser(Text) {
  InitParser();
}

TOraParser::~TOraParser() = default;

void TOraParser::InitParser() {
  TSQLParser::InitParser();
  FKeywordLexems = OraKeywordLexems;
  FClauses = OraClauses;
  FInWrapped = false;
  FCommentBegin = u"/*";
  FCommentEnd = u"*/";
  FAlternativeQuoting = true;
  CharClassesChanged();
}

int TOraParser::GetNext(String& ALexem) {
  if (!FInWrapped) {
    const int Code = TSQLParser::GetNext(ALexem);
    if (Code == lxWRAPPED)
      FInWrapped = true;
    return Code;
  }
  // The wrapped body is no SQL: read lexemes only to find its end, a line
  // holding nothing but "/". Over a stream each scan may drop the blocks
  // before it, so the body's text is gathered scan by scan, as it lies.
  String Body;
  const bool SavedOmitBlank = OmitBlank(), SavedOmitComment = FOmitComment;
  SetOmitBlank(false);
  FOmitComment = false;
  bool AtLineStart = false, SlashSeen = false;
  String L;
  for (;;) {
    const int64_t LineBefore = CurrLine();
    const int Code = TSQLParser::GetNext(L);
    Body += CopyText(OldPos, Pos - OldPos);
    if (Code == TokenEnd)
      break;
    if (AtLineStart && L == u"/") {
      SlashSeen = true;
      continue;
    }
    if (Code != TokenBlank && Code != TokenComment) {
      SlashSeen = false;
      AtLineStart = false;
      continue;
    }
    if (CurrLine() > LineBefore) {
      if (SlashSeen)
        break;
      AtLineStart = true;
    }
  }
  SetOmitBlank(SavedOmitBlank);
  FOmitComment = SavedOmitComment;
  FInWrapped = false;
  ALexem = std::move(Body);
  return TokenString;
}

bool TOraParser::IsMacroAllowed(int Code) {
  return !FInWrapped && TSQLParser::IsMacroAllowed(Code);
}

bool TOraParser::IsNumericMacroNameAllowed() {
  return true;
}

bool TOraParser::IsFunctionOrConst(StringView UpperedName) {
  return TSQLParser::IsFunctionOrConst(UpperedName) || UpperedName == u"SYSDATE" ||
         UpperedName == u"USER" || UpperedName == u"UID";
}

bool TOraParser::IsQuasiColumn(StringView UpperedName) {
  return UpperedName == u"ROWID";
}

TTNSParser::TTNSParser() = default;

TTNSParser::TTNSParser(StringView Text) : TParser(Text) {}

TTNSParser::~TTNSParser() = default;

bool TTNSParser::IsInlineComment(Char Ch, int APos) {
  return APos <= TextLength && Ch == u'#';
}

bool TTNSParser::IsSymbolChar(Char Ch) {
  const bool Blank = Ch == u' ' || Ch == u'\t' || Ch == u'\r' || Ch == u'\n';
  return TParser::IsSymbolChar(Ch) || (Ch > 0 && Ch < 32 && !Blank);
}

void InitializeOraParser() {
  auto* List = new TLexemList();
  for (int I = 0; I < SQLKeywordLexems->Count(); ++I)
    List->Add(SQLKeywordLexems->Keys(I), SQLKeywordLexems->Values(I));
  static const struct {
    const char16_t* Key;
    int Code;
  } Keywords[] = {
      {u"ALTER", lxALTER},
      {u"BODY", lxBODY},
      {u"CONNECT", lxCONNECT},
      {u"CREATE", lxCREATE},
      {u"DECLARE", lxDECLARE},
      {u"DEFINE", lxDEFINE},
      {u"DISCONNECT", lxDISCONNECT},
      {u"EDITIONABLE", lxEDITIONABLE},
      {u"EXEC", lxEXEC},
      {u"EXIT", lxEXIT},
      {u"EXPLAIN", lxEXPLAIN},
      {u"FUNCTION", lxFUNCTION},
      {u"JAVA", lxJAVA},
      {u"MERGE", lxMERGE},
      {u"NONEDITIONABLE", lxNONEDITIONABLE},
      {u"PACKAGE", lxPACKAGE},
      {u"PARTITION", lxPARTITION},
      {u"PAUSE", lxPAUSE},
      {u"PROCEDURE", lxPROCEDURE},
      {u"PROMPT", lxPROMPT},
      {u"QUIT", lxQUIT},
      {u"REM", lxREM},
      {u"REMARK", lxREMARK},
      {u"REPLACE", lxREPLACE},
      {u"START", lxSTART},
      {u"TRIGGER", lxTRIGGER},
      {u"TYPE", lxTYPE},
      {u"UNDEFINE", lxUNDEFINE},
      {u"WRAPPED", lxWRAPPED},
      {u"ACCEPT", lxACCEPT},
      {u"GRANT", lxGRANT},
      {u"REVOKE", lxREVOKE},
  };
  for (const auto& K : Keywords)
    List->Add(K.Key, K.Code);
  List->Sort();
  List->Indexes();
  OraKeywordLexems = List;
  OraClauses = new TClauseList();
  for (const int Code :
       {int(lxWhere), int(lxSTART), int(lxCONNECT), int(lxGroup), int(lxHaving), int(lxUnion),
        int(lxSetOperator), int(lxMinusKeyword), int(lxOrder), int(lxFor), int(lxEXEC)})
    OraClauses->Add(Code);
}

void FinalizeOraParser() {
  delete OraClauses;
  OraClauses = nullptr;
  delete OraKeywordLexems;
  OraKeywordLexems = nullptr;
}

} // namespace renovo
