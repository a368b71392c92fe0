// oracle/provider/OraLoaderUni.cpp - the Oracle loader's columns and its
// array INSERT; the direct path is in OraLoaderDirectPath.cpp.
#include "oracle/provider/OraLoaderUni.h"

#include "access/DAConsts.h"
#include "core/CRDataTypes.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "rtl/FMTBcd.h"
#include "rtl/FloatText.h"
#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOCILoaderColumn, TCRLoaderColumn)
RENOVO_CLASS_IMPL_CREATABLE(TOCILoader, TCRLoader)

// Rows per execution of the array INSERT.
static constexpr int ArrayRows = 100;
// Marks the start of an array execution whose rows a handler decides.
static const char16_t* const LoaderSavepoint = u"RENOVO_LOADER_ROWS";

static bool IsDateTimeKind(uint16_t Type) {
  return (Type >= dtDate && Type <= dtSQLTimeStamp) ||
         (Type >= odtTimeStamp && Type <= odtTimeStampWithLTZ);
}

static bool IsLobKind(uint16_t Type) {
  return (Type >= dtBlob && Type <= dtWideMemo) || (Type >= odtBlob && Type <= odtClobWide) ||
         Type == odtNClob;
}

static bool IsTextKind(uint16_t Type) {
  return Type == dtAStr || Type == dtWStr || Type == dtExtAStr || Type == dtExtWStr;
}

// ---------------------------------------------------------------------------
// TOCILoaderColumn

TOCILoaderColumn::TOCILoaderColumn() = default;
TOCILoaderColumn::~TOCILoaderColumn() = default;

void TOCILoaderColumn::UpdateDataType(uint16_t Value) {
  if (IsDateTimeKind(FDataType) && IsDateTimeKind(Value))
    return;
  TCRLoaderColumn::UpdateDataType(Value);
}

// ---------------------------------------------------------------------------
// TOCILoader

TClass TOCIConnection::GetLoaderClass() {
  return TOCILoader::StaticClass();
}

constinit const TPropInfo TOCILoader::PropInfos[] = {
    PropMember<&TOCILoader::FIsDirectMode>(prDirectPath),
};
constinit const TPropTable TOCILoader::PropTable = {&TCRLoader::PropTable, PropInfos,
                                                    std::size(PropInfos)};

TOCILoader::TOCILoader() = default;
TOCILoader::~TOCILoader() = default;

void TOCILoader::BeforeDestruction() {
  FreeDML();
  FreeDirectPath();
  TCRLoader::BeforeDestruction();
}

TClass TOCILoader::GetColumnClass() const {
  return TOCILoaderColumn::StaticClass();
}

void TOCILoader::SetConnection(TCRConnection* Value) {
  TCRLoader::SetConnection(Value);
  FOCIConnection = static_cast<TOCIConnection*>(Value);
}

void TOCILoader::FillColumn(TCRLoaderColumn* Column, TCRFieldDesc* FieldDesc) {
  TCRLoader::FillColumn(Column, FieldDesc);
  auto* C = static_cast<TOCILoaderColumn*>(Column);
  switch (C->DataType()) {
  case dtDate:
    C->SetDateFormat(u"dd.mm.yyyy");
    break;
  case dtTime:
    C->SetDateFormat(u"hh24:mi:ss");
    break;
  case dtDateTime:
  case dtSQLTimeStamp:
  case odtTimeStamp:
  case odtTimeStampWithTZ:
  case odtTimeStampWithLTZ:
    C->SetDateFormat(u"dd.mm.yyyy hh24:mi:ss");
    break;
  case odtNumber:
    C->SetSize(0);
    C->SetPrecision(FieldDesc->Length());
    C->SetScale(FieldDesc->Scale());
    break;
  default:
    break;
  }
  C->SetIsNational(FieldDesc->IsNational());
}

void TOCILoader::Reset() {
  TCRLoader::Reset();
  for (int I = 0; I < Columns()->Count(); ++I) {
    TCRLoaderColumn* C = Columns()->GetItem(I);
    const uint16_t Type = C->DataType();
    int Least = 0;
    if ((Type >= dtInt8 && Type <= dtInt64) || Type == dtUInt16 || Type == dtUInt32)
      Least = 4;
    else if (Type == dtFloat || (Type >= dtCurrency && Type <= dtFMTBCD))
      Least = 8;
    else if (Type >= dtDate && Type <= dtDateTime)
      Least = 7;
    else if (Type == dtBlob || Type == odtBlob || Type == odtClob || Type == odtClobWide ||
             Type == odtNClob)
      Least = 4;
    if (Least > 0)
      C->SetSize(std::max(C->Size(), Least));
    else if (C->Size() == 0)
      C->SetSize(20);
  }
  if (hColumnArray)
    CheckDP(FSvcCtx->OCI8()->OCIDirPathColArrayReset(hColumnArray, FSvcCtx->hOCIError()));
  if (hStream)
    CheckDP(FSvcCtx->OCI8()->OCIDirPathStreamReset(hStream, FSvcCtx->hOCIError()));
}

void TOCILoader::InternalPrepare() {
  RENOVO_ASSERT(FOCIConnection != nullptr);
  if (FIsDirectMode) {
    PrepareDirectPath();
    return;
  }
  FreeDML();
  TSQLInfo* Info = FOCIConnection->SQLInfo();
  String Names, Markers;
  for (int I = 0; I < Columns()->Count(); ++I) {
    const String Name = Info->NormalizeName(Columns()->GetItem(I)->Name(), QuoteNames(), false);
    const String Separator = I > 0 ? u", " : u"";
    Names += Separator + Name;
    Markers += Separator + u":" + Info->NormalizeName(Columns()->GetItem(I)->Name(), false, false);
  }
  std::unique_ptr<TOCICommand, TObjectDeleter> DML(new TOCICommand());
  DML->SetConnection(FOCIConnection);
  DML->SetTransaction(FTransaction);
  DML->SetProp(prAutoCommit, Variant(true));
  DML->SetProp(prTemporaryLobUpdate, Variant(true));
  DML->SetSQL(u"INSERT INTO " + SQLTableName() + u"(" + Names + u") VALUES (" + Markers + u")");
  FBufNumRows = ArrayRows;
  for (int I = 0; I < Columns()->Count(); ++I) {
    auto* C = static_cast<TOCILoaderColumn*>(Columns()->GetItem(I));
    TParamDesc* P = DML->Params()->GetItems(I);
    P->SetDataType(C->DataType());
    P->SetParamType(pdInput);
    P->SetSize(IsLobKind(C->DataType()) ? 0 : C->Size());
    P->SetNational(C->IsNational());
    P->SetArraySize(FBufNumRows);
  }
  DML->Prepare();
  FDML = std::move(DML);
}

TFormatSettings TOCILoader::SessionSettings() const {
  TFormatSettings Settings = FormatSettings;
  const String Chars = FOCIConnection->GetNlsParam(nlsNumericCharacters);
  if (!Chars.empty())
    Settings.DecimalSeparator = Chars[0];
  return Settings;
}

String TOCILoader::NumberText(const Variant& Value) const {
  const TFormatSettings Settings = SessionSettings();
  switch (VarType(Value) & varTypeMask) {
  case varSingle:
  case varDouble:
    return FloatToStr(Value.AsExtended(), Settings);
  case varCurrency:
    return CurrToStr(Value.AsCurrency(), Settings);
  default:
    if (VarIsFMTBcd(Value))
      return BcdToStr(Value.AsBcd(), Settings);
    return Value.AsString(); // integers: no separator
  }
}

void TOCILoader::PutColumnData(int Col, int Row, const Variant& Value) {
  if (FBufNumRows > 0 && Row > FLoadedRows + FBufNumRows)
    DoLoad();
  if (Row <= FLoadedRows)
    throw EDatabaseError(LoadResString(SInvalidRowNumber));
  TCRLoader::PutColumnData(Col, Row, Value);
}

void TOCILoader::DoPutColumnData(int Col, int Row, const Variant& Value) {
  auto* C = static_cast<TOCILoaderColumn*>(Columns()->GetItem(Col));
  if (FIsDirectMode) {
    DirectPutColumnData(C, Col, Row, Value);
    return;
  }
  RENOVO_ASSERT(FDML != nullptr);
  TParamDesc* P = FDML->Params()->GetItems(Col);
  const int Index = (Row - 1) % FBufNumRows;
  // A null is a null entry, never converted.
  if (VarIsNull(Value) || VarIsEmpty(Value)) {
    P->SetItemNull(Index, true);
    return;
  }
  if (IsTextKind(C->DataType()) && VarIsNumeric(Value)) {
    P->SetItemValue(Index, Variant(NumberText(Value)));
    return;
  }
  P->SetItemValue(Index, Value);
}

void TOCILoader::DoLoad() {
  if (FIsDirectMode) {
    DirectLoad();
    return;
  }
  if (!FDML || FLastRow < FLoadedRows)
    return;
  const int Count = FLastRow - FLoadedRows + 1;
  if (!FOnError) {
    FDML->InternalExecuteBatch(Count, 0);
    FLoadedRows += Count;
    return;
  }
  // With a handler the rows an array execution kept before its failing row
  // are taken back (a savepoint), and the rows go one by one, so that the
  // handler decides for each failing row.
  TCRTransaction* Transaction = FOCIConnection->GetInternalTransaction();
  Transaction->Savepoint(LoaderSavepoint);
  try {
    FDML->InternalExecuteBatch(Count, 0);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception&) {
    Transaction->RollbackToSavepoint(LoaderSavepoint);
    for (int I = 0; I < Count; ++I) {
      try {
        FDML->InternalExecuteBatch(1, I);
      } catch (const EAbort&) {
        throw;
      } catch (const Exception& E) {
        _TDPErrorAction Action = _dpFail;
        FOnError(E, nullptr, Action, FLoadedRows + I + 1);
        if (Action == _dpAbort)
          throw EAbort(String()); // silent: the handler has decided
        if (Action == _dpFail)
          throw;
      }
    }
  }
  FLoadedRows += Count;
}

void TOCILoader::FreeDML() noexcept {
  if (!FDML)
    return;
  try {
    FDML->Unprepare();
  } catch (const Exception&) {
    // Freeing goes on.
  }
  FDML.reset();
}

void TOCILoader::Finish() {
  if (FIsDirectMode)
    FinishDirectPath();
  if (FDML) {
    FDML->Unprepare();
    for (int I = 0; I < FDML->Params()->Count(); ++I)
      FDML->Params()->GetItems(I)->SetArraySize(0);
  }
  TCRLoader::Finish();
}

} // namespace renovo
