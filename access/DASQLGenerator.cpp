// access/DASQLGenerator.cpp - TDASQLGenerator: the statements on the
// updating table, the smart-fetch statements, and the data set's service.
#include "access/DASQLGenerator.h"

#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "access/DAMacros.h"
#include "core/Blobs.h"
#include "core/CRConsts.h"
#include "core/CRDataTypes.h"
#include "core/CRParser.h"
#include "rtl/FieldClasses.h"
#include "rtl/ResStr.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL(ESmartFetchError, Exception)
RENOVO_CLASS_IMPL(ESQLGeneratorError, Exception)
RENOVO_CLASS_IMPL(TSmartFetchInfo, TObject)
RENOVO_CLASS_IMPL(TSQLGenerator, TObject)
RENOVO_CLASS_IMPL(TSQLGeneratorService, TObject)
RENOVO_CLASS_IMPL(TDASQLGeneratorService, TSQLGeneratorService)
RENOVO_CLASS_IMPL(TDASQLGenerator, TSQLGenerator)

namespace {

constexpr int BuilderCapacity = 100;
constexpr StringView CRLF = u"\r\n";
const String MacroCharText(1, MacroChar);

} // namespace

// ---------------------------------------------------------------------------
// TSmartFetchInfo, TSQLGenerator

TSmartFetchInfo::TSmartFetchInfo() : FParamsInfo(std::make_unique<TDAParamsInfo>()) {}
TSmartFetchInfo::~TSmartFetchInfo() = default;

TSQLGenerator::TSQLGenerator() = default;
TSQLGenerator::~TSQLGenerator() = default;

// ---------------------------------------------------------------------------
// Services

TSQLGeneratorService::TSQLGeneratorService() = default;
TSQLGeneratorService::~TSQLGeneratorService() = default;

void TSQLGeneratorService::RaiseError(const String& Message) {
  throw ESQLGeneratorError(Message);
}

bool TSQLGeneratorService::BlobFieldModified(TFieldDesc*) {
  return false;
}

TSharedObject* TSQLGeneratorService::GetFieldObject(TFieldDesc*) {
  return nullptr;
}

TCRCommand* TSQLGeneratorService::GetUpdateCommand() {
  return nullptr;
}

String TSQLGeneratorService::GetDBKeyList(const String&, const String&) {
  return String();
}

bool TSQLGeneratorService::ParamExists(const String&) {
  return false;
}

TDASQLGeneratorService::TDASQLGeneratorService(TCustomDADataSet* DataSet) : FDataSet(DataSet) {}
TDASQLGeneratorService::~TDASQLGeneratorService() = default;

void TDASQLGeneratorService::RaiseError(const String& Message) {
  DatabaseError(Message);
}

void* TDASQLGeneratorService::StateBuffer(uint8_t State) {
  const TDataSetState Old = FDataSet->EnterTempState(static_cast<TDataSetState>(State));
  auto Back = ScopeExit([&] { FDataSet->LeaveTempState(Old); });
  TRecordBuffer Buffer = nullptr;
  FDataSet->GetActiveRecBuf(Buffer);
  return Buffer;
}

void* TDASQLGeneratorService::GetOldRecBuf() {
  return StateBuffer(dsOldValue);
}

void* TDASQLGeneratorService::GetNewRecBuf() {
  return StateBuffer(dsNewValue);
}

bool TDASQLGeneratorService::BlobFieldModified(TFieldDesc* FieldDesc) {
  TField* Field = FDataSet->FindField(FieldDesc->Name());
  auto* Blob = dynamic_cast<TBlobField*>(Field);
  return Blob && Blob->Modified();
}

TSharedObject* TDASQLGeneratorService::GetFieldObject(TFieldDesc* FieldDesc) {
  if (!FieldDesc->IsComplex())
    DatabaseError(LoadResString(SFieldIsNotBlob));
  TRecordBuffer Buffer = nullptr;
  if (!FDataSet->GetActiveRecBuf(Buffer))
    return nullptr;
  return FDataSet->Data()->GetFieldObject(FieldDesc, Buffer);
}

String TDASQLGeneratorService::GetDBKeyList(const String& TableName, const String& IndexName) {
  return FDataSet->GetDataSetService()->GetDBKeyList(TableName, IndexName);
}

bool TDASQLGeneratorService::ParamExists(const String& ParamName) {
  return FDataSet->FindParam(ParamName) != nullptr;
}

String TDASQLGeneratorService::BaseSQL() {
  return FDataSet->Command()->StatementFinalSQL();
}

String TDASQLGeneratorService::FinalSQL() {
  return FDataSet->FinalSQL();
}

String TDASQLGeneratorService::FilterSQL() {
  return FDataSet->FilterSQL();
}

// ---------------------------------------------------------------------------
// Construction and settings

TDASQLGenerator::TDASQLGenerator(std::unique_ptr<TSQLGeneratorService> Service)
    : FHeaderSB(std::make_unique<WideStringBuilder>(BuilderCapacity)),
      FFldSB(std::make_unique<WideStringBuilder>(BuilderCapacity)),
      FMiddleSB(std::make_unique<WideStringBuilder>(BuilderCapacity)),
      FFldParamSB(std::make_unique<WideStringBuilder>(BuilderCapacity)),
      FCondSB(std::make_unique<WideStringBuilder>(BuilderCapacity)),
      FFooterSB(std::make_unique<WideStringBuilder>(BuilderCapacity)),
      FResultSB(std::make_unique<WideStringBuilder>(BuilderCapacity)),
      FService(std::move(Service)) {}

TDASQLGenerator::~TDASQLGenerator() = default;

void TDASQLGenerator::SetIRecordSet(TCRRecordSet* Value) {
  FIRecordSet = Value;
  if (Value)
    FICommand = Value->GetCommand();
}

TCRConnection* TDASQLGenerator::CommandConnection() const {
  return FICommand ? FICommand->GetConnection() : nullptr;
}

TSQLInfo* TDASQLGenerator::SQLInfo() const {
  return FICommand ? FICommand->SQLInfo() : DefaultSQLInfo;
}

bool TDASQLGenerator::QuoteNames() const {
  return FICommand && FICommand->QuoteNames();
}

TSQLParserClass TDASQLGenerator::ParserClass() const {
  return FICommand ? FICommand->GetParserClass() : TSQLParser::StaticClass();
}

void TDASQLGenerator::ClearBuilders() {
  for (auto* SB : {FHeaderSB.get(), FFldSB.get(), FMiddleSB.get(), FFldParamSB.get(), FCondSB.get(),
                   FFooterSB.get()})
    SB->SetLength(0);
  FOldRecBuf = nullptr;
  FNewRecBuf = nullptr;
  FRefreshSQLFields.clear();
}

void* TDASQLGenerator::OldRecBuf() {
  if (!FOldRecBuf)
    FOldRecBuf = FService->GetOldRecBuf();
  return FOldRecBuf;
}

void* TDASQLGenerator::NewRecBuf() {
  if (!FNewRecBuf)
    FNewRecBuf = FService->GetNewRecBuf();
  return FNewRecBuf;
}

String TDASQLGenerator::AssembleSQL() const {
  FResultSB->SetLength(0);
  for (auto* SB : {FHeaderSB.get(), FFldSB.get(), FMiddleSB.get(), FFldParamSB.get(), FCondSB.get(),
                   FFooterSB.get()})
    FResultSB->Append(SB);
  return FResultSB->ToString();
}

int TDASQLGenerator::GetParamOffset(const TDAParamInfo* ParamInfo) const {
  const WideStringBuilder* SB = ParamInfo->SB;
  const int Header = FHeaderSB->Length();
  const int UpToMiddle = Header + FFldSB->Length() + FMiddleSB->Length();
  if (SB == FFldSB.get())
    return Header;
  if (SB == FFldParamSB.get())
    return UpToMiddle;
  if (SB == FCondSB.get())
    return UpToMiddle + FFldParamSB->Length();
  if (SB == FFooterSB.get())
    return UpToMiddle + FFldParamSB->Length() + FCondSB->Length();
  RENOVO_ASSERT_MSG(false, "GetParamOffset");
  return 0;
}

// ---------------------------------------------------------------------------
// Names

String TDASQLGenerator::QuoteNameIfNeeded(const String& Name) {
  TSQLInfo* Info = SQLInfo();
  return QuoteNames() || Info->QuotesNeeded(Name) ? Info->Quote(Name) : Name;
}

const TDASQLGenerator::TFieldNames& TDASQLGenerator::FieldNames(TFieldDesc* FieldDesc) {
  TSQLInfo* Info = SQLInfo();
  const bool Quote = QuoteNames();
  const size_t Slot = FieldDesc->FieldNo();
  if (Slot >= FFieldNames.size())
    FFieldNames.resize(Slot + 1);
  TFieldNames& Names = FFieldNames[Slot];
  // A descriptor at the same place after a reopen may be another field:
  // the names it was made from are compared.
  if (Names.Field != FieldDesc || Names.Info != Info || Names.QuoteNames != Quote ||
      Names.ActualName != FieldDesc->ActualName() || Names.FieldName != FieldDesc->Name()) {
    Names.Field = FieldDesc;
    Names.Info = Info;
    Names.QuoteNames = Quote;
    Names.ActualName = FieldDesc->ActualName();
    Names.FieldName = FieldDesc->Name();
    Names.Column = QuoteNameIfNeeded(Names.ActualName);
    Names.FieldNeedsQuotes = Info->QuotesNeeded(Names.FieldName);
  }
  return Names;
}

const String& TDASQLGenerator::ColumnName(TFieldDesc* FieldDesc) {
  return FieldNames(FieldDesc).Column;
}

const String& TDASQLGenerator::TableName() {
  TSQLInfo* Info = SQLInfo();
  const bool Quote = QuoteNames();
  const String Qualified = FTableInfo->GetQualifiedName();
  if (FTableNames.Info != Info || FTableNames.QuoteNames != Quote ||
      FTableNames.ActualName != Qualified) {
    FTableNames.Info = Info;
    FTableNames.QuoteNames = Quote;
    FTableNames.ActualName = Qualified;
    FTableNames.Column = Info->NormalizeName(Qualified, Quote, false);
  }
  return FTableNames.Column;
}

String TDASQLGenerator::FieldTableName(TCRFieldDesc* FieldDesc) {
  TCRTableInfo* Info = FieldDesc && FieldDesc->TableInfo() ? FieldDesc->TableInfo() : FTableInfo;
  return Info ? SQLInfo()->NormalizeName(Info->GetQualifiedName(), QuoteNames(), false) : String();
}

String TDASQLGenerator::QualifiedFieldName(TFieldDesc* FieldDesc, bool Qualify) {
  String Name = ColumnName(FieldDesc);
  auto* CRField = dynamic_cast<TCRFieldDesc*>(FieldDesc);
  TCRTableInfo* Table = CRField ? CRField->TableInfo() : nullptr;
  if (!Qualify || !Table || FIRecordSet->TablesInfo()->Count() <= 1)
    return Name;
  const String& Prefix =
      Table->TableAlias().empty() ? Table->GetQualifiedName() : Table->TableAlias();
  return SQLInfo()->NormalizeName(Prefix, QuoteNames(), false) + u"." + Name;
}

String TDASQLGenerator::MakeAliasName(int Index) {
  return u"_" + IntToStr(Index);
}

int TDASQLGenerator::DecodeFieldIndex(const String& FieldName) {
  if (FieldName.size() < 2 || FieldName[0] != u'_')
    return -1;
  int Result = 0;
  for (size_t I = 1; I < FieldName.size(); ++I) {
    const Char C = FieldName[I];
    if (C < u'0' || C > u'9' || Result > (INT32_MAX - 9) / 10)
      return -1;
    Result = Result * 10 + (C - u'0');
  }
  return Result;
}

String TDASQLGenerator::GetFromClause(const String& SQL) {
  String Text;
  ExtractFromClause(SQL, ParserClass(), true, MacroCharText, Text);
  return Text;
}

String TDASQLGenerator::GetWhereClause(const String& SQL) {
  String Text;
  ExtractWhereClause(SQL, ParserClass(), true, MacroCharText, Text);
  return Text;
}

String TDASQLGenerator::AddWhereToSQL(const String& SQL, const String& Condition) {
  String Result;
  AddWhereCondition(SQL, Condition, ParserClass(), false, MacroCharText, Result);
  return Result;
}

String TDASQLGenerator::SetOrderByInSQL(const String& SQL, const String& Fields) {
  String Result;
  ReplaceOrderBy(SQL, Fields, ParserClass(), Result);
  return Result;
}

String TDASQLGenerator::OriginalSQL() {
  // While smart fetch runs statements of its own, the user's text is kept
  // by the record set.
  const String& Saved = FIRecordSet->OriginalSQL();
  return Saved.empty() ? FIRecordSet->GetCommand()->UserSQL() : Saved;
}

// ---------------------------------------------------------------------------
// Markers

int TDASQLGenerator::MaxParamNameLength() {
  return 0;
}

String TDASQLGenerator::ParamMarkerChar() {
  return u":";
}

bool TDASQLGenerator::UseSubstituteParamNames() {
  return FSubstituteParamName;
}

String TDASQLGenerator::PositionalParamMarker() {
  return u"?";
}

TDAParamInfo* TDASQLGenerator::AppendParamRef(TDAParamsInfo* ParamsInfo, WideStringBuilder* SB,
                                              TFieldDesc* FieldDesc, _TStatementType StatementType,
                                              TParamDirection ParamType, int Index, bool Old,
                                              bool AllowDuplicates) {
  TSQLInfo* Info = SQLInfo();
  // Blanks become "_" where the dialect cannot quote the name.
  const bool Underscores = !Info->ParamQuoteAllowed() && !UseSubstituteParamNames();
  String Replaced;
  if (Underscores) {
    Replaced = FieldDesc->Name();
    std::replace(Replaced.begin(), Replaced.end(), u' ', u'_');
  }
  const String& FieldName = Underscores ? Replaced : FieldDesc->Name();
  if (StatementType == _stRefresh && FService->ParamExists(FieldName))
    Index = 1;
  // Built in a scratch string that keeps its capacity from marker to
  // marker, then copied into the record's (which keeps its own).
  String& Name = FNameScratch;
  Name.clear();
  if (Index >= 0)
    Name = IndexedPrefix() + IntToStr(Index) + u"_";
  if (Old)
    Name += u"Old_";
  const size_t PrefixLength = Name.size();
  bool FromField = true;
  const int MaxLength = MaxParamNameLength();
  if (MaxLength > 0 && static_cast<int>(PrefixLength + FieldName.size()) > MaxLength) {
    Name += IntToStr(FieldDesc->FieldNo());
    FromField = false;
  } else {
    Name += FieldName;
  }
  if (Info->ParamQuoteAllowed() &&
      (QuoteNames() || (FromField && FieldNames(FieldDesc).FieldNeedsQuotes)))
    Name = Info->Quote(Name);
  const int Start = SB->Length() + 1;
  if (UseSubstituteParamNames()) {
    SB->Append(PositionalParamMarker());
  } else {
    SB->Append(ParamMarkerChar());
    SB->Append(Name);
  }
  auto* CRField = static_cast<TCRFieldDesc*>(FieldDesc);
  const int Used = UsedParamCount(ParamsInfo);
  if (!AllowDuplicates) {
    for (int I = 0; I < Used; ++I) {
      TDAParamInfo* Item = ParamsInfo->GetItem(I);
      if (Item->FieldDesc == CRField && Item->ParamName == Name) {
        if (ParamType == pdInputOutput)
          Item->ParamType = pdInputOutput;
        return Item;
      }
    }
  }
  // The records of the previous statement are used again in place.
  TDAParamInfo* Item = Used < ParamsInfo->Count() ? ParamsInfo->GetItem(Used) : ParamsInfo->Add();
  if (FParamsUsed >= 0)
    ++FParamsUsed;
  Item->FieldDesc = CRField;
  Item->Old = Old;
  Item->ParamName.assign(Name);
  Item->ParamType = ParamType;
  Item->ParamRef = nullptr;
  Item->SB = SB;
  Item->StartPosition = Start;
  Item->EndPosition = SB->Length() + 1;
  return Item;
}

int TDASQLGenerator::UsedParamCount(const TDAParamsInfo* ParamsInfo) const {
  return FParamsUsed >= 0 ? FParamsUsed : ParamsInfo->Count();
}

// ---------------------------------------------------------------------------
// Null and modified tests

bool TDASQLGenerator::IsFieldValueNull(TFieldDesc* FieldDesc, bool Old, TData* Data, void* OldBuf,
                                       void* NewBuf) {
  if (FieldDesc->DataType() == dtObject) {
    // Null when every child that follows is null.
    TFieldDescs* Fields = Data->Fields();
    bool Any = false;
    for (int I = FieldDesc->FieldNo(); I < Fields->Count(); ++I) {
      TFieldDesc* Child = Fields->Items(I);
      if (Child->ParentField() != FieldDesc)
        break;
      if (!IsCurrentFieldNull(Child, Old))
        return false;
      Any = true;
    }
    return Any;
  }
  return Data->GetNull(FieldDesc, Old ? OldBuf : NewBuf);
}

bool TDASQLGenerator::IsCurrentFieldNull(TFieldDesc* FieldDesc, bool Old) {
  return IsFieldValueNull(FieldDesc, Old, FIRecordSet, Old ? OldRecBuf() : nullptr,
                          Old ? nullptr : NewRecBuf());
}

bool TDASQLGenerator::IsFieldModified(TFieldDesc* FieldDesc, TData* Data, void* OldBuf,
                                      void* NewBuf) {
  if (FieldDesc->IsBlob()) {
    TBlob* NewBlob = Data->GetBlob(FieldDesc, NewBuf);
    if (Data->InCacheProcessing())
      return NewBlob != Data->GetBlob(FieldDesc, OldBuf);
    return (NewBlob && NewBlob->CanRollback()) || FService->BlobFieldModified(FieldDesc);
  }
  if (FieldDesc->DataType() == dtObject) {
    TFieldDescs* Fields = Data->Fields();
    for (int I = FieldDesc->FieldNo(); I < Fields->Count(); ++I) {
      TFieldDesc* Child = Fields->Items(I);
      if (Child->ParentField() == FieldDesc && IsCurrentFieldModified(Child))
        return true;
    }
    return false;
  }
  const bool OldNull = Data->GetNull(FieldDesc, OldBuf);
  const bool NewNull = Data->GetNull(FieldDesc, NewBuf);
  if (OldNull || NewNull)
    return OldNull != NewNull;
  if (FieldDesc->HasParent()) {
    Variant OldValue;
    Variant NewValue;
    Data->GetFieldAsVariant(FieldDesc, OldBuf, OldValue);
    Data->GetFieldAsVariant(FieldDesc, NewBuf, NewValue);
    return OldValue.AsString() != NewValue.AsString();
  }
  return Data->CompareFields(OldBuf, NewBuf, FieldDesc, TCompareOptions{coOrdinalCompare}) != 0;
}

bool TDASQLGenerator::IsCurrentFieldModified(TFieldDesc* FieldDesc) {
  return IsFieldModified(FieldDesc, FIRecordSet, OldRecBuf(), NewRecBuf());
}

// ---------------------------------------------------------------------------
// Statements on the updating table

String TDASQLGenerator::GenerateSQL(TDAParamsInfo* ParamsInfo, _TStatementType StatementType,
                                    bool ModifiedFieldsOnly, int Index) {
  FIsUsedIndexNameForFields = false;
  RENOVO_ASSERT(FIRecordSet != nullptr);
  if (!FIRecordSet || FIRecordSet->UpdatingTableInfoIdx() < 0)
    return String();
  const bool ForceUseAllKeyFields = StatementType == _stRefresh &&
                                    (FIRecordSet->FullRefresh() || FIRecordSet->ReadOnly()) &&
                                    FIRecordSet->TablesInfo()->Count() != 1;
  TKeyAndDataFields KeyAndDataFields;
  FIRecordSet->GetKeyAndDataFields(KeyAndDataFields, ForceUseAllKeyFields);
  return GenerateSQLforUpdTable(ParamsInfo, FIRecordSet->UpdatingTableInfo(), KeyAndDataFields,
                                StatementType, ModifiedFieldsOnly, Index);
}

String TDASQLGenerator::GenerateSQLforUpdTable(TDAParamsInfo* ParamsInfo,
                                               TCRTableInfo* UpdatingTableInfo,
                                               const TKeyAndDataFields& KeyAndDataFields,
                                               _TStatementType StatementType,
                                               bool ModifiedFieldsOnly, int Index) {
  if (!UpdatingTableInfo || UpdatingTableInfo->TableName().empty())
    FService->RaiseError(LoadResString(STableInfoNameMissing));
  ClearBuilders();
  // The records are reused from the first on; what the statement did not
  // use goes at the end, also when it fails.
  FParamsUsed = 0;
  auto Trim = ScopeFinally([&] {
    const int Used = std::exchange(FParamsUsed, -1);
    while (ParamsInfo->Count() > Used)
      ParamsInfo->Delete(ParamsInfo->Count() - 1);
  });
  FTableInfo = UpdatingTableInfo;
  switch (StatementType) {
  case _stInsert:
    GenerateInsertSQL(ParamsInfo, KeyAndDataFields, ModifiedFieldsOnly, Index);
    break;
  case _stUpdate:
    GenerateUpdateSQL(ParamsInfo, KeyAndDataFields, ModifiedFieldsOnly, Index);
    break;
  case _stDelete:
    GenerateDeleteSQL(ParamsInfo, KeyAndDataFields, ModifiedFieldsOnly, Index);
    break;
  case _stLock:
    GenerateLockSQL(ParamsInfo, KeyAndDataFields, Index);
    break;
  case _stRefresh:
    GenerateRefreshSQL(ParamsInfo, KeyAndDataFields);
    break;
  case _stRefreshQuick:
    GenerateRefreshQuickSQL(ParamsInfo, KeyAndDataFields);
    break;
  case _stRefreshCheckDeleted:
    GenerateRefreshCheckDeletedSQL(KeyAndDataFields);
    break;
  case _stRecCount:
    GenerateRecCountSQL(true);
    break;
  default:
    FService->RaiseError(LoadResString(SBadStatementType));
  }
  return AssembleSQL();
}

void TDASQLGenerator::AddInsertField(TDAParamsInfo* ParamsInfo, TFieldDesc* FieldDesc, int Index) {
  if (FFldSB->Length() > 0)
    FFldSB->Append(u", ");
  FFldSB->Append(ColumnName(FieldDesc));
  if (FFldParamSB->Length() > 0)
    FFldParamSB->Append(u", ");
  AppendParamRef(ParamsInfo, FFldParamSB.get(), FieldDesc, _stInsert, pdInput, Index, false, true);
}

void TDASQLGenerator::GenerateInsertSQL(TDAParamsInfo* ParamsInfo,
                                        const TKeyAndDataFields& KeyAndDataFields,
                                        bool ModifiedFieldsOnly, int Index) {
  for (TFieldDesc* Field : KeyAndDataFields.DataFieldDescs) {
    if (ModifiedFieldsOnly && IsCurrentFieldNull(Field, false) &&
        !FIRecordSet->GetChanged(Field, NewRecBuf()))
      continue;
    AddInsertField(ParamsInfo, Field, Index);
  }
  FHeaderSB->Append(u"INSERT INTO ");
  FHeaderSB->Append(TableName());
  FHeaderSB->Append(CRLF);
  FHeaderSB->Append(u"  (");
  FMiddleSB->Append(u")");
  FMiddleSB->Append(CRLF);
  FMiddleSB->Append(u"VALUES");
  FMiddleSB->Append(CRLF);
  FMiddleSB->Append(u"  (");
  FFooterSB->Append(u")");
}

void TDASQLGenerator::AddUpdateField(TDAParamsInfo* ParamsInfo, TFieldDesc* FieldDesc, int Index) {
  if (FFldSB->Length() > 0)
    FFldSB->Append(u", ");
  FFldSB->Append(ColumnName(FieldDesc));
  FFldSB->Append(u" = ");
  AppendParamRef(ParamsInfo, FFldSB.get(), FieldDesc, _stUpdate, pdInput, Index, false, true);
}

void TDASQLGenerator::GenerateUpdateSQL(TDAParamsInfo* ParamsInfo,
                                        const TKeyAndDataFields& KeyAndDataFields,
                                        bool ModifiedFieldsOnly, int Index) {
  for (TFieldDesc* Field : KeyAndDataFields.DataFieldDescs)
    if (!ModifiedFieldsOnly || IsCurrentFieldModified(Field))
      AddUpdateField(ParamsInfo, Field, Index);
  if (FFldSB->Length() == 0)
    return;
  FHeaderSB->Append(u"UPDATE ");
  FHeaderSB->Append(TableName());
  FHeaderSB->Append(CRLF);
  FHeaderSB->Append(u"SET");
  FHeaderSB->Append(CRLF);
  FHeaderSB->Append(u"  ");
  FMiddleSB->Append(CRLF);
  FMiddleSB->Append(u"WHERE");
  FMiddleSB->Append(CRLF);
  FMiddleSB->Append(u"  ");
  GenerateConditions(ParamsInfo, FCondSB.get(), _stUpdate, KeyAndDataFields, Index);
}

void TDASQLGenerator::GenerateDeleteSQL(TDAParamsInfo* ParamsInfo,
                                        const TKeyAndDataFields& KeyAndDataFields,
                                        bool /*ModifiedFieldsOnly*/, int Index) {
  FHeaderSB->Append(u"DELETE FROM ");
  FHeaderSB->Append(TableName());
  FHeaderSB->Append(CRLF);
  FHeaderSB->Append(u"WHERE");
  FHeaderSB->Append(CRLF);
  FHeaderSB->Append(u"  ");
  GenerateConditions(ParamsInfo, FCondSB.get(), _stDelete, KeyAndDataFields, Index);
}

void TDASQLGenerator::GenerateLockSQL(TDAParamsInfo*, const TKeyAndDataFields&, int) {}

void TDASQLGenerator::AddFieldCondition(TDAParamsInfo* ParamsInfo, WideStringBuilder* SB,
                                        TFieldDesc* FieldDesc, _TStatementType StatementType,
                                        int Index) {
  RENOVO_ASSERT(FieldDesc != nullptr);
  if (SB->Length() > 0)
    SB->Append(u" AND ");
  const bool Qualify =
      StatementType == _stRefresh && (FIRecordSet->FullRefresh() || FIRecordSet->ReadOnly());
  SB->Append(QualifiedFieldName(FieldDesc, Qualify));
  const bool TestOld = StatementType != _stRefresh;
  if (FDesignMode || !IsCurrentFieldNull(FieldDesc, TestOld)) {
    SB->Append(u" = ");
    const bool Old = StatementType == _stRefresh
                         ? FIRecordSet->CachedUpdates() && !FIRecordSet->InCacheProcessing()
                         : true;
    AppendParamRef(ParamsInfo, SB, FieldDesc, StatementType, pdInput, Index, Old, true);
  } else {
    SB->Append(u" IS NULL");
  }
}

void TDASQLGenerator::GenerateConditions(TDAParamsInfo* ParamsInfo, WideStringBuilder* SB,
                                         _TStatementType StatementType,
                                         const TKeyAndDataFields& KeyAndDataFields, int Index) {
  if (!KeyAndDataFields.KeyFieldDescs.empty()) {
    for (TFieldDesc* Field : KeyAndDataFields.KeyFieldDescs)
      AddFieldCondition(ParamsInfo, SB, Field, StatementType, Index);
    return;
  }
  if (TCRFieldDesc* Identity = FIRecordSet->IdentityField()) {
    AddFieldCondition(ParamsInfo, SB, Identity, StatementType, Index);
    return;
  }
  if (KeyAndDataFields.DataFieldDescs.empty())
    FService->RaiseError(LoadResString(SKeyFieldsNotFound));
  for (TFieldDesc* Field : KeyAndDataFields.DataFieldDescs)
    if (!Field->IsBlob())
      AddFieldCondition(ParamsInfo, SB, Field, StatementType, Index);
  if (SB->Length() == 0)
    FService->RaiseError(LoadResString(SKeyFieldsNotFound));
}

void TDASQLGenerator::AddRefreshField(TFieldDesc* FieldDesc) {
  if (FFldSB->Length() > 0)
    FFldSB->Append(u", ");
  FFldSB->Append(ColumnName(FieldDesc));
  if (FDesignMode)
    return;
  const String Alias = MakeAliasName(FieldDesc->FieldNo() - 1);
  FFldSB->Append(u" AS ");
  FFldSB->Append(Alias);
  if (auto* CRField = dynamic_cast<TCRFieldDesc*>(FieldDesc);
      CRField && CRField->EncryptState() >= 0)
    FRefreshSQLFields += u";" + Alias;
}

void TDASQLGenerator::AddSelectList(const TKeyAndDataFields& KeyAndDataFields) {
  FHeaderSB->Append(u"SELECT ");
  const TFieldDescArray& Fields = KeyAndDataFields.DataFieldDescs.empty()
                                      ? KeyAndDataFields.KeyFieldDescs
                                      : KeyAndDataFields.DataFieldDescs;
  for (TFieldDesc* Field : Fields)
    AddRefreshField(Field);
  FIsUsedIndexNameForFields = true;
}

void TDASQLGenerator::AddTableName() {
  FMiddleSB->Append(u" FROM ");
  FMiddleSB->Append(TableName());
  if (!FTableInfo->TableAlias().empty()) {
    FMiddleSB->Append(u" ");
    FMiddleSB->Append(SQLInfo()->NormalizeName(FTableInfo->TableAlias(), QuoteNames(), false));
  }
}

void TDASQLGenerator::GenerateRefreshSQL(TDAParamsInfo* ParamsInfo,
                                         const TKeyAndDataFields& KeyAndDataFields) {
  GenerateConditions(ParamsInfo, FCondSB.get(), _stRefresh, KeyAndDataFields, -1);
  if (FIRecordSet->FullRefresh() || FIRecordSet->ReadOnly()) {
    if (FCondSB->Length() == 0) {
      FHeaderSB->Append(FService->FinalSQL());
    } else {
      // The markers move with their condition into the base SQL: their
      // records then count from the start of the header.
      const String Condition = String(CRLF) + u"  " + FCondSB->ToString();
      const String SQL = AddWhereToSQL(FService->BaseSQL(), Condition);
      const size_t At = SQL.find(Condition);
      for (int I = 0; I < UsedParamCount(ParamsInfo); ++I) {
        TDAParamInfo* Info = ParamsInfo->GetItem(I);
        if (Info->SB != FCondSB.get())
          continue;
        Info->SB = FHeaderSB.get();
        if (At != String::npos) {
          const int Shift = static_cast<int>(At) + static_cast<int>(CRLF.size()) + 2;
          Info->StartPosition += Shift;
          Info->EndPosition += Shift;
        }
      }
      FHeaderSB->Append(SQL);
      FCondSB->SetLength(0);
    }
    return;
  }
  AddSelectList(KeyAndDataFields);
  AddTableName();
  FMiddleSB->Append(CRLF);
  FMiddleSB->Append(u"WHERE");
  FMiddleSB->Append(CRLF);
  FMiddleSB->Append(u"  ");
}

void TDASQLGenerator::GenerateRefreshQuickSQL(TDAParamsInfo* ParamsInfo,
                                              const TKeyAndDataFields& KeyAndDataFields) {
  GenerateConditions(ParamsInfo, FCondSB.get(), _stRefreshQuick, KeyAndDataFields, -1);
  const String Condition = FCondSB->ToString();
  const String SQL = AddWhereToSQL(FService->FinalSQL(), Condition);
  const size_t At = SQL.find(Condition);
  for (int I = 0; I < UsedParamCount(ParamsInfo); ++I) {
    TDAParamInfo* Info = ParamsInfo->GetItem(I);
    if (Info->SB == FCondSB.get()) {
      Info->SB = FHeaderSB.get();
      if (At != String::npos) {
        Info->StartPosition += static_cast<int>(At);
        Info->EndPosition += static_cast<int>(At);
      }
    }
  }
  FHeaderSB->Append(SQL);
  FCondSB->SetLength(0);
}

void TDASQLGenerator::GenerateRefreshCheckDeletedSQL(const TKeyAndDataFields& KeyAndDataFields) {
  FHeaderSB->Append(u"SELECT ");
  for (TFieldDesc* Field : KeyAndDataFields.KeyFieldDescs) {
    if (FFldSB->Length() > 0) {
      FFldSB->Append(u", ");
      FFooterSB->Append(u", ");
    }
    const String Name = QualifiedFieldName(Field, true);
    FFldSB->Append(Name);
    FFooterSB->Append(Name);
    if (CompareText(Field->Name(), Field->ActualName()) != 0) {
      FFldSB->Append(u" AS ");
      FFldSB->Append(QuoteNameIfNeeded(Field->Name()));
    }
  }
  const String Final = FService->FinalSQL();
  FMiddleSB->Append(u" FROM ");
  FMiddleSB->Append(GetFromClause(Final));
  const String Where = GetWhereClause(Final);
  if (!Where.empty()) {
    FMiddleSB->Append(u" WHERE ");
    FMiddleSB->Append(Where);
  }
  FMiddleSB->Append(u" ORDER BY ");
}

// ---------------------------------------------------------------------------
// Other statements

String TDASQLGenerator::GenerateRecCountSQL(bool UseBaseSQL) {
  const String SQL = UseBaseSQL ? FService->BaseSQL() : FService->FinalSQL();
  if (SQL.empty())
    FService->RaiseError(LoadResString(SNoSQLStatement));
  ClearBuilders();
  FHeaderSB->Append(u"SELECT COUNT(*) FROM (");
  FHeaderSB->Append(SQL);
  FHeaderSB->Append(u")");
  return FHeaderSB->ToString();
}

String TDASQLGenerator::GenerateTableSQL(const String& TableName, const String& OrderFields) {
  String Result =
      u"SELECT * FROM " + SQLInfo()->NormalizeName(TableName, QuoteNames(), false) + String(CRLF);
  const String Order = Trim(OrderFields);
  if (!Order.empty())
    Result += u"ORDER BY " + Order + String(CRLF);
  return Result;
}

String TDASQLGenerator::GenerateSelectValues(const String& ValuesList) {
  return u"SELECT " + ValuesList;
}

String TDASQLGenerator::GenerateEmptyTableSQL(const String& TableName) {
  return u"DELETE FROM " + SQLInfo()->NormalizeName(TableName, QuoteNames(), false);
}

// ---------------------------------------------------------------------------
// Smart fetch

String TDASQLGenerator::GenerateSmartFetchMetaInfoSQL() {
  return AddWhereToSQL(OriginalSQL(), u"1=0");
}

String TDASQLGenerator::GenerateSmartFetchKeyOnlySQL(const TFieldDescArray& PrefetchedFields) {
  ClearBuilders();
  TFieldDescArray Keys;
  FIRecordSet->GetKeyFieldDescs(Keys, false);
  if (Keys.empty())
    throw ESmartFetchError(LoadResString(SKeyFieldsNotFound));
  TFieldDescArray Columns = Keys;
  for (TFieldDesc* Field : PrefetchedFields)
    if (std::find(Keys.begin(), Keys.end(), Field) == Keys.end())
      Columns.push_back(Field);
  String List;
  for (TFieldDesc* Field : Columns) {
    if (!List.empty())
      List += u", ";
    List += QualifiedFieldName(Field, true);
    if (Field->Name() != Field->ActualName())
      List += u" AS " + QuoteNameIfNeeded(Field->Name());
  }
  // The first top-level SELECT (after WITH, the next one), then its FROM.
  const String SQL = OriginalSQL();
  auto Parser = std::unique_ptr<TSQLParser>(static_cast<TSQLParser*>(ParserClass()->Create()));
  Parser->SetText(SQL);
  Parser->SetOmitBlank(false);
  Parser->SetOmitComment(true);
  int Depth = 0;
  int SelectEnd = -1;
  int FromStart = -1;
  bool AfterWith = false;
  String Lexem;
  for (int Code = Parser->GetNext(Lexem); Code != TokenEnd; Code = Parser->GetNext(Lexem)) {
    if (Lexem == u"(") {
      ++Depth;
    } else if (Lexem == u")") {
      --Depth;
    } else if (Depth == 0 && Code != TokenBlank) {
      const String Word = UpperCase(Lexem);
      if (SelectEnd < 0 && Word == u"WITH" && !AfterWith) {
        AfterWith = true;
      } else if (SelectEnd < 0 && Word == u"SELECT") {
        SelectEnd = static_cast<int>(Parser->CurrPos());
      } else if (SelectEnd >= 0 && Word == u"FROM") {
        FromStart = static_cast<int>(Parser->PrevPos());
        break;
      }
    }
  }
  if (SelectEnd < 0 || FromStart < 0)
    return String();
  return SQL.substr(0, size_t(SelectEnd)) + u" " + List + u" " + SQL.substr(size_t(FromStart));
}

void TDASQLGenerator::PrepareSmartFetchDataByKeySQL(const String& Sql,
                                                    TSmartFetchInfo* SmartFetchInfo) {
  String Joint;
  int OpenPos = 0;
  int InsertPos = 0;
  PrepareWhereCondition(Sql, Joint, ParserClass(), false, MacroCharText, OpenPos, InsertPos);
  if (OpenPos == -1)
    throw ESmartFetchError(LoadResString(SOnlySelectAllowed));
  TDAParamsInfo* Infos = SmartFetchInfo->ParamsInfo();
  for (int I = 0; I < Infos->Count(); ++I) {
    TDAParamInfo* Info = Infos->GetItem(I);
    if (Info->StartPosition > InsertPos) {
      Info->SB = FFooterSB.get();
      Info->StartPosition -= InsertPos;
      Info->EndPosition -= InsertPos;
    } else if (OpenPos != InsertPos && Info->StartPosition >= OpenPos) {
      ++Info->StartPosition;
      ++Info->EndPosition;
    }
  }
  // The joint without the blank the routine writes after the (empty)
  // condition: the condition ends with its own.
  if (const size_t And = Joint.find(u") AND "); And != String::npos)
    Joint.resize(And + 6);
  else if (const size_t Where = Joint.find(u"WHERE "); Where != String::npos)
    Joint.resize(Where + 6);
  String Before = Sql.substr(0, size_t(InsertPos));
  if (OpenPos <= InsertPos && OpenPos > 0)
    Before.insert(size_t(OpenPos - 1), u"(");
  SmartFetchInfo->SqlBeforeWhere = Before + Joint;
  SmartFetchInfo->SqlAfterWhere = Sql.substr(size_t(InsertPos));
}

TDAParamInfo* TDASQLGenerator::AppendParamWithDesc(TDAParamsInfo* ParamsInfo, WideStringBuilder* SB,
                                                   TFieldDesc* FieldDesc, int Index,
                                                   void* RecData) {
  TDAParamInfo* Info =
      AppendParamRef(ParamsInfo, SB, FieldDesc, _stCustom, pdInput, Index, false, true);
  TParamDesc* Param = FICommand->AddParam();
  Param->SetName(Info->ParamName);
  Param->SetParamType(Info->ParamType);
  uint16_t DataType = FieldDesc->DataType();
  if (DataType == dtExtAStr)
    DataType = dtAStr;
  else if (DataType == dtExtWStr)
    DataType = dtWStr;
  else if (DataType == dtExtVarBytes)
    DataType = dtVarBytes;
  Param->SetDataType(DataType);
  Param->SetSubDataType(FieldDesc->SubDataType());
  if (auto* CRField = dynamic_cast<TCRFieldDesc*>(FieldDesc))
    Param->SetNational(CRField->IsNational());
  Param->SetSize(FieldDesc->Length());
  Param->SetConvertEOL(FIRecordSet->NeedConvertEOL());
  Info->ParamRef = Param;
  if (FieldDesc->IsSharedObject()) {
    Param->SetObject(FIRecordSet->GetFieldObject(FieldDesc, RecData));
    Param->SetNull(false);
  } else {
    Variant Value;
    FIRecordSet->GetFieldAsVariant(FieldDesc, RecData, Value);
    Param->SetValue(Value);
  }
  return Info;
}

String TDASQLGenerator::GenerateSmartFetchDataByKeySQL(TSmartFetchInfo* SmartFetchInfo,
                                                       TDAParamsInfo* ParamsInfo,
                                                       PItemHeader FirstItem, int RowCount) {
  ClearBuilders();
  FSubstituteParamName = true;
  ParamsInfo->Assign(SmartFetchInfo->ParamsInfo());
  const int FirstGenerated = ParamsInfo->Count();
  const TFieldDescArray& Keys = SmartFetchInfo->KeyFieldDescs;
  const bool Several = Keys.size() > 1;
  const bool Qualify = FIRecordSet->TablesInfo()->Count() > 1;
  FCondSB->Append(u"(");
  PItemHeader Item = FirstItem;
  for (int Row = 0; Row < RowCount && Item; ++Row, Item = Item->Next) {
    void* RecData = reinterpret_cast<uint8_t*>(Item) + SizeOfItemHeader;
    if (Row > 0)
      FCondSB->Append(u" OR ");
    if (Several)
      FCondSB->Append(u"(");
    for (size_t K = 0; K < Keys.size(); ++K) {
      TFieldDesc* Key = Keys[K];
      if (K > 0)
        FCondSB->Append(u" AND ");
      FCondSB->Append(u"(");
      FCondSB->Append(QualifiedFieldName(Key, Qualify));
      if (FIRecordSet->GetNull(Key, RecData)) {
        FCondSB->Append(u" IS NULL");
      } else {
        FCondSB->Append(u"=");
        AppendParamWithDesc(ParamsInfo, FCondSB.get(), Key, Row, RecData);
      }
      FCondSB->Append(u")");
    }
    if (Several)
      FCondSB->Append(u")");
  }
  FCondSB->Append(u") ");
  FHeaderSB->Append(SmartFetchInfo->SqlBeforeWhere);
  FFooterSB->Append(SmartFetchInfo->SqlAfterWhere);
  const String Result = AssembleSQL();
  for (int I = 0; I < ParamsInfo->Count(); ++I) {
    TDAParamInfo* Info = ParamsInfo->GetItem(I);
    if (Info->SB) {
      const int Offset = GetParamOffset(Info);
      Info->StartPosition += Offset;
      Info->EndPosition += Offset;
    }
  }
  // Text order: the user's markers after the condition go behind the
  // condition's, keeping their order; the command's descriptors follow.
  int Target = ParamsInfo->Count() - 1;
  for (int I = FirstGenerated - 1; I >= 0; --I) {
    TDAParamInfo* Info = ParamsInfo->GetItem(I);
    if (Info->SB == FFooterSB.get())
      Info->SetIndex(Target--);
  }
  TParamDescs* Params = FICommand->Params();
  for (int I = 0; I < ParamsInfo->Count(); ++I)
    if (TParamDesc* Param = ParamsInfo->GetItem(I)->ParamRef) {
      const int At = Params->IndexOf(Param);
      if (At >= 0)
        Params->Move(At, Params->Count() - 1);
    }
  return Result;
}

} // namespace renovo
