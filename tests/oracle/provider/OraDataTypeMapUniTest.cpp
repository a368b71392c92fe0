// Tests of the Oracle type map: the database type of a described column, the
// Oracle entries of the catalogue and the rules checked against them, the
// fetch converters as the record set meets them, and the Oracle map rules.
#include "oracle/provider/OraDataTypeMapUni.h"

#include "oracle/client/OCIConstants.h"
#include "oracle/provider/OraDataTypes.h"
#include "testing/TestMapRules.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace renovo {
namespace {

TEST(OraDataTypeMapUniTest, GetDBTypeTable) {
  struct Case {
    uint16_t SQLType, ObjectDataType;
    bool IsNational;
    uint16_t Expected;
  };
  const Case Cases[] = {
      {SQLT_CHR, 0, false, oraVarchar2},
      {SQLT_CHR, 0, true, oraNVarchar2},
      {SQLT_AVC, 0, false, oraVarchar2},
      {SQLT_AVC, 0, true, oraNVarchar2},
      {SQLT_AFC, 0, false, oraChar},
      {SQLT_AFC, 0, true, oraNChar},
      {SQLT_NUM, 0, false, oraNumber},
      {SQLT_NUM, 0, true, oraNumber}, // only text and CLOB have national kinds
      {SQLT_INT, 0, false, oraInteger},
      {SQLT_FLT, 0, false, oraFloat},
      {SQLT_PDN, 0, false, oraDecimal},
      {SQLT_LNG, 0, false, oraLong},
      {SQLT_LNG, 0, true, oraLong},
      {SQLT_RID, 0, false, oraRowID},
      {SQLT_DAT, 0, false, oraDate},
      {SQLT_BIN, 0, false, oraRaw},
      {SQLT_LBI, 0, false, oraLongRaw},
      {SQLT_UND, 0, false, oraUndefined},
      {SQLT_IBFLOAT, 0, false, oraBinaryFloat},
      {SQLT_IBDOUBLE, 0, false, oraBinaryDouble},
      {SQLT_CUR, 0, false, oraCursor},
      {SQLT_RSET, 0, false, oraCursor},
      {SQLT_RDD, 0, false, oraURowID},
      {SQLT_OSL, 0, false, oraLabel},
      {SQLT_NTY, odtXML, false, oraXML},
      {SQLT_NTY, odtAnyData, false, oraAnyData},
      {SQLT_NTY, dtObject, false, oraObject},
      {SQLT_NTY, dtArray, false, oraObject},
      {SQLT_NTY, 0, true, oraObject},
      {SQLT_REF, 0, false, oraReference},
      {SQLT_CLOB, 0, false, oraClob},
      {SQLT_CLOB, 0, true, oraNClob},
      {SQLT_BLOB, 0, false, oraBlob},
      {SQLT_BFILEE, 0, false, oraBFile},
      {SQLT_CFILEE, 0, false, oraCFile},
      {SQLT_TIMESTAMP, 0, false, oraTimeStamp},
      {SQLT_TIMESTAMP_TZ, 0, false, oraTimeStampWithTZ},
      {SQLT_INTERVAL_YM, 0, false, oraIntervalYM},
      {SQLT_INTERVAL_DS, 0, false, oraIntervalDS},
      {SQLT_TIMESTAMP_LTZ, 0, false, oraTimeStampWithLTZ},
      // Codes with no Oracle database type.
      {0, 0, false, 0},
      {5, 0, false, 0},
      {9, 0, true, 0},
      {94, 0, false, 0},
      {105, 0, false, 0},
      {109, odtXML, false, 0},
      {186, 0, false, 0},
      {191, 0, false, 0},
      {231, 0, false, 0},
      {0xFFFF, 0, false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.SQLType << " " << C.ObjectDataType << " " << C.IsNational);
    const uint16_t DBType =
        TOraConverterManager::GetDBType(C.SQLType, C.ObjectDataType, C.IsNational);
    EXPECT_EQ(DBType, C.Expected);
    // Every database type a column can get names an entry of the catalogue.
    if (DBType != 0) {
      EXPECT_NE(DBTypeInfos->FindTypeInfo(DBType), nullptr);
    }
  }
}

struct TExpectedTypeInfo {
  uint16_t DBType;
  const char16_t* Name;
  bool Length, Scale;
};

// The Oracle entries of the catalogue, in catalogue order.
static std::vector<TExpectedTypeInfo> OracleEntries() {
  std::vector<TExpectedTypeInfo> Entries;
  for (int I = 0; I < DBTypeInfos->Count(); ++I) {
    const TDBTypeInfo* Info = DBTypeInfos->GetTypeInfo(I);
    if (Info->DBProvider() == oraProvider)
      Entries.push_back({Info->DBType(), Info->Name().c_str(), Info->Length(), Info->Scale()});
  }
  return Entries;
}

TEST(OraDataTypeMapUniTest, TheCatalogueHoldsTheOracleTypesOnceInOrder) {
  const TExpectedTypeInfo Expected[] = {
      {101, u"Char", true, false},
      {102, u"Varchar2", true, false},
      {103, u"NChar", true, false},
      {104, u"NVarchar2", true, false},
      {105, u"Number", true, true},
      {106, u"Integer", false, false},
      {107, u"Float", false, false},
      {108, u"BinaryFloat", false, false},
      {109, u"BinaryDouble", false, false},
      {111, u"Date", false, false},
      {112, u"TimeStamp", false, false},
      {113, u"Time Stamp With Time Zone", false, false},
      {114, u"Time Stamp With Local Time Zone", false, false},
      {117, u"Blob", false, false},
      {118, u"Clob", false, false},
      {119, u"NClob", false, false},
      {120, u"BFile", false, false},
      {121, u"CFile", false, false},
      {122, u"Long", false, false},
      {123, u"Raw", true, false},
      {124, u"LongRaw", false, false},
      {125, u"RowID", false, false},
      {126, u"URowID", false, false},
      {130, u"XML", false, false},
      {115, u"IntervalYM", false, false},
      {116, u"IntervalDS", false, false},
      {127, u"Cursor", false, false},
      {128, u"Object", false, false},
      {129, u"Reference", false, false},
      {132, u"Label", false, false},
      {133, u"Undefined", false, false},
      {153, u"Decimal", false, false},
      {131, u"AnyData", false, false},
  };
  const int Total = DBTypeInfos->Count();
  for (int Pass = 1; Pass <= 2; ++Pass) {
    SCOPED_TRACE(testing::Message() << "after " << Pass << " registration(s)");
    const std::vector<TExpectedTypeInfo> Entries = OracleEntries();
    ASSERT_EQ(Entries.size(), std::size(Expected));
    for (size_t I = 0; I < Entries.size(); ++I) {
      SCOPED_TRACE(Expected[I].DBType);
      EXPECT_EQ(Entries[I].DBType, Expected[I].DBType);
      EXPECT_EQ(String(Entries[I].Name), String(Expected[I].Name));
      EXPECT_EQ(Entries[I].Length, Expected[I].Length);
      EXPECT_EQ(Entries[I].Scale, Expected[I].Scale);
    }
    RegisterOraTypeInfos(); // start-up registered them once already
  }
  EXPECT_EQ(DBTypeInfos->Count(), Total);
  EXPECT_EQ(DBTypeInfos->FindTypeInfo(110), nullptr);
  for (uint16_t Code = 134; Code <= 152; ++Code)
    EXPECT_EQ(DBTypeInfos->FindTypeInfo(Code), nullptr) << Code;
  // Names are found without regard to case, inner blanks kept.
  EXPECT_EQ(DBTypeInfos->FindTypeInfo(u" time stamp with time zone ", oraProvider)->DBType(),
            oraTimeStampWithTZ);
  EXPECT_EQ(DBTypeInfos->FindTypeInfo(u"VARCHAR2", 0)->DBType(), oraVarchar2);
}

TEST(OraDataTypeMapUniTest, RulesAreCheckedAgainstTheOracleEntries) {
  // Rule texts name the Oracle types.
  struct Case {
    const char16_t* Text;
    uint16_t DBType;
    const char16_t* Message; // nullptr: accepted
  };
  const Case Cases[] = {
      {u"NUMBER(1..9, 0..0) -> Integer", oraNumber, nullptr},
      {u"varchar2(1..10) -> WideString(10)", oraVarchar2, nullptr},
      {u"Raw(1..16) -> Float", oraRaw, nullptr},
      {u"Time Stamp With Local Time Zone -> DateTime", oraTimeStampWithLTZ, nullptr},
      {u"Blob(ANY..ANY) -> Float", oraBlob, nullptr},
      {u"Date(1..7) -> DateTime", 0, u"Length cannot be specified for the \"Date\" database type"},
      {u"Raw(1..16, 0..0) -> Float", 0, u"Scale cannot be specified for the \"Raw\" database type"},
      {u"Varchar2(1..10, 0..0) -> WideString", 0,
       u"Scale cannot be specified for the \"Varchar2\" database type"},
      {u"Integer(1..9) -> Integer", 0,
       u"Length cannot be specified for the \"Integer\" database type"},
      {u"Varchar -> WideString", 0, u"Unsupported database type: Varchar"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TTestMapRules Rules;
    if (C.Message) {
      ExpectThrowsWithMessage<EDataTypeMappingError>([&] { Rules.AddRule(C.Text); }, C.Message);
      EXPECT_EQ(Rules.Count(), 0);
    } else {
      Rules.AddRule(C.Text);
      ASSERT_EQ(Rules.Count(), 1);
      EXPECT_EQ(Rules.GetItem(0)->DBType(), C.DBType);
    }
  }

  // The lower rules check the same entries by code.
  TOraMapRules Rules;
  EXPECT_NE(Rules.AddRule(u"", oraNumber, 1, 9, 0, 0, dtInt32, -1, -1, false, u""), nullptr);
  ExpectThrowsWithMessage<EInvalidDBTypeMapping>(
      [&] { Rules.AddRule(u"", oraDate, 7, 7, -1, -1, dtDateTime, -1, -1, false, u""); },
      u"Length cannot be specified for the \"Date\" database type");
  ExpectThrowsWithMessage<EInvalidDBTypeMapping>(
      [&] { Rules.AddRule(u"", 110, -1, -1, -1, -1, dtDateTime, -1, -1, false, u""); },
      u"Unsupported database type: 110");
  EXPECT_EQ(Rules.Count(), 1);
}

TEST(OraDataTypeMapUniTest, FetchConvertersTable) {
  const TOraConverterManager& Manager = *OraConverterManager;
  EXPECT_EQ(Manager.GetDBProvider(), oraProvider);
  struct Case {
    uint16_t DBType;
    int32_t Precision, Scale;
    uint16_t Requested;
    uint16_t Internal; // 0: no converter
  };
  std::vector<Case> Cases = {
      // NUMBER without decimals asked as an integer or Boolean.
      {oraNumber, 3, 0, dtBool, dtInt16},
      {oraNumber, 1, 0, dtInt8, dtInt16},
      {oraNumber, 4, 0, dtUInt32, dtInt16},
      {oraNumber, 5, 0, dtInt8, dtInt32},
      {oraNumber, 9, 0, dtInt64, dtInt32},
      {oraNumber, 10, 0, dtUInt8, dtInt64},
      {oraNumber, 12, 0, dtInt16, dtInt64},
      {oraNumber, 38, 0, dtBool, dtInt64},
      {oraNumber, 12, 2, dtInt32, 0}, // decimals: no integer fetch
      {oraNumber, 0, 0, dtInt32, 0},  // below every precision range
      {oraNumber, 12, 0, dtUInt64, 0},
      // Floating point, BCD, FMTBCD and the Oracle NUMBER itself.
      {oraNumber, 12, 2, dtFloat, dtFloat},
      {oraNumber, 12, 2, dtCurrency, dtFloat},
      {oraNumber, 12, 2, dtSingle, dtFloat},
      {oraNumber, 12, 2, dtBCD, dtBCD},
      {oraNumber, 14, 4, dtBCD, dtBCD},
      {oraNumber, 16, 2, dtBCD, dtFMTBCD},
      {oraNumber, 10, 5, dtBCD, dtFMTBCD},
      {oraNumber, 12, 2, dtFMTBCD, dtFMTBCD},
      {oraNumber, -1, -1, odtNumber, odtNumber},
      {oraNumber, 12, 2, dtAStr, 0},
      {oraBinaryFloat, -1, -1, dtFloat, dtFloat},
      {oraBinaryFloat, -1, -1, dtSingle, dtSingle},
      {oraBinaryDouble, -1, -1, dtFloat, 0},
      // Text: fixed-width requests fetch plain text of their width.
      {oraChar, 10, -1, dtAStr, dtAStr},
      {oraChar, 10, -1, dtWStr, dtWStr},
      {oraChar, 10, -1, odtCharFixed, dtAStr},
      {oraChar, 10, -1, odtCharFixedWide, dtWStr},
      {oraChar, 10, -1, odtNCharFixed, 0},
      {oraChar, 10, -1, odtNCharFixedWide, 0},
      {oraNChar, 10, -1, odtCharFixed, dtAStr},
      {oraNChar, 10, -1, odtCharFixedWide, dtWStr},
      {oraNChar, 10, -1, odtNCharFixed, dtAStr},
      {oraNChar, 10, -1, odtNCharFixedWide, dtWStr},
      {oraNChar, 10, -1, dtAStr, dtAStr},
      {oraNChar, 10, -1, dtWStr, dtWStr},
      {oraVarchar2, 4000, -1, dtAStr, dtAStr},
      {oraVarchar2, 4000, -1, dtWStr, dtWStr},
      {oraVarchar2, 10, -1, odtCharFixed, 0},
      {oraVarchar2, 10, -1, dtInt32, 0},
      {oraNVarchar2, 10, -1, dtAStr, dtAStr},
      {oraNVarchar2, 10, -1, dtWStr, dtWStr},
      {oraNVarchar2, 10, -1, odtNCharFixedWide, 0},
      // LOBs and LONG.
      {oraBlob, -1, -1, dtBlob, odtBlob},
      {oraBlob, -1, -1, dtMemo, 0},
      {oraClob, -1, -1, dtMemo, odtClob},
      {oraClob, -1, -1, dtWideMemo, odtClobWide},
      {oraClob, -1, -1, odtClob, odtClob},
      {oraClob, -1, -1, odtClobWide, odtClobWide},
      {oraClob, -1, -1, dtBlob, 0},
      {oraNClob, -1, -1, dtMemo, odtClob},
      {oraNClob, -1, -1, dtWideMemo, odtClobWide},
      {oraNClob, -1, -1, odtClob, odtClob},
      {oraNClob, -1, -1, odtClobWide, odtClobWide},
      {oraLong, -1, -1, dtMemo, dtMemo},
      {oraLong, -1, -1, dtWideMemo, dtWideMemo},
      {oraLong, -1, -1, dtBlob, 0},
      // Types with no fetch converter at all.
      {oraDate, -1, -1, dtDateTime, 0},
      {oraRaw, 16, -1, dtBytes, 0},
      {oraIntervalDS, -1, -1, dtAStr, 0},
  };
  // The TIMESTAMP kinds, each for every requested type of its rows; Own
  // stands for the column's own time stamp kind.
  constexpr uint16_t Own = 0xFFFF;
  const std::pair<uint16_t, uint16_t> TimeStampRows[] = {
      {dtTime, dtDateTime},
      {dtDate, dtDateTime},
      {dtDateTime, dtDateTime},
      {dtSQLTimeStamp, dtSQLTimeStamp},
      {odtTimeStamp, Own},
      {odtTimeStampWithTZ, Own},
      {odtTimeStampWithLTZ, Own},
      {dtAStr, dtSQLTimeStamp},
      {dtExtAStr, dtSQLTimeStamp},
      {dtWStr, dtSQLTimeStamp},
      {dtExtWStr, dtSQLTimeStamp},
      {dtBytes, dtSQLTimeStamp},
      {dtVarBytes, dtSQLTimeStamp},
      {dtExtVarBytes, dtSQLTimeStamp},
      {dtInt64, 0},
      {dtSQLTimeStampOffset, 0},
  };
  for (auto [DBType, Kind] :
       {std::pair{oraTimeStamp, odtTimeStamp}, std::pair{oraTimeStampWithTZ, odtTimeStampWithTZ},
        std::pair{oraTimeStampWithLTZ, odtTimeStampWithLTZ}})
    for (auto [Requested, Internal] : TimeStampRows)
      Cases.push_back({DBType, 20, 6, Requested, Internal == Own ? Kind : Internal});
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message()
                 << C.DBType << "(" << C.Precision << "," << C.Scale << ") as " << C.Requested);
    const TFetchConverter* Found =
        Manager.DetectFetchConverter(C.DBType, C.Precision, C.Scale, C.Requested);
    EXPECT_EQ(Found ? Found->InternalDataType() : 0, C.Internal);
    if (Found) {
      EXPECT_EQ(Found->DestDataType(), C.Requested);
      EXPECT_EQ(Found->CalcLength(), nullptr);
      EXPECT_EQ(Found->CalcScale(), nullptr);
    }
  }
  // Every registration of the table and no other: 14 text, 31 NUMBER, 2
  // BINARY_FLOAT, 3 x 14 TIMESTAMP, 1 BLOB, 2 x 4 CLOB, 2 LONG.
  EXPECT_EQ(Manager.FetchConverters().Count(), 100);
  // The on-demand converters: the shared ones; a copy of the blob kind's for
  // BLOB, of the memo kinds' for the CLOB kinds (the NCLOB copy also takes
  // the memo-to-CLOB pair made before it); a pointer copy both ways for the
  // four LOB pairs; 16 NUMBER pairs, 2 XMLTYPE and 2 x 2 INTERVAL pairs.
  TConverterManager Shared;
  auto From = [&](uint16_t Source) {
    int N = 0;
    for (int Dest = 0; Dest < 512; ++Dest)
      N += Shared.DetectOnDemandConverter(Source, static_cast<uint16_t>(Dest)) != nullptr;
    return N;
  };
  const int Clones = From(dtBlob) + From(dtMemo) + From(dtWideMemo) + From(dtMemo) + 1;
  EXPECT_EQ(Manager.OnDemandConverters().Count(),
            Shared.OnDemandConverters().Count() + Clones + 8 + 16 + 2 + 4);
}

// The record set's lookup: the rule for the column (by field name first,
// then by database type), then the fetch converter of the rules' manager for
// the rule's data type. 0 when either is missing.
static uint16_t FetchedInto(const TCRMapRules& Rules, StringView FieldName, uint16_t DBType,
                            int32_t Precision, int32_t Scale) {
  TCRMapRule* Rule = Rules.DetectFieldNameMapRule(FieldName, DBType, Precision, Scale);
  if (!Rule)
    Rule = Rules.DetectDBTypeMapRule(DBType, Precision, Scale);
  if (!Rule)
    return 0;
  const TFetchConverter* Converter =
      Rules.GetConverterManager()->DetectFetchConverter(DBType, Precision, Scale, Rule->DataType());
  return Converter ? Converter->InternalDataType() : 0;
}

// Rules of a provider without Oracle fetch converters.
class TSharedManagerRules : public TCRMapRules {
public:
  TConverterManager* GetConverterManager() const override { return &FManager; }

private:
  mutable TConverterManager FManager;
};

TEST(OraDataTypeMapUniTest, OracleRulesFindTheirFetchConvertersThroughTheOracleManager) {
  // Rules written as text by a user, copied into the lower layer as a
  // connection does.
  TTestMapRules UserRules;
  UserRules.AddRules(u"NUMBER(10..10, 2..2) -> BCD; VARCHAR2 -> WideString; [PRICE] -> Float");
  TOraMapRules Rules;
  EXPECT_EQ(Rules.GetConverterManager(), OraConverterManager);
  UserRules.AssignToCRMapRules(&Rules);
  ASSERT_EQ(Rules.Count(), 3);

  struct Case {
    const char16_t* FieldName;
    uint16_t DBType;
    int32_t Precision, Scale;
    uint16_t Internal;
  };
  const Case Cases[] = {
      {u"AMOUNT", oraNumber, 10, 2, dtBCD},  {u"NAME", oraVarchar2, 30, -1, dtWStr},
      {u"Price", oraNumber, 16, 2, dtFloat}, // by name, before the type rules
      {u"AMOUNT", oraNumber, 12, 2, 0},      // no rule covers it
      {u"NAME", oraChar, 30, -1, 0},
  };
  // The same rules elsewhere: the base collection has no manager to ask, and
  // a manager without the Oracle registrations knows no Oracle type.
  TCRMapRules Base;
  UserRules.AssignToCRMapRules(&Base);
  EXPECT_THROW(FetchedInto(Base, u"AMOUNT", oraNumber, 10, 2), EAssertionFailed);
  TSharedManagerRules Shared;
  UserRules.AssignToCRMapRules(&Shared);
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.FieldName));
    EXPECT_EQ(FetchedInto(Rules, C.FieldName, C.DBType, C.Precision, C.Scale), C.Internal);
    EXPECT_EQ(FetchedInto(Shared, C.FieldName, C.DBType, C.Precision, C.Scale), 0);
  }

  // The record set makes its rules through the provider's rule class.
  TObjectPtr<TObject> Made(TOraMapRules::StaticClass()->Create());
  EXPECT_EQ(static_cast<TCRMapRules*>(Made.get())->GetConverterManager(), OraConverterManager);
}

} // namespace
} // namespace renovo
