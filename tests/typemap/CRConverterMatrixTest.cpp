// The whole converter matrix of a fresh base manager: every (source,
// destination) pair of the shared registration is present and no other,
// and every registered Get and Put converter is called with a null, a
// typical and an edge value of its source, with and without the error
// switch, into fresh destinations. None may raise; the sanitizers of the
// checked build watch the memory.
#include "core/Blobs.h"
#include "core/CRDataTypes.h"
#include "core/SharedObjects.h"
#include "core/StringHeap.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/Variants.h"
#include "typemap/CRConverterManager.h"
#include "typemap/CRDataConverters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace renovo {
namespace {

const std::vector<uint16_t> NumberKinds = {dtBool,  dtInt8,     dtUInt8,    dtInt16,  dtUInt16,
                                           dtInt32, dtUInt32,   dtInt64,    dtUInt64, dtSingle,
                                           dtFloat, dtCurrency, dtExtended, dtBCD,    dtFMTBCD};
const std::vector<uint16_t> TextKinds = {dtAStr, dtExtAStr, dtWStr, dtExtWStr};
const std::vector<uint16_t> ByteKinds = {dtBytes, dtVarBytes, dtExtVarBytes};
const std::vector<uint16_t> DateKinds = {dtDate, dtTime, dtDateTime, dtSQLTimeStamp};

using TPairs = std::set<std::pair<uint16_t, uint16_t>>;

// The shared registration, row by row.
TPairs ExpectedPairs() {
  TPairs P;
  auto AddAll = [&](uint16_t S, const std::vector<uint16_t>& Dests) {
    for (uint16_t D : Dests)
      P.insert({S, D});
  };
  for (uint16_t N : NumberKinds) {
    for (uint16_t D : NumberKinds)
      if (D != N || N == dtBCD || N == dtFMTBCD)
        P.insert({N, D});
    AddAll(N, TextKinds);
    AddAll(N, ByteKinds);
    P.insert({N, dtVariant});
  }
  for (uint16_t S : DateKinds) {
    for (uint16_t D : DateKinds)
      if (D != S && !((S == dtDate && D == dtTime) || (S == dtTime && D == dtDate)))
        P.insert({S, D});
    AddAll(S, TextKinds);
    AddAll(S, ByteKinds);
    P.insert({S, dtVariant});
  }
  for (uint16_t T : TextKinds) {
    AddAll(T, NumberKinds);
    AddAll(T, DateKinds);
    AddAll(T, TextKinds);
    AddAll(T, ByteKinds);
    P.insert({T, dtVariant});
    P.insert({T, dtGuid});
  }
  for (uint16_t M : {dtMemo, dtWideMemo}) {
    AddAll(M, TextKinds);
    P.insert({M, M == dtMemo ? dtWideMemo : dtMemo});
    P.insert({M, dtBytes});
  }
  AddAll(dtBlob, NumberKinds);
  AddAll(dtBlob, DateKinds);
  AddAll(dtBlob, TextKinds);
  AddAll(dtBlob, {dtMemo, dtWideMemo, dtVariant});
  AddAll(dtBlob, ByteKinds);
  for (uint16_t Y : ByteKinds) {
    AddAll(Y, NumberKinds);
    AddAll(Y, DateKinds);
    AddAll(Y, TextKinds);
    AddAll(Y, ByteKinds);
    AddAll(Y, {dtVariant, dtBlob, dtGuid});
  }
  AddAll(dtVariant, NumberKinds);
  AddAll(dtVariant, DateKinds);
  AddAll(dtVariant, TextKinds);
  AddAll(dtVariant, ByteKinds);
  AddAll(dtGuid, TextKinds);
  AddAll(dtGuid, ByteKinds);
  return P;
}

TEST(CRConverterMatrixTest, EveryPairOfTheSharedRegistration) {
  TConverterManager Manager;
  const TPairs Expected = ExpectedPairs();
  EXPECT_EQ(Expected.size(), 647u);
  EXPECT_EQ(Manager.OnDemandConverters().Count(), 647);
  for (uint16_t S = 0; S <= dtLastShared; ++S)
    for (uint16_t D = 0; D <= dtLastShared; ++D) {
      const bool Want = Expected.count({S, D}) != 0;
      EXPECT_EQ(Manager.DetectOnDemandConverter(S, D) != nullptr, Want)
          << "pair " << S << " -> " << D;
    }
  // The Put of a pair is the Get of the pair back, where both exist, except
  // that a blob reference is put with its count.
  for (const auto& [S, D] : Expected) {
    const TOnDemandConverter* There = Manager.DetectOnDemandConverter(S, D);
    const TOnDemandConverter* Back = Manager.DetectOnDemandConverter(D, S);
    ASSERT_NE(There, nullptr);
    EXPECT_NE(There->PutDataConverter(), nullptr) << S << " -> " << D;
    if (Back && There->PutDataConverter() != &TDataConverters::PutPtr) {
      EXPECT_EQ(There->PutDataConverter(), Back->GetDataConverter()) << S << " -> " << D;
    }
  }
}

TEST(CRConverterMatrixTest, SizeCalculatorsOfTheSharedRegistration) {
  TConverterManager Manager;
  std::map<std::pair<TCalcSizeFunc, TCalcSizeFunc>, int> Count;
  for (const auto& [S, D] : ExpectedPairs()) {
    const TOnDemandConverter* C = Manager.DetectOnDemandConverter(S, D);
    ASSERT_NE(C, nullptr);
    ++Count[{C->CalcLength(), C->CalcScale()}];
  }
  using Sizes = TSizeConverters;
  EXPECT_EQ((Count[{&Sizes::Size0, &Sizes::Size0}]), 40);
  // The decimal kinds among themselves, and text and byte copies.
  EXPECT_EQ((Count[{&Sizes::CopySize, &Sizes::CopySize}]), 4);
  EXPECT_EQ((Count[{&Sizes::CopySize, nullptr}]), 37);
  EXPECT_EQ((Count[{&Sizes::SizeX2, nullptr}]), 6);
  EXPECT_EQ((Count[{&Sizes::SizeDiv2, nullptr}]), 6);
  EXPECT_EQ((Count[{&Sizes::GuidSize, nullptr}]), 14);
  EXPECT_EQ((Count[{nullptr, nullptr}]), 647 - 40 - 4 - 37 - 6 - 6 - 14);
  const TOnDemandConverter* WideToBytes = Manager.DetectOnDemandConverter(dtWStr, dtVarBytes);
  EXPECT_EQ(WideToBytes->CalcLength(), &Sizes::SizeX2);
}

// A value of one kind in its cell, as a record holds it, with what a
// converter needs to read it (the heap, the byte count).
class TCell {
public:
  TCell(uint16_t Type, int Which, TStringHeap& Heap) : FType(Type), FHeap(Heap) {
    std::memset(FBytes, 0, sizeof FBytes);
    Fill(Which);
  }
  ~TCell() {
    switch (FType) {
    case dtExtAStr:
    case dtExtWStr:
    case dtExtVarBytes:
      if (Ptr())
        FHeap.DisposeBuf(Ptr());
      break;
    case dtBlob:
    case dtMemo:
    case dtWideMemo:
    case dtVariant:
      if (Ptr())
        static_cast<TSharedObject*>(Ptr())->Release();
      break;
    default:
      break;
    }
  }
  TCell(const TCell&) = delete;
  TCell& operator=(const TCell&) = delete;

  void* Data() { return FBytes; }
  int32_t Length() const { return FLength; }

private:
  void*& Ptr() { return *reinterpret_cast<void**>(FBytes); }

  void Fill(int Which) {
    // Which: 0 null or empty, 1 typical, 2 edge.
    const std::string Text = Which == 0 ? "" : Which == 1 ? "42" : std::string(200, '9');
    FLength = 64;
    switch (FType) {
    case dtAStr:
      std::memcpy(FBytes, Text.c_str(), std::min<size_t>(Text.size(), 60));
      break;
    case dtWStr:
      for (size_t I = 0; I < std::min<size_t>(Text.size(), 60); ++I)
        reinterpret_cast<Char*>(FBytes)[I] = static_cast<Char>(Text[I]);
      break;
    case dtGuid:
      std::memcpy(FBytes,
                  Which == 1   ? "{00010203-0405-0607-0809-0A0B0C0D0E0F}"
                  : Which == 2 ? "{zz010203-0405-0607-0809-0A0B0C0D0E0F}"
                               : "",
                  Which == 0 ? 1 : 39);
      break;
    case dtExtAStr:
    case dtExtWStr: {
      if (Which == 0)
        break;
      const bool Wide = FType == dtExtWStr;
      auto* Buf = static_cast<uint8_t*>(FHeap.NewBuf(int((Text.size() + 1) * (Wide ? 2 : 1))));
      for (size_t I = 0; I <= Text.size(); ++I) {
        if (Wide)
          reinterpret_cast<Char*>(Buf)[I] = I < Text.size() ? Char(Text[I]) : 0;
        else
          Buf[I] = I < Text.size() ? uint8_t(Text[I]) : 0;
      }
      Ptr() = Buf;
      break;
    }
    case dtBytes:
      FLength = Which == 0 ? 0 : Which == 1 ? 4 : 40;
      std::memset(FBytes, Which == 2 ? 0xFF : 0x01, size_t(FLength));
      break;
    case dtVarBytes: {
      const uint16_t N = Which == 0 ? 0 : Which == 1 ? 8 : 60;
      std::memcpy(FBytes, &N, 2);
      std::memset(FBytes + 2, 0xFF, N);
      break;
    }
    case dtExtVarBytes: {
      if (Which == 0)
        break;
      const uint16_t N = Which == 1 ? 16 : 40000; // the edge beyond 32 767
      auto* Buf = static_cast<uint8_t*>(FHeap.NewBuf(N + 2));
      std::memcpy(Buf, &N, 2);
      std::memset(Buf + 2, 0x80, N);
      Ptr() = Buf;
      break;
    }
    case dtBlob:
    case dtMemo:
    case dtWideMemo: {
      TBlob* Blob = new TBlob(FType == dtWideMemo);
      const std::string Content = Which == 2 ? std::string(3, '\xFF') : Text;
      if (!Content.empty()) {
        if (FType == dtWideMemo) {
          std::u16string W(Content.begin(), Content.end());
          Blob->Write(0, uint32_t(W.size() * 2), W.data());
        } else {
          Blob->Write(0, uint32_t(Content.size()), Content.data());
        }
      }
      Ptr() = Blob;
      break;
    }
    case dtVariant: {
      if (Which == 0)
        break;
      auto* Obj = new TVariantObject();
      Obj->SetValue(Which == 1 ? Variant(int32_t(42)) : Variant(String(u"not a number")));
      Ptr() = Obj;
      break;
    }
    case dtFMTBCD: {
      const TBcd Bcd = StrToBcd(Which == 1   ? u"12.5"
                                : Which == 2 ? u"-99999999999999999999.99"
                                             : u"0");
      std::memcpy(FBytes, &Bcd, sizeof Bcd);
      break;
    }
    case dtSQLTimeStamp:
      if (Which == 1) {
        const TSQLTimeStamp TS{2021, 3, 4, 5, 6, 7, 8};
        std::memcpy(FBytes, &TS, sizeof TS);
      } else if (Which == 2) {
        const TSQLTimeStamp TS{0, 0, 0, 25, 61, 61, 5000};
        std::memcpy(FBytes, &TS, sizeof TS);
      }
      break;
    case dtDateTime:
    case dtFloat:
    case dtCurrency: {
      const double X = Which == 1 ? 63750000000000.0 : Which == 2 ? -1e308 : 0.0;
      std::memcpy(FBytes, &X, sizeof X);
      break;
    }
    case dtDate:
    case dtTime: {
      const int32_t X = Which == 1 ? 737000 : Which == 2 ? -1 : 0;
      std::memcpy(FBytes, &X, sizeof X);
      break;
    }
    default:
      // Integers, Single, Extended, BCD, Bool: zeros, a small value, all bits.
      if (Which == 1)
        FBytes[0] = 42;
      else if (Which == 2)
        std::memset(FBytes, 0xFF, 16);
      break;
    }
  }

  uint16_t FType;
  TStringHeap& FHeap;
  alignas(16) uint8_t FBytes[256];
  int32_t FLength = 0;
};

// A fresh destination cell: empty string-heap and Variant slots, a blob of
// the destination's text width for the large kinds.
class TDestCell {
public:
  // A borrowed cell (the Get of a blob reference) holds no reference.
  TDestCell(uint16_t Type, TStringHeap& Heap, bool Borrowed)
      : FType(Type), FHeap(Heap), FBorrowed(Borrowed) {
    std::memset(FBytes, 0, sizeof FBytes);
    if (!Borrowed && (Type == dtBlob || Type == dtMemo || Type == dtWideMemo))
      Ptr() = new TBlob(Type == dtWideMemo);
  }
  ~TDestCell() {
    if (!Ptr() || FBorrowed)
      return;
    if (FType == dtExtAStr || FType == dtExtWStr || FType == dtExtVarBytes)
      FHeap.DisposeBuf(Ptr());
    else if (FType == dtBlob || FType == dtMemo || FType == dtWideMemo || FType == dtVariant)
      static_cast<TSharedObject*>(Ptr())->Release();
  }
  TDestCell(const TDestCell&) = delete;
  TDestCell& operator=(const TDestCell&) = delete;
  void* Data() { return FBytes; }

private:
  void*& Ptr() { return *reinterpret_cast<void**>(FBytes); }
  uint16_t FType;
  TStringHeap& FHeap;
  bool FBorrowed;
  alignas(16) uint8_t FBytes[256];
};

TEST(CRConverterMatrixTest, EveryConverterTakesNullTypicalAndEdgeValues) {
  TConverterManager Manager;
  TStringHeap Heap;
  int Calls = 0;
  for (const auto& [S, D] : ExpectedPairs()) {
    const TOnDemandConverter* C = Manager.DetectOnDemandConverter(S, D);
    ASSERT_NE(C, nullptr);
    // The Get converter reads S into D; the Put converter reads D into S.
    for (const auto& [Proc, From, To] :
         {std::tuple{C->GetDataConverter(), S, D}, std::tuple{C->PutDataConverter(), D, S}}) {
      for (int Which = 0; Which < 3; ++Which)
        for (bool Ignore : {false, true}) {
          SCOPED_TRACE(testing::Message() << From << " -> " << To << " value " << Which
                                          << (Ignore ? " ignoring" : ""));
          TCell Source(From, Which, Heap);
          TDestCell Dest(To, Heap, Proc == &TDataConverters::CopyPtr);
          TConvertInfo Info;
          Info.StringHeap = &Heap;
          Info.Source = Source.Data();
          Info.SourceLen = Source.Length();
          Info.Dest = Dest.Data();
          Info.DestLen = To == dtBCD ? 10 : To == dtFMTBCD ? 20 : 60;
          Info.DestScale = 2;
          Info.IgnoreConvertErrors = Ignore;
          TConvertStatus Status = csSuccess;
          EXPECT_NO_THROW(Status = Proc(Info));
          EXPECT_LE(int(Status), int(csInvalidNumericValue));
          ++Calls;
        }
    }
  }
  EXPECT_EQ(Calls, 647 * 2 * 3 * 2);
}

} // namespace
} // namespace renovo
