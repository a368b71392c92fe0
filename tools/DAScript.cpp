// tools/DAScript.cpp - the script splitter and the script component.
//
// The splitter reads the script one token at a time (blanks and comments are
// tokens) and collects the tokens of one statement until it ends:
//   - at the end of the text, or by a provider's own rule;
//   - at the delimiter in force (a two-character delimiter may come as two
//     tokens), unless the statement is a block or the token is a string;
//   - at a "/" alone on its line in the first column, while the delimiter in
//     force is the script's Delimiter;
//   - when a delimiter change of the provider's dialect is complete.
// A block comment that the text ends inside is an error: it would take the
// rest of the script with it, and a run (or a dump's restore) would end as
// if it had done everything.
// Leading blanks are dropped (the start moves past them), leading comments
// kept; the token that ended the statement never joins it. Positions are the
// lexer's: 0-based UTF-16 units, lines and columns, CR LF one line break.
#include "tools/DAScript.h"

#include "access/DAConsts.h"
#include "access/DBAccessUtils.h"
#include "core/CRConsts.h"
#include "platform/Files.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"
#include "tools/ToolsConsts.h"

#include <algorithm>
#include <mutex>

namespace renovo {

RENOVO_CLASS_IMPL(TDAScriptProcessor, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TDAStatement, TCollectionItem)
RENOVO_CLASS_IMPL(TDAStatements, TCollection)
RENOVO_CLASS_IMPL(TDAScript, TComponent)

// The longest batch the base joins, in UTF-16 units (exclusive).
static constexpr int MaxBatchLength = 0xFFFF;

// ---------------------------------------------------------------------------
// TDAScriptProcessor

TDAScriptProcessor::TDAScriptProcessor(TDAScript* Owner) : FOwner(Owner) {
  SetCurrDelimiter(Owner->Delimiter());
}

TDAScriptProcessor::~TDAScriptProcessor() = default;

TSQLParserClass TDAScriptProcessor::GetParserClass() {
  AssertionFailed("Should be overriden", __FILE__, __LINE__);
}

void TDAScriptProcessor::SetProp(int Prop, const Variant& /*Value*/) {
  const std::string Text = std::to_string(Prop);
  AssertionFailed(Text.c_str(), __FILE__, __LINE__);
}

void TDAScriptProcessor::GetProp(int Prop, Variant& /*Value*/) {
  const std::string Text = std::to_string(Prop);
  AssertionFailed(Text.c_str(), __FILE__, __LINE__);
}

TCustomDAConnection* TDAScriptProcessor::UsedConnection() {
  return FOwner->UsedConnection();
}

void TDAScriptProcessor::SetCurrDelimiter(const String& Value) {
  FCurrDelimiter = Value;
  FCurrDelimiterLength = static_cast<int>(Value.size());
}

std::unique_ptr<TSQLParser> TDAScriptProcessor::CreateParser(StringView Text) {
  std::unique_ptr<TSQLParser> Parser(static_cast<TSQLParser*>(GetParserClass()->Create()));
  Parser->SetText(Text);
  return Parser;
}

std::unique_ptr<TSQLParser> TDAScriptProcessor::CreateParserFromStream(TStream* Stream) {
  // Only EF BB BF is the UTF-8 mark: a text that merely starts with EF BB
  // is ANSI and loses no byte.
  uint8_t Mark[3] = {};
  Stream->SetPosition(0);
  const int Read = Stream->Read(Mark, 3);
  Encoding* TextEncoding = Encoding::Default();
  int64_t Start = 0;
  if (Read >= 2 && Mark[0] == 0xFF && Mark[1] == 0xFE) {
    TextEncoding = Encoding::Unicode();
    Start = 2;
  } else if (Read == 3 && Mark[0] == 0xEF && Mark[1] == 0xBB && Mark[2] == 0xBF) {
    TextEncoding = Encoding::UTF8();
    Start = 3;
  }
  Stream->SetPosition(Start);
  std::unique_ptr<TSQLParser> Parser(static_cast<TSQLParser*>(GetParserClass()->Create()));
  Parser->SetStream(Stream, TextEncoding);
  // A script is run for its data: bytes that are no UTF-8 would reach the
  // server as U+FFFD in place of what the file held.
  Parser->SetStrictEncoding(true);
  return Parser;
}

void TDAScriptProcessor::CreateMainParser(TStream* Stream) {
  if (Stream) {
    FParser = CreateParserFromStream(Stream);
  } else {
    // The lines joined, trailing blanks and line breaks cut in place: a
    // script may be large, and each copy of it costs.
    String Text = FOwner->FSQL->Text();
    size_t End = Text.size();
    while (End > 0 && Text[End - 1] <= u' ')
      --End;
    Text.resize(End);
    FParser.reset(static_cast<TSQLParser*>(GetParserClass()->Create()));
    FParser->TakeText(std::move(Text));
  }
  FParser->SetOmitBlank(false);
  FParser->SetOmitComment(false);
  FParser->SetUppered(false);
  FParser->SetQuotedString(true);
  FParser->SetAdvancedStringParsing(true);
}

void TDAScriptProcessor::Init(TStream* Stream) {
  CreateMainParser(Stream);
}

Encoding* TDAScriptProcessor::GetEncoding() const {
  return FParser ? FParser->Encoding() : nullptr;
}

TSQLParser* TDAScriptProcessor::GetSQLParser(StringView Text) {
  if (!FSQLParser) {
    FSQLParser = CreateParser(Text);
    FSQLParser->SetOmitBlank(false);
    FSQLParser->SetUppered(false);
    FSQLParser->SetQuotedString(true);
    FSQLParser->SetOmitComment(true);
  } else {
    FSQLParser->SetText(Text);
  }
  return FSQLParser.get();
}

void TDAScriptProcessor::Reset() {
  FParser.reset();
}

void TDAScriptProcessor::CheckLexem(int Code, int& StatementType, bool& /*Omit*/) {
  if (Code == TokenComment) {
    if (StatementType == stScriptOrdinary)
      StatementType = stScriptComment;
  } else if (StatementType == stScriptComment && Code != TokenBlank) {
    StatementType = stScriptOrdinary;
  }
}

bool TDAScriptProcessor::IsSpecificStatementEnd(int /*Code*/) {
  return false;
}

bool TDAScriptProcessor::IsBlockStatement(int StatementType) {
  return StatementType == stScriptBlock;
}

bool TDAScriptProcessor::CanOptimize(const String& SQL, int /*StatementType*/) {
  return static_cast<int64_t>(SQL.size()) + FOwner->FBuffer->Length() < MaxBatchLength;
}

bool TDAScriptProcessor::IsBlankDelimiterEnd() {
  return false;
}

bool TDAScriptProcessor::AllowIndentedSlash() {
  return false;
}

void TDAScriptProcessor::PreprocessStatement(String& /*SQL*/, int StatementType, bool& Omit) {
  if (!Omit && StatementType == stScriptComment)
    Omit = true;
}

void TDAScriptProcessor::AfterExecuteStatement(const String& /*SQL*/, int /*StatementType*/) {}

TDAStatement* TDAScriptProcessor::CreateStatement(int StatementType, bool Omit, int64_t StartPos,
                                                  int64_t EndPos, int64_t StartLine,
                                                  int64_t EndLine, int64_t StartOffset,
                                                  int64_t EndOffset) {
  // The list keeps the low 32 bits of each position.
  auto Low = [](int64_t V) { return static_cast<int>(static_cast<uint32_t>(V)); };
  return FOwner->FStatements->Add(StatementType, Omit, Low(StartPos), Low(EndPos), Low(StartLine),
                                  Low(EndLine), Low(StartOffset), Low(EndOffset));
}

void TDAScriptProcessor::AppendLexem() {
  FSQL->Append(FSt);
  FOwner->FEndPos = FParser->CurrPos() - 1;
  FOwner->FEndLine = FParser->CurrLine();
  FOwner->FEndOffset = FParser->CurrCol() - 1;
}

bool TDAScriptProcessor::IsDelimiterToken(const String& Token, Char LastLexem) const {
  if (Token == FCurrDelimiter)
    return true;
  return FCurrDelimiterLength == 2 && LastLexem != 0 && LastLexem == FCurrDelimiter[0] &&
         Token.size() == 1 && Token[0] == FCurrDelimiter[1];
}

void TDAScriptProcessor::CheckCommentClosed() {
  // The lexer ends a block comment at its end marker or at the end of the
  // text: one that does not end with the marker took the rest of the script.
  const String& Begin = FParser->CommentBegin();
  const String& End = FParser->CommentEnd();
  if (Begin.empty() || FSt.compare(0, Begin.size(), Begin) != 0 ||
      (FSt.size() >= End.size() && FSt.compare(FSt.size() - End.size(), End.size(), End) == 0))
    return;
  FOwner->FErrorOffset = FParser->PrevPos();
  throw EDatabaseError(
      FormatRes(SScriptCommentNotClosed, {FParser->PrevLine() + 1, FParser->PrevCol() + 1, End}));
}

bool TDAScriptProcessor::ExecuteNextStatement() {
  std::lock_guard<TCriticalSection> Lock(*FOwner->FcsBreakMultiThread);
  if (!FStatementsPopulating && FOwner->FStatements && !FOwner->FStream)
    return ExecuteFromList();
  const bool Result = ParseNextStatement();
  if (!Result)
    FParser.reset();
  return Result;
}

bool TDAScriptProcessor::ExecuteFromList() {
  if (FCurrentStatementIdx == -1)
    FCurrentStatementIdx = 0;
  if (FCurrentStatementIdx >= FOwner->FStatements->Count()) {
    FCurrentStatementIdx = -1;
    return false;
  }
  TDAStatement* Statement = FOwner->FStatements->Items(FCurrentStatementIdx);
  bool Abort = false;
  bool Omit = Statement->Omit();
  auto Advance = ScopeExit([this] { ++FCurrentStatementIdx; });
  ExecuteStatement(Statement->SQL(), Statement->StatementType(), Statement->FParams.get(), Abort,
                   Omit);
  return !Abort;
}

bool TDAScriptProcessor::ParseNextStatement() {
  TDAScript& Owner = *FOwner;
  if (!FParser)
    CreateMainParser(Owner.FStream);
  if (!FSQL)
    FSQL = std::make_unique<WideStringBuilder>();
  else
    FSQL->SetLength(0);
  int StatementType = stScriptOrdinary;
  bool Omit = false;
  FDelimiterState = dsNone;
  String NewDelimiter;
  // The last significant token when it was one character (a two-character
  // delimiter may come as two tokens), else 0.
  Char LastLexem = 0;
  bool AtLineStart = true;
  Owner.FErrorOffset = 0;
  Owner.FStartPos = FParser->CurrPos();
  Owner.FStartLine = FParser->CurrLine();
  Owner.FStartOffset = FParser->CurrCol();
  InitParsing();

  // A data set that runs the statements traces them as the script says.
  TCustomDADataSet* DataSet = Owner.DataSet();
  const bool SavedDebug = DataSet ? DataSet->Debug() : false;
  if (DataSet)
    DataSet->SetDebug(Owner.Debug());
  auto RestoreDebug = ScopeExit([&] {
    if (DataSet)
      DataSet->SetDebug(SavedDebug);
  });

  String Peek;
  int Code = TokenBlank;
  do {
    if (Code == TokenBlank || Code == TokenComment) {
      if (FParser->PrevLine() < FParser->CurrLine())
        AtLineStart = true;
    } else {
      LastLexem = FSt.size() == 1 ? FSt[0] : Char(0);
      AtLineStart = false;
    }
    Code = FParser->GetNext(FSt);
    if (Code == TokenComment)
      CheckCommentClosed();
    const bool IsBlank = Code == TokenBlank;

    // A delimiter change of the dialect: the value runs up to the delimiter
    // in force (or a blank, where the dialect says so).
    if ((FDelimiterState == dsDelimiter || FDelimiterState == dsBlank) && !IsBlank)
      FDelimiterState = dsValue;
    if (FDelimiterState == dsValue) {
      if (IsDelimiterToken(FSt, LastLexem)) {
        FDelimiterState = dsSet;
        if (NewDelimiter.empty())
          NewDelimiter = FCurrDelimiter;
        else if (FCurrDelimiterLength > 1 && NewDelimiter.back() == FCurrDelimiter[0])
          NewDelimiter.pop_back();
      } else if (IsBlank || Code == TokenEnd) {
        if (IsBlankDelimiterEnd())
          FDelimiterState = dsSet;
      } else {
        NewDelimiter += FSt;
      }
    }
    if (FDelimiterState == dsDelimiter && IsBlank)
      FDelimiterState = dsBlank;

    bool Ends = FDelimiterState == dsSet || Code == TokenEnd || IsSpecificStatementEnd(Code);
    if (!Ends && Code != TokenString) {
      if (IsDelimiterToken(FSt, LastLexem) && !IsBlockStatement(StatementType)) {
        Ends = true;
      } else if (FCurrDelimiter == Owner.FDelimiter && FSt == u"/") {
        if (!AllowIndentedSlash())
          AtLineStart = FParser->PrevCol() == 0;
        if (AtLineStart) {
          const int Next = FParser->GetNext(Peek);
          if (Next == TokenEnd ||
              (Next == TokenBlank && Peek.find_first_of(u"\r\n") != String::npos))
            Ends = true;
          else
            FParser->Back();
        }
      }
    }

    if (!Ends) {
      CheckLexem(Code, StatementType, Omit);
      if (!IsBlank || FSQL->Length() > 0) {
        AppendLexem();
      } else {
        Owner.FStmtOffset += static_cast<int64_t>(FSt.size());
        Owner.FStartLine = FParser->CurrLine();
        Owner.FStartPos = FParser->CurrPos();
        Owner.FStartOffset = FParser->CurrCol();
      }
      continue;
    }

    String Text = FSQL->ToString();
    if (Code != TokenEnd && FCurrDelimiterLength > 1 && !Text.empty() &&
        Text.back() == FCurrDelimiter[0]) {
      // The first half of a delimiter that came as two tokens.
      const size_t Cut = static_cast<size_t>(FCurrDelimiterLength - 1);
      Text.resize(Text.size() > Cut ? Text.size() - Cut : 0);
      Owner.FEndPos -= FCurrDelimiterLength - 1;
      Owner.FEndOffset -= FCurrDelimiterLength - 1;
    }
    bool Handed = false;
    const bool HasText = std::any_of(Text.begin(), Text.end(), [](Char C) { return C > u' '; });
    if (HasText || IsSpecificStatementEnd(Code)) {
      Omit = Omit || FDelimiterState == dsSet;
      if (FDelimiterState == dsSet)
        SetCurrDelimiter(NewDelimiter);
      bool Abort = false;
      ExecuteStatement(Text, StatementType, nullptr, Abort, Omit);
      if (Abort && !Omit)
        return false;
      Handed = true;
    }
    // An event handler may have reset the processor (BreakExec).
    if (FParser) {
      Owner.FStmtOffset = FParser->CurrPos();
      Owner.FStartPos = FParser->CurrPos();
      Owner.FStartLine = FParser->CurrLine();
      Owner.FStartOffset = FParser->CurrCol();
    }
    if (Handed)
      return true;
    FSQL->SetLength(0);
    StatementType = stScriptOrdinary;
    Omit = false;
    FDelimiterState = dsNone;
    NewDelimiter.clear();
  } while (Code != TokenEnd && FParser);
  return false;
}

void TDAScriptProcessor::ExecuteStatement(const String& SQL, int StatementType, TDAParams* Params,
                                          bool& Abort, bool& Omit) {
  Abort = false;
  TDAScript& Owner = *FOwner;
  if (FStatementsPopulating) {
    CreateStatement(StatementType, Omit, Owner.FStartPos, Owner.FEndPos, Owner.FStartLine,
                    Owner.FEndLine, Owner.FStartOffset, Owner.FEndOffset);
    return;
  }
  if (SQL.empty())
    return;
  String Text = SQL;
  Owner.FMacros->Expand(Text);
  if (Owner.FBeforeExecute)
    Owner.FBeforeExecute(&Owner, Text, Omit);
  PreprocessStatement(Text, StatementType, Omit);
  if (Omit)
    return;
  {
    auto After = ScopeFinally([&] { AfterExecuteStatement(Text, StatementType); });
    if (Owner.FUseOptimization && Owner.FAllowOptimization) {
      if (!CanOptimize(Text, StatementType))
        Owner.FlushBatch(Abort);
      // After a batch that aborted the run this statement is not run later.
      if (Abort)
        return;
      if (Owner.FBuffer->Length() > 0) {
        Owner.FBuffer->Append(Owner.FDelimiter);
        Owner.FBuffer->Append(sLineBreak);
      }
      Owner.FBuffer->Append(Text);
    } else {
      Owner.ExecuteSQL(Text, Abort, Params);
    }
  }
  if (Owner.FAfterExecute)
    Owner.FAfterExecute(&Owner, Text);
}

// ---------------------------------------------------------------------------
// TDAStatement, TDAStatements

TDAStatement::TDAStatement(TCollection* Collection) : TCollectionItem(Collection) {}

TDAStatement::~TDAStatement() = default;

TDAScript* TDAStatement::Script() const {
  return static_cast<TDAStatements*>(Collection())->Script();
}

String TDAStatement::SQL() const {
  return Script()->GetStatementText(FStartLine, FEndLine, FStartOffset, FEndOffset);
}

TDAParams* TDAStatement::Params() {
  if (!FParams) {
    // The internal statement parses the text; its parameters are copied.
    TCustomDASQL* Command = Script()->Command();
    FParams = std::make_unique<TDAParams>();
    Command->SetSQLText(SQL());
    FParams->Assign(Command->Params());
  }
  return FParams.get();
}

void TDAStatement::Execute() {
  TDAScript* Owner = Script();
  Owner->CheckProcessor();
  bool Abort = false;
  Owner->Processor()->ExecuteStatement(SQL(), FStatementType, FParams.get(), Abort, FOmit);
}

TDAStatements::TDAStatements(TCollectionItemClass ItemClass, TDAScript* Script)
    : TCollection(ItemClass), FScript(Script) {}

TDAStatements::~TDAStatements() = default;

TDAStatement* TDAStatements::Add(int StatementType, bool Omit, int StartPos, int EndPos,
                                 int StartLine, int EndLine, int StartOffset, int EndOffset) {
  auto* Item = static_cast<TDAStatement*>(TCollection::Add());
  Item->FStatementType = StatementType;
  Item->FOmit = Omit;
  Item->FStartPos = StartPos;
  Item->FEndPos = EndPos;
  Item->FStartLine = StartLine;
  Item->FEndLine = EndLine;
  Item->FStartOffset = StartOffset;
  Item->FEndOffset = EndOffset;
  return Item;
}

// ---------------------------------------------------------------------------
// TDAScript

TDAScript::TDAScript(TComponent* AOwner)
    : TComponent(AOwner), FSQL(std::make_unique<TStringList>()),
      FMacros(std::make_unique<TMacros>()), FDataSource(MakeObject<TDataSource>(nullptr)),
      FBuffer(std::make_unique<WideStringBuilder>()),
      FcsBreakMultiThread(std::make_unique<TCriticalSection>()) {
  FSQL->SetOnChange([this](TObject*) { SQLChanged(); });
  FDesignCreate = ComponentState().Contains(csDesigning);
}

TDAScript::~TDAScript() = default;

void TDAScript::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([&] { FDataSource->SetDataSet(nullptr); });
  Errors.Run([&] { FCommand.reset(); });
  TComponent::BeforeDestruction();
  Errors.Raise();
}

void TDAScript::Loaded() {
  TComponent::Loaded();
  FDesignCreate = false;
}

void TDAScript::AssignTo(TPersistent* Dest) const {
  auto* Script = dynamic_cast<TDAScript*>(Dest);
  if (!Script) {
    TComponent::AssignTo(Dest);
    return;
  }
  auto* Self = const_cast<TDAScript*>(this);
  Script->SetConnection(Self->Connection());
  Script->SQL()->SetText(FSQL->Text());
  Script->SetDebug(Self->Debug());
  Script->SetMacros(FMacros.get());
  Script->SetDelimiter(FDelimiter);
}

TDAScriptProcessorClass TDAScript::GetProcessorClass() {
  AssertionFailed("Should be overriden", __FILE__, __LINE__);
}

void TDAScript::SetProcessor(std::unique_ptr<TDAScriptProcessor> Value) {
  if (Value.get() == FProcessor.get())
    return;
  std::lock_guard<TCriticalSection> Lock(*FcsBreakMultiThread);
  FProcessor = std::move(Value);
  if (FProcessor) {
    const TSQLParserClass ParserClass = FProcessor->GetParserClass();
    FMacros->SetParserClass(ParserClass);
    Command()->Macros()->SetParserClass(ParserClass);
  }
}

void TDAScript::CheckProcessor() {
  TDAScriptProcessorClass Class = GetProcessorClass();
  if (FProcessor && FProcessor->ClassType()->InheritsFrom(Class->Class))
    return;
  SetProcessor(Class->Create(this));
}

TCustomDAConnection* TDAScript::UsedConnection() {
  return Command()->Connection();
}

TObjectPtr<TCustomDASQL> TDAScript::CreateCommand() {
  return MakeObject<TCustomDASQL>(nullptr);
}

TCustomDASQL* TDAScript::Command() {
  if (!FCommand) {
    FCommand = CreateCommand();
    FCommand->SetAutoCommit(FAutoCommit);
    FCommand->SetDebug(FPendingDebug);
    if (FProcessor)
      FCommand->Macros()->SetParserClass(FMacros->ParserClass());
  }
  return FCommand.get();
}

void TDAScript::CalculateErrorOffset(const Exception& /*E*/) {
  FErrorOffset = FStmtOffset;
}

std::unique_ptr<TDAStatements> TDAScript::CreateStatementsObject() {
  return std::make_unique<TDAStatements>(TDAStatement::StaticClass(), this);
}

void TDAScript::ResetParser() {
  std::lock_guard<TCriticalSection> Lock(*FcsBreakMultiThread);
  if (FProcessor)
    FProcessor->Reset();
}

void TDAScript::Execute() {
  FBreakExecution = false;
  CheckProcessor();
  const bool Collecting = FProcessor->FStatementsPopulating;
  TCustomDAConnection* Conn = nullptr;
  TCustomDADataSet* DS = DataSet();
  if (!Collecting) {
    Conn = DS ? DS->UsedConnection() : UsedConnection();
    if (!Conn)
      DatabaseError(LoadResString(SConnectionNotDefined));
    if (!FNoPreconnect)
      TDBAccessUtils::InternalConnect(Conn);
    if (DS)
      DS->DisableControls();
  }
  auto Release = ScopeFinally([&] {
    FAllowOptimization = false;
    if (Collecting)
      return;
    if (DS)
      DS->EnableControls();
    if (!FNoPreconnect)
      TDBAccessUtils::InternalDisconnect(Conn);
  });
  FAllowOptimization = true;
  FRowsAffected = 0;
  FBuffer->SetLength(0);
  FProcessor->SetCurrDelimiter(FDelimiter);
  FProcessor->FCurrentStatementIdx = -1;
  while (!FBreakExecution && ExecuteNext()) {
  }
  if (!FBreakExecution) {
    bool Abort = false;
    FlushBatch(Abort);
    if (Abort)
      FBreakExecution = true;
  }
  FAllowOptimization = false;
  ResetParser();
}

bool TDAScript::ExecuteNext() {
  CheckProcessor();
  return FProcessor->ExecuteNextStatement();
}

void TDAScript::ExecuteStream(TStream* Stream) {
  if (FStream)
    AssertionFailed("ExecuteStream while a stream is set", __FILE__, __LINE__);
  TDAScriptUtils::Open(this, Stream);
  auto Clear = ScopeExit([this] { TDAScriptUtils::Close(this); });
  Execute();
}

void TDAScript::ExecuteFile(const String& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  ExecuteStream(&Stream);
}

void TDAScript::BreakExec() {
  FBreakExecution = true;
  std::lock_guard<TCriticalSection> Lock(*FcsBreakMultiThread);
  if (FProcessor)
    FProcessor->Reset();
  FStmtOffset = FStartPos = FStartLine = FEndPos = FEndLine = 0;
}

void TDAScript::ExecuteSQL(const String& SQL, bool& Abort, TDAParams* Params) {
  TCustomDADataSet* DS = DataSet();
  TDAParams* Target;
  if (DS) {
    DS->SetParamCheck(FScanParams);
    DS->SetSQLText(SQL);
    Target = DS->Params();
  } else {
    Command()->SetParamCheck(FScanParams);
    FCommand->SetSQLText(SQL);
    Target = FCommand->Params();
  }
  RENOVO_ASSERT(Target);
  if (Params)
    Target->AssignValues(Params);
  try {
    if (DS) {
      DS->Execute();
    } else {
      FCommand->Execute();
      FRowsAffected += std::max(FCommand->RowsAffected(), 0);
    }
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& E) {
    CalculateErrorOffset(E);
    TErrorAction Action = eaException;
    if (FOnError)
      FOnError(this, E, Trim(SQL), Action);
    switch (Action) {
    case eaAbort:
      Abort = true;
      break;
    case eaFail:
      throw;
    case eaException:
      if (!ApplicationExceptionHookInstalled())
        throw;
      HandleApplicationException(E);
      break;
    case eaContinue:
      break;
    }
  }
}

void TDAScript::FlushBatch(bool& Abort) {
  if (FBuffer->Length() == 0)
    return;
  const String Text = FBuffer->ToString();
  FBuffer->SetLength(0);
  ExecuteSQL(Text, Abort, nullptr);
}

String TDAScript::GetStatementText(int64_t StartLine, int64_t EndLine, int64_t StartOffset,
                                   int64_t EndOffset) const {
  String Result;
  for (int64_t L = StartLine; L <= EndLine && L < FSQL->Count(); ++L) {
    if (L < 0)
      continue;
    const String Line = FSQL->Strings(static_cast<int>(L));
    const int64_t From = L == StartLine ? std::max<int64_t>(StartOffset, 0) : 0;
    const int64_t To = L == EndLine ? std::min<int64_t>(EndOffset + 1, Line.size())
                                    : static_cast<int64_t>(Line.size());
    if (L != StartLine)
      Result += sLineBreak;
    if (To > From)
      Result.append(Line, static_cast<size_t>(From), static_cast<size_t>(To - From));
  }
  return Result;
}

TDAStatements* TDAScript::Statements() {
  if (!FStatements) {
    CheckProcessor();
    FStatements = CreateStatementsObject();
    FProcessor->FStatementsPopulating = true;
    auto EndCollecting = ScopeExit([this] { FProcessor->FStatementsPopulating = false; });
    // A list cut short by an error would drop the statements after it from
    // every later run: no list is kept then.
    auto Drop = ScopeExit([this] {
      FStatements.reset();
      ResetParser();
    });
    Execute();
    Drop.Release();
  }
  return FStatements.get();
}

void TDAScript::SQLChanged() {
  FMacros->Scan(FSQL->Text());
  BreakExec();
  FStatements.reset();
  FSQLActual = true;
}

void TDAScript::SetSQL(const TStrings* Value) {
  if (FSQL->Text() == Value->Text())
    return;
  FSQL->BeginUpdate();
  auto End = ScopeFinally([this] { FSQL->EndUpdate(); });
  FSQL->Assign(Value);
}

bool TDAScript::Debug() {
  return FCommand ? FCommand->Debug() : FPendingDebug;
}

void TDAScript::SetDebug(bool Value) {
  if (FCommand)
    FCommand->SetDebug(Value);
  else
    FPendingDebug = Value;
}

void TDAScript::SetDelimiter(const String& Value) {
  FDelimiter = Value;
  if (FProcessor) {
    FProcessor->SetCurrDelimiter(Value);
    FProcessor->FDelimiterState = dsNone;
  }
}

void TDAScript::SetAutoCommit(bool Value) {
  FAutoCommit = Value;
  if (FCommand)
    FCommand->SetAutoCommit(Value);
}

TDAParams* TDAScript::Params() {
  if (TCustomDADataSet* DS = DataSet())
    return DS->Params();
  return Command()->Params();
}

TCustomDAConnection* TDAScript::Connection() {
  return Command()->Connection();
}

void TDAScript::SetConnection(TCustomDAConnection* Value) {
  Command()->SetConnection(Value);
}

TCustomDADataSet* TDAScript::DataSet() const {
  TDataSet* DS = FDataSource->DataSet();
  if (!DS)
    return nullptr;
  auto* Result = dynamic_cast<TCustomDADataSet*>(DS);
  if (!Result)
    throw EInvalidCast(LoadResString(SInvalidClassTypecast));
  return Result;
}

void TDAScript::SetDataSet(TCustomDADataSet* Value) {
  FDataSource->SetDataSet(Value);
}

bool TDAScript::IsMacroDataStored(const TDAScript* Ancestor) const {
  if (!Ancestor)
    return FMacros->Count() > 0;
  return !FMacros->IsEqual(Ancestor->FMacros.get());
}

// ---------------------------------------------------------------------------
// TDAScriptUtils

TObjectPtr<TCustomDASQL> TDAScriptUtils::SetCommand(TDAScript* Obj,
                                                    TObjectPtr<TCustomDASQL> Value) {
  std::swap(Obj->FCommand, Value);
  return Value;
}

void TDAScriptUtils::Open(TDAScript* Obj, TStream* Stream) {
  Obj->FStream = Stream;
  // A lexer left over a text or an earlier stream must not serve this one.
  Obj->ResetParser();
}

void TDAScriptUtils::Close(TDAScript* Obj) {
  Obj->ResetParser();
  Obj->FStream = nullptr;
}

TDATransaction* TDAScriptUtils::UsedTransaction(TDAScript* Obj) {
  if (TCustomDADataSet* DS = Obj->DataSet())
    return DS->UsedTransaction();
  return Obj->Command()->UsedTransaction();
}

} // namespace renovo
