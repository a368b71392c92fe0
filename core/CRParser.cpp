// core/CRParser.cpp - the lexer, the SQL dialect and its tables, and the SQL
// text editors.
//
// Positions: the lexer works on 1-based internal positions into the text it
// holds. In text mode that is the whole string. In stream mode it holds the
// current block and the stored blocks before it, which cover the internal
// positions 1 .. FBlockOffset - 1 without a gap; at the start of every scan
// the stored blocks that end before the scan's start are dropped, every
// internal position moves down by their length and Offset grows by it, so
// absolute position = internal position + Offset - 1 (0-based). TextLength
// is the last valid internal position; in stream mode it starts as the
// slice's byte count (halved for UTF-16) and is corrected as blocks decode,
// and set exactly once the slice or the stream's data is exhausted.
//
// Token text is kept as an internal start and a length (or as the table key
// it matched) and copied out once, when Lexem or GetNext asks for it; a
// stretch of stored blocks about to be dropped is copied first. The raw scan
// (LexNextToken) copies nothing, so the search by text reads without copying.
//
// Speed: the character classes of codes below 128 are read from the
// dialect's virtual operations once per lexer into a table; in text mode the
// loops over blanks, names and quoted text run straight over the string.
#include "core/CRParser.h"

#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/CRFunctions.h"
#include "platform/CodePages.h"
#include "platform/Types.h"
#include "rtl/FormatSettings.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <typeinfo>

namespace renovo {

RENOVO_CLASS_IMPL(EParserError, Exception)
RENOVO_CLASS_IMPL_CREATABLE(TLexemList, TIntValueStringList)
RENOVO_CLASS_IMPL_CREATABLE(TClauseList, TList)
RENOVO_CLASS_IMPL_CREATABLE(TParser, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TSQLParser, TParser)

#ifdef RENOVO_PARSER_BLOCK_BYTES
static constexpr int StreamBlockBytes = RENOVO_PARSER_BLOCK_BYTES;
#else
static constexpr int StreamBlockBytes = 65536;
#endif
static constexpr int MaxTextLength = INT_MAX;

// ---------------------------------------------------------------------------
// TLexemList

TLexemList::TLexemList() = default;
TLexemList::~TLexemList() = default;

void TLexemList::Changed() {
  TIntValueStringList::Changed();
  ClearIndexes();
}

void TLexemList::ClearIndexes() {
  FIndexes.reset();
  FBuckets.clear();
  FMaxLength = 0;
}

void TLexemList::BuildIndexes() {
  auto Indexes = std::make_unique<TCRObjectList>();
  Indexes->Add(nullptr);
  for (int I = 0; I < Count(); ++I) {
    const int Len = static_cast<int>(GetKey(I).size());
    if (Len == 0)
      continue;
    if (Indexes->Count() < Len + 1)
      Indexes->SetCount(Len + 1);
    auto* Bucket = static_cast<TList*>(Indexes->Items(Len));
    if (!Bucket) {
      Bucket = new TList();
      Indexes->Put(Len, Bucket);
    }
    Bucket->Add(reinterpret_cast<void*>(static_cast<intptr_t>(I)));
  }
  std::vector<TBucket> Buckets(Indexes->Count());
  for (int Len = 1; Len < Indexes->Count(); ++Len) {
    const auto* Bucket = static_cast<const TList*>(Indexes->Items(Len));
    if (!Bucket)
      continue;
    TBucket& B = Buckets[Len];
    std::vector<int> Order;
    for (int J = 0; J < Bucket->Count(); ++J)
      Order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(Bucket->Items(J))));
    // Item order is the order of the characters for keys in upper case;
    // ordering by the characters makes any key findable.
    std::stable_sort(Order.begin(), Order.end(),
                     [this](int X, int Y) { return GetKey(X) < GetKey(Y); });
    for (const int Index : Order) {
      const auto& Entry = static_cast<const TIntValueItem&>(Item(Index));
      const Char First = Entry.Key[0];
      if (First < 128) {
        if (B.FirstLo[First] == B.FirstHi[First])
          B.FirstLo[First] = static_cast<int>(B.Items.size());
        B.FirstHi[First] = static_cast<int>(B.Items.size()) + 1;
      }
      B.Keys.insert(B.Keys.end(), Entry.Key.begin(), Entry.Key.end());
      if (Len <= WordChars) {
        // A key's own characters, packed as PackWords packs a name's; a key
        // with a to z or a character from 128 up in it matches no name
        // then, as the bisection finds none either.
        uint64_t W[2] = {0, 0};
        for (int K = 0; K < Len; ++K)
          W[K >> 2] |= static_cast<uint64_t>(Entry.Key[K]) << (16 * (K & 3));
        B.Packed.insert(B.Packed.end(), W, W + 2);
      }
      B.Indexes.push_back(Index);
      B.Items.push_back(&Entry);
    }
  }
  FMaxLength = Indexes->Count() - 1;
  FIndexes = std::move(Indexes);
  FBuckets = std::move(Buckets);
}

TCRObjectList* TLexemList::Indexes() {
  if (!FIndexes)
    BuildIndexes();
  return FIndexes.get();
}

TList* TLexemList::GetIndex(int Len) {
  TCRObjectList* List = Indexes();
  if (Len < 0 || Len >= List->Count())
    return nullptr;
  return static_cast<TList*>(List->Items(Len));
}

int TLexemList::FindLexem(const Char* Text, int Len) {
  const int I = FindInBucket(Text, Len);
  return I < 0 ? -1 : FBuckets[static_cast<size_t>(Len)].Indexes[static_cast<size_t>(I)];
}

// Bisection over the keys Lo..Hi, whose first From characters are known to
// match.
int TLexemList::Bisect(const TBucket& B, const Char* Text, int Len, int Lo, int Hi, int From) {
  while (Lo <= Hi) {
    const int Mid = (Lo + Hi) / 2;
    const Char* Key = B.Keys.data() + static_cast<size_t>(Mid) * Len;
    int K = From;
    Char S = 0;
    for (; K < Len; ++K) {
      S = UpCase(Text[K]);
      if (Key[K] != S)
        break;
    }
    if (K == Len)
      return Mid;
    if (Key[K] < S)
      Lo = Mid + 1;
    else
      Hi = Mid - 1;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// TClauseList

TClauseList::~TClauseList() = default;

static void* CodeItem(int Code) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(Code));
}

int TClauseList::Get(int Index) const {
  return static_cast<int>(reinterpret_cast<intptr_t>(TList::Items(Index)));
}

void TClauseList::Put(int Index, int Code) {
  TList::Put(Index, CodeItem(Code));
}

int TClauseList::Add(int Code) {
  return TList::Add(CodeItem(Code));
}

int TClauseList::IndexOf(int Code) const {
  return TList::IndexOf(CodeItem(Code));
}

// ---------------------------------------------------------------------------
// TParser: creation and positions

TParser::TParser() : TParser(StringView()) {}

TParser::TParser(StringView Text) {
  Init();
  FCurrentBlock = Text;
  FBlockData = FCurrentBlock.data();
  FBlockSize = TextLength = static_cast<int>(FCurrentBlock.size());
  InitParser();
}

TParser::TParser(TStream* Stream, ::renovo::Encoding* AEncoding) : TParser(Stream, -1, AEncoding) {}

TParser::TParser(TStream* Stream, int64_t ASize, ::renovo::Encoding* AEncoding) {
  Init();
  AttachStream(Stream, ASize, AEncoding);
  InitParser();
}

void TParser::SetStream(TStream* Stream, ::renovo::Encoding* AEncoding) {
  FReplay = nullptr;
  FRecord = nullptr;
  FStoredBlocks.clear();
  AttachStream(Stream, -1, AEncoding);
  ToBegin();
}

void TParser::AttachStream(TStream* Stream, int64_t ASize, ::renovo::Encoding* AEncoding) {
  RENOVO_ASSERT(Stream);
  FStream = Stream;
  FEncoding = AEncoding ? AEncoding : ::renovo::Encoding::Default();
  FStartStreamPosition = Stream->Position();
  if (ASize < 0)
    ASize = std::max<int64_t>(Stream->Size() - FStartStreamPosition, 0);
  FStreamSize = ASize;
  FStreamBytesLeft = ASize;
  // The page whose multi-byte characters a block end may cut (the ANSI
  // encoding's is the process page); none for UTF-16.
  FCodePage = 0;
  if (FEncoding == ::renovo::Encoding::UTF8())
    FCodePage = CP_UTF8;
  else if (FEncoding == ::renovo::Encoding::Default())
    FCodePage = AnsiCodePage();
  else if (const auto* PageEncoding = dynamic_cast<const CodePageEncoding*>(FEncoding))
    FCodePage = PageEncoding->CodePage();
  StreamLength = StreamSizeToTextLength(ASize);
  TextLength = static_cast<int>(std::min<int64_t>(StreamLength, MaxTextLength));
  FTmpBuffer.resize(StreamBlockBytes);
}

TParser::~TParser() = default;

void TParser::Init() {
  FEncoding = ::renovo::Encoding::Default();
}

void TParser::InitParser() {
  FSymbolLexems = ParserSymbolLexems;
  FKeywordLexems = ParserKeywordLexems;
  FCommentBegin = u"/*";
  FCommentEnd = u"*/";
  FDecSeparator = FormatSettings.DecimalSeparator;
  FOmitBlank = true; // ToBegin below updates FPlainScan
  FOmitComment = false;
  FOmitInlineComment = false;
  FUppered = true;
  FQuotedString = false;
  FAdvancedStringParsing = false;
  FAlternativeQuoting = false;
  FDollarQuoting = false;
  FOmitKeywords = false;
  FCharClassesReady = false;
  ToBegin();
}

int64_t TParser::StreamSizeToTextLength(int64_t Size) const {
  return FEncoding == ::renovo::Encoding::Unicode() ? Size / 2 : Size;
}

void TParser::SetText(StringView Text) {
  TakeText(String(Text));
}

void TParser::TakeText(String&& Text) {
  FReplay = nullptr;
  FRecord = nullptr;
  FStream = nullptr;
  FStoredBlocks.clear();
  FStreamSize = FStreamBytesLeft = StreamLength = 0;
  FCurrentBlock = std::move(Text);
  FBlockData = FCurrentBlock.data();
  FBlockSize = TextLength = static_cast<int>(FCurrentBlock.size());
  ToBegin();
}

void TParser::ToBegin() {
  FReplayAt = FReplayOld = 0;
  Pos = OldPos = 1;
  OldOldPos = 1;
  FCurrLine = FPrevLine = 0;
  FCurrBegLine = FPrevBegLine = 1;
  FBlockOffset = 1;
  UpdatePlainScan();
  Offset = 0;
  FTokenStart = 1;
  FToken = TokenBlank;
  FLexem.clear();
  FLexemFrom = lfText;
  if (FStream) {
    // Positions restart at what the stream holds next.
    FStoredBlocks.clear();
    FCurrentBlock.clear();
    FBlockData = FCurrentBlock.data();
    FBlockSize = 0;
    StreamLength = StreamSizeToTextLength(FStreamBytesLeft);
    TextLength = static_cast<int>(std::min<int64_t>(StreamLength, MaxTextLength));
  }
}

void TParser::Back() {
  FReplayAt = FReplayOld;
  Pos = OldPos;
  FCurrLine = FPrevLine;
  FCurrBegLine = FPrevBegLine;
}

// ---------------------------------------------------------------------------
// TParser: tokens kept for a second reader

void TParser::SetText(StringView Text, const TLexedText* Lexed) {
  SetText(Text);
  if (Lexed && Lexed->Complete && Lexed->Text.size() == Text.size() &&
      Lexed->Settings == LexSettings() && SameStr(Lexed->Text, Text))
    FReplay = Lexed;
  UpdatePlainScan();
}

TLexSettings TParser::LexSettings() const {
  TLexSettings S;
  S.Class = ClassType();
  S.Symbols = FSymbolLexems;
  S.CommentBegin = FCommentBegin;
  S.CommentEnd = FCommentEnd;
  S.DecSeparator = FDecSeparator;
  S.QuotedString = FQuotedString;
  S.OmitInlineComment = FOmitInlineComment;
  S.AlternativeQuoting = FAlternativeQuoting;
  S.DollarQuoting = FDollarQuoting;
  return S;
}

void TParser::RecordTokens(TLexedText* Target) {
  RENOVO_ASSERT_MSG(!FStream, "tokens are recorded in text mode only");
  ToBegin();
  FRecord = Target;
  UpdatePlainScan();
  if (!Target)
    return;
  Target->Clear();
  Target->Text.assign(FBlockData, static_cast<size_t>(FBlockSize));
  Target->Settings = LexSettings();
}

void TParser::Record(int Code, int Start, int End, int LexemPos, int LexemLength) {
  std::vector<TTokenRecord>& Tokens = FRecord->Tokens;
  // A token read again after Back or ToBegin is there already.
  if (!Tokens.empty() && Start < Tokens.back().End)
    return;
  Tokens.push_back({Code, Start, End, LexemPos, LexemLength, Code >= 1 ? FSymbolItem : nullptr});
}

int TParser::ReplayNextToken() {
  OldOldPos = OldPos + Offset;
  OldPos = Pos;
  FReplayOld = FReplayAt;
  const std::vector<TTokenRecord>& Tokens = FReplay->Tokens;
  for (;;) {
    // Blanks are not recorded: what lies between two tokens is one.
    const int Next = FReplayAt < Tokens.size() ? Tokens[FReplayAt].Start : TextLength + 1;
    if (Pos < Next && !FOmitBlank) {
      FTokenStart = Pos;
      SetLexem(Pos, Next - Pos);
      Pos = Next;
      return TokenBlank;
    }
    if (FReplayAt >= Tokens.size())
      break;
    const TTokenRecord& T = Tokens[FReplayAt++];
    Pos = T.End;
    if (T.Code == TokenComment && FOmitComment)
      continue;
    FTokenStart = T.Start;
    SetLexem(T.LexemPos, T.LexemLength);
    FSymbolItem = T.Symbol;
    return T.Code;
  }
  Pos = FTokenStart = TextLength + 1;
  SetLexem(-1, 0);
  return TokenEnd;
}

// The edited text is lexed from a token far enough before each edit that no
// token kept reads a character the edit changed (a token may look a few
// characters past its end: a number at a decimal separator and the digit
// after it, a symbol at the longest one of the table), and up to where a
// token begins at the place of an old one past the edit: from a token's
// start the lexer reads the same text the same way.
void TParser::EditLexedText(const TLexedText& Source, std::span<const TTextEdit> Edits,
                            TLexedText& Result) {
  RENOVO_ASSERT(&Source != &Result);
  Result.Clear();
  size_t Copied = 0;
  for (const TTextEdit& E : Edits) {
    Result.Text.append(Source.Text, Copied, static_cast<size_t>(E.Start) - Copied);
    Result.Text.append(E.Text);
    Copied = static_cast<size_t>(E.End);
  }
  Result.Text.append(Source.Text, Copied, String::npos);
  SetText(Result.Text);
  Result.Settings = LexSettings();
  if (!Source.Complete || !(Source.Settings == Result.Settings))
    return;

  const bool SavedOmitBlank = FOmitBlank, SavedOmitComment = FOmitComment;
  SetOmitBlank(false);
  FOmitComment = false;
  auto Restore = ScopeExit([&] {
    SetOmitBlank(SavedOmitBlank);
    FOmitComment = SavedOmitComment;
  });
  const int Reach = std::max(2, FSymbolLexems ? FSymbolLexems->MaxLength() : 1) + 1;
  const std::vector<TTokenRecord>& Old = Source.Tokens;
  std::vector<TTokenRecord>& New = Result.Tokens;
  New.reserve(Old.size() + 8);
  const auto EditStart = [&](size_t K) { return static_cast<int>(Edits[K].Start) + 1; };
  const auto EditGrowth = [&](size_t K) {
    return static_cast<int>(Edits[K].Text.size()) - static_cast<int>(Edits[K].End - Edits[K].Start);
  };
  size_t I = 0, K = 0;
  int Delta = 0; // new position less old one, between edit K - 1 and edit K
  try {
    while (I < Old.size() || K < Edits.size()) {
      // The tokens that read nothing of the next edit move as they are.
      size_t J = Old.size();
      if (K < Edits.size()) {
        const int Limit = EditStart(K) - Reach;
        for (J = I; J < Old.size() && Old[J].End <= Limit;)
          ++J;
      }
      if (J > I) {
        const size_t From = New.size();
        New.insert(New.end(), Old.begin() + static_cast<std::ptrdiff_t>(I),
                   Old.begin() + static_cast<std::ptrdiff_t>(J));
        if (Delta != 0)
          for (size_t M = From; M < New.size(); ++M) {
            New[M].Start += Delta;
            New[M].End += Delta;
            if (New[M].LexemPos >= 0)
              New[M].LexemPos += Delta;
          }
        I = J;
        continue;
      }
      // From where the token before ends: the blank between may hold the
      // edit. Lexed at least past that edit.
      Pos = New.empty() ? 1 : New.back().End;
      const size_t FirstEdit = K;
      for (;;) {
        const int Code = LexNextToken();
        if (Code == TokenEnd) {
          I = Old.size();
          K = Edits.size();
          break;
        }
        if (Code != TokenBlank)
          New.push_back(
              {Code, FTokenStart, Pos, FLexemPos, FLexemLength, Code >= 1 ? FSymbolItem : nullptr});
        while (K < Edits.size() &&
               Pos >= EditStart(K) + Delta + static_cast<int>(Edits[K].Text.size())) {
          Delta += EditGrowth(K);
          ++K;
        }
        if (K == FirstEdit || (K < Edits.size() && Pos > EditStart(K) + Delta))
          continue; // before the first edit's end, or inside the new text of edit K
        const int OldPos = Pos - Delta;
        while (I < Old.size() && Old[I].Start < OldPos)
          ++I;
        if (I < Old.size() && Old[I].Start == OldPos)
          break;
      }
    }
    Result.Complete = true;
  } catch (const EParserError&) {
    // The edited text does not lex: the reader that lexes it says so.
    New.clear();
  }
  ToBegin();
}

// ---------------------------------------------------------------------------
// TParser: character classes

bool TParser::IsSymbolChar(Char Ch) {
  return (Ch >= 33 && Ch <= 47) || (Ch >= 58 && Ch <= 64) || (Ch >= 91 && Ch <= 94) || Ch == 96 ||
         (Ch >= 123 && Ch <= 127);
}

bool TParser::IsLetterChar(Char Ch) {
  return (Ch >= u'A' && Ch <= u'Z') || (Ch >= u'a' && Ch <= u'z') || Ch == u'_' || Ch >= 128;
}

bool TParser::IsDigitChar(Char Ch) {
  return Ch >= u'0' && Ch <= u'9';
}

bool TParser::IsStringQuoteChar(Char Ch) {
  return Ch == u'\'' || Ch == u'"';
}

bool TParser::IsIdentQuoteChar(Char) {
  return false;
}

bool TParser::IsInlineComment(Char Ch, int APos) {
  if (Ch != u'/')
    return false;
  const Char Next = GetCharAt(APos + 1);
  return APos + 1 <= TextLength && Next == u'/';
}

void TParser::BuildCharClasses() {
  for (int C = 0; C < 128; ++C) {
    const Char Ch = static_cast<Char>(C);
    unsigned F = 0;
    if (IsLetterChar(Ch))
      F |= ccLetter | ccIdentPart;
    if (IsDigitChar(Ch))
      F |= ccDigit | ccIdentPart;
    if (Ch == u'$')
      F |= ccIdentPart;
    if (IsSymbolChar(Ch))
      F |= ccSymbol;
    if (IsStringQuoteChar(Ch))
      F |= ccStringQuote;
    if (IsIdentQuoteChar(Ch))
      F |= ccIdentQuote;
    if (Ch == u' ' || Ch == u'\t' || Ch == u'\r' || Ch == u'\n')
      F |= ccBlank;
    FCharClass[C] = static_cast<uint8_t>(F);
  }
  FZeroEndsNames = !(FCharClass[0] & ccIdentPart);
  // The two dialects of this unit find inline comments only at one first
  // character; any other dialect is asked at every token.
  const bool Known = typeid(*this) == typeid(TSQLParser) || typeid(*this) == typeid(TParser);
  const Char InlineStart = typeid(*this) == typeid(TSQLParser) ? u'-' : u'/';
  for (int C = 0; C < 128; ++C)
    if (!Known || C == InlineStart || (!FCommentBegin.empty() && C == FCommentBegin[0]))
      FCharClass[C] |= ccCommentStart;
  FWideCommentStart = !Known || (!FCommentBegin.empty() && FCommentBegin[0] >= 128);
  FCommentStartClasses = ccCommentStart | (FWideCommentStart ? unsigned(ccWide) : 0u);
  // Nor do they override SkipQuoted.
  FPlainQuoted = Known;
  FCharClassesReady = true;
  UpdatePlainScan();
}

// ---------------------------------------------------------------------------
// TParser: text access and stream blocks

Char TParser::GetCharAtSlow(int Index) {
  if (Index > TextLength || Index < 1)
    return 0;
  if (!FStream)
    return 0; // the fast path covers the whole text
  if (Index < FBlockOffset)
    return GetStoredChar(Index);
  while (Index >= FBlockOffset + FBlockSize)
    if (!ReadNextBlock() || Index > TextLength)
      return 0;
  return FBlockData[Index - FBlockOffset];
}

Char TParser::GetStoredChar(int Index) const {
  int Start = 1;
  for (const String& Block : FStoredBlocks) {
    const int Len = static_cast<int>(Block.size());
    if (Index >= Start && Index < Start + Len)
      return Block[Index - Start];
    Start += Len;
  }
  RENOVO_ASSERT_MSG(false, "stored character out of reach");
  return 0;
}

// The text has no more characters than those read: fixes its length there.
void TParser::EndTextHere() {
  FStreamBytesLeft = 0;
  StreamLength = Offset + FBlockOffset - 1 + FBlockSize;
  TextLength = static_cast<int>(std::min<int64_t>(StreamLength - Offset, MaxTextLength));
}

bool TParser::ReadNextBlock() {
  if (!FStream || FStreamBytesLeft <= 0) {
    if (FStream)
      EndTextHere();
    return false;
  }
  const int Request = static_cast<int>(std::min<int64_t>(FStreamBytesLeft, StreamBlockBytes));
  const int64_t BlockStart = FStartStreamPosition + FStreamSize - FStreamBytesLeft;
  uint8_t* Buffer = FTmpBuffer.data();
  // A stream may hand out less than asked before its end; only a read that
  // moves nothing ends the data.
  int Got = 0;
  while (Got < Request) {
    const int32_t N = FStream->Read(Buffer + Got, Request - Got);
    if (N <= 0)
      break;
    Got += N;
  }
  FStreamBytesLeft -= Got;
  const bool DataEnded = Got < Request;
  if (DataEnded)
    FStreamBytesLeft = 0;
  if (Got == 0) {
    EndTextHere();
    return false;
  }

  int Used = Got;
  // The characters go into the buffer of a block dropped before, which
  // saves allocating and clearing one for every block.
  String Block = std::move(FSpareBlock);
  int64_t Counted; // the characters StreamLength holds for these bytes
  if (FEncoding == ::renovo::Encoding::Unicode()) {
    Block.resize(static_cast<size_t>(Used / 2));
    std::memcpy(Block.data(), Buffer, Block.size() * sizeof(Char));
    Counted = Used / 2;
  } else {
    // A character cut by the end of the block is read again with the next.
    if (FCodePage != 0 && FStreamBytesLeft > 0) {
      const int Tail = IncompleteTailLength(Buffer, Used, FCodePage);
      if (Tail > 0 && Tail < Used) {
        FStream->Seek(static_cast<int64_t>(-Tail), soCurrent);
        FStreamBytesLeft += Tail;
        Used -= Tail;
      }
    }
    if (FStrictEncoding && FCodePage == CP_UTF8)
      CheckUtf8Block(Buffer, Used, BlockStart);
    if (FEncoding == ::renovo::Encoding::UTF8()) {
      Block.resize(static_cast<size_t>(Used));
      Block.resize(Utf8ToUtf16(
          std::string_view(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(Used)),
          Block.data(), Block.size()));
    } else {
      Block = FEncoding->GetString(FTmpBuffer, 0, Used);
    }
    Counted = Used;
  }
  StreamLength += static_cast<int64_t>(Block.size()) - Counted;

  if (FBlockSize > 0) {
    FStoredBlocks.push_back(std::move(FCurrentBlock));
    FBlockOffset += FBlockSize;
    UpdatePlainScan();
  }
  FCurrentBlock = std::move(Block);
  FBlockData = FCurrentBlock.data();
  FBlockSize = static_cast<int>(FCurrentBlock.size());
  if (FStreamBytesLeft == 0)
    EndTextHere();
  else
    TextLength = static_cast<int>(std::min<int64_t>(StreamLength - Offset, MaxTextLength));
  return true;
}

void TParser::CheckUtf8Block(const uint8_t* Buffer, int Count, int64_t BlockStart) const {
  const std::string_view Bytes(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(Count));
  const size_t Good = Utf8WellFormedLength(Bytes);
  if (Good == Bytes.size())
    return;
  String Shown;
  for (size_t I = Good; I < Bytes.size() && I < Good + 4; ++I)
    Shown +=
        (Shown.empty() ? String() : String(u" ")) + IntToHex(static_cast<uint8_t>(Bytes[I]), 2);
  throw EParserError(
      FormatRes(SInvalidUtf8Stream, {Shown, BlockStart + static_cast<int64_t>(Good)}));
}

void TParser::DropStoredBlocks() {
  int Dropped = 0, Count = 0;
  while (Count < static_cast<int>(FStoredBlocks.size())) {
    const int Len = static_cast<int>(FStoredBlocks[Count].size());
    if (1 + Dropped + Len > OldPos)
      break; // this block reaches the scan's start
    Dropped += Len;
    ++Count;
  }
  if (Count == 0)
    return;
  if (FLexemFrom == lfSource)
    MaterializeLexem(); // its text may lie in a block about to go
  FSpareBlock = std::move(FStoredBlocks[Count - 1]);
  FStoredBlocks.erase(FStoredBlocks.begin(), FStoredBlocks.begin() + Count);
  Pos -= Dropped;
  OldPos -= Dropped;
  FCurrBegLine -= Dropped;
  FPrevBegLine -= Dropped;
  FBlockOffset -= Dropped;
  UpdatePlainScan();
  Offset += Dropped;
  TextLength = static_cast<int>(std::min<int64_t>(StreamLength - Offset, MaxTextLength));
}

String TParser::CopyText(int APos, int Count) const {
  if (Count <= 0)
    return String();
  if (APos >= FBlockOffset) {
    RENOVO_ASSERT(APos - FBlockOffset + Count <= FBlockSize);
    return String(FBlockData + (APos - FBlockOffset), static_cast<size_t>(Count));
  }
  WideStringBuilder Builder(Count);
  int Start = 1;
  for (size_t I = 0; I < FStoredBlocks.size() && Count > 0; ++I) {
    const int Len = static_cast<int>(FStoredBlocks[I].size());
    if (APos < Start + Len) {
      const int From = APos - Start;
      const int N = std::min(Len - From, Count);
      Builder.Append(FStoredBlocks[I], From, N);
      APos += N;
      Count -= N;
    }
    Start += Len;
  }
  // The text may end in a stored block, or go on into the current one.
  if (Count > 0) {
    RENOVO_ASSERT_MSG(APos == FBlockOffset && Count <= FBlockSize, "stored text out of reach");
    Builder.Append(StringView(FBlockData, static_cast<size_t>(Count)));
  }
  return Builder.ToString();
}

void TParser::MaterializeLexem() const {
  AssignLexem(FLexem);
  FLexemFrom = lfText;
}

void TParser::AssignLexem(String& Target) const {
  switch (FLexemFrom) {
  case lfKey:
    Target = *FLexemKey;
    break;
  case lfSource:
    if (FTokenTextLength <= 0)
      Target.clear();
    else if (FTokenTextPos >= FBlockOffset)
      Target.assign(FBlockData + (FTokenTextPos - FBlockOffset),
                    static_cast<size_t>(FTokenTextLength));
    else
      Target = CopyText(FTokenTextPos, FTokenTextLength);
    break;
  default:
    if (&Target != &FLexem)
      Target = FLexem;
    break;
  }
}

// The Len characters at APos side by side: in the current block, or copied
// into Probe; nil when a table of MaxLen cannot hold them.
const Char* TParser::LexemChars(int APos, int Len, int MaxLen, String& Probe) {
  const int Rel = APos - FBlockOffset;
  if (Rel >= 0 && Rel + Len <= FBlockSize)
    return FBlockData + Rel;
  if (Len > MaxLen)
    return nullptr;
  Probe.resize(static_cast<size_t>(Len));
  for (int I = 0; I < Len; ++I)
    Probe[I] = GetCharAt(APos + I);
  return Probe.data();
}

int TParser::FindLexemIndex(int APos, int Len, TLexemList* List) {
  String Probe;
  const Char* Chars = List && Len > 0 ? LexemChars(APos, Len, List->MaxLength(), Probe) : nullptr;
  return Chars ? List->FindLexem(Chars, Len) : -1;
}

const TIntValueItem* TParser::FindLexemItemSlow(int APos, int Len, TLexemList* List) {
  String Probe;
  const Char* Chars = List && Len > 0 ? LexemChars(APos, Len, List->MaxLength(), Probe) : nullptr;
  return Chars ? List->FindLexemItem(Chars, Len) : nullptr;
}

bool TParser::TextAt(int APos, const String& S) {
  for (size_t I = 0; I < S.size(); ++I) {
    const int P = APos + static_cast<int>(I);
    const Char Ch = GetCharAt(P);
    if (P > TextLength || Ch != S[I])
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TParser: the scan

// The loops below run straight over the current block (the whole text in
// text mode) and take a character through GetCharAt only where the block
// ends, or where that character needs one after it: reading the next block
// moves the current one, so no pointer into it outlives that call.

void TParser::SkipBlanks() {
  for (;;) {
    const Char* P;
    const int N = BlockCharsAt(Pos, P);
    const Char* Q = P;
    const Char* const End = P + N;
    while (Q < End) {
      const Char Ch = *Q;
      if (Ch == u' ' || Ch == u'\t') {
        ++Q;
      } else if (Ch == u'\n' || (Ch == u'\r' && Q + 1 < End)) {
        ++Q;
        if (Ch == u'\r' && *Q == u'\n')
          ++Q;
        ++FCurrLine;
        FCurrBegLine = Pos + static_cast<int>(Q - P);
      } else {
        break;
      }
    }
    Pos += static_cast<int>(Q - P);
    if (Q < End && *Q != u'\r')
      return;
    // The block has ended, or ends with a CR.
    const Char Ch = GetCharAt(Pos);
    if (Ch == u' ' || Ch == u'\t') {
      ++Pos;
    } else if (Ch == u'\n') {
      ++Pos;
      ++FCurrLine;
      FCurrBegLine = Pos;
    } else if (Ch == u'\r') {
      ++Pos;
      if (GetCharAt(Pos) == u'\n')
        ++Pos;
      ++FCurrLine;
      FCurrBegLine = Pos;
    } else {
      return;
    }
  }
}

void TParser::SkipQuotedCountLines(Char Ch) {
  for (;;) {
    // Straight over characters that neither end the text nor break a line.
    Pos += BlockRunToZero(Pos, [Ch](Char C) { return C != Ch && C > u'\r'; });
    const Char C = GetCharAt(Pos);
    if (Pos > TextLength) {
      Pos = TextLength + 1;
      return;
    }
    if (C == Ch)
      return;
    if (C <= u'\r')
      CountLineBreak(C, Pos);
    ++Pos;
  }
}

void TParser::SkipQuoted(Char Ch) {
  if (FAdvancedStringParsing || FStream) {
    SkipQuotedCountLines(Ch);
    return;
  }
  if (Pos > TextLength) {
    Pos = TextLength + 1;
    return;
  }
  const Char* Begin = FBlockData + (Pos - FBlockOffset);
  const Char* End = FBlockData + FBlockSize;
  const Char* Found = std::char_traits<Char>::find(Begin, static_cast<size_t>(End - Begin), Ch);
  Pos = Found ? Pos + static_cast<int>(Found - Begin) : TextLength + 1;
}

void TParser::RaiseUnknownSymbol(Char Ch) {
  throw EParserError(FormatRes(SUnknownSymbol, {static_cast<int>(Ch), String(1, Ch)}));
}

// The longest run of symbol characters from Pos that the symbol table holds.
inline int TParser::LexSymbol(Char Ch) {
  TLexemList* const Table = FSymbolLexems;
  const TIntValueItem* Best = Table ? Table->FindLexemItem(&Ch, 1) : nullptr;
  int BestLen = 1;
  // Most symbols stand before a character that continues none.
  if (Table && Table->MaxLength() > 1 && (ClassOf(GetCharAt(Pos + 1)) & (ccSymbol | ccWide)))
    LexLongerSymbol(Table, Best, BestLen);
  if (!Best) {
    SetLexem(Pos, 1);
    ++Pos;
    return TokenSymbol;
  }
  RENOVO_ASSERT_MSG(Best->Value >= 1, "table code below 1");
  FSymbolItem = Best;
  Pos += BestLen;
  return Best->Value;
}

inline int TParser::LexNextToken() {
  OldOldPos = OldPos + Offset;
  OldPos = Pos;
  FPrevLine = FCurrLine;
  FPrevBegLine = FCurrBegLine;
  if (FBlockOffset > 1)
    DropStoredBlocks(); // blocks are stored: the scan may have left some behind
  if (!FCharClassesReady)
    BuildCharClasses();

  for (;;) {
    FLexemPos = -1;
    FLexemLength = 0;
    Char Ch = GetCharAt(Pos);
    if (Pos > TextLength) {
      FTokenStart = Pos;
      return TokenEnd;
    }
    // The class of the character, read once: the table is of bytes, which
    // any store may change as far as the compiler knows.
    unsigned Class = ClassOf(Ch);
    if (Class & ccBlank) {
      const int Start = Pos;
      const Char Next = GetCharAt(Pos + 1);
      const unsigned NextClass = ClassOf(Next);
      if (Ch == u' ' && !(NextClass & ccBlank)) {
        ++Pos; // the usual single blank
        Ch = Next;
        Class = NextClass;
      } else {
        SkipBlanks();
        Ch = GetCharAt(Pos);
        Class = ClassOf(Ch);
      }
      if (!FOmitBlank) {
        FTokenStart = Start;
        SetLexem(Start, Pos - Start);
        return TokenBlank;
      }
      if (Pos > TextLength) {
        FTokenStart = Pos;
        return TokenEnd;
      }
    }
    FTokenStart = Pos;

    // Comments.
    if ((Class & FCommentStartClasses) && LexComment(Ch)) {
      if (!FOmitComment)
        return TokenComment;
      if (FRecord) [[unlikely]]
        Record(TokenComment, FTokenStart, Pos, FLexemPos, FLexemLength);
      continue;
    }

    if ((Class & ccLetter) || ((Class & ccWide) && IsLetterChar(Ch))) {
      const int Start = Pos;
      ++Pos;
      SkipRun([this](Char C) { return IsIdentPart(C); });
      if (FAlternativeQuoting && Pos - Start == 1 && (Ch == u'q' || Ch == u'Q')) {
        const Char Quote = GetCharAt(Pos);
        if (Pos <= TextLength && IsStringQuote(Quote))
          return LexQString(Start);
      }
      SetLexem(Start, Pos - Start);
      return TokenIdent;
    }
    if ((Class & ~ccCommentStart) == ccSymbol && !(FDollarQuoting && Ch == u'$'))
      return LexSymbol(Ch); // a symbol and nothing else
    return LexOther(Ch);
  }
}

inline int TParser::NextToken() {
  if (FReplay)
    return ReplayNextToken();
  const int Code = LexNextToken();
  if (FRecord) [[unlikely]] {
    if (Code == TokenEnd)
      FRecord->Complete = true;
    else if (Code != TokenBlank)
      Record(Code, FTokenStart, Pos, FLexemPos, FLexemLength);
  }
  return Code;
}

// Reads the comment that begins at Pos, if there is one.
bool TParser::LexComment(Char Ch) {
  const int Start = Pos;
  if (!FOmitInlineComment && IsInlineComment(Ch, Pos)) {
    for (;;) {
      Pos += BlockRun(Pos, [](Char C) { return C != u'\r' && C != u'\n'; });
      const Char C = GetCharAt(Pos);
      if (Pos > TextLength || C == u'\r' || C == u'\n')
        break;
      ++Pos;
    }
  } else if (!FCommentBegin.empty() && Ch == FCommentBegin[0] && TextAt(Pos, FCommentBegin)) {
    LexBlockComment();
  } else {
    return false;
  }
  SetLexem(Start, Pos - Start);
  return true;
}

// Numbers, strings, quoted names and symbols that may begin one of them.
int TParser::LexOther(Char Ch) {
  const int Start = Pos;
  if (IsDigit(Ch)) {
    const auto Digit = [this](Char C) { return IsDigit(C); };
    ++Pos;
    SkipRun(Digit);
    if (GetCharAt(Pos) == FDecSeparator && Pos <= TextLength) {
      const Char Next = GetCharAt(Pos + 1);
      if (Pos + 1 <= TextLength && IsDigit(Next)) {
        Pos += 2;
        SkipRun(Digit);
      }
    }
    SetLexem(Start, Pos - Start);
    return TokenNumber;
  }
  if (!IsSymbol(Ch))
    RaiseUnknownSymbol(Ch);
  if (IsStringQuote(Ch))
    return LexQuoted(Ch, /*Ident=*/false);
  if (IsIdentQuote(Ch))
    return LexQuoted(Ch, /*Ident=*/true);
  if (FDollarQuoting && Ch == u'$') {
    const Char Next = GetCharAt(Pos + 1);
    if (Pos + 1 <= TextLength && !IsDigit(Next))
      return LexDollarString();
  }
  return LexSymbol(Ch);
}

// The end marker is searched from the opener's first character, so the two
// may overlap ("/*/" is a whole comment); the comment covers the opener at
// least.
int TParser::LexBlockComment() {
  const int Start = Pos;
  const Char EndFirst = FCommentEnd.empty() ? Char(0) : FCommentEnd[0];
  int I = Pos;
  for (;;) {
    if (!FCommentEnd.empty()) {
      // Straight over characters that neither may end the comment nor break
      // a line.
      I += BlockRunToZero(I, [EndFirst](Char C) { return C != EndFirst && C > u'\r'; });
    }
    const Char C = GetCharAt(I);
    if (I > TextLength) {
      Pos = TextLength + 1;
      break;
    }
    if (FCommentEnd.empty() || (C == EndFirst && TextAt(I, FCommentEnd))) {
      for (size_t K = 0; K < FCommentEnd.size(); ++K)
        if (FCommentEnd[K] <= u'\r')
          CountLineBreak(FCommentEnd[K], I + static_cast<int>(K));
      Pos = std::max(I + static_cast<int>(FCommentEnd.size()),
                     Start + static_cast<int>(FCommentBegin.size()));
      break;
    }
    if (C <= u'\r')
      CountLineBreak(C, I);
    ++I;
  }
  return TokenComment;
}

int TParser::LexQuoted(Char Quote, bool Ident) {
  const int Start = Pos;
  ++Pos;
  SkipQuoted(Quote);
  const bool Closed = Pos <= TextLength;
  if (Closed)
    ++Pos;
  if (Ident || FQuotedString)
    SetLexem(Start, Pos - Start);
  else
    SetLexem(Start + 1, Pos - Start - 1 - (Closed ? 1 : 0));
  return Ident ? TokenIdent : TokenString;
}

// q'<open>...<close>' with Pos on the quote after the q.
int TParser::LexQString(int Start) {
  const Char Quote = GetCharAt(Pos);
  ++Pos;
  const Char Open = GetCharAt(Pos);
  if (Pos <= TextLength) {
    Char Close = Open;
    switch (Open) {
    case u'(':
      Close = u')';
      break;
    case u'<':
      Close = u'>';
      break;
    case u'[':
      Close = u']';
      break;
    case u'{':
      Close = u'}';
      break;
    default:
      break;
    }
    if (Open <= u'\r')
      CountLineBreak(Open, Pos);
    ++Pos;
    for (;;) {
      const Char C = GetCharAt(Pos);
      if (Pos > TextLength) {
        Pos = TextLength + 1;
        break;
      }
      if (C == Close) {
        const Char Next = GetCharAt(Pos + 1);
        if (Pos + 1 <= TextLength && Next == Quote) {
          Pos += 2;
          break;
        }
      }
      if (C <= u'\r')
        CountLineBreak(C, Pos);
      ++Pos;
    }
  }
  const int Whole = Pos - Start;
  if (FQuotedString)
    SetLexem(Start, Whole);
  else if (Whole <= 5)
    SetLexem(Start, 0);
  else
    SetLexem(Start + 3, Whole - 5);
  return TokenString;
}

// $tag$...$tag$ with Pos on the first "$". Line breaks in it are counted.
int TParser::LexDollarString() {
  const int Start = Pos;
  ++Pos;
  const int TagStart = Pos;
  for (;;) {
    const Char C = GetCharAt(Pos);
    if (Pos > TextLength || C == u'$')
      break;
    if (C <= u'\r')
      CountLineBreak(C, Pos);
    ++Pos;
  }
  if (Pos > TextLength) {
    Pos = TextLength + 1;
    SetLexem(FQuotedString ? Start : Pos, FQuotedString ? Pos - Start : 0);
    return TokenString;
  }
  const int TagLen = Pos - TagStart;
  ++Pos;
  const int BodyStart = Pos;
  int BodyEnd;
  for (;;) {
    const Char C = GetCharAt(Pos);
    if (Pos > TextLength) {
      Pos = BodyEnd = TextLength + 1;
      break;
    }
    if (C == u'$') {
      bool Match = true;
      for (int K = 0; K < TagLen && Match; ++K) {
        const Char T = GetCharAt(Pos + 1 + K);
        Match = Pos + 1 + K <= TextLength && T == GetCharAt(TagStart + K);
      }
      if (Match) {
        const Char Last = GetCharAt(Pos + 1 + TagLen);
        Match = Pos + 1 + TagLen <= TextLength && Last == u'$';
      }
      if (Match) {
        BodyEnd = Pos;
        Pos += TagLen + 2;
        break;
      }
    }
    if (C <= u'\r')
      CountLineBreak(C, Pos);
    ++Pos;
  }
  if (FQuotedString)
    SetLexem(Start, Pos - Start);
  else
    SetLexem(BodyStart, BodyEnd - BodyStart);
  return TokenString;
}

void TParser::LexLongerSymbol(TLexemList* Table, const TIntValueItem*& Best, int& BestLen) {
  const int MaxLen = Table->MaxLength();
  for (int Len = 2; Len <= MaxLen; ++Len) {
    const Char C = GetCharAt(Pos + Len - 1);
    if (Pos + Len - 1 > TextLength || !IsSymbol(C))
      break;
    if (const TIntValueItem* Item = FindLexemItem(Pos, Len, Table)) {
      Best = Item;
      BestLen = Len;
    }
  }
}

// The common tokens of a plain scan, read straight off the current block
// with the position in a local and the lexer's state written once at the
// end: after blanks and line breaks, a name or keyword, a number with no
// decimal separator after it, a symbol no other symbol character follows, or
// quoted text with no line break in it (in the two dialects of this unit),
// all ending inside the block on a character below 128. Anything else (a
// comment, the block's end, a stored block, replayed or recorded tokens,
// blanks handed out) leaves the state as it was and goes the whole way.
int TParser::GetNextToken() {
  if (!FPlainScan) [[unlikely]]
    return LexAndFinishToken();
  const Char* const Data = FBlockData;
  const unsigned Size = static_cast<unsigned>(FBlockSize);
  const int P0 = Pos;
  unsigned At = static_cast<unsigned>(P0 - 1);
  if (At + 1 >= Size)
    return LexAndFinishToken();
  // The blanks and line breaks before the token, counted as SkipBlanks
  // counts them; a CR whose LF may be in the next block goes the whole way.
  // The block's string ends with #0, so a run may look one past its end.
  int Lines = 0;
  unsigned LineAt = 0;
  if (Data[At] == u' ')
    ++At; // the usual single blank
  while (Data[At] <= u' ')
    [[unlikely]] {
      const Char B = Data[At];
      if (B == u' ' || B == u'\t') {
        ++At;
      } else if (B == u'\n' || (B == u'\r' && At + 1 < Size)) {
        At += B == u'\r' && Data[At + 1] == u'\n' ? 2 : 1;
        ++Lines;
        LineAt = At;
      } else {
        break;
      }
    }
  const Char Ch = Data[At];
  if (At >= Size || Ch >= 128)
    return LexAndFinishToken();
  const unsigned Class = FCharClass[Ch];
  int Code;
  unsigned End;
  unsigned Quotes = 0; // a string's text leaves out its quotes
  const TIntValueItem* Item = nullptr;
  if (Class & ccLetter) {
    if (Class & ccCommentStart)
      return LexAndFinishToken();
    End = At + 1;
    while (Data[End] < 128 && (FCharClass[Data[End]] & ccIdentPart))
      ++End;
    if (End >= Size || Data[End] >= 128 ||
        (FAlternativeQuoting && End == At + 1 && (Ch == u'q' || Ch == u'Q')))
      return LexAndFinishToken();
    Code = TokenIdent;
    if (!FOmitKeywords && FKeywordLexems)
      Item = FKeywordLexems->FindLexemItem(Data + At, static_cast<int>(End - At));
  } else if (Class == ccSymbol) {
    TLexemList* const Table = FSymbolLexems;
    const Char Next = Data[At + 1];
    if (!Table || (FDollarQuoting && Ch == u'$') || At + 1 >= Size ||
        ((ClassOf(Next) & (ccSymbol | ccWide)) && Table->MaxLength() > 1))
      return LexAndFinishToken();
    End = At + 1;
    Item = Table->FindLexemItem(&Ch, 1);
    Code = TokenSymbol;
  } else if ((Class & ~(ccStringQuote | ccIdentQuote)) == ccSymbol && Class != ccSymbol &&
             FPlainQuoted) {
    // Quoted text with no line break in it, its closing quote in the block.
    End = At + 1;
    while (Data[End] != Ch && Data[End] > u'\r')
      ++End;
    if (Data[End] != Ch || End >= Size)
      return LexAndFinishToken();
    ++End;
    if (Class & ccStringQuote) {
      Code = TokenString;
      Quotes = FQuotedString ? 0 : 1;
    } else {
      Code = TokenIdent;
      if (!FOmitKeywords && FKeywordLexems)
        Item = FKeywordLexems->FindLexemItem(Data + At, static_cast<int>(End - At));
    }
  } else if (Class & ccDigit) {
    if (Class & ccCommentStart)
      return LexAndFinishToken();
    End = At + 1;
    while (Data[End] < 128 && (FCharClass[Data[End]] & ccDigit))
      ++End;
    if (End >= Size || Data[End] >= 128 || Data[End] == FDecSeparator)
      return LexAndFinishToken();
    Code = TokenNumber;
  } else {
    return LexAndFinishToken();
  }

  OldOldPos = OldPos + Offset;
  OldPos = P0;
  FPrevLine = FCurrLine;
  FPrevBegLine = FCurrBegLine;
  if (Lines > 0) {
    FCurrLine += Lines;
    FCurrBegLine = static_cast<int>(LineAt) + 1;
  }
  const int Start = static_cast<int>(At) + 1;
  FTokenStart = Start;
  Pos = static_cast<int>(End) + 1;
  if (Code == TokenSymbol && Item) {
    RENOVO_ASSERT_MSG(Item->Value >= 1, "table code below 1");
    FSymbolItem = Item;
    SetLexem(-1, 0);
    FToken = Item->Value;
    FLexemKey = &Item->Key;
    FLexemFrom = lfKey;
    return FToken;
  }
  const int TextFrom = Start + static_cast<int>(Quotes);
  const int TextChars = static_cast<int>(End - At - 2 * Quotes);
  SetLexem(TextFrom, TextChars);
  FTokenTextPos = TextFrom;
  FTokenTextLength = TextChars;
  FLexemFrom = lfSource;
  FToken = Code;
  if (Item)
    TakeKeyword(Item);
  return FToken;
}

int TParser::LexAndFinishToken() {
  const int Code = NextToken();
  FToken = Code;
  if (Code >= 1) {
    FLexemKey = &FSymbolItem->Key;
    FLexemFrom = lfKey;
    return Code;
  }
  RENOVO_ASSERT_MSG(FLexemLength <= 0 || FLexemPos >= 0, "token text without a start");
  FTokenTextPos = FLexemPos;
  FTokenTextLength = FLexemLength;
  FLexemFrom = lfSource;
  if (Code == TokenIdent && !FOmitKeywords && FKeywordLexems) {
    if (const TIntValueItem* Item = FindLexemItem(FLexemPos, FLexemLength, FKeywordLexems))
      TakeKeyword(Item);
  }
  return FToken;
}

int TParser::GetNext(String& ALexem) {
  ALexem.clear();
  const int Code = GetNextToken();
  AssignLexem(ALexem);
  return Code;
}

int TParser::ToLexem(int Code, bool SkipSubQueries) {
  if (SkipSubQueries)
    return ToLexem(std::span<const int>(&Code, 1), /*IsNestedQuery=*/false);
  String Text;
  for (;;) {
    const int T = GetNext(Text);
    if (T == TokenEnd || T == Code)
      return T;
  }
}

int TParser::ToLexem(std::span<const int> Codes, bool IsNestedQuery) {
  int Depth = 0;
  String Text;
  for (;;) {
    const int T = GetNext(Text);
    if (T == TokenEnd)
      return 0;
    if (T == lxOpen) {
      ++Depth;
    } else if (T == lxClose) {
      --Depth;
      if (IsNestedQuery && Depth < 0)
        return lxClose;
    }
    if (Depth == 0 && std::find(Codes.begin(), Codes.end(), T) != Codes.end())
      return T;
  }
}

bool TParser::DesiredLexemMatches(int Code) {
  const String& D = FDesiredLexem;
  if (Code >= 1)
    return FSymbolItem->Key == D;
  if (Code == TokenSymbol)
    return D.size() == 1 && GetCharAt(FLexemPos) == D[0];
  if (Code != TokenIdent && Code != TokenNumber)
    return false;
  if (static_cast<int>(D.size()) != FLexemLength)
    return false;
  for (int I = 0; I < FLexemLength; ++I)
    if (UpCase(GetCharAt(FLexemPos + I)) != D[I])
      return false;
  return true;
}

bool TParser::ToLexem(StringView ALexem) {
  struct TClearDesired {
    TParser& P;
    ~TClearDesired() {
      P.FDesiredLexem.clear();
      P.FDesiredLexemFound = false;
    }
  } Guard{*this};
  FDesiredLexem = UpperCase(ALexem);
  FDesiredLexemFound = false;
  for (;;) {
    const int Code = NextToken();
    if (Code == TokenEnd)
      return false;
    if (DesiredLexemMatches(Code)) {
      FDesiredLexemFound = true;
      return true;
    }
  }
}

String TParser::GetSymbolByCode(int Code) const {
  if (!FSymbolLexems)
    return String();
  for (int I = 0; I < FSymbolLexems->Count(); ++I)
    if (FSymbolLexems->GetValue(I) == Code)
      return FSymbolLexems->GetKey(I);
  return String();
}

// ---------------------------------------------------------------------------
// TSQLParser

TSQLParser::TSQLParser() : TParser() {
  InitParser();
}

TSQLParser::TSQLParser(StringView Text) : TParser(Text) {
  InitParser();
}

TSQLParser::TSQLParser(TStream* Stream, ::renovo::Encoding* AEncoding)
    : TParser(Stream, AEncoding) {
  InitParser();
}

TSQLParser::TSQLParser(TStream* Stream, int64_t ASize, ::renovo::Encoding* AEncoding)
    : TParser(Stream, ASize, AEncoding) {
  InitParser();
}

TSQLParser::~TSQLParser() = default;

void TSQLParser::InitParser() {
  TParser::InitParser();
  FKeywordLexems = SQLKeywordLexems;
  FSymbolLexems = SQLSymbolLexems;
  FClauses = SQLClauses;
  FDecSeparator = u'.';
}

bool TSQLParser::IsLetterChar(Char Ch) {
  return Ch == u'#' || Ch == u'$' || (Ch >= u'A' && Ch <= u'Z') || Ch == u'_' ||
         (Ch >= u'a' && Ch <= u'z') || Ch >= 128;
}

bool TSQLParser::IsStringQuoteChar(Char Ch) {
  return Ch == u'\'';
}

bool TSQLParser::IsIdentQuoteChar(Char Ch) {
  return Ch == u'"';
}

bool TSQLParser::IsInlineComment(Char Ch, int APos) {
  if (Ch != u'-')
    return false;
  const Char Next = GetCharAt(APos + 1);
  return APos + 1 <= TextLength && Next == u'-';
}

bool TSQLParser::IsMacroAllowed(int Code) {
  return Code != TokenString;
}

bool TSQLParser::IsSelectModifier(int Code) {
  return Code == lxAll || Code == lxDistinct;
}

bool TSQLParser::IsNumericMacroNameAllowed() {
  return false;
}

bool TSQLParser::IsFunctionOrConst(StringView UpperedName) {
  return UpperedName == u"NULL";
}

bool TSQLParser::IsQuasiColumn(StringView) {
  return false;
}

bool TSQLParser::IsClauseLexem(int Code) const {
  return FClauses && FClauses->IndexOf(Code) >= 0;
}

int TSQLParser::CompareClauseLexems(int Code1, int Code2) const {
  if (!FClauses)
    return -2;
  const int I1 = FClauses->IndexOf(Code1), I2 = FClauses->IndexOf(Code2);
  if (I1 < 0 || I2 < 0)
    return -2;
  return I1 > I2 ? 1 : (I1 < I2 ? -1 : 0);
}

// ---------------------------------------------------------------------------
// The shared tables

TLexemList* ParserSymbolLexems = nullptr;
TLexemList* ParserKeywordLexems = nullptr;
TLexemList* SQLSymbolLexems = nullptr;
TLexemList* SQLKeywordLexems = nullptr;
TClauseList* SQLClauses = nullptr;

namespace {
struct TLexemEntry {
  const char16_t* Key;
  TLexemCode Code;
};
} // namespace

// Sorted once at the end, with the length index built, so that lexers on any
// thread only read it.
static TLexemList* NewLexemTable(std::initializer_list<TLexemEntry> Entries) {
  auto* List = new TLexemList();
  for (const TLexemEntry& E : Entries)
    List->Add(E.Key, E.Code);
  List->Sort();
  List->Indexes();
  return List;
}

void InitializeCRParser() {
  ParserSymbolLexems = NewLexemTable({
      {u"!", lxExclamation},  {u"\"", lxDoubleQuote}, {u"#", lxHash},        {u"$", lxDollar},
      {u"%", lxPercent},      {u"&", lxAmpersand},    {u"'", lxQuote},       {u"(", lxOpen},
      {u")", lxClose},        {u"*", lxStar},         {u"+", lxPlus},        {u",", lxComma},
      {u"-", lxMinus},        {u".", lxDot},          {u"/", lxSlash},       {u":", lxColon},
      {u";", lxSemicolon},    {u"<", lxLess},         {u"=", lxEqual},       {u">", lxGreater},
      {u"?", lxQuestion},     {u"@", lxAt},           {u"[", lxLeftBracket}, {u"\\", lxBackslash},
      {u"]", lxRightBracket}, {u"^", lxCaret},        {u"_", lxUnderscore},  {u"`", lxBackQuote},
  });
  ParserKeywordLexems =
      NewLexemTable({{u"AND", lxBaseAnd}, {u"NOT", lxBaseNot}, {u"OR", lxBaseOr}});
  SQLSymbolLexems = NewLexemTable({
      {u"(", lxOpen},
      {u")", lxClose},
      {u"*", lxStar},
      {u",", lxComma},
      {u".", lxDot},
      {u"/", lxSlash},
      {u":", lxColon},
      {u";", lxSemicolon},
      {u"=", lxEqual},
      {u"?", lxQuestion},
      {u"@", lxAt},
  });
  SQLKeywordLexems = NewLexemTable({
      {u"ALL", lxAll},
      {u"AND", lxAnd},
      {u"AS", lxAs},
      {u"BEGIN", lxBegin},
      {u"BY", lxBy},
      {u"CASE", lxCase},
      {u"COMMIT", lxCommit},
      {u"DELETE", lxDelete},
      {u"DESC", lxDesc},
      {u"DISTINCT", lxDistinct},
      {u"ELSE", lxElse},
      {u"END", lxEnd},
      {u"EXECUTE", lxExecute},
      {u"FETCH", lxFetch},
      {u"FOR", lxFor},
      {u"FROM", lxFrom},
      {u"FULL", lxFull},
      {u"GROUP", lxGroup},
      {u"HAVING", lxHaving},
      {u"INNER", lxInner},
      {u"INSERT", lxInsert},
      {u"INTO", lxInto},
      {u"IS", lxIs},
      {u"JOIN", lxJoin},
      {u"LEFT", lxLeft},
      {u"LIMIT", lxLimit},
      {u"LOCK", lxLock},
      {u"MINUS", lxMinusKeyword},
      {u"NOT", lxNot},
      {u"OFFSET", lxOffset},
      {u"ON", lxOn},
      {u"OR", lxOr},
      {u"ORDER", lxOrder},
      {u"OUTER", lxOuter},
      {u"RELEASE", lxRelease},
      {u"RETURNING", lxReturning},
      {u"RIGHT", lxRight},
      {u"ROLLBACK", lxRollback},
      {u"SAVEPOINT", lxSavepoint},
      {u"SELECT", lxSelect},
      {u"SET", lxSet},
      {u"THEN", lxThen},
      {u"TO", lxTo},
      {u"TRANSACTION", lxTransaction},
      {u"UNION", lxUnion},
      {u"UPDATE", lxUpdate},
      {u"WHEN", lxWhen},
      {u"WHERE", lxWhere},
      {u"WITH", lxWith},
      {u"VALUES", lxValues},
  });
  SQLClauses = new TClauseList();
  for (const int Code :
       {lxWhere, lxGroup, lxHaving, lxUnion, lxSetOperator, lxMinusKeyword, lxOrder})
    SQLClauses->Add(Code);
}

void FinalizeCRParser() {
  delete SQLClauses;
  SQLClauses = nullptr;
  delete SQLKeywordLexems;
  SQLKeywordLexems = nullptr;
  delete SQLSymbolLexems;
  SQLSymbolLexems = nullptr;
  delete ParserKeywordLexems;
  ParserKeywordLexems = nullptr;
  delete ParserSymbolLexems;
  ParserSymbolLexems = nullptr;
}

// ---------------------------------------------------------------------------
// SQL text editors

std::unique_ptr<TSQLParser> CreateSQLParser(TSQLParserClass ParserClass, StringView SQL) {
  TClass Class = ParserClass ? ParserClass : TSQLParser::StaticClass();
  std::unique_ptr<TObject> Obj(Class->Create());
  auto* Parser = dynamic_cast<TSQLParser*>(Obj.get());
  if (!Parser)
    throw EInvalidCast(LoadResString(SInvalidClassTypecast));
  Obj.release();
  std::unique_ptr<TSQLParser> Result(Parser);
  Result->SetText(SQL);
  return Result;
}

// Reads up to the main SELECT: the first at the top level, or the one after
// WITH and its parenthesised queries.
static bool ToMainSelect(TSQLParser& Parser) {
  static const int Starts[] = {lxWith, lxSelect};
  const int Code = Parser.ToLexem(Starts, /*IsNestedQuery=*/false);
  if (Code == lxWith)
    return Parser.ToLexem(lxSelect, /*SkipSubQueries=*/true) == lxSelect;
  return Code == lxSelect;
}

static bool IsBlankOrComment(int Code) {
  return Code == TokenBlank || Code == TokenComment;
}

// 1-based position of the token just read.
static int TokenStart(const TParser& Parser) {
  return static_cast<int>(Parser.TokenPos()) + 1;
}

namespace {
// The tokens of the main SELECT as the extracting editors read them: the
// depth of parentheses, whether the token follows the macro marker, and the
// start of the first token after a clause keyword.
struct TClauseScan {
  TClauseScan(TSQLParser& AParser, StringView AMacroChar)
      : Parser(AParser), MacroChar(AMacroChar) {}

  TSQLParser& Parser;
  StringView MacroChar;
  int Code = TokenEnd;
  String Lexem;
  int Depth = 0;
  bool AfterMacro = false;
  bool Pending = false; // a clause keyword waits for its first token
  int Start = 0;        // 1-based start of that token; 0 before it comes

  // Reads the next token; false at the end.
  bool Next() {
    const bool MacroBefore = Code != TokenEnd && Code != TokenString && Lexem == MacroChar;
    const int64_t PrevEnd = Parser.CurrPos();
    Code = Parser.GetNext(Lexem);
    if (Code == TokenEnd)
      return false;
    // Only a word written right after the marker is a macro name.
    AfterMacro = MacroBefore && Parser.TokenPos() == PrevEnd;
    if (Code == lxOpen)
      ++Depth;
    else if (Code == lxClose)
      --Depth;
    if (Pending && !IsBlankOrComment(Code)) {
      Start = TokenStart(Parser);
      Pending = false;
    }
    return true;
  }
  // Whether the token may be a clause keyword of the main SELECT.
  bool AtTop() const { return Depth == 0 && !AfterMacro; }
  void ClauseFound() {
    Pending = true;
    Start = 0;
  }
};
} // namespace

void ExtractClauseText(StringView SQL, TSQLParserClass ParserClass, bool AOmitComment,
                       int ClauseCode, StringView MacroChar, String& Text) {
  const String Source(SQL);
  Text.clear();
  auto Parser = CreateSQLParser(ParserClass, Source);
  Parser->SetOmitComment(AOmitComment);
  if (!ToMainSelect(*Parser))
    return;
  TClauseScan Scan(*Parser, MacroChar);
  while (Scan.Next()) {
    if (!Scan.AtTop())
      continue;
    if (Scan.Code == ClauseCode) {
      Scan.ClauseFound();
    } else if (Parser->IsClauseLexem(Scan.Code) || Scan.Code == lxSemicolon) {
      Parser->Back();
      break;
    }
  }
  const int64_t End = Parser->CurrPos();
  if (Scan.Start > 0 && End >= Scan.Start)
    Text = Source.substr(static_cast<size_t>(Scan.Start - 1),
                         static_cast<size_t>(End - Scan.Start + 1));
}

void ExtractFromClause(StringView SQL, TSQLParserClass ParserClass, bool AOmitComment,
                       StringView MacroChar, String& Text) {
  ExtractClauseText(SQL, ParserClass, AOmitComment, lxFrom, MacroChar, Text);
}

void ExtractWhereClause(StringView SQL, TSQLParserClass ParserClass, bool AOmitComment,
                        StringView MacroChar, String& Text) {
  ExtractClauseText(SQL, ParserClass, AOmitComment, lxWhere, MacroChar, Text);
}

// The ORDER BY list runs up to a keyword outside parentheses and CASE
// blocks (LIMIT, FOR, ...), or a ";" outside parentheses.
static bool EndsOrderByList(int Code, int Depth, int CaseDepth) {
  return Depth == 0 && ((CaseDepth == 0 && Code >= lxAll && Code != lxCase && Code != lxDesc) ||
                        Code == lxSemicolon);
}

void ExtractOrderByText(StringView SQL, TSQLParserClass ParserClass, String& Text) {
  const String Source(SQL);
  Text.clear();
  auto Parser = CreateSQLParser(ParserClass, Source);
  Parser->SetOmitComment(true);
  if (!ToMainSelect(*Parser) || Parser->ToLexem(lxOrder, /*SkipSubQueries=*/true) != lxOrder)
    return;
  String Lexem;
  if (Parser->GetNext(Lexem) != lxBy)
    return;
  // The list begins at its first token, after any comment between BY and it.
  int Start = 0; // 1-based; 0 before the first token
  int Depth = 0, CaseDepth = 0;
  for (;;) {
    const int Code = Parser->GetNext(Lexem);
    if (Code == TokenEnd)
      break;
    if (EndsOrderByList(Code, Depth, CaseDepth)) {
      Parser->Back();
      break;
    }
    if (Start == 0)
      Start = TokenStart(*Parser);
    if (Code == lxOpen)
      ++Depth;
    else if (Code == lxClose)
      --Depth;
    else if (Code == lxCase)
      ++CaseDepth;
    else if (Code == lxEnd && CaseDepth > 0)
      --CaseDepth;
  }
  const int64_t End = Parser->CurrPos();
  if (Start > 0 && End >= Start)
    Text = Trim(StringView(Source).substr(static_cast<size_t>(Start - 1),
                                          static_cast<size_t>(End - Start + 1)));
}

void PrepareWhereCondition(StringView SQL, String& Condition, TSQLParserClass ParserClass,
                           bool AOmitComment, StringView MacroChar, int& OpenPos, int& EndPos) {
  OpenPos = EndPos = -1;
  auto Parser = CreateSQLParser(ParserClass, SQL);
  Parser->SetOmitComment(AOmitComment);
  if (!ToMainSelect(*Parser))
    return;
  int Prev = TokenEnd, PrevPrev = TokenEnd;
  bool FromSeen = false, WhereSeen = false;
  TClauseScan Scan(*Parser, MacroChar);
  while (Scan.Next()) {
    if (Scan.AtTop()) {
      if (Scan.Code == lxWhere) {
        WhereSeen = true;
        Scan.ClauseFound();
      } else if (Scan.Code == lxFrom) {
        FromSeen = true;
      } else if (FromSeen && Parser->IsClauseLexem(Scan.Code)) {
        break;
      }
    }
    PrevPrev = Prev;
    Prev = Scan.Code;
  }
  const int Code = Scan.Code;
  const int WhereStart = Scan.Start; // 1-based first character of the condition
  const bool Pending = Scan.Pending;
  // The token right before the insertion point; a final ";" stays after it.
  int BeforeEnd = Prev;
  if (Code == TokenEnd && Prev == lxSemicolon) {
    EndPos = static_cast<int>(Parser->PrevPrevPos());
    BeforeEnd = PrevPrev;
  } else {
    EndPos = static_cast<int>(Parser->PrevPos());
  }
  const bool AfterComment = BeforeEnd == TokenComment;
  if (!WhereSeen) {
    Condition = u"\r\nWHERE " + Condition + u" ";
    OpenPos = EndPos + 1;
  } else if (Pending || WhereStart > EndPos) {
    // A WHERE with nothing after it: the condition is all there is.
    Condition = (AfterComment ? u"\r\n" : u" ") + Condition;
    OpenPos = EndPos + 1;
  } else {
    Condition = (AfterComment ? u"\r\n) AND " : u") AND ") + Condition + u" ";
    OpenPos = WhereStart;
  }
}

void AddWhereCondition(StringView SQL, StringView Condition, TSQLParserClass ParserClass,
                       bool AOmitComment, StringView MacroChar, String& Result) {
  const String Source(SQL);
  Result = Source;
  if (Trim(Condition).empty())
    return;
  String Prepared(Condition);
  int OpenPos, EndPos;
  PrepareWhereCondition(Source, Prepared, ParserClass, AOmitComment, MacroChar, OpenPos, EndPos);
  if (OpenPos == -1)
    return;
  Result.insert(static_cast<size_t>(EndPos), Prepared);
  if (OpenPos <= EndPos)
    Result.insert(static_cast<size_t>(OpenPos - 1), u"(");
}

// Whether a character belongs to names and numbers of the dialect.
static bool IsWordChar(TSQLParser& Parser, Char Ch) {
  return Ch == u'$' || Parser.IsLetterChar(Ch) || Parser.IsDigitChar(Ch);
}

// Replaces Count characters from the 0-based From by Text. Where the old
// text was the only thing between two names or words (WHERE(a=1)ORDER), a
// blank keeps them apart.
static void ReplaceRange(TSQLParser& Parser, String& S, int From, int Count, String Text) {
  S.erase(static_cast<size_t>(From), static_cast<size_t>(Count));
  const size_t At = static_cast<size_t>(From);
  const bool LeftWord = At > 0 && IsWordChar(Parser, S[At - 1]);
  const bool RightWord = At < S.size() && IsWordChar(Parser, S[At]);
  if (Text.empty()) {
    if (LeftWord && RightWord)
      S.insert(At, u" ");
    return;
  }
  if (LeftWord && IsWordChar(Parser, Text.front()))
    Text.insert(0, u" ");
  if (RightWord && IsWordChar(Parser, Text.back()))
    Text += u' ';
  S.insert(At, Text);
}

// The depth of parentheses in the replacing editors, never below 0.
static void KeepDepth(int Code, int& Depth) {
  if (Code == lxOpen)
    ++Depth;
  else if (Code == lxClose && Depth > 0)
    --Depth;
}

// What the replacing editors keep after the text they delete, noted token by
// token (blanks are tokens there).
namespace {
struct TTail {
  explicit TTail(const TParser& Parser) : SolidEnd(static_cast<int>(Parser.CurrPos())) {}

  int Start = -1;           // 0-based start of the blanks last read, -1 after a token
  int LastSolid = TokenEnd; // the last token that is no blank or comment
  int SemicolonTail = -1;   // BeforeLast at the last ";"
  int SolidEnd;             // 0-based end of the last token that is no blank or comment

  // Comments count as blanks: text added at the tail goes before them, not
  // into a line comment.
  void Note(int Code, const TParser& Parser) {
    if (IsBlankOrComment(Code)) {
      if (Start < 0)
        Start = static_cast<int>(Parser.PrevPos());
      return;
    }
    if (Code == lxSemicolon)
      SemicolonTail = BeforeLast(Parser);
    LastSolid = Code;
    SolidEnd = static_cast<int>(Parser.CurrPos());
    Start = -1;
  }
  // The count of characters up to the token before the one just read: the
  // start of the blanks before it, or right after the token before it.
  int BeforeLast(const TParser& Parser) const {
    return Start >= 0 ? Start : static_cast<int>(Parser.PrevPos());
  }
  // The same at the end of the text; a final ";" stays, and so does a final
  // comment the lexer omitted.
  int AtEnd() const {
    if (LastSolid == lxSemicolon)
      return SemicolonTail;
    return Start >= 0 ? Start : SolidEnd;
  }
};
} // namespace

void ReplaceWhereCondition(StringView SQL, StringView Condition, TSQLParserClass ParserClass,
                           bool AOmitComment, String& Result) {
  Result = String(SQL);
  auto Parser = CreateSQLParser(ParserClass, Result);
  Parser->SetOmitBlank(false);
  Parser->SetOmitComment(AOmitComment);
  if (!ToMainSelect(*Parser))
    return;
  int Depth = 0, Prev = TokenEnd;
  int WhereStart = 0; // 1-based; 0 without a WHERE
  int WhereEnd = 0;   // 0-based end of the keyword
  bool Pending = false;
  int TailStart = -1; // 0-based: the deletion ends before it
  TTail Tail(*Parser);
  String Lexem;
  for (;;) {
    const int Code = Parser->GetNext(Lexem);
    if (Code == TokenEnd)
      break;
    KeepDepth(Code, Depth);
    if (Depth == 0 && Code != lxWhere && Parser->IsClauseLexem(Code)) {
      TailStart = Tail.BeforeLast(*Parser);
      break;
    }
    if (Pending && !IsBlankOrComment(Code) && !(Depth == 0 && Code == lxSemicolon)) {
      WhereStart = TokenStart(*Parser);
      Pending = false;
    }
    if (Depth == 0 && Code == lxWhere) {
      WhereEnd = static_cast<int>(Parser->CurrPos());
      if (!Condition.empty()) {
        Pending = true;
      } else {
        // The blanks before WHERE go with it.
        WhereStart = (Prev == TokenBlank ? static_cast<int>(Parser->PrevPrevPos())
                                         : static_cast<int>(Parser->PrevPos())) +
                     1;
      }
    }
    Tail.Note(Code, *Parser);
    Prev = Code;
  }
  if (TailStart < 0)
    TailStart = Tail.AtEnd();
  if (Pending) {
    // A WHERE with no condition after it: the new one follows the keyword.
    ReplaceRange(*Parser, Result, WhereEnd, 0, u" " + String(Condition));
  } else if (WhereStart > 0) {
    ReplaceRange(*Parser, Result, WhereStart - 1, std::max(TailStart - WhereStart + 1, 0),
                 String(Condition));
  } else if (!Condition.empty()) {
    String Text = u" WHERE " + String(Condition);
    if (Result.find(u'\r') < static_cast<size_t>(TailStart + 1))
      Text = u"\r\n " + Text;
    ReplaceRange(*Parser, Result, TailStart, 0, Text);
  }
}

void ReplaceOrderBy(StringView SQL, StringView Fields, TSQLParserClass ParserClass,
                    String& Result) {
  String List(Fields);
  std::replace(List.begin(), List.end(), u';', u',');
  Result = String(SQL);
  auto Parser = CreateSQLParser(ParserClass, Result);
  Parser->SetOmitBlank(false);
  Parser->SetOmitComment(true);
  if (!ToMainSelect(*Parser))
    return;
  String Lexem;
  int Depth = 0, Prev = TokenEnd;
  bool Found = false, EmptyList = false;
  int OrderStart = 0; // 1-based: the blanks before ORDER
  int ListStart = 0;  // 1-based: the first token of the list
  int ByEnd = 0;      // 0-based end of BY
  int TailStart = -1; // 0-based: the deletion ends before it
  TTail Tail(*Parser);
  auto NextSolid = [&]() {
    int Code;
    while ((Code = Parser->GetNext(Lexem)) == TokenBlank)
      Tail.Note(Code, *Parser);
    return Code;
  };
  for (;;) {
    const int Code = Parser->GetNext(Lexem);
    if (Code == TokenEnd)
      break;
    KeepDepth(Code, Depth);
    if (Depth == 0 && Code == lxOrder) {
      OrderStart = (Prev == TokenBlank ? static_cast<int>(Parser->PrevPrevPos())
                                       : static_cast<int>(Parser->PrevPos())) +
                   1;
      Tail.Note(Code, *Parser);
      if (NextSolid() != lxBy) {
        Parser->Back(); // read that token again as any other
        Prev = Code;
        continue;
      }
      Found = true;
      Tail.Note(lxBy, *Parser);
      ByEnd = static_cast<int>(Parser->CurrPos());
      int CaseDepth = 0;
      for (bool First = true;; First = false) {
        const int Item = NextSolid();
        const bool Ends = Item == TokenEnd || EndsOrderByList(Item, Depth, CaseDepth);
        if (First) {
          EmptyList = Ends;
          ListStart = TokenStart(*Parser);
        }
        if (Item == TokenEnd)
          break;
        if (Ends) {
          TailStart = Tail.BeforeLast(*Parser);
          break;
        }
        KeepDepth(Item, Depth);
        if (Item == lxCase)
          ++CaseDepth;
        else if (Item == lxEnd && CaseDepth > 0)
          --CaseDepth;
        Tail.Note(Item, *Parser);
      }
      break;
    }
    if (Depth == 0 && Parser->CompareClauseLexems(Code, lxOrder) > 0) {
      TailStart = Tail.BeforeLast(*Parser);
      break;
    }
    Tail.Note(Code, *Parser);
    Prev = Code;
  }
  if (TailStart < 0)
    TailStart = Tail.AtEnd();
  if (Found) {
    if (List.empty()) {
      const int Last = EmptyList ? ByEnd : TailStart;
      ReplaceRange(*Parser, Result, OrderStart - 1, Last - OrderStart + 1, String());
    } else if (EmptyList) {
      // ORDER BY with no list after it: the new list follows the keywords.
      ReplaceRange(*Parser, Result, ByEnd, 0, u" " + List);
    } else {
      ReplaceRange(*Parser, Result, ListStart - 1, std::max(TailStart - ListStart + 1, 0), List);
    }
  } else if (!List.empty()) {
    String Text = u" ORDER BY " + List;
    if (Result.find(u'\r') < static_cast<size_t>(TailStart + 1))
      Text = u"\r\n " + Text;
    ReplaceRange(*Parser, Result, TailStart, 0, Text);
  }
}

} // namespace renovo
