// Tests of Oracle's identifier rules: normal forms of names with schemas and
// database links, splitting object names, stored-procedure names with
// overload numbers, and tables of FROM lists with links and partitions; and
// the Oracle field descriptor with what its record set says of each type.
#include "oracle/provider/OraSQLInfoUni.h"

#include "oracle/client/OraParserUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

std::unique_ptr<TSQLInfo> OracleSQLInfo() {
  return TSQLInfo::Create(TOCICommand::StaticClass()->GetSQLInfoClass(),
                          TOCICommand::StaticClass()->GetParserClass());
}

TEST(OraSQLInfoUniTest, NormalizeName) {
  const auto Info = OracleSQLInfo();
  struct Case {
    const char16_t* Name;
    bool QuoteNames, UnQuoteNames;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {u"scott.emp", false, false, u"SCOTT.EMP"},
      {u"\"Scott\".emp", false, false, u"\"Scott\".EMP"},
      {u"\"SCOTT\".emp", false, false, u"\"SCOTT\".EMP"},
      {u"emp@remote", false, false, u"EMP@REMOTE"},
      {u"scott.emp@remote.world", false, false, u"SCOTT.EMP@REMOTE.WORLD"},
      {u"\"Emp\"@\"Remote\"", false, false, u"\"Emp\"@\"Remote\""},
      {u"\"a.b\".c", false, false, u"\"a.b\".C"},
      {u"\"a@b\"@link", false, false, u"\"a@b\"@LINK"},
      {u"scott.emp@remote", true, false, u"\"scott\".\"emp\"@\"remote\""},
      {u"\"Scott\".\"Emp\"@\"Link\"", false, true, u"Scott.Emp@Link"},
      {u"obj#1$x", false, false, u"OBJ#1$X"},
      {u"#obj", false, false, u"\"#OBJ\""},
      {u"my col", false, false, u"\"MY COL\""},
      {u"\"MixedCase\"", false, false, u"\"MixedCase\""},
      {u"\"MixedCase\"", false, true, u"MixedCase"},
      {u"my col", false, true, u"MY COL"},
      {u"", false, false, u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(Info->NormalizeName(C.Name, C.QuoteNames, C.UnQuoteNames), C.Expected);
  }
  EXPECT_EQ(Info->IdentCase(), icUpper);
  // A lower-case letter is not allowed unquoted under the upper-case rule.
  EXPECT_TRUE(Info->QuotesNeeded(u"Emp"));
  EXPECT_FALSE(Info->QuotesNeeded(u"EMP$#_1"));
}

TEST(OraSQLInfoUniTest, SplitObjectName) {
  const auto Info = OracleSQLInfo();
  struct Case {
    const char16_t* Name;
    const char16_t *Schema, *Object, *DBLink;
  };
  const Case Cases[] = {
      {u"sys.obj$@remote", u"sys", u"obj$", u"remote"},
      {u"emp", u"", u"emp", u""},
      {u"scott.emp", u"scott", u"emp", u""},
      {u"emp@remote.world", u"", u"emp", u"remote.world"},
      {u"\"a.b\".\"c@d\"", u"\"a.b\"", u"\"c@d\"", u""},
      {u"db.scott.emp", u"scott", u"emp", u""},
      {u"\"x\"@\"l.k\"", u"", u"\"x\"", u"\"l.k\""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TSQLObjectInfo Parts;
    Parts.Catalog = u"stale";
    Info->SplitObjectName(C.Name, Parts);
    EXPECT_EQ(Parts.Schema, C.Schema);
    EXPECT_EQ(Parts.Name, C.Object);
    EXPECT_EQ(Parts.DBLink, C.DBLink);
    EXPECT_EQ(Parts.Catalog, u"");
  }
}

TEST(OraSQLInfoUniTest, StoredProcedureNames) {
  struct ParseCase {
    const char16_t* FullName;
    bool Ok;
    const char16_t* Name;
    int Overload;
  };
  const ParseCase ParseCases[] = {
      {u"pkg.proc:2", true, u"pkg.proc", 2}, {u"pkg.proc : 12 ", true, u"pkg.proc", 12},
      {u"proc", true, u"proc", 0},           {u"proc:x", false, u"proc:x", 0},
      {u"proc:1:2", false, u"proc:1:2", 0},  {u"\"a:b\".proc", true, u"\"a:b\".proc", 0},
  };
  for (const ParseCase& C : ParseCases) {
    SCOPED_TRACE(StringToUtf8(C.FullName));
    String Name = u"stale";
    int Overload = -1;
    EXPECT_EQ(TOCISQLInfo::ParseSPName(C.FullName, Name, Overload), C.Ok);
    EXPECT_EQ(Name, C.Name);
    EXPECT_EQ(Overload, C.Overload);
  }
  struct FinalCase {
    const char16_t* Name;
    int Overload;
    const char16_t* Expected;
  };
  const FinalCase FinalCases[] = {
      {u"proc:1", 3, u"proc:3"},
      {u"proc:1", 0, u"proc:1"},
      {u"proc", 2, u"proc:2"},
      {u"proc:x", 3, u"proc:x:3"},
      {u"", 3, u""},
      {u"pkg.proc", -1, u"pkg.proc"},
  };
  for (const FinalCase& C : FinalCases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(TOCISQLInfo::GetFinalSPName(C.Name, C.Overload), C.Expected);
  }
}

TEST(OraSQLInfoUniTest, FromListTables) {
  const auto Info = OracleSQLInfo();
  struct Table {
    const char16_t *Name, *Alias;
  };
  struct Case {
    const char16_t* SQL;
    std::vector<Table> Tables;
  };
  const Case Cases[] = {
      {u"SELECT * FROM emp@remote.world e WHERE 1=1", {{u"EMP@REMOTE.WORLD", u"E"}}},
      {u"SELECT * FROM scott.emp@remote e, dept d", {{u"SCOTT.EMP@REMOTE", u"E"}, {u"DEPT", u"D"}}},
      {u"SELECT * FROM sales PARTITION (q1) s JOIN regions r ON s.r = r.id",
       {{u"SALES", u"S"}, {u"REGIONS", u"R"}}},
      {u"SELECT * FROM sales PARTITION (q(1)) WHERE x = 1", {{u"SALES", u""}}},
      {u"SELECT * FROM \"Emp\"@\"Link\" x", {{u"\"Emp\"@\"Link\"", u"X"}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    TCRTablesInfo Tables;
    Info->ParseTablesInfo(C.SQL, &Tables);
    ASSERT_EQ(Tables.Count(), static_cast<int>(C.Tables.size()));
    for (int I = 0; I < Tables.Count(); ++I) {
      EXPECT_EQ(Tables.Items(I)->TableName(), C.Tables[static_cast<size_t>(I)].Name);
      EXPECT_EQ(Tables.Items(I)->TableAlias(), C.Tables[static_cast<size_t>(I)].Alias);
    }
  }
}

// The record set makes Oracle descriptors; a type's flags come from the
// Oracle record set's answers, a sub type's LOB and national flags from the
// Oracle kinds.
TEST(OraFieldDescTest, TypesAndSubTypes) {
  TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
  const std::unique_ptr<TFieldDesc> Made = Rs->CreateFieldDesc();
  auto* D = dynamic_cast<TOCIFieldDesc*>(Made.get());
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->FetchBufferOffset(), -1);

  struct {
    uint16_t Type;
    bool Converted, Blob, Object, Shared, Complex;
  } Types[] = {
      {dtInt32, false, false, false, false, false},
      {dtInt64, true, false, false, false, false},
      {dtUInt64, true, false, false, false, false},
      {dtBCD, true, false, false, false, false},
      {dtFMTBCD, true, false, false, false, false},
      {dtSQLTimeStamp, true, false, false, false, false},
      {dtExtAStr, false, false, false, false, true},
      {dtVariant, false, false, false, false, false},
      {dtMemo, false, true, false, true, true},
      {odtBlob, false, true, false, true, true},
      {odtBFile, false, true, false, true, true},
      {odtNClob, false, true, false, true, true},
      {dtObject, false, false, true, true, true},
      {odtXML, false, false, true, true, true},
      {odtAnyData, false, false, true, true, true},
      {dtCursor, false, false, false, true, true},
      {odtTimeStamp, false, false, false, true, true},
      {odtNumber, false, false, false, true, true},
      {odtNumberNoPrecision, false, false, false, false, false},
  };
  for (const auto& T : Types) {
    SCOPED_TRACE(T.Type);
    D->SetDataType(T.Type);
    EXPECT_EQ(D->IsConverted(), T.Converted);
    EXPECT_EQ(D->IsBlob(), T.Blob);
    EXPECT_EQ(D->IsObject(), T.Object);
    EXPECT_EQ(D->IsSharedObject(), T.Shared);
    EXPECT_EQ(D->IsComplex(), T.Complex);
  }

  struct {
    uint16_t SubType;
    bool Blob, National;
  } SubTypes[] = {
      {odtCharFixed, false, false},    {odtClob, true, false},       {odtClobWide, true, false},
      {odtBinaryDouble, false, false}, {odtNCharFixed, false, true}, {odtNVarcharWide, false, true},
      {odtNClob, true, true},          {odtAnyData, false, false},
  };
  for (const auto& T : SubTypes) {
    SCOPED_TRACE(T.SubType);
    D->SetSubDataType(T.SubType);
    EXPECT_EQ(D->IsBlobSubType(), T.Blob);
    EXPECT_EQ(D->IsNational(), T.National);
  }

  // A copy takes type and sub type through the setters: the flags follow.
  D->SetDataType(dtFMTBCD);
  D->SetSubDataType(odtNClob);
  TOCIFieldDesc Copy(TOCIRecordSet::StaticClass());
  Copy.Assign(*D);
  EXPECT_TRUE(Copy.IsConverted());
  EXPECT_TRUE(Copy.IsBlobSubType());
  EXPECT_TRUE(Copy.IsNational());
}

} // namespace
} // namespace renovo
