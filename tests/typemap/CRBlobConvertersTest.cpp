// Tests of the blob and memo converters: a blob's bytes as the image of a
// fixed-size value (an empty blob is zero, a wrong size is refused), as
// byte strings from an offset and as a byte-array Variant; memo text into
// the text kinds, cut with csStringTruncated when it does not fit.
#include "typemap/CRBlobConverters.h"

#include "core/Blobs.h"
#include "core/SharedObjects.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"
#include "rtl/Variants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/typemap/ConverterTestOut.h"

namespace renovo {
namespace {

using namespace TDataConverters;

// A blob cell holding Content, released at the end of the scope.
class TBlobCell {
public:
  TBlobCell(const std::string& Content, bool Unicode = false) : FBlob(new TBlob(Unicode)) {
    if (!Content.empty())
      FBlob->Write(0, uint32_t(Content.size()), Content.data());
  }
  ~TBlobCell() { FBlob->Release(); }
  TBlobCell(const TBlobCell&) = delete;
  TBlobCell& operator=(const TBlobCell&) = delete;
  void* Cell() { return &FBlob; }

private:
  TBlob* FBlob;
};

TConvertStatus FromBlob(TConvertProcedure Converter, const std::string& Content, void* Dest,
                        bool Ignore = false, int32_t DestLen = 0, int32_t SourceOffset = 0) {
  TBlobCell Source(Content);
  TConvertInfo Info;
  Info.Source = Source.Cell();
  Info.Dest = Dest;
  Info.DestLen = DestLen;
  Info.SourceOffset = SourceOffset;
  Info.IgnoreConvertErrors = Ignore;
  return Converter(Info);
}

TEST(CRBlobConvertersTest, ImagesOfFixedSizeValues) {
  struct TCase {
    TConvertProcedure Converter;
    std::string Content;
    bool Ignore;
    TConvertStatus Status;
    uint32_t Stored; // 0x5A5A5A5A: untouched
  } Cases[] = {
      {BlobToInt32, "", false, csSuccess, 0},
      {BlobToInt32, std::string("\x01\x02\x03\x04", 4), false, csSuccess, 0x04030201},
      {BlobToInt32, "\x01\x02\x03", false, csInvalidBlobValue, 0x5A5A5A5A},
      {BlobToInt32, "\x01\x02\x03", true, csInvalidBlobValue, 0x030201},
      {BlobToInt32, "\x01\x02\x03\x04\x05", true, csInvalidBlobValue, 0x04030201},
      {BlobToBool, std::string("\x00\x01", 2), false, csSuccess, 0x5A5AFFFF},
      {BlobToBool, "\x05", true, csInvalidBlobValue, 0x5A5AFFFF},
      {BlobToBool, std::string("\x00", 1), true, csInvalidBlobValue, 0x5A5A0000},
      {BlobToBool, "", false, csSuccess, 0x5A5A0000},
      {BlobToBool, "\x01\x02\x03", false, csInvalidBlobValue, 0x5A5A5A5A},
      {BlobToDate, "\xFF\xFF\xFF\xFF", false, csInvalidDateTimeValue, 0x5A5A5A5A},
      {BlobToDate, "\xFF\xFF\xFF\xFF", true, csInvalidDateTimeValue, uint32_t(DateDelta)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Content));
    TOut Out;
    EXPECT_EQ(FromBlob(C.Converter, C.Content, Out.Bytes, C.Ignore), C.Status);
    EXPECT_EQ(Out.As<uint32_t>(), C.Stored);
  }
  TOut D;
  EXPECT_EQ(FromBlob(BlobToDateTime, "12345", D.Bytes, true), csInvalidBlobValue);
  EXPECT_EQ(D.As<double>(), double(DateDelta) * MSecsPerDay);
  TSQLTimeStamp TS{2021, 4, 31, 0, 0, 0, 0};
  TOut S;
  EXPECT_EQ(FromBlob(BlobToSQLTimeStamp, std::string(reinterpret_cast<char*>(&TS), 16), S.Bytes),
            csInvalidSQLTimeStampValue);
  EXPECT_TRUE(S.Untouched());
  EXPECT_EQ(FromBlob(BlobToSQLTimeStamp, std::string(16, '\0'), S.Bytes), csSuccess);
}

TEST(CRBlobConvertersTest, BytesFromAnOffsetAndVariants) {
  TOut Out;
  TBlobCell Source("0123456789");
  TConvertInfo Info;
  Info.Source = Source.Cell();
  Info.Dest = Out.Bytes;
  Info.DestLen = 8;
  Info.SourceOffset = 4;
  EXPECT_EQ(BlobToBytes(Info), csSuccess);
  EXPECT_EQ(Info.DestLen, 6);
  EXPECT_EQ(Info.SourceOffset, 4);
  EXPECT_EQ(std::memcmp(Out.Bytes, "456789\0\0", 8), 0);

  TVariantObject* Obj = nullptr;
  TBlobCell Three("abc");
  TConvertInfo V;
  V.Source = Three.Cell();
  V.Dest = &Obj;
  EXPECT_EQ(BlobToVariant(V), csSuccess);
  ASSERT_NE(Obj, nullptr);
  auto Release = ScopeExit([&] { Obj->Release(); });
  EXPECT_EQ(VarArrayLowBound(Obj->Value(), 1), 0);
  EXPECT_EQ(VarArrayHighBound(Obj->Value(), 1), 2);
}

TEST(CRBlobConvertersTest, MemoTextIsCutWithAStatus) {
  const std::string Hundred(100, 'm');
  TOut Out;
  EXPECT_EQ(FromBlob(MemoToAStr, Hundred, Out.Bytes, false, 20), csStringTruncated);
  EXPECT_TRUE(Out.Untouched());
  EXPECT_EQ(FromBlob(MemoToAStr, Hundred, Out.Bytes, true, 20), csStringTruncated);
  EXPECT_EQ(std::string(Out.Text()), std::string(20, 'm'));
  TOut Zero;
  EXPECT_EQ(FromBlob(MemoToAStr, std::string("abcde\0fgh", 9), Zero.Bytes, false, 20), csSuccess);
  EXPECT_STREQ(Zero.Text(), "abcde");

  // Wide memo text, from a character offset, into 8-bit text.
  const std::u16string Wide = u"wide text";
  TBlobCell WideCell(std::string(reinterpret_cast<const char*>(Wide.data()), Wide.size() * 2),
                     true);
  TOut W;
  TConvertInfo Info;
  Info.Source = WideCell.Cell();
  Info.Dest = W.Bytes;
  Info.DestLen = 20;
  Info.SourceOffset = 5;
  EXPECT_EQ(WideMemoToAStr(Info), csSuccess);
  EXPECT_STREQ(W.Text(), "text");
  EXPECT_EQ(Info.SourceLen, 4);
}

} // namespace
} // namespace renovo
