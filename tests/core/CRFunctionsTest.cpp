// Tests of the shared free routines.
#include "core/CRFunctions.h"

#include "core/CRTypes.h"
#include "platform/CodePages.h"
#include "platform/MessageQueue.h"
#include "rtl/Threads.h"
#include "testing/PeFixture.h"
#include "testing/TestUtils.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace renovo {
namespace {

TEST(CRFunctionsTest, ExtendedAndSingleBits) {
  struct Case {
    Extended Value;
    std::string Bytes;
  };
  const Case Cases[] = {
      {1.0L, std::string("\0\0\0\0\0\0\0\x80\xff\x3f", 10)},
      {-2.5L, std::string("\0\0\0\0\0\0\0\xa0\x00\xc0", 10)},
      {0.0L, std::string(10, '\0')},
      {std::numeric_limits<Extended>::infinity(), std::string("\0\0\0\0\0\0\0\x80\xff\x7f", 10)},
      {std::numeric_limits<Extended>::denorm_min(), std::string("\x01\0\0\0\0\0\0\0\0\0", 10)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<double>(C.Value));
    const TBytes Bytes(C.Bytes.begin(), C.Bytes.end());
    EXPECT_EQ(CRBitConverter::ExtendedToBytes(C.Value), Bytes);
    EXPECT_EQ(CRBitConverter::BytesToExtended(Bytes), C.Value);
  }
  // More precision than a Double holds survives the trip.
  const Extended Third = 1.0L / 3.0L;
  EXPECT_EQ(CRBitConverter::BytesToExtended(CRBitConverter::ExtendedToBytes(Third)), Third);
  EXPECT_EQ(CRBitConverter::Int32BitsToSingle(0x3F800000), 1.0f);
  EXPECT_EQ(CRBitConverter::SingleToInt32Bits(-2.0f), int32_t(0xC0000000));
}

TEST(CRFunctionsTest, PowersOfTen) {
  volatile double E18 = 1e18; // keeps the compiler from folding in other precision
  const std::pair<uint32_t, double> Cases[] = {
      {0, 1.0},
      {1, 10.0},
      {18, 1e18},
      {19, E18 * 10},
      {36, E18 * E18},
      {37, (E18 * E18) * 10},
      {55, ((E18 * E18) * E18) * 10},
      {400, std::numeric_limits<double>::infinity()},
      {4000000000u, std::numeric_limits<double>::infinity()},
  };
  for (const auto& [N, Expected] : Cases) {
    SCOPED_TRACE(N);
    EXPECT_EQ(PowerOfTen(N), Expected);
  }
}

// A TBcd with the digits of Digits, Places of them after the point.
static TBcd MakeBcd(std::string_view Digits, int Places, bool Negative = false) {
  TBcd B;
  B.Precision = static_cast<uint8_t>(Digits.size());
  B.SignSpecialPlaces = static_cast<uint8_t>((Negative ? 0x80 : 0) | Places);
  for (size_t I = 0; I < Digits.size(); ++I)
    B.Fraction[I / 2] |= static_cast<uint8_t>((Digits[I] - '0') << (I % 2 ? 0 : 4));
  return B;
}

static std::string DigitsOf(const TBcd& B) {
  std::string S;
  for (int I = 0; I < B.Precision; ++I)
    S += static_cast<char>('0' + BcdDigit(B, I));
  return S;
}

TEST(CRFunctionsTest, PackedDecimalDigits) {
  struct Case {
    const char* Digits;
    int Places;
    int Significant;
    int ActualScale;
  };
  const Case Cases[] = {
      {"00120", 0, 2, 0},
      {"00000", 2, 0, 0},
      {"120", 2, 2, 1},
      {"12340", 4, 4, 3},
      {"5", 0, 1, 0},
      {"10001", 5, 5, 5},
      {"0001", 4, 1, 4},
      {"100", 2, 1, 0},
      {"", 0, 0, 0},
      {"0000000000000000000000000000000000000000000000000000000000000009", 1, 1, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Digits) + " places " + std::to_string(C.Places));
    const TBcd B = MakeBcd(C.Digits, C.Places);
    EXPECT_EQ(BcdSignificantDigits(B), C.Significant);
    EXPECT_EQ(BcdActualScale(B), C.ActualScale);
    EXPECT_EQ(IsBcdFractionZero(B), C.ActualScale == 0);
  }
  // The sign bit is not part of the places.
  EXPECT_EQ(BcdActualScale(MakeBcd("120", 2, /*Negative=*/true)), 1);
}

TEST(CRFunctionsTest, RescaleBcdCuts) {
  struct Case {
    const char* Digits;
    int Places;
    int NewPrecision;
    int NewPlaces;
    const char* Result;
    bool Exact;
  };
  const Case Cases[] = {
      {"1230", 2, 3, 1, "123", true},  // 12.30 -> 12.3
      {"1234", 2, 3, 1, "123", false}, // 12.34 -> 12.3, a fraction digit lost
      {"123", 0, 2, 0, "23", false},   // a leading digit lost
      {"023", 0, 2, 0, "23", true},    {"12", 0, 4, 2, "1200", true}, // 12 -> 12.00
      {"12", 1, 5, 0, "00001", false},                                // 1.2 -> 1
      {"1", 0, 1, 0, "1", true},                                      // nothing to do
      {"999", 3, 3, 1, "009", false},                                 // .999 -> 0.9
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Digits) + " -> " + C.Result);
    const TBcd Source = MakeBcd(C.Digits, C.Places, /*Negative=*/true);
    TBcd Dest;
    EXPECT_EQ(RescaleBcd(Source, Dest, C.NewPrecision, C.NewPlaces), C.Exact);
    EXPECT_EQ(DigitsOf(Dest), C.Result);
    EXPECT_EQ(Dest.SignSpecialPlaces, 0x80 | C.NewPlaces);
    // Nothing is left behind the new digits, not even in the last half byte.
    for (int I = C.NewPrecision; I < 64; ++I)
      EXPECT_EQ(BcdDigit(Dest, I), 0) << "digit " << I;
  }
  TBcd Same = MakeBcd("1234", 2);
  EXPECT_FALSE(RescaleBcd(Same, Same, 3, 1)); // in place
  EXPECT_EQ(DigitsOf(Same), "123");

  // Impossible shapes leave Dest alone.
  const TBcd Source = MakeBcd("12", 0);
  for (const auto& [Precision, Places] : {std::pair{65, 0}, {4, 5}, {4, -1}, {-1, 0}}) {
    TBcd Dest = MakeBcd("7", 0);
    EXPECT_FALSE(RescaleBcd(Source, Dest, Precision, Places));
    EXPECT_EQ(DigitsOf(Dest), "7");
  }
}

TEST(CRFunctionsTest, ParseUInt64) {
  EXPECT_EQ(ParseUInt64(u"18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(ParseUInt64(u"$FF"), 255u);
  for (const char16_t* Bad : {u"18446744073709551616", u"-1", u"12a", u""}) {
    SCOPED_TRACE(StringToUtf8(Bad));
    ExpectThrowsWithMessage<EConvertError>(
        [&] { ParseUInt64(Bad); }, u"''" + String(Bad) + u"'' is not a valid integer value");
    uint64_t Value = 7;
    EXPECT_FALSE(TryParseUInt64(Bad, Value));
  }
}

TEST(CRFunctionsTest, EncodeUtf8IntoFixedBuffers) {
  struct Case {
    const char16_t* Source;
    int DestSize;
    int Result;
    std::string Stored; // the first Result bytes of the buffer
  };
  const Case Cases[] = {
      {u"a\u20ac", 4, 2, std::string("a\0", 2)}, // the euro sign gives way to the terminator
      {u"a\u20ac", 5, 5, std::string("a\xe2\x82\xac\0", 5)},
      {u"ab", 2, 2, std::string("a\0", 2)},    // a last ASCII byte is overwritten
      {u"\u20ac", 3, 1, std::string("\0", 1)}, // never walks below the first byte
      {u"\U0001F600x", 5, 5, std::string("\xf0\x9f\x98\x80", 4) + std::string("\0", 1)},
      {u"x\U0001F600", 5, 2, std::string("x\0", 2)},
      {u"abc", 2, 0, ""}, // does not fit
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Source) + " into " + std::to_string(C.DestSize));
    char Dest[8];
    std::memset(Dest, '-', sizeof Dest);
    const int Len = static_cast<int>(StringView(C.Source).size());
    EXPECT_EQ(EncodeUTF8Chars(Dest, C.DestSize, C.Source, Len), C.Result);
    EXPECT_EQ(std::string(Dest, static_cast<size_t>(C.Result)), C.Stored);
    EXPECT_EQ(Dest[C.DestSize], '-'); // nothing beyond the buffer
  }
  EXPECT_EQ(EncodeUTF8Chars(nullptr, 0, u"a\u20ac", 2), 4); // the size query
  EXPECT_EQ(EncodeUTF8Chars(nullptr, 0, nullptr, 2), 0);
  char One[1];
  EXPECT_EQ(EncodeUTF8Chars(One, 1, u"a", 0), 0);
}

TEST(CRFunctionsTest, DecodeUtf8IntoFixedBuffers) {
  struct Case {
    const char* Source;
    int DestChars;
    int Result;
    String Stored;
  };
  const Case Cases[] = {
      {"a\xf0\x9f\x98\x80", 3, 2, String(u"a\0", 2)}, // the pair gives way as a whole
      {"a\xf0\x9f\x98\x80", 4, 4, String(u"a\U0001F600\0", 4)},
      {"abc", 3, 3, String(u"ab\0", 3)},
      {"abc", 4, 4, String(u"abc\0", 4)},
      {"\xf0\x9f\x98\x80", 2, 1, String(u"\0", 1)},
      {"abc", 2, 0, u""},
      {"a\xff", 3, 3, String(u"a\ufffd\0", 3)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Source) + " into " + std::to_string(C.DestChars));
    Char Dest[8];
    std::fill(std::begin(Dest), std::end(Dest), u'-');
    const int Len = static_cast<int>(std::strlen(C.Source));
    EXPECT_EQ(DecodeUTF8Chars(Dest, C.DestChars, C.Source, Len), C.Result);
    EXPECT_EQ(String(Dest, static_cast<size_t>(C.Result)), C.Stored);
    EXPECT_EQ(Dest[C.DestChars], u'-');
  }
  EXPECT_EQ(DecodeUTF8Chars(nullptr, 5, "a\xf0\x9f\x98\x80", 5), 3);
  Char Dest[4];
  EXPECT_EQ(DecodeUTF8Chars(Dest, 0, "ab", 2), 2);
  EXPECT_EQ(DecodeUTF8Chars(Dest, 4, nullptr, 2), 0);
}

TEST(CRFunctionsTest, Utf8Strings) {
  TAnsiCodePageScope Page(1252);
  EXPECT_EQ(WideToUTF8String(u"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(UTF8StringToWide("\xc3\xa9\xf0\x9f\x98\x80"), u"\u00e9\U0001F600");
  EXPECT_EQ(WideToUTF8String(String(u"a\0b", 3)), std::string("a\0b", 3)); // zeros are text
  EXPECT_EQ(AnsiToUTF8String("caf\xe9 \x80"), "caf\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(UTF8StringToAnsi("caf\xc3\xa9 \xe2\x82\xac \xe4\xb8\x80"), "caf\xe9 \x80 ?");
  EXPECT_EQ(WideToUTF8String(u""), "");
}

TEST(CRFunctionsTest, Utf8IncompleteTail) {
  const std::pair<std::string, int> Cases[] = {
      {"x\xe2\x82", 2},
      {"x\xe2\x82\xac", 0},
      {"xA", 0},
      {"\xf0\x9f\x98", 3},
      {"a\xf0", 1},
      {"\xc3", 1},
      {"\xc3\xa9", 0},
      {"\xfc\x80\x80\x80\x80", 5},
      {"\x80\x80\x80\x80\x80\x80\x80", 0},
      {"\xe2\x80\x80\x80\x80\x80\x80", 0}, // the lead byte lies before the last six
      {"\xfe\x80", 0},
      {"", 0},
  };
  for (const auto& [Bytes, Expected] : Cases) {
    SCOPED_TRACE(testing::PrintToString(Bytes));
    EXPECT_EQ(UTF8IncompleteTailLength(Bytes.data(), static_cast<int>(Bytes.size())), Expected);
  }
}

TEST(CRFunctionsTest, EventsAndMainThreadCalls) {
  for (bool Initial : {false, true}) {
    std::unique_ptr<TEvent> Event = CreateEventChecked(Initial);
    EXPECT_EQ(Event->WaitFor(0), Initial ? wrSignaled : wrTimeout);
    Event->SetEvent();
    EXPECT_EQ(Event->WaitFor(0), wrSignaled);
    EXPECT_EQ(Event->WaitFor(0), wrSignaled); // manual reset: stays signalled
  }

  bool RanOnMain = false;
  SynchronizeProc([&] { RanOnMain = IsMainThread(); }); // on the main thread: at once
  EXPECT_TRUE(RanOnMain);

  std::atomic<bool> Done{false};
  bool WorkerSawMain = false;
  String WorkerError;
  std::thread Worker([&] {
    SynchronizeProc([&] { WorkerSawMain = IsMainThread(); });
    try {
      SynchronizeProc([] { throw EAbort(u"stop"); });
    } catch (const EAbort& E) {
      WorkerError = E.Message(); // raised again in the waiting thread
    }
    Done = true;
  });
  while (!Done)
    CheckSynchronize(10);
  Worker.join();
  EXPECT_TRUE(WorkerSawMain);
  EXPECT_EQ(WorkerError, u"stop");
}

TEST(CRFunctionsTest, TicksAndPointers) {
  const uint32_t Cases[][3] = {
      {0xFFFFFFF0u, 0x10u, 0x20u}, // across the wrap
      {100, 250, 150},
      {5, 5, 0},
      {0, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {1, 0, 0xFFFFFFFFu},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C[0] << " to " << C[1]);
    EXPECT_EQ(ElapsedTicks(C[0], C[1]), C[2]);
  }

  char Block[16];
  void* P = Block;
  EXPECT_EQ(OffsetPointer(P, 5), Block + 5);
  EXPECT_EQ(AdvancePointer(static_cast<const void*>(Block + 5), -5),
            static_cast<const void*>(Block));
  EXPECT_EQ(PointerDifference(Block + 3, Block + 10), -7);
  EXPECT_EQ(ComparePointers(Block + 1, Block), 1);
  EXPECT_EQ(ComparePointers(Block, Block + 1), -1);
  EXPECT_EQ(ComparePointers(Block, Block), 0);
  EXPECT_EQ(ComparePointers(reinterpret_cast<void*>(~NativeUInt(0)), nullptr), 1); // unsigned order
  AnsiString S = "abc";
  SetAnsiStrLength(S, 5);
  EXPECT_EQ(AnsiStrLength(S), 5);
  SetAnsiStrLength(S, 1);
  EXPECT_EQ(S, "a");
}

TEST(CRFunctionsTest, ClassTests) {
  TCRObjectList List;
  TIntValueStringList Keyed;
  // A class compiled into another module: the same name, another descriptor.
  static const TClassDesc ForeignList = {u"TList", &TObject::ClassDesc, nullptr, nullptr};
  struct Case {
    const TObject* Obj;
    const char16_t* Name;
    TClass Class;
    bool ByName;
    bool ByType;
  };
  const Case Cases[] = {
      {&List, u"TCRObjectList", TCRObjectList::StaticClass(), true, true},
      {&List, u"TList", TList::StaticClass(), true, true},
      {&List, u"TObject", TObject::StaticClass(), true, true},
      {&List, u"tlist", nullptr, false, false}, // names match with their case
      {&List, u"TList", &ForeignList, true, false},
      {&Keyed, u"TList", TList::StaticClass(), false, false},
      {&Keyed, u"TKeyedValueList", TKeyedValueList::StaticClass(), true, true},
      {nullptr, u"TObject", TObject::StaticClass(), false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(HasClassNameInHierarchy(C.Obj, C.Name), C.ByName);
    if (C.Class) {
      EXPECT_EQ(IsClassViaClassName(C.Obj, C.Class), C.ByName);
      EXPECT_EQ(IsClassViaType(C.Obj, C.Class), C.ByType);
    }
  }
  EXPECT_EQ(ClassTestHook, &IsClassViaType); // an executable tests by descriptor
}

TEST(CRFunctionsTest, MachineKinds) {
  TTempDir Dir;
  const String Path = Dir.File(u"image.exe");
  const std::pair<uint16_t, int> Machines[] = {
      {0x01D3, 1},  {0x8664, 2},  {0x01C0, 3},  {0x0EBC, 4},  {0x014C, 5},  {0x0200, 6},
      {0x9041, 7},  {0x0266, 8},  {0x0366, 9},  {0x0466, 10}, {0x01F0, 11}, {0x01F1, 12},
      {0x0166, 13}, {0x01A2, 14}, {0x01A3, 15}, {0x01A6, 16}, {0x01A8, 17}, {0x01C2, 18},
      {0x0169, 19}, {0xAA64, 0},  {0x0001, 0},
  };
  for (const auto& [Machine, Kind] : Machines) {
    SCOPED_TRACE(testing::Message() << std::hex << Machine);
    TPeImageSpec Spec;
    Spec.Machine = Machine;
    Spec.WithVersion = false;
    WritePeImage(Path, Spec);
    EXPECT_EQ(ReadPEMachineKind(Path), Kind);
  }
  // No PE signature where the header offset points, a cut header, no file.
  TBytes Image = BuildPeImage();
  uint32_t PeOffset;
  std::memcpy(&PeOffset, Image.data() + 60, 4);
  TBytes NoSignature = Image;
  NoSignature[PeOffset + 1] = 'X';
  const std::pair<const char*, std::string> Bad[] = {
      {"no signature", std::string(NoSignature.begin(), NoSignature.end())},
      {"cut", std::string(Image.begin(), Image.begin() + PeOffset + 5)},
      {"tiny", "MZ"},
  };
  for (const auto& [Name, Bytes] : Bad) {
    SCOPED_TRACE(Name);
    WriteFileBytes(Path, Bytes);
    EXPECT_EQ(ReadPEMachineKind(Path), 0);
  }
  EXPECT_EQ(ReadPEMachineKind(Dir.File(u"missing.exe")), 0);
}

TEST(CRFunctionsTest, Lookup3) {
  // The published vectors of the byte hash start its state at 0xDEADBEEF +
  // Length + InitVal; this one adds four times the length, so the same
  // results come with InitVal lowered by three times the length.
  const std::string Score = "Four score and seven years ago";
  const uint32_t Shift = 3 * static_cast<uint32_t>(Score.size());
  EXPECT_EQ(HashLookup3(Score.data(), Score.size(), 0 - Shift), 0x17770551u);
  EXPECT_EQ(HashLookup3(Score.data(), Score.size(), 1 - Shift), 0xCD628161u);
  EXPECT_EQ(HashLookup3("", 0, 0), 0xDEADBEEFu);
  EXPECT_EQ(HashLookup3("", 0, 0xDEADBEEF), 0xBD5B7DDEu);
  EXPECT_EQ(HashBuffer(Score.data(), Score.size(), 7), HashLookup3(Score.data(), Score.size(), 7));

  // Every tail length, at every alignment, hashes alike; one changed byte
  // changes the hash.
  alignas(8) char Buffer[48];
  for (size_t Length = 0; Length <= 30; ++Length) {
    SCOPED_TRACE(Length);
    const uint32_t Aligned = HashLookup3(Score.data(), Length, 3);
    for (size_t Offset = 1; Offset < 8; ++Offset) {
      std::memcpy(Buffer + Offset, Score.data(), Length);
      EXPECT_EQ(HashLookup3(Buffer + Offset, Length, 3), Aligned);
    }
    if (Length > 0) {
      std::string Changed = Score.substr(0, Length);
      Changed[Length - 1] ^= 1;
      EXPECT_NE(HashLookup3(Changed.data(), Length, 3), Aligned);
    }
  }
}

} // namespace
} // namespace renovo
