// oracle/provider/OraDataTypeMapUni.cpp - the Oracle database types, the
// Oracle converter manager and its fetch converters, the Oracle map rules.
//
// A fetch converter answers "a column of this database type, within these
// precision and scale ranges, is asked for as this data type: fetch it into
// that one". Converters of one database type and requested type lie along
// one walk of the registry in the order they are added, and the first whose
// ranges cover the column wins; so a bounded range is added before the open
// one it narrows (NUMBER asked as BCD: up to 14 digits and 4 decimals fits
// BCD, anything else is fetched as FMTBCD).
#include "oracle/provider/OraDataTypeMapUni.h"

#include "oracle/client/OCIConstants.h"
#include "oracle/provider/OraDataConvertersUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "rtl/SysUtils.h"

#include <initializer_list>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOraConverterManager, TConverterManager)
RENOVO_CLASS_IMPL_CREATABLE(TOraMapRules, TCRMapRules)

TOraConverterManager* OraConverterManager = nullptr;

// ---------------------------------------------------------------------------
// The catalogue

namespace {
struct TOraTypeInfo {
  uint16_t DBType;
  const char16_t* Name;
  bool Length; // a rule may bound the length (characters, bytes or digits)
  bool Scale;  // a rule may bound the scale
};
} // namespace

// In registration order, which the catalogue keeps: a rule text's name is
// looked up in it.
static const TOraTypeInfo OraTypeInfos[] = {
    {oraChar, u"Char", true, false},
    {oraVarchar2, u"Varchar2", true, false},
    {oraNChar, u"NChar", true, false},
    {oraNVarchar2, u"NVarchar2", true, false},
    {oraNumber, u"Number", true, true},
    {oraInteger, u"Integer", false, false},
    {oraFloat, u"Float", false, false},
    {oraBinaryFloat, u"BinaryFloat", false, false},
    {oraBinaryDouble, u"BinaryDouble", false, false},
    {oraDate, u"Date", false, false},
    {oraTimeStamp, u"TimeStamp", false, false},
    {oraTimeStampWithTZ, u"Time Stamp With Time Zone", false, false},
    {oraTimeStampWithLTZ, u"Time Stamp With Local Time Zone", false, false},
    {oraBlob, u"Blob", false, false},
    {oraClob, u"Clob", false, false},
    {oraNClob, u"NClob", false, false},
    {oraBFile, u"BFile", false, false},
    {oraCFile, u"CFile", false, false},
    {oraLong, u"Long", false, false},
    {oraRaw, u"Raw", true, false},
    {oraLongRaw, u"LongRaw", false, false},
    {oraRowID, u"RowID", false, false},
    {oraURowID, u"URowID", false, false},
    {oraXML, u"XML", false, false},
    {oraIntervalYM, u"IntervalYM", false, false},
    {oraIntervalDS, u"IntervalDS", false, false},
    {oraCursor, u"Cursor", false, false},
    {oraObject, u"Object", false, false},
    {oraReference, u"Reference", false, false},
    {oraLabel, u"Label", false, false},
    {oraUndefined, u"Undefined", false, false},
    {oraDecimal, u"Decimal", false, false},
    {oraAnyData, u"AnyData", false, false},
};

void RegisterOraTypeInfos() {
  RENOVO_ASSERT(DBTypeInfos);
  for (const TOraTypeInfo& Info : OraTypeInfos)
    DBTypeInfos->Add(Info.DBType, Info.Name, Info.Length, Info.Scale);
}

// ---------------------------------------------------------------------------
// The converter manager

namespace {
// Precision and scale bounds of a column; -1 leaves an end open.
struct TFetchRange {
  int32_t LengthMin, LengthMax, ScaleMin, ScaleMax;
};
} // namespace

static constexpr TFetchRange AnySize = {-1, -1, -1, -1};

// Registers, in order, a fetch of every type of Requested into Internal.
static void AddFetches(TConverterManager& Manager, uint16_t DBType, const TFetchRange& Range,
                       std::initializer_list<uint16_t> Requested, uint16_t Internal) {
  for (uint16_t Type : Requested)
    Manager.AddFetchConverter(DBType, Range.LengthMin, Range.LengthMax, Range.ScaleMin,
                              Range.ScaleMax, Type, Internal, /*CalcLength=*/nullptr,
                              /*CalcScale=*/nullptr);
}

TOraConverterManager::TOraConverterManager() {
  TConverterManager& M = *this;
  // Text: a fixed-width request is served from the plain text of its width.
  AddFetches(M, oraChar, AnySize, {dtAStr, odtCharFixed}, dtAStr);
  AddFetches(M, oraChar, AnySize, {dtWStr, odtCharFixedWide}, dtWStr);
  AddFetches(M, oraVarchar2, AnySize, {dtAStr}, dtAStr);
  AddFetches(M, oraVarchar2, AnySize, {dtWStr}, dtWStr);
  AddFetches(M, oraNChar, AnySize, {dtAStr, odtCharFixed, odtNCharFixed}, dtAStr);
  AddFetches(M, oraNChar, AnySize, {dtWStr, odtCharFixedWide, odtNCharFixedWide}, dtWStr);
  AddFetches(M, oraNVarchar2, AnySize, {dtAStr}, dtAStr);
  AddFetches(M, oraNVarchar2, AnySize, {dtWStr}, dtWStr);

  // NUMBER without decimals asked as any integer or Boolean: the narrowest
  // integer its precision fits.
  const std::initializer_list<uint16_t> Integers = {dtBool,   dtInt8,  dtUInt8,  dtInt16,
                                                    dtUInt16, dtInt32, dtUInt32, dtInt64};
  AddFetches(M, oraNumber, {1, 4, 0, 0}, Integers, dtInt16);
  AddFetches(M, oraNumber, {5, 9, 0, 0}, Integers, dtInt32);
  AddFetches(M, oraNumber, {10, -1, 0, 0}, Integers, dtInt64);
  AddFetches(M, oraNumber, AnySize, {dtFloat, dtCurrency, dtSingle}, dtFloat);
  AddFetches(M, oraNumber, {-1, 14, -1, 4}, {dtBCD}, dtBCD);
  AddFetches(M, oraNumber, AnySize, {dtBCD, dtFMTBCD}, dtFMTBCD);
  AddFetches(M, oraNumber, AnySize, {odtNumber}, odtNumber);

  AddFetches(M, oraBinaryFloat, AnySize, {dtFloat}, dtFloat);
  AddFetches(M, oraBinaryFloat, AnySize, {dtSingle}, dtSingle);

  // The TIMESTAMP kinds: dates and times as date-times, any time stamp kind
  // as the column's own, text and bytes from an SQL time stamp.
  const struct {
    uint16_t DBType, Kind;
  } TimeStamps[] = {{oraTimeStamp, odtTimeStamp},
                    {oraTimeStampWithTZ, odtTimeStampWithTZ},
                    {oraTimeStampWithLTZ, odtTimeStampWithLTZ}};
  for (const auto& T : TimeStamps) {
    AddFetches(M, T.DBType, AnySize, {dtTime, dtDate, dtDateTime}, dtDateTime);
    AddFetches(M, T.DBType, AnySize, {dtSQLTimeStamp}, dtSQLTimeStamp);
    AddFetches(M, T.DBType, AnySize, {odtTimeStamp, odtTimeStampWithTZ, odtTimeStampWithLTZ},
               T.Kind);
    AddFetches(M, T.DBType, AnySize,
               {dtAStr, dtExtAStr, dtWStr, dtExtWStr, dtBytes, dtVarBytes, dtExtVarBytes},
               dtSQLTimeStamp);
  }

  // LOBs: the blob and memo kinds are served by the Oracle LOB values.
  AddFetches(M, oraBlob, AnySize, {dtBlob}, odtBlob);
  for (uint16_t Clob : {oraClob, oraNClob}) {
    AddFetches(M, Clob, AnySize, {odtClob, dtMemo}, odtClob);
    AddFetches(M, Clob, AnySize, {odtClobWide, dtWideMemo}, odtClobWide);
  }
  AddFetches(M, oraLong, AnySize, {dtMemo}, dtMemo);
  AddFetches(M, oraLong, AnySize, {dtWideMemo}, dtWideMemo);

  RegisterOraOnDemandConverters(M);
}

TOraConverterManager::~TOraConverterManager() = default;

uint16_t TOraConverterManager::GetDBProvider() const {
  return oraProvider;
}

uint16_t TOraConverterManager::GetDBType(uint16_t SQLType, uint16_t ObjectDataType,
                                         bool IsNational) {
  switch (SQLType) {
  case SQLT_CHR:
  case SQLT_AVC:
    return IsNational ? oraNVarchar2 : oraVarchar2;
  case SQLT_AFC:
    return IsNational ? oraNChar : oraChar;
  case SQLT_NUM:
    return oraNumber;
  case SQLT_INT:
    return oraInteger;
  case SQLT_FLT:
    return oraFloat;
  case SQLT_PDN:
    return oraDecimal;
  case SQLT_LNG:
    return oraLong;
  case SQLT_RID:
    return oraRowID;
  case SQLT_DAT:
    return oraDate;
  case SQLT_BIN:
    return oraRaw;
  case SQLT_LBI:
    return oraLongRaw;
  case SQLT_UND:
    return oraUndefined;
  case SQLT_IBFLOAT:
    return oraBinaryFloat;
  case SQLT_IBDOUBLE:
    return oraBinaryDouble;
  case SQLT_CUR:
  case SQLT_RSET:
    return oraCursor;
  case SQLT_RDD:
    return oraURowID;
  case SQLT_OSL:
    return oraLabel;
  case SQLT_NTY:
    if (ObjectDataType == odtXML)
      return oraXML;
    if (ObjectDataType == odtAnyData)
      return oraAnyData;
    return oraObject;
  case SQLT_REF:
    return oraReference;
  case SQLT_CLOB:
    return IsNational ? oraNClob : oraClob;
  case SQLT_BLOB:
    return oraBlob;
  case SQLT_BFILEE:
    return oraBFile;
  case SQLT_CFILEE:
    return oraCFile;
  case SQLT_TIMESTAMP:
    return oraTimeStamp;
  case SQLT_TIMESTAMP_TZ:
    return oraTimeStampWithTZ;
  case SQLT_INTERVAL_YM:
    return oraIntervalYM;
  case SQLT_INTERVAL_DS:
    return oraIntervalDS;
  case SQLT_TIMESTAMP_LTZ:
    return oraTimeStampWithLTZ;
  default:
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Map rules

TOraMapRules::TOraMapRules(TCollectionItemClass ItemClass) : TCRMapRules(ItemClass) {}

TOraMapRules::~TOraMapRules() = default;

TConverterManager* TOraMapRules::GetConverterManager() const {
  RENOVO_ASSERT_MSG(OraConverterManager, "the Oracle provider has not started");
  return OraConverterManager;
}

// ---------------------------------------------------------------------------
// Start and stop

void InitializeOraDataTypeMap() {
  RegisterOraTypeInfos();
  OraConverterManager = new TOraConverterManager();
}

void FinalizeOraDataTypeMap() {
  delete OraConverterManager;
  OraConverterManager = nullptr;
}

} // namespace renovo
