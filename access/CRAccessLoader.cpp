// access/CRAccessLoader.cpp - the loader base: columns found from the
// table, the row and column numbering of the values put.
#include "access/CRAccess.h"
#include "access/DAConsts.h"
#include "core/CRDataTypes.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TCRLoaderColumn, TObject)
RENOVO_CLASS_IMPL(TCRLoaderColumns, TCRObjectList)

// TCRLoaderColumn, TCRLoaderColumns

TCRLoaderColumn::TCRLoaderColumn() = default;
TCRLoaderColumn::~TCRLoaderColumn() = default;

void TCRLoaderColumn::UpdateDataType(uint16_t Value) {
  FDataType = Value;
}

TCRLoaderColumns::~TCRLoaderColumns() = default;

int TCRLoaderColumns::GetColumnIndexByName(StringView Name) const {
  const String Upper = AnsiUpperCase(String(Name));
  for (int I = 0; I < Count(); ++I)
    if (AnsiUpperCase(GetItem(I)->Name()) == Upper)
      return I;
  return -1;
}

TCRLoaderColumn* TCRLoaderColumns::FindColumnByName(StringView Name) const {
  const int Index = GetColumnIndexByName(Name);
  return Index < 0 ? nullptr : GetItem(Index);
}

TCRLoaderColumn* TCRLoaderColumns::GetColumnByName(StringView Name) const {
  TCRLoaderColumn* Column = FindColumnByName(Name);
  if (!Column)
    throw EDatabaseError(LoadResString(SInvalidColumnName));
  return Column;
}

// ---------------------------------------------------------------------------
// TCRLoader

TClass TCRLoader::GetColumnClass() const {
  return TCRLoaderColumn::StaticClass();
}

void TCRLoader::CheckTableName() const {
  if (Trim(FTableName).empty())
    throw EDatabaseError(LoadResString(STableNameNotDefined));
}

String TCRLoader::SQLTableName() const {
  TSQLInfo* Info = FConnection ? FConnection->SQLInfo() : DefaultSQLInfo;
  return Info->NormalizeName(Trim(FTableName), FQuoteNames, false);
}

void TCRLoader::Prepare() {
  FObjectReleaseNeeded = false;
  CheckTableName();
  Reset();
  InternalPrepare();
}

void TCRLoader::Prepare(int /*RecordCount*/) {
  Prepare();
}

void TCRLoader::Reset() {
  FLastRow = -1;
  FLoadedRows = 0;
}

void TCRLoader::InternalPrepare() {}
void TCRLoader::DoPutColumnData(int, int, const Variant&) {}
void TCRLoader::DoLoad() {}
void TCRLoader::Finish() {}

bool TCRLoader::IsPutDataAllowed() {
  return true;
}

void TCRLoader::PutColumnData(int Col, int Row, const Variant& Value) {
  if (Col < 0 || Col >= FColumns->Count())
    throw EDatabaseError(LoadResString(SInvalidColumnNumber));
  if (Row < 1 || (Row != FLastRow + 1 && Row != FLastRow + 2))
    throw EDatabaseError(LoadResString(SInvalidRowNumber));
  if (!IsPutDataAllowed())
    throw EDatabaseError(LoadResString(SPutDataOutsideEvent));
  FLastRow = Row - 1;
  DoPutColumnData(Col, Row, Value);
}

void TCRLoader::DiscardRow() {
  if (FLastRow >= FLoadedRows)
    --FLastRow;
}

TObjectPtr<TCRRecordSet> TCRLoader::OpenDescription() {
  CheckTableName();
  RENOVO_ASSERT(FConnection != nullptr);
  TObjectPtr<TCRRecordSet> RecordSet(
      static_cast<TCRRecordSet*>(FConnection->GetRecordSetClass()->Create()));
  RecordSet->SetConnection(FConnection);
  RecordSet->SetTransaction(FTransaction);
  RecordSet->SetProp(prFetchAll, Variant(true));
  RecordSet->SetSQL(u"SELECT * FROM " + SQLTableName() + u" WHERE 1=0");
  RecordSet->Open();
  return RecordSet;
}

void TCRLoader::FillColumn(TCRLoaderColumn* Column, TCRFieldDesc* FieldDesc) {
  Column->SetActualFieldNo(FieldDesc->ActualFieldNo());
  Column->SetName(FieldDesc->Name());
  Column->SetDataType(FieldDesc->DataType());
  Column->SetSubDataType(FieldDesc->SubDataType());
  const uint16_t Type = FieldDesc->DataType();
  if ((Type >= dtInt8 && Type <= dtFloat) || (Type >= dtCurrency && Type <= dtFMTBCD)) {
    Column->SetPrecision(FieldDesc->Length());
    Column->SetScale(FieldDesc->Scale());
  } else {
    Column->SetSize(FieldDesc->Length());
    Column->SetDataSize(FieldDesc->Size());
  }
}

void TCRLoader::CreateColumns() {
  CheckTableName();
  FColumns->Clear();
  TObjectPtr<TCRRecordSet> RecordSet = OpenDescription();
  auto Close = ScopeFinally([&] { RecordSet->Close(); });
  TFieldDescs* Fields = RecordSet->Fields();
  for (int I = 0; I < Fields->Count(); ++I) {
    auto* FieldDesc = static_cast<TCRFieldDesc*>(Fields->Items(I));
    if (FieldDesc->ReadOnly() && FSkipReadOnlyFieldDescs)
      continue;
    std::unique_ptr<TCRLoaderColumn> Column(
        static_cast<TCRLoaderColumn*>(GetColumnClass()->Create()));
    FillColumn(Column.get(), FieldDesc);
    FColumns->Add(Column.release());
  }
}

void TCRLoader::CheckColumnsInfo() {
  TObjectPtr<TCRRecordSet> RecordSet = OpenDescription();
  auto Close = ScopeFinally([&] { RecordSet->Close(); });
  for (int I = 0; I < FColumns->Count(); ++I) {
    TCRLoaderColumn* Column = FColumns->GetItem(I);
    if (Column->ActualFieldNo() >= 0)
      continue;
    if (TFieldDesc* FieldDesc = RecordSet->Fields()->FindField(Column->Name()))
      Column->SetActualFieldNo(FieldDesc->FieldNo());
  }
}

} // namespace renovo
