// Fuzzes the lexer: any text lexed from a string and from a stream (UTF-16
// or UTF-8, in blocks) must give the same tokens, texts and positions, or
// fail with the same error at the same place; every token must move the
// position on, so that no input makes the lexer loop.
//
// Input: a flags byte, an offset byte, then the text (UTF-16LE or UTF-8 as
// the flags say). Flags: bit 0 blanks as tokens, bit 1 comments omitted,
// bit 2 strings keep their quotes, bits 3-4 the dialect (SQL, base, base with
// q-quoted and dollar-quoted strings, SQL with q-quoted strings), bit 5 the
// text put right at the end of the first stream block (after blanks) so that
// it straddles the block boundary, bit 6 UTF-8, bit 7 no keyword lookup.
#include "core/CLRClasses.h"
#include "core/CRParser.h"
#include "core/CoreInit.h"
#include "rtl/Streams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace renovo {
namespace {

// The lexer's stream block: small in fuzz builds, so that short texts cross
// block boundaries.
#ifdef RENOVO_PARSER_BLOCK_BYTES
constexpr size_t BlockBytes = RENOVO_PARSER_BLOCK_BYTES;
#else
constexpr size_t BlockBytes = 65536;
#endif

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "lexer fuzzer: %s\n", What);
    std::abort();
  }
}

template <typename Base>
class TQuoting : public Base {
public:
  explicit TQuoting(StringView Text) : Base(Text) { this->InitParser(); }
  TQuoting(TStream* Stream, int64_t Size, Encoding* AEncoding) : Base(Stream, Size, AEncoding) {
    this->InitParser();
  }

protected:
  void InitParser() override {
    Base::InitParser();
    this->FAlternativeQuoting = true;
    this->FDollarQuoting = true;
  }
};

std::unique_ptr<TParser> NewLexer(int Dialect, StringView Text, TStream* Stream, int64_t Size,
                                  Encoding* AEncoding) {
  switch (Dialect) {
  case 0:
    return Stream ? std::make_unique<TSQLParser>(Stream, Size, AEncoding)
                  : std::make_unique<TSQLParser>(Text);
  case 1:
    return Stream ? std::make_unique<TParser>(Stream, Size, AEncoding)
                  : std::make_unique<TParser>(Text);
  case 2:
    return Stream ? std::make_unique<TQuoting<TParser>>(Stream, Size, AEncoding)
                  : std::make_unique<TQuoting<TParser>>(Text);
  default:
    return Stream ? std::make_unique<TQuoting<TSQLParser>>(Stream, Size, AEncoding)
                  : std::make_unique<TQuoting<TSQLParser>>(Text);
  }
}

struct TToken {
  int Code;
  String Text;
  int64_t TokenPos, PrevPos, CurrPos, Line, Col, PrevLine, PrevCol;
  bool operator==(const TToken&) const = default;
};

// Every token, and the error that ended the text early (empty when none).
std::vector<TToken> LexAll(TParser& P, uint8_t Flags, int64_t Length, String& Error) {
  P.SetOmitBlank(!(Flags & 1));
  P.SetOmitComment((Flags & 2) != 0);
  P.SetQuotedString((Flags & 4) != 0);
  P.SetOmitKeywords((Flags & 128) != 0);
  P.SetAdvancedStringParsing(true); // as streams count lines in strings
  std::vector<TToken> Tokens;
  int64_t Last = P.CurrPos();
  try {
    for (;;) {
      const int Code = P.GetNextToken();
      const TToken T{Code,         P.Lexem(),   P.TokenPos(), P.PrevPos(), P.CurrPos(),
                     P.CurrLine(), P.CurrCol(), P.PrevLine(), P.PrevCol()};
      Check(T.PrevPos <= T.TokenPos && T.TokenPos <= T.CurrPos, "positions out of order");
      Check(T.CurrPos <= Length, "position beyond the text");
      if (Code == TokenEnd) {
        Check(T.CurrPos == Length, "the end before the end of the text");
        Tokens.push_back(T);
        return Tokens;
      }
      Check(T.CurrPos > Last, "a token that does not move on");
      Last = T.CurrPos;
      Tokens.push_back(T);
    }
  } catch (const Exception& E) {
    Error = E.Message();
    if (Error.rfind(u"Parser: The unknown symbol $", 0) != 0) {
      std::fprintf(stderr, "%s\n", E.what());
      Check(false, "another error");
    }
    Tokens.push_back({-1, String(), 0, P.PrevPos(), P.CurrPos(), P.CurrLine(), P.CurrCol(), 0, 0});
  }
  return Tokens;
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&CoreLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2)
    return 0;
  const uint8_t Flags = Data[0], Shift = Data[1];
  const int Dialect = (Flags >> 3) & 3;
  const bool Utf8 = (Flags & 64) != 0;
  TBytes Bytes(Data + 2, Data + Size);
  if (!Utf8 && Bytes.size() % 2)
    Bytes.pop_back();
  if (Flags & 32) {
    // Blanks up to a little before the end of the first block.
    const size_t Pad = Utf8 ? BlockBytes - 1 - Shift % 8 : BlockBytes - 2 - 2 * (Shift % 8);
    Bytes.insert(Bytes.begin(), Pad, 0);
    for (size_t I = 0; I < Pad; I += Utf8 ? 1 : 2)
      Bytes[I] = ' ';
  }
  Encoding* const Enc = Utf8 ? Encoding::UTF8() : Encoding::Unicode();
  const String Text = Enc->GetString(Bytes);
  const int64_t Length = static_cast<int64_t>(Text.size());

  String TextError, StreamError;
  auto FromText = NewLexer(Dialect, Text, nullptr, 0, nullptr);
  const std::vector<TToken> Expected = LexAll(*FromText, Flags, Length, TextError);

  TMemoryStream Stream;
  Stream.WriteBuffer("xx", 2); // bytes before the slice, never read
  if (!Bytes.empty())
    Stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  Stream.WriteBuffer("\x01", 1); // and after it
  Stream.SetPosition(2);
  auto FromStream =
      NewLexer(Dialect, StringView(), &Stream, static_cast<int64_t>(Bytes.size()), Enc);
  const std::vector<TToken> Got = LexAll(*FromStream, Flags, Length, StreamError);
  Check(Got == Expected, "stream and string give other tokens");
  Check(StreamError == TextError, "stream and string fail apart");
  if (TextError.empty())
    Check(Stream.Position() == 2 + static_cast<int64_t>(Bytes.size()),
          "the stream does not stand at the end of the slice");
  return 0;
}
