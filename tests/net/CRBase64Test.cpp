// tests/net/CRBase64Test.cpp - Base64 against RFC 4648's vectors and the
// system's base64 tool, the lenient decoder, and the stream forms.
#include "net/CRBase64.h"

#include "rtl/Streams.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace renovo {
namespace {

TBytes B(std::string_view S) {
  return TBytes(S.begin(), S.end());
}

std::string S(const TBytes& Bytes) {
  return std::string(Bytes.begin(), Bytes.end());
}

TEST(CRBase64Test, EncodesAndDecodesTheRfcVectors) {
  const std::pair<const char*, const char*> Vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
      {"ab", "YWI="},
      {"a", "YQ=="},
  };
  for (const auto& [Plain, Encoded] : Vectors) {
    SCOPED_TRACE(Plain);
    EXPECT_EQ(S(TBase64::Encode(B(Plain))), Encoded);
    EXPECT_EQ(S(TBase64::Decode(B(Encoded))), Plain);
  }
  // A range of the array.
  EXPECT_EQ(S(TBase64::Encode(B("xxfooyy"), 2, 3)), "Zm9v");
  EXPECT_EQ(S(TBase64::Decode(B("--Zm9v--"), 2, 4)), "foo");
}

TEST(CRBase64Test, MatchesTheBase64ToolOnRandomInputsOfEveryLength) {
#if defined(_WIN32)
  GTEST_SKIP() << "the base64 tool is the reference on Linux only";
#endif
  TTempDir Dir;
  std::mt19937 Random(20261212);
  std::vector<TBytes> Inputs;
  for (int Length = 0; Length <= 100; ++Length) {
    TBytes Data(static_cast<size_t>(Length));
    for (uint8_t& Byte : Data)
      Byte = static_cast<uint8_t>(Random());
    WriteFileBytes(Dir.File(u"in" + IntToStr(Length)),
                   std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
    Inputs.push_back(Data);
  }
  const std::string Command =
      "cd '" + Dir.NativePath() +
      "' && for i in $(seq 0 100); do base64 -w0 in$i > out$i || exit 1; done";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  for (int Length = 0; Length <= 100; ++Length) {
    SCOPED_TRACE(Length);
    const std::string Expected = ReadFileBytes(Dir.File(u"out" + IntToStr(Length)));
    EXPECT_EQ(S(TBase64::Encode(Inputs[static_cast<size_t>(Length)])), Expected);
    EXPECT_EQ(TBase64::Decode(B(Expected)), Inputs[static_cast<size_t>(Length)]);
  }
}

TEST(CRBase64Test, DecodesLeniently) {
  const std::pair<std::string, std::string> Cases[] = {
      {"YW\r\nJj", "abc"},     // line breaks anywhere are skipped
      {" Y W J j ", "abc"},    // so are blanks
      {"YW\x80\xFFJj", "abc"}, // and bytes of 128 and above
      {"YWI", "ab"},           // missing padding: three characters give two bytes
      {"YQ", "a"},             // two give one
      {"Y", ""},               // one gives nothing
      {"YQ==YWJj", "a"},       // the first pad ends the data
      {"YWJj=garbage", "abc"},
      {"!!!!", ""}, // nothing of the alphabet
      {"Zm9v\tYmFy", "foobar"},
  };
  for (const auto& [Text, Plain] : Cases) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(S(TBase64::Decode(B(Text))), Plain);
  }
}

TEST(CRBase64Test, InternalDecodeKeepsAnUnfinishedGroupForTheNextChunk) {
  const TBytes In = B("Zm9vY\r\nm");
  uint8_t Out[16];
  int OutCount = 0, UnRead = 0;
  bool Finished = false;
  TBase64::InternalDecode(In.data(), 0, int(In.size()), Out, 0, OutCount, UnRead, Finished);
  EXPECT_EQ(OutCount, 3); // only the complete group counts
  EXPECT_EQ(UnRead, 4);   // "Y\r\nm" is read again
  EXPECT_FALSE(Finished);
  TBase64::InternalDecode(B("Zg==").data(), 0, 4, Out, 2, OutCount, UnRead, Finished);
  EXPECT_EQ(OutCount, 1);
  EXPECT_EQ(Out[2], 'f');
  EXPECT_TRUE(Finished);
}

TEST(CRBase64Test, StreamsEncodeInChunksAndDecodeAcrossChunkBoundaries) {
  TBytes Data(200000);
  for (size_t I = 0; I < Data.size(); ++I)
    Data[I] = static_cast<uint8_t>(I * 7 + I / 251);
  TMemoryStream In, Encoded, Decoded;
  In.WriteBuffer(Data.data(), int(Data.size()));
  In.SetPosition(0);
  TBase64::Encode(&In, &Encoded);
  ASSERT_EQ(Encoded.Size(), 266668);
  TBytes Text(static_cast<size_t>(Encoded.Size()));
  Encoded.SetPosition(0);
  Encoded.ReadBuffer(Text.data(), int(Text.size()));
  EXPECT_EQ(Text, TBase64::Encode(Data));
  EXPECT_EQ(S(Text).find('='), Text.size() - 1) << "padding only at the very end";

  // Line breaks every 76 characters put the groups across the chunk borders.
  TMemoryStream Wrapped;
  for (size_t I = 0; I < Text.size(); I += 76) {
    Wrapped.WriteBuffer(Text.data() + I, int(std::min<size_t>(76, Text.size() - I)));
    Wrapped.WriteBuffer("\r\n", 2);
  }
  Wrapped.SetPosition(0);
  Decoded.WriteBuffer("stale bytes past the end", 24);
  Decoded.WriteBuffer(Data.data(), int(Data.size())); // longer than the result
  Decoded.SetPosition(0);
  TBase64::Decode(&Wrapped, &Decoded);
  ASSERT_EQ(Decoded.Size(), int64_t(Data.size())); // cut at the end of the result
  TBytes Back(Data.size());
  Decoded.SetPosition(0);
  Decoded.ReadBuffer(Back.data(), int(Back.size()));
  EXPECT_EQ(Back, Data);
}

// Regression: a chunk of ignored bytes completes no group; it used to be read
// again and again.
TEST(CRBase64Test, StreamDecodingPassesAChunkWithoutAnyGroup) {
  TMemoryStream In, Out;
  In.WriteBuffer("Zm", 2);
  const std::string Blanks(70000, ' ');
  In.WriteBuffer(Blanks.data(), int(Blanks.size()));
  In.WriteBuffer("9vYmFy", 6);
  In.SetPosition(0);
  TBase64::Decode(&In, &Out);
  TBytes Back(static_cast<size_t>(Out.Size()));
  Out.SetPosition(0);
  Out.ReadBuffer(Back.data(), int(Back.size()));
  EXPECT_EQ(S(Back), "foobar");
}

TEST(CRBase64Test, StreamFormsRefuseMissingOrSharedStreams) {
  TMemoryStream A, B2;
  const std::function<void()> Calls[] = {
      [&] { TBase64::Encode(nullptr, &A); }, [&] { TBase64::Encode(&A, nullptr); },
      [&] { TBase64::Encode(&A, &A); },      [&] { TBase64::Decode(nullptr, &B2); },
      [&] { TBase64::Decode(&B2, &B2); },
  };
  for (const auto& Call : Calls)
    ExpectThrowsWithMessage<EArgumentException>(Call, u"Invalid input arguments");
}

} // namespace
} // namespace renovo
