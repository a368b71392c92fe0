// access/DBAccess.cpp - the field type catalogue, the database error and the
// unit routines of the components.
#include "access/DBAccess.h"

#include "typemap/TypeMapConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(EDAError, EDatabaseError)
RENOVO_CLASS_IMPL(TFieldTypeInfo, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TFieldTypeInfos, TObject)

TFieldTypeInfos* FieldTypeInfos = nullptr;
TChangeCursorProc ChangeCursorProc = nullptr;
TConnectDialogClassProc DefConnectDialogClassProc = nullptr;
TConnectDialogClassProc UniConnectDialogClassProc = nullptr;

const std::array<const char16_t*, stRecCount + 1> StatementTypeNames = {
    u"Select", u"Insert", u"Update", u"Delete", u"Lock",        u"Refresh",
    u"",       u"",       u"",       u"",       u"Record count"};

bool EDAError::IsFatalError() const {
  return false;
}

bool EDAError::IsKeyViolation() const {
  return false;
}

TFieldTypeInfo::TFieldTypeInfo(TFieldType FieldType, StringView Name, bool Length, bool Scale)
    : FFieldType(FieldType), FName(Name), FLength(Length), FScale(Scale) {}

TFieldTypeInfo::~TFieldTypeInfo() = default;

TFieldTypeInfos::TFieldTypeInfos() : FTypeInfos(std::make_unique<TCRObjectList>()) {
  struct TEntry {
    TFieldType FieldType;
    const char16_t* Name;
    bool Length;
    bool Scale;
  };
  static const TEntry Defaults[] = {
      {ftBoolean, u"Boolean", false, false},
      {ftShortint, u"Shortint", false, false},
      {ftByte, u"Byte", false, false},
      {ftSmallint, u"Smallint", false, false},
      {ftWord, u"Word", false, false},
      {ftInteger, u"Integer", false, false},
      {ftLongWord, u"LongWord", false, false},
      {ftLargeint, u"Largeint", false, false},
      {ftFloat, u"Float", false, false},
      {ftExtended, u"Extended", false, false},
      {ftSingle, u"Single", false, false},
      {ftCurrency, u"Currency", false, false},
      {ftBCD, u"BCD", true, true},
      {ftFMTBcd, u"FMTBCD", true, true},
      {ftDate, u"Date", false, false},
      {ftTime, u"Time", false, false},
      {ftDateTime, u"DateTime", false, false},
      {ftTimeStamp, u"TimeStamp", false, false},
      {ftString, u"String", true, false},
      {ftWideString, u"WideString", true, false},
      {ftMemo, u"Memo", false, false},
      {ftWideMemo, u"WideMemo", false, false},
      {ftBytes, u"Bytes", true, false},
      {ftVarBytes, u"VarBytes", true, false},
      {ftBlob, u"Blob", false, false},
      {ftGuid, u"Guid", false, false},
  };
  for (const TEntry& E : Defaults)
    Add(E.FieldType, E.Name, E.Length, E.Scale);
}

TFieldTypeInfos::~TFieldTypeInfos() = default;

TFieldTypeInfo* TFieldTypeInfos::TypeInfos(int Index) const {
  return static_cast<TFieldTypeInfo*>(static_cast<TObject*>(FTypeInfos->Items(Index)));
}

void TFieldTypeInfos::Add(TFieldType FieldType, StringView Name, bool Length, bool Scale) {
  auto Info = std::make_unique<TFieldTypeInfo>(FieldType, Name, Length, Scale);
  FTypeInfos->Add(static_cast<TObject*>(Info.get()));
  (void)Info.release(); // the list owns it now
}

void TFieldTypeInfos::Delete(int Index) {
  FTypeInfos->Delete(Index);
}

void TFieldTypeInfos::Clear() {
  FTypeInfos->Clear();
}

TFieldTypeInfo* TFieldTypeInfos::FindTypeInfo(TFieldType FieldType) const {
  for (int I = 0; I < Count(); ++I)
    if (TypeInfos(I)->FieldType() == FieldType)
      return TypeInfos(I);
  return nullptr;
}

TFieldTypeInfo* TFieldTypeInfos::FindTypeInfo(StringView Name) const {
  const String Wanted = AnsiUpperCase(Trim(Name));
  for (int I = 0; I < Count(); ++I)
    if (AnsiUpperCase(TypeInfos(I)->Name()) == Wanted)
      return TypeInfos(I);
  return nullptr;
}

std::unique_ptr<EInvalidFieldTypeMapping> TFieldTypeInfos::Check(TFieldType FieldType, int Length,
                                                                 int Scale) const {
  if (FieldType == ftUnknown)
    return std::make_unique<EInvalidFieldTypeMapping>(LoadResString(SFieldTypeNotDefined));
  const TFieldTypeInfo* Info = FindTypeInfo(FieldType);
  if (!Info)
    return std::make_unique<EInvalidFieldTypeMapping>(
        FormatRes(SUnsupportedFieldType, {IntToStr(FieldType)}));
  if (!Info->Length() && Length != -1)
    return std::make_unique<EInvalidFieldTypeMapping>(
        FormatRes(SFieldTypeLengthNotAllowed, {Info->Name()}));
  if (!Info->Scale() && Scale != -1)
    return std::make_unique<EInvalidFieldTypeMapping>(
        FormatRes(SFieldTypeScaleNotAllowed, {Info->Name()}));
  return nullptr;
}

TStatementType UpdateKindToStatementType(TUpdateKind UpdateKind) {
  switch (UpdateKind) {
  case ukModify:
    return stUpdate;
  case ukInsert:
    return stInsert;
  case ukDelete:
    return stDelete;
  }
  AssertionFailed(nullptr, __FILE__, __LINE__);
}

void CallChangeCursorHook(int Cursor) {
  if (ChangeCursorProc)
    ChangeCursorProc(Cursor);
}

void InitializeDBAccess() {
  ChangeCursorProc = nullptr;
  DefConnectDialogClassProc = nullptr;
  UniConnectDialogClassProc = nullptr;
  if (!FieldTypeInfos)
    FieldTypeInfos = new TFieldTypeInfos();
}

void FinalizeDBAccess() {
  delete FieldTypeInfos; // nobody else points at it once the layer stops
  FieldTypeInfos = nullptr;
}

} // namespace renovo
