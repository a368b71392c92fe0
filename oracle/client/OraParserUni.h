// oracle/client/OraParserUni.h - the Oracle SQL lexer (Oracle keywords and
// clause order, q-quoted strings, wrapped PL/SQL bodies as one lexeme) and
// the lexer of connect-descriptor files ("tnsnames.ora").
#pragma once

#include "core/CRParser.h"

namespace renovo {

// Oracle keyword codes beyond the SQL ones.
enum TOraLexemCode : int {
  lxALTER = 1000,
  lxBODY = 1001,
  lxCONNECT = 1002,
  lxCREATE = 1003,
  lxDECLARE = 107,
  lxDEFINE = 1004,
  lxDISCONNECT = 1005,
  lxEDITIONABLE = 1006,
  lxEXEC = 1007,
  lxEXIT = 1008,
  lxEXPLAIN = 1009,
  lxFUNCTION = 1010,
  lxJAVA = 1011,
  lxMERGE = 1012,
  lxNONEDITIONABLE = 1013,
  lxPACKAGE = 1014,
  lxPARTITION = 1015,
  lxPAUSE = 1016,
  lxPROCEDURE = 1017,
  lxPROMPT = 1018,
  lxQUIT = 1019,
  lxREM = 1020,
  lxREMARK = 1021,
  lxREPLACE = 1022,
  lxSTART = 1023,
  lxTRIGGER = 1024,
  lxTYPE = 1025,
  lxUNDEFINE = 1026,
  lxWRAPPED = 1028,
  lxACCEPT = 1029,
  lxGRANT = 1030,
  lxREVOKE = 1031,
};

// The Oracle dialect. After the keyword WRAPPED, the next lexeme is the whole
// wrapped body (code TokenString): everything up to and including a line that
// holds only "/" and its line break, or to the end of the text. One thread
// at a time.
class TOraParser : public TSQLParser {
  RENOVO_CLASS(TOraParser)
public:
  TOraParser();
  explicit TOraParser(StringView Text);
  ~TOraParser() override;

  int GetNext(String& ALexem) override;
  bool IsMacroAllowed(int Code) override;
  bool IsNumericMacroNameAllowed() override;
  bool IsFunctionOrConst(StringView UpperedName) override;
  bool IsQuasiColumn(StringView UpperedName) override;

protected:
  void InitParser() override;

private:
  bool FInWrapped = false;
};

// Connect-descriptor text: "#" starts a comment to the end of the line.
class TTNSParser : public TParser {
  RENOVO_CLASS(TTNSParser)
public:
  TTNSParser();
  explicit TTNSParser(StringView Text);
  ~TTNSParser() override;
  bool IsInlineComment(Char Ch, int APos) override;
  // Also a control character other than a blank or NUL (a form feed an
  // editor left, say): it reads as a symbol no rule knows, never as an error
  // that loses the whole file.
  bool IsSymbolChar(Char Ch) override;
  // The block of text being scanned.
  const String& GetText() const { return FCurrentBlock; }
};

// The Oracle keyword table and clause order, built by the Oracle client
// library's Initialize; read-only in between.
extern TLexemList* OraKeywordLexems;
extern TClauseList* OraClauses;
void InitializeOraParser();
void FinalizeOraParser();

} // namespace renovo
