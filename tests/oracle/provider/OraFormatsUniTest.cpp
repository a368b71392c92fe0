// Tests of the ROWID texts (checked against the system's base64 tool on
// Linux), the 7-byte DATE both ways with its refusals, and the SQL time stamp
// forms of a time stamp value.
#include "oracle/provider/OraFormatsUni.h"

#include "core/CRDataTypes.h"
#include "oracle/client/OraConsts.h"
#include "rtl/SqlTimSt.h"
#include "testing/TestUtils.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/oracle/provider/OraValueTestEnvironment.h"

namespace renovo {
namespace {

class OraFormatsUniTest : public OraValueTestBase {};

TEST_F(OraFormatsUniTest, RowIdWritersAndTheirForms) {
  struct Case {
    const char* Name;
    String (*Write)(std::span<const uint8_t>);
    std::vector<uint8_t> Bytes;
    const char* Text;
  };
  const Case Cases[] = {
      // object 0x1A2B, file 4, block 0x3C, row 0
      {"bytes",
       RowIdBytesToString,
       {1, 0, 0, 0x1A, 0x2B, 0, 4, 0, 0, 0, 0x3C, 0, 0},
       "AAABorAAEAAAAA8AAA"},
      {"descriptor",
       RowIdDescToString,
       {0x2B, 0x1A, 0, 0, 4, 0, 0, 0, 0x3C, 0, 0, 0, 0, 0},
       "AAABorAAEAAAAA8AAA"},
      {"OCI 7",
       RowId7ToString,
       {0x2B, 0x1A, 0, 0, 4, 0, 0, 0x3C, 0, 0, 0, 0, 0},
       "AAABorAAEAAAAA8AAA"},
      // an OCI 7 part with a padding byte before the block: block 0x3C, row 5
      {"OCI 7 padded",
       RowId7ToString,
       {0x2B, 0x1A, 0, 0, 4, 0, 0, 0, 0x3C, 0, 0, 0, 5},
       "AAABorAAEAAAAA8AAF"},
      // object 0: the restricted form, block.row.file
      {"bytes, restricted",
       RowIdBytesToString,
       {1, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x1A, 0, 3},
       "0000001A.0003.0004"},
      {"descriptor, restricted",
       RowIdDescToString,
       {0, 0, 0, 0, 4, 0, 0, 0, 0x1A, 0, 0, 0, 3, 0},
       "0000001A.0003.0004"},
      {"OCI 7, restricted",
       RowId7ToString,
       {0, 0, 0, 0, 4, 0, 0, 0x1A, 0, 0, 0, 3, 0},
       "0000001A.0003.0004"},
      {"OCI 7 padded, restricted",
       RowId7ToString,
       {0, 0, 0, 0, 4, 0, 0, 0, 0x1A, 0, 0, 0, 3},
       "0000001A.0003.0004"},
      {"universal", UniversalRowIdToString, {2, 97, 98, 99}, "*YWJj"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(U8(C.Write(C.Bytes)), C.Text);
    // One byte short is refused before anything is read.
    const std::vector<uint8_t> Short(C.Bytes.begin(), C.Bytes.end() - 1);
    const size_t Needed = C.Write == UniversalRowIdToString ? 2 : C.Bytes.size();
    if (Short.size() < Needed)
      ExpectThrowsWithMessage<EOraValueError>([&] { C.Write(Short); },
                                              u"Invalid length " + IntToStr(Short.size()) +
                                                  u" of a ROWID value, at least " +
                                                  IntToStr(Needed) + u" expected");
  }
  ExpectThrowsWithMessage<EOraValueError>(
      [] { UniversalRowIdToString(std::vector<uint8_t>{2}); },
      u"Invalid length 1 of a ROWID value, at least 2 expected");
  // Each part alone.
  EXPECT_EQ(U8(RowIdBase64(Int32ToBytesBE(0x1A2B), -4)), "AAABor");
  EXPECT_EQ(U8(RowIdBase64(Int16ToBytesBE(4), -2)), "AAE");
  EXPECT_EQ(U8(RowIdBase64(Int32ToBytesBE(0x3C), -4)), "AAAAA8");
  EXPECT_EQ(U8(RowIdBase64(Int16ToBytesBE(0), -2)), "AAA");
  EXPECT_EQ(U8(RowIdBase64(Int32ToBytesBE(0xFFFFFFFF), -4)), "D/////");
  EXPECT_EQ(U8(RowIdBase64(Int16ToBytesBE(0xFFFF), -2)), "P//");
}

#if !defined(_WIN32)
// The system's base64 of Bytes without its padding.
std::string SystemBase64(const TTempDir& Dir, const std::vector<uint8_t>& Bytes) {
  const std::string Path = Dir.NativePath() + "/in.bin";
  {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
  }
  FILE* Pipe = popen(("base64 -w0 '" + Path + "'").c_str(), "r");
  if (!Pipe)
    return "(base64 did not start)";
  std::string Text;
  char Buffer[256];
  for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
    Text.append(Buffer, N);
  EXPECT_EQ(pclose(Pipe), 0);
  while (!Text.empty() && (Text.back() == '=' || Text.back() == '\n'))
    Text.pop_back();
  return Text;
}

TEST_F(OraFormatsUniTest, UniversalRowIdsAgreeWithTheSystemsBase64) {
  TTempDir Dir;
  std::mt19937 Random(20240229);
  std::vector<std::vector<uint8_t>> Inputs = {{97, 98, 99}, {0}, {0xFF, 0xFE}};
  for (size_t Length = 1; Length <= 40; ++Length) {
    std::vector<uint8_t> Bytes(Length);
    for (uint8_t& B : Bytes)
      B = static_cast<uint8_t>(Random());
    Inputs.push_back(Bytes);
  }
  for (const std::vector<uint8_t>& Bytes : Inputs) {
    SCOPED_TRACE(Bytes.size());
    std::vector<uint8_t> RowId = {2};
    RowId.insert(RowId.end(), Bytes.begin(), Bytes.end());
    EXPECT_EQ(U8(UniversalRowIdToString(RowId)), "*" + SystemBase64(Dir, Bytes));
  }
}
#endif

TEST_F(OraFormatsUniTest, DatesBothWays) {
  struct Case {
    std::vector<uint8_t> Bytes;
    int Year, Month, Day, Hour, Min, Sec;
  };
  const Case Cases[] = {
      {{120, 124, 12, 31, 24, 60, 60}, 2024, 12, 31, 23, 59, 59},
      {{120, 100, 2, 29, 1, 1, 1}, 2000, 2, 29, 0, 0, 0},
      {{100, 101, 1, 1, 1, 1, 1}, 1, 1, 1, 0, 0, 0},
      {{199, 199, 12, 31, 13, 31, 2}, 9999, 12, 31, 12, 30, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Year);
    const TDateTime Date = EncodeDate(C.Year, C.Month, C.Day);
    const TDateTime Expected = ComposeDateTime(Date, EncodeTime(C.Hour, C.Min, C.Sec, 0));
    EXPECT_EQ(OraDateToDateTime(C.Bytes), Expected);
    const TTimeStamp Stamp = OraDateToTimeStamp(C.Bytes);
    EXPECT_EQ(Stamp, DateTimeToTimeStamp(Expected));
    EXPECT_EQ(OraDateToMSecs(C.Bytes), static_cast<double>(TimeStampToMSecs(Stamp)));
    uint8_t Written[7] = {};
    // Milliseconds are dropped.
    DateTimeToOraDate(Written, ComposeDateTime(Date, EncodeTime(C.Hour, C.Min, C.Sec, 999)));
    EXPECT_EQ(std::vector<uint8_t>(Written, Written + 7), C.Bytes);
    uint8_t FromMSecs[7] = {};
    MSecsToOraDate(FromMSecs, OraDateToMSecs(C.Bytes) + 999.9);
    EXPECT_EQ(std::vector<uint8_t>(FromMSecs, FromMSecs + 7), C.Bytes);
  }
  // The year before the common era reads as year 1.
  EXPECT_EQ(OraDateToTimeStamp(std::vector<uint8_t>{100, 99, 1, 1, 1, 1, 1}).Date, 1);
}

TEST_F(OraFormatsUniTest, MalformedDatesAreRefused) {
  const String DateError = u"Invalid argument to date encode";
  const String TimeError = u"Invalid argument to time encode";
  struct Case {
    std::vector<uint8_t> Bytes;
    String Message;
  };
  const Case Cases[] = {
      {{119, 100, 2, 29, 1, 1, 1}, DateError}, // 29 February 1900
      {{120, 124, 13, 1, 1, 1, 1}, DateError},
      {{120, 124, 0, 1, 1, 1, 1}, DateError},
      {{120, 124, 4, 31, 1, 1, 1}, DateError},
      {{120, 124, 1, 0, 1, 1, 1}, DateError},
      {{100, 100, 1, 1, 1, 1, 1}, DateError}, // year 0
      {{255, 255, 1, 1, 1, 1, 1}, DateError},
      {{120, 124, 1, 1, 0, 1, 1}, TimeError}, // hour byte 0
      {{120, 124, 1, 1, 25, 1, 1}, TimeError},
      {{120, 124, 1, 1, 1, 61, 1}, TimeError},
      {{120, 124, 1, 1, 1, 1, 0}, TimeError},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(U8(C.Message));
    ExpectThrowsWithMessage<EConvertError>([&] { OraDateToTimeStamp(C.Bytes); }, C.Message);
    ExpectThrowsWithMessage<EConvertError>([&] { OraDateToDateTime(C.Bytes); }, C.Message);
  }
  // Short buffers, read and written.
  const std::vector<uint8_t> Six = {120, 124, 12, 31, 24, 60};
  const String Short = u"Invalid length 6 of a date or timestamp value";
  ExpectThrowsWithMessage<EOraValueError>([&] { OraDateToTimeStamp(Six); }, Short);
  ExpectThrowsWithMessage<EOraValueError>([&] { OraDateToMSecs(Six); }, Short);
  uint8_t Out[6] = {};
  ExpectThrowsWithMessage<EOraValueError>([&] { DateTimeToOraDate(Out, 0); }, Short);
  ExpectThrowsWithMessage<EOraValueError>([&] { MSecsToOraDate(Out, 1e12); }, Short);
  // Values no DATE holds.
  uint8_t Date[7] = {};
  ExpectThrowsWithMessage<EConvertError>([&] { DateTimeToOraDate(Date, -700000); }, DateError);
  ExpectThrowsWithMessage<EConvertError>([&] { MSecsToOraDate(Date, 1e300); }, DateError);
  EXPECT_THROW(MSecsToOraDate(Date, -5), EConvertError);
}

TEST_F(OraFormatsUniTest, SQLTimeStampsAndTimeStampValues) {
  TSQLTimeStamp Stamp = SQLTimeStamp(2024, 2, 29, 10, 20, 30, 250);
  const TSQLTimeStamp FractionOnly = SQLTimeStamp(0, 0, 0, 0, 0, 0, 1);
  for (TOCIEnvironment* E : {static_cast<TOCIEnvironment*>(nullptr), Env}) {
    SCOPED_TRACE(E ? "on an environment" : "local");
    TSharedRef<TOraTimeStamp> T(new TOraTimeStamp(E, dtSQLTimeStamp));
    EXPECT_EQ(OraTimeStampToSQLTimeStamp(*T), NullSQLTimeStamp);
    SQLTimeStampToOraTimeStamp(*T, Stamp);
    EXPECT_FALSE(T->IsNull());
    EXPECT_EQ(OraTimeStampToSQLTimeStamp(*T), Stamp);
    int H, M, S;
    uint32_t FSec;
    T->GetTime(H, M, S, FSec);
    EXPECT_EQ(FSec, 250000000u);
    // Fractions alone are a time stamp, not the null one: year 0 is refused.
    ExpectThrowsWithMessage<Exception>(
        [&] { SQLTimeStampToOraTimeStamp(*T, FractionOnly); },
        E ? u"ORA-01841: (full) year must be between -4713 and +9999, and not be 0"
          : u"ORA-01841 (full) year must be between -4713 and +9999, and not be 0");
    EXPECT_FALSE(T->IsNull());
    SQLTimeStampToOraTimeStamp(*T, NullSQLTimeStamp);
    EXPECT_TRUE(T->IsNull());
  }
}

TEST_F(OraFormatsUniTest, SharedHandlesAreLeftToTheirOwner) {
  TSharedRef<TOraTimeStamp> T(new TOraTimeStamp(Env, dtSQLTimeStamp));
  TSharedRef<TOraInterval> I(new TOraInterval(Env, uint16_t{112}));
  void* TimeStampDescriptor = T->GetOCIDateTime();
  void* IntervalDescriptor = I->GetOCIInterval();
  SetTimeStampHandleShared(*T);
  SetIntervalHandleShared(*I);
  EXPECT_EQ(T->HandleType(), htShared);
  EXPECT_EQ(I->HandleType(), htShared);
  T = {};
  I = {};
  // The descriptors are still there for their owner to free.
  EXPECT_EQ(Table().OCIDescriptorFree(TimeStampDescriptor, OCI_DTYPE_TIMESTAMP), OCI_SUCCESS);
  EXPECT_EQ(Table().OCIDescriptorFree(IntervalDescriptor, OCI_DTYPE_INTERVAL_YM), OCI_SUCCESS);
  // A local value stays local.
  TSharedRef<TOraTimeStamp> Local(new TOraTimeStamp(dtSQLTimeStamp));
  SetTimeStampHandleShared(*Local);
  EXPECT_EQ(Local->HandleType(), htLocal);
}

} // namespace
} // namespace renovo
