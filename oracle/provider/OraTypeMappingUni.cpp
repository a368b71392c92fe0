// oracle/provider/OraTypeMappingUni.cpp - the data-type mapping tables of the
// Oracle command.
#include "oracle/provider/OraTypeMappingUni.h"

#include "core/CRConsts.h"
#include "core/CRDataTypes.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraDataTypes.h"

namespace renovo {

// The client versions from which a type can be carried.
static constexpr int DateTimeClientVersion = 9000; // time stamps and intervals
static constexpr int ObjectClientVersion = 9200;   // XMLTYPE and ANYDATA
static constexpr int NewTypesVersion = 10000;      // binary float and double

[[noreturn]] static void RaiseNotSupported() {
  RaiseError(LoadResString(SDataTypeNotSupported));
}

static void CheckClientVersion(int ClientVersion, int Required) {
  if (ClientVersion < Required)
    RaiseNotSupported();
}

bool UseNewOraTypes(const TOraClientInfo& Client) {
  return Client.ServerVersion >= NewTypesVersion &&
         (Client.ClientVersion >= NewTypesVersion || Client.Direct);
}

// The external type of a LONG or memo of SubDataType: text that names its
// kind goes as zero-terminated or fixed text, anything else as LONG.
static ub2 LongTypeOf(uint16_t SubDataType) {
  switch (SubDataType) {
  case dtAStr:
  case dtWStr:
  case odtNCharFixed:
  case odtNCharFixedWide:
    return SQLT_STR;
  case odtCharFixed:
  case odtCharFixedWide:
    return SQLT_AFC;
  default:
    return SQLT_LNG;
  }
}

// The descriptor types of the time stamps and intervals. A time stamp with
// local time zone goes as the plain time stamp.
static ub2 DateTimeTypeOf(uint16_t DataType) {
  switch (DataType) {
  case odtTimeStampWithTZ:
    return SQLT_TIMESTAMP_TZ;
  case odtIntervalYM:
    return SQLT_INTERVAL_YM;
  case odtIntervalDS:
    return SQLT_INTERVAL_DS;
  default:
    return SQLT_TIMESTAMP;
  }
}

ub2 OCI8TypeOf(uint16_t DataType, uint16_t SubDataType, bool IsDefine,
               const TOraClientInfo& Client) {
  switch (DataType) {
  case dtAStr:
  case dtExtAStr:
    return SubDataType == odtCharFixed || SubDataType == odtNCharFixed ? SQLT_AFC : SQLT_STR;
  case dtWStr:
  case dtExtWStr:
    return SubDataType == odtCharFixedWide || SubDataType == odtNCharFixedWide ? SQLT_AFC
                                                                               : SQLT_STR;
  case odtCharFixed:
  case odtCharFixedWide:
  case odtNCharFixed:
  case odtNCharFixedWide:
    return SQLT_AFC;
  case dtInt8:
  case dtInt16:
  case dtInt32:
  case dtBool:
    return SQLT_INT;
  case dtUInt8:
  case dtUInt16:
  case dtUInt32:
    return SQLT_UIN;
  case dtInt64:
  case dtUInt64:
  case dtExtended:
  case dtBCD:
  case dtFMTBCD:
  case odtNumber:
    return SQLT_VNU;
  case dtSingle:
    return UseNewOraTypes(Client) ? SQLT_BFLOAT : SQLT_FLT;
  case dtFloat:
  case dtCurrency:
    if (!UseNewOraTypes(Client))
      return SQLT_FLT;
    switch (SubDataType) {
    case odtBinaryFloat:
    case odtBinaryDouble:
      return SQLT_BDOUBLE;
    // A NUMBER read as a double: the client library converts it on define;
    // binds and Direct mode keep the plain float.
    case odtNumber:
    case odtNumberNoPrecision:
      return IsDefine && !Client.Direct ? SQLT_BDOUBLE : SQLT_FLT;
    default:
      return SQLT_FLT;
    }
  case dtDate:
  case dtTime:
  case dtDateTime:
    return SQLT_DAT;
  case dtSQLTimeStamp:
  case odtTimeStamp:
  case odtTimeStampWithLTZ:
  case odtTimeStampWithTZ:
  case odtIntervalYM:
  case odtIntervalDS:
    CheckClientVersion(Client.ClientVersion, DateTimeClientVersion);
    return DateTimeTypeOf(DataType);
  case dtBytes:
  case dtVarBytes:
  case dtExtVarBytes:
    return SQLT_BIN;
  case dtBlob:
    return SQLT_LBI;
  case dtMemo:
  case dtWideMemo:
    return LongTypeOf(SubDataType);
  case dtObject:
  case dtArray:
  case dtTable:
    return SQLT_NTY;
  case dtReference:
    return SQLT_REF;
  case odtXML:
  case odtAnyData:
    CheckClientVersion(Client.ClientVersion, ObjectClientVersion);
    return SQLT_NTY;
  case dtCursor:
    return SQLT_RSET;
  case odtUndefined:
    return SQLT_CHR;
  case odtRowID:
    return SQLT_RDD;
  case odtBlob:
    return SQLT_BLOB;
  case odtClob:
  case odtClobWide:
    return SQLT_CLOB;
  case odtBFile:
    return SQLT_BFILEE;
  case odtCFile:
    return SQLT_CFILEE;
  case odtLabel:
    return SQLT_OSL;
  default:
    RaiseNotSupported();
  }
}

ub2 OCI7TypeOf(uint16_t DataType, uint16_t SubDataType) {
  switch (DataType) {
  case dtAStr:
  case dtExtAStr:
  case dtWStr:
  case dtExtWStr:
    return SubDataType == odtCharFixed || SubDataType == odtCharFixedWide ? SQLT_AFC : SQLT_STR;
  case odtCharFixed:
  case odtCharFixedWide:
    return SQLT_AFC;
  case dtInt32:
  case dtBool:
    return SQLT_INT;
  case dtFloat:
    return SQLT_FLT;
  case dtDateTime:
    return SQLT_DAT;
  case dtVarBytes:
  case dtExtVarBytes:
    return SQLT_BIN;
  case dtBlob:
    return SQLT_LBI;
  case dtMemo:
  case dtWideMemo:
    // The OCI 7 style knows no national text.
    if (SubDataType == odtNCharFixed || SubDataType == odtNCharFixedWide)
      return SQLT_LNG;
    return LongTypeOf(SubDataType);
  case dtCursor:
    return SQLT_CUR;
  case odtRowID:
    return SQLT_RID;
  case odtLabel:
    return SQLT_OSL;
  default:
    RaiseNotSupported();
  }
}

ub2 GetOraType(TOCICallStyle CallStyle, uint16_t DataType, uint16_t SubDataType, bool IsDefine,
               const TOraClientInfo& Client) {
  switch (CallStyle) {
  case OCI73:
    return OCI7TypeOf(DataType, SubDataType);
  case OCI80:
    return OCI8TypeOf(DataType, SubDataType, IsDefine, Client);
  default:
    RaiseError(LoadResString(SOCINotInited));
  }
}

uint16_t MapFieldDataType(uint16_t DBType) {
  switch (DBType) {
  case oraChar:
    return odtCharFixed;
  case oraVarchar2:
    return dtAStr;
  case oraNChar:
    return odtNCharFixed;
  case oraNVarchar2:
    return odtNVarchar;
  case oraNumber:
    return odtNumber;
  case oraInteger:
    return dtInt32;
  case oraBinaryFloat:
    return odtBinaryFloat;
  case oraBinaryDouble:
    return odtBinaryDouble;
  case oraDate:
    return dtDateTime;
  case oraTimeStamp:
    return odtTimeStamp;
  case oraTimeStampWithTZ:
    return odtTimeStampWithTZ;
  case oraTimeStampWithLTZ:
    return odtTimeStampWithLTZ;
  case oraIntervalYM:
    return odtIntervalYM;
  case oraIntervalDS:
    return odtIntervalDS;
  case oraBlob:
    return odtBlob;
  case oraClob:
    return odtClob;
  case oraNClob:
    return odtNClob;
  case oraBFile:
    return odtBFile;
  case oraCFile:
    return odtCFile;
  case oraLong:
    return dtMemo;
  case oraRaw:
    return dtVarBytes;
  case oraLongRaw:
    return dtBlob;
  case oraRowID:
    return odtRowID;
  case oraURowID:
    return odtURowID;
  case oraCursor:
    return dtCursor;
  case oraObject:
    return dtObject;
  case oraReference:
    return dtReference;
  case oraXML:
    return odtXML;
  case oraAnyData:
    return odtAnyData;
  case oraLabel:
    return odtLabel;
  case oraUndefined:
    return odtUndefined;
  default:
    return dtUnknown;
  }
}

// NUMBER(P, S): the first rule that applies decides.
static uint16_t NumberToDataType(int P, int S, const TOraTypeMapOptions& O, uint16_t Text) {
  if (O.FieldsAsString || O.NumberAsString)
    return Text;
  if (S == 0 && (O.UseDefaultDataTypes || O.EnableIntegers)) {
    if (P <= O.SmallintPrecision)
      return dtInt16;
    if (P <= O.IntegerPrecision)
      return dtInt32;
    if (P <= O.LargeIntPrecision)
      return dtInt64;
  }
  if (!O.UseDefaultDataTypes && O.EnableBCD && S >= 0 && P <= O.BCDPrecision && S <= O.BCDScale)
    return dtBCD;
  if (P <= O.FloatPrecision)
    return dtFloat;
  if (!O.UseDefaultDataTypes && O.EnableFMTBCD && S >= 0 && P <= O.FmtBCDPrecision &&
      S <= O.FmtBCDScale)
    return dtFMTBCD;
  return O.UseDefaultDataTypes || !O.EnableNumbers ? dtFloat : odtNumber;
}

uint16_t OraTypeToDataType(uint16_t DBType, int DBLength, bool LongStrings, uint16_t ObjectDataType,
                           int DBScale, const TOraTypeMapOptions& Options, int ClientVersion) {
  const uint16_t Text = Options.UseUnicode ? dtWStr : dtAStr;
  switch (DBType) {
  case oraChar:
  case oraVarchar2:
  case oraNChar:
  case oraNVarchar2:
    if (LongStrings || DBLength < 256)
      return Text;
    return Options.UseUnicode ? dtWideMemo : dtMemo;
  case oraNumber:
    return NumberToDataType(DBLength, DBScale, Options, Text);
  case oraFloat:
  case oraBinaryFloat:
  case oraBinaryDouble:
    return dtFloat;
  case oraDate:
    return Options.FieldsAsString ? Text : dtDateTime;
  case oraTimeStamp:
  case oraTimeStampWithTZ:
  case oraTimeStampWithLTZ:
  case oraIntervalYM:
  case oraIntervalDS: {
    CheckClientVersion(ClientVersion, DateTimeClientVersion);
    const bool Interval = DBType == oraIntervalYM || DBType == oraIntervalDS;
    if (Options.FieldsAsString || (Interval && Options.IntervalAsString))
      return Text;
    if (DBType == oraIntervalYM)
      return odtIntervalYM;
    if (DBType == oraIntervalDS)
      return odtIntervalDS;
    if (Options.EnableSQLTimeStamp)
      return dtSQLTimeStamp;
    if (DBType == oraTimeStamp)
      return odtTimeStamp;
    return DBType == oraTimeStampWithTZ ? odtTimeStampWithTZ : odtTimeStampWithLTZ;
  }
  case oraBlob:
    return odtBlob;
  case oraClob:
  case oraNClob:
    return Options.UseUnicode && Options.EnableWideOraClob ? odtClobWide : odtClob;
  case oraBFile:
    return odtBFile;
  case oraCFile:
    return odtCFile;
  case oraLong:
    return Options.UseUnicode ? dtWideMemo : dtMemo;
  case oraRaw:
    return Options.FieldsAsString || Options.RawAsString ? Text : dtVarBytes;
  case oraLongRaw:
    return dtBlob;
  case oraRowID:
  case oraURowID:
    return Text;
  case oraCursor:
    return dtCursor;
  case oraObject:
  case oraReference:
    if (ObjectDataType == odtXML || ObjectDataType == odtAnyData)
      CheckClientVersion(ClientVersion, ObjectClientVersion);
    return DBType == oraObject ? ObjectDataType : dtReference;
  case oraXML:
    CheckClientVersion(ClientVersion, ObjectClientVersion);
    return odtXML;
  case oraAnyData:
    CheckClientVersion(ClientVersion, ObjectClientVersion);
    return odtAnyData;
  case oraLabel:
    return odtLabel;
  case oraUndefined:
    return odtUndefined;
  default:
    RaiseNotSupported();
  }
}

void ParsePrecisionScale(StringView Value, int& Precision, int& Scale) {
  const size_t Comma = Value.find(u',');
  if (Comma == StringView::npos) {
    Precision = StrToInt(Trim(Value));
    Scale = 0;
    return;
  }
  const int P = StrToInt(Trim(Value.substr(0, Comma)));
  Scale = StrToInt(Trim(Value.substr(Comma + 1)));
  Precision = P;
}

} // namespace renovo
