// oracle/provider/OraCommandUni.cpp - the Oracle command's statement, bind
// and execution: the text sent to the server, prepare and unprepare, the
// statement type, binding parameters by name and executing.
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/client/OraParserUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraFormatsUni.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraSQLInfoUni.h"
#include "oracle/provider/OraTypeMappingUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace renovo {

// Registered with the command's statement code: the parameter descriptor's
// unit builds on the command's declaration.
RENOVO_COMMAND_CLASS_IMPL_EX(
    TOCICommand, TCRCommand, []() -> TObject* { return new TOCICommand(); },
    &TOCISQLInfo::ClassDesc, &TOraParser::ClassDesc, &TOraParamDesc::ClassDesc,
    &TOraMapRules::ClassDesc, nullptr, nullptr)

namespace {

// The attribute numbers of the parse error offset: clients below 8.1 read
// the older number.
constexpr ub4 OldParseErrorOffsetAttr = 128;
constexpr int ParseErrorOffsetVersion = 8049;
constexpr int NewParseErrorOffsetVersion = 8100;
// From this client version on binds carry character-set and time-stamp
// descriptors.
constexpr int OCI9Version = 9000;
// Statement function codes of the OCI 7.3 cursor data area.
constexpr uint16_t FnInsert = 3;
constexpr uint16_t FnSelect = 4;
constexpr uint16_t FnUpdate = 5;
constexpr uint16_t FnDelete = 9;
constexpr uint16_t FnExplain = 27;
constexpr uint16_t FnBlock = 34;
// The character-set id of UTF-16 text and the national form.
constexpr ub2 Utf16CharsetId = 1000;
constexpr ub1 NationalCharsetForm = 2;
// The largest value of a bytes bind.
constexpr int MaxRawBindSize = 2000;
// From this client version on a statement may return implicit result sets.
constexpr int ImplicitResultsVersion = 12000;
// The bytes of a ROWID descriptor that older clients leave to the caller.
constexpr size_t RowIdDescSize = 14;

// The ordinals of the command's CompressBlob mode (none, client, server,
// client and server): where the blob's bytes are kept compressed.
constexpr int CompressClient = 1;
constexpr int CompressServer = 2;
constexpr int CompressClientServer = 3;
bool CompressesOnServer(int Mode) {
  return Mode == CompressServer || Mode == CompressClientServer;
}
bool CompressesOnClient(int Mode) {
  return Mode == CompressClient || Mode == CompressClientServer;
}

uint16_t FunctionCodeOf(ub2 StmtType) {
  switch (StmtType) {
  case OCI_STMT_SELECT:
    return FnSelect;
  case OCI_STMT_UPDATE:
    return FnUpdate;
  case OCI_STMT_DELETE:
    return FnDelete;
  case OCI_STMT_INSERT:
    return FnInsert;
  case OCI_STMT_BEGIN:
  case OCI_STMT_DECLARE:
    return FnBlock;
  case OCI_STMT_EXPLAIN1:
  case OCI_STMT_EXPLAIN2:
    return FnExplain;
  default:
    return 0;
  }
}

bool IsNumberKind(uint16_t DataType) {
  return DataType == dtInt64 || DataType == dtUInt64 || DataType == dtBCD || DataType == dtFMTBCD ||
         DataType == odtNumber;
}

bool IsLobKind(uint16_t DataType) {
  return (DataType >= odtBlob && DataType <= odtClobWide) || DataType == odtNClob;
}

// Text of a define: UTF-16 or 8-bit by the data type or the sub type.
bool IsWideTextField(uint16_t DataType, uint16_t Sub) {
  return DataType == dtWStr || DataType == dtExtWStr || Sub == dtWStr || Sub == odtCharFixedWide ||
         Sub == odtNCharFixedWide || Sub == odtNVarcharWide;
}

bool IsAnsiTextField(uint16_t DataType, uint16_t Sub) {
  return DataType == dtAStr || DataType == dtExtAStr || Sub == dtAStr || Sub == odtCharFixed ||
         Sub == odtNCharFixed || Sub == odtNVarchar;
}

TOraClientInfo ClientInfoOf(TOCIConnection* Connection, const TOCISvcCtx* SvcCtx) {
  TOraClientInfo Client;
  Client.ClientVersion = SvcCtx->Home()->OCIVersion();
  Client.ServerVersion = Connection->GetOracleVersion();
  Client.Direct = Connection->Direct();
  return Client;
}

// Runs one call under the connection's lock.
template <class Call>
sword UnderLock(TOCIConnection* Connection, Call&& Run) {
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  return Run();
}

// A call under the connection's lock, watched for Timeout seconds when that
// is positive: the watchdog breaks it when it runs longer.
template <class Call>
sword WatchedCall(TOCIConnection* Connection, int Timeout, Call&& Run) {
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  if (Timeout <= 0)
    return Run();
  Connection->RunTimeoutThread(Timeout);
  auto Disarm = ScopeExit([&] { Connection->StopTimeoutThread(); });
  return Run();
}

char16_t ClosingDelimiter(char16_t Open) {
  switch (Open) {
  case u'(':
    return u')';
  case u'<':
    return u'>';
  case u'[':
    return u']';
  case u'{':
    return u'}';
  default:
    return Open;
  }
}

bool IsWrappedAt(const String& Text, size_t I) {
  static constexpr char16_t Upper[] = u"WRAPPED";
  static constexpr char16_t Lower[] = u"wrapped";
  constexpr size_t Len = 7;
  if (I == 0 || I + Len > Text.size())
    return false;
  const char16_t Before = Text[I - 1];
  if (Before != u'\n' && Before != u' ' && Before != u'/')
    return false;
  for (size_t K = 0; K < Len; ++K)
    if (Text[I + K] != Upper[K] && Text[I + K] != Lower[K])
      return false;
  if (I + Len == Text.size())
    return false;
  const char16_t After = Text[I + Len];
  return After == u'\r' || After == u'\n' || After == u' ' || After == u'/';
}

} // namespace

String OraPrepareSQLText(const String& Text, int* ErrorOffset) {
  const bool MapOffset = ErrorOffset && *ErrorOffset != -1;
  // Only carriage returns change: a text without one goes as it is (a long
  // block is not copied a character at a time).
  if (!MapOffset && Text.find(u'\r') == String::npos)
    return Text;
  enum { Plain, LineComment, BlockComment, QuotedName, Literal } State = Plain;
  char16_t QClose = 0; // the closing delimiter of a q-literal; 0 for a plain one
  size_t LiteralStart = 0;
  bool Tracking = true;
  String Result;
  Result.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    if (MapOffset && Result.size() == static_cast<size_t>(*ErrorOffset)) {
      *ErrorOffset = static_cast<int>(I);
      return Result;
    }
    const char16_t C = Text[I];
    const char16_t Next = I + 1 < Text.size() ? Text[I + 1] : 0;
    if (!Tracking) {
      Result += C;
      continue;
    }
    if (C == u'\r' && State != Literal) {
      Result += u'\n';
      if (Next == u'\n')
        ++I;
      if (State == LineComment)
        State = Plain;
      continue;
    }
    Result += C;
    switch (State) {
    case Plain:
      if (C == u'-' && Next == u'-')
        State = LineComment;
      else if (C == u'/' && Next == u'*') {
        State = BlockComment;
        Result += Next;
        ++I;
      } else if (C == u'"')
        State = QuotedName;
      else if (C == u'\'') {
        State = Literal;
        LiteralStart = I;
        QClose = 0;
        if (I > 0 && (Text[I - 1] == u'q' || Text[I - 1] == u'Q') && Next)
          QClose = ClosingDelimiter(Next);
      } else if (IsWrappedAt(Text, I))
        Tracking = false;
      break;
    case LineComment:
      if (C == u'\n')
        State = Plain;
      break;
    case BlockComment:
      if (C == u'*' && Next == u'/') {
        Result += Next;
        ++I;
        State = Plain;
      }
      break;
    case QuotedName:
      if (C == u'"')
        State = Plain;
      break;
    case Literal:
      // A q-literal ends at a quote after its closing delimiter (not the
      // opening one); a plain one at the next quote.
      if (C == u'\'' && (!QClose || (I >= LiteralStart + 3 && Text[I - 1] == QClose)))
        State = Plain;
      break;
    }
  }
  if (MapOffset)
    *ErrorOffset = static_cast<int>(Text.size());
  return Result;
}

// The dynamic-bind callbacks the client library (or the Direct layer) calls
// with the command as context for LONG and LONG RAW values. They run inside
// the library: nothing may be thrown through it, so a failure returns
// OCI_ERROR.
struct TOraBindCallbacks {
  static sb4 RENOVO_OCI_CALL InBind(void* Context, OCIBind* Bind, ub4 Iteration, ub4 Index,
                                    void** Buffer, ub4* Length, ub1* Piece, void** Indicator);
  static sb4 RENOVO_OCI_CALL OutBind(void* Context, OCIBind* Bind, ub4 Iteration, ub4 Index,
                                     void** Buffer, ub4** Length, ub1* Piece, void** Indicator,
                                     ub2** ReturnCode);
};

// ---------------------------------------------------------------------------
// TOCICommand: life

TOCICommand::TOCICommand() : FCursor(new TOraCursor()), FCursorRef(FCursor) {
  SetProp(prAutoCommit, Variant(true));
}

// Only what the command holds is let go here: stopping its worker and
// closing its cursor on the server belong to its teardown (BeforeDestruction),
// which its owners run by freeing it.
TOCICommand::~TOCICommand() {
  for (TOraCursor* Cursor : FResultSets)
    Cursor->Release();
  if (FCursorRef && FCursorRef != FCursor)
    FCursorRef->Release();
  if (FCursor)
    FCursor->Release();
  if (FOCISvcCtx)
    FOCISvcCtx->ReleaseRef();
  std::free(FNullBuf);
}

void TOCICommand::BeforeDestruction() {
  StopExecThread();
  try {
    if (GetCursorState() != csInactive)
      Close();
  } catch (const Exception&) {
    // Released as far as it went.
  }
  TFirstError Errors;
  Errors.Run([&] { FreeResultSets(); });
  ReleaseOCISvcCtx();
  Errors.Run([&] { TCRCommand::BeforeDestruction(); });
  Errors.Raise();
}

TCRCursor* TOCICommand::GetCursor() {
  return FCursorRef;
}

void TOCICommand::SetCursor(TCRCursor* Value) {
  TOraCursor* Target = FCursor;
  if (Value && Value != FCursor) {
    Target = ObjectAs<TOraCursor>(Value);
    RENOVO_ASSERT(Target);
  }
  if (Target == FCursorRef)
    return;
  if (FCursorRef != FCursor)
    FCursorRef->Release();
  FCursorRef = Target;
  if (Target == FCursor)
    return;
  Target->AddRef();
  if (!FOCISvcCtx && Target->OCISvcCtx()) {
    FOCISvcCtx = Target->OCISvcCtx();
    FOCISvcCtx->AddRef();
  }
  FOCICallStyle = Target->OCICallStyle();
  FFetchedRows = 0;
}

TCursorState TOCICommand::GetCursorState() {
  return FCursorRef->State();
}

void TOCICommand::SetCursorState(TCursorState Value) {
  // The state is atomic: a background execution moves it while this thread
  // reads it, and no lock is taken here (the worker sets it also while it
  // holds the connection's lock, which would invert the order of the two).
  FCursorRef->SetState(Value);
}

void TOCICommand::Lock() {
  if (FNonBlocking)
    FLock.Enter();
}

void TOCICommand::Release() {
  if (FNonBlocking)
    FLock.Leave();
}

bool TOCICommand::RowsReturn() {
  if (FSQLType == FnSelect)
    return true;
  return FCursorRef != FCursor && FCursorRef->State() >= csExecuted;
}

void TOCICommand::CheckRowsReturn() {
  if (!RowsReturn())
    RaiseError(LoadResString(SNotRows));
}

TParamDesc* TOCICommand::AddParam() {
  TParamDesc* Param = TCRCommand::AddParam();
  static_cast<TOraParamDesc*>(Param)->SetOwner(this);
  return Param;
}

String TOCICommand::ParseSQL(const String& SQL, TParamDescs* Params, const String& RenamePrefix) {
  if (!RenamePrefix.empty())
    return TCRCommand::ParseSQL(SQL, Params, RenamePrefix);
  FParamsInfo->Clear();
  if (!ScanParams() || !Params)
    return SQL;
  FParsedSQLType = qtUnknown;
  Params->Clear();
  // A text without a colon has no markers: only its first word (the kind
  // of statement) is read, not the whole of a long block.
  const bool Markers = SQL.find(u':') != String::npos;
  TOraParser Parser(SQL);
  Parser.SetDecSeparator(u'.');
  Parser.SetOmitBlank(true);
  Parser.SetOmitComment(true);
  bool Keyword = false;
  bool Returning = false;
  for (int Code = Parser.GetNextToken(); Code != TokenEnd; Code = Parser.GetNextToken()) {
    if (Code == lxCREATE || Code == lxTRIGGER)
      break;
    if (Keyword && !Markers)
      break;
    if (!Keyword) {
      Keyword = true;
      switch (Code) {
      case lxDelete:
        FParsedSQLType = qtDelete;
        break;
      case lxInsert:
        FParsedSQLType = qtInsert;
        break;
      case lxSelect:
      case lxWith:
        FParsedSQLType = qtSelect;
        break;
      case lxUpdate:
        FParsedSQLType = qtUpdate;
        break;
      case lxBegin:
      case lxDECLARE:
      case lxEXPLAIN:
        break;
      default:
        Keyword = Code == lxColon ? false : Keyword;
      }
    }
    if (Code == lxReturning)
      Returning = true;
    else if (Code == lxFrom || Code == lxSet || Code == lxWhere)
      Returning = false;
    if (Code != lxColon)
      continue;
    const int NameCode = Parser.GetNextToken();
    if (NameCode == TokenEnd)
      break;
    // A name, a number or any keyword; not a symbol (":=").
    if (NameCode != TokenIdent && NameCode != TokenNumber && NameCode < lxAll)
      continue;
    const String Name = Parser.Lexem();
    const bool InsertOrUpdate = FParsedSQLType == qtInsert || FParsedSQLType == qtUpdate;
    if (auto* Found = static_cast<TOraParamDesc*>(Params->FindParam(Name))) {
      if (InsertOrUpdate && Returning)
        Found->SetCanBeOutput(true);
      continue;
    }
    TOraParamDesc* Param = nullptr;
    if (Params == FParams.get())
      Param = static_cast<TOraParamDesc*>(AddParam());
    else {
      TObjectPtr<TOraParamDesc> Made(static_cast<TOraParamDesc*>(GetParamDescClass()->Create()));
      Made->SetOwner(this);
      Params->Add(Made.get());
      Param = Made.release();
    }
    Param->SetName(Name);
    if (InsertOrUpdate && !Returning)
      Param->SetCanBeOutput(false);
  }
  return SQL;
}

// ---------------------------------------------------------------------------
// Checks and the service context

void TOCICommand::CheckSession() const {
  if (!FConnection)
    RaiseError(LoadResString(SSessionNotDefined));
  if (!FConnection->GetConnected())
    RaiseError(LoadResString(SSessionNotConnected));
  OCIConnection()->CheckUsable();
}

void TOCICommand::CheckActive() {
  if (GetCursorState() == csInactive)
    RaiseError(LoadResString(SCursorNotOpened));
  if (FConnection)
    OCIConnection()->CheckUsable();
}

void TOCICommand::Check(sword Status) {
  if (Status != OCI_SUCCESS)
    OCIConnection()->OraError(FOCICallStyle, Status, true, FComponent, FOCISvcCtx);
}

void TOCICommand::TakeOCISvcCtx() {
  TOCISvcCtx* Value = OCIConnection()->GetOCISvcCtx();
  if (Value == FOCISvcCtx)
    return;
  ReleaseOCISvcCtx();
  if (Value) {
    Value->AddRef();
    FOCISvcCtx = Value;
  }
}

void TOCICommand::ReleaseOCISvcCtx() {
  if (TOCISvcCtx* Old = std::exchange(FOCISvcCtx, nullptr))
    Old->ReleaseRef();
}

// ---------------------------------------------------------------------------
// Prepare

void TOCICommand::Prepare() {
  CheckSession();
  if (GetCursorState() != csInactive)
    return;
  TOCIConnection* Connection = OCIConnection();
  TakeOCISvcCtx();
  auto LeaveContext = ScopeExit([&] { ReleaseOCISvcCtx(); });
  FOCICallStyle = Connection->OCICallStyleCommand();
  FCursorRef->SetOCI(FOCISvcCtx, FOCICallStyle);
  FRowsProcessed = 0;
  FErrorOffset = 0;
  {
    auto FreeCursor = ScopeExit([&] {
      try {
        FCursorRef->FreeCursor();
      } catch (const Exception&) {
        // The prepare's error is the one reported.
      }
      FCursorRef->SetState(csInactive);
    });
    // Binds belong to the statement that goes.
    for (int I = 0; I < FParams->Count(); ++I)
      static_cast<TOraParamDesc*>(FParams->GetItems(I))->ForgetBind();
    FCursorRef->AllocCursor(Connection->StatementCache() && FStatementCache);
    if (FOCICallStyle == OCI80)
      InternalPrepare();
    else if (FOCICallStyle == OCI73) {
      InternalOpen();
      auto CloseCursor = ScopeFinally([&] { InternalClose(); });
      InternalParse();
      CloseCursor.Release();
    } else
      RaiseError(LoadResString(SOCINotInited));
    FreeCursor.Release();
  }
  LeaveContext.Release();
  TCRCommand::Prepare();
}

void TOCICommand::InternalPrepare() {
  const String Text = TrimRight(FSQL);
  PrepareStatement(Text);
  TOCI8API& API = *FOCISvcCtx->OCI8();
  ub2 StmtType = 0;
  Check(API.OCIAttrGet1(FCursorRef->GetOCIStmt(), OCI_HTYPE_STMT, &StmtType, nullptr,
                        OCI_ATTR_STMT_TYPE, FOCISvcCtx->hOCIError()));
  FSQLType = FunctionCodeOf(StmtType);
  FLastSQLType = FSQLType;
  // A client library refuses the semicolon after a plain statement that
  // users copy from scripts; a block needs it. The Direct layer takes it.
  if (!OCIConnection()->Direct() && !Text.empty() && Text.back() == u';' &&
      (FSQLType == FnInsert || FSQLType == FnSelect || FSQLType == FnUpdate ||
       FSQLType == FnDelete)) {
    if (FCursorRef->StatementCache()) {
      OCIStmt* Handle = FCursorRef->StmtHandle();
      *FCursorRef->GetOCIStmtPtr() = nullptr;
      Check(API.OCIStmtRelease(Handle, FOCISvcCtx->hOCIError(), nullptr, 0, OCI_DEFAULT));
    }
    String Again = Text;
    Again.back() = u' ';
    PrepareStatement(Again);
  }
  AttachChangeNotification();
  FCursorRef->SetState(csPrepared);
}

void TOCICommand::PrepareStatement(const String& Text) {
  String Sent = OraPrepareSQLText(Text, nullptr);
  if (Sent.empty())
    Sent = u" ";
  const bool UnicodeEnv = FOCISvcCtx->UnicodeEnv();
  const int ClientVersion = FOCISvcCtx->Home()->OCIVersion();
  if (UnicodeEnv && ClientVersion >= 10200 && ClientVersion <= 10999 && Sent.back() == u'n')
    Sent += u' ';
  TOCIConnection* Connection = OCIConnection();
  TOCI8API& API = *FOCISvcCtx->OCI8();
  ub4 Size = 0;
  void* Buffer = StringToOCIBuffer(Sent, Size, UnicodeEnv);
  auto FreeBuffer = ScopeExit([&] { FreeOCIBuffer(Buffer, UnicodeEnv); });
  const auto* Stmt = static_cast<const OraText*>(Buffer);
  sword Status = OCI_SUCCESS;
  {
    Connection->Lock();
    auto Unlock = ScopeExit([&] { Connection->Release(); });
    if (FCursorRef->StatementCache()) {
      if (Connection->Direct())
        RaiseError(LoadResString(SStmtCacheNotSupportedDirect));
      OCIStmt* Handle = nullptr;
      Status = API.OCIStmtPrepare2(FOCISvcCtx->hOCISvcCtx(), &Handle, FOCISvcCtx->hOCIError(), Stmt,
                                   Size, nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT);
      if (Status == OCI_SUCCESS || Status == OCI_SUCCESS_WITH_INFO)
        FCursorRef->SetOCIStmt(Handle);
    } else if (Connection->Direct())
      Status =
          API.OCIStmtPrepare3(FOCISvcCtx->hOCISvcCtx(), FCursorRef->GetOCIStmt(),
                              FOCISvcCtx->hOCIError(), Stmt, Size, OCI_NTV_SYNTAX, OCI_DEFAULT);
    else
      Status = API.OCIStmtPrepare(FCursorRef->GetOCIStmt(), FOCISvcCtx->hOCIError(), Stmt, Size,
                                  OCI_NTV_SYNTAX, OCI_DEFAULT);
  }
  Check(Status);
}

void TOCICommand::Unprepare() {
  Close();
  TCRCommand::Unprepare();
}

bool TOCICommand::GetPrepared() {
  return GetCursorState() >= csPrepared;
}

void TOCICommand::Close() {
  auto LeaveContext = ScopeExit([&] { ReleaseOCISvcCtx(); });
  FreeResultSets();
  if (GetCursorState() != csInactive)
    Finish();
  TCRCommand::Close();
}

void TOCICommand::Finish() {
  CheckActive();
  auto Inactive = ScopeExit([&] {
    FCursorRef->SetState(csInactive);
    FSQLType = 0;
  });
  if (FOCICallStyle == OCI73) {
    // The data area goes also when closing it failed.
    auto Free = ScopeExit([&] { FCursorRef->FreeCursor(); });
    InternalClose();
    return;
  }
  TOCIConnection* Connection = OCIConnection();
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  FCursorRef->FreeCursor();
}

// ---------------------------------------------------------------------------
// The OCI 7.3 call style: the cursor data area

namespace {

// The fields of the OCI 7.3 cursor data area the command reads.
constexpr size_t CdaSqlType = 2;          // ub2: the SQL function code
constexpr size_t CdaRowsProcessed = 4;    // ub4
constexpr size_t CdaParseErrorOffset = 8; // ub2
constexpr size_t CdaWarning = 14;         // ub1: warning flags
constexpr size_t CdaRowId = 20;           // the 13 ROWID bytes
constexpr size_t CdaRowIdSize = 13;
// Warning flags of a parse that succeeded with compilation errors.
constexpr uint8_t CdaCompileWarning = 0x21;
// The error a parse with those flags records on the connection.
constexpr int SuccessWithCompileErrors = 24344;
// oexn and ofen: a call that would block (the next LONG piece wanted: in
// OCITypes.h); ofen: the end of the data.
constexpr sword Oci7WouldBlock = -3123;
constexpr sword Oci7NoData = 4;
constexpr sword Oci7NoDataCode = 1403;
// The language flag of oparse: the server's native syntax.
constexpr ub4 Oci7NativeSyntax = 2;

template <class T>
T CdaField(const TCDA* Cda, size_t Offset) {
  T Value;
  std::memcpy(&Value, Cda->Bytes + Offset, sizeof Value);
  return Value;
}

} // namespace

TOCI7API& TOCICommand::API7() const {
  if (FOCICallStyle != OCI73 || !FOCISvcCtx || !FOCISvcCtx->OCI7())
    RaiseError(LoadResString(SNeedOCI73));
  return *FOCISvcCtx->OCI7();
}

void TOCICommand::InternalOpen() {
  CheckSession();
  TOCI7API& API = API7();
  TOCIConnection* Connection = OCIConnection();
  TCDA* Cda = FCursorRef->GetCDA();
  const sword Status = UnderLock(Connection, [&] {
    return API.oopen(Cda, Connection->GetLDA(), nullptr, -1, -1, nullptr, -1);
  });
  Check(Status);
  FCursorRef->SetState(csOpen);
}

void TOCICommand::InternalParse() {
  if (FCursorRef->State() != csOpen)
    RaiseError(LoadResString(SCursorNotOpened));
  TOCI7API& API = API7();
  TOCIConnection* Connection = OCIConnection();
  TCDA* Cda = FCursorRef->GetCDA();
  String Sent = OraPrepareSQLText(TrimRight(FSQL), nullptr);
  if (Sent.empty())
    Sent = u" ";
  AnsiString Text = StringToAnsi(Sent);
  const sword Status = UnderLock(Connection, [&] {
    return API.oparse(Cda, reinterpret_cast<OraText*>(Text.data()),
                      static_cast<sb4>(Text.size() + 1), 0, Oci7NativeSyntax);
  });
  FErrorOffset = CdaField<ub2>(Cda, CdaParseErrorOffset);
  if (Status == 0 && (CdaField<ub1>(Cda, CdaWarning) & CdaCompileWarning) == CdaCompileWarning)
    Connection->SetLastError(SuccessWithCompileErrors);
  Check(Status);
  FSQLType = CdaField<ub2>(Cda, CdaSqlType);
  FLastSQLType = FSQLType;
  FCursorRef->SetState(csParsed);
}

void TOCICommand::InternalClose() {
  auto Inactive = ScopeExit([&] { FCursorRef->SetState(csInactive); });
  TOCI7API& API = API7();
  TOCIConnection* Connection = OCIConnection();
  const sword Status = UnderLock(Connection, [&] { return API.oclose(FCursorRef->GetCDA()); });
  Check(Status);
}

void TOCICommand::BindParam7(TOraParamDesc* Param, void* ValuePlace, int ValueSize,
                             ub2* LengthPlace, ub2 OraType) {
  TOCI7API& API = API7();
  TCDA* Cda = FCursorRef->GetCDA();
  const uint16_t DataType = Param->GetDataType();
  if (Param->Handle() == Cda && Param->BindBufferSize() == ValueSize &&
      Param->BindValuePlace() == ValuePlace && Param->BindIndicatorPlace() == Param->IndicatorPtr())
    return;
  // The OCI 7.3 style names the marker with its colon, as 8-bit text.
  AnsiString Name = StringToAnsi(u":" + Param->GetName());
  auto* NamePlace = reinterpret_cast<OraText*>(Name.data());
  const auto NameSize = static_cast<sword>(Name.size());
  auto* Value = static_cast<ub1*>(ValuePlace);
  auto* Indicator = Param->IndicatorPtr();
  sword Status = 0;
  if (DataType == dtCursor) {
    TOraCursor* Cursor = Param->GetAsCursor();
    RENOVO_ASSERT(Cursor);
    Cursor->SetOCI(FOCISvcCtx, FOCICallStyle);
    Cursor->AllocCursor(false);
    Status = API.obndrv(Cda, NamePlace, NameSize, reinterpret_cast<ub1*>(Cursor->GetCDA()), -1,
                        OraType, -1, nullptr, nullptr, -1, -1);
  } else if (Param->GetTable()) {
    Param->SetActualLength(static_cast<uint32_t>(Param->GetArraySize()));
    Status = API.obndra(Cda, NamePlace, NameSize, Value, ValueSize, OraType, -1, Indicator,
                        LengthPlace, nullptr, static_cast<ub4>(Param->GetArraySize()),
                        Param->ActualLengthPtr(), nullptr, -1, -1);
  } else if (IsLongKind(DataType)) {
    Status = API.obindps(Cda, 0, NamePlace, NameSize, reinterpret_cast<ub1*>(Param), INT32_MAX,
                         OraType, -1, Indicator, nullptr, nullptr, 0, 0, 0, 0, INT32_MAX, nullptr,
                         nullptr, -1, -1);
  } else if (LengthPlace) {
    Status = API.obndra(Cda, NamePlace, NameSize, Value, ValueSize, OraType, -1, Indicator,
                        LengthPlace, nullptr, 0, nullptr, nullptr, -1, -1);
  } else {
    Status = API.obndrv(Cda, NamePlace, NameSize, Value, ValueSize, OraType, -1, Indicator, nullptr,
                        -1, -1);
  }
  Check(Status);
  if (!Param->GetTable())
    Param->SetActualLength(1);
  // The data area stands for the bind: its binds live as long as it does.
  Param->SetHandle(Cda);
  Param->SetBindBufferSize(ValueSize);
  Param->SetBindPlaces(ValuePlace, Indicator);
}

// ---------------------------------------------------------------------------
// Binding

bool TOCICommand::NeedBindParam(TOraParamDesc* Param) const {
  return Param->GetIsBound() || (FCheckParamHasDefault && !Param->GetHasDefault()) ||
         Param->GetParamType() != pdInput;
}

void TOCICommand::BindParams() {
  const bool Batch = FBatchIters != 1 || FBatchOffset != 0;
  // Every array is checked before anything is bound.
  if (Batch)
    for (int I = 0; I < FParams->Count(); ++I) {
      TParamDesc* Param = FParams->GetItems(I);
      if (Param->GetArraySize() < FBatchIters + FBatchOffset)
        RaiseError(Format(LoadResString(SParamArrayTooShort), {Param->GetName(), FBatchIters}));
    }
  TOCIConnection* Connection = OCIConnection();
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  for (int I = 0; I < FParams->Count(); ++I) {
    auto* Param = static_cast<TOraParamDesc*>(FParams->GetItems(I));
    if (NeedBindParam(Param))
      BindParam(Param);
  }
  SetCursorState(csBound);
}

void TOCICommand::BindParam(TOraParamDesc* Param) {
  TOCIConnection* Connection = OCIConnection();
  const int ClientVersion = FOCISvcCtx->Home()->OCIVersion();
  Param->ConvertWideForOldClient(ClientVersion, FOCICallStyle == OCI73);
  Param->AllocBuffer();

  const uint16_t DataType = Param->GetDataType();
  const uint16_t SubDataType = Param->GetSubDataType();
  const TParamDirection Direction = Param->GetParamType();
  const bool InputOnly = Direction == pdUnknown || Direction == pdInput;
  void* ValuePlace = Param->ValuePtr();
  int ValueSize = Param->GetValueSize();
  ub2* LengthPlace = nullptr;
  ub2 OraType = 0;
  if (DataType == dtUnknown) {
    if (!Param->GetNull())
      RaiseError(Format(LoadResString(SUnknownOraParamType), {Param->GetName()}));
    if (!FNullBuf)
      FNullBuf = std::calloc(1, sizeof(void*));
    OraType = SQLT_CHR;
    ValuePlace = FNullBuf;
    ValueSize = 1;
  } else {
    OraType = GetOraType(FOCICallStyle, DataType, SubDataType, false,
                         ClientInfoOf(Connection, FOCISvcCtx));
  }
  Param->SyncIndicator(Connection);

  const bool Scalar = Param->GetArraySize() <= 1 && !Param->GetTable();
  if (!Param->GetTable()) {
    if (DataType == dtAStr || DataType == odtCharFixed) {
      const bool Fixed =
          DataType == odtCharFixed || SubDataType == odtCharFixed || SubDataType == odtNCharFixed;
      if (Direction == pdInputOutput && Fixed && Param->Len() > 0)
        Param->ExpandFixedChar();
      if (InputOnly && Scalar) {
        static_cast<char*>(ValuePlace)[Param->Len()] = 0;
        ValueSize = Param->Len() + 1;
      }
      if (Fixed && ValueSize > 0)
        --ValueSize;
    } else if (DataType == dtWStr || DataType == odtCharFixedWide) {
      const bool Fixed = DataType == odtCharFixedWide || SubDataType == odtCharFixedWide ||
                         SubDataType == odtNCharFixedWide;
      if (Direction == pdInputOutput && Fixed && Param->Len() > 0)
        Param->ExpandWideFixedChar();
      if (InputOnly && Scalar) {
        static_cast<char16_t*>(ValuePlace)[Param->Len()] = 0;
        ValueSize = 2 * Param->Len() + 2;
      }
      if (Fixed && ValueSize > 0)
        ValueSize -= 2;
    } else if (DataType == dtBytes || DataType == dtVarBytes) {
      // The length word leads the element; the value never claims more
      // than the element holds after it.
      LengthPlace = static_cast<ub2*>(ValuePlace);
      ValuePlace = static_cast<uint8_t*>(ValuePlace) + 2;
      ValueSize = std::min(MaxRawBindSize, Param->GetValueSize() - 2);
    } else if (IsLongKind(DataType)) {
      // The value travels in pieces through the bind callbacks.
      ValuePlace = nullptr;
      const int Count = std::max(Param->GetArraySize(), 1);
      for (int I = 0; I < Count; ++I)
        if (auto* Blob = dynamic_cast<TCompressedBlob*>(Param->EnsureItemObject(I)))
          if (Blob->Compressed())
            Blob->SetCompressed(false);
      TBlob* Blob = dynamic_cast<TBlob*>(Param->GetItemObject(0));
      if (!InputOnly) {
        ValueSize = INT32_MAX;
        if (Scalar && (Direction == pdOutput || Direction == pdResult) && Blob)
          Blob->Clear();
      } else if (!Scalar)
        ValueSize = INT32_MAX;
      else
        ValueSize = Blob && Blob->GetSize() > 0 ? static_cast<int>(Blob->GetSize()) : 1;
    }
  }

  if (FOCICallStyle == OCI73) {
    BindParam7(Param, ValuePlace, ValueSize, LengthPlace, OraType);
    return;
  }
  TOCI8API& API = *FOCISvcCtx->OCI8();
  OCIError* Err = FOCISvcCtx->hOCIError();
  if (Scalar) {
    if (IsNumberKind(DataType)) {
      if (TOraNumber* Number = Param->GetAsNumber()) {
        ValuePlace = Number->OCINumberPtr();
        ValueSize = OraNumberSize;
      }
    } else if (DataType == dtCursor) {
      TOraCursor* Cursor = Param->GetAsCursor();
      RENOVO_ASSERT(Cursor);
      Cursor->SetOCI(FOCISvcCtx, FOCICallStyle);
      Cursor->AllocCursor(false);
      ValuePlace = Cursor->GetOCIStmtPtr();
      ValueSize = 0;
    } else if (IsLobKind(DataType)) {
      TOraLob* Lob = Param->GetAsOraBlob();
      RENOVO_ASSERT(Lob);
      Lob->SetOCISvcCtx(FOCISvcCtx);
      Lob->AllocLob();
      ValuePlace = Lob->GetOCILobLocatorPtr();
      ValueSize = OraPointerCellSize;
    } else if (ClientVersion >= OCI9Version &&
               (DataType == dtSQLTimeStamp || DataType == odtTimeStamp ||
                DataType == odtTimeStampWithTZ || DataType == odtTimeStampWithLTZ)) {
      TOraTimeStamp* Stamp = Param->GetAsTimeStamp();
      RENOVO_ASSERT(Stamp);
      Stamp->GetOCIDateTime();
      ValuePlace = Stamp->OCIDateTimePtr();
      ValueSize = OraPointerCellSize;
    } else if (ClientVersion >= OCI9Version &&
               (DataType == odtIntervalYM || DataType == odtIntervalDS)) {
      TOraInterval* Interval = Param->GetAsInterval();
      RENOVO_ASSERT(Interval);
      Interval->GetOCIInterval();
      ValuePlace = Interval->OCIIntervalPtr();
      ValueSize = OraPointerCellSize;
    }
  }
  // Objects, REFs and collections travel through their instance cells,
  // given by the object bind below.
  if (IsObjectValueKind(DataType)) {
    PrepareObjectParam(Param);
    ValuePlace = nullptr;
    ValueSize = 0;
  }
  if (DataType >= odtBFile && DataType <= odtCFile)
    if (TOraFile* File = Param->GetAsBFile()) {
      File->SetOCISvcCtx(FOCISvcCtx);
      File->AllocLob();
      ValuePlace = File->GetOCILobLocatorPtr();
      ValueSize = OraPointerCellSize;
    }

  // The buffers stay where the last bind put them: only a new value size
  // or new places need a new bind.
  if (Param->Handle() && Param->BindBufferSize() == ValueSize &&
      Param->BindValuePlace() == ValuePlace && Param->BindIndicatorPlace() == Param->IndicatorPtr())
    return;
  ub4 NameSize = 0;
  const bool UnicodeEnv = FOCISvcCtx->UnicodeEnv();
  void* Name = StringToOCIBuffer(Param->GetName(), NameSize, UnicodeEnv);
  auto FreeName = ScopeExit([&] { FreeOCIBuffer(Name, UnicodeEnv); });
  OCIStmt* Stmt = FCursorRef->GetOCIStmt();
  OCIBind* Bind = nullptr;
  const int Stride = Param->GetValueSize();
  if (Param->GetTable()) {
    Param->SetActualLength(static_cast<uint32_t>(Param->GetArraySize()));
    Check(API.OCIBindByName(
        Stmt, &Bind, Err, static_cast<const OraText*>(Name), static_cast<sb4>(NameSize), ValuePlace,
        ValueSize, OraType, Param->IndicatorPtr(), LengthPlace, nullptr,
        static_cast<ub4>(Param->GetArraySize()), Param->ActualLengthPtr(), OCI_DEFAULT));
    Check(API.OCIBindArrayOfStruct(Bind, Err, static_cast<ub4>(Stride), sizeof(int16_t),
                                   LengthPlace ? static_cast<ub4>(Stride) : 0, 0));
  } else if (IsLongKind(DataType)) {
    Check(API.OCIBindByName(Stmt, &Bind, Err, static_cast<const OraText*>(Name),
                            static_cast<sb4>(NameSize), nullptr, ValueSize, OraType,
                            Param->IndicatorPtr(), nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC));
    Check(API.OCIBindDynamic(Bind, Err, this, &TOraBindCallbacks::InBind, this,
                             &TOraBindCallbacks::OutBind));
    if (!Scalar)
      Check(API.OCIBindArrayOfStruct(Bind, Err, 0, sizeof(int16_t), 0, 0));
    else
      Param->SetActualLength(1);
  } else {
    Check(API.OCIBindByName(Stmt, &Bind, Err, static_cast<const OraText*>(Name),
                            static_cast<sb4>(NameSize), ValuePlace, ValueSize, OraType,
                            Param->IndicatorPtr(), LengthPlace, nullptr, 0, nullptr, OCI_DEFAULT));
    if (IsObjectValueKind(DataType))
      BindObjectParam(Param, Bind);
    if (!Scalar)
      // Elements lie a whole element apart, whatever the value size.
      Check(API.OCIBindArrayOfStruct(Bind, Err, static_cast<ub4>(Stride), sizeof(int16_t),
                                     LengthPlace ? static_cast<ub4>(Stride) : 0, 0));
    else
      Param->SetActualLength(1);
  }

  ub2 CharsetId = 0;
  if (DataType == dtAStr || DataType == odtCharFixed)
    CharsetId = static_cast<ub2>(Connection->CharsetId());
  else if (DataType == dtWStr || DataType == odtCharFixedWide)
    CharsetId = Utf16CharsetId;
  else if (IsLongKind(DataType)) {
    auto* Blob = dynamic_cast<TBlob*>(Param->GetItemObject(0));
    CharsetId =
        Blob && Blob->IsUnicode() ? Utf16CharsetId : static_cast<ub2>(Connection->CharsetId());
  }
  if (Param->GetNational() || (CharsetId == Utf16CharsetId && Connection->UnicodeAsNational() &&
                               ClientVersion >= OCI9Version)) {
    ub1 Form = NationalCharsetForm;
    Check(API.OCIAttrSet1(Bind, OCI_HTYPE_BIND, &Form, 0, OCI_ATTR_CHARSET_FORM, Err));
  }
  if (CharsetId > 0)
    Check(API.OCIAttrSet1(Bind, OCI_HTYPE_BIND, &CharsetId, 0, OCI_ATTR_CHARSET_ID, Err));
  const bool Text = DataType == dtAStr || DataType == dtWStr || DataType == odtCharFixed ||
                    DataType == odtCharFixedWide;
  if (!Connection->Direct() && Text) {
    const bool Wide = DataType == dtWStr || DataType == odtCharFixedWide;
    sb4 MaxData = Wide ? (Param->GetValueSize() - 2) / 2 : Param->GetValueSize() - 1;
    if (!Param->GetTable() && InputOnly)
      MaxData = std::max(Wide ? 4 : 2, std::min(65535, 3 * Param->Len()));
    Check(API.OCIAttrSet1(Bind, OCI_HTYPE_BIND, &MaxData, 0, OCI_ATTR_MAXDATA_SIZE, Err));
    const int Server = Connection->GetOracleVersion();
    if (ClientVersion >= OCI9Version && Server >= 9200 && !(Server >= 9206 && Server <= 10000) &&
        Direction == pdInput && Param->Len() > 0) {
      sb4 MaxChar = Param->Len();
      Check(API.OCIAttrSet1(Bind, OCI_HTYPE_BIND, &MaxChar, 0, OCI_ATTR_MAXCHAR_SIZE, Err));
    }
  }
  Param->SetHandle(Bind);
  Param->SetBindBufferSize(ValueSize);
  Param->SetBindPlaces(ValuePlace, Param->IndicatorPtr());
}

// ---------------------------------------------------------------------------
// LONG and LONG RAW values in pieces

sb4 RENOVO_OCI_CALL TOraBindCallbacks::InBind(void* Context, OCIBind* Bind, ub4 Iteration,
                                              ub4 /*Index*/, void** Buffer, ub4* Length, ub1* Piece,
                                              void** Indicator) {
  try {
    TOraParamDesc* Param = static_cast<TOCICommand*>(Context)->ParamOfBind(Bind);
    auto* Blob = dynamic_cast<TBlob*>(Param->GetItemObject(static_cast<int>(Iteration)));
    if (*Piece == OCI_FIRST_PIECE)
      Param->SetBlobPiece(0);
    PPieceHeader Next = Blob ? Blob->FirstPiece() : nullptr;
    for (int Sent = 0; Next && Sent < Param->BlobPiece(); ++Sent)
      Next = Next->Next;
    if (!Next) {
      *Buffer = nullptr;
      *Length = 0;
      *Indicator = nullptr;
      *Piece = OCI_LAST_PIECE;
      return OCI_CONTINUE;
    }
    *Buffer = PieceData(Next);
    *Length = static_cast<ub4>(Next->Used);
    *Indicator = Param->IndicatorPtr() + (Param->GetArraySize() > 1 ? Iteration : 0);
    *Piece =
        !Next->Next ? OCI_LAST_PIECE : (Param->BlobPiece() != 0 ? OCI_NEXT_PIECE : OCI_FIRST_PIECE);
    Param->SetBlobPiece(Param->BlobPiece() + 1);
    return OCI_CONTINUE;
  } catch (...) {
    return OCI_ERROR;
  }
}

sb4 RENOVO_OCI_CALL TOraBindCallbacks::OutBind(void* Context, OCIBind* Bind, ub4 Iteration,
                                               ub4 /*Index*/, void** Buffer, ub4** Length,
                                               ub1* Piece, void** Indicator, ub2** ReturnCode) {
  try {
    TOraParamDesc* Param = static_cast<TOCICommand*>(Context)->ParamOfBind(Bind);
    const int Element = static_cast<int>(Iteration);
    auto* Blob = dynamic_cast<TBlob*>(Param->EnsureItemObject(Element));
    RENOVO_ASSERT(Blob);
    if (*Piece == OCI_ONE_PIECE)
      Blob->Clear();
    PPieceHeader Next = nullptr;
    TBlob::AllocPiece(Next, Blob->PieceSize());
    Next->Used = Next->Size;
    Blob->AppendPiece(Next);
    *Buffer = PieceData(Next);
    // The library writes the bytes it delivered over the room offered.
    *Length = reinterpret_cast<ub4*>(PieceUsedPtr(Next));
    *Indicator = Param->IndicatorPtr() + (Param->GetArraySize() > 1 ? Element : 0);
    *ReturnCode = nullptr;
    *Piece = OCI_NEXT_PIECE;
    return OCI_CONTINUE;
  } catch (...) {
    return OCI_ERROR;
  }
}

TOraParamDesc* TOCICommand::ParamOfBind(const void* Bind) const {
  for (int I = 0; I < FParams->Count(); ++I) {
    auto* Param = static_cast<TOraParamDesc*>(FParams->GetItems(I));
    if (Param->Handle() == Bind)
      return Param;
  }
  RENOVO_ASSERT(false);
  return nullptr;
}

// A LONG value received in pieces ends without the room it did not fill; a
// null one is empty.
static void TrimReceivedPieces(TOraParamDesc* Param) {
  for (int I = 0, Count = std::max(Param->GetArraySize(), 1); I < Count; ++I) {
    auto* Blob = dynamic_cast<TBlob*>(Param->GetItemObject(I));
    if (!Blob)
      continue;
    if (Param->GetItemNull(I)) {
      Blob->Clear();
      continue;
    }
    for (PPieceHeader Piece = Blob->FirstPiece(); Piece;) {
      PPieceHeader Next = Piece->Next;
      if (Piece->Used == 0)
        Blob->DeletePiece(Piece);
      else if (Piece->Used < Piece->Size)
        Blob->CompressPiece(Piece);
      Piece = Next;
    }
  }
}

// ---------------------------------------------------------------------------
// LOB locator parameters

void TOCICommand::CheckLobDirection(TOraParamDesc* Param) const {
  const TParamDirection Direction = Param->GetParamType();
  if (Direction == pdUnknown || (Direction == pdInputOutput && !FTemporaryLobUpdate))
    RaiseError(LoadResString(SLobParamDirection));
}

void TOCICommand::WriteTempLob(TOraParamDesc* Param, TOraLob* Lob) {
  const uint16_t DataType = Param->GetDataType();
  Lob->SetOCISvcCtx(OCIConnection()->GetOCISvcCtx());
  Lob->SetCompressed(DataType == odtBlob && CompressesOnServer(CompressBlob()));
  Lob->CreateTemporary(DataType == odtBlob ? ltBlob : Param->GetNational() ? ltNClob : ltClob);
  Lob->WriteLob();
}

void TOCICommand::WriteParamLobs(TOraParamDesc* Param, int Count, bool TemporaryOnly) {
  CheckLobDirection(Param);
  const bool Cached = FCacheLobs || Param->GetParamType() == pdInput;
  for (int I = 0; I < Count; ++I) {
    auto* Lob = dynamic_cast<TOraLob*>(Param->GetItemObject(I));
    if (!Lob || !Cached || Param->GetItemNull(I) || Lob->IsTemporary() != TemporaryOnly)
      continue;
    Lob->SetCompressed(Param->GetDataType() == odtBlob && CompressesOnServer(CompressBlob()));
    Lob->WriteLob();
  }
}

void TOCICommand::ReadParamLobs(TOraParamDesc* Param, int Count) {
  CheckLobDirection(Param);
  if (!FCacheLobs)
    return;
  for (int I = 0; I < Count; ++I) {
    auto* Lob = dynamic_cast<TOraLob*>(Param->GetItemObject(I));
    if (!Lob)
      continue;
    if (Param->GetItemNull(I)) {
      Lob->FreeBlob();
      Lob->Clear();
      continue;
    }
    Lob->ReadLob();
    if (Param->GetDataType() == odtBlob && CompressesOnClient(CompressBlob()))
      Lob->SetCompressed(true);
  }
}

void TOCICommand::PrepareLobParams() {
  TOCIConnection* Connection = OCIConnection();
  for (int P = 0; P < FParams->Count(); ++P) {
    auto* Param = static_cast<TOraParamDesc*>(FParams->GetItems(P));
    if (!IsLobKind(Param->GetDataType()))
      continue;
    const int Count = std::max(Param->GetArraySize(), 1);
    if (Connection->Direct())
      for (int I = 0; I < Count; ++I)
        if (auto* Lob = dynamic_cast<TOraLob*>(Param->GetItemObject(I))) {
          Lob->SetCharLength(static_cast<uint8_t>(Connection->CharLength()));
          int Csid = Connection->CharsetId();
          if (Csid == 0 && !Lob->IsUnicode() && Connection->UseUnicode())
            Csid = Connection->InternalCharsetId();
          Lob->SetCharsetId(Csid);
        }
    const TParamDirection Direction = Param->GetParamType();
    if (Direction != pdUnknown && Direction != pdInput && Direction != pdInputOutput)
      continue;
    if (!FTemporaryLobUpdate) {
      WriteParamLobs(Param, Count, true);
      continue;
    }
    for (int I = 0; I < Count; ++I)
      if (!Param->GetItemNull(I))
        if (auto* Lob = dynamic_cast<TOraLob*>(Param->GetItemObject(I)))
          WriteTempLob(Param, Lob);
    if (Count > 1)
      Param->SyncIndicator(Connection);
  }
}

void TOCICommand::FinishParams() {
  for (int P = 0; P < FParams->Count(); ++P) {
    auto* Param = static_cast<TOraParamDesc*>(FParams->GetItems(P));
    const TParamDirection Direction = Param->GetParamType();
    const bool Output =
        Direction == pdOutput || Direction == pdInputOutput || Direction == pdResult;
    const uint16_t DataType = Param->GetDataType();
    const uint16_t Sub = Param->GetSubDataType();
    const int Count = std::max(Param->GetArraySize(), 1);
    if (Output && FTrimFixedChar) {
      if (DataType == odtCharFixed || Sub == odtCharFixed || Sub == odtNCharFixed)
        Param->TrimFixedChar();
      else if (DataType == odtCharFixedWide || Sub == odtCharFixedWide || Sub == odtNCharFixedWide)
        Param->TrimWideFixedChar();
    }
    if (IsLobKind(DataType)) {
      if (!FTemporaryLobUpdate && !Output)
        WriteParamLobs(Param, Count, false);
      if (Direction != pdInput)
        ReadParamLobs(Param, Count);
    } else if (IsLongKind(DataType)) {
      if (Output)
        TrimReceivedPieces(Param);
    } else if (DataType == odtXML) {
      if (Output)
        ReadParamXML(Param, Count);
    } else if (IsObjectValueKind(DataType)) {
      if (Output)
        ReadParamObjectLobs(Param, Count);
    } else if (Count > 1 && (Direction == pdUnknown || Output))
      Param->SyncArrayIndicators();
  }
}

// ---------------------------------------------------------------------------
// Implicit result sets and the ROWID

void TOCICommand::FreeResultSets() {
  // A result set being read goes with the others: the own cursor is current
  // again.
  if (std::find(FResultSets.begin(), FResultSets.end(), FCursorRef) != FResultSets.end())
    SetCursor(nullptr);
  for (TOraCursor* Cursor : std::exchange(FResultSets, {})) {
    // The handle goes while its statement still lives: a reference kept
    // elsewhere finds the cursor inactive.
    try {
      Cursor->FreeCursor();
    } catch (const Exception&) {
      // Released as far as it went.
    }
    Cursor->SetState(csInactive);
    Cursor->Release();
  }
}

void TOCICommand::InitResultSets() {
  TOCIConnection* Connection = OCIConnection();
  if (!Connection->Direct() && FOCISvcCtx->Home()->OCIVersion() < ImplicitResultsVersion)
    return;
  FreeResultSets();
  TOCI8API& API = *FOCISvcCtx->OCI8();
  OCIError* Err = FOCISvcCtx->hOCIError();
  OCIStmt* Stmt = FCursorRef->GetOCIStmt();
  ub4 Count = 0;
  Check(
      API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Count, nullptr, OCI_ATTR_IMPLICIT_RESULT_COUNT, Err));
  for (ub4 I = 0; I < Count; ++I) {
    auto* Cursor = new TOraCursor();
    auto Drop = ScopeExit([&] { Cursor->Release(); });
    Cursor->SetOCI(FOCISvcCtx, FOCICallStyle);
    void* Handle = nullptr;
    ub4 Type = 0;
    {
      Connection->Lock();
      auto Unlock = ScopeExit([&] { Connection->Release(); });
      Check(API.OCIStmtGetNextResult(Stmt, Err, &Handle, &Type, Connection->Direct() ? I : 0));
    }
    Cursor->SetOCIStmt(static_cast<OCIStmt*>(Handle));
    if (Type != OCI_RESULT_TYPE_SELECT)
      RaiseError(LoadResString(SUnknownResultSetType));
    Cursor->SetState(csExecuted);
    FResultSets.push_back(Cursor);
    Drop.Release();
  }
}

TOraCursor* TOCICommand::GetNextCursor() {
  std::vector<TOraCursor*> Next(FResultSets);
  for (int I = 0; I < FParams->Count(); ++I) {
    auto* Param = static_cast<TOraParamDesc*>(FParams->GetItems(I));
    if (Param->GetDataType() == dtCursor)
      if (TOraCursor* Cursor = Param->GetAsCursor())
        Next.push_back(Cursor);
  }
  auto From = std::find(Next.begin(), Next.end(), FCursorRef);
  From = From == Next.end() ? Next.begin() : From + 1;
  for (; From != Next.end(); ++From)
    if ((*From)->CanFetch())
      return *From;
  return nullptr;
}

String TOCICommand::GetRowId() {
  if (GetCursorState() == csInactive)
    return FRowId;
  if (FOCICallStyle == OCI73)
    return RowId7ToString({FCursorRef->GetCDA()->Bytes + CdaRowId, CdaRowIdSize});
  if (FOCICallStyle != OCI80)
    RaiseError(LoadResString(SOCINotInited));
  TOCI8API& API = *FOCISvcCtx->OCI8();
  OCIError* Err = FOCISvcCtx->hOCIError();
  void* Desc = nullptr;
  Check(API.OCIDescriptorAlloc(FOCISvcCtx->hOCIEnv(), &Desc, OCI_DTYPE_ROWID, 0, nullptr));
  // Freed on every path, inside a dynamic library too.
  auto Free = ScopeExit([&] { API.OCIDescriptorFree(Desc, OCI_DTYPE_ROWID); });
  const sword Status =
      API.OCIAttrGet1(FCursorRef->GetOCIStmt(), OCI_HTYPE_STMT, Desc, nullptr, OCI_ATTR_ROWID, Err);
  if (Status == OCI_NO_DATA)
    return String();
  Check(Status);
  if (FOCISvcCtx->Home()->OCIVersion() < OCI9Version)
    return RowIdDescToString({static_cast<const uint8_t*>(Desc), RowIdDescSize});
  constexpr ub2 Room = 4000;
  uint8_t Buffer[Room];
  ub2 Length = Room;
  Check(API.OCIRowidToChar(static_cast<OCIRowid*>(Desc), Buffer, &Length, Err));
  return OCIBufferToStringLen(Buffer, Length, FOCISvcCtx->UnicodeEnv());
}

// ---------------------------------------------------------------------------
// Execution

void TOCICommand::Execute() {
  if (GetCursorState() == csExecuting)
    return;
  FExecuting = true;
  if (FNonBlocking) {
    ExecuteInBackground();
    return;
  }
  {
    auto Failed = ScopeFinally([&] {
      FExecuting = false;
      if (FAfterExecute)
        FAfterExecute(false);
    });
    ExecuteBody();
    Failed.Release();
  }
  FExecuting = false;
  if (FAfterExecute)
    FAfterExecute(true);
}

void TOCICommand::ExecuteBody() {
  bool PreparedHere = false;
  if (!GetPrepared()) {
    Prepare();
    PreparedHere = true;
  }
  auto After = ScopeExit([&] {
    const bool Force = FForceUnprepare;
    FForceUnprepare = false;
    if ((PreparedHere || Force) && GetCursorState() != csInactive)
      try {
        Unprepare();
      } catch (const Exception&) {
        // The execution's own outcome is the one reported.
      }
    FBatchIters = 1;
    FBatchOffset = 0;
  });
  if (FSQLType != FnExplain)
    BindParams();
  Exec();
}

// Batches run natively on array binds.
void TOCICommand::CreateBatchCommand() {}

bool TOCICommand::NeedBatchTransaction() {
  return false;
}

bool TOCICommand::NeedBatchSavepoint() {
  return AutoCommit();
}

void TOCICommand::InternalExecuteBatch(int Iters, int Offset) {
  FBatchIters = Iters;
  FBatchOffset = Offset;
  FParamsProcessed = 0;
  // ExecuteBatch tells the after-execute callback once for the batch.
  FExecuting = true;
  auto Done = ScopeExit([&] { FExecuting = false; });
  ExecuteBody();
}

void TOCICommand::Exec() {
  TOCIConnection* Connection = OCIConnection();
  bool CommitOnSuccess =
      FOCICallStyle == OCI80 && FSQLType != FnSelect && AutoCommit() && Connection->AutoCommit();
  PrepareLobParams();
  for (int I = 0; I < FParams->Count(); ++I)
    if (IsLobKind(FParams->GetItems(I)->GetDataType()) && !FTemporaryLobUpdate)
      // The LOB data follows the statement: the commit waits for it.
      CommitOnSuccess = false;
  ub4 Mode = OCI_DEFAULT;
  if (FSQLType == FnSelect && FCursorRef->Scrollable())
    Mode = OCI_STMT_SCROLLABLE_READONLY;
  else if (CommitOnSuccess)
    Mode = OCI_COMMIT_ON_SUCCESS;
  sword Status = InternalExecute(Mode, 0);
  FRowId = FStoreRowId ? GetRowId() : String();
  // The library waits for LONG pieces it asks for by polling.
  if (Status == Oci7NextPieceIn || Status == Oci7NextPieceOut)
    Status = ExchangePieces7(Status);
  else if (Status == OCI_NEED_DATA)
    Status = ExchangePieces8(Status);
  if (Status != OCI_SUCCESS)
    return;
  if (FOCICallStyle == OCI80 && FRowsProcessed > 0)
    FinishParams();
  if (FSQLType != FnSelect && AutoCommit() && Connection->AutoCommit() && !CommitOnSuccess)
    Connection->GetInternalTransaction()->Commit();
}

sword TOCICommand::InternalExecute7() {
  TOCI7API& API = API7();
  TOCIConnection* Connection = OCIConnection();
  TCDA* Cda = FCursorRef->GetCDA();
  Lock();
  auto Unlock = ScopeExit([&] { Release(); });
  const TCursorState OldState = FCursorRef->State();
  FCursorRef->SetState(csExecuting);
  const sword Status = UnderLock(
      Connection, [&] { return API.oexn(Cda, FBatchIters + FBatchOffset, FBatchOffset); });
  if (Status == Oci7NextPieceIn || Status == Oci7NextPieceOut || Status == Oci7WouldBlock)
    return Status;
  if (Status != 0) {
    FErrorOffset = CdaField<ub2>(Cda, CdaParseErrorOffset);
    FCursorRef->SetState(OldState);
    Check(Status);
  }
  FRowsProcessed = static_cast<int>(CdaField<ub4>(Cda, CdaRowsProcessed));
  if (FBatchIters > 1 || FBatchOffset > 0)
    FParamsProcessed = FBatchIters;
  FCursorRef->SetState(csExecuted);
  FFetchedRows = 0;
  return Status;
}

sword TOCICommand::InternalExecute(ub4 Mode, ub4 Rows) {
  CheckActive();
  // The Direct layer serves no fetch orientation but the next row: refused
  // before the server is asked, not halfway through the open.
  if (FCursorRef->Scrollable() && OCIConnection()->Direct())
    throw EOCIError(LoadResString(SScrollableInDirect));
  if (FOCICallStyle == OCI73)
    return InternalExecute7();
  TOCIConnection* Connection = OCIConnection();
  TOCI8API& API = *FOCISvcCtx->OCI8();
  OCIError* Err = FOCISvcCtx->hOCIError();
  OCIStmt* Stmt = FCursorRef->GetOCIStmt();
  Lock();
  auto Unlock = ScopeExit([&] { Release(); });
  // The connection's error handle carries the call's outcome: the reads of
  // its error, row count and statement code stay under the connection's
  // lock with the call, or another thread's call on the connection
  // overwrites them.
  Connection->Lock();
  auto UnlockConnection = ScopeExit([&] { Connection->Release(); });
  const TCursorState OldState = FCursorRef->State();
  FCursorRef->SetState(csExecuting);
  const bool Query = FSQLType == FnSelect;
  const ub4 Offset = Query ? 0 : static_cast<ub4>(FBatchOffset);
  const ub4 Iters = Query ? Rows : static_cast<ub4>(FBatchIters + FBatchOffset);
  const int ClientVersion = FOCISvcCtx->Home()->OCIVersion();
  auto ReadErrorOffset = [&] {
    if (ClientVersion <= ParseErrorOffsetVersion || GetCursorState() == csInactive)
      return;
    ub2 Position = 0;
    const ub4 Attr = ClientVersion < NewParseErrorOffsetVersion ? OldParseErrorOffsetAttr
                                                                : OCI_ATTR_PARSE_ERROR_OFFSET;
    if (API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Position, nullptr, Attr, Err) == OCI_SUCCESS)
      FErrorOffset = Position;
  };
  const sword Status = WatchedCall(Connection, FCommandTimeout, [&] {
    return API.OCIStmtExecute(FOCISvcCtx->hOCISvcCtx(), Stmt, Err, Iters, Offset, nullptr, nullptr,
                              Mode);
  });
  auto Failed = ScopeExit([&] {
    ReadErrorOffset();
    FCursorRef->SetState(OldState);
  });
  if (Status != OCI_SUCCESS && Status != OCI_NEED_DATA && !(Status == OCI_NO_DATA && Query))
    Check(Status);
  if (Mode != OCI_DESCRIBE_ONLY) {
    ub4 Count = 0;
    Check(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Count, nullptr, OCI_ATTR_ROW_COUNT, Err));
    FRowsProcessed = static_cast<int>(Count);
    if (FBatchIters > 1 || FBatchOffset > 0)
      FParamsProcessed = FBatchIters;
  }
  if (FSQLType == 0) {
    ub2 Code = 0;
    Check(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Code, nullptr, OCI_ATTR_SQLFNCODE, Err));
    FSQLType = Code;
    FLastSQLType = Code;
  }
  Failed.Release();
  if (Mode == OCI_DESCRIBE_ONLY)
    FCursorRef->SetState(OldState);
  else {
    FCursorRef->SetState(csExecuted);
    for (int I = 0; I < FParams->Count(); ++I) {
      auto* Param = static_cast<TOraParamDesc*>(FParams->GetItems(I));
      if (Param->GetDataType() == dtCursor)
        if (TOraCursor* Cursor = Param->GetAsCursor())
          Cursor->SetState(csExecuted);
    }
  }
  ReadErrorOffset();
  FFetchedRows = 0;
  return Status;
}

// ---------------------------------------------------------------------------
// Define and fetch

int TOCICommand::DefineValueSize(const TFieldDesc* Field) {
  const uint16_t DataType = Field->DataType();
  const uint16_t Sub = Field->SubDataType();
  const int Length = Field->Length();
  if (IsWideTextField(DataType, Sub)) {
    const bool Fixed = Sub == odtCharFixedWide || Sub == odtNCharFixedWide;
    return Fixed && Length != 0 ? 2 * Length : 2 * Length + 2;
  }
  if (IsAnsiTextField(DataType, Sub)) {
    const bool Fixed = Sub == odtCharFixed || Sub == odtNCharFixed;
    return Fixed && Length != 0 ? Length : Length + 1;
  }
  if (IsNumberKind(DataType))
    return OraNumberSize;
  if (DataType == dtExtVarBytes)
    return Length + 2;
  // The last field of a record whose data ends odd carries a padding byte
  // (TOCIRecordSet::InitRecordSize), which is no part of a binary number.
  if (DataType >= dtInt8 && DataType <= dtCurrency && DataType != dtExtended)
    return DataTypeBufferSize(DataType, 0);
  return Field->Size();
}

void TOCICommand::DefineData(TFieldDesc* Field, void* DataPtr, int LenSkip, int IndSkip,
                             int BufSkip, ub2* LenPtr, int16_t* IndPtr) {
  CheckActive();
  if (FOCICallStyle != OCI80 && FOCICallStyle != OCI73)
    RaiseError(LoadResString(SOCINotInited));
  TOCIConnection* Connection = OCIConnection();
  const uint16_t DataType = Field->DataType();
  const uint16_t Sub = Field->SubDataType();
  const TOraClientInfo Client = ClientInfoOf(Connection, FOCISvcCtx);
  const ub2 OraType = GetOraType(FOCICallStyle, DataType, Sub, true, Client);
  void* ValuePlace = DataPtr;
  ub2* LengthPlace = LenPtr;
  if (DataType == dtVarBytes || DataType == dtExtVarBytes) {
    // A 16-bit length leads the bytes: each row's length lies in its own
    // value, a value's size apart (a skip of 0 would lay the lengths side
    // by side over the first row's bytes).
    LengthPlace = static_cast<ub2*>(DataPtr);
    ValuePlace = static_cast<uint8_t*>(DataPtr) + 2;
    LenSkip = BufSkip;
  }
  if (FOCICallStyle == OCI73) {
    TOCI7API& API = API7();
    TCDA* Cda = FCursorRef->GetCDA();
    auto* Value = static_cast<ub1*>(ValuePlace);
    const auto Size = static_cast<sword>(DefineValueSize(Field));
    const auto Position = static_cast<sword>(Field->ActualFieldNo());
    sword Status = 0;
    {
      Connection->Lock();
      auto Unlock = ScopeExit([&] { Connection->Release(); });
      // Opcode 1: an array of structures (0 asks for the value in pieces).
      Status = BufSkip > 0 || IndSkip > 0
                   ? API.odefinps(Cda, 1, Position, Value, Size, OraType, -1, IndPtr, nullptr, 0, 0,
                                  LengthPlace, nullptr, BufSkip, IndSkip, LenSkip, 0)
                   : API.odefin(Cda, Position, Value, Size, OraType, -1, IndPtr, nullptr, -1, -1,
                                LengthPlace, nullptr);
    }
    Check(Status);
    return;
  }
  TOCI8API& API = *FOCISvcCtx->OCI8();
  OCIError* Err = FOCISvcCtx->hOCIError();
  OCIDefine* Define = nullptr;
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  Check(API.OCIDefineByPos(
      FCursorRef->GetOCIStmt(), &Define, Err, static_cast<ub4>(Field->ActualFieldNo()), ValuePlace,
      DefineValueSize(Field), OraType, IndPtr, LengthPlace, nullptr, OCI_DEFAULT));
  if (IsObjectValueKind(DataType))
    DefineObject(Define, Field, ValuePlace);
  const bool National = Sub >= odtNCharFixed && Sub <= odtNClob;
  if (National) {
    ub1 Form = NationalCharsetForm;
    Check(API.OCIAttrSet1(Define, OCI_HTYPE_DEFINE, &Form, 0, OCI_ATTR_CHARSET_FORM, Err));
  }
  const bool WideText = IsWideTextField(DataType, Sub);
  const bool AnsiText = IsAnsiTextField(DataType, Sub);
  ub2 CharsetId = 0;
  if (WideText && (DataType <= dtExtWStr || DataType == dtBlob || DataType == dtWideMemo))
    CharsetId = Utf16CharsetId;
  else if (AnsiText && (DataType <= dtExtWStr || DataType == dtBlob || DataType == dtMemo)) {
    CharsetId = static_cast<ub2>(Connection->CharsetId());
    if (CharsetId == 0 && FOCISvcCtx->UnicodeEnv())
      CharsetId = static_cast<ub2>(Connection->InternalCharsetId());
  }
  if (CharsetId > 0)
    Check(API.OCIAttrSet1(Define, OCI_HTYPE_DEFINE, &CharsetId, 0, OCI_ATTR_CHARSET_ID, Err));
  if (DataType >= odtBlob && DataType <= odtClobWide &&
      (Connection->Direct() || Client.ClientVersion >= 11000) &&
      (FPrefetchLobLength != 0 || FPrefetchLobSize > 0)) {
    ub1 PrefetchLength = FPrefetchLobLength != 0 ? 1 : 0;
    Check(API.OCIAttrSet1(Define, OCI_HTYPE_DEFINE, &PrefetchLength, 0, OCI_ATTR_LOBPREFETCH_LENGTH,
                          Err));
    if (FPrefetchLobSize > 0) {
      ub4 Size = static_cast<ub4>(FPrefetchLobSize);
      Check(API.OCIAttrSet1(Define, OCI_HTYPE_DEFINE, &Size, 0, OCI_ATTR_LOBPREFETCH_SIZE, Err));
    }
  }
  if (BufSkip > 0 || IndSkip > 0)
    Check(API.OCIDefineArrayOfStruct(Define, Err, static_cast<ub4>(BufSkip),
                                     static_cast<ub4>(IndSkip), static_cast<ub4>(LenSkip), 0));
  Field->SetHandle(Define);
}

void TOCICommand::DefineDynamic8(TFieldDesc* Field, void* Owner, ub2 CharsetId,
                                 OCICallbackDefine Proc) {
  CheckActive();
  if (FOCICallStyle != OCI80)
    RaiseError(LoadResString(SNeedOCI80));
  TOCIConnection* Connection = OCIConnection();
  const ub2 OraType = GetOraType(FOCICallStyle, Field->DataType(), Field->SubDataType(), true,
                                 ClientInfoOf(Connection, FOCISvcCtx));
  TOCI8API& API = *FOCISvcCtx->OCI8();
  OCIError* Err = FOCISvcCtx->hOCIError();
  OCIDefine* Define = nullptr;
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  Check(API.OCIDefineByPos(FCursorRef->GetOCIStmt(), &Define, Err,
                           static_cast<ub4>(Field->ActualFieldNo()), nullptr, INT32_MAX, OraType,
                           nullptr, nullptr, nullptr, OCI_DYNAMIC_FETCH));
  Check(API.OCIDefineDynamic(Define, Err, Owner, Proc));
  if (CharsetId > 0)
    Check(API.OCIAttrSet1(Define, OCI_HTYPE_DEFINE, &CharsetId, 0, OCI_ATTR_CHARSET_ID, Err));
  Field->SetHandle(Define);
}

int TOCICommand::InternalFetch(int Rows, ub2 Orientation, int Offset) {
  CheckActive();
  if (FOCICallStyle != OCI80 && FOCICallStyle != OCI73)
    RaiseError(LoadResString(SOCINotInited));
  const TCursorState Entry = GetCursorState();
  const int Result = FOCICallStyle == OCI73      ? FetchRows7(Rows)
                     : Entry > csExecuteFetchAll ? FetchRows8(Rows, Orientation, Offset)
                                                 : ExecuteFetchRows(Rows);
  const TCursorState Now = GetCursorState();
  if (Now < csFetching && Now != csInactive)
    SetCursorState(Entry == csFetchingAll || Entry == csExecuteFetchAll ? csFetchingAll
                                                                        : csFetching);
  return Result;
}

int TOCICommand::ExecuteFetchRows(int Rows) {
  const sword Status = InternalExecute(OCI_DEFAULT, static_cast<ub4>(Rows));
  TOCI8API& API = *FOCISvcCtx->OCI8();
  ub4 Count = 0;
  Check(API.OCIAttrGet1(FCursorRef->GetOCIStmt(), OCI_HTYPE_STMT, &Count, nullptr,
                        OCI_ATTR_ROW_COUNT, FOCISvcCtx->hOCIError()));
  if (Status == OCI_SUCCESS) {
    FFetchedRows = static_cast<int>(Count);
    return Rows;
  }
  // A 32-bit difference: blocks may hold more than 32767 rows.
  const int Result = static_cast<int>(Count) - FFetchedRows;
  FFetchedRows = static_cast<int>(Count);
  if (Status == OCI_NO_DATA && !FCursorRef->Scrollable())
    InternalCancel();
  return Result;
}

sword TOCICommand::RunWatched(const std::function<sword()>& Call) {
  return WatchedCall(OCIConnection(), FCommandTimeout, Call);
}

int TOCICommand::FetchRows8(int Rows, ub2 Orientation, int Offset) {
  TOCIConnection* Connection = OCIConnection();
  TOCI8API& API = *FOCISvcCtx->OCI8();
  OCIError* Err = FOCISvcCtx->hOCIError();
  OCIStmt* Stmt = FCursorRef->GetOCIStmt();
  // The call and the reads of its outcome under one hold of the lock, as
  // for an execute.
  Connection->Lock();
  auto UnlockConnection = ScopeExit([&] { Connection->Release(); });
  const sword Status = WatchedCall(Connection, FCommandTimeout, [&] {
    return Orientation == OCI_FETCH_NEXT
               ? API.OCIStmtFetch(Stmt, Err, static_cast<ub4>(Rows), OCI_FETCH_NEXT, OCI_DEFAULT)
               : API.OCIStmtFetch2(Stmt, Err, static_cast<ub4>(Rows), Orientation,
                                   static_cast<sb4>(Offset), OCI_DEFAULT);
  });
  if (Status != OCI_SUCCESS && Status != OCI_NO_DATA)
    CheckFetch(Status);
  ub4 Count = 0;
  Check(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Count, nullptr, OCI_ATTR_ROW_COUNT, Err));
  int Result = static_cast<int>(Count) > FFetchedRows ? static_cast<int>(Count) - FFetchedRows : 0;
  // A scrollable cursor's count is the highest position fetched: a fetch
  // behind it adds nothing, so the rows are counted by the call.
  if (FCursorRef->Scrollable()) {
    ub4 Got = 0;
    Check(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Got, nullptr, OCI_ATTR_ROWS_FETCHED, Err));
    Result = static_cast<int>(Got);
  }
  FFetchedRows = static_cast<int>(Count);
  if (Status == OCI_NO_DATA && !FCursorRef->Scrollable())
    InternalCancel();
  return Result;
}

void TOCICommand::CheckFetch(sword Status) {
  // A failed fetch closes the command before its error goes on (the
  // fetch's error is the one reported).
  auto CloseCommand = ScopeFinally([&] { Close(); });
  Check(Status);
  CloseCommand.Release();
}

int TOCICommand::FetchRows7(int Rows) {
  TOCI7API& API = API7();
  TOCIConnection* Connection = OCIConnection();
  TCDA* Cda = FCursorRef->GetCDA();
  const sword Status = UnderLock(Connection, [&] { return API.ofen(Cda, Rows); });
  const int Count = static_cast<int>(CdaField<ub4>(Cda, CdaRowsProcessed));
  const bool More = Count > FFetchedRows;
  const int Result = More ? Count - FFetchedRows : 0;
  FFetchedRows = Count;
  // No new row ends the data only when the call succeeded or said so: an
  // error is not taken for the end of the rows.
  const bool End = Status == Oci7NoData || Status == Oci7NoDataCode || (Status == 0 && !More);
  if (Status != 0 && !End)
    CheckFetch(Status);
  if (End)
    InternalCancel();
  return Result;
}

void TOCICommand::InternalCancel() {
  CheckActive();
  auto Fetched = ScopeExit([&] { SetCursorState(csFetched); });
  if (FOCICallStyle != OCI73)
    return;
  TOCIConnection* Connection = OCIConnection();
  const sword Status = UnderLock(Connection, [&] { return API7().ocan(FCursorRef->GetCDA()); });
  Check(Status);
}

// ---------------------------------------------------------------------------
// The row-by-row fetch of LONG columns in pieces (OCI 7.3)

void TOCICommand::DefineDynamic7(TFieldDesc* Field, int16_t* IndPtr) {
  CheckActive();
  if (FOCICallStyle != OCI73)
    RaiseError(LoadResString(SNeedOCI73));
  TOCIConnection* Connection = OCIConnection();
  const ub2 OraType = GetOraType(FOCICallStyle, Field->DataType(), Field->SubDataType(), true,
                                 ClientInfoOf(Connection, FOCISvcCtx));
  // Opcode 0: the column's value is asked for piece by piece, with the field
  // as the piece's context.
  const sword Status = UnderLock(Connection, [&] {
    return API7().odefinps(FCursorRef->GetCDA(), 0, static_cast<sword>(Field->ActualFieldNo()),
                           reinterpret_cast<ub1*>(Field), INT32_MAX, OraType, -1, IndPtr, nullptr,
                           0, 0, nullptr, nullptr, 0, 0, 0, 0);
  });
  Check(Status);
}

sword TOCICommand::FetchRow() {
  CheckActive();
  if (FOCICallStyle != OCI73)
    RaiseError(LoadResString(SNeedOCI73));
  TCDA* Cda = FCursorRef->GetCDA();
  const sword Status = UnderLock(OCIConnection(), [&] { return API7().ofen(Cda, 1); });
  FFetchedRows = static_cast<int>(CdaField<ub4>(Cda, CdaRowsProcessed));
  if (Status == Oci7NextPieceOut)
    return OCI_NEED_DATA;
  if (Status == Oci7NoData || Status == Oci7NoDataCode) {
    InternalCancel();
    return OCI_NO_DATA;
  }
  if (Status != 0)
    CheckFetch(Status);
  return OCI_SUCCESS;
}

} // namespace renovo
