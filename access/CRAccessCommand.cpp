// access/CRAccessCommand.cpp - the lower command's shared part: the class
// descriptor's entries, the marker scan that turns the user's text into the
// server's, the statement type, and batch execution.
//
// The marker scan reads the text with the dialect's lexer, comments and
// blanks skipped (but right after a colon, where a blank ends the marker;
// the token before a colon counts as a blank when one stands between them),
// and copies the source between markers as it stands (so comments and string literals, colons in
// them included, reach the server unchanged). A colon followed by a name (an identifier, a number,
// a keyword; "@" may stand between them; a number may run on into an identifier; a quoted name
// loses its quotes) is a marker: it becomes "?" and a position record. Anything else after a colon
// («::», «:=», «: name») is copied as written. The first SELECT/WITH, INSERT, UPDATE or DELETE
// keyword met (or a keyword the dialect calls a cursor statement) names the
// statement type; a RETURNING after INSERT or UPDATE makes it the
// returning form where the dialect distinguishes it.
//
// Batch protection, with T the connection's own transaction:
//   T active, NeedBatchTransaction or NeedBatchSavepoint: savepoint, rolled
//     back to on failure; the caller's transaction goes on.
//   T inactive, NeedBatchTransaction: the batch's own transaction, committed
//     at the end, rolled back on failure.
//   otherwise: nothing set, nothing rolled back.
#include "access/CRAccess.h"
#include "access/CRAccessPrivate.h"
#include "access/DAConsts.h"
#include "core/CLRClasses.h"
#include "rtl/ScopeExit.h"

#include <iterator>
#include <set>
#include <utility>

namespace renovo {

RENOVO_COMMAND_CLASS_IMPL(TCRCommand, TObject, nullptr, TSQLInfo::StaticClass(), nullptr)
RENOVO_CLASS_IMPL(TCRCursor, TSharedObject)
RENOVO_CLASS_IMPL(EBatchError, Exception)

// ---------------------------------------------------------------------------
// Command classes

// Walks from Cls up to TCRCommand's descriptor.
template <typename T>
static T FindCommandClassEntry(TCRCommandClass Cls, T TCRCommandClassDesc::*Entry) {
  for (TCRCommandClass C = Cls; C;) {
    if (C->*Entry)
      return C->*Entry;
    if (C == TCRCommand::StaticClass())
      break;
    C = static_cast<TCRCommandClass>(C->Parent);
  }
  return nullptr;
}

TClass TCRCommandClassDesc::GetSQLInfoClass() const {
  return FindCommandClassEntry(this, &TCRCommandClassDesc::SQLInfoClass);
}

TSQLParserClass TCRCommandClassDesc::GetParserClass() const {
  TSQLParserClass Result = FindCommandClassEntry(this, &TCRCommandClassDesc::ParserClass);
  if (!Result)
    MustBeOverrided(__LINE__);
  return Result;
}

TClass TCRCommandClassDesc::GetParamDescClass() const {
  TClass Result = FindCommandClassEntry(this, &TCRCommandClassDesc::ParamDescClass);
  return Result ? Result : TParamDesc::StaticClass();
}

TClass TCRCommandClassDesc::GetMapRulesClass() const {
  TClass Result = FindCommandClassEntry(this, &TCRCommandClassDesc::MapRulesClass);
  return Result ? Result : TCRMapRules::StaticClass();
}

TClass TCRCommandClassDesc::GetTableInfoClass() const {
  TClass Result = FindCommandClassEntry(this, &TCRCommandClassDesc::TableInfoClass);
  return Result ? Result : TCRTableInfo::StaticClass();
}

bool TCRCommandClassDesc::GetIsAllowedArrayType(uint16_t DataType) const {
  if (auto Rule = FindCommandClassEntry(this, &TCRCommandClassDesc::IsAllowedArrayType))
    return Rule(DataType);
  return DataType < 33;
}

// ---------------------------------------------------------------------------
// Batch savepoint numbers

namespace {
struct TBatchIdRegistry {
  TCriticalSection Lock;
  std::set<uint32_t> Live;
  uint32_t Last = 0;
};
} // namespace

static TBatchIdRegistry* BatchIds = nullptr;

void InitializeBatchIds() {
  BatchIds = new TBatchIdRegistry;
}

void FinalizeBatchIds() {
  delete BatchIds;
  BatchIds = nullptr;
}

uint32_t AcquireBatchId() {
  CRACCESS_ASSERT(BatchIds);
  std::lock_guard<TCriticalSection> Guard(BatchIds->Lock);
  uint32_t& Id = BatchIds->Last;
  do
    ++Id;
  while (Id == 0 || BatchIds->Live.count(Id));
  BatchIds->Live.insert(Id);
  return Id;
}

void ReleaseBatchId(uint32_t Id) {
  if (!BatchIds)
    return;
  std::lock_guard<TCriticalSection> Guard(BatchIds->Lock);
  BatchIds->Live.erase(Id);
}

// ---------------------------------------------------------------------------
// TCRCursor

TCRCursor::TCRCursor() = default;
TCRCursor::~TCRCursor() = default;

bool TCRCursor::CanFetch() {
  RaiseAbstract();
}

// ---------------------------------------------------------------------------
// TCRCommand

TCRCommand::TCRCommand()
    : FParams(std::make_unique<TParamDescs>()), FParamsInfo(std::make_unique<TDAParamsInfo>()) {}

TCRCommand::~TCRCommand() {
  if (FBatchId)
    ReleaseBatchId(FBatchId);
}

void TCRCommand::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([&] { FreeOwned(FBatchCommand); });
  // The records point at the descriptors: they go first.
  Errors.Run([&] { FParamsInfo->Clear(); });
  Errors.Run([&] { FParams->Clear(); });
  Errors.Run([&] { TObject::BeforeDestruction(); });
  Errors.Raise();
}

std::unique_ptr<TSQLInfo> TCRCommand::CreateSQLInfo() {
  return TSQLInfo::Create(GetSQLInfoClass(), GetParserClass());
}

void TCRCommand::AfterParamParsed(WideStringBuilder& /*Builder*/, TSQLParser& /*Parser*/,
                                  TParamDesc* /*Param*/) {}

bool TCRCommand::IsParamMarkerSkipped(int /*Code*/, int /*PrevCode*/) {
  return false;
}

void TCRCommand::CreateBatchCommand() {
  if (FBatchCommand)
    return;
  CRACCESS_ASSERT(FConnection);
  TObjectPtr<TCRCommand> Command(
      static_cast<TCRCommand*>(FConnection->GetCommandClass()->Create()));
  Command->FBatchOwner = this;
  Command->SetConnection(FConnection);
  Command->SetProp(prDisableParamScan, Variant(true));
  Command->FTrimFixedChar = FTrimFixedChar;
  FBatchCommand = std::move(Command);
}

String TCRCommand::GetBatchSQL(int /*Iters*/, int /*Offset*/) {
  return FSQL;
}

bool TCRCommand::NeedBatchTransaction() {
  return true;
}

bool TCRCommand::NeedBatchSavepoint() {
  return false;
}

void TCRCommand::InternalExecuteBatch(int Iters, int Offset) {
  CRACCESS_ASSERT(FBatchCommand);
  TCRCommand* Batch = FBatchCommand.get();
  Batch->SetSQL(GetBatchSQL(Iters, Offset));
  Batch->FBatchIters = Iters;
  Batch->FBatchOffset = Offset;
  Batch->FParamsProcessed = 0;
  // The rows done count also when the batch stops at a failing row.
  auto Processed = ScopeExit([&] { FParamsProcessed = Batch->FParamsProcessed; });
  Batch->Execute();
}

void TCRCommand::Prepare() {
  SetCursorState(csPrepared);
}

void TCRCommand::Unprepare() {
  SetCursorState(csInactive);
  if (FBatchCommand)
    FBatchCommand->Unprepare();
}

bool TCRCommand::GetPrepared() {
  RaiseAbstract();
}

void TCRCommand::Execute() {
  RaiseAbstract();
}

String TCRCommand::BatchSavepointName() {
  if (!FBatchId)
    FBatchId = AcquireBatchId();
  return u"SAVEPOINT_BU_" + IntToHex(FBatchId, 8);
}

void TCRCommand::ExecuteBatch(int Iters, int Offset) {
  if (!IsValidBatchSQL())
    throw EBatchError(LoadResString(SInvalidBulkSQL));
  if (FParams->Count() > 0 && FParams->GetItems(0)->GetArraySize() < Iters + Offset)
    throw EBatchError(LoadResString(SInvalidBatchParamsCount));
  CreateBatchCommand();

  TCRTransaction* Transaction = FConnection->GetInternalTransaction();
  Transaction->Lock();
  auto Unlock = ScopeExit([&] { Transaction->Unlock(); });
  String Savepoint;
  bool OwnTransaction = false;
  if (Transaction->GetInTransaction()) {
    if (NeedBatchTransaction() || NeedBatchSavepoint()) {
      Savepoint = BatchSavepointName();
      Transaction->Savepoint(Savepoint);
    }
  } else if (NeedBatchTransaction()) {
    Transaction->StartTransaction();
    OwnTransaction = true;
  }

  // Only what was set here is undone, and its own errors never hide the
  // batch's.
  auto Undo = ScopeExit([&] {
    try {
      if (!Savepoint.empty())
        Transaction->RollbackToSavepoint(Savepoint);
      else if (OwnTransaction && Transaction->GetInTransaction())
        Transaction->Rollback();
    } catch (...) {
      // The batch's error is the one reported.
    }
    try {
      if (FAfterExecute)
        FAfterExecute(false);
    } catch (...) {
      // As above.
    }
  });
  InternalExecuteBatch(Iters, Offset);
  if (OwnTransaction)
    Transaction->Commit();
  Undo.Release();
  if (FAfterExecute)
    FAfterExecute(true);
}

void TCRCommand::Close() {}

void TCRCommand::SetConnection(TCRConnection* Value) {
  FConnection = Value;
  if (FBatchCommand)
    FBatchCommand->SetConnection(Value);
}

void TCRCommand::SetTransaction(TCRTransaction* /*Value*/) {}

TCRTransaction* TCRCommand::GetTransaction() {
  return nullptr;
}

TCursorState TCRCommand::GetCursorState() {
  RaiseAbstract();
}

void TCRCommand::SetCursorState(TCursorState /*Value*/) {
  RaiseAbstract();
}

void TCRCommand::SetSQL(const String& Value) {
  FParsedSQLType = qtUnparsed;
  FBatchIters = 1;
  FBatchOffset = 0;
  FUserSQL = Value;
  FSQL = FDisableParamScan ? Value : ParseSQL(Value, FParams.get(), String());
}

void TCRCommand::ParseSQL() {
  FSQL = ParseSQL(FUserSQL, FParams.get(), String());
}

std::unique_ptr<TSQLParser> TCRCommand::CreateParser(const String& SQL) const {
  TSQLParserClass ParserClass = GetParserClass();
  if (!ParserClass) // only where assertions are off
    ParserClass = TSQLParser::StaticClass();
  std::unique_ptr<TSQLParser> Parser(static_cast<TSQLParser*>(ParserClass->Create()));
  Parser->SetText(SQL);
  Parser->SetOmitComment(true);
  Parser->SetQuotedString(true);
  Parser->SetDecSeparator(u'.');
  // Names keep the case they are written in.
  Parser->SetUppered(false);
  return Parser;
}

static bool IsParamNameToken(int Code) {
  return Code == TokenIdent || Code == TokenNumber || Code >= lxAll;
}

// The largest output buffer a command keeps between two marker scans, in
// UTF-16 units: longer texts (scripts) make theirs each time.
constexpr int KeptScanOutputUnits = 1 << 16;

String TCRCommand::ParseSQL(const String& SQL, TParamDescs* Params, const String& RenamePrefix) {
  if (SQL.find(u':') == String::npos) {
    FParamsInfo->Clear();
    if (FScanParams && Params)
      Params->Clear();
    return SQL;
  }
  // The large blocks first, then the old records and descriptors go: the
  // allocator then reuses their small blocks for the new ones.
  TSQLInfo* Info = SQLInfo();
  const Char LeftQuote = Info->LeftQuote(), RightQuote = Info->RightQuote();
  // The scan's lexer and output buffer are kept for the next text (the
  // lexer's character classes and buffer stay, and the output's room); a
  // scan started from inside a scan makes its own.
  std::unique_ptr<WideStringBuilder> Output =
      FScanOutput && !FScanning ? std::move(FScanOutput) : std::make_unique<WideStringBuilder>();
  WideStringBuilder& Builder = *Output;
  // Markers make the text shorter; a rename prefix or AfterParamParsed may
  // make it grow, and the builder grows with them.
  Builder.SetLength(static_cast<int>(SQL.size() + 16));
  Builder.SetLength(0);
  std::unique_ptr<TSQLParser> Parser =
      FScanParser && !FScanning ? std::move(FScanParser) : CreateParser(String());
  Parser->SetText(SQL, FLexedSQL);
  FScanning = true;
  auto Keep = ScopeExit([&] {
    FScanning = false;
    if (!FScanParser)
      FScanParser = std::move(Parser);
    if (!FScanOutput && Builder.Capacity() <= KeptScanOutputUnits)
      FScanOutput = std::move(Output);
  });
  Parser->SetOmitBlank(true);
  // The position records are made again over the old ones (their blocks
  // and name buffers serve again); those left over go at the end. Until
  // then no record is read past the ones made.
  FParamsInfoMade = 0;
  auto TrimRecords = ScopeExit([&] {
    for (int I = FParamsInfo->Count() - 1; I >= FParamsInfoMade; --I)
      FParamsInfo->Delete(I);
    FParamsInfoMade = -1;
  });
  // A new text mostly has as many markers as the one before: the command's
  // own descriptors are made anew in place (AddParam), those left over go
  // at the end.
  const bool Renewing = FScanParams && Params == FParams.get() && FParamsMade < 0;
  if (Renewing) {
    FParamsMade = 0;
  } else if (FScanParams && Params) {
    const int Count = Params->Count();
    Params->Clear();
    Params->SetCapacity(Count);
  }
  auto TrimParams = ScopeExit([&] {
    if (!Renewing)
      return;
    for (int I = FParams->Count() - 1; I >= FParamsMade; --I)
      FParams->Delete(I);
    FParamsMade = -1;
  });
  FParsedSQLType = qtUnknown;
  size_t Start = static_cast<size_t>(Parser->CurrPos());
  size_t PrevEnd = Start; // where the token before ends
  int PrevCode = 0;
  for (int Code = Parser->GetNextToken(); Code != TokenEnd; Code = Parser->GetNextToken()) {
    if (Code == lxColon) {
      // The token before the colon, as a scan that returns blanks sees it.
      const size_t Colon = static_cast<size_t>(Parser->TokenPos());
      if (Colon > PrevEnd && BlankBetween(SQL, PrevEnd, Colon))
        PrevCode = TokenBlank;
      ParseMarker(SQL, *Parser, Builder, PrevCode, Params, RenamePrefix, LeftQuote, RightQuote,
                  Start);
      if (PrevCode == TokenEnd)
        break;
      PrevEnd = static_cast<size_t>(Parser->CurrPos());
      continue;
    }
    if (FParsedSQLType == qtUnknown) {
      switch (Code) {
      case lxSelect:
      case lxWith:
        FParsedSQLType = qtSelect;
        break;
      case lxInsert:
        FParsedSQLType = qtInsert;
        break;
      case lxUpdate:
        FParsedSQLType = qtUpdate;
        break;
      case lxDelete:
        FParsedSQLType = qtDelete;
        break;
      default:
        if (Code != TokenBlank && Info->IsCursorSQLType(Code))
          FParsedSQLType = qtCursor;
        break;
      }
    } else if (Code == lxReturning && Info->DetectReturningSQLType()) {
      if (FParsedSQLType == qtInsert)
        FParsedSQLType = qtInsertReturning;
      else if (FParsedSQLType == qtUpdate)
        FParsedSQLType = qtUpdateReturning;
    }
    PrevCode = Code;
    PrevEnd = static_cast<size_t>(Parser->CurrPos());
  }
  Builder.Append(SQL, static_cast<int>(Start), static_cast<int>(SQL.size() - Start));
  return Builder.ToString();
}

bool TCRCommand::BlankBetween(const String& SQL, size_t From, size_t To) const {
  bool OnlyBlanks = true;
  for (size_t I = From; I < To && OnlyBlanks; ++I)
    OnlyBlanks = SQL[I] == u' ' || SQL[I] == u'\t' || SQL[I] == u'\r' || SQL[I] == u'\n';
  if (OnlyBlanks)
    return true;
  // Comments stand there too: the dialect's lexer tells whether a blank
  // stands outside them.
  std::unique_ptr<TSQLParser> Parser = CreateParser(SQL.substr(From, To - From));
  Parser->SetOmitBlank(false);
  for (int Code = Parser->GetNextToken(); Code != TokenEnd; Code = Parser->GetNextToken())
    if (Code == TokenBlank)
      return true;
  return false;
}

// The lexer stands after a colon. A marker: the source from Start to the
// colon, then "?" (or the renamed name) go to the builder and Start moves
// after the name. No marker: the tokens read stay in the source, copied
// later with what follows. PrevCode becomes the last token read.
void TCRCommand::ParseMarker(const String& SQL, TSQLParser& Parser, WideStringBuilder& Builder,
                             int& PrevCode, TParamDescs* Params, const String& RenamePrefix,
                             Char LeftQuote, Char RightQuote, size_t& Start) {
  const size_t Colon = static_cast<size_t>(Parser.TokenPos());
  const int ColonPrevCode = PrevCode;
  // From the colon on, up to the end of the marker and of AfterParamParsed,
  // blanks are tokens: «: name» is no marker.
  Parser.SetOmitBlank(false);
  auto OmitBlanks = ScopeExit([&] { Parser.SetOmitBlank(true); });
  int Code = Parser.GetNextToken();
  const bool At = Code == lxAt;
  if (At)
    Code = Parser.GetNextToken();
  PrevCode = Code;
  if (!IsParamNameToken(Code) || IsParamMarkerSkipped(Code, ColonPrevCode))
    return;

  // The name as written: the source of its token (and of an identifier
  // that runs on from a number).
  size_t NameStart = static_cast<size_t>(Parser.TokenPos());
  size_t NameEnd = static_cast<size_t>(Parser.CurrPos());
  if (Code == TokenNumber) {
    if (Parser.GetNextToken() == TokenIdent) {
      NameEnd = static_cast<size_t>(Parser.CurrPos());
      PrevCode = TokenIdent;
    } else {
      Parser.Back();
    }
  }
  if (NameEnd - NameStart >= 2 && SQL[NameStart] == LeftQuote && SQL[NameEnd - 1] == RightQuote) {
    ++NameStart;
    --NameEnd;
  }
  // Into the buffer of a descriptor made anew, where there is one.
  const auto WriteName = [&](String& Name) {
    Name.clear();
    Name.reserve(NameEnd - NameStart + (At ? 1 : 0));
    if (At)
      Name += u'@';
    Name.append(SQL, NameStart, NameEnd - NameStart);
  };

  Builder.Append(SQL, static_cast<int>(Start), static_cast<int>(Colon - Start));
  String Name;
  if (!Params) {
    WriteName(Name);
    Builder.Append(RenamePrefix);
    Builder.Append(Name);
    Start = static_cast<size_t>(Parser.CurrPos());
    return;
  }
  TParamDesc* Param = nullptr;
  const int Made = FParamsInfoMade >= 0 ? FParamsInfoMade : FParamsInfo->Count();
  if (FScanParams) {
    if (Params == FParams.get()) {
      Param = AddParam();
    } else {
      TObjectPtr<TParamDesc> New(static_cast<TParamDesc*>(GetParamDescClass()->Create()));
      New->FCommand = this;
      Params->Add(New.get());
      Param = New.release();
    }
    WriteName(Param->FName);
  } else {
    WriteName(Name);
    if (Made < Params->Count())
      Param = Params->GetItems(Made);
  }
  const int StartPosition = Builder.Length() + 1;
  Builder.Append(u'?');
  AddParamInfo(FScanParams ? StringView(Param->GetName()) : StringView(Name), Param, StartPosition,
               Builder.Length() + 1);
  AfterParamParsed(Builder, Parser, Param);
  Start = static_cast<size_t>(Parser.CurrPos());
}

TParsedSQLType TCRCommand::ParseSQLType() {
  return ParseSQLType(FSQL);
}

TParsedSQLType TCRCommand::ParseSQLType(const String& SQL) {
  TSQLInfo* Info = SQLInfo();
  std::unique_ptr<TSQLParser> Parser = CreateParser(SQL);
  const int Code = Parser->GetNextToken();
  const auto Returning = [&](TParsedSQLType Plain, TParsedSQLType WithReturning) {
    return Info->DetectReturningSQLType() && Parser->ToLexem(lxReturning) == lxReturning
               ? WithReturning
               : Plain;
  };
  TParsedSQLType Result = qtUnknown;
  switch (Code) {
  case lxDelete:
    Result = qtDelete;
    break;
  case lxInsert:
    Result = Returning(qtInsert, qtInsertReturning);
    break;
  case lxUpdate:
    Result = Returning(qtUpdate, qtUpdateReturning);
    break;
  case lxWith:
    Result = qtSelect;
    break;
  case lxSelect: {
    // INTO or FROM of this SELECT, not of a subquery.
    Result = qtSelectProc;
    int Depth = 0;
    for (int C = Parser->GetNextToken(); C != TokenEnd; C = Parser->GetNextToken()) {
      if (C == lxOpen)
        ++Depth;
      else if (C == lxClose)
        --Depth;
      else if (Depth == 0 && (C == lxInto || C == lxFrom)) {
        Result = C == lxInto ? qtSelectInto : qtSelect;
        break;
      }
    }
    break;
  }
  case TokenEnd:
    break;
  default:
    if (Info->IsCursorSQLType(Code))
      Result = qtCursor;
    break;
  }
  FParsedSQLType = Result;
  return Result;
}

bool TCRCommand::IsValidBatchSQL() {
  if (FParsedSQLType == qtUnparsed)
    ParseSQLType();
  switch (FParsedSQLType) {
  case qtInsert:
  case qtUpdate:
  case qtDelete:
  case qtInsertReturning:
  case qtUpdateReturning:
    return true;
  default:
    return false;
  }
}

String TCRCommand::CreateProcCall(const String& /*Name*/, bool /*NeedDescribe*/, bool /*IsQuery*/) {
  RaiseAbstract();
}

bool TCRCommand::ForceCreateSPParams() {
  return false;
}

TParamDesc* TCRCommand::AddParam() {
  const TClass Class = GetParamDescClass();
  if (FParamsMade >= 0 && FParamsMade < FParams->Count()) {
    // The scan runs: the old descriptor at this place serves again when it
    // and the new one are of the plain class, else a new one replaces it.
    TParamDesc* Param = FParams->GetItems(FParamsMade);
    if (Class == TParamDesc::StaticClass() && Param->ClassType() == Class) {
      Param->Renew();
      Param->FCommand = this;
      ++FParamsMade;
      return Param;
    }
  }
  TObjectPtr<TParamDesc> Param(static_cast<TParamDesc*>(Class->Create()));
  Param->FCommand = this;
  if (FParamsMade < 0) {
    FParams->Add(Param.get());
    return Param.release();
  }
  if (FParamsMade < FParams->Count())
    FParams->Put(FParamsMade, Param.get()); // frees the old one
  else
    FParams->Add(Param.get());
  ++FParamsMade;
  return Param.release();
}

TCRCursor* TCRCommand::GetCursor() {
  return nullptr;
}

void TCRCommand::SetCursor(TCRCursor* /*Value*/) {
  throw EDatabaseError(LoadResString(SOperationNotSupported));
}

void TCRCommand::BreakExec() {}

void TCRCommand::ClearParams() {
  FParamsInfo->Clear();
  FParams->Clear();
}

TSQLInfo* TCRCommand::SQLInfo() {
  if (FConnection)
    return FConnection->SQLInfo();
  if (!FSQLInfo)
    FSQLInfo = CreateSQLInfo();
  return FSQLInfo.get();
}

TDAParamInfo* TCRCommand::AddParamInfo(StringView Name, TParamDesc* ParamRef, int StartPosition,
                                       int EndPosition) {
  TDAParamInfo* Info;
  if (FParamsInfoMade >= 0 && FParamsInfoMade < FParamsInfo->Count()) {
    // An old record of a scan that runs, made anew.
    Info = FParamsInfo->GetItem(FParamsInfoMade);
    Info->FieldDesc = nullptr;
    Info->Old = false;
    Info->ParamType = pdUnknown;
    Info->SB = nullptr;
  } else {
    // Made with its collection, which owns it from then on.
    Info = new TDAParamInfo(FParamsInfo.get());
  }
  if (FParamsInfoMade >= 0)
    ++FParamsInfoMade;
  Info->ParamName.assign(Name);
  Info->ParamRef = ParamRef;
  Info->StartPosition = StartPosition;
  Info->EndPosition = EndPosition;
  return Info;
}

constinit const TPropInfo TCRCommand::PropInfos[] = {
    PropMember<&TCRCommand::FAutoCommit>(prAutoCommit, paSet),
    // Turned on again, the scan runs over the user's text at once.
    PropMember<&TCRCommand::FScanParams>(prScanParams,
                                         [](TObject* Obj, const Variant& V) {
                                           auto* Cmd = static_cast<TCRCommand*>(Obj);
                                           const bool Value = V.AsBoolean();
                                           const bool TurnedOn = Value && !Cmd->FScanParams;
                                           Cmd->FScanParams = Value;
                                           if (TurnedOn && !Cmd->FUserSQL.empty() &&
                                               !Cmd->FDisableParamScan)
                                             Cmd->ParseSQL();
                                         }),
    PropMember<&TCRCommand::FCompressBlob>(prCompressBlobMode, paSet),
    PropMember<&TCRCommand::FDisableParamScan>(prDisableParamScan),
    PropMember<&TCRCommand::FQuoteNames>(prQuoteNames),
    PropMember<&TCRCommand::FEnableBCD>(prEnableBCD, paSet),
    PropMember<&TCRCommand::FEnableFMTBCD>(prEnableFmtBCD, paSet),
    // Accepted; a provider gives them a meaning.
    PropFixed(prHasOutParamValues, pkBoolean, 1, paSetGet),
    PropIgnored(prIsStoredProcCall),
    PropMember<&TCRCommand::FParamsProcessed>(prParamsProcessed, [](TObject*, const Variant&) {}),
    PropFixed(prCommandTimeout, pkInteger, 0, paSetGet),
    PropFixed(prNonBlocking, pkBoolean, 0, paSetGet),
    PropFixed(prRowsAffectedOnOpen, pkBoolean, 0, paGet),
    PropFixed(prParamsDescribedOnPrepare, pkBoolean, 0, paGet),
    PropMember<&TCRCommand::FBatchIters>(prBatchIters, paSet),
    PropMember<&TCRCommand::FBatchOffset>(prBatchOffset, paSet),
};
constinit const TPropTable TCRCommand::PropTable = {nullptr, PropInfos, std::size(PropInfos)};

bool TCRCommand::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TCRCommand::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

} // namespace renovo
