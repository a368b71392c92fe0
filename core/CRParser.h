// core/CRParser.h - the lexer under every text analysis of the library (SQL
// statements, scripts, filter expressions), the generic SQL dialect with its
// lexeme tables, and routines that read or rewrite the clauses of a SELECT.
#pragma once

#include "core/CRTypes.h"
#include "rtl/Lists.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace renovo {

// The lexer met a character no lexeme of the dialect begins with.
RENOVO_DECLARE_EXCEPTION(EParserError, Exception)

class Encoding;
class TStream;

// Token codes: one code space for every dialect. Table codes are 1 and above:
// 1 to 28 the one-character symbols, 29 to 31 the base keywords, 100 and above
// SQL keywords, 1000 and above dialect keywords.
inline constexpr int TokenEnd = 0;
inline constexpr int TokenSymbol = -102;  // a symbol character that starts no table symbol
inline constexpr int TokenIdent = -103;   // a name that is no keyword, or a quoted name
inline constexpr int TokenNumber = -105;  // an unsigned number
inline constexpr int TokenString = -106;  // a quoted string of any kind
inline constexpr int TokenBlank = -107;   // blanks and line breaks (when not omitted)
inline constexpr int TokenComment = -108; // a block or inline comment (when not omitted)

// The table codes: every code the lexeme and clause tables of this unit hold,
// and the names the lexer's users test against. Gaps in the SQL keywords are
// left for dialects (the Oracle dialect gives 107 to "DECLARE").
enum TLexemCode : int {
  // The one-character symbols, in character order.
  lxExclamation = 1, // !
  lxDoubleQuote,     // "
  lxHash,            // #
  lxDollar,          // $
  lxPercent,         // %
  lxAmpersand,       // &
  lxQuote,           // '
  lxOpen,            // (
  lxClose,           // )
  lxStar,            // *
  lxPlus,            // +
  lxComma,           // ,
  lxMinus,           // -
  lxDot,             // .
  lxSlash,           // /
  lxColon,           // :
  lxSemicolon,       // ;
  lxLess,            // <
  lxEqual,           // =
  lxGreater,         // >
  lxQuestion,        // ?
  lxAt,              // @
  lxLeftBracket,     // [
  lxBackslash,       // backslash
  lxRightBracket,    // ]
  lxCaret,           // ^
  lxUnderscore,      // _
  lxBackQuote,       // `
  // The base keywords of every lexer; the SQL dialect replaces them.
  lxBaseAnd = 29,
  lxBaseNot,
  lxBaseOr,
  // The keywords of the SQL dialect.
  lxAll = 100,
  lxAnd = 101,
  lxAs = 102,
  lxBegin = 103,
  lxBy = 104,
  lxCase = 105,
  lxCommit = 106,
  lxDelete = 108,
  lxDesc = 109,
  lxDistinct = 110,
  lxElse = 111,
  lxEnd = 112,
  lxExecute = 113,
  lxFetch = 114,
  lxFor = 115,
  lxFrom = 116,
  lxFull = 117,
  lxGroup = 118,
  lxHaving = 119,
  lxInner = 120,
  lxInsert = 121,
  lxSetOperator = 122, // a clause slot with no keyword here: a dialect's set operator
  lxInto = 123,
  lxIs = 124,
  lxJoin = 125,
  lxLeft = 126,
  lxLimit = 127,
  lxLock = 128,
  lxMinusKeyword = 129, // MINUS; lxMinus is the symbol
  lxNot = 130,
  lxOffset = 131,
  lxOn = 132,
  lxOr = 134,
  lxOrder = 135,
  lxOuter = 137,
  lxRelease = 142,
  lxReturning = 143,
  lxRight = 144,
  lxRollback = 145,
  lxSavepoint = 146,
  lxSelect = 147,
  lxSet = 148,
  lxThen = 149,
  lxTo = 150,
  lxTransaction = 151,
  lxUnion = 152,
  lxUpdate = 153,
  lxWhen = 154,
  lxWhere = 155,
  lxWith = 156,
  lxValues = 157,
  // Dialect keywords take codes from here up.
  lxFirstDialectCode = 1000,
};

// A lexeme table: lexeme text (the key, stored in upper case) to token code.
// The lexer searches it by length and bisection, so it must be sorted. The
// index by length is built on first use and dropped by every change of the
// list; the shared tables have it built before any lexer runs, so readers
// on several threads never build it.
class TLexemList : public TIntValueStringList {
  RENOVO_CLASS(TLexemList)
public:
  TLexemList();
  ~TLexemList() override;

  // Entry i holds the item indexes, in item order, of the keys of exactly i
  // characters (nil for lengths no key has, and for 0).
  TCRObjectList* Indexes();
  // The length of the longest key.
  int MaxLength() {
    if (!FIndexes)
      BuildIndexes();
    return FMaxLength;
  }
  // Entry Len of the index; nil when no key has Len characters.
  TList* GetIndex(int Len);
  // The item whose key equals the Len characters at Text with a to z taken
  // upper-cased (code units compared otherwise), or -1.
  int FindLexem(const Char* Text, int Len);
  // The same item itself, or nil; valid until the list changes.
  [[gnu::always_inline]] const TIntValueItem* FindLexemItem(const Char* Text, int Len) {
    const int I = FindInBucket(Text, Len);
    return I < 0 ? nullptr : FBuckets[static_cast<size_t>(Len)].Items[static_cast<size_t>(I)];
  }

protected:
  void Changed() override;

private:
  void BuildIndexes();
  void ClearIndexes();

  // The keys of one length in the form the bisection reads, kept beside the
  // index of lists: the keys' characters side by side, ordered by them, with
  // the keys' items and item indexes; and for each ASCII first character the
  // range of keys that begin with it, which turns most names away at once
  // and leaves the bisection a few keys.
  struct TBucket {
    std::vector<Char> Keys;
    std::vector<int> Indexes;
    std::vector<const TIntValueItem*> Items;
    int FirstLo[128] = {};
    int FirstHi[128] = {};
    // For keys of up to WordChars characters: each key's characters packed
    // by PackWords, Words per key, so a name is compared with a key whole.
    std::vector<uint64_t> Packed;
  };
  // Characters a packed key holds: 4 code units to a 64-bit word, 2 words.
  static constexpr int WordChars = 8;
  // The Len characters at Text (2 <= Len <= WordChars), a to z upper-cased,
  // character K in bits 16 K up of the words, the rest zero; false when one
  // is from 128 up (UpCase leaves those, but the packed form cannot tell
  // them apart).
  [[gnu::always_inline]] static bool PackWords(const Char* Text, int Len, uint64_t (&W)[2]) {
    // The words are made in two scalars and stored once at the end: made in
    // W itself, they were folded as one 16-byte vector loaded from the two
    // 8-byte stores just made, a load the stores cannot forward, which
    // stalled every keyword look-up.
    uint64_t W0 = 0, W1 = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Whole loads, none past the name: the second one overlaps the first
      // and drops the characters the first holds.
      if (Len >= 4) {
        std::memcpy(&W0, Text, 8);
        if (Len > 4) {
          std::memcpy(&W1, Text + Len - 4, 8);
          W1 >>= 16 * (8 - Len);
        }
      } else {
        uint32_t Two;
        std::memcpy(&Two, Text, 4);
        W0 = Two | (Len == 3 ? static_cast<uint64_t>(Text[2]) << 32 : 0);
      }
    } else {
      for (int K = 0; K < Len; ++K)
        (K < 4 ? W0 : W1) |= static_cast<uint64_t>(Text[K]) << (16 * (K & 3));
    }
    constexpr uint64_t Lanes = 0x0001000100010001u;
    if ((W0 | W1) & (0xFF80 * Lanes))
      return false;
    // Every lane below 128: a lane from "a" to "z" loses 0x20. Adding 0x1F
    // sets a lane's bit 7 from "a" up, adding 0x05 from "{" up; no carry
    // leaves a lane.
    const auto UpCased = [](uint64_t X) {
      const uint64_t Lower = (X + 0x1F * Lanes) & ~(X + 0x05 * Lanes) & (0x80 * Lanes);
      return X - (Lower >> 2);
    };
    W[0] = UpCased(W0);
    W[1] = UpCased(W1);
    return true;
  }

  // The place of the key in the bucket of Len characters, or -1.
  [[gnu::always_inline]] int FindInBucket(const Char* Text, int Len) {
    if (!FIndexes)
      BuildIndexes();
    if (Len <= 0 || Len > FMaxLength)
      return -1;
    const TBucket& B = FBuckets[static_cast<size_t>(Len)];
    const Char First = UpCase(Text[0]);
    if (First >= 128)
      return Bisect(B, Text, Len, 0, static_cast<int>(B.Items.size()) - 1, 0);
    const int Lo = B.FirstLo[First], Hi = B.FirstHi[First];
    if (Lo >= Hi)
      return -1;
    if (Len == 1)
      return Lo;
    uint64_t W[2];
    if (Len > WordChars || !PackWords(Text, Len, W))
      return Bisect(B, Text, Len, Lo, Hi - 1, 1);
    // The keys that begin with the name's first letter are few.
    const uint64_t* Key = B.Packed.data() + static_cast<size_t>(Lo) * 2;
    for (int I = Lo; I < Hi; ++I, Key += 2)
      if (Key[0] == W[0] && Key[1] == W[1])
        return I;
    return -1;
  }
  static int Bisect(const TBucket& B, const Char* Text, int Len, int Lo, int Hi, int From);

  std::unique_ptr<TCRObjectList> FIndexes; // of TList, owned; nil until built
  std::vector<TBucket> FBuckets;
  int FMaxLength = 0;
};

// Integer codes in a ranked order (the clauses of a statement).
class TClauseList : public TList {
  RENOVO_CLASS(TClauseList)
public:
  TClauseList() = default;
  ~TClauseList() override;

  int Get(int Index) const;
  void Put(int Index, int Code);
  int Add(int Code);
  // -1 when absent.
  int IndexOf(int Code) const;
  int Items(int Index) const { return Get(Index); }
};

// One token as a lexer read it: its code as the lexer made it (an identifier
// before the keyword lookup), where it begins and ends and where its text
// lies (internal, 1-based positions), and the table item of a symbol.
struct TTokenRecord {
  int Code;
  int Start;
  int End;
  int LexemPos;
  int LexemLength;
  const TIntValueItem* Symbol;
};

// What decides how a lexer cuts a text into tokens: two lexers that agree
// on all of it read the same tokens in the same text.
struct TLexSettings {
  TClass Class = nullptr;
  TLexemList* Symbols = nullptr;
  String CommentBegin;
  String CommentEnd;
  Char DecSeparator = 0;
  bool QuotedString = false;
  bool OmitInlineComment = false;
  bool AlternativeQuoting = false;
  bool DollarQuoting = false;
  bool operator==(const TLexSettings&) const = default;
};

// A text with the tokens a lexer read in it, comments included, so that a
// second reader of the same text with the same settings takes the tokens
// instead of lexing again. Blanks are not kept: what lies between two tokens
// is one blank. Complete once the lexer reached the text's end.
struct TLexedText {
  String Text;
  std::vector<TTokenRecord> Tokens;
  TLexSettings Settings;
  bool Complete = false;
  void Clear() {
    Text.clear();
    Tokens.clear();
    Complete = false;
  }
};

// A piece of a text (0-based, End after its last character) replaced by Text.
struct TTextEdit {
  int64_t Start;
  int64_t End;
  StringView Text;
};

// Reads a string, or a slice of a stream decoded block by block, and returns
// one token at a time as a code and a text, keeping absolute positions, lines
// and columns. A dialect is a subclass that overrides the character classes,
// quotes, comment markers and tables. Positions returned are 0-based and
// absolute; lines and columns are 0-based; all count UTF-16 code units.
//
// A base constructor reaches only its own InitParser, so a class that
// overrides InitParser calls it again at the end of each of its constructors.
// The answers of the character-class operations for codes below 128, and
// the first character of CommentBegin, are read once per lexer, at its first
// scan after InitParser; a dialect whose answers change later, or that
// changes FCommentBegin itself afterwards, calls CharClassesChanged.
//
// In stream mode the lexer holds the current block (at most 65536 bytes of
// input) and the earlier blocks the current scan spans. It reads from the
// stream's position when created, at most the slice's size; a stream that
// runs dry before ends the text there. The stream is the caller's.
// One thread at a time.
class TParser : public TObject {
  RENOVO_CLASS(TParser)
public:
  // Over an empty text (for creation through the class reference; SetText
  // gives the text).
  TParser();
  explicit TParser(StringView Text);
  // A slice from the stream's position to its end.
  TParser(TStream* Stream, ::renovo::Encoding* AEncoding);
  // ASize bytes from the stream's position (-1: to its end); a nil encoding
  // means Encoding::Default().
  TParser(TStream* Stream, int64_t ASize, ::renovo::Encoding* AEncoding);
  ~TParser() override;
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;

  // Character classes of the dialect.
  virtual bool IsSymbolChar(Char Ch);
  virtual bool IsLetterChar(Char Ch);
  virtual bool IsDigitChar(Char Ch);
  virtual bool IsStringQuoteChar(Char Ch);
  virtual bool IsIdentQuoteChar(Char Ch);
  // Whether an inline comment starts at internal position APos, whose
  // character is Ch.
  virtual bool IsInlineComment(Char Ch, int APos);

  // nil in text mode.
  TStream* GetStream() const { return FStream; }
  // Replaces the text and goes to its start; a lexer over a stream turns to
  // text mode.
  void SetText(StringView Text);
  // SetText, and when Lexed holds this very text read with this lexer's
  // settings, the next scans take its tokens instead of lexing (Back and
  // ToBegin work on them; lines are not counted).
  void SetText(StringView Text, const TLexedText* Lexed);
  // Goes to the start; from now until the next SetText, TakeText or
  // SetStream every token read but a blank goes into Target, comments too
  // when they are omitted (a token read again after Back is kept once);
  // Target->Complete when the scans reach the end. Text mode only. Target's
  // text and settings are set here.
  void RecordTokens(TLexedText* Target);
  // The settings that decide how this lexer cuts a text.
  TLexSettings LexSettings() const;
  // Result becomes Source's text with Edits applied (in order, apart) and,
  // when Source is complete and was read with this lexer's settings, its
  // tokens: Source's tokens, moved, away from the edits; lexed anew around
  // each edit until the lexing meets Source's tokens again. The lexer is
  // left over Result's text. Result may not be Source.
  void EditLexedText(const TLexedText& Source, std::span<const TTextEdit> Edits,
                     TLexedText& Result);
  // SetText without a copy: the lexer keeps Text's buffer.
  void TakeText(String&& Text);
  // Reads the stream from its position to its end (a nil encoding means
  // Encoding::Default()) and goes to its start; the settings stay.
  void SetStream(TStream* Stream, ::renovo::Encoding* AEncoding);
  // Back to the start: positions, lines and the token. In stream mode the
  // blocks read so far are dropped and the text goes on from where the
  // stream stands, at position 0.
  virtual void ToBegin();
  // Reads the next token: sets Token and Lexem and returns the code. Raises
  // EParserError SUnknownSymbol (the character's code and the character)
  // for a character of no class, leaving the position on it.
  int GetNextToken();
  // GetNextToken, handing out the token's text.
  virtual int GetNext(String& ALexem);
  // Rereads the last token on the next call (one step only; Token and Lexem
  // keep the last token).
  void Back();
  // Reads up to a token of Code (then returns Code) or the end (0). With
  // SkipSubQueries only a token outside parentheses opened since counts.
  int ToLexem(int Code, bool SkipSubQueries = false);
  // Reads up to a token outside parentheses whose code is in Codes (returned)
  // or the end (0); with IsNestedQuery a ")" closing more than was opened
  // ends the search with 9.
  int ToLexem(std::span<const int> Codes, bool IsNestedQuery);
  // Searches a token whose text is ALexem (a to z in any case) without
  // changing Token and Lexem; the position ends after it. Strings, blanks and
  // comments never match.
  bool ToLexem(StringView ALexem);
  // True for the codes of the one-character symbols, 1 to 28.
  bool IsSymbolCode(int Code) const { return Code >= lxExclamation && Code <= lxBackQuote; }
  // The first symbol of the table with the code, or empty.
  String GetSymbolByCode(int Code) const;

  // 0-based absolute positions: of the next character; where the last scan
  // started (right after the token before it); where the scan before started;
  // and where the last token's own text began (after skipped blanks and
  // comments).
  int64_t CurrPos() const { return Pos + Offset - 1; }
  int64_t PrevPos() const { return OldPos + Offset - 1; }
  int64_t PrevPrevPos() const { return OldOldPos - 1; }
  int64_t TokenPos() const { return FTokenStart + Offset - 1; }
  int64_t CurrLine() const { return FCurrLine; }
  int64_t PrevLine() const { return FPrevLine; }
  int64_t CurrCol() const { return Pos - FCurrBegLine; }
  int64_t PrevCol() const { return OldPos - FPrevBegLine; }

  int Token() const { return FToken; }
  // The text of the last token: as written, or the table's key for a symbol
  // and (with Uppered) a keyword. Copied out of the source on first request.
  const String& Lexem() const {
    if (FLexemFrom != lfText)
      MaterializeLexem();
    return FLexem;
  }
  ::renovo::Encoding* Encoding() const { return FEncoding; }
  int64_t StartStreamPosition() const { return FStartStreamPosition; }

  bool OmitBlank() const { return FOmitBlank; }
  void SetOmitBlank(bool Value) {
    FOmitBlank = Value;
    UpdatePlainScan();
  }
  bool OmitComment() const { return FOmitComment; }
  void SetOmitComment(bool Value) { FOmitComment = Value; }
  bool OmitInlineComment() const { return FOmitInlineComment; }
  void SetOmitInlineComment(bool Value) { FOmitInlineComment = Value; }
  bool Uppered() const { return FUppered; }
  void SetUppered(bool Value) { FUppered = Value; }
  bool QuotedString() const { return FQuotedString; }
  void SetQuotedString(bool Value) { FQuotedString = Value; }
  bool AdvancedStringParsing() const { return FAdvancedStringParsing; }
  void SetAdvancedStringParsing(bool Value) { FAdvancedStringParsing = Value; }
  Char DecSeparator() const { return FDecSeparator; }
  void SetDecSeparator(Char Value) { FDecSeparator = Value; }
  const String& CommentBegin() const { return FCommentBegin; }
  void SetCommentBegin(StringView Value) {
    FCommentBegin = Value;
    CharClassesChanged();
  }
  const String& CommentEnd() const { return FCommentEnd; }
  void SetCommentEnd(StringView Value) { FCommentEnd = Value; }
  bool OmitKeywords() const { return FOmitKeywords; }
  void SetOmitKeywords(bool Value) { FOmitKeywords = Value; }
  // Stream mode, UTF-8 (by the encoding, or the ANSI page 65001): bytes that
  // are not well-formed UTF-8 raise EParserError SInvalidUtf8Stream when
  // their block is read, instead of reading as U+FFFD. Off by default.
  bool StrictEncoding() const { return FStrictEncoding; }
  void SetStrictEncoding(bool Value) { FStrictEncoding = Value; }
  // The tables in use: shared, never owned by the lexer; a table does not
  // change while a lexer reads with it.
  TLexemList* SymbolLexems() const { return FSymbolLexems; }
  void SetSymbolLexems(TLexemList* Value) { FSymbolLexems = Value; }
  TLexemList* KeywordLexems() const { return FKeywordLexems; }
  void SetKeywordLexems(TLexemList* Value) { FKeywordLexems = Value; }

protected:
  // The defaults: base tables, "/*" and "*/", the process decimal separator,
  // OmitBlank and Uppered on, every other flag off; then ToBegin.
  virtual void InitParser();
  // Moves Pos to the next Ch, or to TextLength + 1, counting line breaks.
  virtual void SkipQuotedCountLines(Char Ch);
  // As SkipQuotedCountLines; counts lines only with AdvancedStringParsing
  // or in stream mode. An override leaves Pos on the closing quote, or at
  // TextLength + 1 when there is none.
  virtual void SkipQuoted(Char Ch);

  // Makes the next scan read the character classes again.
  void CharClassesChanged() {
    FCharClassesReady = false;
    UpdatePlainScan();
  }

  // The character at an internal position; #0 beyond TextLength. In stream
  // mode reads blocks as needed.
  [[gnu::always_inline]] Char GetCharAt(int Index) {
    const unsigned I = static_cast<unsigned>(Index - FBlockOffset);
    if (I < static_cast<unsigned>(FBlockSize))
      return FBlockData[I];
    return GetCharAtSlow(Index);
  }
  // The characters of the current block from internal position APos on: their
  // count, with P on the first; 0 when APos lies outside the block.
  int BlockCharsAt(int APos, const Char*& P) const {
    const unsigned I = static_cast<unsigned>(APos - FBlockOffset);
    if (I >= static_cast<unsigned>(FBlockSize)) {
      P = FBlockData;
      return 0;
    }
    P = FBlockData + I;
    return FBlockSize - static_cast<int>(I);
  }
  // How many characters of the current block from internal position APos on
  // pass Keep, stopping at the first that does not or at the block's end.
  template <class TKeep>
  [[gnu::always_inline]] int BlockRun(int APos, TKeep Keep) const {
    const Char* P;
    const int N = BlockCharsAt(APos, P);
    int I = 0;
    while (I < N && Keep(P[I]))
      ++I;
    return I;
  }
  // BlockRun for a Keep that turns #0 away: the terminating #0 of the
  // block's string ends the run at the block's end, so the loop counts
  // nothing.
  template <class TKeep>
  [[gnu::always_inline]] int BlockRunToZero(int APos, TKeep Keep) const {
    const Char* P;
    if (BlockCharsAt(APos, P) == 0)
      return 0;
    const Char* Q = P;
    while (Keep(*Q))
      ++Q;
    return static_cast<int>(Q - P);
  }
  // Whether an internal position lies in the current block.
  bool InBlock(int APos) const {
    return static_cast<unsigned>(APos - FBlockOffset) < static_cast<unsigned>(FBlockSize);
  }
  // The character at an internal position before the current block.
  Char GetStoredChar(int Index) const;
  // Reads the next block of the slice; false when the text has ended.
  bool ReadNextBlock();
  // StrictEncoding: raises for the first ill-formed UTF-8 in the Count bytes
  // of a block read from stream offset BlockStart.
  void CheckUtf8Block(const uint8_t* Buffer, int Count, int64_t BlockStart) const;
  // Count characters from an internal position.
  String CopyText(int APos, int Count) const;
  // Characters of the slice for a count of its bytes.
  int64_t StreamSizeToTextLength(int64_t Size) const;
  // The item of List whose key matches Len characters at internal position
  // APos (a to z in any case), or -1.
  int FindLexemIndex(int APos, int Len, TLexemList* List);
  // The same item itself, or nil.
  [[gnu::always_inline]] const TIntValueItem* FindLexemItem(int APos, int Len, TLexemList* List) {
    const int Rel = APos - FBlockOffset;
    if (List && Len > 0 && Rel >= 0 && Rel + Len <= FBlockSize)
      return List->FindLexemItem(FBlockData + Rel, Len);
    return FindLexemItemSlow(APos, Len, List);
  }

  // Internal positions are 1-based; in stream mode they are rebased when
  // stored blocks are dropped, and Offset counts the characters dropped.
  int Pos = 1;           // of the next character
  int OldPos = 1;        // where the last scan started
  int64_t OldOldPos = 1; // absolute, 1-based: where the scan before started
  int TextLength = 0;    // last valid internal position
  int64_t StreamLength = 0;
  int64_t Offset = 0;

  bool FOmitComment = false;
  bool FOmitInlineComment = false;
  bool FUppered = true;
  bool FQuotedString = false;
  bool FAdvancedStringParsing = false;
  bool FAlternativeQuoting = false; // q'[...]' strings
  bool FDollarQuoting = false;      // $tag$...$tag$ strings
  bool FOmitKeywords = false;
  bool FStrictEncoding = false;
  Char FDecSeparator = u'.';
  String FCommentBegin;
  String FCommentEnd;
  TLexemList* FSymbolLexems = nullptr; // shared tables, owned by their unit
  TLexemList* FKeywordLexems = nullptr;

  String FCurrentBlock; // the whole text, or the block being read
  int FBlockOffset = 1; // internal position of its first character
  int FBlockSize = 0;   // its characters
  // Earlier blocks still in reach, oldest first.
  std::vector<String> FStoredBlocks;
  String FSpareBlock; // a dropped block's buffer, for the next block to read

private:
  enum : unsigned {
    ccLetter = 1,
    ccDigit = 2,
    ccIdentPart = 4, // letter, digit or "$"
    ccSymbol = 8,
    ccStringQuote = 16,
    ccIdentQuote = 32,
    ccBlank = 64,
    ccCommentStart = 128, // may start an inline or a block comment
    ccWide = 256,         // from 128 up: the dialect's operations tell
  };
  // The class of a character below 128; ccWide for any other.
  unsigned ClassOf(Char Ch) const { return Ch < 128 ? FCharClass[Ch] : unsigned(ccWide); }

  void Init();
  void AttachStream(TStream* Stream, int64_t ASize, ::renovo::Encoding* AEncoding);
  void BuildCharClasses();
  bool IsLetter(Char Ch) { return Ch < 128 ? (FCharClass[Ch] & ccLetter) : IsLetterChar(Ch); }
  bool IsDigit(Char Ch) { return Ch < 128 ? (FCharClass[Ch] & ccDigit) : IsDigitChar(Ch); }
  bool IsIdentPart(Char Ch) {
    return Ch < 128 ? (FCharClass[Ch] & ccIdentPart) : (IsLetterChar(Ch) || IsDigitChar(Ch));
  }
  bool IsSymbol(Char Ch) { return Ch < 128 ? (FCharClass[Ch] & ccSymbol) : IsSymbolChar(Ch); }
  bool IsStringQuote(Char Ch) {
    return Ch < 128 ? (FCharClass[Ch] & ccStringQuote) : IsStringQuoteChar(Ch);
  }
  bool IsIdentQuote(Char Ch) {
    return Ch < 128 ? (FCharClass[Ch] & ccIdentQuote) : IsIdentQuoteChar(Ch);
  }

  // Moves Pos over the characters that pass Keep (which turns #0 away when
  // FZeroEndsNames), across blocks, up to the text's end.
  template <class TKeep>
  [[gnu::always_inline]] void SkipRun(TKeep Keep) {
    for (;;) {
      Pos += FZeroEndsNames ? BlockRunToZero(Pos, Keep) : BlockRun(Pos, Keep);
      // A run that stops in the block stops on a character Keep turns away.
      if (InBlock(Pos))
        break;
      const Char C = GetCharAt(Pos);
      if (Pos > TextLength || !Keep(C))
        break;
      ++Pos;
    }
  }
  const TIntValueItem* FindLexemItemSlow(int APos, int Len, TLexemList* List);
  const Char* LexemChars(int APos, int Len, int MaxLen, String& Probe);
  Char GetCharAtSlow(int Index);
  void EndTextHere();
  void DropStoredBlocks();
  // Counts the line break that the character Ch at APos makes, if any: LF,
  // or CR not followed by LF.
  void CountLineBreak(Char Ch, int APos) {
    if (Ch == u'\n' || (Ch == u'\r' && GetCharAt(APos + 1) != u'\n')) {
      ++FCurrLine;
      FCurrBegLine = APos + 1;
    }
  }
  bool TextAt(int APos, const String& S);
  [[gnu::always_inline]] inline int LexNextToken();
  // The next token of the replayed tokens, as LexNextToken reads it.
  int ReplayNextToken();
  // The next token: replayed, or lexed (and recorded while recording).
  [[gnu::always_inline]] inline int NextToken();
  // GetNextToken the whole way: NextToken, then the token as callers get it.
  [[gnu::noinline]] int LexAndFinishToken();
  // The token is the keyword Item; its key is the source text with its
  // ASCII letters upper-cased, as the lookup matched it.
  void TakeKeyword(const TIntValueItem* Item) {
    RENOVO_ASSERT_MSG(Item->Value >= 1, "table code below 1");
    FToken = Item->Value;
    if (FUppered) {
      FLexemKey = &Item->Key;
      FLexemFrom = lfKey;
    }
  }
  void Record(int Code, int Start, int End, int LexemPos, int LexemLength);

  void SkipBlanks();
  bool LexComment(Char Ch);
  int LexOther(Char Ch);
  int LexBlockComment();
  int LexQuoted(Char Quote, bool Ident);
  int LexQString(int Start);
  int LexDollarString();
  [[gnu::always_inline]] inline int LexSymbol(Char Ch);
  void LexLongerSymbol(TLexemList* Table, const TIntValueItem*& Best, int& BestLen);
  [[noreturn]] void RaiseUnknownSymbol(Char Ch);
  void SetLexem(int Start, int Length) {
    FLexemPos = Start;
    FLexemLength = Length;
  }
  void MaterializeLexem() const;
  void AssignLexem(String& Target) const;
  bool DesiredLexemMatches(int Code);

  // The token's text is copied out only when asked for: until then it is a
  // stretch of the source, or a table's key.
  enum : uint8_t { lfText, lfSource, lfKey };
  int FToken = TokenBlank;
  mutable String FLexem;
  mutable uint8_t FLexemFrom = lfText;
  int FTokenTextPos = -1; // lfSource: internal start and length
  int FTokenTextLength = 0;
  const String* FLexemKey = nullptr;       // lfKey
  ::renovo::Encoding* FEncoding = nullptr; // shared instance, not owned
  TStream* FStream = nullptr;              // the caller's; nil in text mode
  int64_t FStartStreamPosition = 0;
  int64_t FStreamSize = 0;      // bytes of the slice
  int64_t FStreamBytesLeft = 0; // bytes of the slice not read yet
  uint32_t FCodePage = 0;       // the stream's code page; 0 for UTF-16
  TBytes FTmpBuffer;
  const Char* FBlockData = nullptr; // FCurrentBlock's characters

  int64_t FCurrLine = 0;
  int64_t FPrevLine = 0;
  int FCurrBegLine = 1; // internal position of the first character of the line
  int FPrevBegLine = 1;
  int FLexemPos = -1; // the token's text: internal start (-1 none) and length
  int FLexemLength = 0;
  int FTokenStart = 1;                        // internal position of the token's first character
  const TIntValueItem* FSymbolItem = nullptr; // the table item of a symbol token

  String FDesiredLexem;
  bool FDesiredLexemFound = false;

  // The tokens replayed (not owned), the next one and the one the last scan
  // began with; the recording target (not owned).
  const TLexedText* FReplay = nullptr;
  size_t FReplayAt = 0;
  size_t FReplayOld = 0;
  TLexedText* FRecord = nullptr;

  bool FCharClassesReady = false;
  uint8_t FCharClass[128] = {};
  bool FWideCommentStart = true; // a character from 128 up may start a comment
  bool FZeroEndsNames = true;    // #0 is no part of a name (nor of a number)
  bool FPlainQuoted = false;     // SkipQuoted is this class's own
  bool FOmitBlank = true;        // set through SetOmitBlank, which keeps FPlainScan
  // Whether GetNextToken may read the next token off the block itself: no
  // tokens replayed or recorded, no block stored before the current one, the
  // character classes built, blanks omitted, #0 no part of a name; one test
  // instead of six on every token. Whatever changes one of them calls
  // UpdatePlainScan.
  bool FPlainScan = false;
  void UpdatePlainScan() {
    FPlainScan = !FReplay && !FRecord && FBlockOffset == 1 && FCharClassesReady && FOmitBlank &&
                 FZeroEndsNames;
  }
  // The classes that may start a comment: ccCommentStart, with ccWide when
  // FWideCommentStart.
  unsigned FCommentStartClasses = ccCommentStart | ccWide;
};

// The generic SQL dialect: double-quoted names, single-quoted strings, "--"
// comments, the SQL symbol and keyword tables and the clause ranking.
class TSQLParser : public TParser {
  RENOVO_CLASS(TSQLParser)
public:
  TSQLParser();
  explicit TSQLParser(StringView Text);
  TSQLParser(TStream* Stream, ::renovo::Encoding* AEncoding);
  TSQLParser(TStream* Stream, int64_t ASize, ::renovo::Encoding* AEncoding);
  ~TSQLParser() override;

  bool IsLetterChar(Char Ch) override;
  bool IsStringQuoteChar(Char Ch) override;
  bool IsIdentQuoteChar(Char Ch) override;
  bool IsInlineComment(Char Ch, int APos) override;

  // Hooks of the macro and statement analysis of the access layer.
  virtual bool IsMacroAllowed(int Code);
  virtual bool IsSelectModifier(int Code);
  virtual bool IsNumericMacroNameAllowed();
  virtual bool IsFunctionOrConst(StringView UpperedName);
  virtual bool IsQuasiColumn(StringView UpperedName);

  // Whether Code is in the clause table.
  bool IsClauseLexem(int Code) const;
  // -2 when either code is no clause; else -1, 0 or 1 as Code1 ranks before,
  // with or after Code2.
  int CompareClauseLexems(int Code1, int Code2) const;

protected:
  void InitParser() override;

  TClauseList* FClauses = nullptr; // shared, owned by its unit
};

// A dialect's lexer class, created through the reference and given its text
// with SetText.
using TSQLParserClass = TClass;

// A lexer of ParserClass (nil: TSQLParser) over SQL; EInvalidCast for a
// class that is no TSQLParser.
std::unique_ptr<TSQLParser> CreateSQLParser(TSQLParserClass ParserClass, StringView SQL);

// The shared tables, built by the core library's Initialize and freed by its
// Finalize; read-only in between.
extern TLexemList* ParserSymbolLexems;
extern TLexemList* ParserKeywordLexems;
extern TLexemList* SQLSymbolLexems;
extern TLexemList* SQLKeywordLexems;
extern TClauseList* SQLClauses;

void InitializeCRParser();
void FinalizeCRParser();

// ---------------------------------------------------------------------------
// SQL text editors. They work on the top level of the first SELECT of the
// text (after WITH and its queries); a text without one comes back unchanged
// and extractions give an empty text. ParserClass names the dialect (nil: the
// generic one). MacroChar is the macro marker: a word written right after it
// is a macro name, not a clause. A clause's text begins at its first token
// after the keywords, wherever blanks, line breaks or comments put it.

// The text of the clause ClauseCode up to the next clause of the dialect or
// the ";" that ends the statement.
void ExtractClauseText(StringView SQL, TSQLParserClass ParserClass, bool AOmitComment,
                       int ClauseCode, StringView MacroChar, String& Text);
void ExtractFromClause(StringView SQL, TSQLParserClass ParserClass, bool AOmitComment,
                       StringView MacroChar, String& Text);
void ExtractWhereClause(StringView SQL, TSQLParserClass ParserClass, bool AOmitComment,
                        StringView MacroChar, String& Text);
// The ORDER BY list, trimmed: up to a keyword outside parentheses and CASE
// blocks (LIMIT, FOR, a clause ...) or the ";" that ends the statement.
void ExtractOrderByText(StringView SQL, TSQLParserClass ParserClass, String& Text);
// Where a condition goes: EndPos counts the characters before the insertion
// point, OpenPos is the 1-based place of the "(" that wraps an existing
// condition (beyond EndPos when there is none to wrap), and Condition is
// turned into the text to insert. Both positions are -1 without a SELECT.
void PrepareWhereCondition(StringView SQL, String& Condition, TSQLParserClass ParserClass,
                           bool AOmitComment, StringView MacroChar, int& OpenPos, int& EndPos);
// The SQL with Condition joined to its WHERE clause by AND (the old condition
// in parentheses), or with a new WHERE clause; unchanged for a blank Condition.
void AddWhereCondition(StringView SQL, StringView Condition, TSQLParserClass ParserClass,
                       bool AOmitComment, StringView MacroChar, String& Result);
// The SQL with the WHERE condition replaced, or the WHERE clause removed for
// an empty Condition.
void ReplaceWhereCondition(StringView SQL, StringView Condition, TSQLParserClass ParserClass,
                           bool AOmitComment, String& Result);
// The SQL with the ORDER BY list replaced by Fields (";" taken for ","), or the
// ORDER BY clause removed for empty Fields.
void ReplaceOrderBy(StringView SQL, StringView Fields, TSQLParserClass ParserClass, String& Result);

} // namespace renovo
