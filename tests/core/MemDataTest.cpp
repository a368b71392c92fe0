// Tests of the record engine's field descriptors, object types and attribute
// paths, record layout at both pointer widths, and native field access for
// every data-type code, complex values included.
#include "core/MemData.h"

#include "core/CLRClasses.h"
#include "core/CompressedBlobs.h"
#include "core/StringHeap.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"
#include "rtl/Variants.h"
#include "testing/TestRecordSet.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace renovo {
namespace {

// A provider-like record set: object codes are shared objects, and text line
// ends may be converted on read.
class TTestData : public TData {
  RENOVO_DATA_CLASS(TTestData)
public:
  static bool IsObjectDataType(TRecordSetClass, uint16_t DataType) {
    return DataType >= dtObject && DataType <= dtTable;
  }
  bool NeedConvertEOL() override { return FConvertEOL; }
  void SetRequireEmptyStrToNull(bool Value) { FRequireEmptyStrToNull = Value; }

  bool FConvertEOL = false;
};

RENOVO_DATA_CLASS_IMPL(TTestData, TData, nullptr,
                       (TDataClassOps{.IsObjectDataType = &TTestData::IsObjectDataType}))

// Appends a descriptor whose size is that of its code for pointers of
// HandleSize bytes.
TFieldDesc* AddField(TData& Data, StringView Name, uint16_t DataType, int Length = 0,
                     TFieldDescKind Kind = fdkData, int HandleSize = SizeOfHandle) {
  std::unique_ptr<TFieldDesc> Desc = Data.CreateFieldDesc();
  Desc->SetName(Name);
  Desc->SetActualName(Name);
  Desc->SetDataType(DataType);
  Desc->SetLength(static_cast<uint16_t>(Length));
  Desc->SetSize(DataTypeBufferSize(DataType, Length, HandleSize));
  Desc->SetFieldNo(static_cast<uint16_t>(Data.Fields()->Count() + 1));
  Desc->SetFieldDescKind(Kind);
  TFieldDesc* Added = Desc.get();
  Data.Fields()->Add(std::move(Desc));
  return Added;
}

void Layout(TData& Data) {
  Data.InitRecordSize();
  Data.InitCalcDataSize();
  Data.CheckHasBlobFields();
  Data.CheckHasComplexFields();
}

// A record buffer with room for the calculated area.
class TRecBuf {
public:
  explicit TRecBuf(TData& Data)
      : FBuf(Marshal::AllocHGlobal(Data.RecordSize() + Data.CalcRecordSize())) {
    Data.InitRecord(FBuf);
  }
  ~TRecBuf() { Marshal::FreeHGlobal(FBuf); }
  TRecBuf(const TRecBuf&) = delete;
  TRecBuf& operator=(const TRecBuf&) = delete;
  operator void*() const { return FBuf; }
  uint8_t* At(int Offset) const { return static_cast<uint8_t*>(FBuf) + Offset; }

private:
  void* FBuf;
};

template <typename T>
TBytes Bytes(const T& Value, size_t Count = sizeof(T)) {
  TBytes B(Count);
  std::memcpy(B.data(), &Value, Count);
  return B;
}

TBytes AnsiBytes(const char* Text, size_t Count) {
  return TBytes(Text, Text + Count);
}

TBytes WideBytes(const char16_t* Text, size_t Units) {
  return TBytes(reinterpret_cast<const uint8_t*>(Text),
                reinterpret_cast<const uint8_t*>(Text) + 2 * Units);
}

// ---------------------------------------------------------------------------
// Layout

struct TLayoutField {
  uint16_t DataType;
  int Length;
  TFieldDescKind Kind;
};

struct TLayoutCase {
  const char* Name;
  int HandleSize;
  std::vector<TLayoutField> Fields;
  std::vector<int> Offsets;
  int DataSize, RecordSize, CalcDataSize, CalcRecordSize;
};

TEST(MemDataTest, LayoutsAtBothPointerWidths) {
  const std::vector<TLayoutField> Handles = {{dtInt8, 0, fdkData}, {dtBlob, 0, fdkData},
                                             {dtAStr, 2, fdkData}, {dtExtWStr, 0, fdkData},
                                             {dtWStr, 1, fdkData}, {dtVariant, 0, fdkData}};
  const std::vector<TLayoutField> Calculated = {{dtInt32, 0, fdkData},
                                                {dtAStr, 2, fdkCalculated},
                                                {dtInt16, 0, fdkCached},
                                                {dtWStr, 1, fdkCalculated},
                                                {dtBlob, 0, fdkCalculated}};
  const TLayoutCase Cases[] = {
      // Int32, WStr(3), AStr(4): 4 + 8 + 5 bytes and three indicators.
      {"wide text at an even offset",
       4,
       {{dtInt32, 0, fdkData}, {dtWStr, 3, fdkData}, {dtAStr, 4, fdkData}},
       {0, 4, 12},
       17,
       20,
       0,
       0},
      // AStr(4) first: a pad byte before the wide text; 21 made even.
      {"a pad byte before wide text",
       8,
       {{dtAStr, 4, fdkData}, {dtWStr, 3, fdkData}, {dtInt32, 0, fdkData}},
       {0, 6, 14},
       18,
       22,
       0,
       0},
      // Two 8-byte calculated values after a record of 20 bytes: indicators at
      // 36 and 37.
      {"calculated values",
       4,
       {{dtFloat, 0, fdkData},
        {dtFloat, 0, fdkData},
        {dtFloat, 0, fdkCalculated},
        {dtFloat, 0, fdkCalculated}},
       {0, 8, 20, 28},
       16,
       20,
       16,
       18},
      // Handles of 4 bytes: 0 Int8(2), 2 Blob(4), 6 AStr(3), 9 ExtWStr(4), pad,
      // 14 WStr(4), 18 Variant(4); 22 + 6 indicators.
      {"handles of 4 bytes", 4, Handles, {0, 2, 6, 9, 14, 18}, 22, 28, 0, 0},
      // Handles of 8 bytes: 0, 2 Blob(8), 10 AStr(3), 13 ExtWStr(8), pad,
      // 22 WStr(4), 26 Variant(8); 34 + 6 indicators.
      {"handles of 8 bytes", 8, Handles, {0, 2, 10, 13, 22, 26}, 34, 40, 0, 0},
      // Data: Int32 at 0, the cached Int16 at 4 (inside the data); 6 + 5
      // indicators = 11, made 12. Calculated: AStr(3) at 12, pad, WStr(4) at 16,
      // Blob at 20; three indicators after them.
      {"calculated handles of 4 bytes", 4, Calculated, {0, 12, 4, 16, 20}, 6, 12, 12, 16},
      {"calculated handles of 8 bytes", 8, Calculated, {0, 12, 4, 16, 20}, 6, 12, 16, 20},
  };
  for (const TLayoutCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TData Data;
    for (size_t I = 0; I < C.Fields.size(); ++I)
      AddField(Data, u"F" + IntToStr(static_cast<int64_t>(I)), C.Fields[I].DataType,
               C.Fields[I].Length, C.Fields[I].Kind, C.HandleSize);
    Layout(Data);
    for (size_t I = 0; I < C.Offsets.size(); ++I)
      EXPECT_EQ(Data.Fields()->Items(static_cast<int>(I))->Offset(), C.Offsets[I]) << "field " << I;
    EXPECT_EQ(Data.DataSize(), C.DataSize);
    EXPECT_EQ(Data.RecordSize(), C.RecordSize);
    EXPECT_EQ(Data.CalcDataSize(), C.CalcDataSize);
    EXPECT_EQ(Data.CalcRecordSize(), C.CalcRecordSize);
  }
}

TEST(MemDataTest, IndicatorsOfDataAndCalculatedFields) {
  TData Data;
  TFieldDesc* A = AddField(Data, u"A", dtFloat);
  TFieldDesc* B = AddField(Data, u"B", dtFloat);
  TFieldDesc* C1 = AddField(Data, u"C1", dtFloat, 0, fdkCalculated);
  TFieldDesc* C2 = AddField(Data, u"C2", dtFloat, 0, fdkCalculated);
  Layout(Data);
  EXPECT_EQ(C1->ActualFieldNo(), 1);
  EXPECT_EQ(C2->ActualFieldNo(), 2);
  TRecBuf Rec(Data);
  // A fresh record is null everywhere: data indicators at 16 and 17,
  // calculated ones at 36 and 37; the calculated fields' places among the
  // data indicators (18, 19) are not used.
  for (TFieldDesc* F : {A, B, C1, C2})
    EXPECT_TRUE(Data.GetNull(F, Rec));
  for (int Offset : {16, 17, 36, 37})
    EXPECT_EQ(*Rec.At(Offset), 1) << Offset;
  for (int Offset : {18, 19})
    EXPECT_EQ(*Rec.At(Offset), 0) << Offset;
  double V = 1.5;
  Data.PutField(C2, Rec, &V, false, false);
  EXPECT_EQ(*Rec.At(37), 0);
  EXPECT_EQ(*Rec.At(19), 0);
  Data.PutField(B, Rec, &V, false, false);
  EXPECT_EQ(*Rec.At(17), 0);
  EXPECT_FALSE(Data.GetNull(B, Rec));
  Data.SetNull(B, Rec, true);
  EXPECT_TRUE(Data.GetNull(B, Rec));
}

// A buffer of AllocRecBuf takes a whole fresh record, calculated
// indicators included.
TEST(MemDataTest, AllocRecBufCoversTheCalculatedArea) {
  TData Data;
  AddField(Data, u"A", dtFloat);
  TFieldDesc* C = AddField(Data, u"C", dtFloat, 0, fdkCalculated);
  Layout(Data);
  void* Rec = nullptr;
  Data.AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { Data.FreeRecBuf(Rec); });
  Data.InitRecord(Rec);
  EXPECT_TRUE(Data.GetNull(C, Rec));
  Data.SetNull(C, Rec, false);
  EXPECT_FALSE(Data.GetNull(C, Rec));
}

TEST(MemDataTest, CodesFiveAndSixCannotBeLaidOut) {
  for (const uint16_t Code : {uint16_t(5), uint16_t(6)}) {
    for (const TFieldDescKind Kind : {fdkData, fdkCalculated}) {
      SCOPED_TRACE(testing::Message() << Code << " kind " << int(Kind));
      TData Data;
      AddField(Data, u"A", dtInt32);
      std::unique_ptr<TFieldDesc> Desc = Data.CreateFieldDesc();
      Desc->SetDataType(Code);
      Desc->SetFieldNo(2);
      Desc->SetFieldDescKind(Kind);
      Data.Fields()->Add(std::move(Desc));
      ExpectThrowsWithMessage<EInvalidDataType>([&] { Layout(Data); },
                                                u"Data type " + IntToStr(Code) +
                                                    u" names no value kind a record can hold");
    }
  }
}

// ---------------------------------------------------------------------------
// Values in the record

struct TValueCase {
  const char* Name;
  uint16_t DataType;
  int Length;
  int Scale;
  TBytes Source; // what PutField takes
  TBytes Stored; // the bytes at the field's offset
  TBytes Read;   // what GetField delivers
};

std::vector<TValueCase> ValueCases() {
  TSQLTimeStamp Stamp;
  Stamp.Year = 2024;
  Stamp.Month = 2;
  Stamp.Day = 29;
  Stamp.Hour = 23;
  Stamp.Fractions = 999;
  TSQLTimeStampOffset StampOffset;
  StampOffset.Year = 1999;
  StampOffset.TimeZoneHour = -5;
  StampOffset.TimeZoneMinute = -30;
  uint8_t Bcd[34] = {10, 2};
  Bcd[2] = 0x12;
  Bcd[6] = 0x90;
  const char Guid[] = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  TBytes Handle(SizeOfHandle);
  for (int I = 0; I < SizeOfHandle; ++I)
    Handle[I] = static_cast<uint8_t>(0x11 * (I + 1));
  const int32_t Day = 693596;            // 1900-01-01, TDateTime 2
  const int32_t Noon = 12 * 3600 * 1000; // TDateTime 0.5
  const double MSecs = double(Day) * 86400000.0 + Noon;
  const double BeforeEpoch = 693593.0 * 86400000.0 + 6 * 3600 * 1000;
  return {
      {"unknown", dtUnknown, 0, 0, Handle, Handle, Handle},
      {"8-bit text cut to its size", dtAStr, 4, 0, AnsiBytes("abcdef", 7), AnsiBytes("abcd", 5),
       AnsiBytes("abcd", 5)},
      {"UTF-16 text cut to its length", dtWStr, 3, 0, WideBytes(u"wxyz", 5), WideBytes(u"wxy", 4),
       WideBytes(u"wxy", 4)},
      {"int8", dtInt8, 0, 0, {0x85, 0}, {0x85, 0}, {0x85, 0}},
      {"int16", dtInt16, 0, 0, Bytes<int16_t>(-2), Bytes<int16_t>(-2), Bytes<int16_t>(-2)},
      {"int32", dtInt32, 0, 0, Bytes<int32_t>(-70000), Bytes<int32_t>(-70000),
       Bytes<int32_t>(-70000)},
      {"int64", dtInt64, 0, 0, Bytes<int64_t>(-1LL << 40), Bytes<int64_t>(-1LL << 40),
       Bytes<int64_t>(-1LL << 40)},
      {"uint8", dtUInt8, 0, 0, {0xFE, 0}, {0xFE, 0}, {0xFE, 0}},
      {"uint16", dtUInt16, 0, 0, Bytes<uint16_t>(65535), Bytes<uint16_t>(65535),
       Bytes<uint16_t>(65535)},
      {"uint32", dtUInt32, 0, 0, Bytes<uint32_t>(4000000000u), Bytes<uint32_t>(4000000000u),
       Bytes<uint32_t>(4000000000u)},
      {"uint64", dtUInt64, 0, 0, Bytes<uint64_t>(~0ULL), Bytes<uint64_t>(~0ULL),
       Bytes<uint64_t>(~0ULL)},
      {"single", dtSingle, 0, 0, Bytes(1.5f), Bytes(1.5f), Bytes(1.5f)},
      {"float rounded to scale 2", dtFloat, 0, 2, Bytes(2.125), Bytes(2.13), Bytes(2.13)},
      {"negative float rounded away from zero", dtFloat, 0, 2, Bytes(-2.125), Bytes(-2.13),
       Bytes(-2.13)},
      {"float of scale 0 kept", dtFloat, 0, 0, Bytes(2.125), Bytes(2.125), Bytes(2.125)},
      {"extended", dtExtended, 0, 0, Bytes(1.25L, 10), Bytes(1.25L, 10), Bytes(1.25L, 10)},
      {"currency is not rounded", dtCurrency, 0, 2, Bytes(2.125), Bytes(2.125), Bytes(2.125)},
      {"bcd", dtBCD, 0, 0, Bytes<int64_t>(123456789), Bytes<int64_t>(123456789),
       Bytes<int64_t>(123456789)},
      {"fmtbcd", dtFMTBCD, 0, 0, Bytes(Bcd), Bytes(Bcd), Bytes(Bcd)},
      {"date as day number", dtDate, 0, 0, Bytes(Day), Bytes(2.0), Bytes(Day)},
      {"time as milliseconds", dtTime, 0, 0, Bytes(Noon), Bytes(0.5), Bytes(Noon)},
      {"date-time as milliseconds", dtDateTime, 0, 0, Bytes(MSecs), Bytes(2.5), Bytes(MSecs)},
      // 1899-12-29 06:00: the day before the epoch, the time still added.
      {"date-time before 1899-12-30", dtDateTime, 0, 0, Bytes(BeforeEpoch), Bytes(-1.25),
       Bytes(BeforeEpoch)},
      {"sql time stamp", dtSQLTimeStamp, 0, 0, Bytes(Stamp), Bytes(Stamp), Bytes(Stamp)},
      {"sql time stamp with offset", dtSQLTimeStampOffset, 0, 0, Bytes(StampOffset),
       Bytes(StampOffset), Bytes(StampOffset)},
      {"boolean", dtBool, 0, 0, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}},
      {"bytes", dtBytes, 3, 0, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
      {"variable bytes", dtVarBytes, 4, 0, {2, 0, 9, 8}, {2, 0, 9, 8}, {2, 0, 9, 8, 0, 0}},
      {"guid text", dtGuid, 0, 0, AnsiBytes(Guid, 39), AnsiBytes(Guid, 39), AnsiBytes(Guid, 39)},
      // Without a provider that counts them, object codes are plain handles.
      {"object", dtObject, 0, 0, Handle, Handle, Handle},
      {"reference", dtReference, 0, 0, Handle, Handle, Handle},
      {"array", dtArray, 0, 0, Handle, Handle, Handle},
      {"table", dtTable, 0, 0, Handle, Handle, Handle},
      {"cursor", dtCursor, 0, 0, Handle, Handle, Handle},
      {"provider code", 114, 0, 0, Handle, Handle, Handle},
  };
}

TEST(MemDataTest, EveryPlainCodeWritesReadsAndNulls) {
  for (const TValueCase& C : ValueCases()) {
    SCOPED_TRACE(C.Name);
    TData Data;
    AddField(Data, u"X", dtInt32);
    TFieldDesc* F = AddField(Data, u"F", C.DataType, C.Length);
    F->SetScale(static_cast<uint16_t>(C.Scale));
    Layout(Data);
    EXPECT_FALSE(F->IsComplex());
    TRecBuf Rec(Data);
    bool Blank = false;
    Data.GetField(F, Rec, nullptr, false, Blank);
    EXPECT_TRUE(Blank);

    TBytes Source = C.Source;
    Data.PutField(F, Rec, Source.data(), false, /*IsDatabaseValue=*/false);
    EXPECT_EQ(TBytes(Rec.At(F->Offset()), Rec.At(F->Offset()) + C.Stored.size()), C.Stored);
    EXPECT_FALSE(Data.GetNull(F, Rec));

    TBytes Dest(C.Read.size() + 4, 0xCC);
    Data.GetField(F, Rec, Dest.data(), false, Blank);
    EXPECT_FALSE(Blank);
    EXPECT_EQ(TBytes(Dest.begin(), Dest.begin() + C.Read.size()), C.Read);
    EXPECT_EQ(Dest[C.Read.size()], 0xCC); // nothing written past the value

    Data.SetNull(F, Rec, true);
    TBytes Untouched(Dest.size(), 0xAB);
    Data.GetField(F, Rec, Untouched.data(), false, Blank);
    EXPECT_TRUE(Blank);
    EXPECT_EQ(Untouched, TBytes(Dest.size(), 0xAB));
    Data.FreeComplexFields(Rec, true);
  }
}

TEST(MemDataTest, DatabaseValuesAreNotRounded) {
  TData Data;
  TFieldDesc* F = AddField(Data, u"F", dtFloat);
  F->SetScale(2);
  Layout(Data);
  TRecBuf Rec(Data);
  double V = 2.125;
  Data.PutField(F, Rec, &V, false, /*IsDatabaseValue=*/true);
  double Stored;
  std::memcpy(&Stored, Rec.At(F->Offset()), 8);
  EXPECT_EQ(Stored, 2.125);
}

TEST(MemDataTest, RoundFloatToScale) {
  struct Case {
    int Scale;
    double Value, Expected;
  };
  const double Big = 1125899906842624.5; // 2^50 + 0.5: left alone
  const Case Cases[] = {
      {2, 2.125, 2.13}, {2, -2.125, -2.13}, {0, 2.5, 2.5},     {-1, 2.5, 2.5},
      {1, 0.25, 0.3},   {3, 1.5, 1.5},      {2, 0.0, 0.0},     {2, 5e-324, 5e-324},
      {1, Big, Big},    {1, 1e300, 1e300},  {400, 1.25, 1.25}, {4, 1.00005, 1.0001},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Value << " to " << C.Scale);
    EXPECT_EQ(RoundFloatToScale(C.Scale, C.Value), C.Expected);
  }
}

TEST(MemDataTest, BadDatesAndOverlongBytesAreRefused) {
  TData Data;
  TFieldDesc* D = AddField(Data, u"D", dtDate);
  TFieldDesc* T = AddField(Data, u"T", dtTime);
  TFieldDesc* DT = AddField(Data, u"DT", dtDateTime);
  TFieldDesc* V = AddField(Data, u"V", dtVarBytes, 4);
  Layout(Data);
  TRecBuf Rec(Data);
  int32_t Zero = 0;
  int32_t Day = 86400000;
  double NaN = std::nan("");
  double Huge = 1e300;
  double Negative = -1.0;
  ExpectThrowsWithMessage<EConvertError>([&] { Data.PutField(D, Rec, &Zero, false, false); },
                                         u"'0.0' is not a valid timestamp");
  ExpectThrowsWithMessage<EConvertError>([&] { Data.PutField(T, Rec, &Day, false, false); },
                                         u"'693594.86400000' is not a valid timestamp");
  for (double* Bad : {&NaN, &Huge, &Negative})
    EXPECT_THROW(Data.PutField(DT, Rec, Bad, false, false), EConvertError);
  uint8_t TooLong[] = {5, 0, 1, 2, 3, 4, 5};
  ExpectThrowsWithMessage<EDatabaseError>([&] { Data.PutField(V, Rec, TooLong, false, false); },
                                          u"Field V: a value of 5 bytes does not fit its 4 bytes");
  for (TFieldDesc* F : {D, T, DT, V})
    EXPECT_TRUE(Data.GetNull(F, Rec)); // nothing was stored
}

TEST(MemDataTest, EmptyTextBecomesNullOnlyWhenAsked) {
  struct Case {
    uint16_t DataType;
    TBytes Empty;
  };
  const Case Cases[] = {{dtAStr, {0}}, {dtExtAStr, {0}}, {dtWStr, {0, 0}}, {dtExtWStr, {0, 0}}};
  for (const Case& C : Cases) {
    for (int Mode = 0; Mode < 3; ++Mode) {
      SCOPED_TRACE(testing::Message() << "code " << C.DataType << " mode " << Mode);
      TTestData Data;
      TFieldDesc* F = AddField(Data, u"S", C.DataType, 5);
      Layout(Data);
      Data.SetSetEmptyStrToNull(Mode == 1);
      Data.SetRequireEmptyStrToNull(Mode == 2);
      TRecBuf Rec(Data);
      TBytes Source = C.Empty;
      Data.PutField(F, Rec, Source.data(), false, false);
      EXPECT_EQ(Data.GetNull(F, Rec), Mode != 0);
      Data.FreeComplexFields(Rec, true);
    }
  }
}

TEST(MemDataTest, TextIsTrimmedAndGivenLineBreaksOnRead) {
  struct Case {
    const char* Name;
    uint16_t DataType;
    bool Fixed, TrimFixed, TrimVar;
    const char* Stored;
    const char* Read;
  };
  const Case Cases[] = {
      {"fixed, trimmed", dtAStr, true, true, false, "ab   ", "ab"},
      {"fixed, kept", dtAStr, true, false, true, "ab   ", "ab   "},
      {"variable, trimmed", dtExtAStr, false, false, true, "ab  ", "ab"},
      {"variable, kept", dtAStr, false, true, false, "ab  ", "ab  "},
      {"wide fixed, trimmed", dtWStr, true, true, false, "x y  ", "x y"},
      {"wide variable, trimmed", dtExtWStr, false, false, true, " x  ", " x"},
      {"line breaks", dtAStr, false, false, false, "a\nb", "a\r\nb"},
      {"line breaks cut at the length", dtExtAStr, false, false, false, "abcd\n", "abcd\r"},
      {"wide line breaks", dtWStr, false, false, false, "\r\na\n", "\r\na\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestData Data;
    TFieldDesc* F = AddField(Data, u"S", C.DataType, 5);
    F->SetFixed(C.Fixed);
    Layout(Data);
    Data.SetTrimFixedChar(C.TrimFixed);
    Data.SetTrimVarChar(C.TrimVar);
    TRecBuf Rec(Data);
    const bool Wide = C.DataType == dtWStr || C.DataType == dtExtWStr;
    const String WideStored = AsciiToString(C.Stored);
    Data.PutField(F, Rec,
                  Wide ? static_cast<void*>(const_cast<Char*>(WideStored.c_str()))
                       : static_cast<void*>(const_cast<char*>(C.Stored)),
                  false, false);
    Data.FConvertEOL = std::strchr(C.Stored, '\n') != nullptr;
    bool Blank;
    if (Wide) {
      Char Dest[8];
      Data.GetField(F, Rec, Dest, false, Blank);
      EXPECT_EQ(StringToUtf8(Dest), C.Read);
    } else {
      char Dest[8];
      Data.GetField(F, Rec, Dest, false, Blank);
      EXPECT_STREQ(Dest, C.Read);
    }
    Data.FreeComplexFields(Rec, true);
  }
}

TEST(MemDataTest, HeapValuesLiveInTheStringHeap) {
  TData Data;
  TFieldDesc* A = AddField(Data, u"A", dtExtAStr, 5);
  TFieldDesc* W = AddField(Data, u"W", dtExtWStr, 3);
  TFieldDesc* B = AddField(Data, u"B", dtExtVarBytes, 4);
  Layout(Data);
  ASSERT_TRUE(Data.HasComplexFields());
  TRecBuf Rec(Data);
  Data.CreateComplexFields(Rec, true);

  // A heap value is stored whole; a read gives at most Length units of it.
  char Text[] = "hello world";
  Char Wide[] = u"wide text";
  uint8_t Raw[] = {3, 0, 7, 8, 9};
  Data.PutField(A, Rec, Text, false, false);
  Data.PutField(W, Rec, Wide, false, false);
  Data.PutField(B, Rec, Raw, false, false);
  auto* HeapA = static_cast<char*>(Marshal::ReadIntPtr(Rec.At(A->Offset())));
  ASSERT_NE(HeapA, nullptr);
  EXPECT_STREQ(HeapA, "hello world");
  EXPECT_EQ(TStringHeap::BufRefWord(HeapA), StrRefOne);

  char ReadA[6];
  Char ReadW[4];
  uint8_t ReadB[6] = {};
  bool Blank;
  Data.GetField(A, Rec, ReadA, false, Blank);
  EXPECT_STREQ(ReadA, "hello");
  Data.GetField(W, Rec, ReadW, false, Blank);
  EXPECT_EQ(String(ReadW), u"wid");
  Data.GetField(B, Rec, ReadB, false, Blank);
  EXPECT_EQ(TBytes(ReadB, ReadB + 5), TBytes(Raw, Raw + 5));

  // A new value replaces the buffer and drops the old one.
  char Other[] = "bye";
  Data.PutField(A, Rec, Other, false, false);
  EXPECT_EQ(TStringHeap::BufRefWord(HeapA), StrRefFree);
  Data.FreeComplexFields(Rec, true);
  for (TFieldDesc* F : {A, W, B})
    EXPECT_EQ(Marshal::ReadIntPtr(Rec.At(F->Offset())), nullptr);
}

TEST(MemDataTest, BlobsAndVariantsInRecords) {
  TData Data;
  TFieldDesc* Blob = AddField(Data, u"BLOB", dtBlob);
  TFieldDesc* Memo = AddField(Data, u"MEMO", dtMemo);
  TFieldDesc* Wide = AddField(Data, u"WIDE", dtWideMemo);
  TFieldDesc* Var = AddField(Data, u"VAR", dtVariant);
  TFieldDesc* Num = AddField(Data, u"NUM", dtInt32);
  Layout(Data);
  ASSERT_TRUE(Data.HasBlobFields());
  TRecBuf Rec(Data);
  Data.CreateComplexFields(Rec, true);

  TBlob* B = Data.GetBlob(Blob, Rec);
  EXPECT_FALSE(B->IsUnicode());
  EXPECT_TRUE(Data.GetBlob(Wide, Rec)->IsUnicode());
  EXPECT_FALSE(Data.GetBlob(Memo, Rec)->IsUnicode());
  EXPECT_NE(dynamic_cast<TCompressedBlob*>(B), nullptr);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Data.GetBlob(Num, Rec); }, u"Field is not BLOB");

  // A blob that holds data is not null, whatever its indicator says.
  EXPECT_TRUE(Data.GetNull(Blob, Rec));
  B->Write(0, 3, "abc");
  const uint8_t* Indicator = Rec.At(Data.DataSize() + Blob->FieldNo() - 1);
  EXPECT_EQ(*Indicator, 1);
  EXPECT_FALSE(Data.GetNull(Blob, Rec));
  EXPECT_EQ(*Indicator, 0);
  // A blank blob still gives its handle; setting it null empties it.
  void* Handle = nullptr;
  bool Blank;
  Data.GetField(Memo, Rec, &Handle, false, Blank);
  EXPECT_TRUE(Blank);
  EXPECT_EQ(Handle, Data.GetBlob(Memo, Rec)->GCHandle());
  Data.SetNull(Blob, Rec, true);
  EXPECT_EQ(B->GetSize(), 0u);
  EXPECT_TRUE(Data.GetNull(Blob, Rec));

  // A Variant is moved in and copied out.
  Variant In(int32_t(42));
  Data.PutField(Var, Rec, &In, false, false);
  EXPECT_TRUE(In.IsEmpty());
  Variant Out;
  Data.GetField(Var, Rec, &Out, false, Blank);
  EXPECT_FALSE(Blank);
  EXPECT_EQ(Out.AsInteger(), 42);
  Data.SetNull(Var, Rec, true);
  Variant Untouched(int32_t(7));
  Data.GetField(Var, Rec, &Untouched, false, Blank);
  EXPECT_EQ(Untouched.AsInteger(), 7);
  Data.FreeComplexFields(Rec, true);
}

TEST(MemDataTest, VariantSlotWithoutObjectGetsOne) {
  TData Data;
  TFieldDesc* Var = AddField(Data, u"VAR", dtVariant);
  Layout(Data);
  TRecBuf Rec(Data); // InitRecord only: no object yet
  Variant In(int32_t(5));
  Data.PutField(Var, Rec, &In, false, false);
  Variant Out;
  bool Blank;
  Data.GetField(Var, Rec, &Out, false, Blank);
  EXPECT_EQ(Out.AsInteger(), 5);
  Data.FreeComplexFields(Rec, true);
}

// Shared and deep copies of a record, each freed (twice, for the first): the
// reference counts end where they began, checked here and by the sanitizers.
TEST(MemDataTest, CopiedRecordsCountTheirComplexValues) {
  TData Data;
  TFieldDesc* A = AddField(Data, u"A", dtExtAStr, 20);
  TFieldDesc* W = AddField(Data, u"W", dtExtWStr, 20);
  TFieldDesc* B = AddField(Data, u"B", dtExtVarBytes, 8);
  TFieldDesc* Blob = AddField(Data, u"BLOB", dtBlob);
  TFieldDesc* Var = AddField(Data, u"VAR", dtVariant);
  AddField(Data, u"N", dtInt32);
  Layout(Data);
  TRecBuf Rec1(Data);
  Data.CreateComplexFields(Rec1, true);
  char Text[] = "shared text";
  Char Wide[] = u"wide";
  uint8_t Raw[] = {2, 0, 0xAA, 0xBB};
  Variant V(String(u"variant"));
  Data.PutField(A, Rec1, Text, false, false);
  Data.PutField(W, Rec1, Wide, false, false);
  Data.PutField(B, Rec1, Raw, false, false);
  Data.PutField(Var, Rec1, &V, false, false);
  TBlob* TheBlob = Data.GetBlob(Blob, Rec1);
  TheBlob->Write(0, 4, "blob");
  void* HeapA = Marshal::ReadIntPtr(Rec1.At(A->Offset()));
  TSharedObject* VarObj = TData::GetObjectFromBuf(Rec1.At(Var->Offset()));

  // A shared copy: the same buffers and objects, one more reference each.
  TRecBuf Rec2(Data);
  std::memcpy(Rec2, Rec1, static_cast<size_t>(Data.RecordSize()));
  Data.AddRefComplexFields(Rec2, /*CreateBlob=*/false);
  EXPECT_EQ(TStringHeap::BufRefWord(HeapA), StrRefOne + 1);
  EXPECT_EQ(TheBlob->RefCount(), 2);
  EXPECT_EQ(VarObj->RefCount(), 2);

  // A deep copy: its own heap strings and Variant object; blobs are not copied.
  TRecBuf Rec3(Data);
  Data.CreateComplexFields(Rec3, /*WithBlob=*/false);
  Data.CopyComplexFields(Rec1, Rec3, /*WithBlob=*/false);
  void* HeapA3 = Marshal::ReadIntPtr(Rec3.At(A->Offset()));
  EXPECT_NE(HeapA3, HeapA);
  EXPECT_STREQ(static_cast<char*>(HeapA3), "shared text");
  EXPECT_NE(TData::GetObjectFromBuf(Rec3.At(Var->Offset())), VarObj);
  EXPECT_EQ(Marshal::ReadIntPtr(Rec3.At(Blob->Offset())), nullptr);
  uint8_t Bytes3[10];
  bool Blank;
  Data.PutField(B, Rec3, Raw, false, false); // the bytes field is set again: it was null in Rec3
  Data.GetField(B, Rec3, Bytes3, false, Blank);
  EXPECT_EQ(TBytes(Bytes3, Bytes3 + 4), TBytes(Raw, Raw + 4));

  // Freeing the first record twice drops its references once.
  Data.FreeComplexFields(Rec1, true);
  Data.FreeComplexFields(Rec1, true);
  EXPECT_EQ(TStringHeap::BufRefWord(HeapA), StrRefOne);
  EXPECT_EQ(TheBlob->RefCount(), 1);
  EXPECT_EQ(VarObj->RefCount(), 1);
  char Read[21];
  Data.GetField(A, Rec2, Read, false, Blank);
  EXPECT_STREQ(Read, "shared text");
  Variant Out;
  Data.GetField(Var, Rec2, &Out, false, Blank);
  EXPECT_EQ(Out.AsString(), u"variant");
  EXPECT_EQ(Data.GetBlob(Blob, Rec2)->AsAnsiString(), "blob");

  Data.FreeComplexFields(Rec2, true);
  EXPECT_EQ(TStringHeap::BufRefWord(HeapA), StrRefFree);
  Data.FreeComplexFields(Rec3, true);
  Data.FreeComplexFields(Rec3, true);
}

// Fetched blob values kept in the record set's heap (PutBlobValue): the
// records sharing one share the blob made on first request, with one
// reference each, whether they were copied before or after; a value above
// MaxHeapBlobValue gets its blob at once; the sanitizers see every count.
TEST(MemDataTest, FetchedBlobValuesShareTheBlobMadeOnFirstUse) {
  const uint32_t Sizes[] = {0, 5, MaxHeapBlobValue, MaxHeapBlobValue + 1};
  for (uint16_t DataType : {dtBlob, dtWideMemo})
    for (uint32_t Size : Sizes) {
      SCOPED_TRACE(testing::Message() << "type " << DataType << ", " << Size << " bytes");
      TData Data;
      TFieldDesc* Field = AddField(Data, u"BLOB", DataType);
      Layout(Data);
      std::string Value(Size, 'v');
      for (uint32_t I = 0; I < Size; ++I)
        Value[I] = static_cast<char>('a' + I % 26);
      TRecBuf Rec1(Data);
      Data.CreateComplexFields(Rec1, /*WithBlob=*/true); // replaced by the value
      Data.PutBlobValue(Field, Rec1, Value.data(), Size);
      Data.SetNull(Field, Rec1, false);
      EXPECT_EQ(Data.StringHeap()->Empty(), Size > MaxHeapBlobValue);
      TRecBuf Rec2(Data); // shared before the blob exists
      std::memcpy(Rec2, Rec1, static_cast<size_t>(Data.RecordSize()));
      Data.AddRefComplexFields(Rec2, /*CreateBlob=*/false);
      *Rec2.At(Data.DataSize()) = 1; // the indicator alone: the value is asked
      EXPECT_EQ(Data.GetNull(Field, Rec2), Size == 0);

      TBlob* Blob = Data.GetBlob(Field, Rec1);
      EXPECT_EQ(Data.GetBlob(Field, Rec2), Blob);
      EXPECT_EQ(Blob->RefCount(), 2);
      EXPECT_EQ(Blob->IsUnicode(), DataType == dtWideMemo);
      EXPECT_EQ(Blob->IsNull(), Size == 0);
      EXPECT_FALSE(Blob->CanRollback());
      std::string Read(Blob->GetSize(), '\0');
      Blob->Read(0, 0, Read.data());
      EXPECT_EQ(Read, Value);
      void* Handle = nullptr;
      bool Blank;
      Data.GetField(Field, Rec1, &Handle, false, Blank);
      EXPECT_EQ(Handle, Blob->GCHandle());

      TRecBuf Rec3(Data); // shared after
      std::memcpy(Rec3, Rec1, static_cast<size_t>(Data.RecordSize()));
      Data.AddRefComplexFields(Rec3, /*CreateBlob=*/false);
      EXPECT_EQ(Data.GetBlob(Field, Rec3), Blob);
      EXPECT_EQ(Blob->RefCount(), 3);
      // An edit through one record is the edit of all, and goes back.
      Blob->SaveToRollback();
      Blob->Write(0, 3, "new");
      EXPECT_EQ(Data.GetBlob(Field, Rec2)->GetSize(), std::max<uint32_t>(Size, 3));
      Blob->Cancel();
      EXPECT_EQ(Blob->GetSize(), Size);

      Data.FreeComplexFields(Rec1, true);
      Data.FreeComplexFields(Rec1, true);
      EXPECT_EQ(Blob->RefCount(), 2);
      Data.FreeComplexFields(Rec2, true);
      EXPECT_EQ(Blob->RefCount(), 1);
      Data.FreeComplexFields(Rec3, true);
    }
}

TEST(MemDataTest, AddRefCreatesMissingObjectsOnlyWhenAsked) {
  TData Data;
  TFieldDesc* Blob = AddField(Data, u"BLOB", dtBlob);
  Layout(Data);
  TRecBuf Rec(Data);
  Data.AddRefComplexFields(Rec, /*CreateBlob=*/false);
  EXPECT_EQ(TData::GetObjectFromBuf(Rec.At(Blob->Offset())), nullptr);
  Data.AddRefComplexFields(Rec, /*CreateBlob=*/true);
  TSharedObject* Obj = TData::GetObjectFromBuf(Rec.At(Blob->Offset()));
  ASSERT_NE(Obj, nullptr);
  EXPECT_EQ(Obj->RefCount(), 1);
  Data.FreeComplexFields(Rec, /*WithBlob=*/false);
  EXPECT_EQ(TData::GetObjectFromBuf(Rec.At(Blob->Offset())), Obj);
  Data.FreeComplexFields(Rec, /*WithBlob=*/true);
  EXPECT_EQ(TData::GetObjectFromBuf(Rec.At(Blob->Offset())), nullptr);
}

TEST(MemDataTest, LineEndRoutines) {
  struct Case {
    const char* Name;
    bool Add;
    const char* Source;
    int SourceLength, DestLength;
    const char* Result;
  };
  const Case Cases[] = {
      {"lone LF", true, "a\nb", 3, 10, "a\r\nb"},
      {"CR LF kept", true, "a\r\nb", 4, 10, "a\r\nb"},
      {"lone CR kept", true, "a\rb", 3, 10, "a\rb"},
      {"stops at a zero", true, "ab\0\n", 4, 10, "ab"},
      {"stops at the source length", true, "a\nb", 2, 10, "a\r\n"},
      {"final CR LF overruns the length", true, "ab\n", 3, 3, "ab\r"},
      {"CR LF removed", false, "a\r\nb\r\n", 6, 10, "a\nb\n"},
      {"lone CR stays", false, "a\rb", 3, 10, "a\rb"},
      {"cut at the destination", false, "a\r\nbcd", 6, 3, "a\nb"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    char Dest[16];
    std::memset(Dest, 'x', sizeof(Dest));
    const int N = C.Add ? AddCRToBuf(C.Source, C.SourceLength, Dest, C.DestLength)
                        : RemoveCRFromBuf(C.Source, C.SourceLength, Dest, C.DestLength);
    EXPECT_STREQ(Dest, C.Result);
    EXPECT_EQ(N, static_cast<int>(std::strlen(C.Result)));
    const String WideSource = AsciiToString(std::string_view(C.Source, C.SourceLength));
    Char WideDest[16];
    const int WN =
        C.Add ? AddCRToWideBuf(WideSource.c_str(), C.SourceLength, WideDest, C.DestLength)
              : RemoveCRFromWideBuf(WideSource.c_str(), C.SourceLength, WideDest, C.DestLength);
    EXPECT_EQ(String(WideDest), AsciiToString(C.Result));
    EXPECT_EQ(WN, N);
  }
}

// ---------------------------------------------------------------------------
// Field descriptors

TEST(MemDataTest, DerivedFlagsFollowTheRecordSetClass) {
  struct Case {
    uint16_t DataType;
    bool BaseBlob, BaseObject, BaseShared, BaseComplex;
    bool TestObject, TestShared, TestComplex;
  };
  const Case Cases[] = {
      {dtInt32, false, false, false, false, false, false, false},
      {dtExtAStr, false, false, false, true, false, false, true},
      {dtExtVarBytes, false, false, false, true, false, false, true},
      {dtBlob, true, false, true, true, false, true, true},
      {dtWideMemo, true, false, true, true, false, true, true},
      {dtVariant, false, false, false, true, false, false, true},
      {dtObject, false, false, false, false, true, true, true},
      {dtTable, false, false, false, false, true, true, true},
      {dtCursor, false, false, false, false, false, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.DataType);
    TFieldDesc Base;
    Base.SetDataType(C.DataType);
    EXPECT_EQ(Base.IsBlob(), C.BaseBlob);
    EXPECT_EQ(Base.IsObject(), C.BaseObject);
    EXPECT_EQ(Base.IsSharedObject(), C.BaseShared);
    EXPECT_EQ(Base.IsComplex(), C.BaseComplex);
    TTestData Data;
    std::unique_ptr<TFieldDesc> Test = Data.CreateFieldDesc();
    EXPECT_EQ(Test->RecordSetClass(), TTestData::StaticClass());
    Test->SetDataType(C.DataType);
    EXPECT_EQ(Test->IsBlob(), C.BaseBlob);
    EXPECT_EQ(Test->IsObject(), C.TestObject);
    EXPECT_EQ(Test->IsSharedObject(), C.TestShared || C.BaseShared);
    EXPECT_EQ(Test->IsComplex(), C.TestComplex || C.BaseComplex);
  }
}

// A provider's record set that sizes one code its own way, and a descendant
// that answers nothing itself.
class TSizingData : public TData {
  RENOVO_DATA_CLASS(TSizingData)
public:
  static int GetBufferSize(TRecordSetClass Cls, uint16_t DataType, int LengthInChars) {
    return DataType == dtDateTime ? 7 : TData::GetBufferSize(Cls, DataType, LengthInChars);
  }
};
RENOVO_DATA_CLASS_IMPL(TSizingData, TData, nullptr,
                       (TDataClassOps{.GetBufferSize = &TSizingData::GetBufferSize}))

class TInheritingData : public TSizingData {
  RENOVO_DATA_CLASS(TInheritingData)
};
RENOVO_DATA_CLASS_IMPL(TInheritingData, TSizingData, nullptr, (TDataClassOps{}))

TEST(MemDataTest, ClassOperationsAreInherited) {
  for (TRecordSetClass Cls : {TSizingData::StaticClass(), TInheritingData::StaticClass()}) {
    SCOPED_TRACE(StringToUtf8(Cls->ClassName()));
    EXPECT_EQ(Cls->GetBufferSize(dtDateTime, 0), 7);
    EXPECT_EQ(Cls->GetBufferSize(dtInt32, 0), 4);
    EXPECT_TRUE(Cls->IsBlobDataType(dtMemo));
    EXPECT_FALSE(Cls->IsObjectDataType(dtObject));
    EXPECT_TRUE(Cls->InheritsFrom(TData::StaticClass()));
  }
  TInheritingData Data;
  EXPECT_EQ(Data.DataClass(), TInheritingData::StaticClass());
  EXPECT_EQ(Data.CreateFieldDesc()->RecordSetClass(), TInheritingData::StaticClass());
}

TEST(MemDataTest, AssignCopiesTheDescriptionOnly) {
  TTestData Data;
  auto* Type = new TObjectType();
  TFieldDesc Parent;
  TFieldDesc Source;
  Source.SetName(u"N");
  Source.SetActualName(u"A.N");
  Source.SetDataType(dtObject);
  Source.SetSubDataType(7);
  Source.SetLength(10);
  Source.SetScale(2);
  Source.SetSize(12);
  Source.SetOffset(24);
  Source.SetRequired(true);
  Source.SetFieldNo(3);
  Source.SetObjectType(Type);
  Source.SetParentField(&Parent);
  Source.SetFieldDescKind(fdkCached);
  Source.SetReadOnly(true);
  Source.SetHidden(true);
  std::unique_ptr<TFieldDesc> Dest = Data.CreateFieldDesc();
  Dest->Assign(Source);
  EXPECT_EQ(Dest->Name(), u"N");
  EXPECT_EQ(Dest->ActualName(), u"A.N");
  EXPECT_EQ(Dest->DataType(), dtObject);
  EXPECT_TRUE(Dest->IsObject()); // by the destination's own class
  EXPECT_FALSE(Source.IsObject());
  EXPECT_EQ(Dest->SubDataType(), 7);
  EXPECT_EQ(Dest->Length(), 10);
  EXPECT_EQ(Dest->Scale(), 2);
  EXPECT_EQ(Dest->Size(), 12);
  EXPECT_EQ(Dest->Offset(), 24);
  EXPECT_TRUE(Dest->Required());
  EXPECT_EQ(Dest->FieldNo(), 3);
  EXPECT_EQ(Dest->ObjectType(), nullptr);
  EXPECT_EQ(Dest->ParentField(), nullptr);
  EXPECT_FALSE(Dest->HasParent());
  EXPECT_EQ(Dest->FieldDescKind(), fdkData);
  EXPECT_FALSE(Dest->ReadOnly());
  EXPECT_FALSE(Dest->Hidden());
  EXPECT_EQ(Dest->ActualFieldNo(), -1);
  EXPECT_TRUE(Dest->Updateable());
  EXPECT_EQ(Type->RefCount(), 2); // the type and Source's reference
  Type->Release();
}

TEST(MemDataTest, FindFieldPrefersTopLevelNames) {
  TData Data;
  TFieldDesc* City = AddField(Data, u"CITY", dtAStr, 10);
  TFieldDesc* Address = AddField(Data, u"ADDRESS", dtObject);
  TFieldDesc* ChildCity = AddField(Data, u"CITY", dtAStr, 10);
  ChildCity->SetParentField(Address);
  ChildCity->SetActualName(u"ADDRESS.CITY");
  TFieldDesc* Zip = AddField(Data, u"ZIP", dtAStr, 5);
  Zip->SetParentField(Address);
  Zip->SetActualName(u"ADDRESS.ZIP");
  TFieldDesc* Renamed = AddField(Data, u"NAME_1", dtAStr, 5);
  Renamed->SetActualName(u"NAME");
  Renamed->SetActualFieldNo(7);
  Data.Fields()->TList::Add(nullptr); // nil entries are passed over
  struct Case {
    const char16_t* Name;
    TFieldDesc* Expected;
  };
  const Case Cases[] = {
      {u"CITY", City},      {u"city", City},       {u"Address.City", ChildCity},
      {u"zip", Zip},        {u"ADDRESS.ZIP", Zip}, {u"NAME", Renamed},
      {u"name_1", Renamed}, {u"STREET", nullptr},  {u"", nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(Data.FindField(C.Name), C.Expected);
  }
  EXPECT_EQ(Data.FieldByName(u"zip"), Zip);
  ExpectThrowsWithMessage<EFieldNotFound>([&] { Data.FieldByName(u"STREET"); },
                                          u"Field STREET not found");
  EXPECT_EQ(Data.Fields()->FieldByActualFieldNo(7), Renamed);
  EXPECT_EQ(Data.Fields()->FieldByActualFieldNo(8), nullptr);
}

TEST(MemDataTest, NameSortMarksDuplicates) {
  TData Data;
  TFieldDesc* Id = AddField(Data, u"ID", dtInt32);
  TFieldDesc* Name = AddField(Data, u"NAME", dtInt32);
  TFieldDesc* Id2 = AddField(Data, u"Id", dtInt32);
  EXPECT_EQ(CompareFieldDescsByName(static_cast<TObject*>(Id), static_cast<TObject*>(Id)), 0);
  EXPECT_FALSE(Id->Reserved());
  EXPECT_LT(CompareFieldDescsByName(static_cast<TObject*>(Id), static_cast<TObject*>(Name)), 0);
  EXPECT_FALSE(Name->Reserved());
  EXPECT_EQ(CompareFieldDescsByName(static_cast<TObject*>(Id2), static_cast<TObject*>(Id)), 2);
  EXPECT_TRUE(Id->Reserved());
  EXPECT_TRUE(Id2->Reserved());
}

// ---------------------------------------------------------------------------
// Object types

using TTestType = TTestObjectType;

// PERSON_T (NAME, ADDRESS ADDRESS_T (STREET, CITY), PHONES PHONES_T: array of
// 3 PHONE_T (NUMBER)). The attributes hold their types' references.
class TPersonTypes {
public:
  TPersonTypes() {
    auto* Address = new TTestType(u"ADDRESS_T", dtObject);
    Address->Add(u"STREET", dtAStr);
    Address->Add(u"CITY", dtAStr);
    auto* Phone = new TTestType(u"PHONE_T", dtObject);
    Phone->Add(u"NUMBER", dtAStr);
    auto* Phones = new TTestType(u"PHONES_T", dtArray, 3);
    Phones->Add(u"ELEMENT", dtObject, Phone);
    Person = new TTestType(u"PERSON_T", dtObject);
    Person->Add(u"NAME", dtAStr);
    Person->Add(u"ADDRESS", dtObject, Address);
    Person->Add(u"PHONES", dtArray, Phones);
    Address->Release();
    Phone->Release();
    Phones->Release();
  }
  ~TPersonTypes() { Person->Release(); }
  TPersonTypes(const TPersonTypes&) = delete;
  TPersonTypes& operator=(const TPersonTypes&) = delete;

  TTestType* Person;
};

TEST(MemDataTest, AttributePaths) {
  TPersonTypes Types;
  struct Case {
    const char16_t* Path;
    const char* Chain; // AsString of the first link; nullptr: does not resolve
    const char16_t* Last;
  };
  const Case Cases[] = {
      {u"NAME", "NAME", u"NAME"},
      {u"address.city", "ADDRESS.CITY", u"CITY"},
      {u"  ADDRESS.STREET", "ADDRESS.STREET", u"STREET"},
      {u"PHONES[2]", "PHONES[2]", u"ELEMENT"},
      {u"phones[0].number", "PHONES[0].NUMBER", u"NUMBER"},
      {u"PHONES[x]", nullptr, nullptr},
      {u"PHONES[2", nullptr, nullptr},
      {u"PHONES[-1]", nullptr, nullptr},
      {u"PHONES[1]NUMBER", nullptr, nullptr},
      {u"NAME.X", nullptr, nullptr},
      {u"ADDRESS.", nullptr, nullptr},
      {u"ADDRESS.ZIP", nullptr, nullptr},
      {u"[0]", nullptr, nullptr},
      {u"", nullptr, nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Path));
    TAttribute* Found = Types.Person->FindAttribute(C.Path);
    if (!C.Chain) {
      EXPECT_EQ(Found, nullptr);
      EXPECT_EQ(Types.Person->ParseAttributeChain(C.Path), nullptr);
      ExpectThrowsWithMessage<EAttributeNotFound>([&] { Types.Person->GetAttribute(C.Path); },
                                                  u"Attribute " + String(C.Path) + u" not found");
      ExpectThrowsWithMessage<EAttributeNotFound>([&] { Types.Person->GetAttributeChain(C.Path); },
                                                  u"Attribute " + String(C.Path) + u" not found");
      continue;
    }
    ASSERT_NE(Found, nullptr);
    EXPECT_EQ(Found->Name(), C.Last);
    EXPECT_EQ(Types.Person->GetAttribute(C.Path), Found);
    std::unique_ptr<TAttributeChain> Chain = Types.Person->GetAttributeChain(C.Path);
    EXPECT_EQ(Chain->Prev(), nullptr);
    EXPECT_EQ(Chain->Last()->Attribute(), Found);
    EXPECT_EQ(StringToUtf8(Chain->AsString()), C.Chain);
  }
  std::unique_ptr<TAttributeChain> Chain = Types.Person->ParseAttributeChain(u"PHONES[1].NUMBER");
  ASSERT_NE(Chain, nullptr);
  EXPECT_EQ(Chain->Index(), -1);
  EXPECT_EQ(Chain->Prev()->Index(), 1);
  EXPECT_EQ(Chain->First()->Attribute()->Name(), u"PHONES");
}

TEST(MemDataTest, FreeingAnyLinkFreesTheChain) {
  TPersonTypes Types;
  TAttribute* Name = Types.Person->Attributes(0);
  auto* First = new TAttributeChain(Name, nullptr, -1);
  auto* Middle = new TAttributeChain(Name, First, 1);
  new TAttributeChain(Name, Middle, -1);
  EXPECT_EQ(First->Next(), Middle);
  EXPECT_EQ(First->Last()->Prev(), Middle);
  delete Middle; // the sanitizers see all three go
}

TEST(MemDataTest, ObjectFieldsBecomeChildDescriptors) {
  TPersonTypes Types;
  TTestData Data;
  TFieldDesc* P = AddField(Data, u"P", dtObject);
  P->SetObjectType(Types.Person);
  P->SetReadOnly(true);
  Data.CreateObjectFields(Types.Person, P);
  const char* Expected[][2] = {
      {"NAME", "P.NAME"},
      {"ADDRESS", "P.ADDRESS"},
      {"STREET", "P.ADDRESS.STREET"},
      {"CITY", "P.ADDRESS.CITY"},
      {"PHONES", "P.PHONES"},
      {"[0]", "P.PHONES[0]"},
      {"NUMBER", "P.PHONES[0].NUMBER"},
      {"[1]", "P.PHONES[1]"},
      {"NUMBER", "P.PHONES[1].NUMBER"},
      {"[2]", "P.PHONES[2]"},
      {"NUMBER", "P.PHONES[2].NUMBER"},
  };
  ASSERT_EQ(Data.Fields()->Count(), 12);
  for (int I = 0; I < 11; ++I) {
    SCOPED_TRACE(Expected[I][1]);
    TFieldDesc* Child = Data.Fields()->Items(I + 1);
    EXPECT_EQ(StringToUtf8(Child->Name()), Expected[I][0]);
    EXPECT_EQ(StringToUtf8(Child->ActualName()), Expected[I][1]);
    EXPECT_EQ(Child->FieldNo(), I + 2);
    EXPECT_TRUE(Child->HasParent());
    EXPECT_TRUE(Child->ReadOnly());
  }
  TFieldDesc* Number = Data.FindField(u"P.PHONES[1].NUMBER");
  ASSERT_NE(Number, nullptr);
  EXPECT_EQ(Number->ParentField()->Name(), u"[1]");
  EXPECT_EQ(Number->Length(), 10);
  TFieldDesc* Top;
  String Path;
  Data.GetChildFieldPath(Number, Top, Path);
  EXPECT_EQ(Top, P);
  EXPECT_EQ(Path, u"PHONES[1].NUMBER");
  Data.GetChildFieldPath(Data.FindField(u"P.ADDRESS.CITY"), Top, Path);
  EXPECT_EQ(Path, u"ADDRESS.CITY");
  EXPECT_EQ(Types.Person->FindAttribute(Path)->Name(), u"CITY");
  // Child fields take no bytes of the record.
  Layout(Data);
  EXPECT_EQ(Data.DataSize(), SizeOfHandle);
  EXPECT_EQ(Data.RecordSize(), (SizeOfHandle + 12 + 1) / 2 * 2);
}

TEST(MemDataTest, ArraysExpandToAtMostAHundredElements) {
  for (const bool Sparse : {false, true}) {
    SCOPED_TRACE(Sparse);
    auto* Items = new TTestType(u"ITEMS_T", dtArray, 250);
    Items->Add(u"ELEMENT", dtInt32);
    TTestData Data;
    Data.SetSparseArrays(Sparse);
    TFieldDesc* A = AddField(Data, u"A", dtArray);
    Data.CreateObjectFields(Items, A);
    ASSERT_EQ(Data.Fields()->Count(), Sparse ? 2 : 101);
    EXPECT_EQ(Data.Fields()->Items(1)->Name(), u"[0]");
    EXPECT_EQ(Data.Fields()->Items(Data.Fields()->Count() - 1)->ActualName(),
              Sparse ? u"A[0]" : u"A[99]");
    Items->Release();
  }
}

// An instance whose attribute values are kept by path; reads hand out copies
// the caller frees.
using TTestObject = TTestDBObject;

TEST(MemDataTest, ChildFieldsGoThroughTheParentObject) {
  TPersonTypes Types;
  TTestData Data;
  TFieldDesc* P = AddField(Data, u"P", dtObject);
  Data.CreateObjectFields(Types.Person, P);
  Layout(Data);
  TFieldDesc* City = Data.FindField(u"P.ADDRESS.CITY");
  TFieldDesc* Number = Data.FindField(u"P.PHONES[2].NUMBER");
  TRecBuf Rec(Data);
  char Dest[11] = "untouched";
  bool Blank;
  // Without an object every child is null and nothing is stored.
  char Text[11] = "Leeds"; // the attribute's size
  Data.PutField(City, Rec, Text, false, false);
  Data.GetField(City, Rec, Dest, false, Blank);
  EXPECT_TRUE(Blank);
  EXPECT_STREQ(Dest, "untouched");

  auto* Obj = new TTestObject(Types.Person);
  Marshal::WriteIntPtr(Rec.At(P->Offset()), Obj->GCHandle());
  EXPECT_TRUE(Data.GetNull(City, Rec));
  Data.PutField(City, Rec, Text, false, false);
  char Phone[11] = "555-0100";
  Data.PutField(Number, Rec, Phone, false, false);
  EXPECT_FALSE(Data.GetNull(City, Rec));
  Data.GetField(City, Rec, Dest, false, Blank);
  EXPECT_FALSE(Blank);
  EXPECT_STREQ(Dest, "Leeds");
  Data.GetField(Number, Rec, Dest, false, Blank);
  EXPECT_STREQ(Dest, "555-0100");
  EXPECT_TRUE(Obj->GetAttrIsNull(u"NAME"));
  EXPECT_FALSE(Obj->GetAttrIsNull(u"PHONES[2].NUMBER"));
  // The buffer of a child value is the object's copy, for the caller to free.
  uint16_t DataType, Length;
  bool HasParent, IsFixed, NativeBuffer;
  void* Buf =
      Data.GetMappedFieldBuf(Rec, City, DataType, Length, HasParent, IsFixed, Blank, NativeBuffer);
  EXPECT_EQ(DataType, dtAStr);
  EXPECT_EQ(Length, 10);
  EXPECT_TRUE(HasParent);
  EXPECT_FALSE(Blank);
  EXPECT_FALSE(NativeBuffer);
  EXPECT_STREQ(static_cast<char*>(Buf), "Leeds");
  Marshal::FreeHGlobal(Buf);
  EXPECT_EQ(Data.GetFieldBuf(Rec, P, DataType, Blank, NativeBuffer), Rec.At(P->Offset()));
  EXPECT_TRUE(NativeBuffer);
  Data.SetNull(City, Rec, true);
  EXPECT_TRUE(Data.GetNull(City, Rec));
  EXPECT_EQ(Data.GetFieldObject(P, Rec), Obj);
  Obj->Release();
}

} // namespace
} // namespace renovo
