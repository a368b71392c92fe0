// oracle/provider/OraScriptProcessorUni.cpp - the Oracle script splitter.
//
// A statement's kind is settled by its first real token and, for CREATE and
// WITH, by the tokens that follow (the last three are kept):
//   BEGIN, DECLARE                         -> block (ends at a "/" line)
//   CREATE [OR REPLACE] [[NON]EDITIONABLE] FUNCTION, PACKAGE, PROCEDURE,
//   TRIGGER; TYPE BODY; WITH FUNCTION; JAVA -> block
//   EXEC[UTE]                              -> block ended by its line break
//   CONNECT, DISCONNECT, DEFINE, SET DEFINE, EXIT, PAUSE, PROMPT, QUIT, REM,
//   REMARK, UNDEFINE, ACCEPT               -> one-line command
//   GRANT, REVOKE, anything else           -> SQL ended by the delimiter
// After WRAPPED the lexer hands over the whole wrapped body (through its "/"
// line) as one token, which ends the statement.
#include "oracle/provider/OraScriptProcessorUni.h"

#include "access/DAConsts.h"
#include "access/Uni.h"
#include "core/CRConsts.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraParserUni.h"
#include "oracle/provider/OraSQLInfoUni.h"

#include <algorithm>
#include <iterator>

namespace renovo {

RENOVO_CLASS_IMPL(EOraScriptError, Exception)
RENOVO_CLASS_IMPL(TCustomOraScriptProcessor, TDAScriptProcessor)
RENOVO_CLASS_IMPL(TUniOraScriptProcessor, TCustomOraScriptProcessor)

static bool IsKeywordCode(int Code) {
  return Code >= lxAll;
}

static bool IsLineBreakIn(const String& Text) {
  return Text.find_first_of(u"\r\n") != String::npos;
}

// The next token of Parser that is no blank.
static int NextSolid(TSQLParser* Parser, String& Lexem) {
  int Code;
  do
    Code = Parser->GetNext(Lexem);
  while (Code == TokenBlank);
  return Code;
}

// ---------------------------------------------------------------------------
// TCustomOraScriptProcessor

TCustomOraScriptProcessor::TCustomOraScriptProcessor(TDAScript* Owner)
    : TDAScriptProcessor(Owner) {}

TCustomOraScriptProcessor::~TCustomOraScriptProcessor() = default;

TSQLParserClass TCustomOraScriptProcessor::GetParserClass() {
  return TOraParser::StaticClass();
}

bool TCustomOraScriptProcessor::ExecuteNextStatement() {
  FInWrapped = false;
  FStatementType = stScriptOrdinary;
  return TDAScriptProcessor::ExecuteNextStatement();
}

int TCustomOraScriptProcessor::Classify(int Code, int Kind) const {
  if (Kind == stScriptOrdinary) {
    switch (Code) {
    case lxBegin:
    case lxDECLARE:
      return stScriptBlock;
    case lxExecute:
    case lxEXEC:
      return stOraExecute;
    case lxCONNECT:
      return stOraConnect;
    case lxDEFINE:
      return stOraDefine;
    case lxDISCONNECT:
      return stOraDisconnect;
    case lxEXIT:
    case lxPAUSE:
    case lxPROMPT:
    case lxQUIT:
    case lxREM:
    case lxREMARK:
    case lxUNDEFINE:
    case lxACCEPT:
      return stOraIgnored;
    case lxGRANT:
    case lxREVOKE:
      return stOraGrant;
    default:
      return stOraPlain;
    }
  }
  if (Kind != stOraPlain)
    return Kind;
  // Code is FCodes[2]; the token before it FCodes[1], and before that
  // FCodes[0] (0 when Code is the statement's second token).
  const int Previous = FCodes[1], BeforePrevious = FCodes[0];
  switch (Code) {
  case lxBODY:
    return Previous == lxTYPE ? stScriptBlock : Kind;
  case lxDEFINE:
    return Previous == lxSet && BeforePrevious == 0 ? stOraIgnored : Kind;
  case lxFUNCTION:
  case lxPACKAGE:
  case lxPROCEDURE:
  case lxTRIGGER:
    if (Previous == lxWith || Previous == lxCREATE)
      return stScriptBlock;
    if ((Previous == lxEDITIONABLE || Previous == lxNONEDITIONABLE) &&
        (BeforePrevious == lxCREATE || BeforePrevious == lxREPLACE))
      return stScriptBlock;
    if (Previous == lxREPLACE && BeforePrevious == lxOr)
      return stScriptBlock;
    return Kind;
  case lxJAVA:
    return stScriptBlock;
  default:
    return Kind;
  }
}

void TCustomOraScriptProcessor::CheckLexem(int Code, int& StatementType, bool& Omit) {
  TDAScriptProcessor::CheckLexem(Code, StatementType, Omit);
  if (Code != TokenBlank && Code != TokenComment) {
    if (StatementType == stScriptOrdinary)
      FCodes = {0, 0, Code};
    else
      FCodes = {FCodes[1], FCodes[2], Code};
    StatementType = Classify(Code, StatementType);
  }
  FStatementType = StatementType;
}

bool TCustomOraScriptProcessor::IsSpecificStatementEnd(int Code) {
  if (FInWrapped) {
    FInWrapped = false;
    AppendLexem();
    return true;
  }
  if (Code == lxWRAPPED) {
    FInWrapped = true;
    return false;
  }
  return (FStatementType & stOraCommandBit) != 0 && FStatementType != stOraGrant &&
         IsLineBreakIn(St());
}

bool TCustomOraScriptProcessor::IsBlockStatement(int StatementType) {
  return TDAScriptProcessor::IsBlockStatement(StatementType) || StatementType == stOraExecute;
}

bool TCustomOraScriptProcessor::AllowIndentedSlash() {
  return true;
}

void TCustomOraScriptProcessor::PreprocessStatement(String& SQL, int StatementType, bool& Omit) {
  TDAScriptProcessor::PreprocessStatement(SQL, StatementType, Omit);
  if (Omit)
    return;
  switch (StatementType) {
  case stOraIgnored:
    Omit = true;
    break;
  case stOraConnect:
    Connect(SQL);
    Omit = true;
    break;
  case stOraDisconnect:
    if (TCustomDAConnection* Connection = UsedConnection())
      Connection->Disconnect();
    Omit = true;
    break;
  case stOraDefine:
    Define(SQL);
    Omit = true;
    break;
  case stOraExecute:
    SQL = RewriteExecute(SQL);
    break;
  default:
    break;
  }
}

void TCustomOraScriptProcessor::Connect(const String& SQL) {
  // The connect string is the statement after CONNECT, comments left out.
  TSQLParser* Parser = GetSQLParser(SQL);
  String Lexem;
  NextSolid(Parser, Lexem); // CONNECT
  int Code = NextSolid(Parser, Lexem);
  String Text;
  while (Code != TokenEnd) {
    Text += Lexem;
    Code = Parser->GetNext(Lexem);
  }
  String User, Password, Server;
  TConnectMode Mode = cmNormal;
  ParseConnectString(Text, User, Password, Mode, Server);

  TCustomDAConnection* Connection = UsedConnection();
  if (!Connection)
    throw EDatabaseError(LoadResString(SConnectionNotDefined));
  // A new session, as SQL*Plus starts one, even when the string names the
  // session already open (its mode may differ).
  Connection->Disconnect();
  Connection->SetUsername(User);
  Connection->SetPassword(Password);
  Connection->SetServer(Server);
  SetConnectMode(Connection, Mode);
  Connection->Connect();
}

void TCustomOraScriptProcessor::Define(const String& SQL) {
  TSQLParser* Parser = GetSQLParser(SQL);
  String Lexem;
  auto Fail = [&] {
    throw EOraScriptError(Format(LoadResString(SInvalidLexemInStatement),
                                 {Lexem, static_cast<int>(Parser->TokenPos() + 1), SQL}));
  };
  NextSolid(Parser, Lexem); // DEFINE
  int Code = NextSolid(Parser, Lexem);
  if (Code != TokenIdent && Code != TokenNumber && !IsKeywordCode(Code))
    Fail();
  String Name = Lexem;
  Code = Parser->GetNext(Lexem);
  if (Code == TokenIdent || IsKeywordCode(Code)) {
    Name += Lexem;
    Code = Parser->GetNext(Lexem);
  }
  if (Code == TokenBlank)
    Code = NextSolid(Parser, Lexem);
  if (Lexem != u"=")
    Fail();
  Code = NextSolid(Parser, Lexem);
  String Value;
  if (Code == TokenString) {
    Value = AnsiDequotedStr(Lexem, u'\'');
  } else {
    while (Code != TokenEnd && Code != TokenBlank) {
      Value += Lexem;
      Code = Parser->GetNext(Lexem);
    }
  }
  TMacro* Macro = Owner()->FindMacro(Name);
  if (!Macro) {
    Macro = static_cast<TMacro*>(Owner()->Macros()->Add());
    Macro->SetName(Name);
  }
  Macro->SetValue(Value);
}

String TCustomOraScriptProcessor::RewriteExecute(const String& SQL) {
  // The call without its comments: a ";" appended after a trailing comment
  // would be part of the comment.
  TSQLParser* Parser = GetSQLParser(SQL);
  String Lexem;
  int Code = NextSolid(Parser, Lexem);
  if (Code == lxEXEC || Code == lxExecute)
    Code = Parser->GetNext(Lexem);
  String Text;
  for (; Code != TokenEnd; Code = Parser->GetNext(Lexem))
    Text += Lexem;
  Text.resize(Text.find_last_not_of(u" \t\r\n") + 1);
  if (Text.empty() || Text.back() != u';')
    Text += u';';
  return u"BEGIN\r\n" + Text + u"\r\nEND;";
}

// ---------------------------------------------------------------------------
// TUniOraScriptProcessor

TUniOraScriptProcessor::~TUniOraScriptProcessor() = default;

TDAScriptProcessorClass TUniOraScriptProcessor::ProcessorClass() {
  static const TDAScriptProcessorClassDesc Desc = {
      StaticClass(), [](TDAScript* Owner) -> std::unique_ptr<TDAScriptProcessor> {
        return std::make_unique<TUniOraScriptProcessor>(Owner);
      }};
  return &Desc;
}

void TUniOraScriptProcessor::SetConnectMode(TCustomDAConnection* Connection, TConnectMode Mode) {
  auto* Uni = dynamic_cast<TUniConnection*>(Connection);
  if (!Uni)
    throw EInvalidCast(LoadResString(SInvalidClassTypecast));
  Uni->SpecificOptions()->SetValues(u"Oracle.ConnectMode",
                                    GetEnumName(&ConnectModeTypeInfo, static_cast<int>(Mode)));
}

// ---------------------------------------------------------------------------
// ParseConnectString

void ParseConnectString(const String& Text, String& User, String& Password,
                        TConnectMode& ConnectMode, String& Server) {
  enum TPart { cpUser, cpPassword, cpServer, cpMode };
  User.clear();
  Password.clear();
  Server.clear();
  ConnectMode = cmNormal;
  const TOCISQLInfo SQLInfo(TOraParser::StaticClass());
  const size_t Length = Text.size();
  auto IsBlank = [](Char C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n'; };
  size_t I = 0;
  TPart Part = cpUser;
  for (;;) {
    while (I < Length && IsBlank(Text[I]))
      ++I;
    const size_t Start = I;
    if (I < Length && Text[I] == u'"') {
      const size_t Close = Text.find(u'"', I + 1);
      I = Close == String::npos ? Length : Close + 1;
    } else {
      while (I < Length && !IsBlank(Text[I]) && Text[I] != u'"' &&
             !((Part == cpUser || Part == cpPassword) && (Text[I] == u'/' || Text[I] == u'@')))
        ++I;
    }
    const String Value = Text.substr(Start, I - Start);
    switch (Part) {
    case cpUser:
      User = Value;
      break;
    case cpPassword:
      Password = SQLInfo.UnQuote(Value);
      break;
    case cpServer:
      Server = SQLInfo.UnQuote(Value);
      break;
    case cpMode: {
      static const struct {
        const char16_t* Name;
        TConnectMode Mode;
      } Modes[] = {{u"SYSDBA", cmSysDBA},       {u"SYSOPER", cmSysOper}, {u"SYSASM", cmSysASM},
                   {u"SYSBACKUP", cmSysBackup}, {u"SYSDG", cmSysDG},     {u"SYSKM", cmSysKM}};
      const String Upper = AnsiUpperCase(Value);
      const auto* Found = std::find_if(std::begin(Modes), std::end(Modes),
                                       [&](const auto& M) { return Upper == M.Name; });
      if (Found == std::end(Modes))
        throw EOraScriptError(LoadResString(SInvalidConnectString));
      ConnectMode = Found->Mode;
      break;
    }
    }

    const size_t BeforeBlanks = I;
    while (I < Length && IsBlank(Text[I]))
      ++I;
    if (I >= Length)
      return;
    if (Text[I] == u'/' && Part == cpUser) {
      Part = cpPassword;
      ++I;
    } else if (Text[I] == u'@' && (Part == cpUser || Part == cpPassword)) {
      Part = cpServer;
      ++I;
    } else if (I > BeforeBlanks && I + 3 <= Length && AnsiUpperCase(Text.substr(I, 3)) == u"AS ") {
      Part = cpMode;
      I += 3;
    } else {
      return;
    }
  }
}

} // namespace renovo
