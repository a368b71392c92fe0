// Tests of the Oracle data-type mapping: the external types of binds and
// defines by call style and client, the catalogue table, and the data type
// of a described column under the command's and connection's settings.
#include "oracle/provider/OraTypeMappingUni.h"

#include "core/CRDataTypes.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OracleUniProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

constexpr const char16_t* NotSupported = u"Data type is not supported";

// A connection and a record set's command as the provider sets them up for
// a data set, with option lines.
struct TOraCommandFixture {
  TObjectPtr<TOCIConnection> Connection = MakeObject<TOCIConnection>();
  TObjectPtr<TOCIRecordSet> RecordSet = MakeObject<TOCIRecordSet>();
  TOCICommand* Command = RecordSet->OCICommand();

  explicit TOraCommandFixture(std::initializer_list<const char16_t*> Lines = {}) {
    TStringList Options;
    for (const char16_t* Line : Lines)
      Options.Add(Line);
    TUniProvider* Provider = UniProviders->GetProvider(u"Oracle");
    Provider->SetObjectProps(Connection.get(), &Options);
    Provider->SetObjectProps(RecordSet.get(), &Options);
    RecordSet->SetConnection(Connection.get());
  }
};

TEST(OraTypeMappingUniTest, ExternalTypesOfOCI8) {
  const TOraClientInfo Client9{9200, 9200, false};
  const TOraClientInfo Client10{10200, 19000, false};
  const TOraClientInfo Direct10{9200, 19000, true};
  const TOraClientInfo Client90{9000, 19000, false};
  const TOraClientInfo Client81{8170, 19000, false};
  struct Case {
    uint16_t DataType, SubDataType;
    bool IsDefine;
    const TOraClientInfo& Client;
    ub2 Expected; // 0: not supported
  };
  const Case Cases[] = {
      {dtAStr, 0, false, Client9, SQLT_STR},
      {dtAStr, odtCharFixed, false, Client9, SQLT_AFC},
      {dtExtAStr, odtNCharFixed, false, Client9, SQLT_AFC},
      {dtWStr, odtCharFixed, false, Client9, SQLT_STR},
      {dtExtWStr, odtNCharFixedWide, false, Client9, SQLT_AFC},
      {odtNCharFixed, 0, false, Client9, SQLT_AFC},
      {dtInt16, 0, false, Client9, SQLT_INT},
      {dtBool, 0, false, Client9, SQLT_INT},
      {dtUInt32, 0, false, Client9, SQLT_UIN},
      {dtInt64, 0, false, Client9, SQLT_VNU},
      {dtBCD, 0, false, Client9, SQLT_VNU},
      {odtNumber, 0, true, Client9, SQLT_VNU},
      {dtSingle, 0, false, Client9, SQLT_FLT},
      {dtSingle, 0, false, Client10, SQLT_BFLOAT},
      {dtSingle, 0, false, Direct10, SQLT_BFLOAT},
      // A float of a NUMBER column: bound as SQLT_FLT, defined as the
      // binary double through a client library only.
      {dtFloat, odtNumber, false, Client10, SQLT_FLT},
      {dtFloat, odtNumber, true, Client10, SQLT_BDOUBLE},
      {dtFloat, odtNumberNoPrecision, true, Direct10, SQLT_FLT},
      {dtFloat, odtBinaryDouble, false, Client10, SQLT_BDOUBLE},
      {dtCurrency, odtBinaryFloat, false, Direct10, SQLT_BDOUBLE},
      {dtFloat, odtBinaryDouble, true, Client9, SQLT_FLT},
      {dtFloat, 0, true, Client10, SQLT_FLT},
      {dtDateTime, 0, false, Client9, SQLT_DAT},
      {odtTimeStampWithLTZ, 0, true, Client9, SQLT_TIMESTAMP},
      {dtSQLTimeStamp, 0, false, Client90, SQLT_TIMESTAMP},
      {odtTimeStampWithTZ, 0, false, Client9, SQLT_TIMESTAMP_TZ},
      {odtIntervalYM, 0, false, Client9, SQLT_INTERVAL_YM},
      {odtIntervalDS, 0, false, Client9, SQLT_INTERVAL_DS},
      {odtTimeStamp, 0, false, Client81, 0},
      {odtIntervalDS, 0, false, Client81, 0},
      {dtVarBytes, 0, false, Client9, SQLT_BIN},
      {dtBlob, 0, false, Client9, SQLT_LBI},
      {dtMemo, dtAStr, false, Client9, SQLT_STR},
      {dtWideMemo, odtNCharFixedWide, false, Client9, SQLT_STR},
      {dtMemo, odtCharFixed, false, Client9, SQLT_AFC},
      {dtMemo, 0, false, Client9, SQLT_LNG},
      {dtObject, 0, false, Client81, SQLT_NTY},
      {dtReference, 0, false, Client9, SQLT_REF},
      {odtXML, 0, false, Client9, SQLT_NTY},
      {odtXML, 0, false, Client90, 0},
      {odtAnyData, 0, false, Client90, 0},
      {dtCursor, 0, false, Client9, SQLT_RSET},
      {odtUndefined, 0, false, Client9, SQLT_CHR},
      {odtRowID, 0, false, Client9, SQLT_RDD},
      {odtBlob, 0, false, Client9, SQLT_BLOB},
      {odtClobWide, 0, false, Client9, SQLT_CLOB},
      {odtBFile, 0, false, Client9, SQLT_BFILEE},
      {odtCFile, 0, false, Client9, SQLT_CFILEE},
      {odtLabel, 0, false, Client9, SQLT_OSL},
      {dtUnknown, 0, false, Client9, 0},
      {dtSQLTimeStampOffset, 0, false, Client10, 0},
      {odtURowID, 0, false, Client9, 0},
      {odtNClob, 0, false, Client9, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.DataType << "/" << C.SubDataType << " define "
                                    << C.IsDefine << " client " << C.Client.ClientVersion);
    if (C.Expected)
      EXPECT_EQ(OCI8TypeOf(C.DataType, C.SubDataType, C.IsDefine, C.Client), C.Expected);
    else
      ExpectThrowsWithMessage<EOCIError>(
          [&] { OCI8TypeOf(C.DataType, C.SubDataType, C.IsDefine, C.Client); }, NotSupported);
  }
}

TEST(OraTypeMappingUniTest, ExternalTypesOfOCI7AndCallStyles) {
  struct Case {
    uint16_t DataType, SubDataType;
    ub2 Expected; // 0: not supported
  };
  const Case Cases[] = {
      {dtAStr, 0, SQLT_STR},
      {dtWStr, odtCharFixedWide, SQLT_AFC},
      {odtCharFixed, 0, SQLT_AFC},
      {dtInt32, 0, SQLT_INT},
      {dtFloat, odtNumber, SQLT_FLT},
      {dtDateTime, 0, SQLT_DAT},
      {dtVarBytes, 0, SQLT_BIN},
      {dtBlob, 0, SQLT_LBI},
      {dtMemo, dtWStr, SQLT_STR},
      {dtMemo, 0, SQLT_LNG},
      {dtMemo, odtNCharFixed, SQLT_LNG},
      {dtCursor, 0, SQLT_CUR},
      {odtRowID, 0, SQLT_RID},
      {odtLabel, 0, SQLT_OSL},
      {dtInt16, 0, 0},
      {odtBlob, 0, 0},
      {odtTimeStamp, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.DataType << "/" << C.SubDataType);
    if (C.Expected)
      EXPECT_EQ(OCI7TypeOf(C.DataType, C.SubDataType), C.Expected);
    else
      ExpectThrowsWithMessage<EOCIError>([&] { OCI7TypeOf(C.DataType, C.SubDataType); },
                                         NotSupported);
  }
  const TOraClientInfo Client{10200, 19000, false};
  EXPECT_EQ(GetOraType(OCI73, dtCursor, 0, false, Client), SQLT_CUR);
  EXPECT_EQ(GetOraType(OCI80, dtCursor, 0, false, Client), SQLT_RSET);
  ExpectThrowsWithMessage<EOCIError>([&] { GetOraType(OCINone, dtCursor, 0, false, Client); },
                                     u"OCI is not inizialized");
}

TEST(OraTypeMappingUniTest, CatalogueTypes) {
  const std::pair<uint16_t, uint16_t> Cases[] = {
      {oraChar, odtCharFixed},
      {oraVarchar2, dtAStr},
      {oraNChar, odtNCharFixed},
      {oraNVarchar2, odtNVarchar},
      {oraNumber, odtNumber},
      {oraInteger, dtInt32},
      {oraBinaryFloat, odtBinaryFloat},
      {oraBinaryDouble, odtBinaryDouble},
      {oraDate, dtDateTime},
      {oraTimeStamp, odtTimeStamp},
      {oraTimeStampWithTZ, odtTimeStampWithTZ},
      {oraTimeStampWithLTZ, odtTimeStampWithLTZ},
      {oraIntervalYM, odtIntervalYM},
      {oraIntervalDS, odtIntervalDS},
      {oraBlob, odtBlob},
      {oraClob, odtClob},
      {oraNClob, odtNClob},
      {oraBFile, odtBFile},
      {oraCFile, odtCFile},
      {oraLong, dtMemo},
      {oraRaw, dtVarBytes},
      {oraLongRaw, dtBlob},
      {oraRowID, odtRowID},
      {oraURowID, odtURowID},
      {oraCursor, dtCursor},
      {oraObject, dtObject},
      {oraReference, dtReference},
      {oraXML, odtXML},
      {oraAnyData, odtAnyData},
      {oraLabel, odtLabel},
      {oraUndefined, odtUndefined},
      {oraFloat, dtUnknown},
      {110, dtUnknown},
      {oraDecimal, dtUnknown},
  };
  for (const auto& [DBType, DataType] : Cases)
    EXPECT_EQ(MapFieldDataType(DBType), DataType) << DBType;
}

TEST(OraTypeMappingUniTest, CommandResolvesItsNumberLimits) {
  TOraCommandFixture F;
  EXPECT_EQ(F.Command->GetSmallintPrecision(), 4);
  EXPECT_EQ(F.Command->GetLargeIntPrecision(), 18);
  EXPECT_EQ(F.Command->GetBCDPrecision(), 14);
  EXPECT_EQ(F.Command->GetBCDScale(), 4);
  F.Command->SetProp(prBCDPrecision, Variant(String(u" 10 , 2 ")));
  F.Command->SetProp(prSmallintPrecision, Variant(2));
  EXPECT_EQ(F.Command->GetBCDPrecision(), 10);
  EXPECT_EQ(F.Command->GetBCDScale(), 2);
  EXPECT_EQ(F.Command->GetSmallintPrecision(), 2);
  // A 64-bit limit of 0 means 18 when EnableLargeint is on.
  TOraCommandFixture L({u"Oracle.PrecisionLargeint=0", u"Oracle.EnableLargeint=True"});
  EXPECT_EQ(L.Command->GetLargeIntPrecision(), 18);
  L.Connection->SetProp(prEnableLargeint, Variant(false));
  EXPECT_EQ(L.Command->GetLargeIntPrecision(), 0);
  // A precision alone means scale 0.
  L.Command->SetProp(prFMTBCDPrecision, Variant(String(u"12")));
  EXPECT_EQ(L.Command->GetFmtBCDPrecision(), 12);
  EXPECT_EQ(L.Command->GetFmtBCDScale(), 0);
}

TEST(OraTypeMappingUniTest, DescribedColumnTypes) {
  struct Case {
    const char* Title;
    std::initializer_list<const char16_t*> Lines;
    uint16_t DBType;
    int Length, Scale;
    bool LongStrings;
    uint16_t ObjectDataType;
    int ClientVersion;
    uint16_t Expected; // 0: not supported
  };
  const Case Cases[] = {
      {"NUMBER(5,0)", {}, oraNumber, 5, 0, false, 0, 19000, dtInt32},
      {"NUMBER(4,0)", {}, oraNumber, 4, 0, false, 0, 19000, dtInt16},
      {"NUMBER(18,0)", {}, oraNumber, 18, 0, false, 0, 19000, dtInt64},
      {"NUMBER(5,0) without integers",
       {u"Oracle.EnableIntegers=False"},
       oraNumber,
       5,
       0,
       false,
       0,
       19000,
       dtFloat},
      {"NUMBER(12,2) without BCD", {}, oraNumber, 12, 2, false, 0, 19000, dtFloat},
      {"NUMBER(30,5)", {}, oraNumber, 30, 5, false, 0, 19000, dtFloat},
      {"NUMBER(3,1) within the float limit",
       {u"Oracle.PrecisionFloat=5"},
       oraNumber,
       3,
       1,
       false,
       0,
       19000,
       dtFloat},
      {"NUMBER as text", {u"Oracle.FieldsAsString=True"}, oraNumber, 5, 0, false, 0, 19000, dtAStr},
      {"VARCHAR2(300)", {}, oraVarchar2, 300, 0, false, 0, 19000, dtMemo},
      {"VARCHAR2(300), long strings", {}, oraVarchar2, 300, 0, true, 0, 19000, dtAStr},
      {"NCHAR(255)", {}, oraNChar, 255, 0, false, 0, 19000, dtAStr},
      {"NVARCHAR2(300), Unicode",
       {u"Oracle.UseUnicode=True"},
       oraNVarchar2,
       300,
       0,
       false,
       0,
       19000,
       dtWideMemo},
      {"DATE", {}, oraDate, 7, 0, false, 0, 19000, dtDateTime},
      {"TIMESTAMP WITH LOCAL TIME ZONE",
       {},
       oraTimeStampWithLTZ,
       11,
       6,
       false,
       0,
       19000,
       dtSQLTimeStamp},
      {"TIMESTAMP on a 8.1 client", {}, oraTimeStamp, 11, 6, false, 0, 8170, 0},
      {"INTERVAL DAY TO SECOND", {}, oraIntervalDS, 11, 6, false, 0, 19000, dtAStr},
      {"CLOB, Unicode", {u"Oracle.UseUnicode=True"}, oraClob, 0, 0, false, 0, 19000, odtClobWide},
      {"LONG", {}, oraLong, 0, 0, false, 0, 19000, dtMemo},
      {"RAW as text", {u"Oracle.RawAsString=True"}, oraRaw, 16, 0, false, 0, 19000, dtAStr},
      {"RAW", {}, oraRaw, 16, 0, false, 0, 19000, dtVarBytes},
      {"UROWID", {}, oraURowID, 0, 0, false, 0, 19000, dtAStr},
      {"object", {}, oraObject, 0, 0, false, dtArray, 8170, dtArray},
      {"XMLTYPE on a 9.0 client", {}, oraXML, 0, 0, false, 0, 9000, 0},
      {"XMLTYPE object on a 9.0 client", {}, oraObject, 0, 0, false, odtXML, 9000, 0},
      {"XMLTYPE on a 9.2 client", {}, oraXML, 0, 0, false, 0, 9200, odtXML},
      {"REF", {}, oraReference, 0, 0, false, dtObject, 9000, dtReference},
      {"INTEGER", {}, oraInteger, 0, 0, false, 0, 19000, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Title);
    TOraCommandFixture F(C.Lines);
    const TOraTypeMapOptions Options = F.Command->GetTypeMapOptions();
    auto Map = [&] {
      return OraTypeToDataType(C.DBType, C.Length, C.LongStrings, C.ObjectDataType, C.Scale,
                               Options, C.ClientVersion);
    };
    if (C.Expected)
      EXPECT_EQ(Map(), C.Expected);
    else
      ExpectThrowsWithMessage<EOCIError>(Map, NotSupported);
  }

  // NUMBER(12,2) under the BCD limits "14,4" with BCD on: BCD; beyond the
  // scale limit the float.
  TOraCommandFixture F;
  F.Connection->SetProp(prEnableBCD, Variant(true));
  const TOraTypeMapOptions BCD = F.Command->GetTypeMapOptions();
  EXPECT_EQ(OraTypeToDataType(oraNumber, 12, false, 0, 2, BCD, 19000), dtBCD);
  EXPECT_EQ(OraTypeToDataType(oraNumber, 12, false, 0, 5, BCD, 19000), dtFloat);
  // EnableNumbers keeps what no other rule takes as an Oracle NUMBER.
  F.Connection->SetProp(prEnableNumbers, Variant(true));
  EXPECT_EQ(OraTypeToDataType(oraNumber, 30, false, 0, 5, F.Command->GetTypeMapOptions(), 19000),
            odtNumber);

  // Without the forced time-stamp switch a time stamp keeps its Oracle kind;
  // either way it is bound and defined as the plain time stamp.
  TOraTypeMapOptions Plain = BCD;
  Plain.EnableSQLTimeStamp = false;
  const uint16_t LTZ = OraTypeToDataType(oraTimeStampWithLTZ, 11, false, 0, 6, Plain, 19000);
  EXPECT_EQ(LTZ, odtTimeStampWithLTZ);
  const TOraClientInfo Client{19000, 19000, false};
  EXPECT_EQ(OCI8TypeOf(LTZ, 0, true, Client), SQLT_TIMESTAMP);
  EXPECT_EQ(OCI8TypeOf(dtSQLTimeStamp, 0, true, Client), SQLT_TIMESTAMP);
}

} // namespace
} // namespace renovo
