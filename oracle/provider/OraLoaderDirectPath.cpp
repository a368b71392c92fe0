// oracle/provider/OraLoaderDirectPath.cpp - the Oracle loader's direct path:
// the client library's column array, stream, load and finish.
//
// Rows are formatted into one native buffer of FBufNumRows x FRowSize bytes
// (each column at its FOffset, FDataSize bytes) and handed to the column
// array by address; LOB values get buffers of their own that live until the
// array has been streamed. DoLoad converts the buffered rows to streams and
// loads them:
//   Prepared -> rows put -> ColArrayToStream (a conversion error asks
//   FOnError and skips the row on _dpIgnore) -> LoadStream (a rejected row
//   asks FOnError; on _dpIgnore the stream is loaded on from the row after
//   it) -> StreamReset -> ... -> column array reset, LOB buffers freed.
// Finish commits the load (OCIDirPathFinish); a loader freed unfinished
// aborts it.
//
// External types: integers up to 32 bits as SQLT_INT or SQLT_UIN, floats as
// SQLT_FLT, dates as the 7-byte SQLT_DAT; 64-bit integers, the scaled and
// decimal kinds and Oracle NUMBER as NUMBER bytes (SQLT_NUM), so that no
// digit is lost to a double; time stamps as text with nine fractional digits
// and, for zoned kinds, the zone, under a date format that says so; binary
// LOBs as SQLT_BIN; everything else as text (SQLT_CHR).
#include "core/Blobs.h"
#include "core/CRDataTypes.h"
#include "core/SharedObjects.h"
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraDateTimeUni.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraFormatsUni.h"
#include "oracle/provider/OraLoaderUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/CodePages.h"
#include "rtl/DateText.h"
#include "rtl/FMTBcd.h"
#include "rtl/FloatText.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "rtl/VariantKinds.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace renovo {

// Bytes of the stream buffer the client library converts rows into.
static constexpr ub4 StreamBufferSize = 131072;
// Client from which OCI_ATTR_ROW_COUNT of the column array counts the rows
// of one conversion call rather than all rows so far.
static constexpr int RowCountPerCallVersion = 8170;
// Client from which a text column can take UTF-16 (character set 1000).
static constexpr int UTF16ColumnsVersion = 11000;
// Time stamps travel as "dd.mm.yyyy hh24:mi:ss.ff9 tzh:tzm" at most.
static constexpr int TimeStampSlot = 40;
static const char16_t* const TimeStampFormat = u"dd.mm.yyyy hh24:mi:ss.ff9";
static const char16_t* const TimeStampTZFormat = u"dd.mm.yyyy hh24:mi:ss.ff9 tzh:tzm";

static bool IsWideTextKind(uint16_t Type) {
  switch (Type) {
  case dtAStr:
  case dtExtAStr:
  case dtWStr:
  case dtExtWStr:
  case odtCharFixed:
  case odtCharFixedWide:
  case odtNCharFixed:
  case odtNCharFixedWide:
  case odtNVarchar:
  case odtNVarcharWide:
  case dtMemo:
  case dtWideMemo:
  case odtClob:
  case odtClobWide:
  case odtNClob:
    return true;
  default:
    return false;
  }
}

// The bytes of a byte-array variant.
static TBytes BytesOf(const Variant& Value) {
  Variant Copy = Value;
  const int Low = VarArrayLowBound(Copy, 1);
  const int Count = VarArrayHighBound(Copy, 1) - Low + 1;
  TBytes Bytes;
  if (Count > 0) {
    const auto* P = static_cast<const uint8_t*>(VarArrayLock(Copy));
    Bytes.assign(P, P + Count);
    VarArrayUnlock(Copy);
  }
  return Bytes;
}

[[noreturn]] static void CannotConvert(const TCRLoaderColumn* Column) {
  throw EConvertError(FormatRes(SLoaderCannotConvert, {Column->Name()}));
}

// "dd.mm.yyyy hh24:mi:ss.ff9" and, when Zoned, " +hh:mm" (ZoneMinutes east
// of UTC).
static String TimeStampText(int Year, int Month, int Day, int Hour, int Min, int Sec,
                            uint32_t Nanoseconds, bool Zoned, int ZoneMinutes) {
  char Text[64];
  int N = std::snprintf(Text, sizeof Text, "%02d.%02d.%04d %02d:%02d:%02d.%09u", Day, Month, Year,
                        Hour, Min, Sec, static_cast<unsigned>(Nanoseconds));
  if (Zoned) {
    const int Abs = ZoneMinutes < 0 ? -ZoneMinutes : ZoneMinutes;
    std::snprintf(Text + N, sizeof Text - static_cast<size_t>(N), " %c%02d:%02d",
                  ZoneMinutes < 0 ? '-' : '+', Abs / 60, Abs % 60);
  }
  return Utf8ToString(Text);
}

static String DateTimeStampText(TDateTime Value, bool Zoned) {
  Word Y, M, D, H, N, S, MS;
  DecodeDate(Value, Y, M, D);
  DecodeTime(Value, H, N, S, MS);
  return TimeStampText(Y, M, D, H, N, S, MS * 1000000u, Zoned, GetLocalTZOffset());
}

// ---------------------------------------------------------------------------
// Prepare

void TOCILoader::CheckDP(sword Status) {
  if (Status != OCI_SUCCESS)
    FOCIConnection->Check(Status);
}

void TOCILoader::ChooseExternalType(TOCILoaderColumn* C) const {
  const uint16_t Type = C->DataType();
  C->FIsLob = false;
  C->FUTF16 = false;
  switch (Type) {
  case dtInt8:
  case dtInt16:
  case dtInt32:
    C->FColumnType = SQLT_INT;
    C->SetDataSize(4);
    break;
  case dtUInt8:
  case dtUInt16:
  case dtUInt32:
    C->FColumnType = SQLT_UIN;
    C->SetDataSize(4);
    break;
  case dtInt64:
  case dtUInt64:
  case dtBCD:
  case dtFMTBCD:
  case odtNumber:
  case odtNumberNoPrecision:
    C->FColumnType = SQLT_NUM;
    C->SetDataSize(TOCINumber::MaxLength);
    break;
  case dtFloat:
  case dtCurrency:
    C->FColumnType = SQLT_FLT;
    C->SetDataSize(8);
    break;
  case dtDate:
  case dtTime:
  case dtDateTime:
    C->FColumnType = SQLT_DAT;
    C->SetDataSize(8);
    break;
  case dtSQLTimeStamp:
  case odtTimeStamp:
  case odtTimeStampWithTZ:
  case odtTimeStampWithLTZ: {
    const bool Zoned = Type == odtTimeStampWithTZ || Type == odtTimeStampWithLTZ ||
                       C->SubDataType() == odtTimeStampWithTZ ||
                       C->SubDataType() == odtTimeStampWithLTZ;
    C->FColumnType = Zoned ? SQLT_TIMESTAMP_TZ : SQLT_TIMESTAMP;
    C->SetDataSize(TimeStampSlot);
    C->SetDateFormat(Zoned ? TimeStampTZFormat : TimeStampFormat);
    break;
  }
  case dtBlob:
  case odtBlob:
    // Bytes as they are: as text the server would read them as hex digits.
    C->FColumnType = SQLT_BIN;
    C->FIsLob = true;
    C->SetDataSize(4);
    break;
  case dtMemo:
  case dtWideMemo:
  case odtClob:
  case odtClobWide:
  case odtNClob:
    C->FColumnType = SQLT_CHR;
    C->FIsLob = true;
    C->SetDataSize(4);
    break;
  default:
    C->FColumnType = SQLT_CHR;
    break;
  }
  if (C->FColumnType == SQLT_CHR) {
    C->FUTF16 = IsWideTextKind(Type) && FOCIConnection->UseUnicode() &&
                FSvcCtx->Home()->OCIVersion() >= UTF16ColumnsVersion;
    if (!C->FIsLob) {
      // Room for Size characters in the slot's encoding (an 8-bit code
      // page takes up to three bytes for one UTF-16 unit).
      const int Least = C->Size() * (C->FUTF16 ? 2 : 3);
      C->SetDataSize(std::max({C->DataSize(), Least, 20}));
    }
  }
}

void TOCILoader::PrepareDirectPath() {
  // Nothing is asked of a library before the mode and version tests.
  if (FOCIConnection->Direct())
    throw EDatabaseError(LoadResString(SDirectPathInDirect));
  TOCISvcCtx* Svc = FOCIConnection->GetOCISvcCtx();
  if (!Svc || !Svc->Home() || Svc->Home()->Direct())
    throw EDatabaseError(LoadResString(SDirectPathInDirect));
  Svc->Home()->CheckOCI81();
  FOCIConnection->CheckOCI80();
  if (FSvcCtx != Svc) {
    FreeDirectPath();
    Svc->AddRef();
    FSvcCtx = Svc;
  }
  TOCI8API& API = *Svc->OCI8();
  OCIError* Err = Svc->hOCIError();
  const bool UnicodeEnv = Svc->UnicodeEnv();
  auto SetText = [&](void* Handle, ub4 Type, ub4 Attr, const String& Value) {
    ub4 Size = 0;
    void* Buf = StringToOCIBuffer(Value, Size, UnicodeEnv);
    auto FreeBuf = ScopeExit([&] { FreeOCIBuffer(Buf, UnicodeEnv); });
    CheckDP(API.OCIAttrSet1(Handle, Type, Buf, Size, Attr, Err));
  };
  auto SetNumber = [&](void* Handle, ub4 Type, ub4 Attr, auto Value) {
    CheckDP(API.OCIAttrSet1(Handle, Type, &Value, sizeof Value, Attr, Err));
  };

  if (!hDirPathCtx)
    CheckDP(API.OCIHandleAlloc(Svc->hOCIEnv(), &hDirPathCtx, OCI_HTYPE_DIRPATH_CTX, 0, nullptr));
  // The context lives on only once the library took the description.
  auto DropContext = ScopeExit([&] {
    API.OCIHandleFree(hDirPathCtx, OCI_HTYPE_DIRPATH_CTX);
    hDirPathCtx = nullptr;
  });

  TSQLInfo* Info = FOCIConnection->SQLInfo();
  SetTableName(Info->NormalizeName(Trim(TableName()), QuoteNames(), false));
  TSQLObjectInfo Parts;
  Info->SplitObjectName(TableName(), Parts);
  const String Schema = Parts.Schema.empty() ? FOCIConnection->GetCachedSchema() : Parts.Schema;
  SetText(hDirPathCtx, OCI_HTYPE_DIRPATH_CTX, OCI_ATTR_SCHEMA_NAME, Schema);
  SetText(hDirPathCtx, OCI_HTYPE_DIRPATH_CTX, OCI_ATTR_NAME, Parts.Name);
  const int Count = Columns()->Count();
  SetNumber(hDirPathCtx, OCI_HTYPE_DIRPATH_CTX, OCI_ATTR_NUM_COLS, static_cast<ub2>(Count));
  void* List = nullptr;
  CheckDP(API.OCIAttrGet1(hDirPathCtx, OCI_HTYPE_DIRPATH_CTX, &List, nullptr, OCI_ATTR_LIST_COLUMNS,
                          Err));
  ub1 ListType = 0;
  CheckDP(API.OCIAttrGet1(List, OCI_DTYPE_PARAM, &ListType, nullptr, OCI_ATTR_PTYPE, Err));
  RENOVO_ASSERT(ListType == OCI_PTYPE_LIST);

  FRowSize = 0;
  for (int I = 0; I < Count; ++I) {
    auto* C = static_cast<TOCILoaderColumn*>(Columns()->GetItem(I));
    void* Param = nullptr;
    CheckDP(API.OCIParamGet(List, OCI_DTYPE_PARAM, Err, &Param, static_cast<ub4>(I + 1)));
    auto FreeParam = ScopeExit([&] { API.OCIDescriptorFree(Param, OCI_DTYPE_PARAM); });
    SetText(Param, OCI_DTYPE_PARAM, OCI_ATTR_NAME, Info->NormalizeName(C->Name(), QuoteNames()));
    ChooseExternalType(C);
    SetNumber(Param, OCI_DTYPE_PARAM, OCI_ATTR_DATA_TYPE, static_cast<ub2>(C->FColumnType));
    if (C->FUTF16)
      SetNumber(Param, OCI_DTYPE_PARAM, OCI_ATTR_CHARSET_ID, OCI_UTF16ID);
    else if (UnicodeEnv && FOCIConnection->InternalCharsetId() != 0)
      SetNumber(Param, OCI_DTYPE_PARAM, OCI_ATTR_CHARSET_ID,
                static_cast<ub2>(FOCIConnection->InternalCharsetId()));
    SetNumber(Param, OCI_DTYPE_PARAM, OCI_ATTR_DATA_SIZE, static_cast<ub4>(C->DataSize()));
    if (C->Precision() > 0)
      SetNumber(Param, OCI_DTYPE_PARAM, OCI_ATTR_PRECISION, static_cast<ub1>(C->Precision()));
    if (C->Scale() > 0)
      SetNumber(Param, OCI_DTYPE_PARAM, OCI_ATTR_SCALE, static_cast<sb1>(C->Scale()));
    if (!C->DateFormat().empty())
      SetText(Param, OCI_DTYPE_PARAM, OCI_ATTR_DATEFORMAT, C->DateFormat());
    C->FOffset = FRowSize;
    FRowSize += C->DataSize();
  }
  SetNumber(hDirPathCtx, OCI_HTYPE_DIRPATH_CTX, OCI_ATTR_BUF_SIZE, StreamBufferSize);
  CheckDP(API.OCIDirPathPrepare(hDirPathCtx, Svc->hOCISvcCtx(), Err));
  DropContext.Release();

  if (!hColumnArray)
    CheckDP(
        API.OCIHandleAlloc(hDirPathCtx, &hColumnArray, OCI_HTYPE_DIRPATH_COLUMN_ARRAY, 0, nullptr));
  if (!hStream)
    CheckDP(API.OCIHandleAlloc(hDirPathCtx, &hStream, OCI_HTYPE_DIRPATH_STREAM, 0, nullptr));
  ub4 Rows = 0;
  CheckDP(API.OCIAttrGet1(hColumnArray, OCI_HTYPE_DIRPATH_COLUMN_ARRAY, &Rows, nullptr,
                          OCI_ATTR_NUM_ROWS, Err));
  CheckDP(API.OCIAttrGet1(hColumnArray, OCI_HTYPE_DIRPATH_COLUMN_ARRAY, &FBufNumCols, nullptr,
                          OCI_ATTR_NUM_COLS, Err));
  if (Rows == 0 || FBufNumCols != Count)
    throw EOCIError(
        FormatRes(SDirectPathArrayShape, {IntToStr(Rows), IntToStr(FBufNumCols), IntToStr(Count)}));
  FBufNumRows = static_cast<int>(Rows);
  FBuffer.assign(static_cast<size_t>(FBufNumRows) * static_cast<size_t>(FRowSize), 0);
  FLobBuffer.clear();
  Reset();
}

// ---------------------------------------------------------------------------
// Putting values

void TOCILoader::PutLobValue(TOCILoaderColumn* C, const Variant& Value, uint8_t*& Data,
                             ub4& Length) {
  TBytes Bytes;
  String Text;
  bool IsText = false;
  if (VarIsStr(Value)) {
    Text = Value.AsString();
    IsText = true;
  } else if (VarIsByteArray(Value)) {
    Bytes = BytesOf(Value);
  } else if (Value.VType() == varByRef) {
    auto* Blob = dynamic_cast<TBlob*>(TSharedObject::FromVariant(Value));
    if (!Blob)
      CannotConvert(C);
    if (Blob->IsUnicode()) {
      Text = Blob->AsWideString();
      IsText = true;
    } else {
      Bytes = Blob->AsBytes();
    }
  } else {
    CannotConvert(C);
  }
  if (IsText) {
    if (C->FUTF16) {
      const auto* P = reinterpret_cast<const uint8_t*>(Text.data());
      Bytes.assign(P, P + Text.size() * sizeof(char16_t));
    } else {
      const AnsiString A = StringToAnsi(Text);
      Bytes.assign(A.begin(), A.end());
    }
  }
  auto Buffer = std::make_unique<uint8_t[]>(Bytes.empty() ? 1 : Bytes.size());
  if (!Bytes.empty())
    std::memcpy(Buffer.get(), Bytes.data(), Bytes.size());
  Data = Buffer.get();
  Length = static_cast<ub4>(Bytes.size());
  FLobBuffer.push_back(std::move(Buffer));
}

// Text into a slot of Size bytes: UTF-16 or 8-bit, cut to the column's
// characters.
static ub4 TextSlot(const TOCILoaderColumn* C, const String& Value, uint8_t* Slot) {
  const String Text =
      static_cast<int>(Value.size()) > C->Size() ? Value.substr(0, C->Size()) : Value;
  if (C->UTF16()) {
    const size_t N = std::min(Text.size() * sizeof(char16_t), static_cast<size_t>(C->DataSize()));
    std::memcpy(Slot, Text.data(), N);
    return static_cast<ub4>(N);
  }
  const AnsiString A = StringToAnsi(Text);
  const size_t N = std::min(A.size(), static_cast<size_t>(C->DataSize()));
  std::memcpy(Slot, A.data(), N);
  return static_cast<ub4>(N);
}

ub4 TOCILoader::FormatSlot(TOCILoaderColumn* C, const Variant& Value, uint8_t* Slot) {
  const int Type = C->ColumnType();
  const TVarType VT = Value.VType();
  switch (Type) {
  case SQLT_CHR: {
    String Text;
    if (VarTypeIsInteger(Value.VType()))
      Text = VT == varUInt64 ? UIntToStr(Value.AsUInt64()) : IntToStr(Value.AsInt64());
    else if (VT == varSingle || VT == varDouble || VT == varCurrency || VarIsFMTBcd(Value))
      Text = NumberText(Value);
    else if (VT == varDate)
      Text = DateTimeToStr(Value.AsDateTime(), SessionSettings());
    else if (VarIsStr(Value))
      Text = Value.AsString();
    else
      CannotConvert(C);
    return TextSlot(C, Text, Slot);
  }
  case SQLT_INT:
  case SQLT_UIN: {
    int64_t V = 0;
    if (VarIsStr(Value))
      V = StrToInt64(Trim(Value.AsString()));
    else if (VarIsNumeric(Value))
      V = Value.AsInt64();
    else
      CannotConvert(C);
    const bool Fits =
        Type == SQLT_INT ? V >= INT32_MIN && V <= INT32_MAX : V >= 0 && V <= UINT32_MAX;
    if (!Fits)
      CannotConvert(C);
    const int32_t I = static_cast<int32_t>(static_cast<uint32_t>(V));
    std::memcpy(Slot, &I, 4);
    return 4;
  }
  case SQLT_FLT: {
    double V = 0;
    if (VarIsStr(Value))
      V = static_cast<double>(StrToFloat(Trim(Value.AsString()), SessionSettings()));
    else if (VarIsNumeric(Value))
      V = Value.AsDouble();
    else
      CannotConvert(C);
    std::memcpy(Slot, &V, 8);
    return 8;
  }
  case SQLT_NUM: {
    // Exactly: a double would keep 15 to 17 digits of a 19- or 38-digit
    // value.
    uint8_t* N = Slot;
    if (VT == varByRef) {
      auto* Number = dynamic_cast<TOraNumber*>(TSharedObject::FromVariant(Value));
      if (!Number)
        CannotConvert(C);
      const OCINumber Bytes = Number->GetOCINumber();
      const auto* Raw = reinterpret_cast<const uint8_t*>(&Bytes);
      if (Raw[0] == 0 || Raw[0] > TOCINumber::MaxLength)
        CannotConvert(C);
      std::memcpy(N, Raw + 1, Raw[0]);
      return Raw[0];
    }
    if (VT == varUInt64)
      return static_cast<ub4>(
          TOCINumber::FromInt(static_cast<int64_t>(Value.AsUInt64()), 8, OCI_NUMBER_UNSIGNED, N));
    if (VarTypeIsInteger(Value.VType()))
      return static_cast<ub4>(TOCINumber::FromInt(Value.AsInt64(), 8, OCI_NUMBER_SIGNED, N));
    if (VT == varCurrency)
      return static_cast<ub4>(TOCINumber::FromScaledInt64(Value.AsCurrency().Scaled(), 2, N));
    if (VarIsFMTBcd(Value))
      return static_cast<ub4>(TOCINumber::FromBCD(VarToBcd(Value), N));
    if (VarIsStr(Value))
      return static_cast<ub4>(
          TOCINumber::FromBCD(StrToBcd(Trim(Value.AsString()), SessionSettings()), N));
    if (VarIsNumeric(Value))
      return static_cast<ub4>(TOCINumber::FromReal(Value.AsDouble(), 8, N));
    CannotConvert(C);
  }
  case SQLT_DAT:
    if (VT != varDate)
      CannotConvert(C);
    DateTimeToOraDate(std::span<uint8_t>(Slot, OraDateSize), Value.AsDateTime());
    return OraDateSize;
  case SQLT_TIMESTAMP:
  case SQLT_TIMESTAMP_TZ: {
    const bool Zoned = Type == SQLT_TIMESTAMP_TZ;
    String Text;
    if (VT == varDate) {
      Text = DateTimeStampText(Value.AsDateTime(), Zoned);
    } else if (VarIsSQLTimeStampOffset(Value)) {
      const TSQLTimeStampOffset T = VarToSQLTimeStampOffset(Value);
      const bool West = T.TimeZoneHour < 0 || T.TimeZoneMinute < 0;
      const int Minutes = (T.TimeZoneHour < 0 ? -T.TimeZoneHour : T.TimeZoneHour) * 60 +
                          (T.TimeZoneMinute < 0 ? -T.TimeZoneMinute : T.TimeZoneMinute);
      Text = TimeStampText(T.Year, T.Month, T.Day, T.Hour, T.Minute, T.Second,
                           T.Fractions * 1000000u, Zoned, West ? -Minutes : Minutes);
    } else if (VarIsSQLTimeStamp(Value)) {
      const TSQLTimeStamp T = VarToSQLTimeStamp(Value);
      Text = TimeStampText(T.Year, T.Month, T.Day, T.Hour, T.Minute, T.Second,
                           T.Fractions * 1000000u, Zoned, GetLocalTZOffset());
    } else if (VT == varByRef) {
      auto* TS = dynamic_cast<TOraTimeStamp*>(TSharedObject::FromVariant(Value));
      if (!TS || TS->IsNull())
        CannotConvert(C);
      int Y, M, D, H, N, S;
      uint32_t Fraction;
      TS->GetDate(Y, M, D);
      TS->GetTime(H, N, S, Fraction);
      int Zone = GetLocalTZOffset();
      if (Zoned && TS->DescriptorType() != OCI_DTYPE_TIMESTAMP) {
        int ZH, ZM;
        TS->GetTimeZoneOffset(ZH, ZM);
        Zone = ZH * 60 + (ZH < 0 ? -(ZM < 0 ? -ZM : ZM) : ZM);
      }
      Text = TimeStampText(Y, M, D, H, N, S, Fraction, Zoned, Zone);
    } else {
      CannotConvert(C);
    }
    const AnsiString A = StringToAnsi(Text);
    std::memcpy(Slot, A.data(), A.size());
    return static_cast<ub4>(A.size());
  }
  default:
    CannotConvert(C);
  }
}

void TOCILoader::DirectPutColumnData(TOCILoaderColumn* C, int Col, int Row, const Variant& Value) {
  RENOVO_ASSERT(hColumnArray != nullptr);
  const int Index = Row - FLoadedRows - 1;
  uint8_t* Slot = FBuffer.data() + static_cast<size_t>(Index) * static_cast<size_t>(FRowSize) +
                  static_cast<size_t>(C->Offset());
  uint8_t* Data = Slot;
  ub4 Length = 0;
  ub1 Flag = OCI_DIRPATH_COL_COMPLETE;
  // A null is a null entry, never converted.
  if (VarIsNull(Value) || VarIsEmpty(Value))
    Flag = OCI_DIRPATH_COL_NULL;
  else if (C->IsLob())
    PutLobValue(C, Value, Data, Length);
  else {
    try {
      Length = FormatSlot(C, Value, Slot);
    } catch (const EOraError&) {
      throw;
    } catch (const EDatabaseError&) {
      throw;
    } catch (const Exception&) {
      CannotConvert(C);
    }
  }
  CheckDP(FSvcCtx->OCI8()->OCIDirPathColArrayEntrySet(hColumnArray, FSvcCtx->hOCIError(),
                                                      static_cast<ub4>(Index),
                                                      static_cast<ub2>(Col), Data, Length, Flag));
}

// ---------------------------------------------------------------------------
// Loading

_TDPErrorAction TOCILoader::RowRejected(void* Handle, ub4 HandleType, int Row) {
  TOCI8API& API = *FSvcCtx->OCI8();
  ub2 Column = 0;
  API.OCIAttrGet1(Handle, HandleType, &Column, nullptr, OCI_ATTR_COL_COUNT, FSvcCtx->hOCIError());
  try {
    TOraError::Check(API.OCIErrorGet, OCI_ERROR, FSvcCtx->UnicodeEnv(), FSvcCtx->hOCIError());
  } catch (const EOraError& E) {
    if (!FOnError)
      throw;
    _TDPErrorAction Action = _dpFail;
    TCRLoaderColumn* Target = Column < Columns()->Count() ? Columns()->GetItem(Column) : nullptr;
    FOnError(E, Target, Action, Row);
    if (Action == _dpFail)
      throw;
    return Action;
  }
  RENOVO_ASSERT(false); // an error status raises
  return _dpFail;
}

void TOCILoader::DirectLoad() {
  if (!hColumnArray || FLastRow < FLoadedRows)
    return;
  TOCI8API& API = *FSvcCtx->OCI8();
  OCIError* Err = FSvcCtx->hOCIError();
  const bool PerCall = FSvcCtx->Home()->OCIVersion() >= RowCountPerCallVersion;
  const int Rows = FLastRow - FLoadedRows + 1;
  ub4 RowOffset = 0;
  bool Aborted = false;
  while (!Aborted && FLoadedRows < FLastRow + 1) {
    const sword Converting = API.OCIDirPathColArrayToStream(hColumnArray, hDirPathCtx, hStream, Err,
                                                            static_cast<ub4>(Rows), RowOffset);
    ub4 Count = 0;
    CheckDP(API.OCIAttrGet1(hColumnArray, OCI_HTYPE_DIRPATH_COLUMN_ARRAY, &Count, nullptr,
                            OCI_ATTR_ROW_COUNT, Err));
    ub4 Converted = 0;
    if (PerCall) {
      Converted = Count;
      if (Converting != OCI_SUCCESS)
        RowOffset += Count;
    } else {
      Converted = Count - RowOffset;
      RowOffset = Count;
    }
    if (Converting == OCI_ERROR) {
      // The row after those converted could not be: the handler decides.
      // Converted, not the client's count: an older client counts from the
      // first call of this load, whose rows FLoadedRows holds already.
      const int Row = FLoadedRows + static_cast<int>(Converted);
      if (RowRejected(hColumnArray, OCI_HTYPE_DIRPATH_COLUMN_ARRAY, Row) == _dpAbort) {
        Aborted = true;
      } else {
        ++Converted;
        ++RowOffset;
      }
    } else if (Converting == OCI_CONTINUE && Converted == 0) {
      // Nothing went into an empty stream: asking again would never end.
      throw EOCIError(FormatRes(SDirectPathStreamTooSmall,
                                {IntToStr(FLoadedRows + 1), IntToStr(StreamBufferSize)}));
    } else if (Converting != OCI_SUCCESS && Converting != OCI_CONTINUE) {
      CheckDP(Converting);
    }
    // Each rejected row ends one load call; the next goes on after it.
    int Loads = 0;
    while (!Aborted) {
      const sword Loading = API.OCIDirPathLoadStream(hDirPathCtx, hStream, Err);
      if (Loading == OCI_SUCCESS)
        break;
      if (Loading != OCI_ERROR || ++Loads > static_cast<int>(Converted))
        CheckDP(Loading);
      ub4 Loaded = 0;
      CheckDP(API.OCIAttrGet1(hStream, OCI_HTYPE_DIRPATH_STREAM, &Loaded, nullptr,
                              OCI_ATTR_ROW_COUNT, Err));
      if (RowRejected(hStream, OCI_HTYPE_DIRPATH_STREAM, FLoadedRows + static_cast<int>(Loaded)) ==
          _dpAbort)
        Aborted = true;
    }
    CheckDP(API.OCIDirPathStreamReset(hStream, Err));
    FLoadedRows += static_cast<int>(Converted);
  }
  if (!Aborted)
    RENOVO_ASSERT(FLoadedRows == FLastRow + 1);
  CheckDP(API.OCIDirPathColArrayReset(hColumnArray, Err));
  FLobBuffer.clear();
  if (Aborted)
    throw EAbort(String()); // silent: the handler has decided
}

void TOCILoader::FinishDirectPath() {
  if (!hDirPathCtx) {
    FreeDirectPath();
    return;
  }
  TOCI8API& API = *FSvcCtx->OCI8();
  auto Free = ScopeExit([&] { FreeDirectPath(); });
  const sword Status = API.OCIDirPathFinish(hDirPathCtx, FSvcCtx->hOCIError());
  if (Status == OCI_SUCCESS) {
    // Committed: nothing is left to abort.
    API.OCIHandleFree(hColumnArray, OCI_HTYPE_DIRPATH_COLUMN_ARRAY);
    API.OCIHandleFree(hStream, OCI_HTYPE_DIRPATH_STREAM);
    API.OCIHandleFree(hDirPathCtx, OCI_HTYPE_DIRPATH_CTX);
    hColumnArray = hStream = hDirPathCtx = nullptr;
  }
  CheckDP(Status);
}

void TOCILoader::FreeDirectPath() noexcept {
  if (FSvcCtx) {
    TOCI8API& API = *FSvcCtx->OCI8();
    if (hDirPathCtx && hColumnArray)
      API.OCIDirPathAbort(hDirPathCtx, FSvcCtx->hOCIError());
    if (hColumnArray)
      API.OCIHandleFree(hColumnArray, OCI_HTYPE_DIRPATH_COLUMN_ARRAY);
    if (hStream)
      API.OCIHandleFree(hStream, OCI_HTYPE_DIRPATH_STREAM);
    if (hDirPathCtx)
      API.OCIHandleFree(hDirPathCtx, OCI_HTYPE_DIRPATH_CTX);
    FSvcCtx->ReleaseRef();
    FSvcCtx = nullptr;
  }
  hColumnArray = hStream = hDirPathCtx = nullptr;
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FLobBuffer.clear();
  FBufNumCols = 0;
}

} // namespace renovo
