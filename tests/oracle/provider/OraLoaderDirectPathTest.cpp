// The Oracle loader's direct path over the fake client library: the
// external type of each column kind as the library receives it, the values
// as they reach the stream (NUMBER bytes for 64-bit and 38-digit values,
// time stamps with nanoseconds and zone), arrays and streams that fill up,
// rejected rows decided by the handler, and the refusal before any call in
// Direct mode.
#include "core/CRDataTypes.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLoaderUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"

namespace renovo {
namespace {

class OraLoaderDirectPathTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Fake->Control<void (*)(int, int)>("FakeOciSetVersion")(19, 3);
    Home = OracleHomes->AddHome(u"fakeloader", Fake->HomeDir());
  }
  static void TearDownTestSuite() {
    Home->Release();
    delete Fake;
  }
  void SetUp() override {
    Fake->Reset(0);
    SetRows(10, 0);
    Fake->Control<void (*)(int, int, int)>("FakeOciDirPathReject")(0, 0, 0);
    Main = MakeObject<TOCIConnection>();
    Main->SetProp(prHomeName, Variant(String(u"fakeloader")));
    Main->SetUsername(u"scott");
    Main->SetPassword(u"tiger");
    Main->SetServer(u"orcl");
    Main->Connect(u"");
  }

  static void SetRows(int Array, int Stream) {
    Fake->Control<void (*)(int, int)>("FakeOciDirPathSetRows")(Array, Stream);
  }
  struct TColumnSpec {
    const char16_t* Name;
    uint16_t DataType, SubDataType;
    int Size, Precision;
  };
  TObjectPtr<TOCILoader> NewLoader(const std::vector<TColumnSpec>& Specs) {
    TObjectPtr<TOCILoader> L(new TOCILoader());
    L->SetConnection(Main.get());
    L->SetTableName(u"scott.t");
    for (const TColumnSpec& S : Specs) {
      auto* C = new TOCILoaderColumn();
      C->SetName(S.Name);
      C->SetDataType(S.DataType);
      C->SetSubDataType(S.SubDataType);
      C->SetSize(S.Size);
      C->SetPrecision(S.Precision);
      L->Columns()->Add(C);
    }
    return L;
  }
  static std::string Column(int I) {
    return Fake->Control<const char* (*)(int)>("FakeOciDirPathColumn")(I);
  }
  static int Rows(bool Committed) {
    return Fake->Control<int (*)(int)>("FakeOciDirPathRows")(Committed);
  }
  // The bytes of a loaded value; "NULL" for null.
  static std::string Value(bool Committed, int Row, int Col) {
    int Length = 0;
    const unsigned char* P = Fake->Control<const unsigned char* (*)(int, int, int, int*)>(
        "FakeOciDirPathValue")(Committed, Row, Col, &Length);
    return P ? std::string(reinterpret_cast<const char*>(P), static_cast<size_t>(Length)) : "NULL";
  }
  static std::string NumberText(const std::string& Bytes) {
    return StringToUtf8(TOCINumber::ToString(reinterpret_cast<const uint8_t*>(Bytes.data()),
                                             static_cast<int>(Bytes.size())));
  }
  static std::string Raw(const void* P, size_t N) {
    return std::string(static_cast<const char*>(P), N);
  }

  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TOracleHome* Home = nullptr;
  TObjectPtr<TOCIConnection> Main;
};

// Each column kind with its external type, slot size and date format, and
// one value of it as it reaches the stream; a row of nulls stays null.
TEST_F(OraLoaderDirectPathTest, ExternalTypesAndValuesPerColumnKind) {
  TSharedRef<TOraTimeStamp> Zoned(new TOraTimeStamp(odtTimeStampWithTZ));
  Zoned->Construct(2020, 3, 4, 5, 6, 7, 123456789, u"-3:30");
  Variant ZonedValue;
  Zoned->ToVariant(ZonedValue);
  const int32_t I32 = -123456;
  const double Flt = 2.5;
  const uint8_t Date[7] = {120, 120, 3, 4, 6, 7, 8};
  TSQLTimeStamp Stamp;
  Stamp.Year = 2020, Stamp.Month = 3, Stamp.Day = 4, Stamp.Hour = 5, Stamp.Minute = 6;
  Stamp.Second = 7, Stamp.Fractions = 250;
  TBytes Bytes = {0, 1, 2, 255};
  Variant Blob = VarArrayCreate(0, 3, varByte);
  std::memcpy(VarArrayLock(Blob), Bytes.data(), 4);
  VarArrayUnlock(Blob);

  struct Case {
    TColumnSpec Spec;
    std::string Described; // "NAME:type:size:charset:precision:scale:format"
    Variant Put;
    std::string Arrived; // bytes, or NUMBER text for NUMBER columns
  };
  const Case Cases[] = {
      {{u"I32", dtInt32, 0, 0, 0}, "I32:3:4:0:0:0:", Variant(I32), Raw(&I32, 4)},
      {{u"U16", dtUInt16, 0, 0, 0}, "U16:68:4:0:0:0:", Variant(65535), Raw("\xff\xff\0\0", 4)},
      {{u"I64", dtInt64, 0, 0, 0},
       "I64:2:21:0:0:0:",
       Variant(int64_t{9223372036854775807}),
       "9223372036854775807"},
      {{u"NUM", odtNumber, 0, 0, 38},
       "NUM:2:21:0:38:0:",
       Variant(StrToBcd(u"12345678901234567890123456789012345678")),
       "12345678901234567890123456789012345678"},
      {{u"FLT", dtFloat, 0, 0, 0}, "FLT:4:8:0:0:0:", Variant(Flt), Raw(&Flt, 8)},
      {{u"DAT", dtDateTime, 0, 0, 0},
       "DAT:12:8:0:0:0:",
       Variant::FromDate(EncodeDate(2020, 3, 4) + EncodeTime(5, 6, 7, 0)),
       Raw(Date, 7)},
      {{u"TS", odtTimeStamp, 0, 0, 0},
       "TS:187:40:0:0:0:dd.mm.yyyy hh24:mi:ss.ff9",
       Variant(Stamp),
       "04.03.2020 05:06:07.250000000"},
      {{u"TSTZ", odtTimeStampWithTZ, 0, 0, 0},
       "TSTZ:188:40:0:0:0:dd.mm.yyyy hh24:mi:ss.ff9 tzh:tzm",
       ZonedValue,
       "04.03.2020 05:06:07.123456789 -03:30"},
      {{u"STR", dtAStr, 0, 10, 0}, "STR:1:30:0:0:0:", Variant(u"hello, world"), "hello, wor"},
      {{u"CLOB", odtClob, 0, 0, 0}, "CLOB:1:4:0:0:0:", Variant(u"a long text"), "a long text"},
      {{u"BLOB", odtBlob, 0, 0, 0}, "BLOB:23:4:0:0:0:", Blob, Raw(Bytes.data(), 4)},
  };
  std::vector<TColumnSpec> Specs;
  for (const Case& C : Cases)
    Specs.push_back(C.Spec);
  auto L = NewLoader(Specs);
  L->Prepare();
  EXPECT_EQ(std::string(Fake->Control<const char* (*)()>("FakeOciDirPathTable")()), "SCOTT.T");
  const int Count = static_cast<int>(std::size(Cases));
  for (int I = 0; I < Count; ++I)
    L->PutColumnData(I, 1, Cases[I].Put);
  for (int I = 0; I < Count; ++I)
    L->PutColumnData(I, 2, Null());
  L->DoLoad();
  L->Finish();
  ASSERT_EQ(Rows(true), 2);
  for (int I = 0; I < Count; ++I) {
    const Case& C = Cases[I];
    SCOPED_TRACE(C.Described);
    EXPECT_EQ(Column(I), C.Described);
    const std::string Got = Value(true, 0, I);
    EXPECT_EQ(C.Spec.DataType == dtInt64 || C.Spec.DataType == odtNumber ? NumberText(Got) : Got,
              C.Arrived);
    EXPECT_EQ(Value(true, 1, I), "NULL");
  }
}

// Rows beyond one column array load the array first; a stream that holds
// fewer rows than the array is loaded and filled again; every row arrives
// once, in order, committed only by Finish.
TEST_F(OraLoaderDirectPathTest, FullArraysAndStreamsLoadInOrder) {
  SetRows(10, 4);
  auto L = NewLoader({{u"A", dtInt32, 0, 0, 0}});
  L->Prepare();
  for (int R = 1; R <= 25; ++R) {
    L->PutColumnData(0, R, Variant(R));
    EXPECT_EQ(L->LoadedRows(), (R - 1) / 10 * 10);
  }
  L->DoLoad();
  EXPECT_EQ(L->LoadedRows(), 25);
  EXPECT_EQ(Rows(false), 25);
  EXPECT_EQ(Rows(true), 0);
  L->Finish();
  ASSERT_EQ(Rows(true), 25);
  for (int R = 0; R < 25; ++R) {
    int32_t V;
    std::memcpy(&V, Value(true, R, 0).data(), 4);
    EXPECT_EQ(V, R + 1);
  }
  EXPECT_TRUE(Fake->Logged("OCIDirPathFinish()"));
  EXPECT_FALSE(Fake->Logged("OCIDirPathAbort()"));
  // A stream that takes no row ends the load instead of asking forever.
  SetRows(10, -1);
  auto Big = NewLoader({{u"A", dtInt32, 0, 0, 0}});
  Big->Prepare();
  Big->PutColumnData(0, 1, Variant(1));
  ExpectThrowsWithMessage<EOCIError>(
      [&] { Big->DoLoad(); },
      u"Row 1 does not fit into an empty direct-path stream of 131072 bytes");
}

// A row the library rejects, at conversion or at load, goes to the handler
// with its row number, the column and the server's error: _dpIgnore loads
// every other row, _dpAbort ends with a silent abort, _dpFail (and no
// handler) passes the error on.
TEST_F(OraLoaderDirectPathTest, RejectedRowsGoToTheHandler) {
  const int LiveBefore = Fake->Live();
  for (const int AtLoad : {0, 1})
    for (const _TDPErrorAction Action : {_dpIgnore, _dpAbort, _dpFail}) {
      SCOPED_TRACE(std::to_string(AtLoad) + "/" + std::to_string(Action));
      SetRows(10, AtLoad ? 0 : 4);
      Fake->Control<void (*)(int, int, int)>("FakeOciDirPathReject")(AtLoad, 13, 1);
      auto L = NewLoader({{u"A", dtInt32, 0, 0, 0}, {u"B", dtAStr, 0, 5, 0}});
      std::vector<std::string> Seen;
      L->SetOnError([&](const Exception& E, TCRLoaderColumn* Col, _TDPErrorAction& A, int Row) {
        Seen.push_back(std::to_string(Row) + " " + (Col ? StringToUtf8(Col->Name()) : "-") + " " +
                       StringToUtf8(E.Message()).substr(0, 9));
        A = Action;
      });
      L->Prepare();
      for (int R = 1; R <= 20; ++R) {
        L->PutColumnData(0, R, Variant(R));
        L->PutColumnData(1, R, Variant(u"x"));
      }
      try {
        L->DoLoad();
        EXPECT_EQ(Action, _dpIgnore);
      } catch (const EAbort& E) {
        EXPECT_EQ(Action, _dpAbort);
        EXPECT_TRUE(E.Message().empty());
      } catch (const EOraError& E) {
        EXPECT_EQ(Action, _dpFail);
        EXPECT_EQ(E.ErrorCode(), 12899);
      }
      // The thirteenth row put (row 13 of PutColumnData) is the row of index 12.
      EXPECT_EQ(Seen, std::vector<std::string>{"12 B ORA-12899"});
      if (Action == _dpIgnore) {
        L->Finish();
        std::vector<int> Loaded;
        for (int R = 0; R < Rows(true); ++R) {
          int32_t V;
          std::memcpy(&V, Value(true, R, 0).data(), 4);
          Loaded.push_back(V);
        }
        std::vector<int> Expected;
        for (int R = 1; R <= 20; ++R)
          if (R != 13)
            Expected.push_back(R);
        EXPECT_EQ(Loaded, Expected);
      }
      L.reset(); // an unfinished load is aborted
      EXPECT_EQ(Fake->Live(), LiveBefore);
      Fake->Reset(0);
    }
}

// Direct mode refuses the direct path before any call of a library; a value
// the column cannot take is refused with the column's name.
TEST_F(OraLoaderDirectPathTest, RefusalsBeforeAnyCall) {
  auto Direct = MakeObject<TOCIConnection>();
  Direct->SetProp(prDirect, Variant(true));
  TObjectPtr<TOCILoader> L(new TOCILoader());
  L->SetConnection(Direct.get());
  L->SetTableName(u"T");
  L->Columns()->Add(new TOCILoaderColumn());
  Fake->Reset(0);
  ExpectThrowsWithMessage<EDatabaseError>([&] { L->Prepare(); },
                                          u"Direct path loading is not supported in Direct mode");
  EXPECT_TRUE(Fake->Log().empty());

  auto M = NewLoader({{u"D", dtDateTime, 0, 0, 0}});
  M->Prepare();
  ExpectThrowsWithMessage<EConvertError>([&] { M->PutColumnData(0, 1, Variant(u"soon")); },
                                         u"Cannot convert data for D column");
}

} // namespace
} // namespace renovo
