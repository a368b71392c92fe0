// access/DADataSetCursor.cpp - cursors in the data set: the field class of
// cursor columns, a cursor given to the data set to fetch from, and the
// ORDER BY editor of the data set's text.
#include "access/DADataSet.h"
#include "core/CRParser.h"
#include "rtl/FieldDefs.h"

namespace renovo {

RENOVO_COMPONENT_IMPL(TDACursorField, TField)

TDACursorField::TDACursorField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftCursor);
}

TDACursorField::~TDACursorField() = default;

TCRCursor* TDACursorField::AsCursor() {
  // The record holds the cursor's address in a pointer-wide slot.
  void* Stored = nullptr;
  if (!GetData(&Stored, /*NativeFormat=*/true) || !Stored)
    return nullptr;
  return dynamic_cast<TCRCursor*>(static_cast<TSharedObject*>(Stored));
}

TCRCursor* TCustomDADataSet::GetCursor() {
  return FICommand ? FICommand->GetCursor() : nullptr;
}

void TCustomDADataSet::SetCursor(TCRCursor* Value) {
  if (Value == GetCursor())
    return;
  CheckConnection();
  Close();
  UnPrepare();
  FieldDefs()->SetUpdated(false);
  CheckIRecordSet();
  FICommand->SetCursor(Value);
  FICommand->SetCommandType(ctCursor);
}

String TCustomDADataSet::SQLSetOrderBy(const String& SQLText, const String& Fields) {
  String Result;
  ReplaceOrderBy(SQLText, Fields, GetParserClass(), Result);
  return Result;
}

} // namespace renovo
