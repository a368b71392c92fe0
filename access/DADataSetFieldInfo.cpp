// access/DADataSetFieldInfo.cpp - what the data set tells about its fields
// from the lower record set's descriptors: type, precision and scale, a
// field's shared object, the key fields, quoted names; and the record set
// describing its fields again when the persistent fields no longer match.
#include "access/CRAccess.h"
#include "access/DADataSet.h"
#include "core/CRConsts.h"
#include "rtl/Components.h"
#include "rtl/ScopeExit.h"

namespace renovo {

TField* TCustomDADataSet::GetField(TFieldDesc* FieldDesc) {
  RENOVO_ASSERT(FieldDesc);
  for (int I = 0; I < Fields()->Count(); ++I)
    if (Fields()->Fields(I)->FieldNo() == FieldDesc->FieldNo())
      return Fields()->Fields(I);
  return nullptr;
}

// The descriptor named FieldName; raises SFieldDescNotFound without a record
// set, and with Required for a name that is not a field.
static TFieldDesc* NamedFieldDesc(TCustomDADataSet* DataSet, StringView FieldName, bool Required) {
  TData* Data = DataSet->Data();
  if (!Data)
    throw EFieldNotFound(LoadResString(SFieldDescNotFound), {String(FieldName)});
  return Required ? DataSet->GetFieldDesc(FieldName) : Data->FindField(FieldName);
}

uint16_t TCustomDADataSet::GetDataType(StringView FieldName) {
  return NamedFieldDesc(this, FieldName, /*Required=*/true)->MappedDataType();
}

// The numeric types whose length is a precision.
static bool HasPrecision(uint16_t DataType) {
  switch (DataType) {
  case dtInt32:
  case dtInt64:
  case dtSingle:
  case dtFloat:
  case dtBCD:
  case dtFMTBCD:
    return true;
  default:
    return false;
  }
}

int TCustomDADataSet::GetFieldPrecision(StringView FieldName) {
  TFieldDesc* Desc = NamedFieldDesc(this, FieldName, /*Required=*/false);
  return Desc && HasPrecision(Desc->MappedDataType()) ? Desc->Length() : 0;
}

int TCustomDADataSet::GetFieldScale(StringView FieldName) {
  TFieldDesc* Desc = NamedFieldDesc(this, FieldName, /*Required=*/false);
  return Desc && HasPrecision(Desc->MappedDataType()) ? Desc->Scale() : 0;
}

TSharedObject* TCustomDADataSet::GetFieldObject(StringView FieldName) {
  TFieldDesc* Desc = NamedFieldDesc(this, FieldName, /*Required=*/true);
  if (!Desc->IsComplex())
    DatabaseError(LoadResString(SFieldIsNotBlob));
  TRecordBuffer Buffer = nullptr;
  if (!GetActiveRecBuf(Buffer))
    return nullptr;
  return Data()->GetFieldObject(Desc, Buffer);
}

void TCustomDADataSet::GetKeyFieldNames(TStrings* List) {
  TCRRecordSet* RS = GetIRecordSet();
  if (!Active() || !RS)
    return;
  TFieldDescArray Keys;
  RS->GetKeyFieldDescs(Keys);
  List->BeginUpdate();
  auto EndUpdate = ScopeFinally([List] { List->EndUpdate(); });
  List->Clear();
  for (TFieldDesc* Key : Keys)
    List->Add(Key->Name());
}

TSQLInfo* TCustomDADataSet::GetSQLInfo() {
  return FICommand ? FICommand->SQLInfo() : DefaultSQLInfo;
}

String TCustomDADataSet::QuoteName(const String& Name) {
  TSQLInfo* Info = GetSQLInfo();
  if (FOptions->QuoteNames() || Info->QuotesNeeded(Name))
    return Info->Quote(Name);
  return Name;
}

void TCustomDADataSet::DataEvent(TDataEvent Event, NativeInt Info) {
  if (Event == deFieldListChange) {
    if (ComponentState().Contains(csDesigning) && !FDesignCreate) {
      if (!Active() && FOptions->DefaultValues()) {
        if (Data() && Data()->Fields()->Count() == 0)
          InitFieldDescs();
        GetDataSetService()->FillDefaultValues();
      }
    } else if (TCRRecordSet* RS = GetIRecordSet(); RS && Prepared() && Fields()->Count() > 0) {
      const int Descs = RS->Fields()->Count();
      const String& Last = Fields()->Fields(Fields()->Count() - 1)->FieldName();
      if (Descs < Fields()->Count() || !RS->FindField(Last))
        RS->SetForceInitFieldsOnFetch(true);
    }
  }
  TMemDataSet::DataEvent(Event, Info);
}

} // namespace renovo
