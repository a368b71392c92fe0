// access/UniDataSet.cpp - TCustomUniDataSet, TUniQuery and their internal
// statement, option holder and options.
//
// The option lines reach the lower objects at three moments: when the
// record set is bound (SetData: its command and the record set), at every
// BeginConnection when they changed since (the record set and the data-set
// service), and when the service is made. Each delivery sends every option
// of the object's class, so the lower objects always hold what the lines say.
//
// Transaction fixing: the transaction used at the first BeginConnection
// stays the data set's until it is neither prepared nor open, so a data set
// whose connection's default transaction is replaced meanwhile goes on
// reading under the one it started with.
#include "access/DAConsts.h"
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "access/UniPrivate.h"
#include "core/CRParser.h"
#include "core/MemData.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"

#include <utility>

namespace renovo {

RENOVO_COMPONENT_IMPL(TUniEncryptor, TCREncryptor)
RENOVO_CLASS_IMPL(TUniEncryption, TDAEncryption)
RENOVO_CLASS_IMPL(TUniDataSetOptions, TDADataSetOptions)
RENOVO_CLASS_IMPL(TUniDataSetSpecificOptions, TSpecificOptionsHolder)
RENOVO_CLASS_IMPL(TUniDataSetSQL, TDADataSetSQL)
RENOVO_CLASS_IMPL(TCustomUniDataSet, TCustomDADataSet)
RENOVO_COMPONENT_IMPL(TUniQuery, TCustomUniDataSet)

// ---------------------------------------------------------------------------
// Encryption

TUniEncryptor::TUniEncryptor(TComponent* AOwner) : TCREncryptor(AOwner) {}

TUniEncryptor::~TUniEncryptor() = default;

TUniEncryption::TUniEncryption(TCustomDADataSet* Owner) : TDAEncryption(Owner) {}

TUniEncryption::~TUniEncryption() = default;

TClass TUniEncryption::EncryptorClass() const {
  return TUniEncryptor::StaticClass();
}

// ---------------------------------------------------------------------------
// Options

TUniDataSetOptions::TUniDataSetOptions(TCustomDADataSet* Owner) : TDADataSetOptions(Owner) {
  SetSetFieldsReadOnly(true);
}

TUniDataSetOptions::~TUniDataSetOptions() = default;

TUniDataSetSpecificOptions::TUniDataSetSpecificOptions(TCustomUniDataSet* AOwner,
                                                       TGetUniProviderFunc GetUniProviderFunc)
    : TSpecificOptionsHolder(AOwner, std::move(GetUniProviderFunc)), FOwner(AOwner) {}

TUniDataSetSpecificOptions::~TUniDataSetSpecificOptions() = default;

void TUniDataSetSpecificOptions::ValuesChanging() {
  FOwner->CheckInactive();
}

// ---------------------------------------------------------------------------
// The internal statement

TUniDataSetSQL::TUniDataSetSQL(TCustomUniDataSet* DataSet) : TDADataSetSQL(DataSet) {
  SetParamsObject(std::make_unique<TUniParams>(DataSet, this));
  FEnableUniSQL = EnableUniSQL;
}

TUniDataSetSQL::~TUniDataSetSQL() {
  // The collection outlives this part of the statement.
  Params()->SetStatement(nullptr);
}

TUniConnection* TUniDataSetSQL::UniParamsConnection() {
  return dynamic_cast<TUniConnection*>(UsedConnection());
}

TDATransaction* TUniDataSetSQL::UniParamsTransaction() {
  return DataSet() ? DataSet()->UsedTransaction() : nullptr;
}

void TUniDataSetSQL::CheckMacrosVersion() {
  CheckUniMacrosVersion(UniParamsConnection(), GetICommand(), FEnableUniSQL, FMacrosVersion,
                        [this] {
                          AssembleSQL();
                          WriteParams(/*WriteValue=*/true);
                        });
}

void TUniDataSetSQL::SQLChanged() {
  // A new text of the user's is expanded again, also after a procedure call.
  FEnableUniSQL = EnableUniSQL;
  TDADataSetSQL::SQLChanged();
  if (TUniConnection* Conn = UniParamsConnection())
    FMacrosVersion = Conn->MacrosVersion();
}

void TUniDataSetSQL::CreateParams() {
  if (GetICommand()) {
    TDADataSetSQL::CreateParams();
    return;
  }
  UniParseSQL(UniParamsConnection(), GetFinalSQL(), Params());
}

void TUniDataSetSQL::CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) {
  TDADataSetSQL::CreateProcCall(Name, NeedDescribe, IsQuery);
  FEnableUniSQL = false;
}

TFieldTypeMapClass TUniDataSetSQL::GetFieldTypeMapClass() {
  if (TCustomDAConnection* Conn = UsedConnection())
    return TDBAccessUtils::GetFieldTypeMapClass(Conn);
  return TDADataSetSQL::GetFieldTypeMapClass();
}

bool TUniDataSetSQL::NeedRecreateProcCall() {
  TUniConnection* Conn = UniParamsConnection();
  return Conn && Conn->Provider() && Conn->Provider()->NeedRecreateProcCall();
}

bool TUniDataSetSQL::IsInOutParamSupported() {
  TUniConnection* Conn = UniParamsConnection();
  return Conn && Conn->Provider() ? Conn->Provider()->IsInOutParamSupported()
                                  : TDADataSetSQL::IsInOutParamSupported();
}

// ---------------------------------------------------------------------------
// TCustomUniDataSet

TCustomUniDataSet::TCustomUniDataSet(TComponent* AOwner)
    : TCustomDADataSet(AOwner),
      FSpecificOptions(std::make_unique<TUniDataSetSpecificOptions>(
          this, [this]() -> TUniProvider* { return CheckedProvider(); })) {
  CreateOwnedObjects();
}

TCustomUniDataSet::~TCustomUniDataSet() {
  ReleaseShared(std::exchange(FCursor, nullptr));
}

TUniConnection* TCustomUniDataSet::Connection() const {
  return dynamic_cast<TUniConnection*>(TCustomDADataSet::Connection());
}

TFieldTypeMapClass TCustomUniDataSet::GetFieldTypeMapClass() {
  if (TCustomDAConnection* Conn = UsedConnection())
    return TDBAccessUtils::GetFieldTypeMapClass(Conn);
  return TCustomDADataSet::GetFieldTypeMapClass();
}

TUniTransaction* TCustomUniDataSet::Transaction() {
  return dynamic_cast<TUniTransaction*>(GetTransaction());
}

TUniTransaction* TCustomUniDataSet::UpdateTransaction() const {
  return dynamic_cast<TUniTransaction*>(TCustomDADataSet::UpdateTransaction());
}

void TCustomUniDataSet::SetSpecificOptions(const TStrings* Value) {
  FSpecificOptions->Values()->Assign(Value);
}

TUniConnection* TCustomUniDataSet::ProviderConnection() const {
  auto* Conn =
      dynamic_cast<TUniConnection*>(const_cast<TCustomUniDataSet*>(this)->UsedConnection());
  return Conn && Conn->Provider() ? Conn : nullptr;
}

TUniProvider* TCustomUniDataSet::CheckedProvider() {
  auto* Conn = dynamic_cast<TUniConnection*>(UsedConnection());
  if (!Conn)
    DatabaseError(LoadResString(SConnectionNotDefined), this);
  return Conn->CheckedProvider();
}

void TCustomUniDataSet::AssignTo(TPersistent* Dest) const {
  TCustomDADataSet::AssignTo(Dest);
  if (auto* Other = dynamic_cast<TCustomUniDataSet*>(Dest))
    Other->SpecificOptions()->Assign(SpecificOptions());
}

void TCustomUniDataSet::SetData(std::unique_ptr<TData> Value) {
  TCustomDADataSet::SetData(std::move(Value));
  TCRCommand* Command = GetICommand();
  TCRRecordSet* RecordSet = GetIRecordSet();
  if (!Command && !RecordSet)
    return;
  TUniProvider* Provider = CheckedProvider();
  if (Command)
    Provider->SetObjectProps(Command, SpecificOptions());
  if (RecordSet) {
    RecordSet->SetProp(prLockFetchAll, Variant(FLockFetchAll));
    Provider->SetObjectProps(RecordSet, SpecificOptions());
  }
}

TDataSetServiceClass TCustomUniDataSet::GetDataSetServiceClass() {
  if (TUniConnection* Conn = ProviderConnection())
    return Conn->Provider()->GetDataSetServiceClass();
  return TCustomDADataSet::GetDataSetServiceClass();
}

void TCustomUniDataSet::SetDataSetService(std::unique_ptr<TDataSetService> Value) {
  TDataSetService* Service = Value.get();
  TCustomDADataSet::SetDataSetService(std::move(Value));
  if (Service)
    if (TUniConnection* Conn = ProviderConnection())
      Conn->Provider()->SetObjectProps(Service, SpecificOptions());
}

bool TCustomUniDataSet::UseArrayElementNames() {
  if (TUniConnection* Conn = ProviderConnection())
    return Conn->Provider()->NeedComplexUpdateFieldDefList();
  return TCustomDADataSet::UseArrayElementNames();
}

void TCustomUniDataSet::BeginConnection(bool NoConnectCheck) {
  TCustomDADataSet::BeginConnection(NoConnectCheck);
  if (FSpecificOptions->IsModified()) {
    TUniProvider* Provider = CheckedProvider();
    if (TCRRecordSet* RecordSet = GetIRecordSet())
      Provider->SetObjectProps(RecordSet, SpecificOptions());
    if (TDADataSetService* Service = GetDataSetService())
      Provider->SetObjectProps(Service, SpecificOptions());
    FSpecificOptions->SetIsModified(false);
  }
  if (!FFixedUsedTransaction)
    FFixedUsedTransaction = UsedTransaction();
}

void TCustomUniDataSet::DropFixedTransaction() {
  TCRRecordSet* RecordSet = GetIRecordSet();
  if (!Prepared() && !(RecordSet && RecordSet->Active()))
    FFixedUsedTransaction = nullptr;
}

void TCustomUniDataSet::EndConnection() {
  TCustomDADataSet::EndConnection();
  DropFixedTransaction();
}

TDATransaction* TCustomUniDataSet::GetTransaction() {
  TDATransaction* Result = TCustomDADataSet::GetTransaction();
  if (!Result && !EnableInternalTransaction && !ComponentState().Contains(csAncestor))
    if (auto* Conn = dynamic_cast<TUniConnection*>(UsedConnection()))
      Result = Conn->DefaultTransaction();
  return Result;
}

void TCustomUniDataSet::SetTransaction(TDATransaction* Value) {
  TCustomDAConnection* Conn = UsedConnection();
  if (FFixedUsedTransaction && FFixedUsedTransaction != Value && Conn &&
      TDBAccessUtils::IsMultipleTransactionsSupported(Conn)) {
    Disconnect(/*NeedClose=*/true);
    DropFixedTransaction();
  }
  TCustomDADataSet::SetTransaction(Value);
}

TDATransaction* TCustomUniDataSet::UsedTransaction() {
  return FFixedUsedTransaction ? FFixedUsedTransaction : TCustomDADataSet::UsedTransaction();
}

void TCustomUniDataSet::Prepare() {
  try {
    UniCommand()->CheckMacrosVersion();
    TCustomDADataSet::Prepare();
  } catch (const Exception& E) {
    RaiseAsUniError(E);
  }
}

void TCustomUniDataSet::UnPrepare() {
  // A record set that prepared itself for an open is unprepared here
  // without a connection hold to end: the fixed transaction goes as well.
  auto Drop = ScopeExit([this] { DropFixedTransaction(); });
  try {
    TCustomDADataSet::UnPrepare();
  } catch (const Exception& E) {
    RaiseAsUniError(E);
  }
}

void TCustomUniDataSet::OpenCursor(bool InfoQuery) {
  try {
    UniCommand()->CheckMacrosVersion();
    TCustomDADataSet::OpenCursor(InfoQuery);
  } catch (const Exception& E) {
    RaiseAsUniError(E);
  }
}

void TCustomUniDataSet::CloseCursor() {
  try {
    TCustomDADataSet::CloseCursor();
  } catch (const Exception& E) {
    if (!Prepared())
      FFixedUsedTransaction = nullptr;
    RaiseAsUniError(E);
  }
  if (!Prepared())
    FFixedUsedTransaction = nullptr;
}

void TCustomUniDataSet::ExecCommand(int Iters, int Offset) {
  try {
    UniCommand()->CheckMacrosVersion();
    TCustomDADataSet::ExecCommand(Iters, Offset);
  } catch (const Exception& E) {
    RaiseAsUniError(E);
  }
}

std::unique_ptr<TDADataSetSQL> TCustomUniDataSet::CreateCommand() {
  return std::make_unique<TUniDataSetSQL>(this);
}

std::unique_ptr<TDADataSetOptions> TCustomUniDataSet::CreateOptions() {
  return std::make_unique<TUniDataSetOptions>(this);
}

std::unique_ptr<TDAEncryption> TCustomUniDataSet::CreateEncryption() {
  return std::make_unique<TUniEncryption>(this);
}

// ---------------------------------------------------------------------------
// Fetch-all lock

void TCustomUniDataSet::SetLockFetchAll(bool Value) {
  if (Value == FLockFetchAll)
    return;
  FLockFetchAll = Value;
  if (TCRRecordSet* RecordSet = GetIRecordSet())
    RecordSet->SetProp(prLockFetchAll, Variant(Value));
}

bool TCustomUniDataSet::GetFetchAll() {
  Variant Value;
  TCRRecordSet* RecordSet = GetIRecordSet();
  return RecordSet && RecordSet->GetProp(prFetchAll, Value) && Value.AsBoolean();
}

void TCustomUniDataSet::SetFetchAllValue(bool Value) {
  const bool Locked = FLockFetchAll;
  SetLockFetchAll(false);
  auto Restore = ScopeExit([this, Locked] { SetLockFetchAll(Locked); });
  TCustomDADataSet::SetFetchAllValue(Value);
}

bool TCustomUniDataSet::GetNonBlocking() {
  Variant Value;
  TCRCommand* Command = GetICommand();
  return Command && Command->GetProp(prNonBlocking, Value) && Value.AsBoolean();
}

void TCustomUniDataSet::QuickOpen(TQuickOpenInfo& Info, bool Refresh) {
  const bool Locked = FLockFetchAll;
  SetLockFetchAll(true);
  auto Restore = ScopeExit([this, Locked] { SetLockFetchAll(Locked); });
  TCustomDADataSet::QuickOpen(Info, Refresh);
}

void TCustomUniDataSet::Restore(const TQuickOpenInfo& Info, bool RestoreActive) {
  const bool Locked = FLockFetchAll;
  SetLockFetchAll(true);
  auto Back = ScopeExit([this, Locked] { SetLockFetchAll(Locked); });
  TCustomDADataSet::Restore(Info, RestoreActive);
}

// ---------------------------------------------------------------------------
// Text

TSQLParserClass TCustomUniDataSet::GetParserClass() {
  if (TUniConnection* Conn = ProviderConnection())
    if (TClass Class = Conn->Provider()->GetParserClass())
      return Class;
  return TSQLParser::StaticClass();
}

String TCustomUniDataSet::ExpandedByConnection(const String& Text) {
  String Result = Text;
  if (TUniConnection* Conn = ProviderConnection(); Conn && UniCommand()->EnableUniSQLText())
    Conn->ExpandMacros(Result);
  return Result;
}

String TCustomUniDataSet::SQLAddWhere(const String& SQLText, const String& Condition) {
  String Result;
  AddWhereCondition(SQLText, ExpandedByConnection(Condition), GetParserClass(),
                    /*AOmitComment=*/false, u"&", Result);
  return Result;
}

String TCustomUniDataSet::SQLSetOrderBy(const String& SQLText, const String& Fields) {
  String Result;
  ReplaceOrderBy(SQLText, ExpandedByConnection(Fields), GetParserClass(), Result);
  return Result;
}

String TCustomUniDataSet::GetFinalSQL() {
  String Result = Command()->StatementFinalSQL();
  if (UniCommand()->EnableUniSQLText() && EnableUniSQL)
    if (auto* Conn = dynamic_cast<TUniConnection*>(UsedConnection()))
      Conn->ExpandMacros(Result);
  return AddFinalConditions(Result);
}

// ---------------------------------------------------------------------------
// Cursors

TCRCursor* TCustomUniDataSet::GetCursor() {
  return FCursor ? FCursor : TCustomDADataSet::GetCursor();
}

void TCustomUniDataSet::SetCursor(TCRCursor* Value) {
  if (Value == FCursor)
    return;
  TCRCursor* Native = Value;
  if (auto* Neutral = dynamic_cast<TUniCursor*>(Value))
    Native = Neutral->NativeCursor();
  // The command takes the cursor first: a refusal leaves the old one held.
  TCustomDADataSet::SetCursor(Native);
  if (Value)
    Value->AddRef();
  ReleaseShared(std::exchange(FCursor, Value));
}

TClass TCustomUniDataSet::FieldClassOfType(TFieldType FieldType) {
  if (FieldType == ftCursor)
    return TDACursorField::StaticClass();
  return TCustomDADataSet::FieldClassOfType(FieldType);
}

TClass TCustomUniDataSet::FieldClassOfDef(const TFieldDef* FieldDef) {
  if (FieldDef->DataType() == ftCursor)
    return TDACursorField::StaticClass();
  return TCustomDADataSet::FieldClassOfDef(FieldDef);
}

// ---------------------------------------------------------------------------
// Provider support

TDATransaction* TCustomUniDataSet::ProviderTransaction() {
  TDATransaction* Result = UsedUpdateTransaction();
  TCustomDAConnection* Conn = UsedConnection();
  if (Result && Conn && Result == TDBAccessUtils::GetFInternalDefTransaction(Conn))
    if (TDATransaction* Default = TDBAccessUtils::GetFDefaultTransaction(Conn))
      Result = Default;
  return Result;
}

bool TCustomUniDataSet::ProviderInTransaction() {
  TDATransaction* Transaction = ProviderTransaction();
  return Transaction && Transaction->Active();
}

void TCustomUniDataSet::ProviderStartTransaction() {
  TDATransaction* Transaction = ProviderTransaction();
  if (!Transaction)
    DatabaseError(LoadResString(STransactionNotAssigned), this);
  Transaction->StartTransaction();
}

// ---------------------------------------------------------------------------
// Object and array fields

TDBObject* TCustomUniDataSet::FieldObject(StringView FieldName, bool Array) {
  if (!Active() || IsEmpty())
    return nullptr;
  TField* Field = FieldByName(FieldName);
  const TFieldType Type = Field->DataType();
  if (Array ? Type != ftArray : Type != ftADT && Type != ftObject)
    DatabaseError(LoadResString(Array ? SFieldTypeShouldBeArray : SFieldTypeShouldBeObject), this);
  // The record's handle, read from the record: an object field's own
  // native data has no room for it.
  TRecordBuffer Record;
  if (!GetActiveRecBuf(Record))
    return nullptr;
  void* Stored = nullptr;
  bool IsBlank = true;
  Data()->GetField(GetFieldDesc(Field), Record, &Stored, false, IsBlank);
  if (IsBlank || !Stored)
    return nullptr;
  return dynamic_cast<TDBObject*>(static_cast<TSharedObject*>(Stored));
}

TDBObject* TCustomUniDataSet::GetObject(StringView FieldName) {
  return FieldObject(FieldName, /*Array=*/false);
}

TDBObject* TCustomUniDataSet::GetArray(StringView FieldName) {
  return FieldObject(FieldName, /*Array=*/true);
}

// ---------------------------------------------------------------------------
// TUniQuery

TUniQuery::TUniQuery(TComponent* AOwner) : TCustomUniDataSet(AOwner) {}

TUniQuery::~TUniQuery() = default;

bool TUniQuery::ReadsAsMemDataSet() const {
  return ClassType() == TUniQuery::StaticClass();
}

} // namespace renovo
