// access/CRMetaData.cpp - the lower layer's metadata vocabulary: kinds,
// restriction names, result layouts and the self-describing kinds.
#include "access/CRMetaData.h"

#include "access/CRAccessPrivate.h"
#include "access/DAConsts.h"
#include "core/CRDataTypes.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL(TDataHelper, TObject)
RENOVO_CLASS_IMPL(TCRMetaData, TObject)

namespace {

// The restriction names of each kind, lower-case kind first.
struct TKindRestrictions {
  const char16_t* Kind;
  std::vector<const char16_t*> Names;
};

const TKindRestrictions KindRestrictions[] = {
    {u"restrictions", {u"METADATA_NAME"}},
    {u"tables", {u"TABLE_CATALOG", u"TABLE_SCHEMA", u"TABLE_NAME", u"TABLE_TYPE"}},
    {u"columns", {u"TABLE_CATALOG", u"TABLE_SCHEMA", u"TABLE_NAME", u"COLUMN_NAME"}},
    {u"procedures",
     {u"PROCEDURE_CATALOG", u"PROCEDURE_SCHEMA", u"PROCEDURE_NAME", u"PROCEDURE_TYPE"}},
    {u"procedureparameters",
     {u"PROCEDURE_CATALOG", u"PROCEDURE_SCHEMA", u"PROCEDURE_NAME", u"PARAMETER_NAME"}},
    {u"indexes", {u"TABLE_CATALOG", u"TABLE_SCHEMA", u"TABLE_NAME", u"INDEX_NAME"}},
    {u"indexcolumns", {u"TABLE_CATALOG", u"TABLE_SCHEMA", u"TABLE_NAME", u"INDEX_NAME"}},
    {u"constraints",
     {u"TABLE_CATALOG", u"TABLE_SCHEMA", u"TABLE_NAME", u"CONSTRAINT_NAME", u"CONSTRAINT_TYPE"}},
    {u"constraintcolumns",
     {u"TABLE_CATALOG", u"TABLE_SCHEMA", u"TABLE_NAME", u"CONSTRAINT_NAME", u"COLUMN_NAME"}},
};

constexpr int Str100 = 100;

} // namespace

// TDataHelper

TDataHelper::~TDataHelper() {
  FreeBuffer();
}

void TDataHelper::FreeBuffer() noexcept {
  if (FRecBuf != nullptr) {
    FData->FreeRecBuf(FRecBuf);
    FRecBuf = nullptr;
  }
}

void TDataHelper::AllocBuffer() {
  FreeBuffer();
  FData->AllocRecBuf(FRecBuf);
}

void TDataHelper::InitRecord() {
  FData->InitRecord(FRecBuf);
  if (FData->CheckHasComplexFields())
    FData->CreateComplexFields(FRecBuf, true);
}

void TDataHelper::AppendRecord() {
  FData->AppendRecord(FRecBuf);
}

bool TDataHelper::NextRecord() {
  FData->GetNextRecord(FRecBuf);
  return !FData->Eof();
}

Variant TDataHelper::GetFieldValue(int Index) {
  Variant Value;
  FData->GetFieldAsVariant(FData->Fields()->Items(Index - 1), FRecBuf, Value);
  return Value;
}

void TDataHelper::SetFieldValue(int Index, const Variant& Value) {
  FData->PutFieldAsVariant(FData->Fields()->Items(Index - 1), FRecBuf, Value);
}

// TCRMetaData

TCRMetaData::TCRMetaData() : FMemData(MakeObject<TMemData>()) {
  FMemData->SetAutoInitFields(false);
  FMemDataHelper = std::make_unique<TDataHelper>(FMemData.get());
}

TCRMetaData::~TCRMetaData() {
  // The fillers hold buffers of their stores: they go first.
  FRecordSetHelper.reset();
  FMemDataHelper.reset();
}

TCRRecordSet* TCRMetaData::CreateRecordSet() {
  RaiseAbstract();
}

TCRRecordSet* TCRMetaData::RecordSet() {
  if (!FRecordSet) {
    FRecordSet.reset(CreateRecordSet());
    FRecordSet->SetProp(prFetchAll, Variant(true));
    FRecordSet->SetProp(prFlatBuffers, Variant(false));
    FRecordSetHelper = std::make_unique<TDataHelper>(FRecordSet.get());
    BindRecordSet();
  }
  return FRecordSet.get();
}

void TCRMetaData::BindRecordSet() {
  FRecordSet->SetConnection(FConnection);
  FRecordSet->SetTransaction(FTransaction);
}

[[noreturn]] void TCRMetaData::RaiseUnsupported() {
  throw EDatabaseError(LoadResString(SUnsupportedMetaDataKind));
}

TData* TCRMetaData::GetMetaData(TCRConnection* Connection, TCRTransaction* Transaction,
                                const TStrings* Restrictions, const String& MetaDataKind) {
  FMemData->Close();
  // The record set is made when a kind first needs it (the self-describing
  // kinds never do), and bound to the request's connection then.
  FConnection = Connection;
  FTransaction = Transaction;
  if (FRecordSet) {
    FRecordSet->Close();
    BindRecordSet();
  }
  String Kind = LowerCase(Trim(MetaDataKind));
  return InternalGetMetaData(Kind, Restrictions);
}

void TCRMetaData::GetMetaDataKindsList(TStrings* List) {
  TStringList Kinds;
  InternalGetMetaDataKindsList(&Kinds);
  Kinds.Sort();
  List->Assign(&Kinds);
}

void TCRMetaData::GetRestrictionsList(TStrings* List, const String& MetaDataKind) {
  TStringList Names;
  InternalGetRestrictionsList(&Names, LowerCase(Trim(MetaDataKind)));
  List->Assign(&Names);
}

TData* TCRMetaData::InternalGetMetaData(const String& Kind, const TStrings* Restrictions) {
  if (Kind.empty() || Kind == u"metadatakinds")
    return GetMetaDataKinds();
  if (Kind == u"restrictions")
    return GetRestrictions(Restrictions);
  using TGet = TData* (TCRMetaData::*)(const TStrings*);
  static const std::pair<const char16_t*, TGet> Kinds[] = {
      {u"tables", &TCRMetaData::GetTables},
      {u"columns", &TCRMetaData::GetColumns},
      {u"procedures", &TCRMetaData::GetProcedures},
      {u"procedureparameters", &TCRMetaData::GetProcedureParameters},
      {u"indexes", &TCRMetaData::GetIndexes},
      {u"indexcolumns", &TCRMetaData::GetIndexColumns},
      {u"constraints", &TCRMetaData::GetConstraints},
      {u"constraintcolumns", &TCRMetaData::GetConstraintColumns},
      {u"databases", &TCRMetaData::GetDatabases},
      {u"datatypes", &TCRMetaData::GetDataTypes},
      {u"users", &TCRMetaData::GetUsers},
      {u"roles", &TCRMetaData::GetRoles},
      {u"userdefinedtypes", &TCRMetaData::GetUserDefinedTypes},
      {u"packages", &TCRMetaData::GetPackages},
  };
  for (const auto& Entry : Kinds)
    if (Kind == Entry.first)
      return (this->*Entry.second)(Restrictions);
  RaiseUnsupported();
}

void TCRMetaData::AddField(const String& Name, uint16_t DataType, int Length) {
  std::unique_ptr<TFieldDesc> Desc = FMemData->CreateFieldDesc();
  Desc->SetName(Name);
  Desc->SetActualName(Name);
  Desc->SetDataType(DataType);
  if (Length > 0)
    Desc->SetLength(static_cast<uint16_t>(Length));
  // The store's own buffer size: a text's length and terminator, a blob's
  // object pointer (pointer-sized), a number's width.
  Desc->SetSize(DataTypeBufferSize(DataType, Length > 0 ? Length : 0));
  Desc->SetFieldNo(static_cast<uint16_t>(FMemData->Fields()->Count() + 1));
  FMemData->Fields()->Add(std::move(Desc));
}

void TCRMetaData::DefineFields(std::initializer_list<TColumn> Columns) {
  FMemData->Fields()->Clear();
  for (const TColumn& C : Columns)
    AddField(C.Name, C.DataType, C.Length);
  FMemData->InitFields();
}

void TCRMetaData::DefineTableFields(std::initializer_list<TColumn> Columns) {
  FMemData->Fields()->Clear();
  for (const char16_t* Name : {u"TABLE_CATALOG", u"TABLE_SCHEMA", u"TABLE_NAME"})
    AddField(Name, dtAStr, Str100);
  for (const TColumn& C : Columns)
    AddField(C.Name, C.DataType, C.Length);
  FMemData->InitFields();
}

void TCRMetaData::CreateMetaDataKindsFields() {
  DefineFields({{u"METADATA_NAME", dtAStr, 50}});
}

void TCRMetaData::InternalGetMetaDataKindsList(TStrings* List) {
  for (const char16_t* Kind :
       {u"MetaDataKinds", u"Restrictions", u"Tables", u"Columns", u"Procedures",
        u"ProcedureParameters", u"Indexes", u"IndexColumns", u"Constraints", u"ConstraintColumns"})
    List->Add(Kind);
}

TData* TCRMetaData::GetMetaDataKinds() {
  TStringList Kinds;
  GetMetaDataKindsList(&Kinds);
  CreateMetaDataKindsFields();
  FMemData->Open();
  FMemDataHelper->AllocBuffer();
  for (int I = 0; I < Kinds.Count(); ++I) {
    FMemDataHelper->InitRecord();
    FMemDataHelper->SetFieldValue(1, Variant(Kinds.Strings(I)));
    FMemDataHelper->AppendRecord();
  }
  FMemData->SetToBegin();
  return FMemData.get();
}

void TCRMetaData::CreateRestrictionsFields() {
  DefineFields({{u"METADATA_NAME", dtAStr, 50}, {u"RESTRICTION_NAME", dtAStr, 50}});
}

void TCRMetaData::InternalGetRestrictionsList(TStrings* List, const String& MetaDataKind) {
  for (const TKindRestrictions& Entry : KindRestrictions) {
    if (MetaDataKind == Entry.Kind) {
      for (const char16_t* Name : Entry.Names)
        List->Add(Name);
      return;
    }
  }
}

TData* TCRMetaData::GetRestrictions(const TStrings* Restrictions) {
  // The kind is asked for by the name this kind advertises (METADATA_NAME);
  // METAINFO_NAME is kept as a synonym.
  String Kind;
  if (Restrictions != nullptr) {
    Kind = Restrictions->Values(u"METADATA_NAME");
    if (Restrictions->IndexOfName(u"METADATA_NAME") < 0)
      Kind = Restrictions->Values(u"METAINFO_NAME");
  }
  Kind = LowerCase(Trim(Kind));
  CreateRestrictionsFields();
  FMemData->Open();
  FMemDataHelper->AllocBuffer();
  auto AddRows = [this](const String& Listed, const String& Lower) {
    TStringList Names;
    InternalGetRestrictionsList(&Names, Lower);
    for (int I = 0; I < Names.Count(); ++I) {
      FMemDataHelper->InitRecord();
      FMemDataHelper->SetFieldValue(1, Variant(Listed));
      FMemDataHelper->SetFieldValue(2, Variant(Names.Strings(I)));
      FMemDataHelper->AppendRecord();
    }
  };
  if (!Kind.empty()) {
    AddRows(Kind, Kind);
  } else {
    TStringList Kinds;
    GetMetaDataKindsList(&Kinds);
    for (int I = 0; I < Kinds.Count(); ++I)
      AddRows(Kinds.Strings(I), LowerCase(Kinds.Strings(I)));
  }
  FMemData->SetToBegin();
  return FMemData.get();
}

void TCRMetaData::CreateTablesFields() {
  DefineTableFields({{u"TABLE_TYPE", dtAStr, 50}});
}

void TCRMetaData::CreateColumnsFields() {
  DefineTableFields({{u"COLUMN_NAME", dtAStr, Str100},
                     {u"POSITION", dtInt32, 0},
                     {u"DATA_TYPE", dtAStr, 50},
                     {u"DATA_LENGTH", dtInt32, 0},
                     {u"DATA_PRECISION", dtInt32, 0},
                     {u"DATA_SCALE", dtInt32, 0},
                     {u"NULLABLE", dtInt32, 0},
                     {u"DEFAULT_VALUE", dtMemo, 0}});
}

void TCRMetaData::CreateProceduresFields() {
  DefineFields({{u"PROCEDURE_CATALOG", dtAStr, Str100},
                {u"PROCEDURE_SCHEMA", dtAStr, Str100},
                {u"PROCEDURE_NAME", dtAStr, Str100},
                {u"PROCEDURE_TYPE", dtAStr, 50}});
}

void TCRMetaData::CreateProcedureParametersFields() {
  DefineFields({{u"PROCEDURE_CATALOG", dtAStr, Str100},
                {u"PROCEDURE_SCHEMA", dtAStr, Str100},
                {u"PROCEDURE_NAME", dtAStr, Str100},
                {u"PARAMETER_NAME", dtAStr, Str100},
                {u"POSITION", dtInt32, 0},
                {u"DIRECTION", dtAStr, 10},
                {u"DATA_TYPE", dtAStr, 50},
                {u"DATA_LENGTH", dtInt32, 0},
                {u"DATA_PRECISION", dtInt32, 0},
                {u"DATA_SCALE", dtInt32, 0}});
}

void TCRMetaData::CreateIndexesFields() {
  DefineTableFields({{u"INDEX_CATALOG", dtAStr, Str100},
                     {u"INDEX_SCHEMA", dtAStr, Str100},
                     {u"INDEX_NAME", dtAStr, Str100},
                     {u"UNIQUE", dtInt32, 0}});
}

void TCRMetaData::CreateIndexColumnsFields() {
  DefineTableFields({{u"INDEX_CATALOG", dtAStr, Str100},
                     {u"INDEX_SCHEMA", dtAStr, Str100},
                     {u"INDEX_NAME", dtAStr, Str100},
                     {u"COLUMN_NAME", dtAStr, Str100},
                     {u"COLUMN_POSITION", dtInt32, 0},
                     {u"SORT_ORDER", dtAStr, 4}});
}

void TCRMetaData::CreateConstraintsFields() {
  DefineTableFields({{u"CONSTRAINT_NAME", dtAStr, Str100},
                     {u"CONSTRAINT_TYPE", dtAStr, Str100},
                     {u"INDEX_CATALOG", dtAStr, Str100},
                     {u"INDEX_SCHEMA", dtAStr, Str100},
                     {u"INDEX_NAME", dtAStr, Str100}});
}

void TCRMetaData::CreateConstraintColumnsFields() {
  DefineTableFields({{u"CONSTRAINT_NAME", dtAStr, Str100},
                     {u"COLUMN_NAME", dtAStr, Str100},
                     {u"COLUMN_POSITION", dtInt32, 0}});
}

void TCRMetaData::CreateDatabasesFields() {
  DefineFields({{u"DATABASE_NAME", dtAStr, Str100}});
}

// The database kinds are the provider's.
TData* TCRMetaData::GetTables(const TStrings*) {
  RaiseAbstract();
}
TData* TCRMetaData::GetColumns(const TStrings*) {
  RaiseAbstract();
}
TData* TCRMetaData::GetProcedures(const TStrings*) {
  RaiseAbstract();
}
TData* TCRMetaData::GetProcedureParameters(const TStrings*) {
  RaiseAbstract();
}
TData* TCRMetaData::GetIndexes(const TStrings*) {
  RaiseAbstract();
}
TData* TCRMetaData::GetIndexColumns(const TStrings*) {
  RaiseAbstract();
}
TData* TCRMetaData::GetConstraints(const TStrings*) {
  RaiseAbstract();
}
TData* TCRMetaData::GetConstraintColumns(const TStrings*) {
  RaiseUnsupported();
}
TData* TCRMetaData::GetDatabases(const TStrings*) {
  RaiseUnsupported();
}
TData* TCRMetaData::GetDataTypes(const TStrings*) {
  RaiseUnsupported();
}
TData* TCRMetaData::GetUsers(const TStrings*) {
  RaiseUnsupported();
}
TData* TCRMetaData::GetRoles(const TStrings*) {
  RaiseUnsupported();
}
TData* TCRMetaData::GetUserDefinedTypes(const TStrings*) {
  RaiseUnsupported();
}
TData* TCRMetaData::GetPackages(const TStrings*) {
  RaiseUnsupported();
}

void TCRMetaData::ParseRestrictionValues(const String& Text, const std::vector<String>& Names,
                                         std::vector<bool>& Flags) {
  Flags.assign(Names.size(), Text.empty());
  if (Text.empty())
    return;
  size_t Start = 0;
  while (Start <= Text.size()) {
    size_t End = Text.find(u',', Start);
    if (End == String::npos)
      End = Text.size();
    String Item = AnsiUpperCase(Trim(StringView(Text).substr(Start, End - Start)));
    for (size_t I = 0; I < Names.size(); ++I)
      if (AnsiUpperCase(Names[I]) == Item) {
        Flags[I] = true;
        break;
      }
    Start = End + 1;
  }
}

void TCRMetaData::AddWhere(String& Where, const String& Column, bool IncludeNull,
                           const String& Value) {
  if (Value.empty() && !IncludeNull)
    return;
  String Normalized;
  if (!Value.empty()) {
    Normalized = RecordSet()->GetCommand()->SQLInfo()->NormalizeName(Value, false, true);
    if (Normalized.empty() && !IncludeNull)
      return;
  }
  if (!Where.empty())
    Where += u" AND ";
  if (Value.empty()) {
    Where += Column + u" IS NULL";
    return;
  }
  String Quoted;
  for (Char Ch : Normalized) {
    Quoted += Ch;
    if (Ch == u'\'')
      Quoted += Ch;
  }
  Where += Column + u" " + FOperator + u" '" + Quoted + u"'";
}

} // namespace renovo
