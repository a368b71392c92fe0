// oracle/provider/OraRecordSetUni.cpp - the Oracle record set: describing the
// select list, fetching rows into the record engine's blocks through array
// defines and the fetch buffer, and the Oracle values held in its records.
#include "core/CRConsts.h"
#include "core/MemUtils.h"
#include "core/StringHeap.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraFormatsUni.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

namespace renovo {

// Statement codes of TOCICommand::SQLType.
static constexpr uint16_t QueryStatement = 4;
static constexpr uint16_t BlockStatement = 34;
// FetchAll doubles the block size after every full block up to this many
// rows.
static constexpr int MaxFetchAllRows = 800;
// The day the runtime's dates count from, read for a stored DATE the
// calendar refuses.
static constexpr int32_t InvalidDateDay = 693594;
static constexpr double InvalidDateMSecs = 86400000.0;

static bool IsTextSubType(uint16_t Sub) {
  return Sub == dtAStr || Sub == dtWStr || Sub == odtCharFixed || Sub == odtCharFixedWide ||
         (Sub >= odtNCharFixed && Sub <= odtNVarcharWide);
}

bool TOCIRecordSet::IsLongField(const TFieldDesc* Field) {
  const uint16_t DataType = Field->DataType();
  return (DataType == dtBlob || DataType == dtMemo || DataType == dtWideMemo) &&
         !IsTextSubType(Field->SubDataType());
}

static bool IsAnsiSubType(uint16_t Sub) {
  return Sub == dtAStr || Sub == odtCharFixed || Sub == odtNCharFixed || Sub == odtNVarchar;
}

static bool IsOraTimeStampType(uint16_t DataType) {
  return DataType >= odtTimeStamp && DataType <= odtTimeStampWithLTZ;
}

static bool IsOraIntervalType(uint16_t DataType) {
  return DataType == odtIntervalYM || DataType == odtIntervalDS;
}

static bool IsOraLobType(uint16_t DataType) {
  return DataType >= odtBlob && DataType <= odtCFile;
}

// A value the record keeps in the string heap, with no value object.
static bool IsHeapValue(uint16_t DataType) {
  return DataType == dtExtAStr || DataType == dtExtWStr || DataType == dtExtVarBytes;
}

// The value objects that keep their own null state.
static bool HasValueNull(uint16_t DataType) {
  return IsOraTimeStampType(DataType) || IsOraIntervalType(DataType) || DataType == odtNumber;
}

static void* ReadHandle(const void* Slot) {
  return Marshal::ReadIntPtr(Slot);
}

static void WriteHandle(void* Slot, TSharedObject* Obj) {
  Marshal::WriteIntPtr(Slot, Obj ? Obj->GCHandle() : nullptr);
}

// The record's field data, or fetch-buffer slot, of Field in a record at Rec.
static uint8_t* FieldPlace(void* Rec, TFieldDesc* Field) {
  return static_cast<uint8_t*>(Rec) + Field->Offset();
}

// ---------------------------------------------------------------------------
// Class operations

int TOCIRecordSet::GetBufferSize(TRecordSetClass Cls, uint16_t DataType, int LengthInChars) {
  if (DataType == dtDateTime)
    return OraDateSize;
  if (DataType == odtUndefined)
    return LengthInChars;
  return TCRRecordSet::GetBufferSize(Cls, DataType, LengthInChars);
}

void TOCIRecordSet::GetDateFromBuf(TRecordSetClass Cls, const void* Buf, void* Date, bool HasParent,
                                   TDateFormat Format) {
  if (HasParent) {
    TCRRecordSet::GetDateFromBuf(Cls, Buf, Date, HasParent, Format);
    return;
  }
  const std::span<const uint8_t> Stored(static_cast<const uint8_t*>(Buf), OraDateSize);
  switch (Format) {
  case dfMSecs: {
    double MSecs = InvalidDateMSecs;
    try {
      MSecs = OraDateToMSecs(Stored);
    } catch (const EConvertError&) {
    }
    std::memcpy(Date, &MSecs, sizeof(MSecs));
    break;
  }
  case dfDateTime: {
    TDateTime Value = 0;
    try {
      Value = OraDateToDateTime(Stored);
    } catch (const EConvertError&) {
    }
    std::memcpy(Date, &Value, sizeof(Value));
    break;
  }
  case dfTime: {
    int32_t Time = 0;
    try {
      Time = OraDateToTimeStamp(Stored).Time;
    } catch (const EConvertError&) {
    }
    std::memcpy(Date, &Time, sizeof(Time));
    break;
  }
  case dfDate: {
    int32_t Day = InvalidDateDay;
    try {
      Day = OraDateToTimeStamp(Stored).Date;
    } catch (const EConvertError&) {
    }
    std::memcpy(Date, &Day, sizeof(Day));
    break;
  }
  }
}

void TOCIRecordSet::PutDateToBuf(TRecordSetClass Cls, void* Buf, const void* Date, bool HasParent,
                                 TDateFormat Format) {
  if (HasParent) {
    TCRRecordSet::PutDateToBuf(Cls, Buf, Date, HasParent, Format);
    return;
  }
  const std::span<uint8_t> Stored(static_cast<uint8_t*>(Buf), OraDateSize);
  switch (Format) {
  case dfMSecs: {
    double MSecs;
    std::memcpy(&MSecs, Date, sizeof(MSecs));
    MSecsToOraDate(Stored, MSecs);
    break;
  }
  case dfDateTime: {
    TDateTime Value;
    std::memcpy(&Value, Date, sizeof(Value));
    DateTimeToOraDate(Stored, Value);
    break;
  }
  case dfTime: {
    TTimeStamp Stamp;
    std::memcpy(&Stamp.Time, Date, sizeof(Stamp.Time));
    Stamp.Date = InvalidDateDay;
    DateTimeToOraDate(Stored, TimeStampToDateTimeChecked(Stamp));
    break;
  }
  case dfDate: {
    TTimeStamp Stamp;
    std::memcpy(&Stamp.Date, Date, sizeof(Stamp.Date));
    Stamp.Time = 0;
    DateTimeToOraDate(Stored, TimeStampToDateTimeChecked(Stamp));
    break;
  }
  }
}

// ---------------------------------------------------------------------------
// Preparing and describing

bool TOCIRecordSet::ExtFieldsInfoFromServer() {
  return false;
}

void TOCIRecordSet::SetCommandType() {
  TOCICommand* Command = OCICommand();
  const uint16_t Type = Command->SQLType();
  if (Type == 0 && Command->GetCursorState() == csInactive)
    Command->SetCommandType(ctUnknown);
  else if (Type == QueryStatement)
    Command->SetCommandType(ctCursor);
  else
    Command->SetCommandType(ctStatement);
}

void TOCIRecordSet::InternalPrepare() {
  TCRRecordSet::InternalPrepare();
  SetCommandType();
}

bool TOCIRecordSet::RowsReturn() {
  TOCICommand* Command = OCICommand();
  if (Command->CommandType() != ctUnknown)
    return TCRRecordSet::RowsReturn();
  return Command->RowsReturn();
}

static bool HasCursorParam(TCRCommand* Command) {
  for (int I = 0; I < Command->Params()->Count(); ++I)
    if (Command->Params()->GetItems(I)->GetDataType() == dtCursor)
      return true;
  return false;
}

bool TOCIRecordSet::NeedInitFieldsOnPrepare() {
  return TCRRecordSet::NeedInitFieldsOnPrepare() || HasCursorParam(OCICommand());
}

bool TOCIRecordSet::FieldListDependsOnParams() {
  return OCICommand()->SQLType() == BlockStatement && HasCursorParam(OCICommand());
}

bool TOCIRecordSet::InitFetchCursor() {
  TOCICommand* Command = OCICommand();
  if (!Command->NativeCursor())
    return true;
  if (Command->SQLType() != BlockStatement)
    return Command->SQLType() == QueryStatement;
  // The block's implicit result sets come before its cursor parameters.
  Command->InitResultSets();
  TOraCursor* Cursor = Command->GetNextCursor();
  Command->SetCommandType(Cursor ? ctCursor : ctStatement);
  if (Cursor)
    Command->SetCursor(Cursor);
  return Cursor != nullptr;
}

void TOCIRecordSet::ReleaseFetchCursor() {
  TOCICommand* Command = OCICommand();
  // Moving on to the next result set keeps the block's cursors: the next
  // one is handed to the command after the close.
  if (Command->NativeCursor() || Command->OpenNext())
    return;
  Command->SetCursor(nullptr);
  // A block's cursors are opened again by its next execution.
  for (int I = 0; I < Command->Params()->Count(); ++I) {
    auto* Param = static_cast<TOraParamDesc*>(Command->Params()->GetItems(I));
    if (Param->GetDataType() == dtCursor)
      if (TOraCursor* Cursor = Param->GetAsCursor()) {
        Cursor->FreeCursor();
        Cursor->SetState(csInactive);
      }
  }
  Command->FreeResultSets();
}

void TOCIRecordSet::CreateFieldDescs() {
  TOCICommand* Command = OCICommand();
  TOCIConnection* Connection = OCIConnection();
  const TCursorState OldState = Command->GetCursorState();
  if (OldState == csInactive)
    Command->Prepare();
  // Puts the cursor back as it was: a cursor prepared here is closed.
  auto Restore = ScopeExit([&] {
    if (OldState == csInactive) {
      if (Command->GetCursorState() != csInactive)
        Command->Close();
    } else {
      Command->SetCursorState(OldState);
    }
  });
  FHasConvertedFields = false;
  FHasObjectFields = false;
  const uint16_t Type = Command->SQLType();
  if (Type != QueryStatement && Type != BlockStatement)
    return; // no select list
  const bool OCI8 = Command->FOCICallStyle == OCI80;
  if (!OCI8 && Command->FOCICallStyle != OCI73)
    RaiseError(LoadResString(SOCINotInited));
  if (Command->GetCursorState() < csBound)
    Command->BindParams();
  // Put back before the cursor state: the cursors a block opened here go.
  // A cursor the command was given to fetch from stays its cursor.
  const bool GivenCursor = !Command->NativeCursor();
  auto BackToOwnCursor = ScopeExit([&] {
    if (!GivenCursor)
      ReleaseFetchCursor();
  });
  if (Type == BlockStatement) {
    // A block is described by the select list of the first cursor it opens.
    if (Command->GetCursorState() < csExecuted)
      Command->Exec();
    if (!InitFetchCursor())
      return;
  } else if (OCI8 && Command->GetCursorState() < csExecuted) {
    // The OCI 7.3 style describes a parsed cursor as it is.
    Command->InternalExecute(OCI_DESCRIBE_ONLY, 0);
  }
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  for (int Position = 1;; ++Position) {
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    auto* Field = static_cast<TOCIFieldDesc*>(Desc.get());
    if (!(OCI8 ? DescribeField(Position, Field) : DescribeField7(Position, Field)))
      break;
    Field->SetActualName(Field->Name());
    Field->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
    if (Field->IsConverted())
      FHasConvertedFields = true;
    if (IsObjectDataType(StaticClass(), Field->DataType()))
      FHasObjectFields = true;
    Fields()->Add(std::move(Desc));
    // Objects and arrays show their attributes and items as child fields.
    if ((Field->DataType() == dtObject || Field->DataType() == dtArray) && Field->ObjectType())
      CreateObjectFields(Field->ObjectType(), Field);
  }
}

bool TOCIRecordSet::DescribeField(int Position, TOCIFieldDesc* Field) {
  TOCICommand* Command = OCICommand();
  TOCIConnection* Connection = OCIConnection();
  TOCISvcCtx* SvcCtx = Command->FOCISvcCtx;
  TOCI8API& API = *SvcCtx->OCI8();
  OCIError* Err = SvcCtx->hOCIError();
  OCIStmt* Stmt = static_cast<TOraCursor*>(Command->GetCursor())->GetOCIStmt();
  ub4 Count = 0;
  Connection->Check(
      API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Count, nullptr, OCI_ATTR_PARAM_COUNT, Err));
  if (Count < static_cast<ub4>(Position))
    return false;
  void* Param = nullptr;
  Connection->Check(API.OCIParamGet(Stmt, OCI_HTYPE_STMT, Err, &Param, static_cast<ub4>(Position)));
  auto FreeParam = ScopeExit([&] { API.OCIDescriptorFree(Param, OCI_DTYPE_PARAM); });
  const auto Get = [&](void* Value, ub4 Attr) {
    Connection->Check(API.OCIAttrGet1(Param, OCI_DTYPE_PARAM, Value, nullptr, Attr, Err));
  };

  void* NameText = nullptr;
  ub4 NameSize = 0;
  Connection->Check(
      API.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &NameText, &NameSize, OCI_ATTR_NAME, Err));
  Field->SetName(OCIBufferToStringLen(NameText, NameSize, SvcCtx->UnicodeEnv()));
  Field->SetActualFieldNo(Position);

  ub2 OraType = 0;
  Get(&OraType, OCI_ATTR_DATA_TYPE);
  bool National = false;
  if (OraType == SQLT_CHR || OraType == SQLT_AFC || OraType == SQLT_CLOB) {
    ub1 Form = 0;
    Get(&Form, OCI_ATTR_CHARSET_FORM);
    National = Form == SQLCS_NCHAR;
  }
  int DBLength = 0;
  int DBScale = 0;
  bool CharUsed = false;
  bool Floating = false;
  uint16_t ObjectDataType = 0;
  switch (OraType) {
  case SQLT_NUM: {
    sb2 Precision = 0;
    sb1 Scale = 0;
    Get(&Precision, OCI_ATTR_PRECISION);
    Get(&Scale, OCI_ATTR_SCALE);
    DBLength = Precision;
    DBScale = Scale;
    if (Scale == -127 && Precision >= 1) // FLOAT(p): binary digits to decimal
      DBLength = static_cast<int>(std::ceil(Precision * 0.30103));
    if (DBLength == 0) {
      DBLength = 39;
      if (DBScale < 1)
        DBScale = 39;
      Floating = true;
    }
    DBScale = std::abs(DBScale);
    break;
  }
  case SQLT_CHR:
  case SQLT_AFC:
    if (SvcCtx->Home()->OCIVersion() >= 9000) {
      ub2 Chars = 0;
      Get(&Chars, OCI_ATTR_CHAR_SIZE);
      DBLength = Chars;
      CharUsed = Chars >= 1;
    } else {
      ub2 Size = 0;
      Get(&Size, OCI_ATTR_DATA_SIZE);
      DBLength = Size;
    }
    break;
  case SQLT_TIMESTAMP:
  case SQLT_TIMESTAMP_TZ:
  case SQLT_TIMESTAMP_LTZ: {
    ub1 Fraction = 0;
    Get(&Fraction, OCI_ATTR_FSPRECISION);
    DBScale = Fraction;
    break;
  }
  case SQLT_INTERVAL_YM:
  case SQLT_INTERVAL_DS: {
    sb2 Precision = 0;
    Get(&Precision, OCI_ATTR_PRECISION);
    DBLength = Precision;
    if (OraType == SQLT_INTERVAL_DS) {
      sb1 Scale = 0;
      Get(&Scale, OCI_ATTR_SCALE);
      DBScale = Scale;
    }
    break;
  }
  case SQLT_NTY:
  case SQLT_REF:
    ObjectDataType = DescribeObjectColumn(Param, Field);
    break;
  default: {
    ub2 Size = 0;
    Get(&Size, OCI_ATTR_DATA_SIZE);
    DBLength = Size;
    break;
  }
  }

  const uint16_t DBType = TOraConverterManager::GetDBType(OraType, ObjectDataType, National);
  Field->SetDBType(DBType);
  Field->SetDBLength(DBLength);
  Field->SetDBScale(DBScale);
  uint16_t DataType = 0;
  uint16_t SubDataType = 0;
  int Length = 0;
  int Scale = 0;
  bool Fixed = false;
  DetectFieldType(Field->Name(), DBType, DBLength, DBScale, ObjectDataType, CharUsed, Floating,
                  DataType, SubDataType, Length, Scale, Fixed);
  Field->SetDataType(DataType);
  Field->SetSubDataType(SubDataType);
  Field->SetLength(static_cast<uint16_t>(Length));
  Field->SetScale(static_cast<uint16_t>(Scale));
  Field->SetFixed(Fixed);
  Field->SetSize(DataClass()->GetBufferSize(DataType, Length));

  ub1 Nullable = 0;
  Get(&Nullable, OCI_ATTR_IS_NULL);
  Field->SetRequired(Nullable == 0 && CompareText(Field->Name(), u"ROWID") != 0);
  return true;
}

bool TOCIRecordSet::DescribeField7(int Position, TOCIFieldDesc* Field) {
  TOCICommand* Command = OCICommand();
  TOCIConnection* Connection = OCIConnection();
  TOCI7API& API = Command->API7();
  TCDA* Cda = static_cast<TOraCursor*>(Command->GetCursor())->GetCDA();
  sb4 DBSize = 0;
  sb2 DBType = 0;
  // The name's buffer keeps a byte for a terminator the call does not
  // write.
  sb1 Name[51] = {};
  sb4 NameLength = 50;
  sb4 DisplaySize = 0;
  sb2 Precision = 0;
  sb2 Scale = 0;
  sb2 NullOk = 0;
  const sword Status = API.odescr(Cda, static_cast<sword>(Position), &DBSize, &DBType, Name,
                                  &NameLength, &DisplaySize, &Precision, &Scale, &NullOk);
  if (Status == OCI7_VAR_NOT_IN_LIST)
    return false;
  Command->Check(Status);
  Field->SetName(AnsiToString(std::string_view(
      reinterpret_cast<const char*>(Name), static_cast<size_t>(std::clamp(NameLength, 0, 50)))));
  Field->SetActualFieldNo(Position);
  uint16_t DataType = 0;
  uint16_t SubDataType = 0;
  int Length = 0;
  int FieldScale = 0;
  int DBLength = DBSize; // the catalogue's length: the NUMBER's precision
  const bool AsText = Command->FieldsAsString();
  switch (DBType) {
  case SQLT_CHR:
  case SQLT_AFC:
    if (DBSize >= 256 && !LongStrings()) {
      DataType = dtMemo;
      SubDataType = dtAStr;
    } else {
      DataType = DBSize < 32 || FlatBuffers() ? dtAStr : dtExtAStr;
    }
    if (DBType == SQLT_AFC) {
      SubDataType = odtCharFixed;
      Field->SetFixed(true);
    }
    Length = DBSize;
    break;
  case SQLT_NUM:
    if (Precision == 0) {
      Precision = 39;
      if (Scale < 1)
        Scale = 39;
      SubDataType = odtNumberNoPrecision;
    } else {
      SubDataType = odtNumber;
    }
    Length = Precision;
    DBLength = Precision;
    FieldScale = std::abs(Scale);
    if (AsText || Command->NumberAsString()) {
      // Room for the sign and the decimal point, which the digits alone
      // would cut off the text of a negative fraction.
      DataType = dtAStr;
      Length = Precision + 2;
    } else if (Connection->EnableIntegers() && Scale == 0 &&
               Precision <= Command->GetIntegerPrecision()) {
      DataType = dtInt32;
    } else {
      DataType = dtFloat;
    }
    break;
  case SQLT_LNG:
    DataType = dtMemo;
    break;
  case SQLT_LBI:
    DataType = dtBlob;
    break;
  case SQLT_RID:
    DataType = dtAStr;
    SubDataType = odtRowID;
    Length = 18;
    break;
  case SQLT_DAT:
    if (AsText) {
      const String Format = UpperCase(Connection->GetNlsParam(nlsDateFormat));
      DataType = dtAStr;
      Length = static_cast<int>(Format.size());
      if (Format.find(u"MONTH") != String::npos)
        Length += 7;
      if (Format.find(u"DAY") != String::npos)
        Length += 9;
    } else {
      DataType = dtDateTime;
    }
    break;
  case SQLT_BIN:
    if (AsText || Command->RawAsString()) {
      DataType = dtAStr;
      Length = 2 * DBSize;
    } else {
      DataType = dtVarBytes;
      Length = DBSize;
    }
    break;
  case SQLT_OSL:
    DataType = odtLabel;
    Length = DBSize;
    break;
  default:
    RaiseError(LoadResString(SDataTypeNotSupported));
  }
  Field->SetDBType(TOraConverterManager::GetDBType(static_cast<uint16_t>(DBType), 0, false));
  Field->SetDBLength(DBLength);
  Field->SetDBScale(FieldScale);
  Field->SetDataType(DataType);
  Field->SetSubDataType(SubDataType);
  Field->SetLength(static_cast<uint16_t>(Length));
  Field->SetScale(static_cast<uint16_t>(FieldScale));
  Field->SetSize(DataType == odtLabel ? DBSize : DataClass()->GetBufferSize(DataType, Length));
  Field->SetRequired(NullOk == 0);
  return true;
}

void TOCIRecordSet::DetectFieldType(const String& FieldName, uint16_t DBType, int DBLength,
                                    int DBScale, uint16_t ObjectDataType, bool CharUsed,
                                    bool IsNumberFloating, uint16_t& DataType,
                                    uint16_t& SubDataType, int& Length, int& Scale, bool& Fixed) {
  TOCICommand* Command = OCICommand();
  TOCIConnection* Connection = OCIConnection();
  SubDataType = MapFieldDataType(DBType);
  Fixed = DBType == oraChar || DBType == oraNChar;
  Length = 0;
  Scale = 0;
  if (IsNumberFloating)
    SubDataType = odtNumberNoPrecision;

  const TOCISvcCtx* SvcCtx = Connection->GetOCISvcCtx();
  const int ClientVersion = SvcCtx ? SvcCtx->Home()->OCIVersion() : 0;
  // A mapping rule names the type to fetch into through its converter.
  if (TFetchConverter* Converter = GetMapFetchConverter(FieldName, DBType, DBLength, DBScale))
    DataType = Converter->InternalDataType();
  else
    DataType = OraTypeToDataType(DBType, DBLength, LongStrings(), ObjectDataType, DBScale,
                                 Command->GetTypeMapOptions(), ClientVersion);

  if (DataType == dtWStr || DataType == dtWideMemo) {
    switch (SubDataType) {
    case dtAStr:
      SubDataType = dtWStr;
      break;
    case odtCharFixed:
      SubDataType = odtCharFixedWide;
      break;
    case odtNCharFixed:
      SubDataType = odtNCharFixedWide;
      break;
    case odtNVarchar:
      SubDataType = odtNVarcharWide;
      break;
    default:
      break;
    }
  }
  if (DBType == oraNChar || DBType == oraNVarchar2 || DBType == oraNClob) {
    if (DataType == dtAStr) {
      if (SubDataType == dtAStr)
        SubDataType = odtNVarchar;
      else if (SubDataType == odtCharFixed)
        SubDataType = odtNCharFixed;
    } else if (DataType == dtWStr) {
      if (SubDataType == dtWStr)
        SubDataType = odtNVarcharWide;
      else if (SubDataType == odtCharFixedWide)
        SubDataType = odtNCharFixedWide;
    } else if ((DataType == dtMemo || DataType == dtWideMemo || DataType == odtClob ||
                DataType == odtClobWide) &&
               (SubDataType == odtClob || SubDataType == odtClobWide)) {
      SubDataType = odtNClob;
    }
  }

  const bool TextData = DataType >= dtAStr && DataType <= dtExtWStr;
  if (IsTextSubType(SubDataType)) {
    Length = DBLength;
    if (CharUsed && IsAnsiSubType(SubDataType) && Connection->CharLength() > 1)
      Length = DBLength * Connection->CharLength();
    if (Connection->ConvertEOL())
      Length = Length * 3 / 2;
  } else if (SubDataType == odtNumber || SubDataType == odtNumberNoPrecision ||
             SubDataType == odtBinaryFloat || SubDataType == odtBinaryDouble) {
    if (SubDataType == odtBinaryFloat || SubDataType == odtBinaryDouble) {
      Length = 38;
      Scale = 127;
    } else {
      Length = DBLength;
      Scale = DBScale;
    }
    if (DataType == dtAStr)
      Length = DBLength == 0 ? 132 : DBScale < 40 ? DBLength + 2 : DBScale + 2;
    else if (DataType == dtBCD) {
      Length = std::min(Length, 18);
      if (Scale >= 5)
        Scale = 4;
    } else if (DataType == dtFMTBCD) {
      Length = std::min(Length, 32);
      Scale = std::min(Scale, Length);
    }
  } else if (SubDataType == dtDateTime) {
    if (TextData)
      Length = DateFormatDisplayLength(nlsDateFormat);
  } else if (SubDataType == dtVarBytes || SubDataType == dtExtVarBytes) {
    Length = DataType == dtAStr || DataType == dtWStr ? 2 * DBLength : DBLength;
  } else if (SubDataType == odtRowID) {
    Length = 18;
  } else if (SubDataType == odtURowID) {
    Length = DBLength < 5 ? 18 : static_cast<int>(std::ceil(DBLength * 1.34));
  } else if (IsOraTimeStampType(SubDataType) || IsOraIntervalType(SubDataType)) {
    if (!TextData) {
      Length = DBLength;
      if (SubDataType != odtIntervalYM)
        Scale = DBScale;
    } else if (SubDataType == odtTimeStampWithTZ) {
      Length = DateFormatDisplayLength(nlsTimeStampTZFormat);
    } else if (IsOraTimeStampType(SubDataType)) {
      Length = DateFormatDisplayLength(nlsTimeStampFormat);
    } else if (SubDataType == odtIntervalYM) {
      Length = DBLength + 4;
    } else {
      Length = DBLength + DBScale + 11;
    }
  }
  if (!FlatBuffers() && Length > 31) {
    if (DataType == dtAStr)
      DataType = dtExtAStr;
    else if (DataType == dtWStr)
      DataType = dtExtWStr;
    else if (DataType == dtVarBytes)
      DataType = dtExtVarBytes;
  }
}

int TOCIRecordSet::DateFormatDisplayLength(TNlsParamType Format) {
  String Value = OCIConnection()->NlsParam(Format).Value;
  if (Value.empty())
    // The server's defaults for a session that told none.
    Value = Format == nlsDateFormat        ? u"DD-MON-RR"
            : Format == nlsTimeStampFormat ? u"DD-MON-RR HH.MI.SSXFF AM"
                                           : u"DD-MON-RR HH.MI.SSXFF AM TZR";
  const String Upper = UpperCase(Value);
  const auto Has = [&](const char16_t* Part) { return Upper.find(Part) != String::npos; };
  int Length = static_cast<int>(Upper.size());
  if (Has(u"MONTH"))
    Length += 7;
  else if (Has(u"MON"))
    Length += 3;
  if (Has(u"DAY"))
    Length += 9;
  else if (Has(u"DY"))
    Length += 3;
  if (Has(u"DDSPTH"))
    Length += 14;
  if (Format != nlsDateFormat && Has(u"SSXFF"))
    Length += 4;
  return Length;
}

// ---------------------------------------------------------------------------
// Executing and fetching

void TOCIRecordSet::ExecFetch(bool DisableInitFields) {
  TOCICommand* Command = OCICommand();
  // A scrollable cursor's window starts before its first row.
  FFetchStart = FFetchEnd = 0;
  FFetchAbsolute = false;
  // A failed open takes back the preparation it made for itself, so that a
  // repetition after a reconnect prepares on the new session: the open's
  // clean-up then unprepares the statement, and frees the rows before the
  // fields that describe them.
  const bool PreparesItself = Command->GetCursorState() != csExecuted && !Prepared();
  if (PreparesItself)
    Prepare();
  auto Unprepare = ScopeExit([&] {
    if (PreparesItself)
      FPrepared = false;
  });
  // A block may hand back implicit result sets, known once it ran (its
  // execution raises SNotRows without one).
  if (!RowsReturn() && Command->SQLType() != BlockStatement)
    throw EDatabaseError(LoadResString(SNotRows));
  if (Command->NonBlocking()) {
    ExecFetchInBackground(DisableInitFields);
    Unprepare.Release();
    return;
  }
  FInExecFetch = true;
  auto Done = ScopeFinally([&] { FInExecFetch = false; });
  // The next result set of a block has a select list of its own.
  if (Command->OpenNext() && !Command->NativeCursor())
    FForceInitFieldsOnFetch = FFieldsOfNextResult = true;
  TCRRecordSet::ExecFetch(DisableInitFields);
  Unprepare.Release();
}

void TOCIRecordSet::ExecCommand(int Iters, int Offset) {
  // A cursor the command was given is open already: executing it again
  // would fetch its first rows into no buffer.
  if (FInExecFetch && !OCICommand()->NativeCursor() && OCICommand()->GetCursorState() >= csExecuted)
    return;
  if (OnFetchWorker())
    ExecuteOnWorker(Iters, Offset);
  else
    TCRRecordSet::ExecCommand(Iters, Offset);
  // The rows are fetched on this thread: a background execution ends first.
  OCICommand()->WaitExecuting();
  // Opening a block fetches from the cursor it opened.
  if (FInExecFetch && OCICommand()->SQLType() == BlockStatement && !InitFetchCursor())
    throw EDatabaseError(LoadResString(SNotRows));
}

void TOCIRecordSet::Reopen() {
  if (IsFullReopen() && OCICommand()->SQLType() == 0 && OCICommand()->CommandType() == ctUnknown)
    throw EDatabaseError(LoadResString(SReopenNotAllowed));
  FinishBackground(/*Break=*/true, /*Quiet=*/false);
  TCRRecordSet::Reopen();
}

void TOCIRecordSet::InternalClose() {
  FinishBackground(/*Break=*/true, /*Quiet=*/true);
  TOCICommand* Command = OCICommand();
  ReleaseFetchCursor();
  if (Command->GetCursorState() > csPrepared && !Command->OpenNext())
    Command->SetCursorState(csPrepared);
  // The block opens on its first result set again.
  if (FFieldsOfNextResult && !Command->OpenNext()) {
    FForceInitFieldsOnFetch = true;
    FFieldsOfNextResult = false;
  }
  TCRRecordSet::InternalClose();
  if (!Prepared())
    InternalUnPrepare();
}

void TOCIRecordSet::InternalUnPrepare() {
  if (!OCICommand()->OpenNext())
    TCRRecordSet::InternalUnPrepare();
}

void TOCIRecordSet::Disconnect() {
  if (HasBlobFields()) {
    const auto DropLocators = [this](PItemHeader Item) {
      void* Rec = TBlockManager::GetRecordPtr(Item);
      for (int I = 0; I < Fields()->Count(); ++I) {
        TFieldDesc* Field = Fields()->Items(I);
        if (Field->FieldDescKind() == fdkData && !Field->HasParent() &&
            IsOraLobType(Field->DataType()))
          if (auto* Lob = static_cast<TOraLob*>(GetObjectFromBuf(FieldPlace(Rec, Field))))
            Lob->Disconnect();
      }
    };
    for (PItemHeader Item = GetFirstItem(); Item; Item = Item->Next) {
      DropLocators(Item);
      if (Item->Rollback)
        DropLocators(Item->Rollback);
    }
  }
  TCRRecordSet::Disconnect();
}

void TOCIRecordSet::DetectIdentityField() {
  TCRRecordSet::DetectIdentityField(); // clears what the last describe found
  SetIdentityField(nullptr);
  TCRTableInfo* Table = UpdatingTableInfo();
  if (!Table)
    return;
  for (int I = 0; I < Fields()->Count(); ++I) {
    auto* Field = static_cast<TCRFieldDesc*>(Fields()->Items(I));
    if (CompareText(Field->ActualName(), u"ROWID") == 0 && Field->TableInfo() == Table) {
      SetIdentityField(Field);
      return;
    }
  }
}

bool TOCIRecordSet::NeedUnPrepareAfterFetch() {
  return FAutoClose;
}

void TOCIRecordSet::FetchAll() {
  TOCICommand* Command = OCICommand();
  // One worker at a time on the statement: the first block comes first, and
  // its end may start the FetchAll itself.
  if (TExecThread* First = hExecFetchThread; First && !OnFetchWorker()) {
    First->WaitRun(INFINITE);
    FinishExecThread(First);
  }
  if (hFetchAllThread)
    return;
  const TCursorState State = Command->GetCursorState();
  if (State == csInactive || State >= csFetchingAll)
    return;
  // A scrollable cursor learns its row count and keeps its window.
  if (ScrollableFetch()) {
    ScrollToEnd();
    return;
  }
  Command->SetCursorState(State > csExecuteFetchAll ? csFetchingAll : csExecuteFetchAll);
  FWaitForFetchBreak = false;
  if (Command->NonBlocking() && !OnFetchWorker()) {
    FetchAllInBackground();
    return;
  }
  FetchAllLoop();
}

void TOCIRecordSet::FetchAllLoop() {
  TOCICommand* Command = OCICommand();
  auto Guard = WorkerLock();
  FFetching = true;
  const Variant Configured = FetchRows();
  auto Restore = ScopeExit([&] {
    FFetching = false;
    if (!(FetchRows() == Configured))
      SetProp(prFetchRows, Configured); // frees the fetch buffer sized for the larger blocks
  });
  // A loop that fails leaves no cursor to fetch from on demand.
  auto Inactive = ScopeExit([&] { Command->SetCursorState(csInactive); });
  FLastRowsObtained = 0;
  for (;;) {
    // A stop asked from the main thread ends the loop between blocks.
    if (FWaitForFetchBreak) {
      Command->SetCursorState(csFetching);
      break;
    }
    const int Rows = BlockItemCount();
    // A full block doubles the next one; the buffer follows the new size.
    if (!UniDirectional() && !SmartFetchActive() && Rows < MaxFetchAllRows &&
        FLastRowsObtained == Rows)
      SetProp(prFetchRows, Variant(std::min(Rows * 2, MaxFetchAllRows)));
    if (!Fetch(false))
      break;
    YieldWorkerLock(Guard); // the main thread reads the rows between blocks
  }
  Inactive.Release();
}

int TOCIRecordSet::IndicatorOffsetOf(const TFieldDesc* Field) const {
  return DataSize() + 2 * (Field->FieldNo() - 1);
}

int16_t* TOCIRecordSet::IndicatorOf(TFieldDesc* Field, void* RecBuf) {
  return reinterpret_cast<int16_t*>(static_cast<uint8_t*>(RecBuf) + IndicatorOffsetOf(Field));
}

static bool NeedsFetchSlot(const TOCIFieldDesc* Field) {
  if (Field->HasParent() || Field->FieldDescKind() != fdkData || Field->ActualFieldNo() < 0)
    return false;
  if (Field->DataType() == dtSQLTimeStamp)
    return Field->SubDataType() != 0;
  return Field->IsComplex() || Field->IsConverted();
}

// The bytes of a field's slot; HoldsPointer: the slot holds a pointer (a
// locator, a descriptor, a handle) and keeps a pointer's alignment.
static int SlotSize(const TOCIFieldDesc* Field, bool& HoldsPointer) {
  const uint16_t DataType = Field->DataType();
  const int Length = Field->Length();
  HoldsPointer = false;
  switch (DataType) {
  case dtExtAStr:
  case dtMemo:
    if (!Field->IsBlobSubType())
      return Length + 1;
    break;
  case dtExtWStr:
  case dtWideMemo:
    if (!Field->IsBlobSubType())
      return 2 * Length + 2;
    break;
  case dtInt64:
  case dtUInt64:
  case dtBCD:
  case dtFMTBCD:
  case odtNumber:
    return OraNumberSize;
  case dtSQLTimeStamp:
    HoldsPointer = true;
    return 2 * SizeOfIntPtr; // descriptor pointer, then the value object
  case dtExtVarBytes:
    return Length + 2;
  default:
    break;
  }
  HoldsPointer = true;
  return SizeOfIntPtr;
}

static int AlignToPointer(int Size) {
  return (Size + SizeOfIntPtr - 1) / SizeOfIntPtr * SizeOfIntPtr;
}

void TOCIRecordSet::LayoutFetchBuffer() {
  FBufferedFields.clear();
  int Size = 0;
  for (int I = 0; I < Fields()->Count(); ++I) {
    auto* Field = static_cast<TOCIFieldDesc*>(Fields()->Items(I));
    if (!NeedsFetchSlot(Field)) {
      Field->SetFetchBufferOffset(-1);
      continue;
    }
    bool HoldsPointer = false;
    const int Bytes = SlotSize(Field, HoldsPointer);
    if (HoldsPointer)
      Size = AlignToPointer(Size);
    Field->SetFetchBufferOffset(Size);
    Size += Bytes;
    Size += Size & 1;
    FBufferedFields.push_back(Field);
  }
  // Every row's slot starts aligned.
  FFetchBufferSize = AlignToPointer(Size);
}

void TOCIRecordSet::AllocFetchBuffer() {
  FreeFetchBuffer();
  LayoutFetchBuffer();
  if (FBufferedFields.empty())
    return;
  FFetchBufferRows = BlockItemCount();
  const NativeInt Bytes = NativeInt(FFetchBufferSize) * FFetchBufferRows;
  FFetchBuffer = Marshal::AllocHGlobal(Bytes);
  std::memset(FFetchBuffer, 0, static_cast<size_t>(Bytes));
  // SQL time stamps arrive in time-stamp descriptors of values of their own.
  TOCISvcCtx* SvcCtx = OCIConnection()->GetOCISvcCtx();
  for (TOCIFieldDesc* Field : FBufferedFields) {
    if (Field->DataType() != dtSQLTimeStamp)
      continue;
    for (int Row = 0; Row < FFetchBufferRows; ++Row) {
      uint8_t* Slot =
          static_cast<uint8_t*>(FFetchBuffer) + Row * FFetchBufferSize + Field->FetchBufferOffset();
      auto* Value = new TOraTimeStamp(SvcCtx, dtSQLTimeStamp);
      Value->SetPrecision(static_cast<uint8_t>(Field->Scale()));
      Marshal::WriteIntPtr(Slot + SizeOfIntPtr, Value);
      Marshal::WriteIntPtr(Slot, Value->GetOCIDateTime());
    }
  }
}

void TOCIRecordSet::FreeFetchBuffer() {
  if (FFetchBuffer) {
    for (TOCIFieldDesc* Field : FBufferedFields) {
      if (Field->DataType() != dtSQLTimeStamp)
        continue;
      for (int Row = 0; Row < FFetchBufferRows; ++Row) {
        uint8_t* Slot = static_cast<uint8_t*>(FFetchBuffer) + Row * FFetchBufferSize +
                        Field->FetchBufferOffset();
        if (auto* Value = static_cast<TOraTimeStamp*>(ReadHandle(Slot + SizeOfIntPtr)))
          Value->Free();
      }
    }
  }
  FFetchBufferRows = 0;
  TCRRecordSet::FreeFetchBuffer();
}

void TOCIRecordSet::InitBlock(PBlockHeader Block) {
  TBlockManager* Man = BlockMan();
  // The fetch writes every field and indicator of the rows it brings; the
  // other areas start empty (smart fetch marks its records itself).
  for (int I = 0; I < Block->ItemCount; ++I) {
    void* Rec = TBlockManager::GetRecordPtr(Man->BlockItem(Block, I));
    if (SmartFetchActive())
      InitRecord(Rec);
    else
      std::memset(Rec, 0, static_cast<size_t>(Man->RecordSize));
  }
  if (!HasComplexFields() && !FHasConvertedFields)
    return;
  // The complex fields that need more than those zeros: a heap value's
  // place is already empty unless smart fetch initialised the record.
  std::vector<TOCIFieldDesc*> Prepared;
  for (TOCIFieldDesc* Field : FBufferedFields)
    if (Field->IsComplex() && (!IsHeapValue(Field->DataType()) || SmartFetchActive()))
      Prepared.push_back(Field);
  if (Prepared.empty())
    return;
  for (int I = 0; I < Block->ItemCount; ++I) {
    void* Rec = TBlockManager::GetRecordPtr(Man->BlockItem(Block, I));
    uint8_t* SlotRow =
        FFetchBuffer ? static_cast<uint8_t*>(FFetchBuffer) + I * FFetchBufferSize : nullptr;
    for (TOCIFieldDesc* Field : Prepared) {
      uint8_t* Slot = SlotRow + Field->FetchBufferOffset();
      const uint16_t DataType = Field->DataType();
      if (IsHeapValue(DataType)) { // no value object: the place starts empty
        Marshal::WriteIntPtr(FieldPlace(Rec, Field), nullptr);
        continue;
      }
      CreateComplexField(Rec, Field);
      TSharedObject* Obj = GetObjectFromBuf(FieldPlace(Rec, Field));
      if (IsOraLobType(DataType)) {
        Marshal::WriteIntPtr(Slot, static_cast<TOraLob*>(Obj)->GetOCILobLocator());
      } else if (IsOraTimeStampType(DataType)) {
        Marshal::WriteIntPtr(Slot, static_cast<TOraTimeStamp*>(Obj)->GetOCIDateTime());
      } else if (IsOraIntervalType(DataType)) {
        Marshal::WriteIntPtr(Slot, static_cast<TOraInterval*>(Obj)->GetOCIInterval());
      } else if (IsObjectValueKind(DataType)) {
        Marshal::WriteIntPtr(Slot, ObjectDefineCell(Obj));
      } else if ((DataType == dtMemo || DataType == dtWideMemo) && !Field->IsBlobSubType()) {
        std::memset(Slot, 0, DataType == dtMemo ? 1 : 2);
      }
    }
  }
}

void TOCIRecordSet::FetchBlock(PBlockHeader Block, bool FetchBack, int& RowsObtained) {
  RowsObtained = 0;
  TOCICommand* Command = OCICommand();
  if (FetchBack || Command->GetCursorState() < csBound)
    return;
  TBlockManager* Man = BlockMan();
  const int ItemSize = SizeOfItemHeader + Man->RecordSize;
  auto* First = static_cast<uint8_t*>(TBlockManager::GetRecordPtr(Man->BlockItem(Block, 0)));
  const bool RowByRow = PieceFetch();
  for (int I = 0; I < Fields()->Count() && !RowByRow; ++I) {
    auto* Field = static_cast<TOCIFieldDesc*>(Fields()->Items(I));
    if (Field->HasParent() || Field->FieldDescKind() != fdkData || Field->ActualFieldNo() < 0)
      continue;
    if (IsLongField(Field)) {
      // LONG and LONG RAW arrive in pieces through a callback.
      DefineLongField(Field);
      continue;
    }
    int16_t* Indicator = IndicatorOf(Field, First);
    if (Field->FetchBufferOffset() >= 0)
      Command->DefineData(Field, static_cast<uint8_t*>(FFetchBuffer) + Field->FetchBufferOffset(),
                          0, ItemSize, FFetchBufferSize, nullptr, Indicator);
    else
      Command->DefineData(Field, First + Field->Offset(), 0, ItemSize, ItemSize, nullptr,
                          Indicator);
  }
  FFillingBlock = Block;
  auto Filled = ScopeExit([&] { FFillingBlock = nullptr; });
  int Rows = 0;
  {
    // The block is not linked yet: the main thread may read the rows held
    // while the server answers.
    auto Unlocked = ReleaseWorkerLock();
    Rows = RowByRow ? FetchRowsPiecewise(Block)
                    : Command->InternalFetch(Block->ItemCount, FScrollOrientation, FScrollOffset);
  }
  RowsObtained = std::max(Rows, 0);
  FinishLongFields(Block, RowsObtained);
  // The slots past the rows that came hold values nobody will read.
  for (int I = RowsObtained; I < Block->ItemCount; ++I)
    FreeComplexFields(TBlockManager::GetRecordPtr(Man->BlockItem(Block, I)), /*WithBlob=*/true);
}

void TOCIRecordSet::ReadFetchedLob(TOraLob& Lob, bool IsFile, PPieceHeader& Scratch) {
  TOCICommand* Command = OCICommand();
  Lob.SetNeedReadLob(true);
  if (FDeferredLobRead || !Command->CacheLobs())
    return; // read on first use
  if (IsFile) {
    Lob.CheckValue();
    return;
  }
  if (!Scratch)
    TCRBlobData::AllocPiece(Scratch, DefaultPieceSize);
  // Each read is a call of the fetch, bounded as the fetch's own are, and
  // a lost link is the fetching component's.
  Lob.ReadLob(
      Scratch, Command->PrefetchLobSize(), /*GrowPieces=*/true,
      [Command](const std::function<sword()>& Call) { return Command->RunWatched(Call); },
      Command->Component());
}

void TOCIRecordSet::DecryptRecords(PItemHeader First, PItemHeader Last) {
  FDecryptFirst = First;
  FDecryptLast = Last;
}

void TOCIRecordSet::ProcessFetchedBlock(PBlockHeader Block, bool /*FetchBack*/) {
  CompleteFetchedValues(Block);
  // Encrypted values are decrypted once whole.
  const PItemHeader First = std::exchange(FDecryptFirst, nullptr);
  const PItemHeader Last = std::exchange(FDecryptLast, nullptr);
  TCRRecordSet::DecryptRecords(First, Last);
}

void TOCIRecordSet::CompleteFetchedValues(PBlockHeader Block) {
  const int Rows = FLastRowsObtained;
  TBlockManager* Man = BlockMan();
  PPieceHeader Scratch = nullptr;
  auto FreeScratch = ScopeExit([&] {
    if (Scratch)
      Marshal::FreeHGlobal(Scratch);
  });
  std::vector<TOCIFieldDesc*> FixedText;
  for (int I = 0; I < Fields()->Count(); ++I) {
    auto* Field = static_cast<TOCIFieldDesc*>(Fields()->Items(I));
    const uint16_t Sub = Field->SubDataType();
    if (Field->FetchBufferOffset() < 0 && Field->FieldDescKind() == fdkData &&
        !Field->HasParent() &&
        ((Field->DataType() == dtAStr && (Sub == odtCharFixed || Sub == odtNCharFixed)) ||
         (Field->DataType() == dtWStr && (Sub == odtCharFixedWide || Sub == odtNCharFixedWide))))
      FixedText.push_back(Field);
  }
  if (FixedText.empty() && FBufferedFields.empty())
    return;
  TStringHeap* Heap = StringHeap();
  TObjectPtr<TOraNumber> Converter;
  for (int Row = 0; Row < Rows; ++Row) {
    void* Rec = TBlockManager::GetRecordPtr(Man->BlockItem(Block, Row));
    for (TOCIFieldDesc* Field : FixedText) {
      uint8_t* Data = FieldPlace(Rec, Field);
      if (Field->DataType() == dtAStr)
        Data[Field->Length()] = 0;
      else
        std::memset(Data + 2 * Field->Length(), 0, 2);
    }
    if (!FFetchBuffer)
      continue;
    uint8_t* SlotRow = static_cast<uint8_t*>(FFetchBuffer) + Row * FFetchBufferSize;
    for (TOCIFieldDesc* Field : FBufferedFields) {
      uint8_t* Slot = SlotRow + Field->FetchBufferOffset();
      uint8_t* Place = FieldPlace(Rec, Field);
      const int16_t Indicator = *IndicatorOf(Field, Rec);
      const bool Null = Indicator == -1;
      const uint16_t Sub = Field->SubDataType();
      switch (Field->DataType()) {
      case dtExtAStr:
        if (!Null) {
          const bool Fixed = Sub == odtCharFixed || Sub == odtNCharFixed;
          Marshal::WriteIntPtr(Place, Heap->AllocStr(reinterpret_cast<const char*>(Slot),
                                                     Fixed && TrimFixedChar(),
                                                     Fixed ? Field->Length() : -1));
        }
        break;
      case dtExtWStr:
        if (!Null) {
          const bool Fixed = Sub == odtCharFixedWide || Sub == odtNCharFixedWide;
          Marshal::WriteIntPtr(Place, Heap->AllocWideStr(reinterpret_cast<const Char*>(Slot),
                                                         Fixed && TrimFixedChar(),
                                                         Fixed ? Field->Length() : -1));
        }
        break;
      case dtExtVarBytes:
        if (!Null) {
          uint16_t Count;
          std::memcpy(&Count, Slot, 2);
          void* Copy = Heap->NewBuf(Count + 2);
          std::memcpy(Copy, Slot, Count + 2u);
          Marshal::WriteIntPtr(Place, Copy);
        }
        break;
      case dtInt64:
      case dtUInt64:
      case dtBCD:
      case dtFMTBCD: {
        if (Null)
          break;
        if (Field->DataType() == dtInt64 || Field->DataType() == dtUInt64) {
          // The slot is an OCINumber: its count byte, then the NUMBER's bytes
          // (what a local TOraNumber reads, without the copy into one).
          const int64_t Stored = TOCINumber::ToInt(Slot + 1, Slot[0], 8, OCI_NUMBER_SIGNED);
          std::memcpy(Place, &Stored, sizeof(Stored));
          break;
        }
        if (!Converter) // one for the block: each value overwrites it
          Converter.reset(new TOraNumber());
        TOraNumber* Number = Converter.get();
        OCINumber Value;
        std::memcpy(&Value, Slot, OraNumberSize);
        Number->SetOCINumber(Value);
        if (Field->DataType() == dtBCD) {
          // BCD keeps the value times 10 000 in 64 bits.
          const double Scaled = std::round(Number->AsFloat() * 10000.0);
          const int64_t Stored = static_cast<int64_t>(Scaled);
          std::memcpy(Place, &Stored, sizeof(Stored));
        } else {
          const TBcd Bcd = Number->AsBCD();
          std::memcpy(Place, &Bcd, sizeof(Bcd));
        }
        break;
      }
      case dtSQLTimeStamp: {
        auto* Value = static_cast<TOraTimeStamp*>(ReadHandle(Slot + SizeOfIntPtr));
        Value->SetIsNull(Null);
        const TSQLTimeStamp Stamp = OraTimeStampToSQLTimeStamp(*Value);
        std::memcpy(Place, &Stamp, sizeof(Stamp));
        break;
      }
      case dtMemo:
      case dtWideMemo: {
        TBlob* Blob = GetBlob(Field, Rec);
        if (Null)
          break;
        const bool Wide = Field->DataType() == dtWideMemo;
        const size_t Units = Wide ? WideStrLength(reinterpret_cast<const Char*>(Slot))
                                  : std::strlen(reinterpret_cast<const char*>(Slot));
        if (Units > 0)
          Blob->GetData()->Write(0, static_cast<uint32_t>(Units * (Wide ? 2 : 1)), Slot);
        break;
      }
      case odtBlob:
      case odtClob:
      case odtClobWide:
      case odtBFile:
      case odtCFile: {
        auto* Lob = static_cast<TOraLob*>(GetObjectFromBuf(Place));
        if (Null)
          Lob->Clear();
        else
          ReadFetchedLob(*Lob, Field->DataType() >= odtBFile, Scratch);
        break;
      }
      case odtTimeStamp:
      case odtTimeStampWithTZ:
      case odtTimeStampWithLTZ:
      case odtIntervalYM:
      case odtIntervalDS:
        static_cast<TOraValue*>(GetObjectFromBuf(Place))->SetIsNull(Null);
        break;
      case dtObject:
      case dtReference:
      case dtArray:
      case dtTable:
      case odtXML:
      case odtAnyData:
        ProcessFetchedObject(GetObjectFromBuf(Place), ReadHandle(Slot), Null);
        break;
      case odtNumber: {
        auto* Number = static_cast<TOraNumber*>(GetObjectFromBuf(Place));
        if (!Null) {
          OCINumber Value;
          std::memcpy(&Value, Slot, OraNumberSize);
          Number->SetOCINumber(Value);
        }
        Number->SetIsNull(Null);
        break;
      }
      default:
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Values in the record

int TOCIRecordSet::GetIndicatorItemSize() {
  return 2;
}

void TOCIRecordSet::InitRecordSize() {
  TCRRecordSet::InitRecordSize();
  if ((FDataSize & 1) == 0)
    return;
  TFieldDesc* Last = nullptr;
  for (int I = 0; I < Fields()->Count(); ++I) {
    TFieldDesc* Field = Fields()->Items(I);
    if (!Field->HasParent() && Field->FieldDescKind() != fdkCalculated &&
        (!Last || Field->Offset() > Last->Offset()))
      Last = Field;
  }
  if (!Last)
    return;
  Last->SetSize(Last->Size() + 1);
  TCRRecordSet::InitRecordSize();
}

bool TOCIRecordSet::GetNull(TFieldDesc* Field, void* RecBuf) {
  if (Field->HasParent() || Field->FieldDescKind() == fdkCalculated)
    return TCRRecordSet::GetNull(Field, RecBuf);
  if (!FInFetching && SmartFetchActive()) // else every record is whole
    CheckFetched(RecBuf, Field);
  const uint16_t DataType = Field->DataType();
  // Every kind whose value object keeps the null lies above the scalars,
  // text and blobs, which the most reads ask for.
  static_assert(odtTimeStamp > dtObject && odtIntervalYM > dtObject && odtNumber > dtObject &&
                odtXML > dtObject && odtAnyData > dtObject);
  if (DataType >= dtObject && HasValueNull(DataType)) {
    auto* Value = static_cast<TOraValue*>(GetObjectFromBuf(FieldPlace(RecBuf, Field)));
    return !Value || Value->IsNull();
  }
  if (DataType >= dtObject && IsObjectValueKind(DataType)) {
    auto* Value = dynamic_cast<TDBObject*>(GetObjectFromBuf(FieldPlace(RecBuf, Field)));
    return !Value || Value->IsNull();
  }
  int16_t* Indicator = IndicatorOf(Field, RecBuf);
  if (*Indicator != -1)
    return false;
  if (!Field->IsBlob())
    return true;
  // A blob written to since is not null.
  auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(FieldPlace(RecBuf, Field)));
  if (Blob && Blob->GetSize() > 0) {
    *Indicator = 0;
    return false;
  }
  return true;
}

bool TOCIRecordSet::CanReadDirect(const TFieldDesc* Field, int& Indicator, uint8_t& NullMark) {
  if (ClassType() != TOCIRecordSet::StaticClass() || SmartFetchActive() || Field->HasParent() ||
      Field->FieldDescKind() != fdkData || Field->DataType() >= dtObject)
    return false;
  // The first byte of the indicator tells -1 from any other value whatever
  // the byte order.
  Indicator = IndicatorOffsetOf(Field);
  NullMark = 0xFF;
  return true;
}

void TOCIRecordSet::SetNull(TFieldDesc* Field, void* RecBuf, bool Value) {
  if (Field->HasParent() || Field->FieldDescKind() == fdkCalculated) {
    TCRRecordSet::SetNull(Field, RecBuf, Value);
    return;
  }
  *IndicatorOf(Field, RecBuf) = Value ? -1 : 0;
  const uint16_t DataType = Field->DataType();
  TSharedObject* Obj = Field->IsComplex() && !IsHeapValue(DataType)
                           ? GetObjectFromBuf(FieldPlace(RecBuf, Field))
                           : nullptr;
  if (Obj) {
    if (Value && Field->IsBlob())
      static_cast<TBlob*>(Obj)->Clear();
    else if (HasValueNull(Field->DataType()))
      static_cast<TOraValue*>(Obj)->SetIsNull(Value);
    else if (auto* Object = dynamic_cast<TOraObject*>(Obj); Object && DataType != dtReference)
      Object->SetIsNull(Value);
  }
  SetEncrypted(Field, RecBuf, !Value);
}

void TOCIRecordSet::CreateComplexField(void* RecBuf, TFieldDesc* Field) {
  const uint16_t DataType = Field->DataType();
  uint8_t* Place = FieldPlace(RecBuf, Field);
  TOCIConnection* Connection = OCIConnection();
  TOCISvcCtx* SvcCtx = Connection->GetOCISvcCtx();
  if (DataType == dtBlob || DataType == dtMemo || DataType == dtWideMemo) {
    TCRRecordSet::CreateComplexField(RecBuf, Field);
    if (IsTextSubType(Field->SubDataType()) && OCICommand()->FOCICallStyle == OCI80)
      if (auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(Place)))
        if (Blob->IsUnicode() != Connection->UseUnicode() && DataType != dtWideMemo)
          Blob->SetIsUnicode(Connection->UseUnicode());
    return;
  }
  if (IsOraLobType(DataType)) {
    TOraLob* Lob = DataType >= odtBFile ? new TOraFile(SvcCtx) : new TOraLob(SvcCtx);
    if (DataType == odtBlob)
      Lob->SetLobType(ltBlob);
    else if (DataType <= odtClobWide) {
      Lob->SetLobType(Field->SubDataType() == odtNClob ? ltNClob : ltClob);
      if (DataType == odtClobWide || Connection->UseUnicode())
        Lob->SetIsUnicode(true);
      Lob->SetCharsetId(Connection->CharsetId());
      Lob->SetCharLength(static_cast<uint8_t>(std::max(Connection->CharLength(), 1)));
    }
    Lob->SetCached(OCICommand()->CacheLobs());
    Lob->EnableRollback();
    WriteHandle(Place, Lob);
    return;
  }
  if (IsOraTimeStampType(DataType)) {
    auto* Value = new TOraTimeStamp(SvcCtx, DataType);
    Value->SetPrecision(static_cast<uint8_t>(Field->Scale()));
    WriteHandle(Place, Value);
    return;
  }
  if (IsOraIntervalType(DataType)) {
    auto* Value = new TOraInterval(SvcCtx, DataType);
    Value->SetLeadPrecision(static_cast<uint8_t>(Field->Length()));
    Value->SetFracPrecision(static_cast<uint8_t>(Field->Scale()));
    WriteHandle(Place, Value);
    return;
  }
  if (DataType == odtNumber) {
    WriteHandle(Place, new TOraNumber(SvcCtx));
    return;
  }
  if (IsObjectDataType(StaticClass(), DataType)) {
    WriteHandle(Place, CreateObjectValue(Field));
    return;
  }
  TCRRecordSet::CreateComplexField(RecBuf, Field);
}

void TOCIRecordSet::FreeComplexField(void* RecBuf, TFieldDesc* Field) {
  const uint16_t DataType = Field->DataType();
  if (IsHeapValue(DataType)) { // text and bytes in the string heap: the common case
    TCRRecordSet::FreeComplexField(RecBuf, Field);
    return;
  }
  if (IsOraLobType(DataType) || HasValueNull(DataType) || DataType == dtCursor ||
      IsObjectDataType(StaticClass(), DataType)) {
    uint8_t* Place = FieldPlace(RecBuf, Field);
    if (TSharedObject* Obj = GetObjectFromBuf(Place)) {
      Marshal::WriteIntPtr(Place, nullptr);
      Obj->Free(); // this record's reference
    }
    return;
  }
  TCRRecordSet::FreeComplexField(RecBuf, Field);
}

void TOCIRecordSet::CopyComplexField(void* Source, void* Dest, TFieldDesc* Field) {
  const uint16_t DataType = Field->DataType();
  if (IsObjectValueKind(DataType)) {
    // The copy holds an instance of its own with the source's value.
    TSharedObject* From = GetObjectFromBuf(FieldPlace(Source, Field));
    TSharedObject* To = GetObjectFromBuf(FieldPlace(Dest, Field));
    if (!To || To == From) {
      CreateComplexField(Dest, Field);
      To = GetObjectFromBuf(FieldPlace(Dest, Field));
    }
    if (From)
      CopyObjectValue(From, To);
    return;
  }
  if (!HasValueNull(DataType)) {
    TCRRecordSet::CopyComplexField(Source, Dest, Field);
    return;
  }
  TSharedObject* From = GetObjectFromBuf(FieldPlace(Source, Field));
  TSharedObject* To = GetObjectFromBuf(FieldPlace(Dest, Field));
  if (!To || To == From) {
    CreateComplexField(Dest, Field);
    To = GetObjectFromBuf(FieldPlace(Dest, Field));
  }
  if (!From)
    return;
  if (IsOraTimeStampType(DataType))
    static_cast<TOraTimeStamp*>(From)->AssignTo(*static_cast<TOraTimeStamp*>(To));
  else if (IsOraIntervalType(DataType))
    static_cast<TOraInterval*>(From)->AssignTo(*static_cast<TOraInterval*>(To));
  else
    static_cast<TOraNumber*>(From)->AssignTo(*static_cast<TOraNumber*>(To));
}

void TOCIRecordSet::GetDataAsVariant(void* DataBuf, uint16_t DataType, uint16_t SubDataType,
                                     uint16_t FieldLength, bool HasParent, bool IsFixed,
                                     Variant& Value, bool UseRollback) {
  switch (DataType) {
  case odtBlob:
  case odtBFile:
  case odtCFile:
    TCRRecordSet::GetDataAsVariant(DataBuf, dtBlob, SubDataType, FieldLength, HasParent, IsFixed,
                                   Value, UseRollback);
    return;
  case odtClob:
    TCRRecordSet::GetDataAsVariant(DataBuf, dtMemo, SubDataType, FieldLength, HasParent, IsFixed,
                                   Value, UseRollback);
    return;
  case odtClobWide:
    TCRRecordSet::GetDataAsVariant(DataBuf, dtWideMemo, SubDataType, FieldLength, HasParent,
                                   IsFixed, Value, UseRollback);
    return;
  case odtTimeStamp:
  case odtTimeStampWithTZ:
  case odtTimeStampWithLTZ: {
    auto* Stamp = static_cast<TOraTimeStamp*>(GetObjectFromBuf(DataBuf));
    Value = Stamp && !Stamp->IsNull() ? Variant::FromDate(Stamp->AsDateTime()) : Null();
    return;
  }
  case odtIntervalYM:
  case odtIntervalDS: {
    auto* Interval = static_cast<TOraInterval*>(GetObjectFromBuf(DataBuf));
    Value = Interval && !Interval->IsNull() ? Variant(Interval->AsString()) : Null();
    return;
  }
  case odtNumber: {
    auto* Number = static_cast<TOraNumber*>(GetObjectFromBuf(DataBuf));
    Value = Number && !Number->IsNull() ? Variant(Number->AsFloat()) : Null();
    return;
  }
  case odtXML:
  case odtAnyData:
    Value = ObjectValueAsVariant(GetObjectFromBuf(DataBuf));
    return;
  default:
    TCRRecordSet::GetDataAsVariant(DataBuf, DataType, SubDataType, FieldLength, HasParent, IsFixed,
                                   Value, UseRollback);
  }
}

void TOCIRecordSet::PutDataAsVariant(void* DataBuf, uint16_t DataType, int DataSize, uint16_t Len,
                                     uint16_t Scale, bool HasParent, const Variant& Value,
                                     bool IsDatabaseValue) {
  if (DataType != odtNumber) {
    TCRRecordSet::PutDataAsVariant(DataBuf, DataType, DataSize, Len, Scale, HasParent, Value,
                                   IsDatabaseValue);
    return;
  }
  auto* Number = static_cast<TOraNumber*>(GetObjectFromBuf(DataBuf));
  RENOVO_ASSERT(Number != nullptr);
  switch (Value.VType() & varTypeMask) {
  case varSmallint:
  case varInteger:
  case varByte:
  case varShortInt:
  case varWord:
    Number->SetAsInteger(Value.AsInteger());
    break;
  case varInt64:
    Number->SetAsLargeInt(Value.AsInt64());
    break;
  case varSingle:
  case varDouble:
  case varCurrency:
  case varString:
  case varUString:
  case varOleStr:
    Number->SetAsString(Value.AsString());
    break;
  default:
    throw EConvertError(LoadResString(SCannotConvertType));
  }
}

int TOCIRecordSet::InternalCompareFieldValue(void* ValuePtr, uint16_t ValueType, void* FieldBuf,
                                             uint16_t FieldDataType, uint16_t FieldLength,
                                             bool HasParent, bool IsFixed,
                                             const TCompareOptions& Options) {
  if (!HasValueNull(FieldDataType))
    return TCRRecordSet::InternalCompareFieldValue(ValuePtr, ValueType, FieldBuf, FieldDataType,
                                                   FieldLength, HasParent, IsFixed, Options);
  TOCISvcCtx* SvcCtx = OCIConnection()->GetOCISvcCtx();
  TSharedObject* Field = GetObjectFromBuf(FieldBuf);
  RENOVO_ASSERT(Field != nullptr);
  const auto Text = [&] { return AnsiToString(static_cast<const char*>(ValuePtr)); };
  if (IsOraTimeStampType(FieldDataType)) {
    auto& Stamp = *static_cast<TOraTimeStamp*>(Field);
    if (ValueType == FieldDataType || IsOraTimeStampType(ValueType))
      return static_cast<TOraTimeStamp*>(GetObjectFromBuf(ValuePtr))->Compare(Stamp);
    TObjectPtr<TOraTimeStamp> Given(new TOraTimeStamp(SvcCtx, FieldDataType));
    if (ValueType == dtAStr)
      Given->SetAsString(Text());
    else if (ValueType == dtDateTime) {
      TDateTime Date;
      std::memcpy(&Date, ValuePtr, sizeof(Date));
      Given->SetAsDateTime(Date);
    } else
      AssertionFailed(nullptr, __FILE__, __LINE__);
    return Given->Compare(Stamp);
  }
  if (IsOraIntervalType(FieldDataType)) {
    auto& Interval = *static_cast<TOraInterval*>(Field);
    if (IsOraIntervalType(ValueType))
      return static_cast<TOraInterval*>(GetObjectFromBuf(ValuePtr))->Compare(Interval);
    if (ValueType != dtAStr)
      AssertionFailed(nullptr, __FILE__, __LINE__);
    TObjectPtr<TOraInterval> Given(new TOraInterval(SvcCtx, FieldDataType));
    Given->SetAsString(Text());
    return Given->Compare(Interval);
  }
  auto& Number = *static_cast<TOraNumber*>(Field);
  if (ValueType == odtNumber)
    return static_cast<TOraNumber*>(GetObjectFromBuf(ValuePtr))->Compare(Number);
  TObjectPtr<TOraNumber> Given(new TOraNumber(SvcCtx));
  switch (ValueType) {
  case dtAStr:
    Given->SetAsString(Text());
    break;
  case dtInt32: {
    int32_t V;
    std::memcpy(&V, ValuePtr, sizeof(V));
    Given->SetAsInteger(V);
    break;
  }
  case dtInt64: {
    int64_t V;
    std::memcpy(&V, ValuePtr, sizeof(V));
    Given->SetAsLargeInt(V);
    break;
  }
  case dtSingle: {
    float V;
    std::memcpy(&V, ValuePtr, sizeof(V));
    Given->SetAsFloat(V);
    break;
  }
  case dtFloat: {
    double V;
    std::memcpy(&V, ValuePtr, sizeof(V));
    Given->SetAsFloat(V);
    break;
  }
  default:
    AssertionFailed(nullptr, __FILE__, __LINE__);
  }
  return Given->Compare(Number);
}

} // namespace renovo
