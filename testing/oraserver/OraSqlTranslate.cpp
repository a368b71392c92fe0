// testing/oraserver/OraSqlTranslate.cpp - Oracle SQL to SQLite SQL.
//
// The text is cut into tokens (words, numbers, quoted text, quoted names,
// binds, punctuation, blanks and comments); the rewrites look at neighbouring
// tokens with blanks skipped, and the result is the tokens joined again.
#include "testing/oraserver/OraSqlTranslate.h"

#include "testing/oraserver/OraCompare.h"
#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/OraWireValues.h"
#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace renovo::oraserver {

using TToken = TSqlToken;

// Where token K of Tokens stands in their text: the end for K past the last.
static size_t TokenPlace(const std::vector<TToken>& Tokens, size_t K) {
  if (K < Tokens.size())
    return Tokens[K].Offset;
  return Tokens.empty() ? 0 : Tokens.back().Offset + Tokens.back().Text.size();
}

// A parse error at token K (see TokenPlace) of the text TranslateSql
// translates, which places it in the text it was given.
[[noreturn]] static void FailAt(const std::vector<TToken>& Tokens, size_t K, int Number,
                                std::string_view Detail) {
  ThrowOra(Number, Detail, {}, TokenPlace(Tokens, K));
}

// The character classes of the tokenizer, ASCII as the "C" locale the
// server runs in has them, tested without a library call: each statement is
// cut into tokens several times on its way to SQLite. A character's classes
// are looked up in a table, one load where a chain of comparisons would run
// for every character of every word.
enum : uint8_t { ccAlnum = 1, ccWord = 2, ccBlank = 4, ccLower = 8 };

static constexpr std::array<uint8_t, 256> CharClasses = [] {
  std::array<uint8_t, 256> Classes{};
  for (int C = 0; C < 256; ++C) {
    if (C >= 'a' && C <= 'z')
      Classes[C] = ccAlnum | ccWord | ccLower;
    else if ((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z'))
      Classes[C] = ccAlnum | ccWord;
    else if (C == '_' || C == '$' || C == '#' || C >= 0x80)
      Classes[C] = ccWord;
    else if (C == ' ' || (C >= '\t' && C <= '\r'))
      Classes[C] = ccBlank;
  }
  return Classes;
}();

static bool IsBlankChar(char C) {
  return (CharClasses[static_cast<unsigned char>(C)] & ccBlank) != 0;
}

static bool IsDigitChar(char C) {
  return C >= '0' && C <= '9';
}

static bool IsAlnumChar(char C) {
  return (CharClasses[static_cast<unsigned char>(C)] & ccAlnum) != 0;
}

static bool IsWordChar(char C) {
  return (CharClasses[static_cast<unsigned char>(C)] & ccWord) != 0;
}

static char UpperChar(char C) {
  return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

static std::string ToUpper(std::string S) {
  for (char& C : S)
    C = UpperChar(C);
  return S;
}

// Whether Sql holds Word (upper case) in any case, anywhere (also inside a
// longer word or a literal). The rewrites that need a word or a character
// look for it first: most statements hold nothing a rewrite takes, and
// finding that out in the text spares cutting it into tokens once more.
static bool HoldsNoCase(std::string_view Sql, std::string_view Word) {
  for (size_t P = 0; P + Word.size() <= Sql.size(); ++P) {
    size_t K = 0;
    while (K < Word.size() && UpperChar(Sql[P + K]) == Word[K])
      ++K;
    if (K == Word.size())
      return true;
  }
  return false;
}

// The end of the quoted text or name that starts at Start with its quote
// (a doubled quote stands for one); throws for an unterminated one.
static size_t QuotedEnd(std::string_view Sql, size_t Start) {
  const char Quote = Sql[Start];
  size_t P = Start + 1;
  for (;;) {
    if (P >= Sql.size())
      ThrowOra(Quote == '\'' ? 1756 : 1740,
               Quote == '\'' ? "quoted string not properly terminated"
                             : "missing double quote in identifier",
               Sql, Start);
    if (Sql[P] == Quote) {
      if (P + 1 < Sql.size() && Sql[P + 1] == Quote) {
        P += 2;
        continue;
      }
      return P + 1;
    }
    ++P;
  }
}

// Blanks: whether blanks and comments are tokens too (a caller that skips
// them spares making about half of a text's tokens).
static std::vector<TToken> Tokenize(std::string_view Sql, bool Blanks = true) {
  std::vector<TToken> Tokens;
  // Room for the most tokens short statements cut into (one in two
  // characters with the blanks, one in four without), so that the list seldom
  // grows: each growth moves every token made so far. The four over cover
  // the end-of-file tokens the PL/SQL interpreter appends. A long text (a
  // large literal, a script) grows past the cap instead of reserving room
  // for tokens it mostly does not have. The room is a power of two, so that
  // texts of about one length (the blocks a client sends, their numbers
  // growing by a digit now and then) ask for one size, and each list takes
  // the place a list before it freed instead of fresh pages.
  constexpr size_t MostReserved = size_t(1) << 16;
  Tokens.reserve(std::bit_ceil(std::min(Sql.size() / (Blanks ? 2 : 4) + 4, MostReserved)));
  // A token of the text from Start to End, made in its place at the end of
  // the list. Its strings are empty, so appending fills them: a shorter path
  // than assigning, which first checks whether its text overlaps its own.
  auto Add = [&Tokens, Sql](TSqlTokenKind Kind, size_t Start, size_t End) -> TToken& {
    TToken& T = Tokens.emplace_back();
    T.Kind = Kind;
    T.Text.append(Sql.data() + Start, End - Start);
    T.Offset = Start;
    return T;
  };
  auto AddBlank = [&Tokens, Blanks](size_t Start) {
    if (Blanks) {
      TToken& T = Tokens.emplace_back();
      T.Kind = tkBlank;
      T.Text.push_back(' ');
      T.Offset = Start;
    }
  };
  size_t P = 0;
  while (P < Sql.size()) {
    const char C = Sql[P];
    const size_t Start = P;
    // The characters that may begin a blank, a comment, a literal or a bind
    // go their own ways; the rest begin a number, a word or punctuation. One
    // jump on the character, where a chain of tests ran for each token.
    switch (C) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      while (P < Sql.size() && IsBlankChar(Sql[P]))
        ++P;
      AddBlank(Start);
      continue;
    case '-':
      if (P + 1 < Sql.size() && Sql[P + 1] == '-') {
        while (P < Sql.size() && Sql[P] != '\n')
          ++P;
        AddBlank(Start);
        continue;
      }
      break;
    case '/':
      if (P + 1 < Sql.size() && Sql[P + 1] == '*') {
        const size_t End = Sql.find("*/", P + 2);
        P = End == std::string_view::npos ? Sql.size() : End + 2;
        AddBlank(Start);
        continue;
      }
      break;
    case 'q':
    case 'Q':
    case 'n':
    case 'N':
      if (P + 1 < Sql.size() &&
          (Sql[P + 1] == '\'' ||
           ((C == 'n' || C == 'N') && P + 2 < Sql.size() &&
            (Sql[P + 1] == 'q' || Sql[P + 1] == 'Q') && Sql[P + 2] == '\''))) {
        // N'text', and q'Xtext X' with its own delimiter (a bracket closes
        // with its partner): strings kept as written (StandardString
        // rewrites them).
        size_t Q = P + 1;
        if (Sql[Q] != '\'')
          ++Q;
        if (Sql[Q - 1] != 'q' && Sql[Q - 1] != 'Q') {
          P = QuotedEnd(Sql, Q);
        } else {
          if (Q + 1 >= Sql.size())
            ThrowOra(1756, "quoted string not properly terminated", Sql, Q);
          const char Open = Sql[Q + 1];
          const char Close = Open == '('   ? ')'
                             : Open == '[' ? ']'
                             : Open == '{' ? '}'
                             : Open == '<' ? '>'
                                           : Open;
          const size_t End = Sql.find(std::string{Close, '\''}, Q + 2);
          if (End == std::string_view::npos)
            ThrowOra(1756, "quoted string not properly terminated", Sql, Q);
          P = End + 2;
        }
        Add(tkString, Start, P);
        continue;
      }
      break;
    case '\'':
    case '"':
      P = QuotedEnd(Sql, P);
      Add(C == '\'' ? tkString : tkName, Start, P);
      continue;
    case ':':
      if (P + 1 < Sql.size() && Sql[P + 1] == '"') {
        // A quoted bind name keeps its case: :"name".
        const size_t End = Sql.find('"', P + 2);
        if (End == std::string_view::npos)
          ThrowOra(1740, "missing double quote in identifier");
        P = End + 1;
        TToken& T = Add(tkBind, Start, P);
        T.Upper.append(T.Text);
        continue;
      }
      if (P + 1 < Sql.size() && (IsWordChar(Sql[P + 1]) || IsBlankChar(Sql[P + 1]))) {
        // A bind; Oracle also takes blanks between the colon and the name.
        // A colon before no name is punctuation (below).
        size_t Name = P + 1;
        while (Name < Sql.size() && IsBlankChar(Sql[Name]))
          ++Name;
        if (Name < Sql.size() && (IsWordChar(Sql[Name]) || Sql[Name] == '"')) {
          if (Sql[Name] == '"') {
            const size_t End = Sql.find('"', Name + 1);
            if (End == std::string_view::npos)
              ThrowOra(1740, "missing double quote in identifier");
            P = End + 1;
          } else {
            P = Name;
            while (P < Sql.size() && IsWordChar(Sql[P]))
              ++P;
          }
          TToken& T = Add(tkBind, Start, P);
          T.Upper.push_back(':');
          T.Upper.append(Sql.data() + Name, P - Name);
          if (Sql[Name] != '"')
            for (char& X : T.Upper)
              X = UpperChar(X);
          continue;
        }
      }
      break;
    default:
      break;
    }
    // A number, a word or punctuation: most tokens. Made at one place below,
    // so that the compiler writes that making in line, which it did not
    // while each way called Add.
    TSqlTokenKind Kind = tkPunct;
    uint8_t Classes = 0; // of a word's characters, or'ed together
    if (IsDigitChar(C) || (C == '.' && P + 1 < Sql.size() && IsDigitChar(Sql[P + 1]))) {
      // Digits, one decimal point (not the first of PL/SQL's range "..": in
      // 1..n the 1 ends there), an exponent with its sign (1E+30), letters
      // (a BINARY_DOUBLE's 1.5d; other letters make an invalid number).
      bool Point = false;
      while (P < Sql.size()) {
        const char D = Sql[P];
        if (IsAlnumChar(D)) {
          if ((D == 'E' || D == 'e') && P + 2 < Sql.size() &&
              (Sql[P + 1] == '+' || Sql[P + 1] == '-') && IsDigitChar(Sql[P + 2]))
            ++P;
        } else if (D != '.' || Point || (P + 1 < Sql.size() && Sql[P + 1] == '.')) {
          break;
        } else {
          Point = true;
        }
        ++P;
      }
      Kind = tkNumber;
    } else if (IsWordChar(C)) {
      while (P < Sql.size() && IsWordChar(Sql[P]))
        Classes |= CharClasses[static_cast<unsigned char>(Sql[P++])];
      Kind = tkWord;
    } else {
      ++P;
      if (C == ':' && P < Sql.size() && Sql[P] == '=')
        ++P;
      else if (C == '|' && P < Sql.size() && Sql[P] == '|')
        ++P;
    }
    TToken& T = Add(Kind, Start, P);
    // Upper is a word's Text with its letters in upper case: words already
    // in upper case (most keywords) skip that loop.
    if (Kind == tkWord) {
      T.Upper.append(T.Text);
      if (Classes & ccLower)
        for (char& X : T.Upper)
          X = UpperChar(X);
    }
    // Without blanks, the ones after a token are passed over here, which
    // spares a turn of the loop for about every other token of a text.
    if (!Blanks)
      while (P < Sql.size() && IsBlankChar(Sql[P]))
        ++P;
  }
  return Tokens;
}

// Appends the text of the next token to Out, the text of the tokens before
// it. A text the translation put in place of another may meet its neighbour
// where the written ones did not meet: a literal right after a literal, or
// after the word q, n or nq, would read back as one token ('a''b', q'..',
// n'..', the quote of the second taken into the first or cut off from its
// partner). A blank between keeps them two.
static void AppendTokenText(std::string& Out, std::string_view Text) {
  if (!Text.empty() && Text[0] == '\'' && !Out.empty()) {
    size_t Word = Out.size();
    while (Word > 0 && IsWordChar(Out[Word - 1]))
      --Word;
    // The word before (not a bind's name) opens a literal: q, n or nq.
    const std::string_view Before = std::string_view(Out).substr(Word);
    const bool Opens =
        (Word == 0 || Out[Word - 1] != ':') &&
        ((Before.size() == 1 && std::strchr("qQnN", Before[0])) ||
         (Before.size() == 2 && UpperChar(Before[0]) == 'N' && UpperChar(Before[1]) == 'Q'));
    if (Out.back() == '\'' || Opens)
      Out += ' ';
  }
  Out += Text;
}

// Tokens of Text into Tokens; false for a text that does not tokenize (an
// unclosed quote), which the callers that only look at a text pass over.
static bool TryTokenize(std::string_view Text, std::vector<TToken>& Tokens) {
  try {
    Tokens = Tokenize(Text);
  } catch (const EOraReply&) {
    return false;
  }
  return true;
}

std::vector<TSqlToken> TokenizeSql(std::string_view Sql) {
  return Tokenize(Sql);
}

std::vector<TSqlToken> TokenizeSqlSolid(std::string_view Sql) {
  return Tokenize(Sql, false);
}

static std::string MangleName(const std::string& Quoted);

size_t PositionInText(std::string_view From, size_t At, std::string_view Into) {
  std::vector<TToken> Was, Is;
  if (!TryTokenize(From, Was) || !TryTokenize(Into, Is))
    return EOraReply::Nowhere;
  // A quoted name may stand in one text as SQLite has it.
  auto Same = [](const TToken& A, const TToken& B) {
    return A.Kind == B.Kind &&
           (A.Kind == tkWord ? A.Upper == B.Upper
            : A.Kind == tkName
                ? A.Text == B.Text || A.Text == MangleName(B.Text) || MangleName(A.Text) == B.Text
                : A.Text == B.Text);
  };
  size_t K = 0;
  while (K < Was.size() && (Was[K].Kind == tkBlank || Was[K].Offset + Was[K].Text.size() <= At))
    ++K;
  if (K == Was.size()) // the end, past the last token
    return Into.size();
  size_t Before = 0;
  for (size_t I = 0; I < K; ++I)
    Before += Same(Was[I], Was[K]);
  size_t First = EOraReply::Nowhere;
  for (const TToken& T : Is) {
    if (!Same(T, Was[K]))
      continue;
    if (First == EOraReply::Nowhere)
      First = T.Offset;
    if (Before-- == 0)
      return T.Offset;
  }
  return First;
}

size_t NamePosition(std::string_view Sql, std::string_view Name) {
  std::vector<TToken> Tokens;
  if (!TryTokenize(Sql, Tokens))
    return EOraReply::Nowhere;
  Tokens.erase(std::remove_if(Tokens.begin(), Tokens.end(),
                              [](const TToken& T) { return T.Kind == tkBlank; }),
               Tokens.end());
  const std::string_view Last = Name.substr(Name.rfind('.') + 1);
  auto Named = [&](const TToken& T) {
    const std::string_view Text = T.Kind == tkName
                                      ? std::string_view(T.Text).substr(1, T.Text.size() - 2)
                                      : std::string_view(T.Upper);
    return (T.Kind == tkWord || T.Kind == tkName) && Text.size() == Last.size() &&
           std::equal(Text.begin(), Text.end(), Last.begin(),
                      [](char A, char B) { return UpperChar(A) == UpperChar(B); });
  };
  for (size_t K = 0; K < Tokens.size(); ++K) {
    if (!Named(Tokens[K]))
      continue;
    while (K >= 2 && Tokens[K - 1].Kind == tkPunct && Tokens[K - 1].Text == "." &&
           (Tokens[K - 2].Kind == tkWord || Tokens[K - 2].Kind == tkName))
      K -= 2; // its qualifiers lead it
    return Tokens[K].Offset;
  }
  return EOraReply::Nowhere;
}

void MoveError(EOraReply& E, std::string_view From, std::string_view Into) {
  if (E.Position() == EOraReply::Nowhere || (!E.Source().empty() && E.Source() != From))
    return;
  if (From == Into)
    E.Place(Into, E.Position());
  else
    E.Place(Into, PositionInText(From, E.Position(), Into));
}

size_t CharacterCount(std::string_view Text) {
  size_t Count = 0;
  for (char C : Text)
    Count += (static_cast<uint8_t>(C) & 0xC0) != 0x80; // a character's first byte
  return Count;
}

std::string StandardString(const std::string& Literal) {
  if (Literal.empty() || Literal[0] == '\'')
    return Literal;
  const size_t Q = Literal.find('\'');
  if (Literal[Q - 1] != 'q' && Literal[Q - 1] != 'Q')
    return Literal.substr(Q); // N'text'
  const std::string Inner = Literal.substr(Q + 2, Literal.size() - Q - 4);
  return SqlQuote(Inner);
}

std::string BindName(const TSqlToken& T) {
  const std::string N = T.Upper.substr(1); // the colon and blanks dropped
  return N.size() > 1 && N[0] == '"' ? N.substr(1, N.size() - 2) : N;
}

// Index of the next token that is not blank, from I on; Tokens.size() when none.
static size_t NextSolid(const std::vector<TToken>& Tokens, size_t I) {
  while (I < Tokens.size() && Tokens[I].Kind == tkBlank)
    ++I;
  return I;
}

// Index of the previous token that is not blank, before I; Tokens.size() when none.
static size_t PrevSolid(const std::vector<TToken>& Tokens, size_t I) {
  while (I > 0)
    if (Tokens[--I].Kind != tkBlank)
      return I;
  return Tokens.size();
}

// The word or punctuation as a view: a literal's length is known where it
// is written, and the lengths tell most tokens apart.
static bool IsWord(const std::vector<TToken>& Tokens, size_t I, std::string_view Upper) {
  return I < Tokens.size() && Tokens[I].Kind == tkWord &&
         std::string_view(Tokens[I].Upper) == Upper;
}

static bool IsPunct(const std::vector<TToken>& Tokens, size_t I, std::string_view Text) {
  return I < Tokens.size() && Tokens[I].Kind == tkPunct && std::string_view(Tokens[I].Text) == Text;
}

// The solid tokens around [From, To): the first and one past the last.
static void Trim(const std::vector<TToken>& Tokens, size_t& From, size_t& To) {
  From = NextSolid(Tokens, From);
  while (To > From && Tokens[To - 1].Kind == tkBlank)
    --To;
}

// The items of [From, To) split at the commas of depth 0, trimmed.
static std::vector<std::pair<size_t, size_t>> CommaItems(const std::vector<TToken>& Tokens,
                                                         size_t From, size_t To) {
  std::vector<std::pair<size_t, size_t>> Items;
  int Depth = 0;
  size_t Start = From;
  for (size_t K = From; K <= To; ++K) {
    if (K == To || (Depth == 0 && IsPunct(Tokens, K, ","))) {
      size_t A = Start, B = K;
      Trim(Tokens, A, B);
      Items.push_back({A, B});
      Start = K + 1;
      continue;
    }
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")"))
      --Depth;
  }
  return Items;
}

// The index of the ")" that closes the "(" at Open; Tokens.size() when none.
static size_t CloseOf(const std::vector<TToken>& Tokens, size_t Open) {
  int Depth = 0;
  for (size_t K = Open; K < Tokens.size(); ++K) {
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")") && --Depth == 0)
      return K;
  }
  return Tokens.size();
}

// The index of the FROM of the query at level 0 of [From, End); End when none.
static size_t TopFrom(const std::vector<TToken>& Tokens, size_t From, size_t End) {
  int Depth = 0;
  for (size_t I = From; I < End; ++I) {
    if (IsPunct(Tokens, I, "("))
      ++Depth;
    else if (IsPunct(Tokens, I, ")"))
      --Depth;
    else if (Depth == 0 && IsWord(Tokens, I, "FROM"))
      return I;
  }
  return End;
}

// ClassifySql over Tokens; Sure is false when the words it looked at reach
// the last token (which a cut text may have cut) or past it.
static TSqlKind ClassifyTokens(const std::vector<TToken>& Tokens, bool& Sure) {
  Sure = true;
  const auto Look = [&](size_t I) {
    if (I + 1 >= Tokens.size())
      Sure = false;
    return I;
  };
  size_t I = Look(NextSolid(Tokens, 0));
  while (IsPunct(Tokens, I, "("))
    I = Look(NextSolid(Tokens, I + 1));
  if (I >= Tokens.size() || Tokens[I].Kind != tkWord)
    return skDdl;
  const std::string& W = Tokens[I].Upper;
  if (W == "SELECT" || W == "WITH")
    return skQuery;
  if (W == "INSERT" || W == "UPDATE" || W == "DELETE" || W == "MERGE")
    return skDml;
  if (W == "BEGIN" || W == "DECLARE" || W == "CALL")
    return skPlSql;
  if (W == "COMMIT")
    return skCommit;
  if (W == "SAVEPOINT")
    return skSavepoint;
  if (W == "ROLLBACK") {
    size_t To = Look(NextSolid(Tokens, I + 1));
    if (IsWord(Tokens, To, "WORK"))
      To = Look(NextSolid(Tokens, To + 1));
    if (IsWord(Tokens, To, "TO"))
      return skSavepoint;
  }
  if (W == "ROLLBACK")
    return skRollback;
  if (W == "SET" || (W == "ALTER" && IsWord(Tokens, Look(NextSolid(Tokens, I + 1)), "SESSION")))
    return skSession;
  return skDdl;
}

TSqlKind ClassifySql(std::string_view Sql) {
  // The first words decide: a long text (a block of many statements) is cut
  // into tokens as far as they need, the whole of it only when a cut
  // leaves them open.
  for (size_t Length = 256; Length < Sql.size(); Length *= 8) {
    std::vector<TToken> Tokens;
    if (!TryTokenize(Sql.substr(0, Length), Tokens))
      continue; // cut inside a quote
    bool Sure = false;
    const TSqlKind Kind = ClassifyTokens(Tokens, Sure);
    if (Sure)
      return Kind;
  }
  bool Sure = false;
  return ClassifyTokens(Tokenize(Sql), Sure);
}

std::string NormalizeSql(std::string_view Sql) {
  const std::vector<TToken> Tokens = Tokenize(Sql);
  std::string Out;
  bool PendingBlank = false, LastPunct = true;
  for (const TToken& T : Tokens) {
    if (T.Kind == tkBlank) {
      PendingBlank = true;
      continue;
    }
    const bool Punct = T.Kind == tkPunct;
    if (PendingBlank && !Punct && !LastPunct)
      Out.push_back(' ');
    PendingBlank = false;
    LastPunct = Punct;
    Out += T.Kind == tkWord || T.Kind == tkBind ? T.Upper : T.Text;
  }
  while (!Out.empty() && (Out.back() == ';' || Out.back() == ' '))
    Out.pop_back();
  return Out;
}

namespace {

struct TClockColumn {
  const char* Name; // the pseudo-column, upper case
  const char* Type;
  const char* Now; // SQLite's expression of the current time in the stored form
};

} // namespace

static const TClockColumn ClockColumns[] = {
    {"SYSDATE", "DATE", "strftime('%Y-%m-%d %H:%M:%S','now')"},
    {"SYSTIMESTAMP", "TIMESTAMP WITH TIME ZONE",
     "strftime('%Y-%m-%d %H:%M:%f','now') || '000 +00:00'"},
    {"CURRENT_DATE", "DATE", "strftime('%Y-%m-%d %H:%M:%S','now')"},
    {"CURRENT_TIMESTAMP", "TIMESTAMP WITH TIME ZONE",
     "strftime('%Y-%m-%d %H:%M:%f','now') || '000 +00:00'"},
    {"LOCALTIMESTAMP", "TIMESTAMP", "strftime('%Y-%m-%d %H:%M:%f','now') || '000'"},
};

// Pseudo-columns of the session Oracle has and SQLite lacks.
struct TPseudoColumn {
  const char* Name;
  const char* Replacement;
};
static const TPseudoColumn PseudoColumns[] = {
    {"USER", "orauser()"},
    {"UID", "orauid()"},
    {"SESSIONTIMEZONE", "'+00:00'"},
    {"DBTIMEZONE", "'+00:00'"},
    {"ROWNUM", "oranum(row_number() OVER ())"},
    {"ROWID", "ora_rowid(_rowid_)"},
};

static const TPseudoColumn* FindPseudoColumn(std::string_view Upper) {
  for (const TPseudoColumn& P : PseudoColumns)
    if (Upper == P.Name)
      return &P;
  return nullptr;
}

static const TClockColumn* FindClockColumn(std::string_view Upper) {
  for (const TClockColumn& C : ClockColumns)
    if (Upper == C.Name)
      return &C;
  return nullptr;
}

static std::string ClockColumnName(const TClockColumn& C) {
  std::string Name = C.Name;
  for (char& Ch : Name)
    Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
  return "\"" + Name + "\"";
}

// A scalar subquery: SQLite reports the declared type of the column it reads.
static std::string ClockRead(const TClockColumn& C) {
  return "(SELECT " + ClockColumnName(C) + " FROM temp." + std::string(ClockTable) + ")";
}

std::string ClockCreateSql() {
  std::string Sql = "CREATE TEMP TABLE " + std::string(ClockTable) + " (";
  for (const TClockColumn& C : ClockColumns)
    Sql += std::string(&C == ClockColumns ? "" : ", ") + ClockColumnName(C) + " " + C.Type;
  return Sql + "); INSERT INTO temp." + std::string(ClockTable) + " DEFAULT VALUES";
}

std::string ClockSetSql() {
  std::string Sql = "UPDATE temp." + std::string(ClockTable) + " SET ";
  for (const TClockColumn& C : ClockColumns)
    Sql += std::string(&C == ClockColumns ? "" : ", ") + ClockColumnName(C) + " = " + C.Now;
  return Sql;
}

std::string OracleColumnName(const std::string& SqliteName) {
  for (const TClockColumn& C : ClockColumns)
    if (SqliteName == ClockRead(C))
      return C.Name;
  for (const TPseudoColumn& P : PseudoColumns)
    if (SqliteName == P.Replacement)
      return P.Name;
  if (SqliteName.rfind("ora_rowid(", 0) == 0)
    return "ROWID";
  // A number literal, marked in SQLite's text (see ValueMark), by its value
  // where the text as written is not at hand (a column of a subquery).
  if (SqliteName.size() > 3 && SqliteName[0] == '\'' && SqliteName[1] == ValueMark &&
      SqliteName.back() == '\'') {
    TDecimal D;
    if (ParseMarkedNumber(std::string_view(SqliteName).substr(1, SqliteName.size() - 2), D))
      return DecimalText(D);
  }
  return SqliteName.find('~') == std::string::npos ? ToUpper(SqliteName) : OracleName(SqliteName);
}

std::string OracleName(const std::string& SqliteName) {
  std::string Out;
  for (size_t I = 0; I < SqliteName.size(); ++I) {
    if (SqliteName[I] == '~' && I + 1 < SqliteName.size())
      ++I;
    Out.push_back(SqliteName[I]);
  }
  return Out;
}

// DATE '...' and TIMESTAMP '...' in the stored form: a TIMESTAMP literal's
// fraction has nine digits, and the zone it names (TIMESTAMP WITH TIME
// ZONE) follows.
static std::string DateLiteral(const std::string& Quoted, bool Date) {
  const std::string Given = Quoted.substr(1, Quoted.size() - 2);
  std::string Inner = Given;
  int Offset = 0;
  if (!Date && SplitZone(Inner, Offset) && Inner.size() > 10)
    return "'" + StampAs(NormalizeDateTime(Inner) + ZoneText(Offset), {9, tzKeep}) + "'";
  return "'" + StampAs(Given, {Date ? -1 : 9, tzNone}) + "'";
}

// ---------------------------------------------------------------------------
// Operator rewrites on the translated text. SQLite's || gives NULL for a NULL
// operand, its / divides integers as integers and gives NULL for a zero
// divisor, its + and - know no dates, and its arithmetic is binary floating
// point where Oracle's NUMBER arithmetic is decimal; so these operators
// become functions of the test server (see OraFunctions.cpp) where
// their operands are primaries: a literal, a bind, a (qualified) name, a
// function call or a parenthesised expression. Where an operand is anything
// else (an operator of other precedence beside it) the operator stays as it is.

static bool IsSolid(const TToken& T) {
  return T.Kind != tkBlank && !T.Text.empty();
}

static size_t NextReal(const std::vector<TToken>& Tokens, size_t I) {
  while (I < Tokens.size() && !IsSolid(Tokens[I]))
    ++I;
  return I;
}

static size_t PrevReal(const std::vector<TToken>& Tokens, size_t I) {
  while (I > 0)
    if (IsSolid(Tokens[--I]))
      return I;
  return Tokens.size();
}

static bool IsKeyword(std::string_view Upper) {
  static const char* const Words[] = {
      "SELECT", "FROM",   "WHERE",     "AND",       "OR",     "NOT",   "END",      "THEN",
      "ELSE",   "WHEN",   "CASE",      "AS",        "ON",     "BY",    "IN",       "IS",
      "LIKE",   "ESCAPE", "BETWEEN",   "VALUES",    "SET",    "INTO",  "DISTINCT", "ALL",
      "UNION",  "EXCEPT", "INTERSECT", "RETURNING", "HAVING", "GROUP", "ORDER",    "WITH",
      "ASC",    "DESC",   "NULLS",     "EXISTS",    "PRIOR",  "USING", "JOIN",     "LIMIT"};
  for (const char* W : Words)
    if (Upper == W)
      return true;
  return false;
}

// Oracle SQL's reserved words, which name no bind unless quoted.
static bool IsSqlReservedWord(std::string_view Upper) {
  static const char* const Words[] = {
      "ACCESS",    "ADD",     "ALL",        "ALTER",      "AND",        "ANY",       "AS",
      "ASC",       "AUDIT",   "BETWEEN",    "BY",         "CHAR",       "CHECK",     "CLUSTER",
      "COLUMN",    "COMMENT", "COMPRESS",   "CONNECT",    "CREATE",     "CURRENT",   "DATE",
      "DECIMAL",   "DEFAULT", "DELETE",     "DESC",       "DISTINCT",   "DROP",      "ELSE",
      "EXCLUSIVE", "EXISTS",  "FILE",       "FLOAT",      "FOR",        "FROM",      "GRANT",
      "GROUP",     "HAVING",  "IDENTIFIED", "IMMEDIATE",  "IN",         "INCREMENT", "INDEX",
      "INITIAL",   "INSERT",  "INTEGER",    "INTERSECT",  "INTO",       "IS",        "LEVEL",
      "LIKE",      "LOCK",    "LONG",       "MAXEXTENTS", "MINUS",      "MLSLABEL",  "MODE",
      "MODIFY",    "NOAUDIT", "NOCOMPRESS", "NOT",        "NOWAIT",     "NULL",      "NUMBER",
      "OF",        "OFFLINE", "ON",         "ONLINE",     "OPTION",     "OR",        "ORDER",
      "PCTFREE",   "PRIOR",   "PUBLIC",     "RAW",        "RENAME",     "RESOURCE",  "REVOKE",
      "ROW",       "ROWID",   "ROWNUM",     "ROWS",       "SELECT",     "SESSION",   "SET",
      "SHARE",     "SIZE",    "SMALLINT",   "START",      "SUCCESSFUL", "SYNONYM",   "SYSDATE",
      "TABLE",     "THEN",    "TO",         "TRIGGER",    "UID",        "UNION",     "UNIQUE",
      "UPDATE",    "USER",    "VALIDATE",   "VALUES",     "VARCHAR",    "VARCHAR2",  "VIEW",
      "WHENEVER",  "WHERE",   "WITH"};
  return std::find(std::begin(Words), std::end(Words), Upper) != std::end(Words);
}

static bool IsPunctAt(const std::vector<TToken>& Tokens, size_t I, std::string_view Text) {
  return I < Tokens.size() && Tokens[I].Kind == tkPunct && std::string_view(Tokens[I].Text) == Text;
}

// The token after the primary that starts at I (a solid token), or npos.
static size_t PrimaryEnd(const std::vector<TToken>& Tokens, size_t I) {
  if (I >= Tokens.size())
    return std::string::npos;
  const TToken& T = Tokens[I];
  if (T.Kind == tkPunct && T.Text == "(") {
    int Depth = 0;
    for (size_t K = I; K < Tokens.size(); ++K) {
      if (IsPunctAt(Tokens, K, "("))
        ++Depth;
      else if (IsPunctAt(Tokens, K, ")") && --Depth == 0)
        return K + 1;
    }
    return std::string::npos;
  }
  if (T.Kind == tkPunct && T.Text == "?") // ?N: a numbered parameter
    return I + 1 < Tokens.size() && Tokens[I + 1].Kind == tkNumber ? I + 2 : I + 1;
  if (T.Kind == tkWord && T.Upper == "CASE") { // CASE ... END
    int Depth = 0;
    for (size_t K = I; K < Tokens.size(); ++K) {
      if (Tokens[K].Kind == tkWord && Tokens[K].Upper == "CASE")
        ++Depth;
      else if (Tokens[K].Kind == tkWord && Tokens[K].Upper == "END" && --Depth == 0)
        return K + 1;
    }
    return std::string::npos;
  }
  if (T.Kind == tkString || T.Kind == tkNumber || T.Kind == tkBind)
    return I + 1;
  if (T.Kind == tkWord && T.Upper == "X") {
    const size_t N = I + 1;
    if (N < Tokens.size() && Tokens[N].Kind == tkString)
      return N + 1;
  }
  if (T.Kind == tkName || (T.Kind == tkWord && !IsKeyword(T.Upper))) {
    size_t End = I + 1;
    size_t N = NextReal(Tokens, End);
    while (IsPunctAt(Tokens, N, ".")) {
      const size_t M = NextReal(Tokens, N + 1);
      if (M >= Tokens.size() || (Tokens[M].Kind != tkWord && Tokens[M].Kind != tkName))
        return std::string::npos;
      End = M + 1;
      N = NextReal(Tokens, End);
    }
    if (IsPunctAt(Tokens, N, "("))
      return PrimaryEnd(Tokens, N);
    return End;
  }
  return std::string::npos;
}

// The first token of the primary that ends with token I (a solid token), or npos.
static size_t PrimaryStart(const std::vector<TToken>& Tokens, size_t I) {
  if (I >= Tokens.size())
    return std::string::npos;
  const TToken& T = Tokens[I];
  size_t Start = I;
  if (T.Kind == tkPunct && T.Text == ")") {
    int Depth = 0;
    size_t K = I + 1;
    while (K-- > 0) {
      if (IsPunctAt(Tokens, K, ")"))
        ++Depth;
      else if (IsPunctAt(Tokens, K, "(") && --Depth == 0)
        break;
    }
    if (K >= Tokens.size())
      return std::string::npos;
    Start = K;
    const size_t P = PrevReal(Tokens, K);
    if (P < Tokens.size() &&
        (Tokens[P].Kind == tkName || (Tokens[P].Kind == tkWord && !IsKeyword(Tokens[P].Upper))))
      Start = P; // a function call
    else
      return Start;
  } else if (T.Kind == tkString) {
    if (I > 0 && Tokens[I - 1].Kind == tkWord && Tokens[I - 1].Upper == "X")
      return I - 1;
    return I;
  } else if (T.Kind == tkNumber && I > 0 && IsPunctAt(Tokens, I - 1, "?")) {
    return I - 1; // ?N: a numbered parameter
  } else if (T.Kind == tkNumber || T.Kind == tkBind || (T.Kind == tkPunct && T.Text == "?")) {
    return I;
  } else if (T.Kind == tkWord && T.Upper == "END") { // CASE ... END
    int Depth = 0;
    for (size_t K = I + 1; K-- > 0;) {
      if (Tokens[K].Kind == tkWord && Tokens[K].Upper == "END")
        ++Depth;
      else if (Tokens[K].Kind == tkWord && Tokens[K].Upper == "CASE" && --Depth == 0)
        return K;
    }
    return std::string::npos;
  } else if (!(T.Kind == tkName || (T.Kind == tkWord && !IsKeyword(T.Upper)))) {
    return std::string::npos;
  }
  for (;;) {
    const size_t Dot = PrevReal(Tokens, Start);
    if (!IsPunctAt(Tokens, Dot, "."))
      return Start;
    const size_t Q = PrevReal(Tokens, Dot);
    if (Q >= Tokens.size() || (Tokens[Q].Kind != tkWord && Tokens[Q].Kind != tkName))
      return std::string::npos;
    Start = Q;
  }
}

static std::string JoinTokens(const std::vector<TToken>& Tokens, size_t From, size_t To) {
  std::string S;
  for (size_t K = From; K < To && K < Tokens.size(); ++K)
    S += Tokens[K].Text;
  return S;
}

static bool IsArithmetic(const std::vector<TToken>& Tokens, size_t I) {
  return I < Tokens.size() && Tokens[I].Kind == tkPunct &&
         (Tokens[I].Text == "*" || Tokens[I].Text == "/" || Tokens[I].Text == "+" ||
          Tokens[I].Text == "-" || Tokens[I].Text == "||");
}

// The function an operator becomes.
static const char* OperatorFunction(const std::string& Op) {
  if (Op == "||")
    return "oraconcat";
  if (Op == "*")
    return "oramul";
  if (Op == "/")
    return "oradiv";
  if (Op == "+")
    return "oraadd";
  if (Op == "-")
    return "orasub";
  return nullptr;
}

// * and / bind tighter than +, - and ||.
static bool IsTight(const std::vector<TToken>& Tokens, size_t I) {
  return IsPunctAt(Tokens, I, "*") || IsPunctAt(Tokens, I, "/");
}

// True when a "-" after token L (a solid token, or none) is a sign, not a
// subtraction: nothing that ends an operand stands before it.
static bool SignsOperand(const std::vector<TToken>& Tokens, size_t L) {
  if (L >= Tokens.size())
    return true;
  const TToken& T = Tokens[L];
  if (T.Kind == tkPunct)
    return T.Text != ")" && T.Text != "?" && T.Text != "]";
  static const char* const Words[] = {"SELECT", "WHERE", "AND",  "OR",     "NOT",
                                      "THEN",   "ELSE",  "WHEN", "RETURN", "HAVING"};
  return T.Kind == tkWord && std::any_of(std::begin(Words), std::end(Words),
                                         [&](const char* W) { return T.Upper == W; });
}

// Replaces the leftmost operator whose operands are primaries by its
// function; false when there is none left to rewrite. Operators are left
// associative, so a rewrite needs no operator of its own precedence or a
// tighter one on its left (one there is either rewritten before or keeps
// its operand) and, for +, - and ||, none that binds tighter on its right.
// A sign before a primary that is not a number (numbers SQLite negates
// itself) becomes oraneg, which also negates a decimal.
static bool RewriteOneOperator(std::string& Sql) {
  std::vector<TToken> Tokens = Tokenize(Sql);
  for (size_t I = 0; I < Tokens.size(); ++I) {
    if (Tokens[I].Kind != tkPunct)
      continue;
    const char* Function = OperatorFunction(Tokens[I].Text);
    if (!Function)
      continue;
    const size_t L = PrevReal(Tokens, I);
    const size_t R = NextReal(Tokens, I + 1);
    // A number after an operator may have its sign.
    const size_t Signed =
        IsPunctAt(Tokens, R, "-") || IsPunctAt(Tokens, R, "+") ? NextReal(Tokens, R + 1) : R;
    const size_t REnd = Signed != R && Signed < Tokens.size() && Tokens[Signed].Kind == tkNumber
                            ? Signed + 1
                            : PrimaryEnd(Tokens, R);
    if (REnd == std::string::npos)
      continue;
    if (Tokens[I].Text == "-" && SignsOperand(Tokens, L)) {
      if (Tokens[R].Kind == tkNumber)
        continue;
      Sql = JoinTokens(Tokens, 0, I) + "oraneg(" + JoinTokens(Tokens, R, REnd) + ")" +
            JoinTokens(Tokens, REnd, Tokens.size());
      return true;
    }
    const size_t LStart = PrimaryStart(Tokens, L);
    if (LStart == std::string::npos)
      continue;
    const size_t Before = PrevReal(Tokens, LStart);
    const bool Tight = IsTight(Tokens, I);
    if (Tight ? IsTight(Tokens, Before) : IsArithmetic(Tokens, Before))
      continue;
    const size_t After = NextReal(Tokens, REnd);
    if (IsTight(Tokens, After) && !Tight)
      continue;
    Sql = JoinTokens(Tokens, 0, LStart) + Function + "(" + JoinTokens(Tokens, LStart, L + 1) +
          ", " + JoinTokens(Tokens, R, REnd) + ")" + JoinTokens(Tokens, REnd, Tokens.size());
    return true;
  }
  return false;
}

static void RewriteOperators(std::string& Sql) {
  if (Sql.find_first_of("|*/+-") == std::string::npos)
    return; // no operator
  // Bounded: each rewrite removes one operator.
  for (int N = 0; N < 4096 && RewriteOneOperator(Sql); ++N) {
  }
}

// value AT TIME ZONE zone and value AT LOCAL as oraattz(value, zone) (see
// OraFunctions.cpp), the value a primary as the operators take it.
static void RewriteAtTimeZone(std::string& Sql) {
  std::string Upper = Sql;
  for (char& C : Upper)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  if (Upper.find("ZONE") == std::string::npos && Upper.find("LOCAL") == std::string::npos)
    return;
  // Bounded: each rewrite removes one AT.
  for (int N = 0; N < 256; ++N) {
    const std::vector<TToken> Tokens = Tokenize(Sql);
    bool Done = true;
    for (size_t I = 0; I < Tokens.size(); ++I) {
      if (Tokens[I].Kind != tkWord || Tokens[I].Upper != "AT")
        continue;
      const size_t Next = NextReal(Tokens, I + 1);
      std::string Zone;
      size_t End = std::string::npos;
      if (Next < Tokens.size() && Tokens[Next].Kind == tkWord && Tokens[Next].Upper == "LOCAL") {
        Zone = "'LOCAL'";
        End = Next + 1;
      } else if (Next < Tokens.size() && Tokens[Next].Kind == tkWord &&
                 Tokens[Next].Upper == "TIME") {
        const size_t Word = NextReal(Tokens, Next + 1);
        if (Word >= Tokens.size() || Tokens[Word].Upper != "ZONE")
          continue;
        const size_t Z = NextReal(Tokens, Word + 1);
        End = PrimaryEnd(Tokens, Z);
        if (End == std::string::npos)
          continue;
        Zone = JoinTokens(Tokens, Z, End);
      } else {
        continue;
      }
      const size_t L = PrevReal(Tokens, I);
      const size_t Start = PrimaryStart(Tokens, L);
      if (Start == std::string::npos)
        continue;
      Sql = JoinTokens(Tokens, 0, Start) + "oraattz(" + JoinTokens(Tokens, Start, L + 1) + ", " +
            Zone + ")" + JoinTokens(Tokens, End, Tokens.size());
      Done = false;
      break;
    }
    if (Done)
      return;
  }
}

// Comparisons. A column compares by its collation (see OraCompare.h), which
// applies Oracle's conversions and keeps the column's indexes of use; a
// comparison of two computed values (neither a column) has no collation
// and SQLite would compare them by storage class, every number below
// every text: it becomes oracmp(a, b) op 0, which applies Oracle's rules.
// As with the operators, only comparisons of primaries are rewritten.

// The comparison operator at token I: its text and its last token; empty
// for no operator. "^=" and "!=" are Oracle's "<>".
static std::string ComparisonAt(const std::vector<TToken>& Tokens, size_t I, size_t& Last) {
  Last = I;
  if (Tokens[I].Kind != tkPunct)
    return {};
  const std::string& T = Tokens[I].Text;
  const bool Next = I + 1 < Tokens.size() && Tokens[I + 1].Kind == tkPunct;
  const std::string N = Next ? Tokens[I + 1].Text : std::string();
  if ((T == "<" || T == ">" || T == "!" || T == "^") && N == "=") {
    Last = I + 1;
    return T == "<" || T == ">" ? T + "=" : "<>";
  }
  if (T == "<" && N == ">") {
    Last = I + 1;
    return "<>";
  }
  if (T == "=" || T == "<" || T == ">")
    return T;
  return {};
}

// True when tokens [From, To) are a parenthesised list (a row value).
static bool IsRowValue(const std::vector<TToken>& Tokens, size_t From, size_t To) {
  if (!IsPunctAt(Tokens, From, "("))
    return false;
  int Depth = 0;
  for (size_t K = From; K < To; ++K) {
    if (IsPunctAt(Tokens, K, "("))
      ++Depth;
    else if (IsPunctAt(Tokens, K, ")"))
      --Depth;
    else if (Depth == 1 && IsPunctAt(Tokens, K, ","))
      return true;
  }
  return false;
}

// True when tokens [From, To) are a column: a name, perhaps qualified.
static bool IsColumnRef(const std::vector<TToken>& Tokens, size_t From, size_t To) {
  for (size_t K = From; K < To; ++K)
    if (!(Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName || Tokens[K].Kind == tkBlank ||
          IsPunctAt(Tokens, K, ".")))
      return false;
  return From < To;
}

// A walk over a statement's tokens that knows the parenthesis depth and
// whether the token stands among an UPDATE's assignments (depth 0 after
// SET, up to WHERE or RETURNING), whose "=" compares nothing.
struct TAssignments {
  bool Set = false;
  int Depth = 0;
  void Step(const std::vector<TToken>& Tokens, size_t I) {
    Depth += IsPunct(Tokens, I, "(") ? 1 : IsPunct(Tokens, I, ")") ? -1 : 0;
    if (Depth == 0 && IsWord(Tokens, I, "SET"))
      Set = true;
    else if (Depth == 0 && (IsWord(Tokens, I, "WHERE") || IsWord(Tokens, I, "RETURNING")))
      Set = false;
  }
  bool Assigns() const { return Set && Depth == 0; }
};

static bool RewriteOneComparison(std::string& Sql) {
  const std::vector<TToken> Tokens = Tokenize(Sql);
  TAssignments Walk;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    Walk.Step(Tokens, I);
    const bool Between = Tokens[I].Kind == tkWord && Tokens[I].Upper == "BETWEEN";
    size_t OpLast = I;
    const std::string Op = Between ? std::string() : ComparisonAt(Tokens, I, OpLast);
    if ((Op.empty() && !Between) || (Walk.Assigns() && Op == "="))
      continue;
    size_t L = PrevReal(Tokens, I);
    const bool Not =
        Between && L < Tokens.size() && Tokens[L].Kind == tkWord && Tokens[L].Upper == "NOT";
    if (Not)
      L = PrevReal(Tokens, L);
    const size_t LStart = PrimaryStart(Tokens, L);
    if (LStart == std::string::npos || IsColumnRef(Tokens, LStart, L + 1) ||
        IsRowValue(Tokens, LStart, L + 1) ||
        (Tokens[LStart].Kind == tkWord && Tokens[LStart].Upper == "ORACMP") ||
        IsArithmetic(Tokens, PrevReal(Tokens, LStart)))
      continue;
    const size_t R = NextReal(Tokens, OpLast + 1);
    // ANY, SOME and ALL compare with each row of a query: SQLite's own.
    if (R < Tokens.size() && Tokens[R].Kind == tkWord &&
        (Tokens[R].Upper == "ANY" || Tokens[R].Upper == "SOME" || Tokens[R].Upper == "ALL"))
      continue;
    const size_t REnd = PrimaryEnd(Tokens, R);
    if (REnd == std::string::npos || IsRowValue(Tokens, R, REnd) ||
        IsArithmetic(Tokens, NextReal(Tokens, REnd)))
      continue;
    const std::string Left = JoinTokens(Tokens, LStart, L + 1);
    if (!Between) {
      if (IsColumnRef(Tokens, R, REnd))
        continue;
      Sql = JoinTokens(Tokens, 0, LStart) + "oracmp(" + Left + ", " + JoinTokens(Tokens, R, REnd) +
            ") " + Op + " 0" + JoinTokens(Tokens, REnd, Tokens.size());
      return true;
    }
    // x [NOT] BETWEEN a AND b.
    const size_t And = NextReal(Tokens, REnd);
    const size_t B = NextReal(Tokens, And + 1);
    const size_t BEnd = PrimaryEnd(Tokens, B);
    if (!(And < Tokens.size() && Tokens[And].Kind == tkWord && Tokens[And].Upper == "AND") ||
        BEnd == std::string::npos || IsArithmetic(Tokens, NextReal(Tokens, BEnd)))
      continue;
    Sql = JoinTokens(Tokens, 0, LStart) + (Not ? "NOT " : "") + "(oracmp(" + Left + ", " +
          JoinTokens(Tokens, R, REnd) + ") >= 0 AND oracmp(" + Left + ", " +
          JoinTokens(Tokens, B, BEnd) + ") <= 0)" + JoinTokens(Tokens, BEnd, Tokens.size());
    return true;
  }
  return false;
}

static void RewriteComparisons(std::string& Sql) {
  if (Sql.find_first_of("=<>") == std::string::npos && !HoldsNoCase(Sql, "BETWEEN"))
    return; // no comparison
  // Bounded: each rewrite removes one comparison operator.
  for (int N = 0; N < 4096 && RewriteOneComparison(Sql); ++N) {
  }
}

// NULLs sort last ascending and first descending in Oracle, the other way
// round in SQLite: each ORDER BY item without NULLS FIRST/LAST gets Oracle's.
static std::string OracleNullOrdering(const std::string& Sql) {
  if (!HoldsNoCase(Sql, "ORDER"))
    return Sql;
  const std::vector<TToken> Tokens = Tokenize(Sql);
  std::string Out;
  // Per open ORDER BY: its paren depth.
  std::vector<int> Open;
  int Depth = 0;
  bool ItemHasNulls = false;
  bool ItemDesc = false;
  bool Changed = false;
  auto EndItem = [&] {
    Changed = Changed || !ItemHasNulls;
    if (!ItemHasNulls)
      Out += ItemDesc ? " NULLS FIRST " : " NULLS LAST ";
    ItemHasNulls = ItemDesc = false;
  };
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const TToken& T = Tokens[I];
    const bool InOrder = !Open.empty() && Open.back() == Depth;
    if (InOrder) {
      const bool Ends =
          (T.Kind == tkPunct && (T.Text == ")" || T.Text == ";")) ||
          (T.Kind == tkWord && (T.Upper == "LIMIT" || T.Upper == "OFFSET" || T.Upper == "FETCH" ||
                                T.Upper == "FOR" || T.Upper == "UNION" || T.Upper == "EXCEPT" ||
                                T.Upper == "INTERSECT" || T.Upper == "ROWS" || T.Upper == "RANGE"));
      if (Ends) {
        EndItem();
        Open.pop_back();
      } else if (T.Kind == tkPunct && T.Text == ",") {
        EndItem();
      } else if (T.Kind == tkWord && T.Upper == "NULLS") {
        ItemHasNulls = true;
      } else if (T.Kind == tkWord && T.Upper == "DESC") {
        ItemDesc = true;
      }
    }
    if (T.Kind == tkPunct && T.Text == "(")
      ++Depth;
    else if (T.Kind == tkPunct && T.Text == ")") {
      --Depth;
      while (!Open.empty() && Open.back() > Depth)
        Open.pop_back();
    }
    if (T.Kind == tkWord && T.Upper == "BY" && I > 0) {
      const size_t P = PrevSolid(Tokens, I);
      if (IsWord(Tokens, P, "ORDER")) {
        Out += T.Text;
        Open.push_back(Depth);
        ItemHasNulls = ItemDesc = false;
        continue;
      }
    }
    Out += T.Text;
  }
  if (!Open.empty() && Open.back() == Depth)
    EndItem();
  if (!Changed)
    return Sql;
  while (!Out.empty() && Out.back() == ' ')
    Out.pop_back();
  return Out;
}

// Physical attributes Oracle takes after a table's or index's columns; SQLite
// knows none of them. The number of argument tokens each takes (-1: a
// parenthesised group, -2: an optional number).
struct TStorageWord {
  const char* Word;
  int Args;
};
static const TStorageWord StorageWords[] = {
    {"TABLESPACE", 1},      {"PCTFREE", 1},           {"PCTUSED", 1},    {"INITRANS", 1},
    {"MAXTRANS", 1},        {"STORAGE", -1},          {"LOGGING", 0},    {"NOLOGGING", 0},
    {"COMPRESS", -2},       {"NOCOMPRESS", 0},        {"CACHE", 0},      {"NOCACHE", 0},
    {"PARALLEL", -2},       {"NOPARALLEL", 0},        {"MONITORING", 0}, {"NOMONITORING", 0},
    {"ROWDEPENDENCIES", 0}, {"NOROWDEPENDENCIES", 0},
};

// Clears the storage clauses at depth 0 of a CREATE TABLE or CREATE INDEX
// (before AS of a CREATE TABLE ... AS SELECT).
static void DropStorageClauses(std::vector<TToken>& Tokens) {
  int Depth = 0;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    TToken& T = Tokens[I];
    if (T.Kind == tkPunct && T.Text == "(")
      ++Depth;
    else if (T.Kind == tkPunct && T.Text == ")")
      --Depth;
    if (Depth != 0 || T.Kind != tkWord)
      continue;
    if (T.Upper == "AS")
      return;
    if (T.Upper == "SEGMENT" && IsWord(Tokens, NextSolid(Tokens, I + 1), "CREATION")) {
      const size_t C = NextSolid(Tokens, I + 1);
      const size_t K = NextSolid(Tokens, C + 1);
      T.Text.clear();
      Tokens[C].Text.clear();
      if (K < Tokens.size())
        Tokens[K].Text.clear();
      continue;
    }
    for (const TStorageWord& W : StorageWords) {
      if (T.Upper != W.Word)
        continue;
      T.Text.clear();
      size_t N = NextSolid(Tokens, I + 1);
      if (W.Args == 1 && N < Tokens.size()) {
        Tokens[N].Text.clear();
      } else if (W.Args == -2 && N < Tokens.size() && Tokens[N].Kind == tkNumber) {
        Tokens[N].Text.clear();
      } else if (W.Args == -1 && IsPunct(Tokens, N, "(")) {
        int D = 0;
        for (; N < Tokens.size(); ++N) {
          if (IsPunct(Tokens, N, "("))
            ++D;
          else if (IsPunct(Tokens, N, ")"))
            --D;
          Tokens[N].Text.clear();
          if (D == 0)
            break;
        }
        I = N;
      }
      break;
    }
  }
}

std::vector<bool> ReturnBindMask(std::string_view Sql) {
  try {
    const std::vector<TToken> Tokens = Tokenize(Sql);
    std::vector<bool> Mask;
    bool Into = false, Returning = false;
    int Depth = 0;
    for (const TToken& T : Tokens) {
      if (T.Kind == tkPunct && T.Text == "(")
        ++Depth;
      else if (T.Kind == tkPunct && T.Text == ")")
        --Depth;
      else if (Depth == 0 && T.Kind == tkWord && (T.Upper == "RETURNING" || T.Upper == "RETURN"))
        Returning = true;
      else if (Depth == 0 && Returning && T.Kind == tkWord && T.Upper == "INTO")
        Into = true;
      else if (T.Kind == tkBind)
        Mask.push_back(Into);
    }
    return Into ? Mask : std::vector<bool>();
  } catch (const EOraReply&) {
    return {};
  }
}

std::vector<char> BindColumnKinds(std::string_view Text) {
  static constexpr std::string_view Wrap = "oracolumn(?, '";
  std::vector<char> Kinds;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '\'' || C == '"') { // a literal or quoted name: no placeholder in it
      const size_t End = Text.find(C, I + 1);
      I = End == std::string_view::npos ? Text.size() : End;
    } else if (C == '?') {
      constexpr size_t At = Wrap.find('?'); // the placeholder's place in Wrap
      const bool Wrapped = I >= At && Text.compare(I - At, Wrap.size(), Wrap) == 0 &&
                           I - At + Wrap.size() < Text.size();
      Kinds.push_back(Wrapped ? Text[I - At + Wrap.size()] : 0);
    }
  }
  return Kinds;
}

// SQLite compares names without regard to ASCII case even when quoted;
// Oracle tells quoted names of other case apart ("c" and "C"). A quoted name
// with a small letter a to z (or a tilde) goes to SQLite with a tilde before
// each such character, which no name Oracle upper-cases can have.
static std::string MangleName(const std::string& Quoted) {
  const std::string Inner = Quoted.substr(1, Quoted.size() - 2);
  if (Inner.find_first_of("abcdefghijklmnopqrstuvwxyz~") == std::string::npos)
    return Quoted;
  std::string Out = "\"";
  for (char C : Inner) {
    if ((C >= 'a' && C <= 'z') || C == '~')
      Out.push_back('~');
    Out.push_back(C);
  }
  return Out + "\"";
}

// The storage of a column of an Oracle type, as a column definition at
// tokens [TypeAt, Last] (the type) declares it, and its checks:
// - NUMBER, FLOAT and the ANSI numeric types keep marked numbers (see
//   ValueMark) under a declared type that names the Oracle type and gives
//   SQLite's TEXT affinity ("NUMBER TEXT(10,2)", "FLOAT TEXT(126)"; INTEGER
//   and SMALLINT are "DECIMAL TEXT(38)"), so that SQLite turns a number of its own
//   compared with the column into text; BINARY_FLOAT and BINARY_DOUBLE
//   keep marked doubles the same way;
// - each typed column carries the collation of its type (OraCompare.h): the
//   column's values order as Oracle's, and a value of another type compared
//   with it converts by Oracle's rule;
// - Oracle checks a value against its column's type where SQLite stores
//   anything: a CHECK calls the test server's oracheck() (see
//   OraFunctions.cpp), which raises Oracle's error for text that is no
//   number or date, a number beyond the precision or a text beyond the
//   length (the values are converted to the column's type before, see
//   PrepareText);
// - a number given as the column's DEFAULT is kept marked as well.
// The CHECK clauses and collations go into Appends: text to add after a
// token once the translation is done (the token's own text still matters
// until then).
static void TypeColumn(std::vector<TToken>& Tokens, size_t Column, const std::string& TableLabel,
                       std::vector<std::pair<size_t, std::string>>& Appends) {
  auto Oracle = [&](const TToken& T) {
    return OracleName(T.Kind == tkName ? T.Text.substr(1, T.Text.size() - 2) : T.Upper);
  };
  const TToken& C = Tokens[Column];
  const size_t TypeAt = NextSolid(Tokens, Column + 1);
  if (TypeAt >= Tokens.size() || Tokens[TypeAt].Kind != tkWord)
    return;
  const std::string Type = Tokens[TypeAt].Upper;
  size_t Last = TypeAt; // the type's last token
  long Args[2] = {-1, -1};
  bool NegativeScale = false;
  // National text counts characters; other text counts bytes unless
  // declared "(n CHAR)" (CHAR values are padded in the same unit).
  bool Chars = Type == "NCHAR" || Type == "NVARCHAR2";
  size_t N = NextSolid(Tokens, TypeAt + 1);
  if ((Type == "DOUBLE" && IsWord(Tokens, N, "PRECISION")) ||
      ((Type == "LONG") && IsWord(Tokens, N, "RAW"))) {
    Last = N;
    N = NextSolid(Tokens, N + 1);
  }
  if (IsPunct(Tokens, N, "(")) {
    int A = 0;
    size_t P = N + 1;
    for (; P < Tokens.size() && !IsPunct(Tokens, P, ")"); ++P) {
      if (Tokens[P].Kind == tkNumber && A < 2)
        Args[A++] = std::strtol(Tokens[P].Text.c_str(), nullptr, 10);
      else if (IsPunct(Tokens, P, "-") && A == 1)
        NegativeScale = true; // NUMBER(5,-2) rounds to hundreds
      else if (IsWord(Tokens, P, "CHAR"))
        Chars = true;
    }
    Last = P;
  }
  // INTERVAL DAY [(p)] TO SECOND [(s)], INTERVAL YEAR [(p)] TO MONTH and
  // TIMESTAMP [(p)] WITH [LOCAL] TIME ZONE: what is added goes after the
  // whole type.
  if (Type == "INTERVAL") {
    size_t Unit = NextSolid(Tokens, Last + 1);
    while (Unit < Tokens.size() && !IsWord(Tokens, Unit, "SECOND") &&
           !IsWord(Tokens, Unit, "MONTH") && !IsPunct(Tokens, Unit, ",") &&
           !IsPunct(Tokens, Unit, ")"))
      Unit = IsPunct(Tokens, Unit, "(") ? NextSolid(Tokens, CloseOf(Tokens, Unit) + 1)
                                        : NextSolid(Tokens, Unit + 1);
    if (IsWord(Tokens, Unit, "SECOND") || IsWord(Tokens, Unit, "MONTH")) {
      Last = Unit;
      if (IsPunct(Tokens, NextSolid(Tokens, Unit + 1), "("))
        Last = CloseOf(Tokens, NextSolid(Tokens, Unit + 1));
    }
  }
  if (Type == "TIMESTAMP") {
    size_t Zone = NextSolid(Tokens, Last + 1);
    if (IsWord(Tokens, Zone, "WITH")) {
      while (Zone < Tokens.size() && !IsWord(Tokens, Zone, "ZONE"))
        Zone = NextSolid(Tokens, Zone + 1);
      if (Zone < Tokens.size())
        Last = Zone;
    }
  }
  if (Last >= Tokens.size())
    return;
  const std::string Name = C.Kind == tkName ? C.Text : "\"" + C.Text + "\"";
  const std::string Label = TableLabel + ", " + SqlQuote(Oracle(C));
  std::string Check, Collation;
  const bool Numeric = Type == "NUMBER" || Type == "NUMERIC" || Type == "DECIMAL" ||
                       Type == "DEC" || Type == "INTEGER" || Type == "INT" || Type == "SMALLINT" ||
                       Type == "FLOAT" || Type == "REAL" || Type == "DOUBLE";
  if (Numeric) {
    long P = Args[0], S = Args[1] < 0 ? 0 : NegativeScale ? -Args[1] : Args[1];
    std::string Stored = "NUMBER TEXT";
    if (Type == "INTEGER" || Type == "INT" || Type == "SMALLINT") {
      // NUMBER(38) to every check and describe, and to the dictionary a
      // NUMBER of no precision and scale 0 (see oracoltype), told apart
      // from a NUMBER(38) by its name.
      P = 38, S = 0;
      Stored = "DECIMAL TEXT(38)";
    } else if (Type == "FLOAT" || Type == "REAL" || Type == "DOUBLE") {
      P = -1;
      Stored = Type == "FLOAT"  ? "FLOAT TEXT"
               : Type == "REAL" ? "FLOAT TEXT(63)"
                                : "FLOAT TEXT(126)";
      if (Type == "DOUBLE")
        Tokens[Last].Text.clear(); // PRECISION
    }
    Tokens[TypeAt].Text = Stored;
    Check = "oracheck(" + Name + ", 'N', " + std::to_string(P) + ", " + std::to_string(S) + ", " +
            Label + ")";
    Collation = NumberCollation;
  } else if (Type == "BINARY_FLOAT" || Type == "BINARY_DOUBLE") {
    Tokens[TypeAt].Text = Type + " TEXT";
    Collation = DoubleCollation;
  } else if (Type == "VARCHAR2" || Type == "VARCHAR" || Type == "NVARCHAR2" || Type == "CHAR" ||
             Type == "NCHAR" || Type == "RAW") {
    if (Args[0] > 0)
      Check = "oracheck(" + Name + ", '" +
              (Type == "RAW" ? "R"
               : Chars       ? "C"
                             : "B") +
              "', " + std::to_string(Args[0]) + ", 0, " + Label + ")";
    if (Type != "RAW")
      Collation = Type == "CHAR" || Type == "NCHAR" ? CharCollation : VarcharCollation;
  } else if (Type == "CLOB" || Type == "NCLOB") {
    Collation = VarcharCollation;
  } else if (Type == "DATE" || Type == "TIMESTAMP") {
    Check = "oracheck(" + Name + ", 'D', 0, 0, " + Label + ")";
    Collation = Type == "DATE" ? DateCollation : TimestampCollation;
  } else if (Type == "INTERVAL" && Last != TypeAt) {
    Collation = IntervalCollation;
  }
  std::string Added;
  if (!Check.empty())
    Added += " CHECK (" + Check + ")";
  if (!Collation.empty())
    Added += " COLLATE " + Collation;
  if (!Added.empty())
    Appends.push_back({Last, Added});
  // A number as the DEFAULT: marked as the column keeps it.
  if (!Numeric)
    return;
  int Depth = 0;
  for (size_t K = Last + 1; K < Tokens.size(); ++K) {
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")") && --Depth < 0)
      return;
    if (Depth != 0)
      continue;
    if (IsPunct(Tokens, K, ","))
      return;
    if (!IsWord(Tokens, K, "DEFAULT"))
      continue;
    size_t V = NextSolid(Tokens, K + 1);
    const bool Minus = IsPunct(Tokens, V, "-");
    if (Minus || IsPunct(Tokens, V, "+"))
      V = NextSolid(Tokens, V + 1);
    TDecimal D;
    if (V < Tokens.size() && Tokens[V].Kind == tkNumber && ParseDecimal(Tokens[V].Text, D)) {
      D.Negative = Minus && !D.IsZero();
      Tokens[V].Text = SqlQuote(MarkedNumber(TextNumber(D)));
      for (size_t X = K + 1; X < V; ++X)
        Tokens[X].Text.clear();
      Tokens[K].Text = "DEFAULT ";
    }
    return;
  }
}

// A unique key of several columns: SQLite's UNIQUE lets rows whose key has a
// NULL in it repeat, Oracle's only rows whose key is NULL in every column;
// two triggers (of the key's Name, on inserts and on updates of its
// columns) refuse a row with some but not all of them NULL whose key
// another row has (NULL matching NULL), with the message SQLite gives for a
// key it refuses itself. Table and Columns as SQLite names them.
static std::string UniqueKeyTriggers(const std::string& Name, const std::string& Table,
                                     const std::vector<std::string>& Columns) {
  std::string SomeNull, SomeValue, Same, Listed, Message;
  auto Bare = [](const std::string& N) {
    return N.size() > 1 && N.front() == '"' ? N.substr(1, N.size() - 2) : N;
  };
  for (const std::string& C : Columns) {
    const std::string And = SomeNull.empty() ? "" : " OR ";
    SomeNull += And + "NEW." + C + " IS NULL";
    SomeValue += And + "NEW." + C + " IS NOT NULL";
    Same += (Same.empty() ? "" : " AND ") + C + " IS NEW." + C;
    Listed += (Listed.empty() ? "" : ", ") + C;
    Message += (Message.empty() ? "" : ", ") + Bare(Table) + "." + Bare(C);
  }
  auto Trigger = [&](const char* Suffix, const std::string& Event, const std::string& Other) {
    return "; CREATE TRIGGER " + SqlName("oraserver_uk_" + Bare(Name) + Suffix) + " BEFORE " +
           Event + " ON " + Table + " FOR EACH ROW WHEN (" + SomeNull + ") AND (" + SomeValue +
           ") BEGIN SELECT RAISE(ABORT, " + SqlQuote("UNIQUE constraint failed: " + Message) +
           ") WHERE EXISTS (SELECT 1 FROM " + Table + " WHERE " + Same + Other + "); END";
  };
  return Trigger("_i", "INSERT", "") +
         Trigger("_u", "UPDATE OF " + Listed, " AND _rowid_ <> NEW._rowid_");
}

// The columns of the list in parentheses at Open, as SQLite names them;
// empty when an item is more than a name (an expression of an index).
static std::vector<std::string> NameList(const std::vector<TToken>& Tokens, size_t Open) {
  std::vector<std::string> Names;
  const size_t Close = CloseOf(Tokens, Open);
  for (const auto& [A, B] : CommaItems(Tokens, Open + 1, Close)) {
    size_t End = B;
    // An index's column may say its order.
    if (End > A + 1 && (IsWord(Tokens, End - 1, "ASC") || IsWord(Tokens, End - 1, "DESC"))) {
      End = End - 1;
      while (End > A && Tokens[End - 1].Kind == tkBlank)
        --End;
    }
    if (End != A + 1 || (Tokens[A].Kind != tkWord && Tokens[A].Kind != tkName))
      return {};
    Names.push_back(Tokens[A].Kind == tkName ? Tokens[A].Text : "\"" + Tokens[A].Text + "\"");
  }
  return Names;
}

// The name of the object [schema.]name whose first token is at K: the
// token of its last part. K moves to the token after it.
static size_t QualifiedName(const std::vector<TToken>& Tokens, size_t& K) {
  size_t NameAt = K;
  K = NextSolid(Tokens, NameAt + 1);
  if (IsPunct(Tokens, K, ".")) {
    NameAt = NextSolid(Tokens, K + 1);
    K = NextSolid(Tokens, NameAt + 1);
  }
  return NameAt;
}

// CREATE UNIQUE INDEX name ON table (columns) of several columns: the
// triggers of an Oracle unique key (UniqueKeyTriggers) after it.
static void UniqueIndex(const std::vector<TToken>& Tokens, size_t First, std::string& After) {
  size_t K = NextSolid(Tokens, First + 1);
  if (!IsWord(Tokens, First, "CREATE") || !IsWord(Tokens, K, "UNIQUE") ||
      !IsWord(Tokens, NextSolid(Tokens, K + 1), "INDEX"))
    return;
  K = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
  const size_t NameAt = QualifiedName(Tokens, K);
  if (!IsWord(Tokens, K, "ON"))
    return;
  K = NextSolid(Tokens, K + 1);
  const size_t TableAt = QualifiedName(Tokens, K);
  if (NameAt >= Tokens.size() || TableAt >= Tokens.size() || !IsPunct(Tokens, K, "("))
    return;
  const std::vector<std::string> Key = NameList(Tokens, K);
  auto Quoted = [](const TToken& T) { return T.Kind == tkName ? T.Text : "\"" + T.Text + "\""; };
  if (Key.size() > 1)
    After += UniqueKeyTriggers(Tokens[NameAt].Kind == tkName
                                   ? Tokens[NameAt].Text.substr(1, Tokens[NameAt].Text.size() - 2)
                                   : Tokens[NameAt].Upper,
                               Quoted(Tokens[TableAt]), Key);
}

// The column definitions of CREATE TABLE name (...) and of ALTER TABLE name
// ADD [COLUMN] definition, each typed by TypeColumn.
static void TypeColumns(std::vector<TToken>& Tokens, size_t First,
                        std::vector<std::pair<size_t, std::string>>& Appends, std::string& After) {
  const bool Create = IsWord(Tokens, First, "CREATE");
  size_t I = NextSolid(Tokens, First + 1);
  if (Create && IsWord(Tokens, I, "GLOBAL") &&
      IsWord(Tokens, NextSolid(Tokens, I + 1), "TEMPORARY"))
    I = NextSolid(Tokens, NextSolid(Tokens, I + 1) + 1);
  if (!IsWord(Tokens, I, "TABLE"))
    return;
  size_t NameAt = NextSolid(Tokens, I + 1);
  if (NameAt >= Tokens.size())
    return;
  I = NextSolid(Tokens, NameAt + 1);
  if (IsPunct(Tokens, I, ".")) { // schema.table
    NameAt = NextSolid(Tokens, I + 1);
    I = NextSolid(Tokens, NameAt + 1);
  }
  if (NameAt >= Tokens.size())
    return;
  const TToken& Table = Tokens[NameAt];
  const std::string Label = SqlQuote(
      OracleName(Table.Kind == tkName ? Table.Text.substr(1, Table.Text.size() - 2) : Table.Upper));
  auto IsDefinition = [&](size_t K) {
    const TToken& C = Tokens[K];
    return (C.Kind == tkName || C.Kind == tkWord) &&
           !(C.Kind == tkWord &&
             (C.Upper == "CONSTRAINT" || C.Upper == "PRIMARY" || C.Upper == "UNIQUE" ||
              C.Upper == "CHECK" || C.Upper == "FOREIGN"));
  };
  if (!Create) {
    if (!IsWord(Tokens, I, "ADD"))
      return;
    I = NextSolid(Tokens, I + 1);
    if (IsWord(Tokens, I, "COLUMN"))
      I = NextSolid(Tokens, I + 1);
    if (I < Tokens.size() && IsDefinition(I))
      TypeColumn(Tokens, I, Label, Appends);
    return;
  }
  if (!IsPunct(Tokens, I, "("))
    return;
  const std::string TableName = Table.Kind == tkName ? Table.Text : "\"" + Table.Text + "\"";
  int Keys = 0;
  // SQLite lets a PRIMARY KEY column other than an INTEGER one hold NULL;
  // Oracle's key columns are NOT NULL. The columns of the key and the last
  // token of each column's definition, to say so once all are seen.
  std::vector<std::string> PrimaryKey;
  std::vector<std::pair<size_t, std::string>> Definitions;
  auto Upper = [](const std::string& Quoted) {
    std::string Name = Quoted.substr(1, Quoted.size() - 2);
    for (char& C : Name)
      C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return Name;
  };
  size_t Column = NextSolid(Tokens, I + 1);
  bool Closed = false;
  while (Column < Tokens.size() && !Closed) {
    size_t K = Column;
    const bool Definition = IsDefinition(Column);
    if (Definition)
      TypeColumn(Tokens, Column, Label, Appends);
    // [CONSTRAINT name] UNIQUE (columns) or PRIMARY KEY (columns)
    size_t U = Column;
    if (IsWord(Tokens, U, "CONSTRAINT"))
      U = NextSolid(Tokens, NextSolid(Tokens, U + 1) + 1);
    if (IsWord(Tokens, U, "UNIQUE") && IsPunct(Tokens, NextSolid(Tokens, U + 1), "(")) {
      const std::vector<std::string> Key = NameList(Tokens, NextSolid(Tokens, U + 1));
      if (Key.size() > 1)
        After += UniqueKeyTriggers(OracleName(TableName.substr(1, TableName.size() - 2)) + "_" +
                                       std::to_string(++Keys),
                                   TableName, Key);
    }
    const size_t KeyWord = NextSolid(Tokens, U + 1);
    if (IsWord(Tokens, U, "PRIMARY") && IsWord(Tokens, KeyWord, "KEY") &&
        IsPunct(Tokens, NextSolid(Tokens, KeyWord + 1), "("))
      for (const std::string& Key : NameList(Tokens, NextSolid(Tokens, KeyWord + 1)))
        PrimaryKey.push_back(Upper(Key));
    // The next column: after the next comma at depth 1.
    int Depth = 0;
    bool Keyed = false;
    for (; K < Tokens.size(); ++K) {
      if (IsPunct(Tokens, K, "("))
        ++Depth;
      else if (IsPunct(Tokens, K, ")")) {
        if (--Depth < 0) {
          Closed = true;
          break;
        }
      } else if (Depth == 0 && IsPunct(Tokens, K, ","))
        break;
      else if (Depth == 0 && K > Column && IsWord(Tokens, K, "PRIMARY"))
        Keyed = true;
    }
    if (Definition && K < Tokens.size()) {
      const TToken& C = Tokens[Column];
      const std::string Name = Upper(C.Kind == tkName ? C.Text : "\"" + C.Text + "\"");
      if (Keyed)
        PrimaryKey.push_back(Name);
      Definitions.push_back({PrevSolid(Tokens, K), Name});
    }
    Column = NextSolid(Tokens, K + 1);
  }
  for (const auto& [Last, Name] : Definitions)
    if (std::find(PrimaryKey.begin(), PrimaryKey.end(), Name) != PrimaryKey.end())
      Appends.push_back({Last, " NOT NULL"});
}

// The columns of the tables a statement names after FROM, JOIN, UPDATE and
// INTO (name [alias], perhaps qualified by a schema), wherever they stand:
// what the translation knows of its columns' types.
class TStatementColumns {
public:
  TStatementColumns(const std::vector<TToken>& Tokens, const TColumnLookup& Columns)
      : FTokens(Tokens) {
    for (size_t I = 0; I < Tokens.size(); ++I) {
      if (!(IsWord(Tokens, I, "FROM") || IsWord(Tokens, I, "JOIN") || IsWord(Tokens, I, "UPDATE") ||
            IsWord(Tokens, I, "INTO")))
        continue;
      for (size_t K = NextSolid(Tokens, I + 1); IsNameAt(K);) {
        size_t NameAt = K;
        K = NextSolid(Tokens, K + 1);
        if (IsPunct(Tokens, K, ".") && IsNameAt(NextSolid(Tokens, K + 1))) {
          NameAt = NextSolid(Tokens, K + 1);
          K = NextSolid(Tokens, NameAt + 1);
        }
        std::string Alias = Key(NameAt);
        if (IsNameAt(K)) {
          Alias = Key(K);
          K = NextSolid(Tokens, K + 1);
        }
        FTables.emplace_back(Alias, Columns(Key(NameAt)));
        if (!IsPunct(Tokens, K, ","))
          break;
        K = NextSolid(Tokens, K + 1);
      }
    }
  }

  // A name or quoted name, no keyword, at K.
  bool IsNameAt(size_t K) const {
    return K < FTokens.size() && (FTokens[K].Kind == tkName ||
                                  (FTokens[K].Kind == tkWord && !IsKeyword(FTokens[K].Upper)));
  }
  // The name at K as the column look-up has it.
  std::string Key(size_t K) const {
    const TToken& T = FTokens[K];
    return ToUpper(T.Kind == tkName ? T.Text.substr(1, T.Text.size() - 2) : T.Text);
  }
  // The column [qualifier.]name whose last token is Last: its declared type
  // in upper case, empty for none (or a name of several tables).
  std::string TypeOf(size_t Last) const {
    std::string Type;
    if (!IsNameAt(Last))
      return Type;
    const size_t Dot = PrevSolid(FTokens, Last);
    const bool Qualified = IsPunct(FTokens, Dot, ".") && IsNameAt(PrevSolid(FTokens, Dot));
    int Found = 0;
    for (const auto& [Alias, Table] : FTables) {
      if (Qualified && Alias != Key(PrevSolid(FTokens, Dot)))
        continue;
      for (const TTableColumn& C : Table)
        if (ToUpper(C.Name) == Key(Last)) {
          Type = ToUpper(C.Type);
          ++Found;
        }
    }
    return Found == 1 ? Type : std::string();
  }

private:
  const std::vector<TToken>& FTokens;
  // By table name or alias: the table's columns.
  std::vector<std::pair<std::string, std::vector<TTableColumn>>> FTables;
};

// Oracle compares text blank-padded only when both sides are CHAR (columns
// or text literals); a CHAR column's collation pads, so beside a bind or a
// column of another type the column compares as varying text, and two
// text literals compare without their trailing blanks (one kept: a blank
// literal is no empty text).
static void CharComparisons(std::vector<TToken>& Tokens, const TStatementColumns& Known,
                            std::vector<std::pair<size_t, std::string>>& Appends) {
  bool Compares = false;
  for (size_t I = 0; I < Tokens.size() && !Compares; ++I)
    Compares = IsPunct(Tokens, I, "=") || IsPunct(Tokens, I, "<") || IsPunct(Tokens, I, ">");
  if (!Compares)
    return;
  auto IsNameAt = [&](size_t K) { return Known.IsNameAt(K); };
  auto TypeOf = [&](size_t Last) { return Known.TypeOf(Last); };
  auto IsChar = [](const std::string& Type) {
    const std::string Base = Type.substr(0, Type.find_first_of(" ("));
    return Base == "CHAR" || Base == "NCHAR";
  };
  // Punctuation around a side that leaves it a whole operand.
  auto Bounds = [&](size_t K) {
    return K >= Tokens.size() || Tokens[K].Kind != tkPunct || Tokens[K].Text == "(" ||
           Tokens[K].Text == ")" || Tokens[K].Text == "," || Tokens[K].Text == ";";
  };
  TAssignments Walk;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    Walk.Step(Tokens, I);
    size_t OpLast = I;
    const std::string Op = ComparisonAt(Tokens, I, OpLast);
    if (Op.empty() || (Walk.Assigns() && Op == "="))
      continue;
    const size_t L = PrevSolid(Tokens, I), R = NextSolid(Tokens, OpLast + 1);
    if (L >= Tokens.size() || R >= Tokens.size())
      continue;
    // The sides' first and last tokens: a column may be qualified.
    size_t LFirst = L, RLast = R;
    if (IsPunct(Tokens, PrevSolid(Tokens, L), ".") && IsNameAt(L))
      LFirst = PrevSolid(Tokens, PrevSolid(Tokens, L));
    if (IsPunct(Tokens, NextSolid(Tokens, R + 1), ".") && IsNameAt(R))
      RLast = NextSolid(Tokens, NextSolid(Tokens, R + 1) + 1);
    if (LFirst >= Tokens.size() || RLast >= Tokens.size() || !Bounds(PrevSolid(Tokens, LFirst)) ||
        !Bounds(NextSolid(Tokens, RLast + 1)))
      continue;
    const TToken &A = Tokens[L], &B = Tokens[RLast];
    if (A.Kind == tkString && B.Kind == tkString && RLast == R) {
      for (TToken* T : {&Tokens[L], &Tokens[R]}) {
        std::string& Text = T->Text;
        while (Text.size() > 3 && Text[Text.size() - 2] == ' ' && Text[0] == '\'')
          Text.erase(Text.size() - 2, 1);
      }
      continue;
    }
    const std::string TypeA = TypeOf(L), TypeB = TypeOf(RLast);
    const bool OtherOfB = B.Kind == tkBind || (!TypeB.empty() && !IsChar(TypeB));
    const bool OtherOfA = A.Kind == tkBind || (!TypeA.empty() && !IsChar(TypeA));
    if (IsChar(TypeA) && OtherOfB)
      Appends.push_back({L, std::string(" COLLATE ") + VarcharCollation});
    else if (IsChar(TypeB) && OtherOfA)
      Appends.push_back({RLast, std::string(" COLLATE ") + VarcharCollation});
  }
}

// The LOB operands of SQL. Oracle compares no CLOB, NCLOB or BLOB (=, <>,
// <, IN, BETWEEN, and the keys of ORDER BY, GROUP BY, PARTITION BY and
// DISTINCT): ORA-00932 naming the type. Concatenation of VARCHAR2 values
// gives a VARCHAR2, at most 4000 bytes (ORA-01489), that of a CLOB a CLOB
// of any length. SQLite's values do not tell a CLOB from text, so the types
// come from the expressions as written: an expression is of text when
// every operand is known to be (a literal, a column of the statement's
// tables that is no LOB, a function that gives text), of a LOB when one
// operand is a LOB (a LOB column, TO_CLOB ..., a function of text that
// keeps its argument's type); else its type is not known here and the
// expression is left as SQLite takes it.
static size_t QueryEnd(const std::vector<TToken>& Tokens, size_t I);

class TLobTypes {
public:
  TLobTypes(const std::vector<TToken>& Tokens, const TStatementColumns& Known)
      : FTokens(Tokens), FKnown(Known) {
    // The aliases of the select lists, which may stand for a column's name.
    for (size_t S = 0; S < Tokens.size(); ++S) {
      if (!IsWord(Tokens, S, "SELECT"))
        continue;
      const size_t End = QueryEnd(Tokens, S + 1);
      for (auto [A, B] : CommaItems(Tokens, S + 1, TopFrom(Tokens, S + 1, End))) {
        // A name after AS or after the end of an operand.
        const size_t Last = PrevSolid(Tokens, B);
        const size_t Before = PrevSolid(Tokens, Last);
        if (A < B && Last != A && Known.IsNameAt(Last) && Before < Tokens.size() &&
            (IsWord(Tokens, Before, "AS") || IsWord(Tokens, Before, "END") ||
             IsPunct(Tokens, Before, ")") || Known.IsNameAt(Before) ||
             Tokens[Before].Kind == tkString || Tokens[Before].Kind == tkNumber))
          FAliases.insert(Known.Key(Last));
      }
    }
  }

  // What an expression is: text, a LOB (Lob: its type) or not known.
  enum TClass : uint8_t { lcText, lcLob, lcUnknown };

  // The expression of operands and arithmetic operators from the solid
  // token From up to End (one past its last token).
  TClass Expression(size_t From, size_t End, std::string& Lob) const {
    TClass C = lcText;
    for (size_t K = From; K < End;) {
      if (IsPunct(FTokens, K, "-") || IsPunct(FTokens, K, "+"))
        K = NextSolid(FTokens, K + 1); // a sign
      const size_t E = PrimaryEnd(FTokens, K);
      if (E == std::string::npos || E > End)
        return lcUnknown;
      C = Join(C, Primary(K, E, Lob));
      const size_t N = NextSolid(FTokens, E);
      if (N >= End)
        break;
      if (!IsArithmetic(FTokens, N))
        return lcUnknown;
      K = NextSolid(FTokens, N + 1);
    }
    return C;
  }

  // The expression of operands and arithmetic operators around token I (an
  // operator) or from or to token I: its first token and one past its last;
  // false where its bounds are not plain.
  // Ending: token I is the last of the expression's primary, not its first.
  bool ChainAround(size_t I, bool Ending, size_t& From, size_t& End) const {
    From = IsArithmetic(FTokens, I) ? PrimaryStart(FTokens, PrevSolid(FTokens, I))
           : Ending                 ? PrimaryStart(FTokens, I)
                                    : I;
    if (From == std::string::npos || From >= FTokens.size())
      return false;
    for (;;) { // leftwards over operators of the chain
      const size_t Op = PrevSolid(FTokens, From);
      if (!IsArithmetic(FTokens, Op))
        break;
      const size_t L = PrimaryStart(FTokens, PrevSolid(FTokens, Op));
      if (L == std::string::npos)
        return false; // a sign, or an operand of another form
      From = L;
    }
    End = From;
    for (size_t K = From;;) { // rightwards
      if (IsPunct(FTokens, K, "-") || IsPunct(FTokens, K, "+"))
        K = NextSolid(FTokens, K + 1);
      const size_t E = PrimaryEnd(FTokens, K);
      if (E == std::string::npos)
        return false;
      End = E;
      const size_t N = NextSolid(FTokens, E);
      if (!IsArithmetic(FTokens, N))
        break;
      K = NextSolid(FTokens, N + 1);
    }
    // A unary word before it (PRIOR) or a postfix after it would take
    // only its first or last operand; a typed literal's word (DATE '...')
    // before its first operand makes that operand no text.
    const size_t Before = PrevSolid(FTokens, From), After = NextSolid(FTokens, End);
    return !(IsWord(FTokens, Before, "PRIOR") || IsWord(FTokens, Before, "CONNECT_BY_ROOT") ||
             IsWord(FTokens, Before, "DATE") || IsWord(FTokens, Before, "TIMESTAMP") ||
             IsWord(FTokens, Before, "INTERVAL") || IsWord(FTokens, After, "AT") ||
             IsPunct(FTokens, After, "(") || IsPunct(FTokens, After, "."));
  }

  // ORA-00932 when the expression from (or, Ending, to) token I is a LOB.
  void RefuseLob(size_t I, bool Ending = false) const {
    size_t From = 0, End = 0;
    std::string Lob;
    if (I < FTokens.size() && ChainAround(I, Ending, From, End) &&
        Expression(From, End, Lob) == lcLob)
      FailAt(FTokens, From, 932, "inconsistent datatypes: expected - got " + Lob);
  }

private:
  static TClass Join(TClass A, TClass B) {
    return A == lcLob || B == lcLob ? lcLob : A == lcUnknown || B == lcUnknown ? lcUnknown : lcText;
  }

  // The primary [K, E).
  TClass Primary(size_t K, size_t E, std::string& Lob) const {
    const TToken& T = FTokens[K];
    if (T.Kind == tkString || T.Kind == tkNumber || IsWord(FTokens, K, "NULL"))
      return lcText;
    if (T.Kind == tkBind || IsWord(FTokens, K, "CASE"))
      return lcUnknown;
    if (IsPunct(FTokens, K, "(")) {
      const size_t Inner = NextSolid(FTokens, K + 1);
      if (IsWord(FTokens, Inner, "SELECT") || IsWord(FTokens, Inner, "WITH"))
        return lcUnknown;
      const size_t Close = PrevSolid(FTokens, E);
      return Inner < Close ? Expression(Inner, Close, Lob) : lcUnknown;
    }
    // A name, perhaps qualified, perhaps called.
    size_t Last = K;
    std::string Name;
    for (size_t N = K; N < E && !IsPunct(FTokens, N, "("); N = NextSolid(FTokens, N + 1)) {
      Name += FTokens[N].Kind == tkPunct ? FTokens[N].Text : FTokens[N].Upper;
      Last = N;
    }
    const size_t Open = NextSolid(FTokens, Last + 1);
    if (!IsPunct(FTokens, Open, "("))
      return Column(K, Last, Lob);
    static const char* const Lobs[][2] = {{"TO_CLOB", "CLOB"},
                                          {"EMPTY_CLOB", "CLOB"},
                                          {"TO_NCLOB", "NCLOB"},
                                          {"TO_BLOB", "BLOB"},
                                          {"EMPTY_BLOB", "BLOB"}};
    for (const auto& [F, Type] : Lobs)
      if (Name == F) {
        Lob = Type;
        return lcLob;
      }
    // Functions of text whose value is of their arguments' type.
    static const char* const Keeping[] = {"SUBSTR",  "UPPER",     "LOWER",          "INITCAP",
                                          "LPAD",    "RPAD",      "LTRIM",          "RTRIM",
                                          "REPLACE", "TRANSLATE", "REGEXP_REPLACE", "REGEXP_SUBSTR",
                                          "NVL",     "NVL2",      "COALESCE",       "CONCAT"};
    // Functions whose value is never a LOB.
    static const char* const Texts[] = {"TO_CHAR",
                                        "TO_NCHAR",
                                        "TO_NUMBER",
                                        "TO_DATE",
                                        "LENGTH",
                                        "INSTR",
                                        "COUNT",
                                        "SUM",
                                        "AVG",
                                        "ROUND",
                                        "TRUNC",
                                        "ABS",
                                        "MOD",
                                        "CHR",
                                        "ASCII",
                                        "DUMP",
                                        "RAWTOHEX",
                                        "HEXTORAW",
                                        "DBMS_LOB.SUBSTR",
                                        "DBMS_LOB.GETLENGTH",
                                        "DBMS_LOB.INSTR",
                                        "SYS_CONTEXT"};
    const auto Is = [&](const auto& List) {
      return std::any_of(std::begin(List), std::end(List),
                         [&](const char* F) { return Name == F; });
    };
    if (Is(Texts))
      return lcText;
    if (!Is(Keeping))
      return lcUnknown;
    const size_t Close = CloseOf(FTokens, Open);
    TClass C = lcText;
    for (auto [A, B] : CommaItems(FTokens, Open + 1, Close))
      C = Join(C, A < B ? Expression(A, B, Lob) : lcUnknown);
    return C;
  }

  // The column [qualifier.]name [From, Last].
  TClass Column(size_t From, size_t Last, std::string& Lob) const {
    static const char* const Pseudo[] = {"ROWNUM", "LEVEL", "ROWID", "USER", "SYSDATE"};
    if (From == Last && FTokens[From].Kind == tkWord &&
        std::any_of(std::begin(Pseudo), std::end(Pseudo),
                    [&](const char* W) { return FTokens[From].Upper == W; }))
      return lcText;
    if (From == Last && FAliases.count(FKnown.Key(Last)))
      return lcUnknown;
    const std::string Type = FKnown.TypeOf(Last);
    const std::string Base = Type.substr(0, Type.find_first_of(" ("));
    if (Base.empty() || Base == "LONG")
      return lcUnknown;
    if (Base == "CLOB" || Base == "NCLOB" || Base == "BLOB") {
      Lob = Base;
      return lcLob;
    }
    return lcText;
  }

  const std::vector<TToken>& FTokens;
  const TStatementColumns& FKnown;
  std::set<std::string> FAliases;
};

// Raises ORA-00932 for the LOBs compared, and holds the concatenations
// (||, CONCAT) of text to VARCHAR2's length (see TLobTypes).
static void LobOperands(const std::vector<TToken>& Tokens, const TStatementColumns& Known,
                        std::vector<std::pair<size_t, std::string>>& Appends) {
  const TLobTypes Types(Tokens, Known);
  std::set<std::pair<size_t, size_t>> Held;
  auto Hold = [&](size_t From, size_t End) {
    std::string Lob;
    if (Types.Expression(From, End, Lob) != TLobTypes::lcText || !Held.insert({From, End}).second)
      return;
    Appends.push_back({From - 1, "oraconcatlimit("});
    Appends.push_back({PrevSolid(Tokens, End), ")"});
  };
  TAssignments Walk;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    Walk.Step(Tokens, I);
    size_t From = 0, End = 0;
    if (IsPunct(Tokens, I, "||")) {
      if (Types.ChainAround(I, /*Ending=*/false, From, End))
        Hold(From, End);
      continue;
    }
    if (IsWord(Tokens, I, "CONCAT") && IsPunct(Tokens, NextSolid(Tokens, I + 1), "(") &&
        !IsPunct(Tokens, PrevSolid(Tokens, I), ".")) {
      const size_t Close = CloseOf(Tokens, NextSolid(Tokens, I + 1));
      if (Close < Tokens.size())
        Hold(I, Close + 1);
      continue;
    }
    size_t OpLast = I;
    const std::string Op = ComparisonAt(Tokens, I, OpLast);
    if (!Op.empty() && !(Walk.Assigns() && Op == "=")) {
      Types.RefuseLob(PrevSolid(Tokens, I), /*Ending=*/true);
      const size_t R = NextSolid(Tokens, OpLast + 1);
      if (!(IsWord(Tokens, R, "ANY") || IsWord(Tokens, R, "SOME") || IsWord(Tokens, R, "ALL")))
        Types.RefuseLob(R);
      continue;
    }
    if (IsWord(Tokens, I, "IN") || IsWord(Tokens, I, "BETWEEN")) {
      size_t L = PrevSolid(Tokens, I);
      if (IsWord(Tokens, L, "NOT"))
        L = PrevSolid(Tokens, L);
      Types.RefuseLob(L, /*Ending=*/true);
      const size_t R = NextSolid(Tokens, I + 1);
      if (IsWord(Tokens, I, "BETWEEN")) {
        Types.RefuseLob(R);
      } else if (IsPunct(Tokens, R, "(") && !IsWord(Tokens, NextSolid(Tokens, R + 1), "SELECT")) {
        for (auto [A, B] : CommaItems(Tokens, R + 1, CloseOf(Tokens, R)))
          if (A < B)
            Types.RefuseLob(A);
      }
      continue;
    }
    // The keys of a sort or grouping.
    const bool Keys = (IsWord(Tokens, I, "ORDER") || IsWord(Tokens, I, "GROUP") ||
                       IsWord(Tokens, I, "PARTITION")) &&
                      IsWord(Tokens, NextSolid(Tokens, I + 1), "BY");
    const bool Distinct =
        IsWord(Tokens, I, "DISTINCT") && IsWord(Tokens, PrevSolid(Tokens, I), "SELECT");
    if (!Keys && !Distinct)
      continue;
    for (size_t K = NextSolid(Tokens, Keys ? NextSolid(Tokens, I + 1) + 1 : I + 1);
         K < Tokens.size();) {
      Types.RefuseLob(K);
      // On past this key to the comma of its level.
      int D = 0;
      for (; K < Tokens.size(); ++K) {
        D += IsPunct(Tokens, K, "(") ? 1 : IsPunct(Tokens, K, ")") ? -1 : 0;
        if (D < 0 || (D == 0 && (IsPunct(Tokens, K, ",") || IsWord(Tokens, K, "FROM") ||
                                 IsWord(Tokens, K, "HAVING") || IsWord(Tokens, K, "ORDER") ||
                                 IsWord(Tokens, K, "ROWS") || IsWord(Tokens, K, "RANGE") ||
                                 IsWord(Tokens, K, "FOR") || IsWord(Tokens, K, "UNION") ||
                                 IsWord(Tokens, K, "MINUS") || IsWord(Tokens, K, "INTERSECT") ||
                                 IsPunct(Tokens, K, ";"))))
          break;
      }
      if (!IsPunct(Tokens, K, ","))
        break;
      K = NextSolid(Tokens, K + 1);
    }
  }
}

// The results of a CASE are of one type group: a number literal beside a
// text literal among them is ORA-00932 (SQLite would return either).
static void CaseResultTypes(const std::vector<TToken>& Tokens) {
  for (size_t Case = 0; Case < Tokens.size(); ++Case) {
    if (!IsWord(Tokens, Case, "CASE"))
      continue;
    int Depth = 0, Nested = 0;
    const TToken* First = nullptr; // the first literal result
    for (size_t K = Case + 1; K < Tokens.size(); ++K) {
      Depth += IsPunct(Tokens, K, "(") ? 1 : IsPunct(Tokens, K, ")") ? -1 : 0;
      if (Depth < 0)
        break;
      if (Depth == 0 && IsWord(Tokens, K, "CASE"))
        ++Nested;
      if (Depth == 0 && IsWord(Tokens, K, "END") && Nested-- == 0)
        break;
      if (Depth != 0 || Nested != 0 || !(IsWord(Tokens, K, "THEN") || IsWord(Tokens, K, "ELSE")))
        continue;
      // A result that is one literal: up to WHEN, ELSE or END.
      const size_t R = NextSolid(Tokens, K + 1), After = NextSolid(Tokens, R + 1);
      if (R >= Tokens.size() ||
          !(IsWord(Tokens, After, "WHEN") || IsWord(Tokens, After, "ELSE") ||
            IsWord(Tokens, After, "END")) ||
          !(Tokens[R].Kind == tkNumber || (Tokens[R].Kind == tkString && Tokens[R].Text != "''")))
        continue;
      if (!First)
        First = &Tokens[R];
      else if (First->Kind != Tokens[R].Kind)
        ThrowOra(932, std::string("inconsistent datatypes: expected ") +
                          (First->Kind == tkNumber ? "NUMBER got CHAR" : "CHAR got NUMBER"));
    }
  }
}

// NVL's second argument converts to the type of its first: a text literal
// that is no number after a number literal or a CAST to a number type is
// ORA-01722, whether the first is NULL or not (SQLite would return either).
static void NvlArgumentTypes(const std::vector<TToken>& Tokens) {
  static constexpr std::array<std::string_view, 9> NumberTypes{
      "NUMBER",       "INTEGER",       "INT",     "SMALLINT", "FLOAT",
      "BINARY_FLOAT", "BINARY_DOUBLE", "DECIMAL", "NUMERIC"};
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const size_t Open = NextSolid(Tokens, I + 1), First = NextSolid(Tokens, Open + 1);
    if (!IsWord(Tokens, I, "NVL") || !IsPunct(Tokens, Open, "(") || First >= Tokens.size())
      continue;
    size_t Last = First; // the first argument's last token
    if (IsWord(Tokens, First, "CAST") && IsPunct(Tokens, NextSolid(Tokens, First + 1), "(")) {
      Last = CloseOf(Tokens, NextSolid(Tokens, First + 1));
      size_t Type = Tokens.size(); // the word after the CAST's last AS
      for (size_t K = First + 2; K < Last && K < Tokens.size(); ++K)
        if (IsWord(Tokens, K, "AS"))
          Type = NextSolid(Tokens, K + 1);
      if (Type >= Tokens.size() || Tokens[Type].Kind != tkWord ||
          std::find(NumberTypes.begin(), NumberTypes.end(), Tokens[Type].Upper) ==
              NumberTypes.end())
        continue;
    } else if (Tokens[First].Kind != tkNumber) {
      continue;
    }
    const size_t Comma = NextSolid(Tokens, Last + 1), Second = NextSolid(Tokens, Comma + 1);
    if (!IsPunct(Tokens, Comma, ",") || Second >= Tokens.size() ||
        Tokens[Second].Kind != tkString || !IsPunct(Tokens, NextSolid(Tokens, Second + 1), ")"))
      continue;
    const std::string& Literal = Tokens[Second].Text;
    std::string Text = Literal.size() >= 2 ? Literal.substr(1, Literal.size() - 2) : Literal;
    Text.erase(0, Text.find_first_not_of(' '));
    Text.erase(Text.find_last_not_of(' ') + 1);
    TDecimal Unused;
    if (!Text.empty() && !ParseDecimal(Text, Unused))
      ThrowOra(1722, "invalid number");
  }
}

// The queries a set operator (UNION, INTERSECT, MINUS) joins give each
// column one type group: a number literal where another query has a text
// literal is ORA-01790 (SQLite would compare them as they come). Select:
// the statement's first SELECT.
static void SetOperandTypes(const std::vector<TToken>& Tokens, size_t Select) {
  std::vector<const TToken*> Literals; // per column of the first query: its literal
  bool Firstly = true;
  while (Select < Tokens.size()) {
    const size_t From = TopFrom(Tokens, Select + 1, Tokens.size());
    size_t Column = 0;
    for (const auto& [A, B] : CommaItems(Tokens, Select + 1, From)) {
      const TToken* L = B == A + 1 && (Tokens[A].Kind == tkNumber ||
                                       (Tokens[A].Kind == tkString && Tokens[A].Text != "''"))
                            ? &Tokens[A]
                            : nullptr;
      if (Firstly)
        Literals.push_back(L);
      else if (Column < Literals.size() && L && Literals[Column] &&
               Literals[Column]->Kind != L->Kind)
        ThrowOra(1790, "expression must have same datatype as corresponding expression");
      ++Column;
    }
    Firstly = false;
    // The next query of depth 0 after a set operator.
    int Depth = 0;
    size_t Next = Tokens.size();
    for (size_t K = From; K < Tokens.size() && Next == Tokens.size(); ++K) {
      Depth += IsPunct(Tokens, K, "(") ? 1 : IsPunct(Tokens, K, ")") ? -1 : 0;
      if (Depth == 0 && (IsWord(Tokens, K, "UNION") || IsWord(Tokens, K, "INTERSECT") ||
                         IsWord(Tokens, K, "MINUS"))) {
        size_t S = NextSolid(Tokens, K + 1);
        if (IsWord(Tokens, S, "ALL"))
          S = NextSolid(Tokens, S + 1);
        if (IsWord(Tokens, S, "SELECT"))
          Next = S;
      }
    }
    Select = Next;
  }
}

// Functions of Oracle's packages the server has, by the SQL function
// standing for them: PACKAGE.NAME( at Tokens[I], or PACKAGE.NAME alone for
// those that may be called without arguments.
static const char* PackageFunction(const std::vector<TToken>& Tokens, size_t I) {
  static const struct {
    const char* Package;
    const char* Name;
    const char* Function;
    bool NoArguments = false;
  } Functions[] = {
      {"DBMS_TRANSACTION", "LOCAL_TRANSACTION_ID", "oralocaltxid", true},
      {"DBMS_LOB", "SUBSTR", "dbms_lob_substr"},
      {"DBMS_LOB", "GETLENGTH", "oralength"},
      {"DBMS_LOB", "COMPARE", "dbms_lob_compare"},
      {"DBMS_LOB", "INSTR", "orainstr"},
      {"UTL_RAW", "CAST_TO_RAW", "utl_raw_cast_to_raw"},
      {"UTL_RAW", "CAST_TO_VARCHAR2", "utl_raw_cast_to_varchar2"},
      {"UTL_RAW", "CAST_FROM_NUMBER", "utl_raw_cast_from_number"},
      {"UTL_RAW", "CAST_TO_NUMBER", "utl_raw_cast_to_number"},
      {"UTL_RAW", "CAST_FROM_BINARY_DOUBLE", "utl_raw_cast_from_binary_double"},
      {"UTL_RAW", "CAST_FROM_BINARY_FLOAT", "utl_raw_cast_from_binary_float"},
      {"UTL_RAW", "CAST_FROM_BINARY_INTEGER", "utl_raw_cast_from_binary_integer"},
      {"UTL_RAW", "CAST_TO_BINARY_DOUBLE", "utl_raw_cast_to_binary_double"},
      {"UTL_RAW", "LENGTH", "lengthb"},
      {"UTL_RAW", "SUBSTR", "substr"},
      {"UTL_RAW", "CONCAT", "utl_raw_concat"},
      {"DIUTIL", "INT_TO_BOOL", "diutil_int_to_bool"},
      {"DIUTIL", "BOOL_TO_INT", "diutil_bool_to_int"},
  };
  const size_t Dot = NextSolid(Tokens, I + 1);
  const size_t Name = NextSolid(Tokens, Dot + 1);
  if (!IsPunct(Tokens, Dot, ".") || Name >= Tokens.size() || Tokens[Name].Kind != tkWord)
    return nullptr;
  const bool Call = IsPunct(Tokens, NextSolid(Tokens, Name + 1), "(");
  for (const auto& F : Functions)
    if (Tokens[I].Upper == F.Package && Tokens[Name].Upper == F.Name && (Call || F.NoArguments))
      return F.Function;
  return nullptr;
}

// INTERVAL '...' unit [(p[, s])] [TO unit [(s)]] at Tokens[Literal]: the
// value as SQL computes with it, a marked day interval (see
// MarkedDayInterval and MarkedMonthInterval), quoted; empty for a form the
// server does not take. Throws EOraReply for text the units refuse.
static std::string IntervalLiteral(const std::vector<TToken>& Tokens, size_t Literal) {
  static const std::pair<const char*, TIntervalField> Units[] = {
      {"YEAR", ifYear}, {"MONTH", ifMonth},   {"DAY", ifDay},
      {"HOUR", ifHour}, {"MINUTE", ifMinute}, {"SECOND", ifSecond}};
  // The unit at K and the numbers in parentheses after it; K moves past them.
  auto Unit = [&](size_t& K, TIntervalField& Field, std::vector<long>& Numbers) {
    if (K >= Tokens.size() || Tokens[K].Kind != tkWord)
      return false;
    const auto* It = std::find_if(std::begin(Units), std::end(Units),
                                  [&](const auto& U) { return Tokens[K].Upper == U.first; });
    if (It == std::end(Units))
      return false;
    Field = It->second;
    size_t Next = NextSolid(Tokens, K + 1);
    if (IsPunct(Tokens, Next, "(")) {
      const size_t Close = CloseOf(Tokens, Next);
      for (size_t X = Next + 1; X < Close && X < Tokens.size(); ++X)
        if (Tokens[X].Kind == tkNumber)
          Numbers.push_back(std::strtol(Tokens[X].Text.c_str(), nullptr, 10));
      Next = NextSolid(Tokens, Close + 1);
    }
    K = Next;
    return true;
  };
  size_t K = NextSolid(Tokens, Literal + 1);
  TIntervalField Leading, Trailing;
  std::vector<long> LeadingNumbers, TrailingNumbers;
  if (!Unit(K, Leading, LeadingNumbers))
    return {};
  Trailing = Leading;
  if (IsWord(Tokens, K, "TO")) {
    K = NextSolid(Tokens, K + 1);
    if (!Unit(K, Trailing, TrailingNumbers) || Trailing <= Leading ||
        (Leading <= ifMonth) != (Trailing <= ifMonth))
      return {};
  }
  const std::string Text = Tokens[Literal].Text.substr(1, Tokens[Literal].Text.size() - 2);
  // Oracle's defaults: a leading precision of 2, 6 digits of a second's
  // fraction; a leading SECOND takes both as SECOND(p, s).
  const int LeadingDigits = LeadingNumbers.empty() ? 2 : static_cast<int>(LeadingNumbers[0]);
  for (long Precision : LeadingNumbers)
    if (Precision > 9)
      ThrowOra(30088, "datetime/interval precision is out of range");
  for (long Precision : TrailingNumbers)
    if (Precision > 9)
      ThrowOra(30088, "datetime/interval precision is out of range");
  if (Leading <= ifMonth)
    return "'" + MarkedMonthInterval(MonthIntervalLiteral(Text, Leading, Trailing, LeadingDigits)) +
           "'";
  int Fraction = 6;
  if (Trailing != Leading && !TrailingNumbers.empty())
    Fraction = static_cast<int>(TrailingNumbers[0]);
  else if (Trailing == Leading && LeadingNumbers.size() > 1)
    Fraction = static_cast<int>(LeadingNumbers[1]);
  return "'" +
         MarkedDayInterval(DayIntervalLiteral(Text, Leading, Trailing, LeadingDigits, Fraction)) +
         "'";
}

// Binds that move (a row limit goes to the end of its query) keep their
// places among the binds as SQLite's numbered parameters ?N; once one moves,
// every bind of the statement is numbered.
struct TBindNumbers {
  std::vector<int> Of; // per token: its place among the binds, from 1 (0: no bind)
  bool Numbered = false;
  explicit TBindNumbers(const std::vector<TToken>& Tokens) : Of(Tokens.size(), 0) {
    int N = 0;
    for (size_t I = 0; I < Tokens.size(); ++I)
      if (Tokens[I].Kind == tkBind)
        Of[I] = ++N;
  }
};

// The text of tokens [From, To) with binds as SQLite's numbered "?N"; the
// binds are taken out of the token list (they move with the text) and
// counted.
static std::string MoveTokens(std::vector<TToken>& Tokens, size_t From, size_t To, int& Binds,
                              TBindNumbers& Numbers) {
  std::string Text;
  for (size_t K = From; K < To && K < Tokens.size(); ++K) {
    if (Tokens[K].Kind == tkBind) {
      Text += '?';
      Text += std::to_string(Numbers.Of[K]);
      Numbers.Numbered = true;
      ++Binds;
      Tokens[K].Kind = tkBlank;
    } else {
      Text += Tokens[K].Text;
    }
    Tokens[K].Text.clear();
  }
  return Text;
}

// Where the query that holds token I ends: the token before which a LIMIT
// goes (a closing parenthesis of an outer level, a ";" or the end).
static size_t QueryEnd(const std::vector<TToken>& Tokens, size_t I) {
  int Depth = 0;
  for (size_t K = I; K < Tokens.size(); ++K) {
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")") && --Depth < 0)
      return K;
    else if (Depth == 0 && (IsPunct(Tokens, K, ";") ||
                            (Tokens[K].Kind == tkWord &&
                             (Tokens[K].Upper == "UNION" || Tokens[K].Upper == "INTERSECT" ||
                              Tokens[K].Upper == "MINUS" || Tokens[K].Upper == "EXCEPT"))))
      return K;
  }
  return Tokens.size();
}

// The clauses of the query whose WHERE holds token I: SELECT, FROM, WHERE,
// the end of the WHERE (GROUP BY, HAVING, ORDER BY or the query's end) and
// the query's end; Tokens.size() for a clause it does not have.
struct TQueryClauses {
  size_t Select, From, Where, WhereEnd, End;
};
static TQueryClauses ClausesAround(const std::vector<TToken>& Tokens, size_t I) {
  const size_t None = Tokens.size();
  TQueryClauses Q{None, None, None, None, QueryEnd(Tokens, I)};
  int Depth = 0;
  for (size_t K = I + 1; K-- > 0;) {
    if (IsPunct(Tokens, K, ")"))
      ++Depth;
    else if (IsPunct(Tokens, K, "(") && --Depth < 0)
      break;
    else if (Depth == 0 && IsWord(Tokens, K, "SELECT")) {
      Q.Select = K;
      break;
    }
  }
  if (Q.Select == None)
    return Q;
  Depth = 0;
  for (size_t K = Q.Select + 1; K < Q.End; ++K) {
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")"))
      --Depth;
    else if (Depth == 0 && Q.From == None && IsWord(Tokens, K, "FROM"))
      Q.From = K;
    else if (Depth == 0 && Q.From != None && Q.Where == None && IsWord(Tokens, K, "WHERE"))
      Q.Where = K;
    else if (Depth == 0 && Q.Where != None && Q.WhereEnd == None &&
             (IsWord(Tokens, K, "GROUP") || IsWord(Tokens, K, "HAVING") ||
              IsWord(Tokens, K, "ORDER") || IsWord(Tokens, K, "CONNECT") ||
              IsWord(Tokens, K, "START")))
      Q.WhereEnd = K;
  }
  if (Q.Where != None && Q.WhereEnd == None)
    Q.WhereEnd = Q.End;
  return Q;
}

// The WHERE of the UPDATE or DELETE whose WHERE holds token I at its top
// level, as ClausesAround gives a query's (the WHERE ends at RETURNING);
// Table the text of the table it changes, with its alias. No WHERE (and no
// Table) for other statements.
static TQueryClauses DmlClauses(const std::vector<TToken>& Tokens, size_t I, std::string& Table) {
  const size_t None = Tokens.size();
  TQueryClauses Q{None, None, None, None, QueryEnd(Tokens, I)};
  const size_t First = NextSolid(Tokens, 0);
  const bool Update = IsWord(Tokens, First, "UPDATE");
  if (!Update && !IsWord(Tokens, First, "DELETE"))
    return Q;
  size_t Name = NextSolid(Tokens, First + 1);
  if (!Update && IsWord(Tokens, Name, "FROM"))
    Name = NextSolid(Tokens, Name + 1);
  int Depth = 0;
  size_t TableEnd = None;
  for (size_t K = Name; K < Q.End; ++K) {
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")"))
      --Depth;
    else if (Depth == 0 && TableEnd == None && Update && IsWord(Tokens, K, "SET"))
      TableEnd = K;
    else if (Depth == 0 && Q.Where == None && IsWord(Tokens, K, "WHERE")) {
      Q.Where = K;
      TableEnd = std::min(TableEnd, K);
    } else if (Depth == 0 && Q.Where != None &&
               (IsWord(Tokens, K, "RETURNING") || IsWord(Tokens, K, "RETURN"))) {
      Q.WhereEnd = K;
      break;
    }
    if (K == I && Depth != 0)
      return {None, None, None, None, Q.End};
  }
  if (Q.Where == None || TableEnd == None || Q.Where > I)
    return {None, None, None, None, Q.End};
  if (Q.WhereEnd == None)
    Q.WhereEnd = Q.End;
  for (size_t K = Name; K < TableEnd; ++K)
    Table += Tokens[K].Text;
  // DELETE without FROM: DmlAliases wrote one into the table's token.
  if (Table.compare(0, 5, "FROM ") == 0)
    Table.erase(0, 5);
  return Q;
}

// True when rows of the query are combined or sorted after its WHERE: GROUP
// BY, HAVING, ORDER BY, DISTINCT, or an aggregate or analytic function in
// the select list (outside its subqueries).
static bool CombinesRows(const std::vector<TToken>& Tokens, const TQueryClauses& Q) {
  static const char* const Aggregates[] = {"COUNT",  "SUM",         "AVG",    "MIN",
                                           "MAX",    "LISTAGG",     "STDDEV", "VARIANCE",
                                           "MEDIAN", "GROUP_CONCAT"};
  const size_t First = NextSolid(Tokens, Q.Select + 1);
  if (IsWord(Tokens, First, "DISTINCT") || IsWord(Tokens, First, "UNIQUE"))
    return true;
  int Depth = 0;
  for (size_t K = Q.Select + 1; K < Q.End; ++K) {
    if (IsPunct(Tokens, K, "(")) {
      if (IsWord(Tokens, NextSolid(Tokens, K + 1), "SELECT")) { // a subquery
        int D = 0;
        for (; K < Q.End; ++K) {
          D += IsPunct(Tokens, K, "(") ? 1 : IsPunct(Tokens, K, ")") ? -1 : 0;
          if (D == 0)
            break;
        }
        continue;
      }
      ++Depth;
    } else if (IsPunct(Tokens, K, ")")) {
      --Depth;
    } else if (Tokens[K].Kind == tkWord && K < Q.From &&
               (Tokens[K].Upper == "OVER" ||
                (IsPunct(Tokens, NextSolid(Tokens, K + 1), "(") &&
                 std::any_of(std::begin(Aggregates), std::end(Aggregates),
                             [&](const char* A) { return Tokens[K].Upper == A; })))) {
      return true;
    } else if (Depth == 0 && K >= Q.WhereEnd &&
               (IsWord(Tokens, K, "GROUP") || IsWord(Tokens, K, "HAVING") ||
                IsWord(Tokens, K, "ORDER"))) {
      return true;
    }
  }
  return false;
}

// DELETE [FROM] (query) [alias] [WHERE ...] and UPDATE (query) [alias] SET
// ... [WHERE ...]: Oracle changes the rows of the one table the query reads
// that the query and the WHERE pick (a view of one table keeps its keys).
// SQLite changes tables only:
//   DELETE FROM t WHERE _rowid_ IN (SELECT oraserver_rid FROM
//     (SELECT a._rowid_ AS oraserver_rid, items FROM t [a] ...) [alias]
//     [WHERE ...])
// and the same for UPDATE t SET ..., whose SET moves before the query (its
// binds keep their places by number). A SET target that the query names by
// an alias of a column is that column. The other tokens stay where they
// are, the texts around them changed; Table is set to the table's name.
// ORA-01752 (DELETE) or ORA-01779 (UPDATE) for a query of several tables,
// ORA-01732 for one that groups, combines or sorts rows.
static bool DmlOfQuery(std::vector<TToken>& Tokens, size_t First,
                       std::vector<std::pair<size_t, std::string>>& Appends, std::string& Table,
                       TBindNumbers& Numbers) {
  const bool Update = IsWord(Tokens, First, "UPDATE");
  size_t Open = NextSolid(Tokens, First + 1);
  const size_t From = !Update && IsWord(Tokens, Open, "FROM") ? Open : Tokens.size();
  if (From < Tokens.size())
    Open = NextSolid(Tokens, From + 1);
  if (!IsPunct(Tokens, Open, "(") || !IsWord(Tokens, NextSolid(Tokens, Open + 1), "SELECT"))
    return false;
  const size_t Close = CloseOf(Tokens, Open);
  if (Close >= Tokens.size())
    FailAt(Tokens, Close, 907, "missing right parenthesis");
  const TQueryClauses Q = ClausesAround(Tokens, NextSolid(Tokens, Open + 1));
  if (Q.From >= Close)
    FailAt(Tokens, Close, 923, "FROM keyword not found where expected");
  // One table, perhaps with its schema and an alias.
  const size_t TableEnd = std::min(Q.Where, Close);
  std::vector<size_t> Solid;
  for (size_t K = Q.From + 1; K < TableEnd; ++K) {
    if (Tokens[K].Kind == tkBlank)
      continue;
    if (IsWord(Tokens, K, "GROUP") || IsWord(Tokens, K, "ORDER") || IsWord(Tokens, K, "HAVING") ||
        IsWord(Tokens, K, "CONNECT") || IsWord(Tokens, K, "START"))
      break;
    Solid.push_back(K);
  }
  const bool Dotted = Solid.size() >= 3 && IsPunct(Tokens, Solid[1], ".");
  const size_t NameAt = Dotted ? Solid[2] : Solid.empty() ? Tokens.size() : Solid[0];
  size_t Rest = Dotted ? 3 : 1;
  if (Rest < Solid.size() && IsWord(Tokens, Solid[Rest], "AS"))
    ++Rest;
  const size_t AliasAt = Rest < Solid.size() ? Solid[Rest] : Tokens.size();
  auto IsName = [&](size_t K) {
    return K < Tokens.size() && (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName) &&
           !IsKeyword(Tokens[K].Upper);
  };
  if (!IsName(NameAt) || Rest + (AliasAt < Tokens.size() ? 1 : 0) != Solid.size() ||
      (AliasAt < Tokens.size() && !IsName(AliasAt))) {
    if (Update)
      ThrowOra(1779, "cannot modify a column which maps to a non key-preserved table");
    ThrowOra(1752, "cannot delete from view without exactly one key-preserved table");
  }
  if (CombinesRows(Tokens, Q) || Q.End < Close)
    ThrowOra(1732, "data manipulation operation not legal on this view");
  std::string TableText; // without the alias, which the query keeps
  for (size_t K = Solid[0]; K <= NameAt; ++K)
    TableText += Tokens[K].Text;
  Table = Tokens[NameAt].Kind == tkName
              ? Tokens[NameAt].Text.substr(1, Tokens[NameAt].Text.size() - 2)
              : Tokens[NameAt].Text;
  const std::string Qualifier = Tokens[AliasAt < Tokens.size() ? AliasAt : NameAt].Text;
  const size_t Select = NextSolid(Tokens, Open + 1);
  Tokens[Select].Text += " " + Qualifier + "._rowid_ AS oraserver_rid,";
  // The statement's clauses after the query: [alias] [SET ...] [WHERE ...]
  // up to RETURNING or the end.
  size_t Set = Tokens.size(), Where = Tokens.size(), End = Close + 1;
  for (int Depth = 0; End < Tokens.size(); ++End) {
    if (IsPunct(Tokens, End, "("))
      ++Depth;
    else if (IsPunct(Tokens, End, ")"))
      --Depth;
    else if (Depth == 0 && Update && Set == Tokens.size() && IsWord(Tokens, End, "SET"))
      Set = End;
    else if (Depth == 0 && Where == Tokens.size() && IsWord(Tokens, End, "WHERE"))
      Where = End;
    else if (Depth == 0 && (IsWord(Tokens, End, "RETURNING") || IsWord(Tokens, End, "RETURN") ||
                            IsPunct(Tokens, End, ";")))
      break;
  }
  // The parenthesis of the rows picked closes after the WHERE.
  const auto ClosePicked = [&] {
    size_t Last = End;
    while (Last > 0 && (Tokens[Last - 1].Kind == tkBlank || Tokens[Last - 1].Text.empty()))
      --Last;
    Appends.push_back({Last - 1, ")"});
  };
  const std::string Picked = " WHERE _rowid_ IN (SELECT oraserver_rid FROM";
  if (!Update) {
    ClosePicked();
    if (From < Tokens.size())
      Tokens[From].Text.clear();
    Tokens[First].Text += " FROM " + TableText + Picked;
    return true;
  }
  if (Set == Tokens.size() || Where < Set)
    ThrowOra(971, "missing SET keyword");
  const size_t SetEnd = std::min(Where, End);
  // The alias of the query, and the columns its items name by aliases.
  std::string View;
  const size_t ViewAlias = NextSolid(Tokens, Close + 1);
  if (ViewAlias < Set && IsName(ViewAlias))
    View = Tokens[ViewAlias].Upper;
  std::map<std::string, std::string> Renamed;
  for (const auto& [A, B] : CommaItems(Tokens, Select + 1, Q.From)) {
    std::vector<size_t> Item;
    for (size_t K = A; K < B; ++K)
      if (Tokens[K].Kind != tkBlank && !IsWord(Tokens, K, "AS"))
        Item.push_back(K);
    const size_t N = Item.size();
    if (N >= 2 && IsName(Item[N - 1]) && IsName(Item[N - 2]))
      Renamed[Tokens[Item[N - 1]].Upper] = Tokens[Item[N - 2]].Text;
  }
  for (const auto& [A, B] : CommaItems(Tokens, Set + 1, SetEnd)) {
    size_t Target = NextSolid(Tokens, A);
    if (IsName(Target) && IsPunct(Tokens, NextSolid(Tokens, Target + 1), ".") &&
        Tokens[Target].Upper == View) {
      const size_t Dot = NextSolid(Tokens, Target + 1);
      Tokens[Target].Text.clear();
      Tokens[Dot].Text.clear();
      Target = NextSolid(Tokens, Dot + 1);
    }
    if (Target < B && IsName(Target) && IsPunct(Tokens, NextSolid(Tokens, Target + 1), "=")) {
      const auto It = Renamed.find(Tokens[Target].Upper);
      if (It != Renamed.end())
        Tokens[Target].Text = It->second;
    }
  }
  // SET ... before the query.
  const auto At = [](auto& V, size_t K) { return V.begin() + static_cast<std::ptrdiff_t>(K); };
  std::rotate(At(Tokens, Open), At(Tokens, Set), At(Tokens, SetEnd));
  std::rotate(At(Numbers.Of, Open), At(Numbers.Of, Set), At(Numbers.Of, SetEnd));
  Numbers.Numbered = true;
  Tokens[First].Text += " " + TableText;
  size_t SetLast = Open + (SetEnd - Set);
  while (SetLast > Open &&
         (Tokens[SetLast - 1].Kind == tkBlank || Tokens[SetLast - 1].Text.empty()))
    --SetLast;
  Appends.push_back({SetLast - 1, Picked});
  ClosePicked();
  return true;
}

// Oracle numbers the rows that pass a query's WHERE, before grouping and
// ordering (SQL Language Reference, "ROWNUM Pseudocolumn"): a condition on
// ROWNUM in a WHERE of ANDs becomes a LIMIT of those rows. oralimit(n, op)
// gives the count for ROWNUM <= n, < n, = n (one row when n is 1, else
// none: the first row already fails), > n and >= n (all rows or none). The
// LIMIT goes to the query's end, or, where rows are combined or sorted
// after the WHERE, into a subquery that picks the rows first: the rowids of
// the rows of the tables of the FROM, or the FROM's one derived table. Also
// OFFSET ... ROWS FETCH FIRST|NEXT ... ROWS ONLY. KeepDual: a FROM DUAL was
// copied and must stay.
static void RowLimits(std::vector<TToken>& Tokens,
                      std::vector<std::pair<size_t, std::string>>& Appends, int& Binds,
                      TBindNumbers& Numbers, bool& KeepDual) {
  // Text to go after the last solid token before End.
  auto AppendBefore = [&](size_t End, const std::string& Text) {
    size_t K = End;
    while (K > 0 && (Tokens[K - 1].Kind == tkBlank || Tokens[K - 1].Text.empty()))
      --K;
    Appends.push_back({K == 0 ? 0 : K - 1, " " + Text + " "});
  };
  for (size_t I = 0; I < Tokens.size(); ++I) {
    if (IsWord(Tokens, I, "ROWNUM")) {
      const size_t Op = NextSolid(Tokens, I + 1);
      size_t Value = NextSolid(Tokens, Op + 1);
      int Kind = -1; // oralimit's op: 0 <=, 1 <, 2 =, 3 >, 4 >=
      if (IsPunct(Tokens, Op, "<") || IsPunct(Tokens, Op, ">")) {
        const bool Less = IsPunct(Tokens, Op, "<");
        Kind = Less ? 1 : 3;
        if (IsPunct(Tokens, Value, "=")) {
          Kind = Less ? 0 : 4;
          Value = NextSolid(Tokens, Value + 1);
        } else if (IsPunct(Tokens, Value, ">")) {
          Kind = -1; // <>
        }
      } else if (IsPunct(Tokens, Op, "=")) {
        Kind = 2;
      }
      const size_t End = PrimaryEnd(Tokens, Value);
      const size_t Before = PrevSolid(Tokens, I);
      if (Kind < 0 || End == std::string::npos ||
          !(IsWord(Tokens, Before, "WHERE") || IsWord(Tokens, Before, "AND")))
        continue;
      TQueryClauses Q = ClausesAround(Tokens, I);
      std::string DmlTable; // the table of an UPDATE or DELETE whose WHERE it is
      if (Q.Select == Tokens.size())
        Q = DmlClauses(Tokens, I, DmlTable);
      if (Q.Where == Tokens.size() || Q.Where > I || Q.WhereEnd < End)
        continue;
      // Only a WHERE of ANDs: with an OR the rows the limit counts differ.
      bool Or = false;
      for (size_t K = Q.Where, D = 0; K < Q.WhereEnd; ++K) {
        if (IsPunct(Tokens, K, "("))
          ++D;
        else if (IsPunct(Tokens, K, ")"))
          --D;
        Or = Or || (D == 0 && IsWord(Tokens, K, "OR"));
      }
      if (Or)
        continue;
      const std::string Limit = "LIMIT oralimit(" + MoveTokens(Tokens, Value, End, Binds, Numbers) +
                                ", " + std::to_string(Kind) + ")";
      for (size_t K = I; K < Value; ++K)
        Tokens[K].Text.clear();
      Tokens[I].Text = "1 = 1";
      Tokens[I].Kind = tkPunct; // no longer the pseudo-column
      if (!DmlTable.empty()) {
        // SQLite changes no LIMIT of rows: the rows are those a query of
        // the same table and WHERE picks.
        Appends.push_back({Q.Where, " _rowid_ IN (SELECT _rowid_ FROM " + DmlTable + " WHERE "});
        AppendBefore(Q.WhereEnd, Limit + ")");
      } else if (!CombinesRows(Tokens, Q)) {
        AppendBefore(Q.End, Limit);
      } else {
        // The FROM's items: tables with their aliases, or one derived table.
        std::vector<std::string> Qualifiers;
        bool Tables = true, Derived = false;
        std::string Alias;
        for (const auto& [A, B] : CommaItems(Tokens, Q.From + 1, Q.Where)) {
          std::vector<size_t> Solid;
          for (size_t K = A; K < B; ++K)
            if (Tokens[K].Kind != tkBlank)
              Solid.push_back(K);
          if (!Solid.empty() && IsPunct(Tokens, Solid[0], "(")) {
            Derived = true;
            const size_t Close = CloseOf(Tokens, Solid[0]);
            if (Close + 1 < B) {
              const size_t Last = PrevSolid(Tokens, B);
              Alias = Tokens[Last].Text;
            }
            continue;
          }
          std::string Name;
          for (size_t S = 0; S < Solid.size(); ++S) {
            const TToken& T = Tokens[Solid[S]];
            if (T.Kind == tkWord || T.Kind == tkName)
              Name = T.Kind == tkWord && T.Upper == "AS" ? Name : T.Text;
            else if (!IsPunct(Tokens, Solid[S], "."))
              Tables = false;
          }
          Tables = Tables && !Name.empty();
          Qualifiers.push_back(Name);
        }
        if (Tables && !Derived && !Qualifiers.empty()) {
          std::string RowIds, From;
          for (const std::string& Q : Qualifiers)
            RowIds += (RowIds.empty() ? "" : ", ") + Q + "._rowid_";
          for (size_t K = Q.From + 1; K < Q.Where; ++K)
            From += Tokens[K].Text;
          Appends.push_back(
              {Q.Where, " (" + RowIds + ") IN (SELECT " + RowIds + " FROM " + From + " WHERE "});
          AppendBefore(Q.WhereEnd, Limit + ")");
          KeepDual = true;
        } else if (Derived && Qualifiers.empty()) {
          Appends.push_back({Q.From, " (SELECT * FROM "});
          AppendBefore(Q.WhereEnd, Limit + ")" + (Alias.empty() ? "" : " " + Alias));
        } else {
          ThrowOra(3001, "unimplemented feature: ROWNUM over rows this FROM joins and "
                         "groups or sorts");
        }
      }
      I = End;
      continue;
    }
    if (IsWord(Tokens, I, "OFFSET") || IsWord(Tokens, I, "FETCH")) {
      size_t K = I;
      std::string Offset, Fetch;
      int Moved = 0;
      bool Ok = true;
      // The end of a count from V, perhaps signed.
      const auto CountEnd = [&](size_t V) {
        return PrimaryEnd(Tokens, IsPunct(Tokens, V, "-") || IsPunct(Tokens, V, "+")
                                      ? NextSolid(Tokens, V + 1)
                                      : V);
      };
      if (IsWord(Tokens, K, "OFFSET")) {
        const size_t V = NextSolid(Tokens, K + 1);
        const size_t E = CountEnd(V);
        const size_t Rows = E == std::string::npos ? Tokens.size() : NextSolid(Tokens, E);
        if (!IsWord(Tokens, Rows, "ROWS") && !IsWord(Tokens, Rows, "ROW")) {
          Ok = false;
        } else {
          Tokens[K].Text.clear();
          Offset = MoveTokens(Tokens, V, E, Moved, Numbers);
          Tokens[Rows].Text.clear();
          K = NextSolid(Tokens, Rows + 1);
        }
      }
      if (Ok && IsWord(Tokens, K, "FETCH")) {
        const size_t First = NextSolid(Tokens, K + 1);
        const size_t V = NextSolid(Tokens, First + 1);
        const size_t E = CountEnd(V);
        const size_t Rows = E == std::string::npos ? Tokens.size() : NextSolid(Tokens, E);
        const size_t Only = NextSolid(Tokens, Rows + 1);
        if ((IsWord(Tokens, First, "FIRST") || IsWord(Tokens, First, "NEXT")) &&
            (IsWord(Tokens, Rows, "ROWS") || IsWord(Tokens, Rows, "ROW")) &&
            IsWord(Tokens, Only, "ONLY")) {
          Tokens[K].Text.clear();
          Tokens[First].Text.clear();
          Fetch = MoveTokens(Tokens, V, E, Moved, Numbers);
          Tokens[Rows].Text.clear();
          Tokens[Only].Text.clear();
          K = Only + 1;
        }
      }
      if (!Ok || (Offset.empty() && Fetch.empty()))
        continue;
      Binds += Moved;
      // SQLite's LIMIT takes its own integers only (see ValueMark); a
      // negative count is none to Oracle, no limit to SQLite.
      const auto Count = [](const std::string& V) { return "max(oraint(" + V + "), 0)"; };
      Tokens[I].Text = Offset.empty() ? " LIMIT " + Count(Fetch) + " "
                                      : " LIMIT " + Count(Offset) + ", " +
                                            (Fetch.empty() ? "-1" : Count(Fetch)) + " ";
      Tokens[I].Kind = tkPunct;
      I = K;
    }
  }
}

// ROWNUM in an UPDATE's SET numbers the rows the statement changes in the
// order it visits them (orarownum); in a subquery of the SET it stays the
// subquery's own.
static void UpdateRowNumbers(std::vector<TToken>& Tokens) {
  int Depth = 0;
  bool InSet = false;
  for (size_t K = 0; K < Tokens.size(); ++K) {
    if (IsPunct(Tokens, K, "(") && IsWord(Tokens, NextSolid(Tokens, K + 1), "SELECT")) {
      K = CloseOf(Tokens, K);
      continue;
    }
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")"))
      --Depth;
    else if (Depth == 0 && IsWord(Tokens, K, "SET"))
      InSet = true;
    else if (Depth == 0 && (IsWord(Tokens, K, "WHERE") || IsWord(Tokens, K, "RETURNING")))
      InSet = false;
    else if (InSet && IsWord(Tokens, K, "ROWNUM")) {
      Tokens[K].Text = "orarownum(0)";
      Tokens[K].Kind = tkPunct; // no longer the pseudo-column
    }
  }
}

// The name a token gives an object, as Oracle writes it.
static std::string ObjectName(const TToken& T) {
  return T.Kind == tkName ? OracleName(T.Text.substr(1, T.Text.size() - 2)) : T.Upper;
}

// Text between two Mark characters, a Mark inside doubled.
static std::string Enclosed(const std::string& Text, char Mark) {
  std::string Q(1, Mark);
  for (char C : Text) {
    if (C == Mark)
      Q.push_back(Mark);
    Q.push_back(C);
  }
  return Q + Mark;
}

std::string SqlQuote(const std::string& Text) {
  return Enclosed(Text, '\'');
}

std::string SqlName(const std::string& Name) {
  return Enclosed(Name, '"');
}

// The table (as Oracle names it) that Alias stands for in a FROM clause:
// "table alias" or the table's own name; empty when there is none.
static std::string AliasTable(const std::vector<TToken>& Tokens, const std::string& Alias) {
  auto Starts = [&](size_t I) {
    return IsWord(Tokens, I, "FROM") || IsWord(Tokens, I, "JOIN") || IsPunct(Tokens, I, ",");
  };
  for (size_t K = 0; K < Tokens.size(); ++K) {
    if (Tokens[K].Kind != tkWord || Tokens[K].Upper != Alias)
      continue;
    const size_t Before = PrevSolid(Tokens, K);
    if (Before < Tokens.size() &&
        (Tokens[Before].Kind == tkWord || Tokens[Before].Kind == tkName) &&
        !IsKeyword(Tokens[Before].Upper) && Starts(PrevSolid(Tokens, Before)))
      return ObjectName(Tokens[Before]);
    if (Starts(Before) && !IsPunct(Tokens, NextSolid(Tokens, K + 1), "."))
      return Alias;
  }
  return {};
}

// CREATE [OR REPLACE] TYPE ... AS OBJECT (...) / VARRAY (n) OF ... / TABLE OF
// ... [NOT] FINAL and DROP TYPE: rows of the type tables the dictionary's
// type views show. True when Text is set.
static bool TranslateTypeDdl(const std::vector<TToken>& Tokens, size_t First, std::string& Text) {
  size_t K = NextSolid(Tokens, First + 1);
  const bool Create = IsWord(Tokens, First, "CREATE");
  if (Create && IsWord(Tokens, K, "OR") && IsWord(Tokens, NextSolid(Tokens, K + 1), "REPLACE"))
    K = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
  if (!(Create || IsWord(Tokens, First, "DROP")) || !IsWord(Tokens, K, "TYPE"))
    return false;
  const size_t NameAt = NextSolid(Tokens, K + 1);
  if (NameAt >= Tokens.size())
    FailAt(Tokens, NameAt, 902, "invalid datatype");
  const std::string Name = SqlQuote(ObjectName(Tokens[NameAt]));
  Text = "DELETE FROM oraserver_types WHERE type_name = " + Name +
         "; DELETE FROM oraserver_type_attrs WHERE type_name = " + Name +
         "; DELETE FROM oraserver_coll_types WHERE type_name = " + Name;
  if (!Create)
    return true;
  K = NextSolid(Tokens, NameAt + 1);
  // A subtype: UNDER [schema.]supertype, which must be an object type that
  // is NOT FINAL; its attributes come first, marked inherited.
  std::string Super = "NULL", Inherited = "0";
  if (IsWord(Tokens, K, "UNDER")) {
    K = NextSolid(Tokens, K + 1);
    if (IsPunct(Tokens, NextSolid(Tokens, K + 1), "."))
      K = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
    if (K >= Tokens.size())
      FailAt(Tokens, K, 902, "invalid datatype");
    const std::string SuperName = ObjectName(Tokens[K]);
    Super = SqlQuote(SuperName);
    const std::string Of =
        "SELECT 1 FROM oraserver_types WHERE type_name = " + Super + " AND typecode = 'OBJECT'";
    Text += "; SELECT oraensure(EXISTS (" + Of + "), 22303, " +
            SqlQuote("type \"" + SuperName + "\" not found") + "); SELECT oraensure(EXISTS (" + Of +
            " AND final = 'NO'), 6550, 'PLS-00590: attempting to create a subtype UNDER a FINAL "
            "type'); INSERT INTO oraserver_type_attrs SELECT " +
            Name +
            ", attr_name, attr_type_owner, attr_type_name, length, character_set_name, "
            "attr_type_mod, precision, scale, attr_no, 'YES' FROM oraserver_type_attrs WHERE "
            "type_name = " +
            Super;
    Inherited = "(SELECT count(*) FROM oraserver_type_attrs WHERE type_name = " + Super + ")";
    K = NextSolid(Tokens, K + 1);
    if (!IsPunct(Tokens, K, "(")) { // no attributes of its own
      Text += "; INSERT INTO oraserver_types VALUES (" + Name + ", 'OBJECT', " +
              (IsWord(Tokens, K, "NOT") && IsWord(Tokens, NextSolid(Tokens, K + 1), "FINAL")
                   ? "'NO'"
                   : "'YES'") +
              ", " + Super + ")";
      return true;
    }
  } else {
    if (!IsWord(Tokens, K, "AS") && !IsWord(Tokens, K, "IS"))
      FailAt(Tokens, K, 905, "missing keyword");
    K = NextSolid(Tokens, K + 1);
  }
  // One type from K on: [REF] name[.name] or a built-in of one or more
  // words, with its (length[, scale]); K ends after it.
  auto TypeAt = [&](size_t& At) {
    std::string Mod = "NULL", Owner = "NULL", TypeName, Length = "NULL", Precision = "NULL",
                Scale = "NULL";
    if (IsWord(Tokens, At, "REF")) {
      Mod = "'REF'";
      At = NextSolid(Tokens, At + 1);
    }
    if (At >= Tokens.size())
      FailAt(Tokens, At, 902, "invalid datatype");
    TypeName = ObjectName(Tokens[At]);
    At = NextSolid(Tokens, At + 1);
    if (IsPunct(Tokens, At, ".")) {
      At = NextSolid(Tokens, At + 1);
      if (At >= Tokens.size())
        FailAt(Tokens, At, 902, "invalid datatype");
      Owner = SqlQuote(TypeName);
      TypeName = ObjectName(Tokens[At]);
      At = NextSolid(Tokens, At + 1);
    }
    // SYS.XMLTYPE, also named without its owner or through its public
    // synonym, is listed with its owner as a server lists it.
    if (TypeName == "XMLTYPE" && (Owner == "NULL" || Owner == "'SYS'" || Owner == "'PUBLIC'"))
      Owner = "'SYS'";
    static const char* const Builtins[] = {
        "VARCHAR2", "VARCHAR", "CHAR",         "NCHAR",         "NVARCHAR2", "NUMBER",
        "INTEGER",  "FLOAT",   "DATE",         "RAW",           "BLOB",      "CLOB",
        "NCLOB",    "BFILE",   "BINARY_FLOAT", "BINARY_DOUBLE", "TIMESTAMP", "INTERVAL"};
    // A type of the schema keeps no owner here: the views show the
    // session's user for it.
    bool Builtin = false;
    for (const char* B : Builtins)
      Builtin = Builtin || (Owner == "NULL" && TypeName == B);
    std::vector<std::string> Numbers;
    for (; At < Tokens.size(); At = NextSolid(Tokens, At + 1)) {
      if (IsPunct(Tokens, At, "(")) {
        for (At = NextSolid(Tokens, At + 1); At < Tokens.size() && !IsPunct(Tokens, At, ")");
             At = NextSolid(Tokens, At + 1))
          if (Tokens[At].Kind == tkNumber)
            Numbers.push_back(Tokens[At].Text);
        continue;
      }
      if (!Builtin || Tokens[At].Kind != tkWord || IsWord(Tokens, At, "NOT") ||
          IsWord(Tokens, At, "FINAL"))
        break;
      TypeName += " " + Tokens[At].Upper; // WITH TIME ZONE, DAY TO SECOND ...
    }
    const bool Text = TypeName.find("CHAR") != std::string::npos;
    if (TypeName == "NUMBER" || TypeName == "FLOAT") {
      Length = "22";
      if (!Numbers.empty())
        Precision = Numbers[0];
      if (Numbers.size() > 1)
        Scale = Numbers[1];
      else if (!Numbers.empty())
        Scale = "0";
    } else if (!Numbers.empty() && (Text || TypeName == "RAW")) {
      Length = Numbers[0];
    }
    const std::string Charset = !Text ? "NULL" : TypeName[0] == 'N' ? "'NCHAR_CS'" : "'CHAR_CS'";
    return Owner + ", " + SqlQuote(TypeName) + ", " + Length + ", " + Charset + ", " + Mod + ", " +
           Precision + ", " + Scale;
  };
  auto Final = [&](size_t At) {
    return IsWord(Tokens, At, "NOT") && IsWord(Tokens, NextSolid(Tokens, At + 1), "FINAL")
               ? "'NO'"
               : "'YES'";
  };
  if (IsWord(Tokens, K, "OBJECT") || Super != "NULL") {
    if (Super == "NULL")
      K = NextSolid(Tokens, K + 1);
    if (!IsPunct(Tokens, K, "("))
      FailAt(Tokens, K, 906, "missing left parenthesis");
    int No = 0;
    for (K = NextSolid(Tokens, K + 1); K < Tokens.size() && !IsPunct(Tokens, K, ")");) {
      const std::string Attr = SqlQuote(ObjectName(Tokens[K]));
      K = NextSolid(Tokens, K + 1);
      Text += "; INSERT INTO oraserver_type_attrs VALUES (" + Name + ", " + Attr + ", " +
              TypeAt(K) + ", " + Inherited + " + " + std::to_string(++No) + ", 'NO')";
      if (IsPunct(Tokens, K, ","))
        K = NextSolid(Tokens, K + 1);
    }
    if (K >= Tokens.size())
      FailAt(Tokens, K, 907, "missing right parenthesis");
    Text += "; INSERT INTO oraserver_types VALUES (" + Name + ", 'OBJECT', " +
            Final(NextSolid(Tokens, K + 1)) + ", " + Super + ")";
    return true;
  }
  std::string Kind = "'TABLE'", Bound = "NULL";
  if (IsWord(Tokens, K, "VARRAY") || IsWord(Tokens, K, "VARYING")) {
    Kind = "'VARYING ARRAY'";
    while (K < Tokens.size() && Tokens[K].Kind != tkNumber)
      K = NextSolid(Tokens, K + 1);
    if (K < Tokens.size())
      Bound = Tokens[K].Text;
  } else if (!IsWord(Tokens, K, "TABLE")) {
    FailAt(Tokens, K, 902, "invalid datatype");
  }
  while (K < Tokens.size() && !IsWord(Tokens, K, "OF"))
    K = NextSolid(Tokens, K + 1);
  K = NextSolid(Tokens, K + 1);
  Text += "; INSERT INTO oraserver_coll_types VALUES (" + Name + ", " + Kind + ", " + Bound + ", " +
          TypeAt(K) + "); INSERT INTO oraserver_types VALUES (" + Name +
          ", 'COLLECTION', 'YES', NULL)";
  return true;
}

// CREATE [OR REPLACE] [PUBLIC] SYNONYM [schema.]name FOR [schema.]object[@link]
// and DROP [PUBLIC] SYNONYM [schema.]name [FORCE]: a row of the synonym
// table the dictionary's synonym views show (owner NULL for the schema's
// own, PUBLIC for a public one) and, for a local target, a view of the
// synonym's name over it (SynonymViewSql), through which statements name
// the target.
static bool TranslateSynonymDdl(const std::vector<TToken>& Tokens, size_t First,
                                std::string& Text) {
  const bool Create = IsWord(Tokens, First, "CREATE");
  if (!Create && !IsWord(Tokens, First, "DROP"))
    return false;
  size_t K = NextSolid(Tokens, First + 1);
  bool Replace = false;
  if (Create && IsWord(Tokens, K, "OR") && IsWord(Tokens, NextSolid(Tokens, K + 1), "REPLACE")) {
    Replace = true;
    K = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
  }
  const bool Public = IsWord(Tokens, K, "PUBLIC");
  if (Public)
    K = NextSolid(Tokens, K + 1);
  if (!IsWord(Tokens, K, "SYNONYM"))
    return false;
  // [schema.]name from At on; At ends after it.
  auto Qualified = [&](size_t& At, std::string& Owner) {
    auto Name = [&] {
      if (At >= Tokens.size() || (Tokens[At].Kind != tkWord && Tokens[At].Kind != tkName))
        FailAt(Tokens, At, 903, "invalid table name");
      std::string N = ObjectName(Tokens[At]);
      At = NextSolid(Tokens, At + 1);
      return N;
    };
    std::string N = Name();
    Owner.clear();
    if (IsPunct(Tokens, At, ".")) {
      At = NextSolid(Tokens, At + 1);
      Owner = N;
      N = Name();
    }
    return N;
  };
  K = NextSolid(Tokens, K + 1);
  std::string Schema;
  const std::string Name = Qualified(K, Schema);
  const std::string Owner = Public ? "'PUBLIC'" : "NULL";
  const std::string Exists = "EXISTS (SELECT 1 FROM oraserver_synonyms WHERE owner IS " + Owner +
                             " AND synonym_name = " + SqlQuote(Name) + ")";
  const std::string Forget = "DROP VIEW IF EXISTS temp." + SqlName(Name) +
                             "; DELETE FROM oraserver_synonyms WHERE owner IS " + Owner +
                             " AND synonym_name = " + SqlQuote(Name);
  if (!Create) {
    Text = "SELECT oraensure(" + Exists + ", " +
           (Public ? "1432, 'public synonym to be dropped does not exist'"
                   : "1434, 'private synonym to be dropped does not exist'") +
           "); " + Forget;
    return true;
  }
  if (!IsWord(Tokens, K, "FOR"))
    FailAt(Tokens, K, 905, "missing keyword");
  K = NextSolid(Tokens, K + 1);
  std::string TargetOwner;
  const std::string Target = Qualified(K, TargetOwner);
  std::string Link;
  if (IsPunct(Tokens, K, "@")) {
    K = NextSolid(Tokens, K + 1);
    for (; K < Tokens.size() && !IsPunct(Tokens, K, ";"); K = NextSolid(Tokens, K + 1))
      Link += IsPunct(Tokens, K, ".") ? "." : ObjectName(Tokens[K]);
    if (Link.empty())
      ThrowOra(2019, "connection description for remote database not found");
  }
  if (K < Tokens.size() && !IsPunct(Tokens, K, ";"))
    FailAt(Tokens, K, 933, "SQL command not properly ended");
  Text = (Replace ? std::string()
                  : "SELECT oraensure(NOT " + Exists +
                        ", 955, 'name is already used by an existing object'); ") +
         Forget + "; INSERT INTO oraserver_synonyms VALUES (" + Owner + ", " + SqlQuote(Name) +
         ", " + (TargetOwner.empty() ? "NULL" : SqlQuote(TargetOwner)) + ", " + SqlQuote(Target) +
         ", " + (Link.empty() ? "NULL" : SqlQuote(Link)) + ")";
  if (Link.empty())
    Text += "; " + SynonymViewSql(Name, Target);
  return true;
}

// CREATE [PUBLIC] DATABASE LINK name [CONNECT TO user IDENTIFIED BY
// password] [USING 'service'] and DROP [PUBLIC] DATABASE LINK name: a row
// of the link table the dictionary's link views show (owner NULL for the
// schema's own, PUBLIC for a public one). Every link leads back to this
// server's database; the password is not kept.
static bool TranslateDbLinkDdl(const std::vector<TToken>& Tokens, size_t First, std::string& Text) {
  const bool Create = IsWord(Tokens, First, "CREATE");
  if (!Create && !IsWord(Tokens, First, "DROP"))
    return false;
  size_t K = NextSolid(Tokens, First + 1);
  const bool Public = IsWord(Tokens, K, "PUBLIC");
  if (Public)
    K = NextSolid(Tokens, K + 1);
  if (!IsWord(Tokens, K, "DATABASE") || !IsWord(Tokens, NextSolid(Tokens, K + 1), "LINK"))
    return false;
  K = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
  std::string Name;
  for (; K < Tokens.size() &&
         (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName || IsPunct(Tokens, K, "."));
       K = NextSolid(Tokens, K + 1)) {
    if (IsWord(Tokens, K, "CONNECT") || IsWord(Tokens, K, "USING"))
      break;
    Name += IsPunct(Tokens, K, ".") ? "." : ObjectName(Tokens[K]);
  }
  if (Name.empty())
    ThrowOra(2010, "missing host connect string");
  const std::string Owner = Public ? "'PUBLIC'" : "NULL";
  const std::string Where =
      " FROM oraserver_db_links WHERE owner IS " + Owner + " AND db_link = " + SqlQuote(Name);
  if (!Create) {
    Text = "SELECT oraensure(EXISTS (SELECT 1" + Where +
           "), 2024, 'database link not found'); DELETE" + Where;
    return true;
  }
  std::string User = "NULL";
  if (IsWord(Tokens, K, "CONNECT") && IsWord(Tokens, NextSolid(Tokens, K + 1), "TO")) {
    K = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
    if (K < Tokens.size())
      User = Tokens[K].Upper == "CURRENT_USER" ? "NULL" : SqlQuote(ObjectName(Tokens[K]));
  }
  std::string Host = "NULL";
  for (; K < Tokens.size(); K = NextSolid(Tokens, K + 1))
    if (IsWord(Tokens, K, "USING") && NextSolid(Tokens, K + 1) < Tokens.size())
      Host = Tokens[NextSolid(Tokens, K + 1)].Text;
  Text = "SELECT oraensure(NOT EXISTS (SELECT 1" + Where +
         "), 2011, 'duplicate database link name'); INSERT INTO oraserver_db_links VALUES (" +
         Owner + ", " + SqlQuote(Name) + ", " + User + ", " + Host + ")";
  return true;
}

std::string SynonymViewSql(const std::string& Synonym, const std::string& Target) {
  // A view of the connection's temporary schema: it is found before the
  // schema's tables and leaves the dictionary's views of them alone.
  return "CREATE TEMP VIEW IF NOT EXISTS " + SqlName(Synonym) + " AS SELECT * FROM main." +
         SqlName(Target);
}

// ---------------------------------------------------------------------------
// ALTER TABLE forms SQLite has no statement for, made by rewriting the
// CREATE TABLE text SQLite keeps for the table (the translation of ALTER
// TABLE writes it back and has the schema read again). They change what
// the text declares and SQLite checks as each row is written (types,
// checks, NOT NULL, foreign keys), never how rows are stored; the
// translation checks the rows first as Oracle does.

namespace {

// The items of the parenthesised body of a CREATE TABLE text: column
// definitions and table constraints, each cut into its clauses.
struct TTableText {
  struct TClause {
    size_t Begin = 0, End = 0; // tokens, from its CONSTRAINT name on
    std::string Kind;          // its keyword after any CONSTRAINT name
    std::string Name;          // the CONSTRAINT name, upper case unless quoted
  };
  struct TItem {
    size_t Begin = 0, End = 0; // tokens, without the commas around it
    bool Column = false;
    std::string Name;   // a column's, as SQLite names it (upper case)
    size_t TypeEnd = 0; // a column's: the token after its type
    std::vector<TClause> Clauses;
  };
  std::vector<TSqlToken> Tokens;
  std::vector<TItem> Items;
};

// A name token as SQLite compares it: without quotes, in upper case.
std::string TextKey(const TSqlToken& T) {
  return ToUpper(T.Kind == tkName ? T.Text.substr(1, T.Text.size() - 2) : T.Text);
}

bool StartsClause(const std::vector<TSqlToken>& T, size_t K) {
  if (T[K].Kind != tkWord)
    return false;
  const std::string& U = T[K].Upper;
  if (U == "NOT") { // NOT NULL, not NOT DEFERRABLE
    size_t N = K + 1;
    while (N < T.size() && T[N].Kind == tkBlank)
      ++N;
    return N < T.size() && T[N].Upper == "NULL";
  }
  return U == "CONSTRAINT" || U == "PRIMARY" || U == "UNIQUE" || U == "CHECK" || U == "NULL" ||
         U == "DEFAULT" || U == "COLLATE" || U == "REFERENCES" || U == "FOREIGN";
}

TTableText ParseTableText(std::string_view Sql) {
  TTableText R;
  R.Tokens = TokenizeSql(Sql);
  const std::vector<TSqlToken>& T = R.Tokens;
  auto Solid = [&](size_t K) {
    while (K < T.size() && T[K].Kind == tkBlank)
      ++K;
    return K;
  };
  size_t K = 0;
  while (K < T.size() && !(T[K].Kind == tkPunct && T[K].Text == "("))
    ++K;
  size_t Begin = Solid(K + 1);
  int Depth = 0;
  TTableText::TItem Item;
  auto Close = [&](size_t End) {
    Item.Begin = Begin;
    Item.End = End;
    R.Items.push_back(std::move(Item));
    Item = {};
  };
  // A clause starts at depth 0 of its item; the type of a column runs from
  // after its name to its first clause.
  bool Typed = false;
  for (K = Begin; K < T.size(); ++K) {
    const TSqlToken& X = T[K];
    if (X.Kind == tkBlank)
      continue;
    if (X.Kind == tkPunct && X.Text == "(") {
      ++Depth;
      continue;
    }
    if (X.Kind == tkPunct && X.Text == ")") {
      if (Depth-- == 0) {
        if (Item.Column && !Typed)
          Item.TypeEnd = K;
        if (!Item.Clauses.empty())
          Item.Clauses.back().End = K;
        Close(K);
        break;
      }
      continue;
    }
    if (Depth != 0)
      continue;
    if (X.Kind == tkPunct && X.Text == ",") {
      if (Item.Column && !Typed)
        Item.TypeEnd = K;
      if (!Item.Clauses.empty())
        Item.Clauses.back().End = K;
      Close(K);
      Begin = Solid(K + 1);
      Typed = false;
      continue;
    }
    if (K == Begin) {
      Item.Column = !StartsClause(T, K);
      if (Item.Column) {
        Item.Name = TextKey(X);
        continue;
      }
    }
    // A DEFAULT's value is one token or group (NULL in it starts nothing),
    // and NOT NULL one clause.
    if (!Item.Clauses.empty() &&
        (Item.Clauses.back().Kind == "DEFAULT" || Item.Clauses.back().Kind == "NOT") &&
        Item.Clauses.back().Begin != K && Solid(Item.Clauses.back().Begin + 1) == K)
      continue;
    if (!StartsClause(T, K))
      continue;
    const bool Named = !Item.Clauses.empty() && Item.Clauses.back().Kind == "CONSTRAINT";
    if (Named && Item.Clauses.back().Name.empty())
      continue; // cannot be: a name follows CONSTRAINT
    if (Item.Column && !Typed) {
      Item.TypeEnd = K;
      Typed = true;
    }
    if (!Item.Clauses.empty())
      Item.Clauses.back().End = K;
    if (Named) { // the clause the name is of
      Item.Clauses.back().Kind = X.Upper;
      continue;
    }
    TTableText::TClause C;
    C.Begin = K;
    C.Kind = X.Upper;
    if (X.Upper == "CONSTRAINT") {
      const size_t N = Solid(K + 1);
      if (N < T.size())
        C.Name = TextKey(T[N]);
      K = N;
    }
    Item.Clauses.push_back(C);
  }
  return R;
}

// The token after the name a REFERENCES or FOREIGN KEY clause refers to.
std::string ReferencedTable(const TTableText& Text, const TTableText::TClause& C) {
  for (size_t K = C.Begin; K < C.End; ++K)
    if (Text.Tokens[K].Upper == "REFERENCES")
      for (size_t N = K + 1; N < C.End; ++N)
        if (Text.Tokens[N].Kind != tkBlank)
          return TextKey(Text.Tokens[N]);
  return {};
}

// A constraint's name as Oracle writes it, from its name as written (Raw,
// without quotes): upper case, or as SQLite keeps a quoted name.
std::string ConstraintName(const std::string& Raw) {
  return Raw.find('~') == std::string::npos ? ToUpper(Raw) : OracleName(Raw);
}

// Sql, the text of table Table (as SQLite names it), with a name before
// each primary, unique and foreign key it gives none: TABLE_PK, TABLE_UKn or
// TABLE_FKn for the n-th unique or foreign key of the table, else the next
// number no constraint of the table or of Taken (names, one a line, as
// Oracle writes them) has (TABLE_PK2 for a primary key).
std::string NamedKeys(std::string_view Sql, const std::string& Table, const std::string& Taken) {
  const TTableText Text = ParseTableText(Sql);
  const std::vector<TSqlToken>& T = Text.Tokens;
  std::set<std::string> Used;
  for (size_t Start = 0; Start < Taken.size();) {
    const size_t End = std::min(Taken.find('\n', Start), Taken.size());
    Used.insert(Taken.substr(Start, End - Start));
    Start = End + 1;
  }
  for (const TNamedConstraint& C : NamedConstraints(Sql))
    Used.insert(C.Name);
  std::vector<std::string> Before(T.size());
  int Uniques = 0, Foreign = 0;
  for (const TTableText::TItem& It : Text.Items) {
    bool ForeignKey = false; // the item is a FOREIGN KEY: its REFERENCES is of it
    for (const TTableText::TClause& C : It.Clauses) {
      std::string Suffix;
      int Number = 0;
      if (C.Kind == "PRIMARY") {
        Suffix = "_PK";
      } else if (C.Kind == "UNIQUE") {
        Suffix = "_UK";
        Number = ++Uniques;
      } else if (C.Kind == "FOREIGN" || (C.Kind == "REFERENCES" && !ForeignKey)) {
        Suffix = "_FK";
        Number = ++Foreign;
        ForeignKey = C.Kind == "FOREIGN";
      }
      if (Suffix.empty() || !C.Name.empty())
        continue;
      for (;; Number = Number == 0 ? 2 : Number + 1) {
        const std::string Raw = Table + Suffix + (Number == 0 ? "" : std::to_string(Number));
        if (Used.insert(ConstraintName(Raw)).second) {
          Before[C.Begin] = "CONSTRAINT \"" + Raw + "\" ";
          break;
        }
      }
    }
  }
  std::string Out;
  for (size_t K = 0; K < T.size(); ++K)
    Out += Before[K] + T[K].Text;
  return Out;
}

// The columns a REFERENCES clause names in its table, as TextKey gives
// them, comma separated; empty where it names none (the primary key).
std::string ReferencedColumns(const TTableText& Text, const TTableText::TClause& C) {
  const std::vector<TSqlToken>& T = Text.Tokens;
  size_t K = C.Begin;
  while (K < C.End && T[K].Upper != "REFERENCES")
    ++K;
  while (K < C.End && !(T[K].Kind == tkPunct && (T[K].Text == "(" || T[K].Text == ",")))
    ++K;
  std::string Columns;
  for (++K; K < C.End && T[K].Text == "(" ? false : K < C.End && T[K].Text != ")"; ++K)
    if (T[K].Kind == tkWord || T[K].Kind == tkName)
      Columns += (Columns.empty() ? "" : ",") + TextKey(T[K]);
  return Columns;
}

} // namespace

std::vector<TNamedConstraint> NamedConstraints(std::string_view Sql) {
  const TTableText Text = ParseTableText(Sql);
  const std::vector<TSqlToken>& T = Text.Tokens;
  std::vector<TNamedConstraint> Out;
  for (const TTableText::TItem& Item : Text.Items)
    for (const TTableText::TClause& C : Item.Clauses) {
      const char Type = C.Kind == "PRIMARY"                             ? 'P'
                        : C.Kind == "UNIQUE"                            ? 'U'
                        : C.Kind == "REFERENCES" || C.Kind == "FOREIGN" ? 'R'
                        : C.Kind == "CHECK"                             ? 'C'
                                                                        : 0;
      if (Type == 0 || C.Name.empty())
        continue;
      TNamedConstraint N;
      N.Type = Type;
      // The name as written after CONSTRAINT (its case kept for OracleName).
      size_t K = C.Begin + 1;
      while (K < C.End && T[K].Kind == tkBlank)
        ++K;
      const std::string Raw =
          T[K].Kind == tkName ? T[K].Text.substr(1, T[K].Text.size() - 2) : T[K].Text;
      N.Name = ConstraintName(Raw);
      // The first parenthesised group after the keyword: a table
      // constraint's columns, a check's condition. A column's REFERENCES
      // names the column's own.
      size_t Open = K + 1;
      while (Open < C.End && !(T[Open].Kind == tkPunct && T[Open].Text == "(") &&
             T[Open].Upper != "REFERENCES")
        ++Open;
      const bool Group = Open < C.End && T[Open].Text == "(";
      if (Type == 'C') {
        int Depth = 0;
        for (size_t X = Open; Group && X < C.End; ++X) {
          Depth += T[X].Text == "(" ? 1 : T[X].Text == ")" ? -1 : 0;
          if (Depth == 0)
            break;
          if (X > Open)
            N.Condition += T[X].Text;
        }
      } else if (Item.Column) {
        N.Columns.push_back(Item.Name);
      } else {
        for (size_t X = Open + 1; Group && X < C.End && T[X].Text != ")"; ++X)
          if (T[X].Kind == tkWord || T[X].Kind == tkName)
            N.Columns.push_back(TextKey(T[X]));
      }
      Out.push_back(std::move(N));
    }
  return Out;
}

std::string AlteredTableSql(std::string_view Sql, char Action, const std::string& Name,
                            const std::string& Arg) {
  if (Action == 'K')
    return NamedKeys(Sql, Name, Arg);
  const TTableText Text = ParseTableText(Sql);
  const std::vector<TSqlToken>& T = Text.Tokens;
  const std::string Key = ToUpper(Name);
  // Per token: dropped; text put before a token.
  std::vector<bool> Drop(T.size() + 1, false);
  std::vector<std::string> Before(T.size() + 1);
  auto DropRange = [&](size_t From, size_t To) {
    for (size_t K = From; K < To; ++K)
      Drop[K] = true;
  };
  // An item goes with the comma before it (after it, for the first).
  auto DropItem = [&](size_t I) {
    const TTableText::TItem& It = Text.Items[I];
    if (I > 0)
      DropRange(Text.Items[I - 1].End, It.End);
    else if (Text.Items.size() > 1)
      DropRange(It.Begin, Text.Items[1].Begin);
  };
  bool Found = false;
  for (size_t I = 0; I < Text.Items.size(); ++I) {
    const TTableText::TItem& It = Text.Items[I];
    switch (Action) {
    case 'T':
    case 'N':
    case 'n': {
      if (!It.Column || It.Name != Key)
        break;
      Found = true;
      if (Action == 'N') {
        Before[It.TypeEnd] += " NOT NULL ";
        break;
      }
      const std::string Check =
          "oracheck(" + (T[It.Begin].Kind == tkName ? T[It.Begin].Text : SqlName(T[It.Begin].Text));
      for (const TTableText::TClause& C : It.Clauses) {
        std::string Body;
        for (size_t K = C.Begin; K < C.End; ++K)
          Body += T[K].Text;
        // The check and collation the column's type brings (see TypeColumn).
        const bool Generated =
            C.Kind == "COLLATE" || (C.Kind == "CHECK" && Body.find(Check) != std::string::npos);
        if ((Action == 'T' && Generated) || (Action == 'n' && C.Kind == "NOT"))
          DropRange(C.Begin, C.End);
      }
      if (Action == 'T') {
        DropRange(It.Begin + 1, It.TypeEnd);
        Before[It.Begin + 1] += " " + Arg + " ";
      }
      break;
    }
    case 'R':
      for (const TTableText::TClause& C : It.Clauses)
        if ((C.Kind == "REFERENCES" || C.Kind == "FOREIGN") && ReferencedTable(Text, C) == Key &&
            (Arg.empty() || ReferencedColumns(Text, C) == Arg)) {
          if (It.Column)
            DropRange(C.Begin, C.End);
          else
            DropItem(I);
        }
      break;
    case 'X':
      for (const TTableText::TClause& C : It.Clauses) {
        if (C.Name != Key)
          continue;
        Found = true;
        if (C.Kind == "PRIMARY")
          ThrowOra(3001, "unimplemented feature: dropping a primary key");
        if (It.Column)
          DropRange(C.Begin, C.End);
        else
          DropItem(I);
      }
      break;
    default:
      break;
    }
  }
  if (!Found && Action == 'X')
    ThrowOra(2443, "Cannot drop constraint  - nonexistent constraint");
  if (!Found && Action != 'R')
    ThrowOra(904, "\"" + OracleName(Name) + "\": invalid identifier");
  std::string Out;
  for (size_t K = 0; K <= T.size(); ++K) {
    Out += Before[K];
    if (K < T.size() && !Drop[K])
      Out += T[K].Text;
  }
  return Out;
}

// A change of the schema every statement prepared before sees: SQLite
// prepares them again, and the server's kept translations are made anew.
static const char* const SchemaChanged =
    "CREATE TABLE main.oraserver_altered (x); DROP TABLE main.oraserver_altered; ";

static std::string ColumnKey(const TToken& T);
static const TTableColumn* FindColumn(const std::vector<TTableColumn>& Columns,
                                      const std::string& Key);

// The name of a table at token K, as SQLite names it.
static std::string TableKey(const TToken& T) {
  return T.Kind == tkName ? T.Text.substr(1, T.Text.size() - 2) : T.Upper;
}

// Oracle's error Number unless no other table's foreign key refers to
// Table (as SQLite names it): a table's own key does not count.
static std::string ReferencedCheck(const std::string& Table, int Number, const char* Text) {
  return "SELECT oraensure(NOT EXISTS (SELECT 1 FROM main.sqlite_master m, "
         "pragma_foreign_key_list(m.name) fk WHERE m.type = 'table' AND m.name <> " +
         SqlQuote(Table) + " COLLATE NOCASE AND fk.\"table\" = " + SqlQuote(Table) +
         " COLLATE NOCASE), " + std::to_string(Number) + ", " + SqlQuote(Text) + "); ";
}

// The statements that write back the CREATE TABLE text of Table (as SQLite
// names it) with one change of AlteredTableSql (its argument the value of
// the SQL expression ArgSql), and have every statement prepared before read
// the schema again. The change is made once first to fail before the schema
// is open to writing.
static std::string RewriteTable(const std::string& Table, char Action, const std::string& Name,
                                const std::string& ArgSql) {
  const std::string Call = "oraaltertable(sql, '" + std::string(1, Action) + "', " +
                           SqlQuote(Name) + ", " + ArgSql + ")";
  const std::string Where =
      " FROM main.sqlite_master WHERE type = 'table' AND name = " + SqlQuote(Table) +
      " COLLATE NOCASE";
  return "SELECT " + Call + Where +
         "; PRAGMA writable_schema = ON; UPDATE main.sqlite_master SET sql = " + Call +
         " WHERE type = 'table' AND name = " + SqlQuote(Table) +
         " COLLATE NOCASE; PRAGMA writable_schema = RESET; " + SchemaChanged;
}

// ALTER TABLE Table DROP CONSTRAINT Name [CASCADE] (both as SQLite names
// them): the constraint goes from the table's text (see AlteredTableSql).
// A unique key also takes its index along, its text made that of an index
// of its own to be dropped once the schema is read again (SQLite numbers a
// table's key indexes in the order of its text: the later ones move down
// one), and the triggers that refuse rows with some of its columns NULL.
// The foreign keys that refer to it refuse the drop (ORA-02273), or are
// dropped along with CASCADE. For any other constraint the statements of
// the key's index change nothing.
static std::string DropConstraint(const std::string& Table, const std::string& Name, bool Cascade) {
  const std::string Quoted = SqlQuote(Table);
  const std::string Index =
      "(SELECT index_sqlite FROM oraserver_indexes WHERE table_sqlite = " + Quoted +
      " COLLATE NOCASE AND origin = 'u' AND index_name = " + SqlQuote(ConstraintName(Name)) + ")";
  // The key's columns, each as Item gives it, in key order.
  auto Columns = [&](const std::string& Item, const char* Separator) {
    return "(SELECT group_concat(" + Item + ", '" + Separator +
           "') FROM (SELECT name FROM pragma_index_info(" + Index + ") ORDER BY seqno))";
  };
  const std::string KeyColumns = "upper(" + Columns("name", ",") + ")";
  // The foreign keys (their first columns) that refer to the key.
  const std::string Referring =
      "FROM main.sqlite_master m, pragma_foreign_key_list(m.name) fk WHERE m.type = 'table' "
      "AND fk.seq = 0 AND fk.\"table\" = " +
      Quoted +
      " COLLATE NOCASE AND upper((SELECT group_concat(\"to\") FROM (SELECT \"to\" FROM "
      "pragma_foreign_key_list(m.name) WHERE id = fk.id ORDER BY seq))) = " +
      KeyColumns;
  const std::string Dropped = "oraserver_dropped_key";
  const std::string Number = "substr(name, length('sqlite_autoindex_' || tbl_name || '_') + 1)";
  const std::string TableName = "(SELECT tbl_name FROM main.sqlite_master WHERE type = 'table' "
                                "AND name = " +
                                Quoted + " COLLATE NOCASE)";
  std::string Sql = "SELECT oraaltertable(sql, 'X', " + SqlQuote(Name) +
                    ", '') FROM main.sqlite_master WHERE type = 'table' AND name = " + Quoted +
                    " COLLATE NOCASE; ";
  if (!Cascade)
    Sql += "SELECT oraensure(NOT EXISTS (SELECT 1 " + Referring +
           "), 2273, 'this unique/primary key is referenced by some foreign keys'); ";
  Sql += "PRAGMA writable_schema = ON; ";
  if (Cascade)
    Sql += "UPDATE main.sqlite_master SET sql = oraaltertable(sql, 'R', " + Quoted + ", " +
           KeyColumns + ") WHERE type = 'table' AND name IN (SELECT m.name " + Referring + "); ";
  // The triggers say the key's columns in their message (see
  // UniqueKeyTriggers).
  Sql += "DELETE FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = " + Quoted +
         " COLLATE NOCASE AND substr(name, 1, 13) = 'oraserver_uk_' AND instr(upper(sql), "
         "upper('''UNIQUE constraint failed: ' || " +
         Columns(TableName + " || '.' || name", ", ") + " || '''')) > 0; ";
  Sql += "UPDATE main.sqlite_master SET name = '" + Dropped + "', sql = 'CREATE INDEX " + Dropped +
         " ON \"' || tbl_name || '\" (' || " + Columns("'\"' || name || '\"'", ", ") +
         " || ')' WHERE type = 'index' AND name = " + Index + "; ";
  Sql += "UPDATE main.sqlite_master SET name = 'sqlite_autoindex_' || tbl_name || '_' || (" +
         Number + " - 1) WHERE type = 'index' AND tbl_name = " + Quoted +
         " COLLATE NOCASE AND substr(name, 1, 17) = 'sqlite_autoindex_' AND CAST(" + Number +
         " AS INTEGER) > CAST(substr(" + Index + ", length('sqlite_autoindex_' || " + TableName +
         " || '_') + 1) AS INTEGER); ";
  Sql += "UPDATE main.sqlite_master SET sql = oraaltertable(sql, 'X', " + SqlQuote(Name) +
         ", '') WHERE type = 'table' AND name = " + Quoted +
         " COLLATE NOCASE; PRAGMA writable_schema = RESET; DROP INDEX IF EXISTS " + Dropped + "; " +
         SchemaChanged;
  return Sql;
}

// The constraint names of a CREATE TABLE name (...) or of the column
// ALTER TABLE name ADD [COLUMN] brings. A name given must be no other
// constraint's of the schema: ORA-02264, checked in Prior before the table
// is written. A key given none gets one no other constraint has, written
// into the table's text once it is made (After; see NamedKeys), so that it
// keeps it whatever comes after.
static void KeyNames(const std::vector<TToken>& Tokens, size_t First, std::string& Prior,
                     std::string& After) {
  const bool Create = IsWord(Tokens, First, "CREATE");
  size_t K = NextSolid(Tokens, First + 1);
  if (Create && IsWord(Tokens, K, "GLOBAL"))
    return; // a temporary table: its rows are the session's, its keys too
  if (!IsWord(Tokens, K, "TABLE"))
    return;
  K = NextSolid(Tokens, K + 1);
  const size_t NameAt = QualifiedName(Tokens, K);
  if (NameAt >= Tokens.size() || (Create ? !IsPunct(Tokens, K, "(") : !IsWord(Tokens, K, "ADD")))
    return;
  // The table's text as SQLite will keep it, or one of the column added.
  std::string Text = Create ? "" : "CREATE TABLE t (";
  bool Keys = false;
  for (size_t X = Create ? First : NextSolid(Tokens, K + 1); X < Tokens.size(); ++X) {
    if (!Create && X == NextSolid(Tokens, K + 1) && IsWord(Tokens, X, "COLUMN"))
      continue;
    Text += Tokens[X].Text;
    Keys = Keys || IsWord(Tokens, X, "PRIMARY") || IsWord(Tokens, X, "UNIQUE") ||
           IsWord(Tokens, X, "REFERENCES");
  }
  if (!Create)
    Text += ")";
  const std::string Table = TableKey(Tokens[NameAt]);
  std::set<std::string> Given;
  std::string List;
  for (const TNamedConstraint& C : NamedConstraints(Text)) {
    if (!Given.insert(C.Name).second)
      ThrowOra(2264, "name already used by an existing constraint");
    List += (List.empty() ? "" : ", ") + SqlQuote(C.Name);
  }
  // A table of that name already there fails as such when made again.
  const std::string Other =
      Create ? " AND table_name <> " + SqlQuote(ConstraintName(Table)) : std::string();
  if (!List.empty())
    Prior += "SELECT oraensure(NOT EXISTS (SELECT 1 FROM oraserver_constraints WHERE "
             "constraint_name IN (" +
             List + ")" + Other + "), 2264, 'name already used by an existing constraint'); ";
  if (Keys)
    After += "; " + RewriteTable(Table, 'K', Table,
                                 "(SELECT group_concat(constraint_name, char(10)) FROM "
                                 "oraserver_constraints WHERE table_name <> " +
                                     SqlQuote(ConstraintName(Table)) + ")");
}

// A text type's length, in characters (Chars) or bytes, as written or kept
// ("VARCHAR2(10 CHAR)", "VARCHAR2(10,-1)", "NCHAR(3)"); -1 for none.
static long TextLength(const std::string& Type, bool& Chars) {
  const std::string U = ToUpper(Type);
  const size_t Open = U.find('(');
  Chars = U.rfind("N", 0) == 0 || U.find("CHAR)") != std::string::npos ||
          U.find(",-1") != std::string::npos || U.find(", -1") != std::string::npos;
  return Open == std::string::npos ? -1 : std::strtol(U.c_str() + Open + 1, nullptr, 10);
}

// ALTER TABLE Table MODIFY (column [type] [[CONSTRAINT name] NOT NULL | NULL], ...):
// per column the checks of its rows Oracle makes (ORA-01439 another type
// over values, ORA-01440 a smaller precision or scale over values,
// ORA-01441 a shorter length than a value, ORA-02296 NOT NULL over NULLs,
// ORA-01442 and ORA-01451 for no change of NULL), then the new definition.
// ORA-03001 for what else a column's modification may say (DEFAULT ...).
static std::string ModifyColumns(const std::vector<TToken>& Tokens, size_t NameAt, size_t From,
                                 const TColumnLookup& Columns, std::string_view Schema) {
  const TToken& TableToken = Tokens[NameAt];
  const std::string Table = TableToken.Kind == tkName
                                ? TableToken.Text.substr(1, TableToken.Text.size() - 2)
                                : TableToken.Upper;
  const std::vector<TTableColumn> Known = Columns ? Columns(Table) : std::vector<TTableColumn>();
  if (Known.empty())
    FailAt(Tokens, NameAt, 942, "table or view does not exist");
  size_t K = NextSolid(Tokens, From + 1);
  const bool Listed = IsPunct(Tokens, K, "(");
  const size_t End = Listed ? CloseOf(Tokens, K) : Tokens.size();
  if (Listed)
    K = NextSolid(Tokens, K + 1);
  const std::string Quoted = SqlName(Table);
  const std::string OracleTable = "\"" + OracleName(Table) + "\"";
  std::string Checks, Changes;
  while (K < End) {
    // One column: [K, Next).
    size_t Next = K;
    for (int Depth = 0; Next < End; ++Next) {
      if (IsPunct(Tokens, Next, "("))
        ++Depth;
      else if (IsPunct(Tokens, Next, ")"))
        --Depth;
      else if (Depth == 0 && IsPunct(Tokens, Next, ","))
        break;
    }
    const std::string Key = ColumnKey(Tokens[K]);
    const TTableColumn* Column =
        Tokens[K].Kind == tkWord && IsKeyword(Tokens[K].Upper) ? nullptr : FindColumn(Known, Key);
    if (!Column)
      FailAt(Tokens, K, 904,
             "\"" +
                 (Tokens[K].Kind == tkName ? Tokens[K].Text.substr(1, Tokens[K].Text.size() - 2)
                                           : Tokens[K].Upper) +
                 "\": invalid identifier");
    const std::string Name = SqlName(Column->Name);
    std::string Type;
    int Nulls = 0; // 1: NOT NULL, -1: NULL
    for (size_t X = NextSolid(Tokens, K + 1); X < Next; X = NextSolid(Tokens, X + 1)) {
      if (IsWord(Tokens, X, "CONSTRAINT")) {
        X = NextSolid(Tokens, X + 1);
      } else if (IsWord(Tokens, X, "NOT") && IsWord(Tokens, NextSolid(Tokens, X + 1), "NULL")) {
        Nulls = 1;
        X = NextSolid(Tokens, X + 1);
      } else if (IsWord(Tokens, X, "NULL")) {
        Nulls = -1;
      } else if (Nulls == 0 &&
                 (Tokens[X].Kind == tkWord || IsPunct(Tokens, X, "(") || IsPunct(Tokens, X, ")") ||
                  IsPunct(Tokens, X, ",") || Tokens[X].Kind == tkNumber) &&
                 !IsWord(Tokens, X, "DEFAULT") && !IsWord(Tokens, X, "PRIMARY") &&
                 !IsWord(Tokens, X, "UNIQUE") && !IsWord(Tokens, X, "CHECK") &&
                 !IsWord(Tokens, X, "REFERENCES")) {
        Type += (Type.empty() || IsPunct(Tokens, X, "(") || IsPunct(Tokens, X, ")") ||
                         Type.back() == '(' || IsPunct(Tokens, X, ",")
                     ? ""
                     : " ") +
                Tokens[X].Text;
      } else {
        FailAt(Tokens, X, 3001,
               "unimplemented feature: ALTER TABLE MODIFY with " + Tokens[X].Upper);
      }
    }
    if (Type.empty() && Nulls == 0)
      FailAt(Tokens, Next, 905, "missing keyword");
    const std::string Rows = "SELECT 1 FROM " + Quoted + " WHERE ";
    if (!Type.empty()) {
      char OldKind = 0, NewKind = 0;
      long OldP = 0, OldS = 0, NewP = 0, NewS = 0;
      const std::string Old = OracleDeclaredType(Column->Type);
      if (!ColumnConversion(Old, OldKind, OldP, OldS) ||
          !ColumnConversion(Type, NewKind, NewP, NewS))
        FailAt(Tokens, K, 3001, "unimplemented feature: ALTER TABLE MODIFY of this type");
      auto Family = [](char Kind, const std::string& Declared) {
        const std::string U = ToUpper(Declared);
        return Kind == 'C' || Kind == 'S'   ? std::string("S")
               : Kind == 'R' || Kind == 'L' ? U.substr(0, U.find_first_of(" ("))
                                            : std::string(1, Kind);
      };
      auto Ensure = [&](const std::string& Condition, int Number, const char* Text) {
        Checks += "SELECT oraensure(NOT EXISTS (" + Rows + Condition + "), " +
                  std::to_string(Number) + ", " + SqlQuote(Text) + "); ";
      };
      const bool Float =
          ToUpper(Old).rfind("FLOAT", 0) == 0 || ToUpper(Type).rfind("FLOAT", 0) == 0;
      if (Family(OldKind, Old) != Family(NewKind, Type)) {
        Ensure(Name + " IS NOT NULL", 1439,
               "column to be modified must be empty to change datatype");
      } else if (NewKind == 'N' &&
                 (Float ? ToUpper(Old) != ToUpper(Type)
                        : (NewP >= 0 && (OldP < 0 || NewP < OldP)) || NewS < OldS)) {
        Ensure(Name + " IS NOT NULL", 1440,
               "column to be modified must be empty to decrease precision or scale");
      } else if (Family(NewKind, Type) == "S" || NewKind == 'R') {
        bool Chars = false;
        const long Length = TextLength(Type, Chars);
        if (Length >= 0)
          Ensure((Chars && NewKind != 'R' ? "length(" + Name + ")"
                                          : "length(CAST(" + Name + " AS BLOB))") +
                     " > " + std::to_string(Length),
                 1441, "cannot decrease column length because some value is too big");
      }
      // The new type with its checks, as a column of that type is declared.
      const std::string Written = "\"" + OracleColumnName(Column->Name) + "\"";
      const std::string Created =
          TranslateSql("CREATE TABLE " + OracleTable + " (" + Written + " " + Type + ")").Text;
      const size_t At = Created.find(MangleName(Written), Created.find('('));
      const size_t Close = Created.rfind(')');
      if (At == std::string::npos || Close == std::string::npos || Close < At)
        FailAt(Tokens, K, 3001, "unimplemented feature: ALTER TABLE MODIFY of this type");
      const size_t Start = At + MangleName(Written).size();
      Changes +=
          RewriteTable(Table, 'T', Column->Name, SqlQuote(Created.substr(Start, Close - Start)));
    }
    // Whether the column is NOT NULL: by its own clause or as a key column,
    // which cannot be made nullable.
    const std::string Of = " FROM pragma_table_info(" + SqlQuote(Table) +
                           ") WHERE name = " + SqlQuote(Column->Name) + ")";
    if (Nulls > 0) {
      Checks += "SELECT oraensure(NOT (SELECT \"notnull\" OR pk > 0" + Of +
                ", 1442, 'column to be modified to NOT NULL is already NOT NULL'); "
                "SELECT oraensure(NOT EXISTS (" +
                Rows + Name + " IS NULL), 2296, " +
                SqlQuote("cannot enable (" + std::string(Schema) + ".) - null values found") +
                "); ";
      Changes += RewriteTable(Table, 'N', Column->Name, "''");
    } else if (Nulls < 0) {
      Checks += "SELECT oraensure((SELECT \"notnull\" AND pk = 0" + Of +
                ", 1451, 'column to be modified to NULL cannot be modified to NULL'); ";
      Changes += RewriteTable(Table, 'n', Column->Name, "''");
    }
    K = NextSolid(Tokens, Next + 1);
  }
  return Checks + Changes;
}

// DDL SQLite has no form of: CREATE and DROP SEQUENCE (rows of the
// sequence table), ALTER TABLE ADD (...) of several columns, ALTER TABLE
// MODIFY and DROP CONSTRAINT (see ModifyColumns, RewriteTable), DROP TABLE
// of a table other tables refer to, and statements without effect here
// (COMMENT ON). True when Text is set.
static bool TranslateDdl(const std::vector<TToken>& Tokens, size_t First, std::string& Text,
                         const TColumnLookup& Columns, std::string_view Schema) {
  if (TranslateTypeDdl(Tokens, First, Text) || TranslateSynonymDdl(Tokens, First, Text) ||
      TranslateDbLinkDdl(Tokens, First, Text))
    return true;
  const size_t Second = NextSolid(Tokens, First + 1);
  if (IsWord(Tokens, First, "DROP") && IsWord(Tokens, Second, "TABLE")) {
    // DROP TABLE [schema.]name [CASCADE CONSTRAINTS] [PURGE]: refused while
    // other tables' foreign keys refer to it (ORA-02449), unless CASCADE
    // CONSTRAINTS drops those keys with it.
    size_t NameAt = NextSolid(Tokens, Second + 1);
    size_t K = NextSolid(Tokens, NameAt + 1);
    if (IsPunct(Tokens, K, ".")) {
      NameAt = NextSolid(Tokens, K + 1);
      K = NextSolid(Tokens, NameAt + 1);
    }
    if (NameAt >= Tokens.size())
      return false;
    bool Cascade = false;
    for (; K < Tokens.size() && !IsPunct(Tokens, K, ";"); K = NextSolid(Tokens, K + 1)) {
      if (IsWord(Tokens, K, "CASCADE") && IsWord(Tokens, NextSolid(Tokens, K + 1), "CONSTRAINTS")) {
        Cascade = true;
        K = NextSolid(Tokens, K + 1);
      } else if (!IsWord(Tokens, K, "PURGE")) {
        FailAt(Tokens, K, 933, "SQL command not properly ended");
      }
    }
    const std::string Table = TableKey(Tokens[NameAt]);
    Text = Cascade
               ? "PRAGMA writable_schema = ON; UPDATE main.sqlite_master SET sql = "
                 "oraaltertable(sql, 'R', " +
                     SqlQuote(Table) + ", '') WHERE type = 'table' AND name <> " + SqlQuote(Table) +
                     " COLLATE NOCASE AND EXISTS (SELECT 1 FROM pragma_foreign_key_list(name) "
                     "fk WHERE fk.\"table\" = " +
                     SqlQuote(Table) + " COLLATE NOCASE); PRAGMA writable_schema = RESET; "
               : ReferencedCheck(Table, 2449,
                                 "unique/primary keys in table referenced by foreign keys");
    Text += "DROP TABLE " + Tokens[NameAt].Text;
    return true;
  }
  if ((IsWord(Tokens, First, "CREATE") || IsWord(Tokens, First, "DROP")) &&
      IsWord(Tokens, Second, "SEQUENCE")) {
    const size_t NameAt = NextSolid(Tokens, Second + 1);
    if (NameAt >= Tokens.size())
      ThrowOra(2277, "invalid sequence name");
    const std::string Name = ObjectName(Tokens[NameAt]);
    if (IsWord(Tokens, First, "DROP")) {
      Text = "SELECT oraensure(EXISTS (SELECT 1 FROM oraserver_sequences WHERE name = " +
             SqlQuote(Name) + "), 2289, 'sequence does not exist'); " +
             "DELETE FROM oraserver_sequences WHERE name = " + SqlQuote(Name);
      return true;
    }
    int64_t Increment = 1, Start = 0, Cache = 20;
    bool HasStart = false, Cycle = false;
    // The bounds given; NULL where the sequence has none of its own.
    std::string MinValue = "NULL", MaxValue = "NULL";
    for (size_t K = NextSolid(Tokens, NameAt + 1); K < Tokens.size();
         K = NextSolid(Tokens, K + 1)) {
      auto NumberAfter = [&](size_t At) {
        size_t V = NextSolid(Tokens, At + 1);
        bool Negative = false;
        if (IsPunct(Tokens, V, "-")) {
          Negative = true;
          V = NextSolid(Tokens, V + 1);
        }
        if (V >= Tokens.size() || Tokens[V].Kind != tkNumber)
          FailAt(Tokens, V, 933, "SQL command not properly ended");
        K = V;
        const int64_t N = std::strtoll(Tokens[V].Text.c_str(), nullptr, 10);
        return Negative ? -N : N;
      };
      if (IsWord(Tokens, K, "INCREMENT") && IsWord(Tokens, NextSolid(Tokens, K + 1), "BY"))
        Increment = NumberAfter(NextSolid(Tokens, K + 1));
      else if (IsWord(Tokens, K, "START") && IsWord(Tokens, NextSolid(Tokens, K + 1), "WITH")) {
        Start = NumberAfter(NextSolid(Tokens, K + 1));
        HasStart = true;
      } else if (IsWord(Tokens, K, "MINVALUE"))
        MinValue = std::to_string(NumberAfter(K));
      else if (IsWord(Tokens, K, "MAXVALUE"))
        MaxValue = std::to_string(NumberAfter(K));
      else if (IsWord(Tokens, K, "CYCLE"))
        Cycle = true;
      else if (IsWord(Tokens, K, "CACHE"))
        Cache = NumberAfter(K);
      else if (IsWord(Tokens, K, "NOCACHE"))
        Cache = 0;
    }
    // An ascending sequence starts at its MINVALUE, a descending one at its
    // MAXVALUE.
    if (!HasStart)
      Start = Increment > 0
                  ? (MinValue == "NULL" ? 1 : std::strtoll(MinValue.c_str(), nullptr, 10))
                  : (MaxValue == "NULL" ? -1 : std::strtoll(MaxValue.c_str(), nullptr, 10));
    Text = "INSERT INTO oraserver_sequences (name, increment_by, start_with, min_value, "
           "max_value, cycle, cache_size) VALUES (" +
           SqlQuote(Name) + ", " + std::to_string(Increment) + ", " + std::to_string(Start) + ", " +
           MinValue + ", " + MaxValue + ", " + (Cycle ? "1" : "0") + ", " + std::to_string(Cache) +
           ")";
    return true;
  }
  if (IsWord(Tokens, First, "COMMENT") && IsWord(Tokens, Second, "ON")) {
    Text.clear();
    return true;
  }
  if (IsWord(Tokens, First, "ALTER") && IsWord(Tokens, Second, "TABLE")) {
    const size_t NameAt = NextSolid(Tokens, Second + 1);
    const size_t Action = NextSolid(Tokens, NameAt + 1);
    if (IsWord(Tokens, Action, "MODIFY")) {
      Text = ModifyColumns(Tokens, NameAt, Action, Columns, Schema);
      return true;
    }
    // DROP CONSTRAINT name [CASCADE]: a check, NOT NULL, foreign or unique key.
    const size_t Named = NextSolid(Tokens, NextSolid(Tokens, Action + 1) + 1);
    if (IsWord(Tokens, Action, "DROP") &&
        IsWord(Tokens, NextSolid(Tokens, Action + 1), "CONSTRAINT") && Named < Tokens.size()) {
      const size_t Next = NextSolid(Tokens, Named + 1);
      const bool Cascade = IsWord(Tokens, Next, "CASCADE");
      Text = DropConstraint(TableKey(Tokens[NameAt]), TableKey(Tokens[Named]), Cascade);
      return true;
    }
    const size_t Open = NextSolid(Tokens, Action + 1);
    if (IsWord(Tokens, Action, "ADD") && IsPunct(Tokens, Open, "(")) {
      // Column definitions split at the commas of the list.
      const std::string Head = "ALTER TABLE " + Tokens[NameAt].Text + " ADD COLUMN ";
      std::string Column;
      int Depth = 0;
      Text.clear();
      for (size_t K = Open + 1; K < Tokens.size(); ++K) {
        if (IsPunct(Tokens, K, "("))
          ++Depth;
        if (IsPunct(Tokens, K, ")") && Depth-- == 0) {
          Text += (Text.empty() ? "" : "; ") + TranslateSql(Head + Column).Text;
          return true;
        }
        if (Depth == 0 && IsPunct(Tokens, K, ",")) {
          Text += (Text.empty() ? "" : "; ") + TranslateSql(Head + Column).Text;
          Column.clear();
          continue;
        }
        Column += Tokens[K].Text;
      }
      FailAt(Tokens, Tokens.size(), 907, "missing right parenthesis");
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Values assigned to columns. SQLite stores a value as it comes (turning text
// into a double where a column's affinity is numeric, with 15 digits);
// Oracle converts it to the column's type: text to an exact number or to
// bytes from hex digits, a number rounded to the column's scale, bytes or a
// number refused by a date. So each value an INSERT or UPDATE assigns goes
// through oracolumn() with its column's conversion (see OraFunctions.cpp),
// and CAST(... AS type) becomes the same conversion.

// False also for object types, LOB locators of other kinds and types the
// server does not convert.
bool ColumnConversion(const std::string& Declared, char& Kind, long& P, long& S) {
  const std::string T = ToUpper(OracleDeclaredType(Declared));
  const size_t Open = T.find('(');
  std::string Base = T.substr(0, Open);
  while (!Base.empty() && Base.back() == ' ')
    Base.pop_back();
  while (!Base.empty() && Base.front() == ' ')
    Base.erase(0, 1);
  long Args[2] = {-1, -1};
  bool Scaled = false; // a scale given, which may be negative
  if (Open != std::string::npos) {
    const char* C = T.c_str() + Open + 1;
    for (long& A : Args) {
      while (*C == ' ')
        ++C;
      if (!std::isdigit(static_cast<unsigned char>(*C)) &&
          !(&A == &Args[1] && *C == '-' && std::isdigit(static_cast<unsigned char>(C[1]))))
        break;
      char* End = nullptr;
      A = std::strtol(C, &End, 10);
      Scaled = &A == &Args[1];
      C = End;
      while (*C == ' ')
        ++C;
      if (*C != ',')
        break;
      ++C;
    }
  }
  auto Is = [&](std::initializer_list<const char*> Names) {
    return std::any_of(Names.begin(), Names.end(), [&](const char* N) { return Base == N; });
  };
  P = -1;
  S = 0;
  if (Is({"NUMBER", "NUMERIC", "DECIMAL", "DEC"})) {
    Kind = 'N';
    P = Args[0];
    S = Scaled ? Args[1] : 0;
  } else if (Is({"INTEGER", "SMALLINT"})) {
    Kind = 'N';
    P = 38;
  } else if (Is({"FLOAT", "INT", "NUM", "REAL", "DOUBLE PRECISION"})) {
    // FLOAT(p) keeps p binary digits, the decimal digits that many hold
    // (see ColumnNumber); the others, among them the types SQLite gives the
    // columns of CREATE TABLE ... AS SELECT, a NUMBER's.
    Kind = 'N';
    if (Base == "FLOAT" && Args[0] > 0)
      S = static_cast<long>(std::ceil(static_cast<double>(Args[0]) * 0.30103));
  } else if (Is({"BINARY_FLOAT", "BINARY_DOUBLE"})) {
    Kind = Base == "BINARY_FLOAT" ? 'F' : 'B';
  } else if (Is({"RAW", "LONG RAW", "BLOB"})) {
    Kind = 'R';
  } else if (Base == "DATE") {
    Kind = 'D';
  } else if (Base.rfind("TIMESTAMP", 0) == 0) {
    Kind = Base.find("LOCAL") != std::string::npos       ? 'U'
           : Base.find("TIME ZONE") != std::string::npos ? 'Z'
                                                         : 'T';
    P = Args[0] < 0 ? 6 : Args[0]; // the fraction's digits
  } else if (Is({"CHAR", "NCHAR", "CHARACTER"})) {
    // Padded to P bytes, or to P characters (S 1) for national text and
    // "(n CHAR)": kept as a second argument of -1 in a column's type (see
    // TranslateSql), as written in a CAST's.
    Kind = 'C';
    P = Args[0] < 0 ? 1 : Args[0];
    const size_t Comma = T.find(',', Open == std::string::npos ? T.size() : Open);
    const size_t Unit =
        T.find_first_not_of("0123456789 ", Open == std::string::npos ? T.size() : Open + 1);
    S = Base == "NCHAR" ||
        (Comma != std::string::npos && std::strtol(T.c_str() + Comma + 1, nullptr, 10) == -1) ||
        (Unit != std::string::npos && T.compare(Unit, 4, "CHAR") == 0);
  } else if (Base == "DAYTOSECOND" || Base == "YEARTOMONTH" || Base.rfind("INTERVAL", 0) == 0) {
    // INTERVAL DAY(p) TO SECOND(s) (I) and INTERVAL YEAR(p) TO MONTH (Y), as
    // a column keeps it (DAYTOSECOND(p, s), YEARTOMONTH(p)) or as written.
    const bool Day = Base == "DAYTOSECOND" || T.find("DAY") != std::string::npos;
    if (!Day && Base != "YEARTOMONTH" && T.find("YEAR") == std::string::npos)
      return false;
    Kind = Day ? 'I' : 'Y';
    long Leading = Args[0], Fraction = Args[1];
    if (Base.rfind("INTERVAL", 0) == 0) {
      // The number in parentheses after a unit, -1 when none.
      auto After = [&](const char* Unit) {
        const size_t At = T.find(Unit);
        size_t P = At == std::string::npos ? At : At + std::strlen(Unit);
        while (P < T.size() && T[P] == ' ')
          ++P;
        return P < T.size() && T[P] == '(' ? std::strtol(T.c_str() + P + 1, nullptr, 10) : -1L;
      };
      Leading = After(Day ? "DAY" : "YEAR");
      Fraction = After("SECOND");
    }
    P = Leading < 0 ? 2 : Leading;
    S = Day ? (Fraction < 0 ? 6 : Fraction) : 0;
  } else if (Is({"VARCHAR2", "VARCHAR", "NVARCHAR2"})) {
    Kind = 'S';
  } else if (Is({"CLOB", "NCLOB", "LONG", "TEXT"})) {
    Kind = 'L'; // an empty CLOB is one, not NULL
  } else {
    return false;
  }
  return true;
}

std::string OracleDeclaredType(std::string_view Declared) {
  std::string T(Declared);
  const size_t Open = T.find('(');
  const size_t Word = ToUpper(T.substr(0, Open)).find(" TEXT");
  if (Word != std::string::npos)
    T.erase(Word, 5);
  return T;
}

// Whether tokens [From, To) (solid ones at both ends) are a DATE of their
// own: a DATE literal, SYSDATE, CURRENT_DATE, or a call of a function that
// gives a DATE. (The value alone does not tell a date from text of its form.)
static bool DateValue(const std::vector<TToken>& Tokens, size_t From, size_t To) {
  const size_t Next = NextSolid(Tokens, From + 1);
  if (IsWord(Tokens, From, "DATE") && Next < To && Tokens[Next].Kind == tkString)
    return NextSolid(Tokens, Next + 1) >= To;
  if (IsWord(Tokens, From, "SYSDATE") || IsWord(Tokens, From, "CURRENT_DATE"))
    return Next >= To;
  static const char* const Dated[] = {"TO_DATE", "ADD_MONTHS", "LAST_DAY", "NEXT_DAY"};
  return std::any_of(std::begin(Dated), std::end(Dated),
                     [&](const char* F) { return IsWord(Tokens, From, F); }) &&
         IsPunct(Tokens, Next, "(") && CloseOf(Tokens, Next) + 1 >= To;
}

// A table a query reads, by the name or alias its columns are qualified
// with.
namespace {
struct TReadTable {
  std::string Key;
  std::vector<TTableColumn> Columns;
};
} // namespace

// Whether tokens [From, To) are a column of DATE type of one of Tables: a
// name alone, or qualified by its table's name or alias.
static bool DateColumn(const std::vector<TToken>& Tokens, size_t From, size_t To,
                       const std::vector<TReadTable>& Tables) {
  const auto Name = [&](size_t K) {
    return K < To && (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName);
  };
  if (!Name(From))
    return false;
  std::string Qualifier;
  size_t Column = From;
  if (const size_t Dot = NextSolid(Tokens, From + 1); Dot < To) {
    Column = NextSolid(Tokens, Dot + 1);
    if (!IsPunct(Tokens, Dot, ".") || !Name(Column) || NextSolid(Tokens, Column + 1) < To)
      return false;
    Qualifier = ColumnKey(Tokens[From]);
  }
  for (const TReadTable& T : Tables) {
    if (!Qualifier.empty() && Qualifier != T.Key)
      continue;
    char Kind = 0;
    long P = 0, S = 0;
    if (const TTableColumn* C = FindColumn(T.Columns, ColumnKey(Tokens[Column])))
      return ColumnConversion(C->Type, Kind, P, S) && Kind == 'D';
  }
  return false;
}

// The tables of the FROM clause at tokens [From, To) (the word FROM on,
// tables joined or listed), each by its alias when it has one.
static std::vector<TReadTable> FromTables(const std::vector<TToken>& Tokens, size_t From, size_t To,
                                          const TColumnLookup& Columns) {
  std::vector<TReadTable> Tables;
  for (size_t I = From; I < To; I = NextSolid(Tokens, I + 1)) {
    if (!IsWord(Tokens, I, "FROM") && !IsWord(Tokens, I, "JOIN") && !IsPunct(Tokens, I, ","))
      continue;
    size_t Name = NextSolid(Tokens, I + 1);
    if (Name >= To || (Tokens[Name].Kind != tkWord && Tokens[Name].Kind != tkName))
      continue;
    if (const size_t Dot = NextSolid(Tokens, Name + 1); IsPunct(Tokens, Dot, "."))
      Name = NextSolid(Tokens, Dot + 1);
    if (Name >= To)
      break;
    TReadTable T{ColumnKey(Tokens[Name]), Columns(ColumnKey(Tokens[Name]))};
    size_t Alias = NextSolid(Tokens, Name + 1);
    if (IsWord(Tokens, Alias, "AS"))
      Alias = NextSolid(Tokens, Alias + 1);
    static const char* const Clauses[] = {"WHERE",   "JOIN",  "INNER", "LEFT",   "RIGHT",
                                          "FULL",    "CROSS", "ON",    "GROUP",  "ORDER",
                                          "CONNECT", "START", "UNION", "MINUS",  "INTERSECT",
                                          "HAVING",  "FOR",   "FETCH", "OFFSET", "NATURAL"};
    if (Alias < To && Tokens[Alias].Kind == tkWord &&
        std::none_of(std::begin(Clauses), std::end(Clauses),
                     [&](const char* W) { return Tokens[Alias].Upper == W; }))
      T.Key = ColumnKey(Tokens[Alias]);
    if (!T.Columns.empty())
      Tables.push_back(std::move(T));
  }
  return Tables;
}

// Wraps tokens [From, To) (solid ones at both ends) in the conversion of
// Declared; false when the type has none. Tables: those whose columns the
// value may name.
static bool WrapValue(std::vector<TToken>& Tokens, size_t From, size_t To,
                      const std::string& Declared, const std::vector<TReadTable>& Tables) {
  char Kind = 0;
  long P = 0, S = 0;
  if (From >= To || !ColumnConversion(Declared, Kind, P, S))
    return false;
  // A DATE into text is written by the session's NLS_DATE_FORMAT, as CAST
  // writes it.
  if ((Kind == 'S' || Kind == 'C') &&
      (DateValue(Tokens, From, To) || DateColumn(Tokens, From, To, Tables)))
    Kind = Kind == 'S' ? 's' : 'c';
  Tokens[From].Text = "oracolumn(" + Tokens[From].Text;
  Tokens[To - 1].Text +=
      ", '" + std::string(1, Kind) + "', " + std::to_string(P) + ", " + std::to_string(S) + ")";
  return true;
}

// A column's name as SQLite knows it (see MangleName), for matching without
// regard to case as SQLite does.
static std::string ColumnKey(const TToken& T) {
  return ToUpper(T.Kind == tkName ? [&] {
    const std::string M = MangleName(T.Text);
    return M.substr(1, M.size() - 2);
  }()
                                  : T.Text);
}

static const TTableColumn* FindColumn(const std::vector<TTableColumn>& Columns,
                                      const std::string& Key) {
  for (const TTableColumn& C : Columns)
    if (ToUpper(C.Name) == Key)
      return &C;
  return nullptr;
}

// CAST(expr AS type) as the conversion of type, where it has one.
// TRIM([[LEADING | TRAILING | BOTH] [char] FROM] text) as oratrim(text,
// 'L' | 'T' | 'B', char) (see OraFunctions.cpp): SQLite's trim() takes its
// arguments the other way round and gives the empty string for what Oracle
// gives NULL.
static bool OracleTrims(std::vector<TToken>& Tokens) {
  bool Any = false;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const size_t Open = NextSolid(Tokens, I + 1);
    if (!IsWord(Tokens, I, "TRIM") || !IsPunct(Tokens, Open, "(") ||
        IsPunct(Tokens, PrevSolid(Tokens, I), "."))
      continue;
    const size_t Close = CloseOf(Tokens, Open);
    if (Close >= Tokens.size())
      return Any;
    size_t From = Tokens.size();
    for (size_t K = Open + 1, Depth = 0; K < Close; ++K) {
      if (IsPunct(Tokens, K, "("))
        ++Depth;
      else if (IsPunct(Tokens, K, ")"))
        --Depth;
      else if (Depth == 0 && IsWord(Tokens, K, "FROM") && From == Tokens.size())
        From = K;
    }
    Tokens[I].Text = "oratrim";
    Any = true;
    if (From == Tokens.size()) {
      Tokens[Close].Text = ", 'B', ' ')";
      continue;
    }
    size_t K = NextSolid(Tokens, Open + 1);
    std::string Mode = "B";
    if (IsWord(Tokens, K, "LEADING") || IsWord(Tokens, K, "TRAILING") ||
        IsWord(Tokens, K, "BOTH")) {
      Mode = Tokens[K].Upper.substr(0, 1);
      K = NextSolid(Tokens, K + 1);
    }
    std::string Char;
    for (size_t X = K; X < From; ++X)
      Char += Tokens[X].Text;
    for (size_t X = Open + 1; X <= From; ++X)
      Tokens[X].Text.clear();
    while (!Char.empty() && Char.back() == ' ')
      Char.pop_back();
    Tokens[Close].Text = ", '" + Mode + "', " + (Char.empty() ? "' '" : Char) + ")";
  }
  return Any;
}

static void ConvertCasts(std::vector<TToken>& Tokens) {
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const size_t Open = NextSolid(Tokens, I + 1);
    if (!IsWord(Tokens, I, "CAST") || !IsPunct(Tokens, Open, "("))
      continue;
    const size_t Close = CloseOf(Tokens, Open);
    size_t As = Tokens.size();
    int Depth = 0;
    for (size_t K = Open + 1; K < Close; ++K) {
      if (IsPunct(Tokens, K, "("))
        ++Depth;
      else if (IsPunct(Tokens, K, ")"))
        --Depth;
      else if (Depth == 0 && IsWord(Tokens, K, "AS"))
        As = K;
    }
    if (As >= Close)
      continue;
    std::string Type;
    for (size_t K = As + 1; K < Close; ++K)
      Type += Tokens[K].Kind == tkBlank ? " " : Tokens[K].Text;
    char Kind = 0;
    long P = 0, S = 0;
    if (!ColumnConversion(Type, Kind, P, S))
      continue;
    // A CAST to text writes a date by the session's NLS format.
    if (Kind == 'S' || Kind == 'C')
      Kind = static_cast<char>(std::tolower(static_cast<unsigned char>(Kind)));
    Tokens[I].Text = "oracolumn";
    for (size_t K = PrevSolid(Tokens, As) + 1; K < Close; ++K)
      Tokens[K].Text.clear();
    Tokens[As].Text =
        ", '" + std::string(1, Kind) + "', " + std::to_string(P) + ", " + std::to_string(S);
  }
}

// Names qualified with the session's own schema (SCOTT.T) as the schema's
// names (T): the server keeps one schema.
static void DropOwnSchema(std::vector<TToken>& Tokens, std::string_view Schema) {
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const TToken& T = Tokens[I];
    const bool Named = (T.Kind == tkWord && T.Upper == Schema) ||
                       (T.Kind == tkName && T.Text.substr(1, T.Text.size() - 2) == Schema);
    const size_t Dot = NextSolid(Tokens, I + 1);
    const size_t Object = NextSolid(Tokens, Dot + 1);
    if (Named && IsPunct(Tokens, Dot, ".") && Object < Tokens.size() &&
        (Tokens[Object].Kind == tkWord || Tokens[Object].Kind == tkName) &&
        !IsPunct(Tokens, PrevSolid(Tokens, I), ".")) {
      for (size_t K = I; K < Object; ++K) {
        Tokens[K].Text.clear();
        Tokens[K].Kind = tkBlank;
      }
      I = Object;
    }
  }
}

// A query in parentheses beside a set operator ((q1) UNION (q2)), which
// SQLite takes only as a subquery: SELECT * FROM (q1) UNION ...
static void ParenthesizedSetMembers(std::vector<TToken>& Tokens) {
  auto SetOperator = [&](size_t K) {
    return IsWord(Tokens, K, "UNION") || IsWord(Tokens, K, "INTERSECT") ||
           IsWord(Tokens, K, "MINUS") || IsWord(Tokens, K, "EXCEPT");
  };
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const size_t Inner = NextSolid(Tokens, I + 1);
    if (!IsPunct(Tokens, I, "(") ||
        !(IsWord(Tokens, Inner, "SELECT") || IsWord(Tokens, Inner, "WITH")))
      continue;
    const size_t Close = CloseOf(Tokens, I);
    if (Close >= Tokens.size())
      return;
    const size_t Before = PrevSolid(Tokens, I);
    const bool After = SetOperator(Before) ||
                       (IsWord(Tokens, Before, "ALL") && SetOperator(PrevSolid(Tokens, Before)));
    if (After || SetOperator(NextSolid(Tokens, Close + 1)))
      Tokens[I].Text = "SELECT * FROM " + Tokens[I].Text;
  }
}

// An alias of the table an INSERT, UPDATE or DELETE changes, and names
// qualified with it or the table: SQLite takes the alias after AS and the
// columns of SET, an INSERT's column list and RETURNING unqualified.
// DELETE without FROM gets one.
static void DmlAliases(std::vector<TToken>& Tokens) {
  const size_t First = NextSolid(Tokens, 0);
  const bool Insert = IsWord(Tokens, First, "INSERT"), Update = IsWord(Tokens, First, "UPDATE");
  if (!Insert && !Update && !IsWord(Tokens, First, "DELETE"))
    return;
  size_t I = NextSolid(Tokens, First + 1);
  if (Insert && !IsWord(Tokens, I, "INTO"))
    return; // INSERT ALL, and the server's own INSERT OR ...
  if (Insert || IsWord(Tokens, I, "FROM")) {
    I = NextSolid(Tokens, I + 1);
  } else if (!Update && I < Tokens.size() && !IsPunct(Tokens, I, "(")) {
    Tokens[I].Text = "FROM " + Tokens[I].Text;
  }
  if (I >= Tokens.size() || (Tokens[I].Kind != tkWord && Tokens[I].Kind != tkName))
    return;
  std::vector<std::string> Qualifiers{Tokens[I].Upper.empty() ? Tokens[I].Text : Tokens[I].Upper};
  I = NextSolid(Tokens, I + 1);
  if (IsPunct(Tokens, I, ".")) {
    I = NextSolid(Tokens, I + 1);
    if (I >= Tokens.size())
      return;
    Qualifiers = {Tokens[I].Upper.empty() ? Tokens[I].Text : Tokens[I].Upper};
    I = NextSolid(Tokens, I + 1);
  }
  static const char* const NoAlias[] = {"SET",    "WHERE",     "VALUES", "SELECT",   "WITH",
                                        "RETURN", "RETURNING", "LOG",    "PARTITION"};
  const bool As = IsWord(Tokens, I, "AS");
  const size_t Alias = As ? NextSolid(Tokens, I + 1) : I;
  if (Alias < Tokens.size() && (Tokens[Alias].Kind == tkWord || Tokens[Alias].Kind == tkName) &&
      std::none_of(std::begin(NoAlias), std::end(NoAlias),
                   [&](const char* W) { return IsWord(Tokens, Alias, W); })) {
    if (!As)
      Tokens[Alias].Text = "AS " + Tokens[Alias].Text;
    Qualifiers.push_back(Tokens[Alias].Upper.empty() ? Tokens[Alias].Text : Tokens[Alias].Upper);
    I = NextSolid(Tokens, Alias + 1);
  }
  auto Qualifier = [&](size_t K) {
    return K < Tokens.size() && (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName) &&
           IsPunct(Tokens, NextSolid(Tokens, K + 1), ".") &&
           std::find(Qualifiers.begin(), Qualifiers.end(),
                     Tokens[K].Upper.empty() ? Tokens[K].Text : Tokens[K].Upper) !=
               Qualifiers.end();
  };
  auto Unqualify = [&](size_t K) {
    const size_t Dot = NextSolid(Tokens, K + 1);
    for (size_t X = K; X <= Dot; ++X)
      Tokens[X].Text.clear();
  };
  // The columns an INSERT names, and the left sides of SET.
  if (Insert && IsPunct(Tokens, I, "(") && !IsWord(Tokens, NextSolid(Tokens, I + 1), "SELECT")) {
    const size_t Close = CloseOf(Tokens, I);
    for (size_t K = I + 1; K < Close; ++K)
      if (Qualifier(K))
        Unqualify(K);
  }
  int Depth = 0;
  bool Returning = false, Set = false;
  for (size_t K = I; K < Tokens.size(); ++K) {
    if (IsPunct(Tokens, K, "(")) {
      ++Depth;
    } else if (IsPunct(Tokens, K, ")")) {
      --Depth;
    } else if (Depth == 0 && Update && IsWord(Tokens, K, "SET")) {
      Set = true;
    } else if (Depth == 0 && (IsWord(Tokens, K, "WHERE") || IsWord(Tokens, K, "INTO"))) {
      Set = Returning = false;
    } else if (Depth == 0 && (IsWord(Tokens, K, "RETURNING") || IsWord(Tokens, K, "RETURN"))) {
      Returning = true;
    } else if (Depth == 0 && (Set || Returning) && Qualifier(K)) {
      const size_t Column = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
      if (Returning || IsPunct(Tokens, NextSolid(Tokens, Column + 1), "="))
        Unqualify(K);
    }
  }
}

// The Oracle text SQLite's translation starts from: strings in plain quotes,
// the session's own schema dropped (Schema), queries in parentheses beside
// set operators made subqueries, DML aliases as SQLite takes them, and the
// conversions of the values an INSERT or UPDATE assigns (Columns gives the
// table's columns) and of CASTs.
static std::string PrepareText(std::string_view Sql, const TColumnLookup& Columns,
                               std::string_view Schema) {
  std::vector<TToken> Tokens = Tokenize(Sql);
  // TRIM's forms first: the passes below read the text's parentheses.
  if (OracleTrims(Tokens)) {
    std::string Text;
    for (const TToken& T : Tokens)
      AppendTokenText(Text, T.Text);
    Tokens = Tokenize(Text);
  }
  for (TToken& T : Tokens)
    if (T.Kind == tkString)
      T.Text = StandardString(T.Text);
  if (!Schema.empty())
    DropOwnSchema(Tokens, Schema);
  ParenthesizedSetMembers(Tokens);
  DmlAliases(Tokens);
  NvlArgumentTypes(Tokens); // reads the CASTs as written
  ConvertCasts(Tokens);
  auto Text = [&] {
    std::string S;
    for (const TToken& T : Tokens)
      AppendTokenText(S, T.Text);
    return S;
  };
  const size_t First = NextSolid(Tokens, 0);
  const bool Insert = IsWord(Tokens, First, "INSERT");
  if (!Columns || !(Insert || IsWord(Tokens, First, "UPDATE")))
    return Text();
  size_t I = NextSolid(Tokens, First + 1);
  if (Insert) {
    if (!IsWord(Tokens, I, "INTO"))
      return Text();
    I = NextSolid(Tokens, I + 1);
  }
  // [schema.]table: the columns of the table.
  if (I >= Tokens.size() || (Tokens[I].Kind != tkWord && Tokens[I].Kind != tkName))
    return Text();
  size_t NameAt = I;
  I = NextSolid(Tokens, I + 1);
  if (IsPunct(Tokens, I, ".")) {
    NameAt = NextSolid(Tokens, I + 1);
    I = NextSolid(Tokens, NameAt + 1);
  }
  if (NameAt >= Tokens.size())
    return Text();
  const std::vector<TTableColumn> Table = Columns(ColumnKey(Tokens[NameAt]));
  if (Table.empty())
    return Text();
  auto Starts = [&](size_t K) {
    return IsWord(Tokens, K, "VALUES") || IsWord(Tokens, K, "SELECT") ||
           IsWord(Tokens, K, "WITH") || IsWord(Tokens, K, "SET") ||
           (IsPunct(Tokens, K, "(") && (IsWord(Tokens, NextSolid(Tokens, K + 1), "SELECT") ||
                                        IsWord(Tokens, NextSolid(Tokens, K + 1), "WITH")));
  };
  // An alias.
  std::vector<TReadTable> Target{{ColumnKey(Tokens[NameAt]), Table}};
  if (IsWord(Tokens, I, "AS"))
    I = NextSolid(Tokens, I + 1);
  if (I < Tokens.size() && (Tokens[I].Kind == tkWord || Tokens[I].Kind == tkName) && !Starts(I)) {
    // (as written: an alias's text may have AS before it by now)
    Target[0].Key = Tokens[I].Kind == tkWord ? Tokens[I].Upper : ColumnKey(Tokens[I]);
    I = NextSolid(Tokens, I + 1);
  }
  if (!Insert) {
    // SET column = value, ... up to the end of the list.
    if (!IsWord(Tokens, I, "SET"))
      return Text();
    size_t End = NextSolid(Tokens, I + 1);
    for (int Depth = 0; End < Tokens.size(); ++End) {
      if (IsPunct(Tokens, End, "("))
        ++Depth;
      else if (IsPunct(Tokens, End, ")"))
        --Depth;
      else if (Depth == 0 && (IsWord(Tokens, End, "WHERE") || IsWord(Tokens, End, "RETURNING") ||
                              IsWord(Tokens, End, "RETURN") || IsWord(Tokens, End, "FROM") ||
                              IsPunct(Tokens, End, ";")))
        break;
    }
    for (const auto& [A, B] : CommaItems(Tokens, I + 1, End)) {
      if (IsPunct(Tokens, A, "("))
        continue; // (a, b) = (subquery)
      size_t Equal = A;
      while (Equal < B && !IsPunct(Tokens, Equal, "="))
        ++Equal;
      const size_t Column = PrevSolid(Tokens, Equal);
      if (Equal >= B || Column >= Tokens.size())
        continue;
      const size_t Value = NextSolid(Tokens, Equal + 1);
      if (const TTableColumn* C = FindColumn(Table, ColumnKey(Tokens[Column]));
          C && !(IsWord(Tokens, Value, "DEFAULT") && Value + 1 >= B))
        WrapValue(Tokens, Value, B, C->Type, Target);
    }
    return Text();
  }
  // The columns named, or all of them.
  std::vector<const TTableColumn*> Targets;
  if (IsPunct(Tokens, I, "(") && !Starts(I)) {
    const size_t Close = CloseOf(Tokens, I);
    for (const auto& [A, B] : CommaItems(Tokens, I + 1, Close))
      Targets.push_back(A < B ? FindColumn(Table, ColumnKey(Tokens[B - 1])) : nullptr);
    I = NextSolid(Tokens, Close + 1);
  } else {
    for (const TTableColumn& C : Table)
      Targets.push_back(&C);
  }
  if (IsWord(Tokens, I, "VALUES")) {
    for (size_t Open = NextSolid(Tokens, I + 1); IsPunct(Tokens, Open, "(");) {
      const size_t Close = CloseOf(Tokens, Open);
      const auto Items = CommaItems(Tokens, Open + 1, Close);
      for (size_t K = 0; K < Items.size() && K < Targets.size(); ++K)
        if (Targets[K] &&
            !(Items[K].second == Items[K].first + 1 && IsWord(Tokens, Items[K].first, "DEFAULT")))
          WrapValue(Tokens, Items[K].first, Items[K].second, Targets[K]->Type, {});
      const size_t Comma = NextSolid(Tokens, Close + 1);
      if (!IsPunct(Tokens, Comma, ","))
        break;
      Open = NextSolid(Tokens, Comma + 1);
    }
    return Text();
  }
  if (!Starts(I))
    return Text();
  // A query: its columns named in order by a WITH around it, each
  // converted for its column.
  size_t End = Tokens.size();
  while (End > I && (Tokens[End - 1].Kind == tkBlank || IsPunct(Tokens, End - 1, ";")))
    --End;
  // A plain SELECT's items that are DATE columns of the tables it reads.
  std::vector<bool> Dates(Targets.size());
  if (IsWord(Tokens, I, "SELECT")) {
    const size_t From = TopFrom(Tokens, I, End);
    size_t First = NextSolid(Tokens, I + 1);
    if (IsWord(Tokens, First, "DISTINCT") || IsWord(Tokens, First, "ALL"))
      ++First;
    const std::vector<TReadTable> Read = FromTables(Tokens, From, End, Columns);
    const auto Items = CommaItems(Tokens, First, From);
    for (size_t K = 0; K < Items.size() && K < Dates.size(); ++K)
      Dates[K] = DateColumn(Tokens, Items[K].first, Items[K].second, Read);
  }
  std::string Names, Values;
  bool Any = false;
  for (size_t K = 0; K < Targets.size(); ++K) {
    const std::string V = "oraserver_v" + std::to_string(K + 1);
    Names += (K ? ", " : "") + V;
    char Kind = 0;
    long P = 0, S = 0;
    if (Targets[K] && ColumnConversion(Targets[K]->Type, Kind, P, S)) {
      if (Dates[K] && (Kind == 'S' || Kind == 'C'))
        Kind = Kind == 'S' ? 's' : 'c';
      Values += std::string(K ? ", " : "") + "oracolumn(" + V + ", '" + Kind + "', " +
                std::to_string(P) + ", " + std::to_string(S) + ")";
      Any = true;
    } else {
      Values += (K ? ", " : "") + V;
    }
  }
  if (!Any)
    return Text();
  Tokens[I].Text = "WITH oraserver_values (" + Names + ") AS (" + Tokens[I].Text;
  Tokens[End - 1].Text += ") SELECT " + Values + " FROM oraserver_values";
  return Text();
}

// MERGE and INSERT ALL run as several SQLite statements (Parts), each with
// the binds of the original it uses. Each bind is written ":b<n>" (n its
// place in the original) into the parts' Oracle text, which translates on
// its own.
namespace {

struct TPartsBuilder {
  const std::vector<TToken>& Tokens;
  const TColumnLookup& Columns;
  std::map<size_t, size_t> BindIndex; // token -> place among the binds

  TPartsBuilder(const std::vector<TToken>& T, const TColumnLookup& C) : Tokens(T), Columns(C) {
    size_t N = 0;
    for (size_t I = 0; I < Tokens.size(); ++I)
      if (Tokens[I].Kind == tkBind)
        BindIndex[I] = N++;
  }

  // Oracle text of tokens [From, To).
  std::string Text(size_t From, size_t To) const {
    std::string S;
    for (size_t I = From; I < To && I < Tokens.size(); ++I)
      S +=
          Tokens[I].Kind == tkBind ? " :b" + std::to_string(BindIndex.at(I)) + " " : Tokens[I].Text;
    return S;
  }

  // The end of the parenthesised group that opens at I (the ")" token).
  size_t Close(size_t I) const {
    int Depth = 0;
    for (size_t K = I; K < Tokens.size(); ++K) {
      if (IsPunct(Tokens, K, "("))
        ++Depth;
      else if (IsPunct(Tokens, K, ")") && --Depth == 0)
        return K;
    }
    FailAt(Tokens, Tokens.size(), 907, "missing right parenthesis");
  }

  void Add(TTranslatedSql& R, const std::string& Oracle) const {
    TTranslatedSql Part = TranslateSql(Oracle, Columns);
    TSqlPart P;
    P.Text = Part.Text;
    for (const TSqlToken& T : Tokenize(Oracle))
      if (T.Kind == tkBind && T.Upper.size() > 2 && T.Upper[1] == 'B')
        P.Binds.push_back(std::strtoul(T.Upper.c_str() + 2, nullptr, 10));
    R.Parts.push_back(std::move(P));
  }
};

} // namespace

// A name as Oracle's messages quote it: a word in upper case, a quoted name
// as written.
static std::string QuotedUpper(const std::string& Name) {
  return !Name.empty() && Name[0] == '"' ? Name : "\"" + ToUpper(Name) + "\"";
}

// A name and an optional alias at I; I moves past them.
static std::pair<std::string, std::string> NameAndAlias(const std::vector<TToken>& Tokens,
                                                        size_t& I) {
  if (I >= Tokens.size())
    FailAt(Tokens, I, 903, "invalid table name");
  std::string Name = Tokens[I].Text;
  I = NextSolid(Tokens, I + 1);
  while (IsPunct(Tokens, I, ".")) {
    const size_t Part = NextSolid(Tokens, I + 1);
    if (Part >= Tokens.size())
      FailAt(Tokens, Part, 903, "invalid table name");
    Name += "." + Tokens[Part].Text;
    I = NextSolid(Tokens, Part + 1);
  }
  std::string Alias;
  if (IsWord(Tokens, I, "AS"))
    I = NextSolid(Tokens, I + 1);
  if (I < Tokens.size() && (Tokens[I].Kind == tkWord || Tokens[I].Kind == tkName) &&
      !IsWord(Tokens, I, "USING") && !IsWord(Tokens, I, "ON") && !IsWord(Tokens, I, "WHEN")) {
    Alias = Tokens[I].Text;
    I = NextSolid(Tokens, I + 1);
  }
  return {Name, Alias};
}

// MERGE INTO t [a] USING source [s] ON (cond) WHEN MATCHED THEN UPDATE SET
// ... [WHERE ...] / WHEN NOT MATCHED THEN INSERT [(cols)] VALUES (...)
// [WHERE ...]: an UPDATE ... FROM and an INSERT ... SELECT WHERE NOT EXISTS.
static bool TranslateMerge(const std::vector<TToken>& Tokens, size_t First, TTranslatedSql& R,
                           const TColumnLookup& Columns) {
  TPartsBuilder B(Tokens, Columns);
  size_t I = NextSolid(Tokens, First + 1);
  if (!IsWord(Tokens, I, "INTO"))
    FailAt(Tokens, I, 925, "missing INTO keyword");
  I = NextSolid(Tokens, I + 1);
  const size_t TargetAt = I;
  const auto [Target, TargetAlias0] = NameAndAlias(Tokens, I);
  const std::string TargetAlias = TargetAlias0.empty() ? Target : TargetAlias0;
  if (!IsWord(Tokens, I, "USING"))
    FailAt(Tokens, I, 969, "missing ON keyword");
  I = NextSolid(Tokens, I + 1);
  std::string Source;
  if (IsPunct(Tokens, I, "(")) {
    const size_t End = B.Close(I);
    Source = B.Text(I, End + 1);
    I = NextSolid(Tokens, End + 1);
  } else {
    if (I >= Tokens.size())
      FailAt(Tokens, I, 903, "invalid table name");
    Source = Tokens[I].Text;
    I = NextSolid(Tokens, I + 1);
  }
  std::string SourceAlias = Source;
  if (IsWord(Tokens, I, "AS"))
    I = NextSolid(Tokens, I + 1);
  if (I < Tokens.size() && (Tokens[I].Kind == tkWord || Tokens[I].Kind == tkName) &&
      !IsWord(Tokens, I, "ON")) {
    SourceAlias = Tokens[I].Text;
    I = NextSolid(Tokens, I + 1);
  }
  if (!IsWord(Tokens, I, "ON"))
    FailAt(Tokens, I, 969, "missing ON keyword");
  I = NextSolid(Tokens, I + 1);
  if (!IsPunct(Tokens, I, "("))
    FailAt(Tokens, I, 906, "missing left parenthesis");
  const size_t CondStart = I;
  const size_t CondEnd = B.Close(I);
  const std::string Condition = B.Text(I, CondEnd + 1);
  I = NextSolid(Tokens, CondEnd + 1);
  // The target's columns the condition reads: alias.column, or a column of
  // the target's alone.
  const std::vector<TTableColumn> TargetColumns = Columns && TargetAt < Tokens.size()
                                                      ? Columns(ColumnKey(Tokens[TargetAt]))
                                                      : std::vector<TTableColumn>();
  std::set<std::string> OnColumns;
  for (size_t K = CondStart; K < CondEnd; ++K) {
    if (Tokens[K].Kind != tkWord && Tokens[K].Kind != tkName)
      continue;
    const size_t Before = PrevSolid(Tokens, K);
    if (IsPunct(Tokens, Before, ".")) {
      const size_t Owner = PrevSolid(Tokens, Before);
      if (Owner < Tokens.size() && Tokens[Owner].Text == TargetAlias)
        OnColumns.insert(ColumnKey(Tokens[K]));
    } else if (!IsPunct(Tokens, NextSolid(Tokens, K + 1), ".") &&
               FindColumn(TargetColumns, ColumnKey(Tokens[K]))) {
      OnColumns.insert(ColumnKey(Tokens[K]));
    }
  }
  const std::string From = " FROM " + Source + " AS " + SourceAlias + " ";
  std::string Update, Insert;
  while (IsWord(Tokens, I, "WHEN")) {
    I = NextSolid(Tokens, I + 1);
    const bool Not = IsWord(Tokens, I, "NOT");
    if (Not)
      I = NextSolid(Tokens, I + 1);
    I = NextSolid(Tokens, I + 1); // MATCHED
    I = NextSolid(Tokens, I + 1); // THEN
    // The clause runs to the next WHEN at this level or the end.
    size_t End = I;
    int Depth = 0;
    for (; End < Tokens.size(); ++End) {
      if (IsPunct(Tokens, End, "("))
        ++Depth;
      else if (IsPunct(Tokens, End, ")"))
        --Depth;
      else if (Depth == 0 && (IsWord(Tokens, End, "WHEN") || IsPunct(Tokens, End, ";")))
        break;
    }
    if (!Not && IsWord(Tokens, I, "UPDATE")) {
      const size_t Set = NextSolid(Tokens, I + 1);
      // SET a.x = ...: SQLite takes the column without the alias.
      std::string Assignments;
      size_t Where = End;
      Depth = 0;
      for (size_t K = NextSolid(Tokens, Set + 1); K < End; ++K) {
        if (IsPunct(Tokens, K, "("))
          ++Depth;
        else if (IsPunct(Tokens, K, ")"))
          --Depth;
        if (Depth == 0 && (IsWord(Tokens, K, "WHERE") || IsWord(Tokens, K, "DELETE"))) {
          Where = K;
          break;
        }
        const size_t Dot = NextSolid(Tokens, K + 1);
        // An assigned column: [alias.]column = at the list's level, after
        // SET or a comma. Oracle refuses to update what the ON clause reads.
        const size_t Before = PrevSolid(Tokens, K);
        if (Depth == 0 && (Before == Set || IsPunct(Tokens, Before, ",")) &&
            (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName)) {
          const bool Qualified = IsPunct(Tokens, Dot, ".") && Tokens[K].Text == TargetAlias;
          const size_t Column = Qualified ? NextSolid(Tokens, Dot + 1) : K;
          if (Column < Tokens.size() && OnColumns.count(ColumnKey(Tokens[Column])))
            ThrowOra(38104, "Columns referenced in the ON Clause cannot be updated: " +
                                QuotedUpper(TargetAlias) + "." + QuotedUpper(Tokens[Column].Text));
          if (Qualified && IsPunct(Tokens, NextSolid(Tokens, Column + 1), "=")) {
            K = Dot;
            continue;
          }
        }
        Assignments += B.Text(K, K + 1);
      }
      std::string Extra;
      if (Where < End && IsWord(Tokens, Where, "WHERE")) {
        size_t WhereEnd = End;
        for (size_t K = Where; K < End; ++K)
          if (IsWord(Tokens, K, "DELETE"))
            WhereEnd = K;
        Extra = " AND (" + B.Text(NextSolid(Tokens, Where + 1), WhereEnd) + ")";
      }
      // DELETE WHERE is not run: refused rather than its rows kept unnoticed.
      for (size_t K = Where; K < End; ++K)
        if (IsWord(Tokens, K, "DELETE"))
          ThrowOra(3001, "unimplemented feature");
      // A target row that two source rows match would be updated twice:
      // Oracle refuses the statement (the subquery, of the same names, is
      // run once).
      const std::string Twice = "NOT EXISTS (SELECT 1 FROM " + Target + " " + TargetAlias + ", " +
                                Source + " " + SourceAlias + " WHERE " + Condition + Extra +
                                " GROUP BY " + TargetAlias + ".ROWID HAVING COUNT(*) > 1)";
      Update = "UPDATE " + Target + " AS " + TargetAlias + " SET " + Assignments + From + "WHERE " +
               Condition + Extra + " AND oraensure(" + Twice +
               ", 30926, 'unable to get a stable set of rows in the source tables') IS NULL";
    } else if (Not && IsWord(Tokens, I, "INSERT")) {
      size_t K = NextSolid(Tokens, I + 1);
      std::string Columns;
      if (IsPunct(Tokens, K, "(")) {
        // The columns, each without the target's name or alias before it
        // (INSERT (x.id, x.name)).
        const size_t C = B.Close(K);
        Columns = "(";
        for (size_t S = NextSolid(Tokens, K + 1); S < C;) {
          size_t E = S, Name = S;
          while (E < C && !IsPunct(Tokens, E, ","))
            if (IsPunct(Tokens, E++, "."))
              Name = NextSolid(Tokens, E);
          Columns += (Columns.size() > 1 ? ", " : "") + B.Text(Name, E);
          S = E < C ? NextSolid(Tokens, E + 1) : C;
        }
        Columns += ")";
        K = NextSolid(Tokens, C + 1);
      }
      if (!IsWord(Tokens, K, "VALUES"))
        FailAt(Tokens, K, 926, "missing VALUES keyword");
      K = NextSolid(Tokens, K + 1);
      const size_t C = B.Close(K);
      const std::string Values = B.Text(NextSolid(Tokens, K + 1), C);
      K = NextSolid(Tokens, C + 1);
      const std::string Extra =
          IsWord(Tokens, K, "WHERE") ? " AND (" + B.Text(NextSolid(Tokens, K + 1), End) + ")" : "";
      Insert = "INSERT INTO " + Target + " " + Columns + " SELECT " + Values + From +
               "WHERE NOT EXISTS (SELECT 1 FROM " + Target + " AS " + TargetAlias + " WHERE " +
               Condition + ")" + Extra;
    } else {
      ThrowOra(905, "missing keyword");
    }
    I = End;
  }
  if (Update.empty() && Insert.empty())
    ThrowOra(905, "missing keyword");
  // Rows that match are updated before new ones come in: the ON columns are
  // not updated, so an updated row still matches and no row is inserted
  // twice.
  if (!Update.empty())
    B.Add(R, Update);
  if (!Insert.empty())
    B.Add(R, Insert);
  return true;
}

// INSERT ALL INTO t1 [(cols)] [VALUES (...)] INTO t2 ... <subquery>: one
// INSERT ... SELECT per INTO.
static bool TranslateInsertAll(const std::vector<TToken>& Tokens, size_t First, TTranslatedSql& R,
                               const TColumnLookup& Columns) {
  TPartsBuilder B(Tokens, Columns);
  size_t I = NextSolid(Tokens, NextSolid(Tokens, First + 1) + 1);
  struct TInto {
    std::string Table, Columns, Values;
  };
  std::vector<TInto> Intos;
  while (IsWord(Tokens, I, "INTO")) {
    TInto T;
    I = NextSolid(Tokens, I + 1);
    if (I >= Tokens.size())
      FailAt(Tokens, I, 903, "invalid table name");
    T.Table = Tokens[I].Text;
    I = NextSolid(Tokens, I + 1);
    if (IsPunct(Tokens, I, "(")) {
      const size_t C = B.Close(I);
      T.Columns = B.Text(I, C + 1);
      I = NextSolid(Tokens, C + 1);
    }
    if (IsWord(Tokens, I, "VALUES")) {
      const size_t Open = NextSolid(Tokens, I + 1);
      const size_t C = B.Close(Open);
      T.Values = B.Text(NextSolid(Tokens, Open + 1), C);
      I = NextSolid(Tokens, C + 1);
    }
    Intos.push_back(T);
  }
  if (Intos.empty() || I >= Tokens.size())
    FailAt(Tokens, I, 926, "missing VALUES keyword");
  size_t End = Tokens.size();
  while (End > I && (Tokens[End - 1].Kind == tkBlank || IsPunct(Tokens, End - 1, ";")))
    --End;
  const std::string Query = B.Text(I, End);
  for (const TInto& T : Intos)
    B.Add(R, "INSERT INTO " + T.Table + " " + T.Columns + " " +
                 (T.Values.empty() ? Query : "SELECT " + T.Values + " FROM (" + Query + ")"));
  return true;
}

// Whether Sql may hold the outer join mark "(+)": a "(" with a "+" after it.
static bool MayHoldOuterJoinMark(std::string_view Sql) {
  if (Sql.find("/*") != std::string_view::npos || Sql.find("--") != std::string_view::npos)
    return true; // a comment may stand between "(" and "+"
  for (size_t P = Sql.find('('); P != std::string_view::npos; P = Sql.find('(', P + 1)) {
    size_t K = P + 1;
    while (K < Sql.size() && IsBlankChar(Sql[K]))
      ++K;
    if (K < Sql.size() && Sql[K] == '+')
      return true;
  }
  return false;
}

// Subqueries that stand for one value (after an operator, in a select list,
// a condition or a function's arguments) give their one row, none (NULL), or
// ORA-01427 for more: SQLite would give the first. Each of one column is run
// as a named subquery whose rows are counted before the first is taken; its
// column is still a column for SQLite, which describes it by its type.
static std::string SingleRowSubqueries(std::string_view Sql) {
  // Mostly there is no subquery: "(SELECT" looked for before any tokens are
  // made.
  const auto Subquery = [&] {
    for (size_t P = Sql.find('('); P != std::string_view::npos; P = Sql.find('(', P + 1)) {
      size_t K = P + 1;
      while (K < Sql.size() && std::isspace(static_cast<unsigned char>(Sql[K])))
        ++K;
      if (Sql.size() - K >= 6 && std::toupper(static_cast<unsigned char>(Sql[K])) == 'S' &&
          std::toupper(static_cast<unsigned char>(Sql[K + 1])) == 'E' &&
          std::toupper(static_cast<unsigned char>(Sql[K + 2])) == 'L')
        return true;
    }
    return false;
  };
  if (!Subquery())
    return std::string(Sql);
  std::vector<TToken> Tokens = Tokenize(Sql);
  // The clause word a comma at I belongs to, at its own depth.
  auto ClauseOf = [&](size_t I) -> std::string_view {
    for (int Depth = 0; I-- > 0;) {
      if (IsPunct(Tokens, I, ")"))
        ++Depth;
      else if (IsPunct(Tokens, I, "(") && Depth-- == 0)
        return "(";
      else if (Depth == 0 && Tokens[I].Kind == tkWord &&
               (Tokens[I].Upper == "SELECT" || Tokens[I].Upper == "FROM" ||
                Tokens[I].Upper == "WHERE" || Tokens[I].Upper == "BY" ||
                Tokens[I].Upper == "VALUES" || Tokens[I].Upper == "SET" ||
                Tokens[I].Upper == "HAVING" || Tokens[I].Upper == "USING"))
        return Tokens[I].Upper;
    }
    return {};
  };
  auto Scalar = [&](size_t Open) {
    const size_t P = PrevSolid(Tokens, Open);
    if (P >= Tokens.size())
      return false;
    const TToken& T = Tokens[P];
    if (T.Kind == tkPunct) {
      static const std::string_view Operators[] = {
          "=", "<>", "!=", "^=", "<", ">", "<=", ">=", "+", "-", "*", "/", "||"};
      if (std::find(std::begin(Operators), std::end(Operators), T.Text) != std::end(Operators))
        return true;
      if (T.Text == ",") {
        const std::string_view Clause = ClauseOf(P);
        return Clause != "FROM" && Clause != "USING" && Clause != "BY" && !Clause.empty();
      }
      // A function's argument.
      const size_t F = PrevSolid(Tokens, P);
      return T.Text == "(" && F < Tokens.size() &&
             (Tokens[F].Kind == tkName ||
              (Tokens[F].Kind == tkWord && !IsKeyword(Tokens[F].Upper)));
    }
    static const std::string_view Words[] = {"SELECT",  "WHERE",  "AND",  "OR",
                                             "THEN",    "ELSE",   "WHEN", "CASE",
                                             "BETWEEN", "HAVING", "LIKE", "RETURN"};
    return T.Kind == tkWord &&
           std::find(std::begin(Words), std::end(Words), T.Upper) != std::end(Words);
  };
  bool Any = false;
  for (size_t Open = 0; Open < Tokens.size(); ++Open) {
    if (!IsPunct(Tokens, Open, "(") || !IsWord(Tokens, NextSolid(Tokens, Open + 1), "SELECT") ||
        !Scalar(Open))
      continue;
    const size_t Close = CloseOf(Tokens, Open);
    const size_t Select = NextSolid(Tokens, Open + 1);
    const size_t From = TopFrom(Tokens, Select + 1, Close);
    const auto Items = CommaItems(Tokens, Select + 1, From);
    if (Close >= Tokens.size() || From >= Close || Items.size() != 1 ||
        IsPunct(Tokens, Items[0].second - 1, "*"))
      continue;
    Tokens[Open].Text = "(WITH oraserver_scalar (oraserver_value) AS (";
    Tokens[Close].Text = ") SELECT oraserver_value FROM (SELECT oraserver_value, COUNT(*) OVER () "
                         "AS oraserver_rows FROM oraserver_scalar) WHERE "
                         "orasinglerow(oraserver_rows) IS NULL)";
    Any = true;
  }
  if (!Any)
    return std::string(Sql);
  std::string Text;
  for (const TToken& T : Tokens)
    Text += T.Text;
  return Text;
}

// A window frame of RANGE with an offset (RANGE 1 PRECEDING, RANGE BETWEEN
// INTERVAL '1' DAY PRECEDING AND CURRENT ROW) spans the rows whose ORDER BY
// value lies within the offset of the current row's. SQLite measures that
// in its own numbers, which the server's (marked text, see ValueMark) and
// dates are not: the ORDER BY value goes through orarangekey(), which gives
// a number's value and a date's days as SQLite's numbers, and a day
// interval's offset becomes its days (SQLite takes only a literal there).
// A month interval is no fixed count of days: ORA-03001.
// A frame's offset of ROWS or RANGE is a positive number: a negative
// literal is ORA-01428 (SQLite would refuse it with its own text). A RANGE
// with an offset orders by one expression: none is ORA-30485, several
// ORA-30486.
static void RangeFrames(std::vector<TToken>& Tokens) {
  for (size_t Over = 0; Over < Tokens.size(); ++Over) {
    const size_t Open = NextSolid(Tokens, Over + 1);
    if (!IsWord(Tokens, Over, "OVER") || !IsPunct(Tokens, Open, "("))
      continue;
    const size_t Close = CloseOf(Tokens, Open);
    size_t By = Close, Range = Close;
    bool Rows = false;
    bool Keys = false; // a comma between ORDER BY and the frame: several keys
    int Depth = 0;
    for (size_t K = Open + 1; K < Close; ++K) {
      if (IsPunct(Tokens, K, "("))
        ++Depth;
      else if (IsPunct(Tokens, K, ")"))
        --Depth;
      else if (Depth == 0 && IsWord(Tokens, K, "ORDER") &&
               IsWord(Tokens, NextSolid(Tokens, K + 1), "BY"))
        By = NextSolid(Tokens, K + 1);
      else if (Depth == 0 && Range == Close &&
               (IsWord(Tokens, K, "RANGE") || IsWord(Tokens, K, "ROWS"))) {
        Range = K;
        Rows = IsWord(Tokens, K, "ROWS");
      } else if (Depth == 0 && By < K && Range == Close && IsPunct(Tokens, K, ","))
        Keys = true;
    }
    if (Range >= Close)
      continue;
    // The offsets: what stands before PRECEDING or FOLLOWING, other than
    // UNBOUNDED, after RANGE, BETWEEN or AND.
    std::vector<std::pair<size_t, size_t>> Offsets;
    for (size_t K = NextSolid(Tokens, Range + 1); K < Close;) {
      if (IsWord(Tokens, K, "BETWEEN") || IsWord(Tokens, K, "AND")) {
        K = NextSolid(Tokens, K + 1);
        continue;
      }
      size_t End = K;
      while (End < Close && !IsWord(Tokens, End, "PRECEDING") &&
             !IsWord(Tokens, End, "FOLLOWING") && !IsWord(Tokens, End, "AND") &&
             !IsWord(Tokens, End, "ROW"))
        ++End;
      if (End < Close && !IsWord(Tokens, K, "UNBOUNDED") &&
          (IsWord(Tokens, End, "PRECEDING") || IsWord(Tokens, End, "FOLLOWING")))
        Offsets.push_back({K, PrevSolid(Tokens, End)});
      K = End < Close ? NextSolid(Tokens, End + 1) : Close;
    }
    for (const auto& [From, To] : Offsets) {
      TDecimal Value;
      if (IsPunct(Tokens, From, "-") && NextSolid(Tokens, From + 1) == To &&
          Tokens[To].Kind == tkNumber && ParseDecimal("-" + Tokens[To].Text, Value) &&
          !Value.IsZero())
        ThrowOra(1428, "argument '" + DecimalText(Value) + "' is out of range");
    }
    if (Offsets.empty() || Rows)
      continue;
    if (By >= Range)
      ThrowOra(30485, "missing ORDER BY expression in the window clause");
    if (Keys)
      ThrowOra(30486, "invalid window aggregation group in the window clause");
    // The ORDER BY expression ends at ASC, DESC, NULLS or RANGE.
    const size_t First = NextSolid(Tokens, By + 1);
    size_t Last = First;
    for (size_t K = First; K < Range; K = NextSolid(Tokens, K + 1)) {
      if (IsWord(Tokens, K, "ASC") || IsWord(Tokens, K, "DESC") || IsWord(Tokens, K, "NULLS"))
        break;
      Last = K;
    }
    // Changed from the last place back, so that the places before stay.
    for (size_t S = Offsets.size(); S-- > 0;) {
      const auto [From, To] = Offsets[S];
      const size_t Literal = NextSolid(Tokens, From + 1);
      if (!IsWord(Tokens, From, "INTERVAL") || Literal >= To || Tokens[Literal].Kind != tkString)
        continue;
      const std::string Value = IntervalLiteral(Tokens, Literal);
      TDecimal Seconds;
      if (Value.size() < 2 || !ParseDayInterval(Value.substr(1, Value.size() - 2), Seconds))
        ThrowOra(3001, "unimplemented feature");
      const std::string Days =
          DecimalText(NumberPrecision(DivideDecimals(Seconds, DecimalOfInteger(86400))));
      Tokens[From] = TToken{tkNumber, Days, Days, Tokens[From].Offset};
      Tokens.erase(Tokens.begin() + static_cast<std::ptrdiff_t>(From) + 1,
                   Tokens.begin() + static_cast<std::ptrdiff_t>(To) + 1);
    }
    const size_t At = Tokens[First].Offset;
    Tokens.insert(Tokens.begin() + static_cast<std::ptrdiff_t>(Last) + 1,
                  TToken{tkPunct, ")", ")", Tokens[Last].Offset});
    Tokens.insert(
        Tokens.begin() + static_cast<std::ptrdiff_t>(First),
        {TToken{tkWord, "orarangekey", "ORARANGEKEY", At}, TToken{tkPunct, "(", "(", At}});
    Over = NextSolid(Tokens, Over + 1);
  }
}

// ORA-00937 or ORA-00979 for a query of the statement's top level that
// selects a column beside an aggregate without grouping by it, which SQLite
// would answer from some row. Only a select item that is a column of its own
// (qualified or not, with or without an alias) is held against the GROUP BY:
// a name the GROUP BY mentions anywhere, in an expression or ROLLUP, passes.
static void CheckGrouping(const std::vector<TToken>& Tokens) {
  static const std::string_view Aggregates[] = {
      "COUNT",    "SUM",     "AVG",        "MIN",         "MAX",       "LISTAGG",
      "MEDIAN",   "STDDEV",  "STDDEV_POP", "STDDEV_SAMP", "VARIANCE",  "VAR_POP",
      "VAR_SAMP", "COLLECT", "XMLAGG",     "CORR",        "COVAR_POP", "COVAR_SAMP"};
  // Names that are no column of the query's tables.
  static const std::string_view NoColumns[] = {"ROWNUM",
                                               "ROWID",
                                               "LEVEL",
                                               "SYSDATE",
                                               "SYSTIMESTAMP",
                                               "CURRENT_DATE",
                                               "CURRENT_TIMESTAMP",
                                               "LOCALTIMESTAMP",
                                               "USER",
                                               "UID",
                                               "NULL",
                                               "TRUE",
                                               "FALSE",
                                               "SESSIONTIMEZONE",
                                               "DBTIMEZONE",
                                               "CONNECT_BY_ISLEAF",
                                               "CONNECT_BY_ISCYCLE",
                                               "NEXTVAL",
                                               "CURRVAL",
                                               "COLUMN_VALUE",
                                               "OBJECT_VALUE"};
  auto In = [](const auto& List, std::string_view W) {
    return std::find(std::begin(List), std::end(List), W) != std::end(List);
  };
  auto Ident = [&](size_t K) {
    return K < Tokens.size() && (Tokens[K].Kind == tkName || Tokens[K].Kind == tkWord);
  };
  for (size_t Select = 0, Depth = 0; Select < Tokens.size(); ++Select) {
    if (IsPunct(Tokens, Select, "("))
      ++Depth;
    else if (IsPunct(Tokens, Select, ")") && Depth > 0)
      --Depth;
    if (Depth != 0 || !IsWord(Tokens, Select, "SELECT"))
      continue;
    // The query's clauses at its own level, up to a set operator or the end.
    size_t From = Tokens.size(), Into = Tokens.size(), GroupBy = Tokens.size(), End = Tokens.size();
    for (size_t K = Select + 1, D = 0; K < Tokens.size() && End == Tokens.size(); ++K) {
      if (IsPunct(Tokens, K, "("))
        ++D;
      else if (IsPunct(Tokens, K, ")") && D-- == 0)
        End = K;
      else if (D != 0 || Tokens[K].Kind != tkWord)
        continue;
      else if (Tokens[K].Upper == "FROM" && From == Tokens.size())
        From = K;
      else if (Tokens[K].Upper == "INTO" && From == Tokens.size())
        Into = K;
      else if (Tokens[K].Upper == "GROUP" && IsWord(Tokens, NextSolid(Tokens, K + 1), "BY"))
        GroupBy = NextSolid(Tokens, K + 1);
      else if (Tokens[K].Upper == "UNION" || Tokens[K].Upper == "MINUS" ||
               Tokens[K].Upper == "INTERSECT" || Tokens[K].Upper == "EXCEPT" ||
               Tokens[K].Upper == "HAVING" || Tokens[K].Upper == "ORDER" ||
               Tokens[K].Upper == "FETCH" || Tokens[K].Upper == "OFFSET")
        End = K;
    }
    if (From == Tokens.size())
      continue;
    // The names the GROUP BY mentions.
    std::set<std::string> Grouped;
    for (size_t K = GroupBy; K < End; ++K)
      if (Ident(K))
        Grouped.insert(Tokens[K].Kind == tkName ? Tokens[K].Text : Tokens[K].Upper);
    bool Aggregate = false;
    std::vector<std::pair<std::string, size_t>> Columns; // the items that are columns, and where
    for (const auto& [A, B] : CommaItems(Tokens, Select + 1, std::min(From, Into))) {
      std::vector<size_t> Solid;
      for (size_t K = A; K < B; ++K) {
        if (Tokens[K].Kind == tkBlank)
          continue;
        // A subquery's aggregates are its own.
        if (IsPunct(Tokens, K, "(") && IsWord(Tokens, NextSolid(Tokens, K + 1), "SELECT")) {
          K = CloseOf(Tokens, K);
          Solid.push_back(Tokens.size());
          continue;
        }
        Solid.push_back(K);
        const size_t Open = NextSolid(Tokens, K + 1);
        if (Tokens[K].Kind != tkWord || !In(Aggregates, Tokens[K].Upper) ||
            !IsPunct(Tokens, Open, "("))
          continue;
        // An aggregate, unless OVER (after WITHIN GROUP (...) or KEEP
        // (...)) makes it analytic.
        size_t After = NextSolid(Tokens, CloseOf(Tokens, Open) + 1);
        if (IsWord(Tokens, After, "WITHIN"))
          After = NextSolid(Tokens, After + 1);
        if (IsWord(Tokens, After, "GROUP") || IsWord(Tokens, After, "KEEP"))
          After = NextSolid(Tokens, CloseOf(Tokens, NextSolid(Tokens, After + 1)) + 1);
        if (!IsWord(Tokens, After, "OVER"))
          Aggregate = true;
      }
      if (Solid.size() >= 2 && Ident(Solid.back()) &&
          !IsPunct(Tokens, Solid[Solid.size() - 2], "."))
        Solid.pop_back(); // an alias
      if (!Solid.empty() && IsWord(Tokens, Solid.back(), "AS"))
        Solid.pop_back();
      // name, or qualifier.name: a column.
      const bool Column =
          (Solid.size() == 1 ||
           (Solid.size() == 3 && IsPunct(Tokens, Solid[1], ".") && Ident(Solid[0]))) &&
          Ident(Solid.back()) &&
          !(Tokens[Solid.back()].Kind == tkWord &&
            (IsKeyword(Tokens[Solid.back()].Upper) || In(NoColumns, Tokens[Solid.back()].Upper)));
      if (Column)
        Columns.emplace_back(Tokens[Solid.back()].Kind == tkName ? Tokens[Solid.back()].Text
                                                                 : Tokens[Solid.back()].Upper,
                             Solid[0]);
    }
    if (GroupBy == Tokens.size()) {
      if (Aggregate && !Columns.empty())
        FailAt(Tokens, Columns[0].second, 937, "not a single-group group function");
      continue;
    }
    for (const auto& [C, At] : Columns)
      if (!Grouped.count(C))
        FailAt(Tokens, At, 979, "not a GROUP BY expression");
  }
}

// Oracle's old outer join: "FROM a, b WHERE a.x = b.y(+)" becomes "FROM a
// LEFT JOIN b ON a.x = b.y". Each query, subqueries first, is rewritten when
// its conditions are joined by AND; other text comes back unchanged.
static std::string OuterJoins(std::string_view Sql) {
  if (!MayHoldOuterJoinMark(Sql))
    return std::string(Sql);
  std::vector<TToken> Tokens = Tokenize(Sql);
  auto Plus = [&](size_t I) {
    return IsPunct(Tokens, I, "(") && IsPunct(Tokens, NextSolid(Tokens, I + 1), "+") &&
           IsPunct(Tokens, NextSolid(Tokens, NextSolid(Tokens, I + 1) + 1), ")");
  };
  bool Any = false;
  for (size_t I = 0; I < Tokens.size() && !Any; ++I)
    Any = Plus(I);
  if (!Any)
    return std::string(Sql);
  // Subqueries: "(SELECT ...)" rewritten on their own.
  bool Nested = false;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    if (!IsPunct(Tokens, I, "(") || !IsWord(Tokens, NextSolid(Tokens, I + 1), "SELECT"))
      continue;
    int D = 0;
    size_t Close = I;
    for (; Close < Tokens.size(); ++Close) {
      D += IsPunct(Tokens, Close, "(") ? 1 : IsPunct(Tokens, Close, ")") ? -1 : 0;
      if (D == 0)
        break;
    }
    if (Close >= Tokens.size())
      break;
    std::string Inner;
    for (size_t K = I + 1; K < Close; ++K)
      Inner += Tokens[K].Text;
    const std::string Rewritten = OuterJoins(Inner);
    if (Rewritten != Inner) {
      Tokens[I + 1].Text = Rewritten;
      for (size_t K = I + 2; K < Close; ++K)
        Tokens[K].Text.clear();
      Nested = true;
    }
    I = Close;
  }
  if (Nested) {
    std::string Text;
    for (const TToken& T : Tokens)
      Text += T.Text;
    Tokens = Tokenize(Text);
  }
  // Only a "(+)" of this query itself (outside parentheses) joins here.
  Any = false;
  for (size_t I = 0, D = 0; I < Tokens.size() && !Any; ++I) {
    Any = D == 0 && Plus(I);
    if (IsPunct(Tokens, I, "("))
      ++D;
    else if (IsPunct(Tokens, I, ")") && D > 0)
      --D;
  }
  if (!Any) {
    std::string Text;
    for (const TToken& T : Tokens)
      Text += T.Text;
    return Text;
  }
  // FROM and WHERE at depth 0, and where the WHERE ends.
  size_t From = Tokens.size(), Where = Tokens.size(), End = Tokens.size();
  int Depth = 0;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    if (IsPunct(Tokens, I, "("))
      ++Depth;
    else if (IsPunct(Tokens, I, ")"))
      --Depth;
    if (Depth != 0 || Tokens[I].Kind != tkWord)
      continue;
    const std::string& W = Tokens[I].Upper;
    if (W == "FROM" && From == Tokens.size())
      From = I;
    else if (W == "WHERE" && From < I && Where == Tokens.size())
      Where = I;
    else if (Where < I && (W == "GROUP" || W == "ORDER" || W == "HAVING" || W == "UNION" ||
                           W == "MINUS" || W == "INTERSECT" || W == "CONNECT" || W == "FOR")) {
      End = I;
      break;
    }
  }
  if (From == Tokens.size() || Where == Tokens.size())
    return std::string(Sql);
  auto Join = [&](size_t A, size_t B) {
    std::string S;
    for (size_t K = A; K < B; ++K)
      S += Tokens[K].Text;
    return S;
  };
  // Items split at depth-0 commas (FROM) or ANDs (WHERE).
  auto Split = [&](size_t A, size_t B, bool Commas) {
    std::vector<std::pair<size_t, size_t>> Items;
    int D = 0;
    size_t Start = A;
    for (size_t K = A; K < B; ++K) {
      if (IsPunct(Tokens, K, "("))
        ++D;
      else if (IsPunct(Tokens, K, ")"))
        --D;
      else if (D == 0 && (Commas ? IsPunct(Tokens, K, ",") : IsWord(Tokens, K, "AND"))) {
        Items.push_back({Start, K});
        Start = K + 1;
      }
      if (!Commas && D == 0 && IsWord(Tokens, K, "OR"))
        return std::vector<std::pair<size_t, size_t>>();
    }
    Items.push_back({Start, B});
    return Items;
  };
  const auto Tables = Split(From + 1, Where, true);
  const auto Conditions = Split(Where + 1, End, false);
  if (Conditions.empty())
    return std::string(Sql);
  // Each table's name by which columns are qualified: its alias or itself.
  std::vector<std::string> Names;
  for (const auto& [A, B] : Tables) {
    std::string Last;
    for (size_t K = A; K < B; ++K)
      if (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName)
        Last = Tokens[K].Kind == tkWord ? Tokens[K].Upper : Tokens[K].Text;
    Names.push_back(Last);
  }
  std::vector<std::vector<std::string>> On(Tables.size());
  std::vector<std::string> Rest;
  for (const auto& [A, B] : Conditions) {
    std::string Text, Outer;
    for (size_t K = A; K < B; ++K) {
      if (Plus(K)) {
        // The qualifier of the column before "(+)".
        const size_t Column = PrevSolid(Tokens, K);
        const size_t Dot = PrevSolid(Tokens, Column);
        const size_t Qualifier = PrevSolid(Tokens, Dot);
        if (IsPunct(Tokens, Dot, ".") && Qualifier < Tokens.size())
          Outer =
              Tokens[Qualifier].Kind == tkWord ? Tokens[Qualifier].Upper : Tokens[Qualifier].Text;
        K = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
        continue;
      }
      Text += Tokens[K].Text;
    }
    const auto It = std::find(Names.begin(), Names.end(), Outer);
    if (Outer.empty() || It == Names.end()) {
      if (!Outer.empty())
        return std::string(Sql);
      Rest.push_back(Text);
    } else {
      On[static_cast<size_t>(It - Names.begin())].push_back(Text);
    }
  }
  std::string Out = Join(0, From + 1);
  bool FirstTable = true;
  for (size_t T = 0; T < Tables.size(); ++T)
    if (On[T].empty()) {
      Out += (FirstTable ? " " : ", ") + Join(Tables[T].first, Tables[T].second);
      FirstTable = false;
    }
  for (size_t T = 0; T < Tables.size(); ++T) {
    if (On[T].empty())
      continue;
    std::string Condition;
    for (const std::string& C : On[T])
      Condition += (Condition.empty() ? "" : " AND ") + C;
    Out += " LEFT JOIN " + Join(Tables[T].first, Tables[T].second) + " ON " + Condition;
  }
  if (!Rest.empty()) {
    Out += " WHERE";
    for (size_t K = 0; K < Rest.size(); ++K)
      Out += (K ? " AND" : "") + Rest[K];
  }
  return Out + " " + Join(End, Tokens.size());
}

// Oracle's functions the server has under another name, as SQLite's own of
// that name serves the server's own SQL: they give NUMBERs (see ValueMark)
// and Oracle's NULL for empty text.
static const char* OwnFunction(std::string_view Upper) {
  static const std::pair<const char*, const char*> Own[] = {
      {"LENGTH", "oralength"}, {"INSTR", "orainstr"}, {"COUNT", "oracount"}};
  for (const auto& [Name, Function] : Own)
    if (Upper == Name)
      return Function;
  return nullptr;
}

// The analytic functions that number rows, whose numbers SQLite gives.
static bool IsRankingFunction(std::string_view Upper) {
  return Upper == "ROW_NUMBER" || Upper == "RANK" || Upper == "DENSE_RANK" || Upper == "NTILE" ||
         Upper == "PERCENT_RANK" || Upper == "CUME_DIST";
}

// The number literals SQLite must get as its own numbers, not marked (see
// ValueMark): positions of ORDER BY items, the rows of a window frame (2
// PRECEDING), the offset of LAG, LEAD and NTH_VALUE and the count of NTILE,
// LIMIT and OFFSET of SQLite's own syntax, and the precision and scale the
// translation gives oracolumn().
static std::vector<bool> NativeNumbers(const std::vector<TToken>& Tokens) {
  std::vector<bool> Native(Tokens.size(), false);
  for (size_t I = 0; I < Tokens.size(); ++I) {
    if (Tokens[I].Kind != tkNumber)
      continue;
    const size_t Before = PrevSolid(Tokens, I), After = NextSolid(Tokens, I + 1);
    if (IsWord(Tokens, After, "PRECEDING") || IsWord(Tokens, After, "FOLLOWING") ||
        IsWord(Tokens, Before, "LIMIT") || IsWord(Tokens, Before, "OFFSET")) {
      Native[I] = true;
      continue;
    }
    // An argument alone (perhaps signed): its call's name and place.
    const size_t Start = IsPunct(Tokens, Before, "-") || IsPunct(Tokens, Before, "+")
                             ? PrevSolid(Tokens, Before)
                             : Before;
    if ((IsPunct(Tokens, Start, "(") || IsPunct(Tokens, Start, ",")) &&
        (IsPunct(Tokens, After, ")") || IsPunct(Tokens, After, ","))) {
      int Depth = 0;
      size_t Place = 0;
      size_t K = Start + 1;
      while (K-- > 0) {
        if (IsPunct(Tokens, K, ")"))
          ++Depth;
        else if (IsPunct(Tokens, K, "(") && Depth-- == 0)
          break;
        else if (Depth == 0 && IsPunct(Tokens, K, ","))
          ++Place;
      }
      const size_t Call = K < Tokens.size() ? PrevSolid(Tokens, K) : Tokens.size();
      if ((Place == 1 && (IsWord(Tokens, Call, "LAG") || IsWord(Tokens, Call, "LEAD") ||
                          IsWord(Tokens, Call, "NTH_VALUE"))) ||
          (Place == 0 && IsWord(Tokens, Call, "NTILE")) ||
          (Place >= 2 && IsWord(Tokens, Call, "ORACOLUMN")))
        Native[I] = true;
    }
    // ORDER BY n: the n-th select item. An item is the number alone (and
    // its ASC, DESC, NULLS ...), after BY or a comma of the ORDER BY.
    const bool Alone = After >= Tokens.size() || IsPunct(Tokens, After, ",") ||
                       IsPunct(Tokens, After, ")") || IsPunct(Tokens, After, ";") ||
                       (Tokens[After].Kind == tkWord &&
                        (Tokens[After].Upper == "ASC" || Tokens[After].Upper == "DESC" ||
                         Tokens[After].Upper == "NULLS" || Tokens[After].Upper == "FETCH" ||
                         Tokens[After].Upper == "OFFSET" || Tokens[After].Upper == "FOR" ||
                         Tokens[After].Upper == "LIMIT"));
    if (!Alone || !(IsWord(Tokens, Before, "BY") || IsPunct(Tokens, Before, ",")))
      continue;
    // Back to the clause of the item's level.
    int Depth = 0;
    for (size_t K = I; K-- > 0;) {
      if (IsPunct(Tokens, K, ")"))
        ++Depth;
      else if (IsPunct(Tokens, K, "(") && Depth-- == 0)
        break;
      if (Depth != 0 || Tokens[K].Kind != tkWord)
        continue;
      if (Tokens[K].Upper == "BY") {
        Native[I] = IsWord(Tokens, PrevSolid(Tokens, K), "ORDER");
        break;
      }
      if (IsKeyword(Tokens[K].Upper) && Tokens[K].Upper != "ASC" && Tokens[K].Upper != "DESC" &&
          Tokens[K].Upper != "NULLS")
        break;
    }
  }
  return Native;
}

// LISTAGG([DISTINCT|ALL] value [, delimiter] [ON OVERFLOW ERROR | ON
// OVERFLOW TRUNCATE ['indicator'] [WITH|WITHOUT COUNT]]) between Open and
// Close: the options' tokens cleared, their flags for oralistagg returned
// ('!' DISTINCT, 'T' or 't' TRUNCATE with or without the count, then ':'
// and the indicator's text as it stands between its quotes).
static std::string ListAggOptions(std::vector<TToken>& Tokens, size_t Open, size_t Close) {
  std::string Flags;
  const size_t First = NextSolid(Tokens, Open + 1);
  if (IsWord(Tokens, First, "DISTINCT") || IsWord(Tokens, First, "ALL")) {
    if (IsWord(Tokens, First, "DISTINCT"))
      Flags += '!';
    Tokens[First].Text.clear();
  }
  int Depth = 0;
  size_t On = Close;
  for (size_t K = Open + 1; K < Close && On == Close; ++K) {
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")"))
      --Depth;
    else if (Depth == 0 && IsWord(Tokens, K, "ON") &&
             IsWord(Tokens, NextSolid(Tokens, K + 1), "OVERFLOW"))
      On = K;
  }
  if (On == Close)
    return Flags;
  size_t K = NextSolid(Tokens, NextSolid(Tokens, On + 1) + 1);
  if (IsWord(Tokens, K, "ERROR")) {
    K = NextSolid(Tokens, K + 1);
  } else if (IsWord(Tokens, K, "TRUNCATE")) {
    std::string Indicator = "...";
    K = NextSolid(Tokens, K + 1);
    if (K < Close && Tokens[K].Kind == tkString && Tokens[K].Text[0] == '\'') {
      Indicator = Tokens[K].Text.substr(1, Tokens[K].Text.size() - 2);
      K = NextSolid(Tokens, K + 1);
    }
    bool Count = true;
    if (IsWord(Tokens, K, "WITH") || IsWord(Tokens, K, "WITHOUT")) {
      Count = IsWord(Tokens, K, "WITH");
      K = NextSolid(Tokens, K + 1);
      if (!IsWord(Tokens, K, "COUNT"))
        FailAt(Tokens, K, 907, "missing right parenthesis");
      K = NextSolid(Tokens, K + 1);
    }
    Flags += (Count ? "T:" : "t:") + Indicator;
  } else {
    ThrowOra(907, "missing right parenthesis");
  }
  if (K != Close)
    FailAt(Tokens, K, 907, "missing right parenthesis");
  for (size_t C = On; C < Close; ++C)
    Tokens[C].Text.clear();
  return Flags;
}

// LISTAGG(value [, delimiter]) WITHIN GROUP (ORDER BY key [ASC|DESC]
// [NULLS FIRST|LAST], ...) at Tokens[I] -> oralistagg(value, delimiter,
// 'order', key, ...), the order a letter for each key (see oralistagg);
// the tokens stay where they are, their text changed. Without WITHIN
// GROUP the values come in no particular order.
static void ListAgg(std::vector<TToken>& Tokens, size_t I) {
  const size_t Open = NextSolid(Tokens, I + 1);
  const size_t Close = CloseOf(Tokens, Open);
  const size_t Within = NextSolid(Tokens, Close + 1);
  const size_t Group = NextSolid(Tokens, Within + 1);
  const size_t KeysOpen = NextSolid(Tokens, Group + 1);
  const size_t Order = NextSolid(Tokens, KeysOpen + 1);
  const size_t By = NextSolid(Tokens, Order + 1);
  if (Close >= Tokens.size())
    FailAt(Tokens, Close, 907, "missing right parenthesis");
  const bool OneArgument = CommaItems(Tokens, Open + 1, Close).size() < 2;
  const std::string Flags = ListAggOptions(Tokens, Open, Close);
  const size_t Colon = Flags.find(':');
  const std::string Options = Flags.substr(0, Colon);
  const std::string Indicator = Colon == std::string::npos ? std::string() : Flags.substr(Colon);
  Tokens[I].Text = "oralistagg";
  // As an analytic function LISTAGG takes a partition, no order or frame.
  const size_t Over =
      NextSolid(Tokens, (IsWord(Tokens, Within, "WITHIN") ? CloseOf(Tokens, KeysOpen) : Close) + 1);
  if (IsWord(Tokens, Over, "OVER") && IsPunct(Tokens, NextSolid(Tokens, Over + 1), "(")) {
    const size_t WindowOpen = NextSolid(Tokens, Over + 1);
    const size_t WindowClose = CloseOf(Tokens, WindowOpen);
    for (size_t K = WindowOpen + 1; K < WindowClose && K < Tokens.size(); ++K)
      if (IsWord(Tokens, K, "ORDER") || IsWord(Tokens, K, "ROWS") || IsWord(Tokens, K, "RANGE"))
        ThrowOra(30487, "ORDER BY not allowed here");
  }
  if (!IsWord(Tokens, Within, "WITHIN")) { // the values in no particular order
    Tokens[Close].Text =
        std::string(OneArgument ? ", NULL" : "") + ", '" + Options + Indicator + "')";
    Tokens[Close].Kind = Tokens[Open].Kind = tkBlank; // neither counts as a parenthesis
    return;
  }
  if (!IsWord(Tokens, Group, "GROUP") || !IsPunct(Tokens, KeysOpen, "(") ||
      !IsWord(Tokens, Order, "ORDER") || !IsWord(Tokens, By, "BY"))
    FailAt(Tokens, By, 924, "missing BY keyword");
  const size_t KeysClose = CloseOf(Tokens, KeysOpen);
  if (KeysClose >= Tokens.size())
    FailAt(Tokens, KeysClose, 907, "missing right parenthesis");
  std::string Letters;
  for (const auto& [A, B] : CommaItems(Tokens, By + 1, KeysClose)) {
    bool Descending = false, NullsFirst = false, NullsNamed = false;
    for (size_t K = A; K < B; ++K) {
      if (IsWord(Tokens, K, "ASC") || IsWord(Tokens, K, "DESC")) {
        Descending = IsWord(Tokens, K, "DESC");
        Tokens[K].Text.clear();
      } else if (IsWord(Tokens, K, "NULLS")) {
        const size_t Which = NextSolid(Tokens, K + 1);
        NullsNamed = true;
        NullsFirst = IsWord(Tokens, Which, "FIRST");
        Tokens[K].Text.clear();
        if (Which < B)
          Tokens[Which].Text.clear();
      }
    }
    const bool Default = !NullsNamed || NullsFirst == Descending;
    Letters += Descending ? (Default ? 'd' : 'D') : (Default ? 'a' : 'A');
  }
  // The parentheses' text goes: the loop that counts them sees none.
  Tokens[Close].Text =
      std::string(OneArgument ? ", NULL" : "") + ", '" + Options + Letters + Indicator + "'";
  Tokens[Close].Kind = tkBlank;
  Tokens[Within].Text.clear();
  Tokens[Group].Text.clear();
  Tokens[KeysOpen].Text.clear();
  Tokens[KeysOpen].Kind = tkBlank;
  Tokens[Order].Text.clear();
  Tokens[By].Text = ",";
}

// CREATE [OR REPLACE] [[NO]FORCE] VIEW [schema.]name [(columns)] AS query
// [WITH READ ONLY | WITH CHECK OPTION]: the view of the query as a query
// translates (OR REPLACE drops the view first); false for other text.
static bool TranslateView(std::string_view Sql, const TColumnLookup& Columns,
                          std::string_view Schema, std::string& Text) {
  // Most statements are none: told by their first word without tokens.
  const size_t Start = Sql.find_first_not_of(" \t\r\n(");
  if (Start == std::string_view::npos || Sql.size() - Start < 6 ||
      ToUpper(std::string(Sql.substr(Start, 6))) != "CREATE")
    return false;
  const std::vector<TToken> Tokens = Tokenize(Sql);
  size_t K = NextSolid(Tokens, 0);
  if (!IsWord(Tokens, K, "CREATE"))
    return false;
  K = NextSolid(Tokens, K + 1);
  bool Replace = false;
  if (IsWord(Tokens, K, "OR") && IsWord(Tokens, NextSolid(Tokens, K + 1), "REPLACE")) {
    Replace = true;
    K = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
  }
  if (IsWord(Tokens, K, "FORCE") || IsWord(Tokens, K, "NOFORCE"))
    K = NextSolid(Tokens, K + 1);
  if (!IsWord(Tokens, K, "VIEW"))
    return false;
  size_t NameAt = NextSolid(Tokens, K + 1);
  K = NextSolid(Tokens, NameAt + 1);
  if (IsPunct(Tokens, K, ".")) { // schema.name: the server keeps one schema
    NameAt = NextSolid(Tokens, K + 1);
    K = NextSolid(Tokens, NameAt + 1);
  }
  if (NameAt >= Tokens.size() || (Tokens[NameAt].Kind != tkWord && Tokens[NameAt].Kind != tkName))
    ThrowOra(903, "invalid table name", Sql, TokenPlace(Tokens, NameAt));
  const std::string Name =
      Tokens[NameAt].Kind == tkName ? MangleName(Tokens[NameAt].Text) : Tokens[NameAt].Text;
  std::string Head = "CREATE VIEW " + Name;
  if (IsPunct(Tokens, K, "(")) {
    const size_t Close = CloseOf(Tokens, K);
    for (size_t X = K; X <= Close && X < Tokens.size(); ++X)
      Head += Tokens[X].Kind == tkName ? MangleName(Tokens[X].Text) : Tokens[X].Text;
    K = NextSolid(Tokens, Close + 1);
  }
  if (!IsWord(Tokens, K, "AS"))
    ThrowOra(905, "missing keyword", Sql, TokenPlace(Tokens, K));
  const size_t From = K + 1;
  size_t To = Tokens.size();
  // WITH READ ONLY, WITH CHECK OPTION [CONSTRAINT name] at the end: no
  // view of SQLite is written through.
  for (size_t W = From; W < Tokens.size(); ++W) {
    const size_t Next = NextSolid(Tokens, W + 1);
    if (IsWord(Tokens, W, "WITH") &&
        (IsWord(Tokens, Next, "READ") || (IsWord(Tokens, Next, "CHECK") &&
                                          IsWord(Tokens, NextSolid(Tokens, Next + 1), "OPTION")))) {
      To = W;
      break;
    }
  }
  std::string Query;
  for (size_t X = From; X < To; ++X)
    Query += Tokens[X].Text;
  Text = (Replace ? "DROP VIEW IF EXISTS " + Name + "; " : std::string()) + Head + " AS " +
         TranslateSql(Query, Columns, Schema).Text;
  return true;
}

// The first token of a select list's first item, past DISTINCT, UNIQUE or
// ALL (Select: the SELECT).
static size_t FirstSelectItem(const std::vector<TToken>& Tokens, size_t Select) {
  const size_t N = NextSolid(Tokens, Select + 1);
  return IsWord(Tokens, N, "DISTINCT") || IsWord(Tokens, N, "UNIQUE") || IsWord(Tokens, N, "ALL")
             ? N + 1
             : Select + 1;
}

// The columns of the subquery in parentheses [Open, Close], as a reference
// to each reads it (a name as written), when its select list tells them:
// one query (no set operator), a star only over one table Lookup knows.
// An item named by its text (an expression without an alias) gets that
// name as an alias (Aliases: the token it follows, the alias). Empty when
// the list does not tell.
static std::vector<std::string>
SubqueryColumns(const std::vector<TToken>& Tokens, size_t Open, size_t Close,
                const TColumnLookup& Lookup, std::vector<std::pair<size_t, std::string>>& Aliases) {
  const size_t Select = NextSolid(Tokens, Open + 1);
  if (!IsWord(Tokens, Select, "SELECT") || QueryEnd(Tokens, Select) != Close)
    return {};
  const size_t From = TopFrom(Tokens, Select + 1, Close);
  // A star's columns: those of the one table the FROM names (name [alias]).
  bool TableOnly = false;
  auto TableColumns = [&]() -> std::vector<TTableColumn> {
    const size_t Name = NextSolid(Tokens, From + 1);
    size_t End = NextSolid(Tokens, Name + 1);
    if (Tokens[End].Kind == tkWord && !IsKeyword(Tokens[End].Upper))
      End = NextSolid(Tokens, End + 1); // the alias
    TableOnly = Name < Close && (Tokens[Name].Kind == tkWord || Tokens[Name].Kind == tkName) &&
                (End >= Close || IsWord(Tokens, End, "WHERE") || IsWord(Tokens, End, "GROUP") ||
                 IsWord(Tokens, End, "ORDER"));
    if (!Lookup || !TableOnly)
      return {};
    const TToken& T = Tokens[Name];
    return Lookup(ToUpper(T.Kind == tkName ? T.Text.substr(1, T.Text.size() - 2) : T.Text));
  };
  std::vector<std::string> Names;
  for (auto [A, B] : CommaItems(Tokens, FirstSelectItem(Tokens, Select), From)) {
    if (A < B && IsPunct(Tokens, PrevSolid(Tokens, B), "*")) {
      const std::vector<TTableColumn> Columns = TableColumns();
      if (Columns.empty() && Lookup && TableOnly)
        return {"*"}; // no such table: SQLite says so (ORA-00942) first
      if (Columns.empty())
        return {};
      for (const TTableColumn& C : Columns)
        Names.push_back(SqlName(C.Name));
      continue;
    }
    if (A >= B)
      return {};
    std::string Item;
    for (size_t K = A; K < B; ++K)
      Item += Tokens[K].Text;
    const TToken& Last = Tokens[PrevSolid(Tokens, B)];
    std::string Name = ExpressionColumnName(Item);
    if (Name.empty() && (Last.Kind == tkWord || Last.Kind == tkName)) {
      Names.push_back(Last.Text); // an alias or a column's name
      continue;
    }
    if (Name.empty())
      Name = ToUpper(Last.Text); // a lone literal
    Names.push_back(SqlName(Name));
    Aliases.push_back({PrevSolid(Tokens, B), " AS " + Names.back()});
  }
  return Names;
}

// The tables of a FROM clause that joins several (commas, [INNER | LEFT
// [OUTER] | RIGHT ... | CROSS] JOIN ... ON ...), and its WHERE's conditions
// (joined by AND) parted as Oracle parts them for a hierarchical query: a
// condition of columns of two tables or more joins them before CONNECT BY
// builds the tree, any other filters the tree's rows.
struct THierarchyJoin {
  struct TTable {
    std::string Text;      // the table as written, alias included
    std::string Qualifier; // what its columns are qualified by
  };
  std::vector<TTable> Tables;
  std::vector<std::pair<size_t, size_t>> Joins, Filters;
};
// False for a FROM of one table or subquery. ORA-03001 for a join of a
// subquery, NATURAL or USING (whose columns merge), and for a condition
// whose tables cannot be told (a column not found in the tables Columns
// knows, or none known).
static bool HierarchyJoin(const std::vector<TToken>& Tokens, size_t From, size_t FromEnd,
                          size_t Where, size_t WhereEnd, const TColumnLookup& Columns,
                          THierarchyJoin& J) {
  const size_t None = Tokens.size();
  static const char* const JoinWords[] = {"JOIN",    "INNER", "LEFT",  "RIGHT",   "FULL",
                                          "OUTER",   "CROSS", "ON",    "WHERE",   "START",
                                          "CONNECT", "GROUP", "ORDER", "NATURAL", "USING"};
  auto IsJoinWord = [&](size_t K) {
    return std::any_of(std::begin(JoinWords), std::end(JoinWords),
                       [&](const char* W) { return IsWord(Tokens, K, W); });
  };
  auto IsName = [&](size_t K) {
    return K < Tokens.size() && (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName) &&
           !IsKeyword(Tokens[K].Upper) && !IsJoinWord(K);
  };
  auto Refuse = [](const std::string& What) {
    ThrowOra(3001, "unimplemented feature: CONNECT BY over a join " + What);
  };
  bool Join = false;
  int Depth = 0;
  for (size_t K = From + 1; K < FromEnd; ++K) {
    Depth += IsPunct(Tokens, K, "(") ? 1 : IsPunct(Tokens, K, ")") ? -1 : 0;
    Join = Join || (Depth == 0 && (IsPunct(Tokens, K, ",") || IsWord(Tokens, K, "JOIN")));
  }
  if (!Join)
    return false;
  // The tables, each after FROM, a comma or JOIN: name[.name] [AS] [alias].
  std::vector<std::string> Keys; // the tables as the column look-up names them
  for (size_t K = NextSolid(Tokens, From + 1); K < FromEnd;) {
    if (IsWord(Tokens, K, "NATURAL") || IsWord(Tokens, K, "USING"))
      Refuse("of NATURAL or USING");
    if (IsPunct(Tokens, K, "("))
      Refuse("of a subquery");
    if (!IsName(K))
      FailAt(Tokens, K, 903, "invalid table name");
    size_t NameAt = K, Last = K;
    if (IsPunct(Tokens, NextSolid(Tokens, K + 1), ".") &&
        IsName(NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1)))
      Last = NameAt = NextSolid(Tokens, NextSolid(Tokens, K + 1) + 1);
    size_t N = NextSolid(Tokens, Last + 1);
    if (IsWord(Tokens, N, "AS"))
      N = NextSolid(Tokens, N + 1);
    const size_t AliasAt = IsName(N) ? N : None;
    if (AliasAt != None)
      Last = AliasAt;
    THierarchyJoin::TTable T;
    for (size_t P = K; P <= Last; ++P)
      T.Text += Tokens[P].Text;
    T.Qualifier = Tokens[AliasAt != None ? AliasAt : NameAt].Text;
    J.Tables.push_back(T);
    const TToken& Name = Tokens[NameAt];
    Keys.push_back(
        ToUpper(Name.Kind == tkName ? Name.Text.substr(1, Name.Text.size() - 2) : Name.Text));
    // On to the next table: past ON's condition and the join's words.
    int D = 0;
    for (K = Last + 1; K < FromEnd; ++K) {
      D += IsPunct(Tokens, K, "(") ? 1 : IsPunct(Tokens, K, ")") ? -1 : 0;
      if (D == 0 && (IsPunct(Tokens, K, ",") || IsWord(Tokens, K, "JOIN") ||
                     IsWord(Tokens, K, "NATURAL") || IsWord(Tokens, K, "USING")))
        break;
    }
    if (K < FromEnd && !IsWord(Tokens, K, "NATURAL") && !IsWord(Tokens, K, "USING"))
      K = NextSolid(Tokens, K + 1);
  }
  if (Where == None)
    return true;
  // The table a qualifier names; None for another.
  auto TableOf = [&](const TToken& T) {
    for (size_t I = 0; I < J.Tables.size(); ++I)
      if (T.Kind == tkName ? T.Text == J.Tables[I].Qualifier
                           : T.Upper == ToUpper(J.Tables[I].Qualifier))
        return I;
    return None;
  };
  std::vector<std::vector<TTableColumn>> Known;
  if (Columns)
    for (const std::string& Key : Keys)
      Known.push_back(Columns(Key));
  // The conditions, parted at the ANDs of depth 0 (not BETWEEN's).
  std::vector<std::pair<size_t, size_t>> Conditions;
  {
    size_t Start = Where + 1;
    int D = 0;
    bool Between = false;
    for (size_t K = Where + 1; K <= WhereEnd; ++K) {
      if (K < WhereEnd) {
        D += IsPunct(Tokens, K, "(") ? 1 : IsPunct(Tokens, K, ")") ? -1 : 0;
        if (D != 0 || !IsWord(Tokens, K, "AND")) {
          Between = Between || (D == 0 && IsWord(Tokens, K, "BETWEEN"));
          continue;
        }
        if (Between) {
          Between = false;
          continue;
        }
      }
      size_t A = Start, B = K;
      Trim(Tokens, A, B);
      Conditions.push_back({A, B});
      Start = K + 1;
    }
  }
  for (auto [A, B] : Conditions) {
    std::set<size_t> Tables;
    bool Unknown = false, Hierarchy = false;
    for (size_t K = A; K < B; ++K) {
      if (IsPunct(Tokens, K, "(") && IsWord(Tokens, NextSolid(Tokens, K + 1), "SELECT")) {
        K = CloseOf(Tokens, K); // a subquery's names are its own
        continue;
      }
      for (const char* W : {"LEVEL", "PRIOR", "CONNECT_BY_ISLEAF", "CONNECT_BY_ISCYCLE",
                            "CONNECT_BY_ROOT", "SYS_CONNECT_BY_PATH", "ROWNUM"})
        Hierarchy = Hierarchy || IsWord(Tokens, K, W);
      if ((Tokens[K].Kind != tkWord && Tokens[K].Kind != tkName) ||
          IsPunct(Tokens, PrevSolid(Tokens, K), "."))
        continue;
      const size_t Next = NextSolid(Tokens, K + 1);
      if (IsPunct(Tokens, Next, ".")) {
        if (const size_t T = TableOf(Tokens[K]); T != None)
          Tables.insert(T);
        continue;
      }
      if (IsPunct(Tokens, Next, "(") || (Tokens[K].Kind == tkWord && IsKeyword(Tokens[K].Upper)))
        continue;
      if (Known.empty()) {
        Unknown = Unknown || !(Tokens[K].Kind == tkWord &&
                               (Tokens[K].Upper == "NULL" || Tokens[K].Upper == "LEVEL" ||
                                Tokens[K].Upper == "ROWNUM"));
        continue;
      }
      const std::string Key =
          ToUpper(Tokens[K].Kind == tkName ? Tokens[K].Text.substr(1, Tokens[K].Text.size() - 2)
                                           : Tokens[K].Text);
      for (size_t T = 0; T < Known.size(); ++T)
        if (FindColumn(Known[T], Key))
          Tables.insert(T);
    }
    if (Tables.size() < 2 && Unknown)
      Refuse("whose WHERE names a column of no table it knows");
    if (Tables.size() >= 2 && Hierarchy)
      Refuse("whose WHERE joins its tables with LEVEL, PRIOR or ROWNUM");
    (Tables.size() >= 2 ? J.Joins : J.Filters).push_back({A, B});
  }
  return true;
}

// A hierarchical query: SELECT items FROM t [a] [WHERE w] [START WITH s]
// CONNECT BY [NOCYCLE] c [GROUP BY ...] [ORDER [SIBLINGS] BY ...]. Its rows
// are those of the hierarchy in depth-first order, the roots those s picks
// (every row without it), the children of a row those c picks with PRIOR e
// the value of e in the parent row; w filters the rows of the hierarchy
// after it is built. SQLite runs it as a recursive query whose queue takes
// the deepest row first (with ORDER SIBLINGS BY, among siblings the first
// by those keys):
//   WITH RECURSIVE oraserver_h AS (
//     SELECT a._rowid_ AS oraserver_rid, 1 AS oraserver_level,
//            '/' || a._rowid_ || '/' AS oraserver_path, e AS oraserver_prior1,
//            key AS oraserver_sibling1, d || x AS oraserver_sys1 ...
//     FROM t a [WHERE s]
//     UNION ALL
//     SELECT a._rowid_, oraserver_h.oraserver_level + 1, ...path || a._rowid_ || '/', ...
//     FROM oraserver_h CROSS JOIN t a ON c' [AND no loop]
//     ORDER BY oraserver_level DESC, oraserver_sibling1 ...)
//   SELECT items' FROM (oraserver_h numbered) CROSS JOIN t a ON a._rowid_ =
//   oraserver_h.oraserver_rid [WHERE w] ... [ORDER BY the number]
// with PRIOR e in c read from oraserver_prior<n>, LEVEL the level (of the
// child in c), SYS_CONNECT_BY_PATH(x, d) from oraserver_sys<n>,
// CONNECT_BY_ROOT e from oraserver_root<n> (e of the root row),
// CONNECT_BY_ISLEAF whether c finds no child of the row. A row that
// is its own ancestor ends in ORA-01436, or is left out under NOCYCLE;
// without PRIOR in c (CONNECT BY LEVEL <= n) there is no loop to find.
// Binds keep their places by number (Numbers); those the rewrite copies
// twice go as text. ORA-03001 for the forms it does not take.
static void Hierarchical(std::vector<TToken>& Tokens, TBindNumbers& Numbers, int& CopiedBinds,
                         const TColumnLookup& Lookup) {
  size_t Connect = Tokens.size();
  for (size_t I = 0; I < Tokens.size(); ++I)
    if (IsWord(Tokens, I, "CONNECT") && IsWord(Tokens, NextSolid(Tokens, I + 1), "BY")) {
      if (Connect < Tokens.size())
        ThrowOra(3001, "unimplemented feature: several hierarchical queries in one statement");
      Connect = I;
    }
  if (Connect == Tokens.size())
    return;
  const TQueryClauses Q = ClausesAround(Tokens, Connect);
  if (Q.Select == Tokens.size() || Q.From == Tokens.size())
    return;
  // The clauses at the query's level.
  const size_t None = Tokens.size();
  size_t Start = None, Group = None, Order = None;
  int Depth = 0;
  for (size_t K = Q.From + 1; K < Q.End; ++K) {
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")"))
      --Depth;
    else if (Depth != 0)
      continue;
    else if (IsWord(Tokens, K, "START") && IsWord(Tokens, NextSolid(Tokens, K + 1), "WITH"))
      Start = K;
    else if (IsWord(Tokens, K, "GROUP") && Group == None)
      Group = K;
    else if (IsWord(Tokens, K, "ORDER") && Order == None)
      Order = K;
  }
  const size_t FromEnd = std::min({Q.Where, Start, Connect, Group, Order, Q.End});
  const size_t HierarchyEnd = std::min({Group, Order, Q.End});
  if (Connect > HierarchyEnd)
    FailAt(Tokens, Connect, 933, "SQL command not properly ended");
  // Each clause ends where the next begins.
  auto ClauseEnd = [&](size_t From) {
    size_t E = HierarchyEnd;
    for (size_t C : {Q.Where, Start, Connect})
      if (C != None && C > From && C < E)
        E = C;
    return E;
  };
  // A join: its rows numbered once (materialized) with the row id of each
  // table's row in them, read as oraserver_src joined with the tables.
  THierarchyJoin Joined;
  const bool IsJoin = HierarchyJoin(Tokens, Q.From, FromEnd, Q.Where,
                                    Q.Where != None ? ClauseEnd(Q.Where) : None, Lookup, Joined);
  // Else one table and its alias, or a subquery (Subquery: its closing
  // parenthesis) and its alias.
  std::vector<size_t> Solid;
  for (size_t K = Q.From + 1; K < FromEnd; ++K)
    if (Tokens[K].Kind != tkBlank && !Tokens[K].Text.empty())
      Solid.push_back(K);
  const size_t Subquery =
      !Solid.empty() && IsPunct(Tokens, Solid.front(), "(") ? CloseOf(Tokens, Solid.front()) : None;
  if (Subquery != None)
    Solid.erase(Solid.begin() + 1,
                std::find_if(Solid.begin(), Solid.end(), [&](size_t K) { return K > Subquery; }));
  const bool Dotted = Solid.size() >= 3 && IsPunct(Tokens, Solid[1], ".");
  size_t Rest = Dotted ? 3 : 1;
  if (Rest < Solid.size() && IsWord(Tokens, Solid[Rest], "AS"))
    ++Rest;
  auto IsName = [&](size_t K) {
    return K < Tokens.size() && (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName) &&
           !IsKeyword(Tokens[K].Upper);
  };
  const size_t NameAt = Solid.empty() ? None : Solid[Dotted ? 2 : 0];
  const size_t AliasAt = Rest < Solid.size() ? Solid[Rest] : None;
  if (!IsJoin && ((Subquery == None ? !IsName(NameAt) : Subquery >= FromEnd) ||
                  Solid.size() > Rest + 1 || (AliasAt != None && !IsName(AliasAt))))
    ThrowOra(3001, "unimplemented feature: CONNECT BY over rows of several tables");
  // A subquery's rows are numbered once (materialized), the number standing
  // for a table's row id; they are read as oraserver_src [alias].
  const std::string Source = "oraserver_src";
  // A join's tables joined to oraserver_src (in parentheses where the
  // whole stands for one table; SQLite names the columns of such a
  // nested join apart, name and name:1, and a result column after them).
  std::string Table, JoinedTables;
  if (IsJoin) {
    for (size_t T = 0; T < Joined.Tables.size(); ++T)
      JoinedTables += " LEFT JOIN " + Joined.Tables[T].Text + " ON " + Joined.Tables[T].Qualifier +
                      "._rowid_ = " + Source + ".oraserver_r" + std::to_string(T + 1);
    Table = "(" + Source + JoinedTables + ")";
  } else if (Subquery != None) {
    Table = Source + (AliasAt != None ? " " + Tokens[AliasAt].Text : std::string());
  } else {
    for (size_t K = Solid.front(); K <= Solid.back(); ++K)
      Table += Tokens[K].Text;
  }
  const std::string Row = IsJoin ? Source + ".oraserver_rn"
                          : Subquery != None
                              ? (AliasAt != None ? Tokens[AliasAt].Text : Source) + ".oraserver_rn"
                              : Tokens[AliasAt != None ? AliasAt : NameAt].Text + "._rowid_";
  const std::string H = "oraserver_h.";

  std::set<int> TextBinds; // the binds only copies as text hold
  std::vector<TToken> Out(Tokens.begin(), Tokens.begin() + static_cast<std::ptrdiff_t>(Q.Select));
  std::vector<int> Of(Numbers.Of.begin(),
                      Numbers.Of.begin() + static_cast<std::ptrdiff_t>(Q.Select));
  auto Emit = [&](const std::string& Text) {
    for (TToken& T : Tokenize(Text)) {
      Out.push_back(std::move(T));
      Of.push_back(0);
    }
  };
  // Tokens [From, To) with their binds (Twice: a copy, its binds as text).
  auto Copy = [&](size_t From, size_t To, bool Twice) {
    for (size_t K = From; K < To; ++K) {
      Out.push_back(Tokens[K]);
      Of.push_back(Numbers.Of[K]);
      if (Twice && Tokens[K].Kind == tkBind) {
        Out.back() = {tkBlank, " ?" + std::to_string(Numbers.Of[K]) + " ", {}};
        Of.back() = 0;
        TextBinds.insert(Numbers.Of[K]);
      }
    }
  };
  // The e of PRIOR e and of CONNECT_BY_ROOT e, the (x, d) of
  // SYS_CONNECT_BY_PATH(x, d): columns of the recursion. PRIOR e in the
  // select list (Ups) is e of the row's parent: the recursion carries e of
  // each row and, for its children, of its parent (NULL for a root).
  std::vector<std::pair<size_t, size_t>> Priors, Roots, Paths, Ups;
  // Where CONNECT_BY_ISLEAF stands in the select list (InSelect while it is
  // copied): 0 when a row of the table is a child of the row, else 1; and
  // where CONNECT_BY_ISCYCLE stands (Cycles[i]): 1 when a child of the row
  // is also its ancestor.
  std::vector<size_t> Leaves;
  std::vector<bool> Cycles;
  bool InSelect = true;
  // Copies [From, To) with LEVEL, PRIOR e, CONNECT_BY_ROOT e and
  // SYS_CONNECT_BY_PATH(x, d) replaced by what the recursion carries.
  auto CopyReplacing = [&](size_t From, size_t To, bool Twice, const std::string& Level) {
    for (size_t K = From; K < To; ++K) {
      const size_t N = NextSolid(Tokens, K + 1);
      if (IsWord(Tokens, K, "LEVEL") && !IsPunct(Tokens, N, "(") &&
          !IsPunct(Tokens, PrevSolid(Tokens, K), ".")) {
        Emit(Level);
      } else if (IsWord(Tokens, K, "PRIOR") || IsWord(Tokens, K, "CONNECT_BY_ROOT")) {
        // The operand, up to the end of its primary, read from the row the
        // recursion carries.
        const bool Prior = IsWord(Tokens, K, "PRIOR");
        const size_t End = PrimaryEnd(Tokens, N);
        if (End == std::string::npos || End > To)
          FailAt(Tokens, N, 936, "missing expression");
        auto& Operands = Prior ? InSelect ? Ups : Priors : Roots;
        Operands.push_back({N, End});
        Emit(H +
             (!Prior     ? "oraserver_root"
              : InSelect ? "oraserver_up"
                         : "oraserver_prior") +
             std::to_string(Operands.size()));
        K = End - 1;
      } else if (IsWord(Tokens, K, "SYS_CONNECT_BY_PATH") && IsPunct(Tokens, N, "(")) {
        const size_t Close = CloseOf(Tokens, N);
        if (Close >= To || CommaItems(Tokens, N + 1, Close).size() != 2)
          ThrowOra(909, "invalid number of arguments");
        Paths.push_back({N, Close});
        Emit(H + "oraserver_sys" + std::to_string(Paths.size()));
        K = Close;
      } else if ((IsWord(Tokens, K, "CONNECT_BY_ISLEAF") ||
                  IsWord(Tokens, K, "CONNECT_BY_ISCYCLE")) &&
                 InSelect) {
        Leaves.push_back(Out.size()); // filled once c is known
        Cycles.push_back(IsWord(Tokens, K, "CONNECT_BY_ISCYCLE"));
      } else if (IsWord(Tokens, K, "CONNECT_BY_ISLEAF") ||
                 IsWord(Tokens, K, "CONNECT_BY_ISCYCLE")) {
        ThrowOra(3001, "unimplemented feature: " + Tokens[K].Upper);
      } else {
        Copy(K, K + 1, Twice);
      }
    }
  };
  // A subquery's columns, which * and alias.* stand for: its own, without
  // the number its rows are given (SubqueryAliases: the names its items
  // named by their text get).
  std::vector<std::pair<size_t, std::string>> SubqueryAliases;
  const std::vector<std::string> SubqueryNames =
      Subquery != None ? SubqueryColumns(Tokens, Solid.front(), Subquery, Lookup, SubqueryAliases)
                       : std::vector<std::string>();
  const std::string Qualifier = IsJoin ? std::string()
                                : Subquery != None && AliasAt == None
                                    ? Source
                                    : Tokens[AliasAt != None ? AliasAt : NameAt].Text;
  // The select list first (its calls make columns of the recursion), kept
  // aside. An item the recursion's columns replace in is named as Oracle
  // names it: SQLite would name it by what replaced it, and a query over
  // this one sees that name.
  std::vector<TToken> Head;
  std::vector<int> HeadOf;
  {
    const size_t Begin = FirstSelectItem(Tokens, Q.Select);
    Copy(Q.Select, Begin, false);
    size_t Done = Begin;
    for (auto [A, B] : CommaItems(Tokens, Begin, Q.From)) {
      Copy(Done, A, false);
      Done = B;
      // * or the qualifier's .*
      const size_t Last = PrevSolid(Tokens, B);
      const bool OwnStar = IsPunct(Tokens, Last, "*") &&
                           (Last == A || (IsPunct(Tokens, PrevSolid(Tokens, Last), ".") &&
                                          PrevSolid(Tokens, PrevSolid(Tokens, Last)) == A &&
                                          Tokens[A].Upper == ToUpper(Qualifier)));
      if (OwnStar && Subquery != None) {
        if (SubqueryNames.empty())
          ThrowOra(3001, "unimplemented feature: * of a hierarchical query over a subquery "
                         "whose select list does not name its columns");
        for (size_t C = 0; C < SubqueryNames.size(); ++C)
          Emit((C ? ", " : "") + Qualifier + "." + SubqueryNames[C]);
        continue;
      }
      if (OwnStar && IsJoin) {
        for (size_t T = 0; T < Joined.Tables.size(); ++T)
          Emit((T ? ", " : "") + Joined.Tables[T].Qualifier + ".*");
        continue;
      }
      if (OwnStar) {
        Emit(Qualifier + ".*");
        continue;
      }
      CopyReplacing(A, B, false, H + "oraserver_level");
      bool Replaced = false;
      std::string Item;
      for (size_t K = A; K < B; ++K) {
        Item += Tokens[K].Text;
        for (const char* Word : {"LEVEL", "PRIOR", "CONNECT_BY_ROOT", "SYS_CONNECT_BY_PATH",
                                 "CONNECT_BY_ISLEAF", "CONNECT_BY_ISCYCLE"})
          Replaced = Replaced || IsWord(Tokens, K, Word);
      }
      std::string Name = ExpressionColumnName(Item);
      // LEVEL or CONNECT_BY_ISLEAF alone; PRIOR e and CONNECT_BY_ROOT e,
      // whose e is no alias.
      if (A + 1 == B)
        Name = Tokens[A].Upper;
      else if ((IsWord(Tokens, A, "PRIOR") || IsWord(Tokens, A, "CONNECT_BY_ROOT")) &&
               PrimaryEnd(Tokens, NextSolid(Tokens, A + 1)) == B)
        for (size_t K = (Name.clear(), A); K < B; ++K)
          if (Tokens[K].Kind != tkBlank)
            Name += Tokens[K].Kind == tkName ? Tokens[K].Text : ToUpper(Tokens[K].Text);
      if (Replaced && !Name.empty())
        Emit(" AS " + SqlName(Name));
    }
    Copy(Done, Q.From, false);
    Head.assign(Out.begin() + static_cast<std::ptrdiff_t>(Q.Select), Out.end());
    HeadOf.assign(Of.begin() + static_cast<std::ptrdiff_t>(Q.Select), Of.end());
    Out.resize(Q.Select);
    Of.resize(Q.Select);
    InSelect = false;
  }
  // CONNECT BY [NOCYCLE] c, copied aside too: its PRIOR expressions are
  // columns of the base rows.
  size_t Cond = NextSolid(Tokens, NextSolid(Tokens, Connect + 1) + 1);
  const bool NoCycle = IsWord(Tokens, Cond, "NOCYCLE");
  if (NoCycle)
    Cond = NextSolid(Tokens, Cond + 1);
  const size_t CondEnd = ClauseEnd(Connect);
  if (Cond >= CondEnd)
    FailAt(Tokens, Cond, 936, "missing expression");
  std::vector<TToken> Link;
  std::vector<int> LinkOf;
  {
    const size_t Mark = Out.size();
    CopyReplacing(Cond, CondEnd, false, "(" + H + "oraserver_level + 1)");
    Link.assign(Out.begin() + static_cast<std::ptrdiff_t>(Mark), Out.end());
    LinkOf.assign(Of.begin() + static_cast<std::ptrdiff_t>(Mark), Of.end());
    Out.resize(Mark);
    Of.resize(Mark);
  }
  // The columns of the recursion are known from here on.
  const size_t Carried = Priors.size() + Roots.size() + Paths.size();
  // CONNECT_BY_ISLEAF: whether c finds a child of the row, its PRIOR values
  // those the recursion carries for it (the link's binds go as text);
  // CONNECT_BY_ISCYCLE whether it finds one on the row's path, which only
  // NOCYCLE leaves out.
  for (size_t L = Leaves.size(); L-- > 0;) {
    if (Cycles[L] && !NoCycle)
      ThrowOra(30930, "NOCYCLE keyword is required with CONNECT_BY_ISCYCLE pseudocolumn");
    const size_t Mark = Out.size();
    Emit(" CASE WHEN EXISTS (SELECT 1 FROM " + Table + " WHERE (");
    for (size_t K = 0; K < Link.size(); ++K) {
      Out.push_back(Link[K]);
      Of.push_back(LinkOf[K]);
      if (Link[K].Kind == tkBind) {
        Out.back() = {tkBlank, " ?" + std::to_string(LinkOf[K]) + " ", {}};
        Of.back() = 0; // the link's own token counts the bind
      }
    }
    if (Cycles[L])
      Emit(") AND INSTR(" + H + "oraserver_path, '/' || " + Row +
           " || '/') > 0) THEN 1 ELSE 0 END ");
    else
      Emit(")) THEN 0 ELSE 1 END ");
    const size_t At = Leaves[L] - Q.Select;
    Head.insert(Head.begin() + static_cast<std::ptrdiff_t>(At),
                Out.begin() + static_cast<std::ptrdiff_t>(Mark), Out.end());
    HeadOf.insert(HeadOf.begin() + static_cast<std::ptrdiff_t>(At),
                  Of.begin() + static_cast<std::ptrdiff_t>(Mark), Of.end());
    Out.resize(Mark);
    Of.resize(Mark);
  }
  // ORDER SIBLINGS BY keys.
  std::vector<std::pair<size_t, size_t>> Siblings;
  std::vector<bool> Descending;
  size_t OrderEnd = Order;
  if (Order != None && IsWord(Tokens, NextSolid(Tokens, Order + 1), "SIBLINGS")) {
    const size_t By = NextSolid(Tokens, NextSolid(Tokens, Order + 1) + 1);
    OrderEnd = Q.End;
    for (auto [A, B] : CommaItems(Tokens, By + 1, Q.End)) {
      size_t E = B;
      while (E > A && (Tokens[E - 1].Kind == tkBlank || IsWord(Tokens, E - 1, "ASC") ||
                       IsWord(Tokens, E - 1, "DESC")))
        --E;
      Descending.push_back(IsWord(Tokens, PrevSolid(Tokens, B), "DESC"));
      Siblings.push_back({A, E});
    }
  }
  // The columns the recursion carries, for its base (Base) and its step.
  auto Columns = [&](bool Base) {
    Emit(std::string(" ") + Row +
         (Base ? " AS oraserver_rid, 1 AS oraserver_level, '/' || " + Row +
                     " || '/' AS oraserver_path"
               : ", " + H + "oraserver_level + 1, " + H + "oraserver_path || " + Row + " || '/'"));
    // Operands evaluated on each row, named in the base (Prefix1, ...).
    auto RowOperands = [&](const std::vector<std::pair<size_t, size_t>>& List,
                           const std::string& Prefix) {
      for (size_t P = 0; P < List.size(); ++P) {
        Emit(", (");
        Copy(List[P].first, List[P].second, true);
        Emit(std::string(")") + (Base ? " AS " + Prefix + std::to_string(P + 1) : ""));
      }
    };
    RowOperands(Priors, "oraserver_prior");
    for (size_t P = 0; P < Ups.size(); ++P) {
      const std::string Self = "oraserver_self" + std::to_string(P + 1);
      Emit(", (");
      Copy(Ups[P].first, Ups[P].second, true);
      Emit(Base ? ") AS " + Self + ", NULL AS oraserver_up" + std::to_string(P + 1)
                : "), " + H + Self);
    }
    RowOperands(Siblings, "oraserver_sibling");
    for (size_t P = 0; P < Roots.size(); ++P) {
      const std::string Name = "oraserver_root" + std::to_string(P + 1);
      if (!Base) {
        Emit(", " + H + Name);
        continue;
      }
      Emit(", (");
      Copy(Roots[P].first, Roots[P].second, false);
      Emit(") AS " + Name);
    }
    for (size_t P = 0; P < Paths.size(); ++P) {
      const auto Args = CommaItems(Tokens, Paths[P].first + 1, Paths[P].second);
      Emit(Base ? ", (" : ", " + H + "oraserver_sys" + std::to_string(P + 1) + " || (");
      Copy(Args[1].first, Args[1].second, true);
      Emit(") || (");
      Copy(Args[0].first, Args[0].second, true);
      Emit(std::string(")") + (Base ? " AS oraserver_sys" + std::to_string(P + 1) : ""));
    }
  };
  Emit(" WITH RECURSIVE ");
  if (IsJoin) {
    Emit(Source + " AS MATERIALIZED (SELECT ");
    for (size_t T = 0; T < Joined.Tables.size(); ++T)
      Emit(Joined.Tables[T].Qualifier + "._rowid_ AS oraserver_r" + std::to_string(T + 1) + ", ");
    Emit("ROW_NUMBER() OVER () AS oraserver_rn FROM ");
    Copy(Q.From + 1, FromEnd, false);
    for (size_t P = 0; P < Joined.Joins.size(); ++P) {
      Emit(P == 0 ? " WHERE (" : " AND (");
      Copy(Joined.Joins[P].first, Joined.Joins[P].second, false);
      Emit(")");
    }
    Emit("), ");
  }
  if (Subquery != None) {
    Emit(Source + " AS MATERIALIZED (SELECT oraserver_q.*, ROW_NUMBER() OVER () AS oraserver_rn "
                  "FROM ");
    size_t Done = Solid.front();
    for (const auto& [After, Alias] : SubqueryAliases) {
      Copy(Done, After + 1, false);
      Emit(Alias);
      Done = After + 1;
    }
    Copy(Done, Subquery + 1, false);
    Emit(" oraserver_q), ");
  }
  Emit("oraserver_h AS (SELECT");
  Columns(/*Base=*/true);
  Emit(" FROM " + Table);
  if (Start != None) {
    Emit(" WHERE (");
    CopyReplacing(NextSolid(Tokens, Start + 1) + 1, ClauseEnd(Start), false, "1");
    Emit(")");
  }
  Emit(" UNION ALL SELECT");
  Columns(/*Base=*/false);
  Emit(" FROM oraserver_h CROSS JOIN " + Table + " ON (");
  Out.insert(Out.end(), Link.begin(), Link.end());
  Of.insert(Of.end(), LinkOf.begin(), LinkOf.end());
  Emit(")");
  if (!Priors.empty()) {
    const std::string Seen = "INSTR(" + H + "oraserver_path, '/' || " + Row + " || '/') = 0";
    Emit(NoCycle ? " AND " + Seen
                 : " AND oraensure(" + Seen + ", 1436, 'CONNECT BY loop in user data') IS NULL");
  }
  Emit(" ORDER BY oraserver_level DESC");
  for (size_t P = 0; P < Siblings.size(); ++P)
    Emit(", oraserver_sibling" + std::to_string(P + 1) + (Descending[P] ? " DESC" : ""));
  Emit(") ");
  Out.insert(Out.end(), Head.begin(), Head.end());
  Of.insert(Of.end(), HeadOf.begin(), HeadOf.end());
  // The rows keep the order the recursion made them in: numbered before
  // the join, which may read them in another.
  Emit(" FROM (SELECT oraserver_h.*, ROW_NUMBER() OVER () AS oraserver_seq FROM oraserver_h) "
       "oraserver_h CROSS JOIN " +
       (IsJoin ? Source : Table) + " ON " + Row + " = " + H + "oraserver_rid " + JoinedTables +
       " ");
  if (Q.Where != None && !IsJoin)
    CopyReplacing(Q.Where, ClauseEnd(Q.Where), false, H + "oraserver_level");
  for (size_t P = 0; P < Joined.Filters.size(); ++P) {
    Emit(P == 0 ? " WHERE (" : " AND (");
    CopyReplacing(Joined.Filters[P].first, Joined.Filters[P].second, false, H + "oraserver_level");
    Emit(")");
  }
  // GROUP BY, HAVING and ORDER BY (not SIBLINGS) as written; the rest of
  // the statement.
  if (Group != None)
    CopyReplacing(Group, Order != None && Order > Group ? Order : Q.End, false,
                  H + "oraserver_level");
  if (Order != None && OrderEnd == Order)
    CopyReplacing(Order, Q.End, false, H + "oraserver_level");
  else if (Group == None)
    Emit(" ORDER BY " + H + "oraserver_seq ");
  if (Priors.size() + Roots.size() + Paths.size() != Carried)
    ThrowOra(3001, "unimplemented feature: PRIOR, CONNECT_BY_ROOT or SYS_CONNECT_BY_PATH "
                   "outside the select list and CONNECT BY");
  Copy(Q.End, Tokens.size(), false);
  CopiedBinds += static_cast<int>(TextBinds.size());
  Tokens = std::move(Out);
  Numbers.Of = std::move(Of);
  Numbers.Numbered = true;
}

// The translations a cache keeps at most; past it the cache starts again.
static constexpr size_t KeptTranslations = 1024;

std::shared_ptr<const TTranslatedSql> TTranslationCache::Translate(std::string_view Sql,
                                                                   const TColumnLookup& Columns,
                                                                   std::string_view Schema,
                                                                   uint64_t Generation) {
  if (Generation != FGeneration || FKept.size() >= KeptTranslations) {
    FKept.clear();
    FGeneration = Generation;
  }
  FKey.clear();
  FKey.append(Sql).append(1, '\0').append(Schema).append(1, Columns ? 'C' : '-');
  const auto It = FKept.find(FKey);
  if (It != FKept.end())
    return It->second;
  std::string Key = FKey; // the translation may look another statement up
  auto T = std::make_shared<const TTranslatedSql>(TranslateSql(Sql, Columns, Schema));
  FKept.emplace(std::move(Key), T);
  return T;
}

// TranslateSql's work on the text its first rewritings made.
static TTranslatedSql TranslateJoined(const std::string& Joined, const TColumnLookup& Columns,
                                      std::string_view Schema) {
  std::vector<TToken> Tokens = Tokenize(Joined);
  {
    // Statements SQLite runs as several.
    const size_t Start = NextSolid(Tokens, 0);
    TTranslatedSql Parts;
    if ((IsWord(Tokens, Start, "MERGE") && TranslateMerge(Tokens, Start, Parts, Columns)) ||
        (IsWord(Tokens, Start, "INSERT") && IsWord(Tokens, NextSolid(Tokens, Start + 1), "ALL") &&
         TranslateInsertAll(Tokens, Start, Parts, Columns))) {
      for (const TToken& T : Tokens)
        Parts.BindCount += T.Kind == tkBind;
      for (const TSqlPart& P : Parts.Parts)
        Parts.Text += (Parts.Text.empty() ? "" : "; ") + P.Text;
      return Parts;
    }
  }
  for (TToken& T : Tokens)
    if (T.Kind == tkName)
      T.Text = MangleName(T.Text);
  TTranslatedSql R;
  const size_t First = NextSolid(Tokens, 0);
  const bool Definition = IsWord(Tokens, First, "CREATE") || IsWord(Tokens, First, "ALTER");
  if (Definition || IsWord(Tokens, First, "DROP") || IsWord(Tokens, First, "COMMENT")) {
    std::string Ddl;
    if (TranslateDdl(Tokens, First, Ddl, Columns, Schema)) {
      R.Text = Ddl;
      return R;
    }
  }
  std::vector<std::pair<size_t, std::string>> Appends;
  std::string After; // statements that follow the translated one
  // TRUNCATE TABLE of a table other tables' foreign keys refer to: ORA-02266.
  std::string Prior;
  if (IsWord(Tokens, First, "TRUNCATE") && IsWord(Tokens, NextSolid(Tokens, First + 1), "TABLE")) {
    size_t NameAt = NextSolid(Tokens, NextSolid(Tokens, First + 1) + 1);
    if (IsPunct(Tokens, NextSolid(Tokens, NameAt + 1), "."))
      NameAt = NextSolid(Tokens, NextSolid(Tokens, NameAt + 1) + 1);
    if (NameAt < Tokens.size())
      Prior = ReferencedCheck(TableKey(Tokens[NameAt]), 2266,
                              "unique/primary keys in table referenced by enabled foreign keys");
  }
  if (Definition) {
    DropStorageClauses(Tokens);
    KeyNames(Tokens, First, Prior, After);
    TypeColumns(Tokens, First, Appends, After);
    UniqueIndex(Tokens, First, After);
  }
  if (IsWord(Tokens, First, "DROP") && IsWord(Tokens, NextSolid(Tokens, First + 1), "INDEX")) {
    // The triggers of a unique key of several columns go with its index.
    size_t NameAt = NextSolid(Tokens, NextSolid(Tokens, First + 1) + 1);
    if (IsPunct(Tokens, NextSolid(Tokens, NameAt + 1), "."))
      NameAt = NextSolid(Tokens, NextSolid(Tokens, NameAt + 1) + 1);
    if (NameAt < Tokens.size()) {
      const std::string Name = Tokens[NameAt].Kind == tkName
                                   ? Tokens[NameAt].Text.substr(1, Tokens[NameAt].Text.size() - 2)
                                   : Tokens[NameAt].Upper;
      for (const char* Suffix : {"_i", "_u"})
        After += "; DROP TRIGGER IF EXISTS " + SqlName("oraserver_uk_" + Name + Suffix);
    }
  }
  const bool Dml = IsWord(Tokens, First, "INSERT") || IsWord(Tokens, First, "UPDATE") ||
                   IsWord(Tokens, First, "DELETE");
  const bool Query = IsWord(Tokens, First, "SELECT") || IsWord(Tokens, First, "WITH");
  if (Dml) {
    // The table the statement changes: INSERT INTO t, UPDATE t, DELETE [FROM] t.
    size_t N = NextSolid(Tokens, First + 1);
    if (IsWord(Tokens, N, "INTO") || IsWord(Tokens, N, "FROM"))
      N = NextSolid(Tokens, N + 1);
    if (N < Tokens.size() && (Tokens[N].Kind == tkWord || Tokens[N].Kind == tkName))
      R.Table = Tokens[N].Kind == tkName ? Tokens[N].Text.substr(1, Tokens[N].Text.size() - 2)
                                         : Tokens[N].Text;
  }
  if (Query || Dml)
    RangeFrames(Tokens);
  if ((Query || Dml) && Columns) {
    const TStatementColumns Known(Tokens, Columns);
    CharComparisons(Tokens, Known, Appends);
    LobOperands(Tokens, Known, Appends);
  }
  if (Query || Dml)
    CaseResultTypes(Tokens);
  if (IsWord(Tokens, First, "SELECT"))
    SetOperandTypes(Tokens, First);
  TBindNumbers Numbers(Tokens);
  if (IsWord(Tokens, First, "DELETE") || IsWord(Tokens, First, "UPDATE")) {
    std::string Table;
    if (DmlOfQuery(Tokens, First, Appends, Table, Numbers))
      R.Table = Table;
  }
  bool ReadsDual = false;
  if (Query || Dml)
    CheckGrouping(Tokens);
  if (Query || Dml) {
    int Moved = 0;
    Hierarchical(Tokens, Numbers, Moved, Columns);
    RowLimits(Tokens, Appends, Moved, Numbers, ReadsDual);
    if (IsWord(Tokens, First, "UPDATE"))
      UpdateRowNumbers(Tokens);
    R.BindCount += Moved;
  }
  // DUAL is a table of the server's; leaving it out is quicker where no
  // column of it is read.
  for (const TToken& T : Tokens)
    ReadsDual = ReadsDual || (T.Kind == tkPunct && T.Text == "*") ||
                (T.Kind == tkWord && (T.Upper == "DUMMY" || T.Upper == "ROWID"));
  const std::vector<bool> Native = NativeNumbers(Tokens);
  int Depth = 0;
  size_t ReturningAt = Tokens.size(); // the RETURNING keyword of DML
  for (size_t I = 0; I < Tokens.size(); ++I) {
    TToken& T = Tokens[I];
    // Compared with many words below: as a view, the lengths decide most.
    const std::string_view U = T.Upper;
    if (Dml && Depth == 0 && T.Kind == tkWord && (U == "RETURNING" || U == "RETURN")) {
      T.Text = "RETURNING";
      ReturningAt = I;
      continue;
    }
    if (ReturningAt < I && Depth == 0 && T.Kind == tkWord && U == "INTO") {
      // RETURNING a, b INTO :x, :y: SQLite returns the rows; the server sends
      // them to the INTO binds. The rowid comes last, for LOB write-back.
      std::string Item;
      int D = 0;
      for (size_t K = ReturningAt + 1; K < I; ++K) {
        const TToken& X = Tokens[K];
        if (X.Kind == tkPunct && X.Text == "(")
          ++D;
        else if (X.Kind == tkPunct && X.Text == ")")
          --D;
        if (D == 0 && X.Kind == tkPunct && X.Text == ",") {
          R.ReturnColumns.push_back(Item);
          Item.clear();
        } else if (X.Kind == tkWord) {
          Item = Item.empty() ? X.Text : std::string("\x01");
        } else if (X.Kind == tkName) {
          Item = Item.empty() ? X.Text.substr(1, X.Text.size() - 2) : std::string("\x01");
        } else if (X.Kind != tkBlank) {
          Item = "\x01";
        }
      }
      R.ReturnColumns.push_back(Item);
      for (std::string& C : R.ReturnColumns)
        if (C == "\x01")
          C.clear(); // an expression, not a column
      R.Returning = true;
      T.Text = ", _rowid_";
      for (size_t K = I + 1; K < Tokens.size(); ++K) {
        if (Tokens[K].Kind == tkBind)
          R.ReturnBinds.push_back(true);
        if (!(Tokens[K].Kind == tkPunct && Tokens[K].Text == ";"))
          Tokens[K].Text.clear();
      }
      break;
    }
    if (T.Kind == tkString && T.Text == "''" && (I == 0 || Tokens[I - 1].Kind != tkWord)) {
      T.Text = "NULL"; // Oracle's empty string is NULL
      continue;
    }
    if (!Definition && T.Kind == tkPunct && T.Text == "@") {
      // name@link: every database link of the server leads back to its own
      // database, so the name is read here. The link is words joined by dots.
      const size_t Before = PrevSolid(Tokens, I);
      size_t K = NextSolid(Tokens, I + 1);
      auto IsIdent = [&](size_t At) {
        return At < Tokens.size() && (Tokens[At].Kind == tkWord || Tokens[At].Kind == tkName);
      };
      if (IsIdent(Before) && IsIdent(K)) {
        T.Text.clear();
        for (;;) {
          Tokens[K].Text.clear();
          const size_t Dot = NextSolid(Tokens, K + 1);
          const size_t Next = NextSolid(Tokens, Dot + 1);
          if (!IsPunct(Tokens, Dot, ".") || !IsIdent(Next))
            break;
          Tokens[Dot].Text.clear();
          K = Next;
        }
        I = K;
      }
      continue;
    }
    if (T.Kind == tkPunct) {
      if (T.Text == "(")
        ++Depth;
      else if (T.Text == ")")
        --Depth;
      continue;
    }
    if (T.Kind == tkBind) {
      if (IsSqlReservedWord(T.Upper.find('"') == std::string::npos ? BindName(T) : std::string()))
        ThrowOra(1745, "invalid host/bind variable name");
      T.Text = Numbers.Numbered ? "?" + std::to_string(Numbers.Of[I]) : "?";
      const size_t Open = PrevSolid(Tokens, I);
      if (IsPunct(Tokens, Open, "(") && IsWord(Tokens, PrevSolid(Tokens, Open), "DUMP") &&
          IsPunct(Tokens, NextSolid(Tokens, I + 1), ")"))
        R.DumpBinds.push_back(static_cast<size_t>(Numbers.Of[I] - 1));
      ++R.BindCount;
      R.ReturnBinds.push_back(false);
      continue;
    }
    if (T.Kind == tkNumber && !Definition) {
      // A number literal is marked (see ValueMark), rounded to a NUMBER's
      // digits as Oracle reads a literal; a BINARY_FLOAT or BINARY_DOUBLE
      // literal (1.5f, 2d) is a marked double. Where SQLite takes only a
      // number of its own it stays one (see NativeNumbers).
      if (Native[I])
        continue;
      std::string Digits = T.Text;
      const bool Double = Digits.size() > 1 && std::strchr("fFdD", Digits.back()) &&
                          (std::isdigit(static_cast<unsigned char>(Digits[Digits.size() - 2])) ||
                           Digits[Digits.size() - 2] == '.');
      const bool Float = Double && (Digits.back() == 'f' || Digits.back() == 'F');
      if (Double)
        Digits.pop_back();
      TDecimal D;
      if (!ParseDecimal(Digits, D))
        continue; // SQLite refuses it
      // A sign in front belongs to the number where nothing it could
      // subtract from stands before it.
      const size_t Sign = PrevSolid(Tokens, I);
      if (IsPunct(Tokens, Sign, "-")) {
        const size_t Before = PrevSolid(Tokens, Sign);
        const bool Operand = Before < Tokens.size() &&
                             (Tokens[Before].Kind == tkNumber || Tokens[Before].Kind == tkString ||
                              Tokens[Before].Kind == tkName || Tokens[Before].Kind == tkBind ||
                              IsPunct(Tokens, Before, ")") ||
                              (Tokens[Before].Kind == tkWord && !IsKeyword(Tokens[Before].Upper)));
        if (!Operand) {
          Tokens[Sign].Text.clear();
          D.Negative = !D.IsZero();
          Digits.insert(0, "-");
        }
      }
      if (Double) {
        const double X = std::strtod(Digits.c_str(), nullptr);
        T.Text = SqlQuote(MarkedDouble(Float ? static_cast<float>(X) : X));
      } else {
        T.Text = SqlQuote(MarkedNumber(TextNumber(D)));
      }
      continue;
    }
    if (T.Kind == tkNumber) {
      // VARCHAR2(20 CHAR): SQLite's type names take numbers only, so the
      // length semantics stays in the type as a second argument: -1 counts
      // characters; none (BYTE, the default) counts bytes.
      const size_t N = NextSolid(Tokens, I + 1);
      if ((IsWord(Tokens, N, "CHAR") || IsWord(Tokens, N, "BYTE")) &&
          IsPunct(Tokens, NextSolid(Tokens, N + 1), ")")) {
        if (IsWord(Tokens, N, "CHAR"))
          T.Text += ", -1";
        Tokens[N].Text.clear();
      }
      continue;
    }
    if (T.Kind != tkWord || T.Text.empty())
      continue;
    const size_t N = NextSolid(Tokens, I + 1);
    if (Definition && U == "TIMESTAMP" && IsPunct(Tokens, N, "(")) {
      // TIMESTAMP(3) WITH [LOCAL] TIME ZONE: SQLite takes the precision only
      // at the end of a type name.
      size_t Close = N;
      while (Close < Tokens.size() && !IsPunct(Tokens, Close, ")"))
        ++Close;
      size_t Zone = NextSolid(Tokens, Close + 1);
      if (IsWord(Tokens, Zone, "WITH")) {
        while (Zone < Tokens.size() && !IsWord(Tokens, Zone, "ZONE"))
          ++Zone;
        if (Zone < Tokens.size()) {
          std::string Precision;
          for (size_t K = N; K <= Close; ++K) {
            Precision += Tokens[K].Text;
            Tokens[K].Text.clear();
          }
          Tokens[Zone].Text += Precision;
        }
      }
      continue;
    }
    if (Definition && U == "INTERVAL" && (IsWord(Tokens, N, "YEAR") || IsWord(Tokens, N, "DAY"))) {
      // INTERVAL YEAR [(p)] TO MONTH and INTERVAL DAY [(p)] TO SECOND [(s)]:
      // SQLite takes no TO in a type name; YEARTOMONTH(p), DAYTOSECOND(p, s).
      const bool Year = IsWord(Tokens, N, "YEAR");
      // The number in parentheses after token K, if any; K moves past them.
      auto Precision = [&](size_t& K, const char* Default) {
        const size_t Open = NextSolid(Tokens, K + 1);
        if (!IsPunct(Tokens, Open, "("))
          return std::string(Default);
        const size_t Value = NextSolid(Tokens, Open + 1);
        K = CloseOf(Tokens, Open);
        return Value < K && Tokens[Value].Kind == tkNumber ? Tokens[Value].Text
                                                           : std::string(Default);
      };
      size_t K = N;
      const std::string Leading = Precision(K, "2");
      K = NextSolid(Tokens, K + 1); // TO
      if (IsWord(Tokens, K, "TO"))
        K = NextSolid(Tokens, K + 1); // MONTH or SECOND
      const std::string Fraction = Year ? "" : Precision(K, "6");
      std::vector<std::string> Numbers{Leading, Fraction};
      // Oracle's defaults: DAY(2), YEAR(2), SECOND(6); DAY(p) TO SECOND names
      // the leading precision first.
      T.Text = Year ? "YEARTOMONTH(" + Numbers[0] + ")"
                    : "DAYTOSECOND(" + Numbers[0] + ", " + Numbers[1] + ")";
      for (size_t X = I + 1; X <= K && X < Tokens.size(); ++X)
        Tokens[X].Text.clear();
      I = K;
      continue;
    }
    if (U == "ROWID" && !Definition && IsPunct(Tokens, PrevSolid(Tokens, I), ".")) {
      // t.ROWID
      const size_t Qualifier = PrevSolid(Tokens, PrevSolid(Tokens, I));
      if (Qualifier < Tokens.size()) {
        Tokens[Qualifier].Text = "ora_rowid(" + Tokens[Qualifier].Text;
        T.Text = "_rowid_)";
      }
      continue;
    }
    if (U == "SYS" && IsPunct(Tokens, N, ".") && !IsPunct(Tokens, PrevSolid(Tokens, I), ".")) {
      // SYS.ALL_TABLES: the dictionary views are the server's own.
      const size_t View = NextSolid(Tokens, N + 1);
      if (View < Tokens.size() && Tokens[View].Kind == tkWord &&
          (Tokens[View].Upper.rfind("ALL_", 0) == 0 || Tokens[View].Upper.rfind("USER_", 0) == 0 ||
           Tokens[View].Upper.rfind("DBA_", 0) == 0 || Tokens[View].Upper.rfind("NLS_", 0) == 0 ||
           Tokens[View].Upper == "DUAL" || PackageFunction(Tokens, View))) {
        T.Text.clear();
        Tokens[N].Text.clear();
      }
      continue;
    }
    if (U == "FROM" && IsWord(Tokens, N, "DUAL") && !ReadsDual) {
      T.Text.clear();
      Tokens[N].Text.clear();
    } else if (const TPseudoColumn* Pseudo = FindPseudoColumn(T.Upper);
               Pseudo && !Definition && !IsPunct(Tokens, PrevSolid(Tokens, I), ".") &&
               !IsPunct(Tokens, N, "(") && !IsPunct(Tokens, N, ".")) {
      T.Text = Pseudo->Replacement;
    } else if (IsPunct(Tokens, N, ".") && (IsWord(Tokens, NextSolid(Tokens, N + 1), "NEXTVAL") ||
                                           IsWord(Tokens, NextSolid(Tokens, N + 1), "CURRVAL"))) {
      // [schema.]sequence.NEXTVAL
      const size_t Which = NextSolid(Tokens, N + 1);
      const size_t Dot = PrevSolid(Tokens, I);
      if (IsPunct(Tokens, Dot, ".")) {
        Tokens[Dot].Text.clear();
        const size_t Schema = PrevSolid(Tokens, Dot);
        if (Schema < Tokens.size())
          Tokens[Schema].Text.clear();
      }
      // Where the statement reads the sequence's NEXTVAL, each mention is
      // the row's value (see SequenceFunction), told apart by its place.
      const std::string Sequence = ObjectName(T);
      bool Advances = false;
      for (size_t K = 0; K + 2 < Tokens.size() && !Advances; ++K) {
        const size_t KDot = NextSolid(Tokens, K + 1);
        Advances = (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName) &&
                   IsPunct(Tokens, KDot, ".") &&
                   IsWord(Tokens, NextSolid(Tokens, KDot + 1), "NEXTVAL") &&
                   ObjectName(Tokens[K]) == Sequence;
      }
      T.Text = "orasequence(" + SqlQuote(Sequence) + ", " +
               (Advances                           ? "2, " + std::to_string(I)
                : Tokens[Which].Upper == "NEXTVAL" ? "1"
                                                   : "0") +
               ")";
      Tokens[N].Text.clear();
      Tokens[Which].Text.clear();
    } else if (U == "EXTRACT" && IsPunct(Tokens, N, "(")) {
      // EXTRACT(YEAR FROM d) -> oraextract('YEAR', d)
      const size_t Field = NextSolid(Tokens, N + 1);
      const size_t From = NextSolid(Tokens, Field + 1);
      if (Field < Tokens.size() && Tokens[Field].Kind == tkWord && IsWord(Tokens, From, "FROM")) {
        T.Text = "oraextract";
        Tokens[Field].Text = "'" + Tokens[Field].Upper + "'";
        Tokens[From].Text = ",";
      }
    } else if (const char* Function = PackageFunction(Tokens, I)) {
      // DBMS_LOB.SUBSTR( -> dbms_lob_substr(
      const size_t Dot = NextSolid(Tokens, I + 1);
      const size_t Name = NextSolid(Tokens, Dot + 1);
      T.Text = Function;
      if (!IsPunct(Tokens, NextSolid(Tokens, Name + 1), "("))
        T.Text += "()";
      Tokens[Dot].Text.clear();
      Tokens[Name].Text.clear();
    } else if (U == "INTERVAL" && N < Tokens.size() && Tokens[N].Kind == tkString) {
      // An interval literal as the value SQL computes with.
      const std::string Value = IntervalLiteral(Tokens, N);
      if (!Value.empty()) {
        T.Text = Value;
        Tokens[N].Text.clear();
        // The unit, its precision, and TO with the second unit.
        size_t K = NextSolid(Tokens, N + 1);
        for (int Part = 0; Part < 2 && K < Tokens.size(); ++Part) {
          Tokens[K].Text.clear(); // the unit
          K = NextSolid(Tokens, K + 1);
          if (IsPunct(Tokens, K, "(")) {
            while (K < Tokens.size() && !IsPunct(Tokens, K, ")"))
              Tokens[K++].Text.clear();
            if (K < Tokens.size())
              Tokens[K].Text.clear();
            K = NextSolid(Tokens, K + 1);
          }
          if (!IsWord(Tokens, K, "TO"))
            break;
          Tokens[K].Text.clear();
          K = NextSolid(Tokens, K + 1);
        }
      }
    } else if ((U == "DATE" || U == "TIMESTAMP") && N < Tokens.size() &&
               Tokens[N].Kind == tkString) {
      // Outside DDL (where a DEFAULT takes no call) the literal names its
      // type, for a select item of it to be described so.
      std::string Inner = Tokens[N].Text.substr(1, Tokens[N].Text.size() - 2);
      int Offset = 0;
      const bool Zone = SplitZone(Inner, Offset) && Inner.size() > 10;
      T.Text = Definition    ? ""
               : U == "DATE" ? "oradate("
               : Zone        ? "oratimestamptz("
                             : "oratimestamp(";
      for (size_t K = I + 1; K < N; ++K)
        Tokens[K].Text.clear();
      Tokens[N].Text = DateLiteral(Tokens[N].Text, U == "DATE") + (Definition ? "" : ")");
    } else if (const TClockColumn* Clock = FindClockColumn(T.Upper);
               Clock && !IsPunct(Tokens, PrevSolid(Tokens, I), ".") && !IsPunct(Tokens, N, "(")) {
      // A table or view keeps no reference to the session's temporary clock.
      T.Text = Definition ? "(" + std::string(Clock->Now) + ")" : ClockRead(*Clock);
    } else if ((U == "REF" || U == "VALUE") && !Definition && IsPunct(Tokens, N, "(")) {
      // REF(alias), VALUE(alias) of a row of an object table: the REF made
      // from the table's name and the rowid, and the object DEREF finds
      // (in a query's select list one that names its type).
      const size_t Alias = NextSolid(Tokens, N + 1);
      const size_t Close = NextSolid(Tokens, Alias + 1);
      const std::string Table =
          Alias < Tokens.size() && Tokens[Alias].Kind == tkWord && IsPunct(Tokens, Close, ")")
              ? AliasTable(Tokens, Tokens[Alias].Upper)
              : std::string();
      if (!Table.empty()) {
        const std::string Ref =
            "oraref(" + SqlQuote(Table) + ", " + Tokens[Alias].Text + "._rowid_)";
        T.Text = U == "REF"            ? Ref
                 : Query && Depth == 0 ? "oraobject(" + Ref + ")"
                                       : "oraderef(" + Ref + ")";
        for (size_t K = I + 1; K <= Close; ++K)
          Tokens[K].Text.clear();
      }
    } else if (U == "DEREF" && IsPunct(Tokens, N, "(")) {
      T.Text = Query && Depth == 0 ? "oraobject" : "oraderef";
    } else if (T.Upper == "LISTAGG" && IsPunct(Tokens, N, "(")) {
      ListAgg(Tokens, I);
    } else if (const char* Own = OwnFunction(T.Upper);
               Own && IsPunct(Tokens, N, "(") && !IsPunct(Tokens, PrevSolid(Tokens, I), ".")) {
      T.Text = Own;
    } else if (IsRankingFunction(T.Upper) && IsPunct(Tokens, N, "(")) {
      // Its number is SQLite's own: made the server's (see ValueMark).
      const size_t Close = CloseOf(Tokens, N);
      const size_t Over = NextSolid(Tokens, Close + 1);
      const size_t Open = NextSolid(Tokens, Over + 1);
      if (IsWord(Tokens, Over, "OVER") && IsPunct(Tokens, Open, "(")) {
        const size_t End = CloseOf(Tokens, Open);
        if (End < Tokens.size()) {
          T.Text = "oranum(" + T.Text;
          Tokens[End].Text += ")";
        }
      }
    } else if (U == "NVL" && IsPunct(Tokens, N, "(")) {
      T.Text = "IFNULL";
    } else if (U == "DECODE" && IsPunct(Tokens, N, "(")) {
      // A NULL first result makes DECODE's result text (see OraFunctions.cpp).
      const size_t Close = CloseOf(Tokens, N);
      size_t Commas = 0, Third = Tokens.size();
      int D = 0;
      for (size_t K = N + 1; K < Close; ++K) {
        if (IsPunct(Tokens, K, "("))
          ++D;
        else if (IsPunct(Tokens, K, ")"))
          --D;
        else if (D == 0 && IsPunct(Tokens, K, ",") && ++Commas == 2)
          Third = NextSolid(Tokens, K + 1);
      }
      const size_t After = NextSolid(Tokens, Third + 1);
      if (Third < Tokens.size() &&
          (IsWord(Tokens, Third, "NULL") ||
           (Tokens[Third].Kind == tkString && Tokens[Third].Text == "''")) &&
          (IsPunct(Tokens, After, ",") || IsPunct(Tokens, After, ")")))
        T.Text = "oradecodetext";
    } else if ((U == "EMPTY_BLOB" || U == "EMPTY_CLOB") && IsPunct(Tokens, N, "(") &&
               IsPunct(Tokens, NextSolid(Tokens, N + 1), ")")) {
      const size_t Close = NextSolid(Tokens, N + 1);
      for (size_t K = I + 1; K <= Close; ++K)
        Tokens[K].Text.clear();
      T.Text = U == "EMPTY_BLOB" ? "X''" : "''";
    } else if (U == "MINUS") {
      T.Text = "EXCEPT";
    } else if (U == "FOR" && Depth == 0 && IsWord(Tokens, N, "UPDATE")) {
      // The server locks the rows after the query (see TOraDatabase).
      R.ForUpdate = true;
      for (size_t K = I; K < Tokens.size(); ++K) {
        const size_t After = NextSolid(Tokens, K + 1);
        if (IsWord(Tokens, K, "NOWAIT"))
          R.LockWait = 0;
        else if (IsWord(Tokens, K, "WAIT") && After < Tokens.size() &&
                 Tokens[After].Kind == tkNumber)
          R.LockWait = static_cast<int>(
              std::min(std::strtol(Tokens[After].Text.c_str(), nullptr, 10), long{INT32_MAX}));
        else if (IsWord(Tokens, K, "SKIP") && IsWord(Tokens, After, "LOCKED"))
          R.SkipLocked = true;
        if (!(Tokens[K].Kind == tkPunct && Tokens[K].Text == ";"))
          Tokens[K].Text.clear();
      }
      break;
    } else if (U == "PURGE" && (N >= Tokens.size() || IsPunct(Tokens, N, ";"))) {
      T.Text.clear();
    } else if (U == "TRUNCATE" && IsWord(Tokens, N, "TABLE")) {
      T.Text = "DELETE";
      Tokens[N].Text = "FROM";
    }
  }
  for (const auto& [I, Text] : Appends)
    Tokens[I].Text += Text;
  for (const TToken& T : Tokens)
    AppendTokenText(R.Text, T.Text);
  while (!R.Text.empty() &&
         (R.Text.back() == ';' || std::isspace(static_cast<unsigned char>(R.Text.back()))))
    R.Text.pop_back();
  R.Text = Prior + R.Text + After;
  if (!R.Returning)
    R.ReturnBinds.clear();
  if (Query || Dml) {
    RewriteAtTimeZone(R.Text);
    RewriteOperators(R.Text);
    RewriteComparisons(R.Text);
    R.Text = OracleNullOrdering(R.Text);
  }
  return R;
}

TTranslatedSql TranslateSql(std::string_view Sql, const TColumnLookup& Columns,
                            std::string_view Schema) {
  {
    TTranslatedSql View;
    if (TranslateView(Sql, Columns, Schema, View.Text))
      return View;
  }
  const std::string Joined = OuterJoins(SingleRowSubqueries(PrepareText(Sql, Columns, Schema)));
  try {
    return TranslateJoined(Joined, Columns, Schema);
  } catch (EOraReply& E) {
    MoveError(E, Joined, Sql);
    throw;
  }
}

// The tokens of a select item as written, and the places of those that are
// not blanks; false for an item that does not tokenize.
static bool ItemTokens(const std::string& Item, std::vector<TToken>& Tokens,
                       std::vector<size_t>& Solid) {
  if (!TryTokenize(Item, Tokens))
    return false;
  Solid.clear();
  for (size_t K = 0; K < Tokens.size(); ++K)
    if (Tokens[K].Kind != tkBlank)
      Solid.push_back(K);
  return true;
}

std::string ExpressionColumnName(const std::string& Item) {
  std::vector<TToken> Tokens;
  std::vector<size_t> Solid;
  if (!ItemTokens(Item, Tokens, Solid))
    return {};
  // A national literal keeps its N ("N'ABC'"), which SQLite's name drops.
  if (Solid.size() == 1 && Tokens[Solid[0]].Kind == tkString &&
      (Tokens[Solid[0]].Text[0] == 'N' || Tokens[Solid[0]].Text[0] == 'n'))
    return ToUpper(Tokens[Solid[0]].Text);
  // A number literal as written ("2.5", "1E3"), which SQLite names by the
  // marked literal it became.
  if (Solid.size() == 1 && Tokens[Solid[0]].Kind == tkNumber)
    return ToUpper(Tokens[Solid[0]].Text);
  if (Solid.size() < 2)
    return {}; // a column, a literal or pseudo-column of one token: as SQLite names it
  const TToken& Last = Tokens[Solid.back()];
  const TToken& Before = Tokens[Solid[Solid.size() - 2]];
  // name.name (a qualified column) and name.* stand as they are.
  bool Qualified = true;
  for (size_t K = 0; K < Solid.size(); ++K) {
    const TToken& T = Tokens[Solid[K]];
    const bool Dot = K % 2 == 1;
    Qualified = Qualified && (Dot ? T.Kind == tkPunct && T.Text == "."
                                  : T.Kind == tkWord || T.Kind == tkName ||
                                        (T.Kind == tkPunct && T.Text == "*"));
  }
  if (Qualified)
    return {};
  // An alias: a name after the end of an operand or after AS (not the END
  // of a CASE, nor the unit that ends an INTERVAL literal).
  bool Interval = false;
  for (size_t K : Solid)
    Interval = Interval || (Tokens[K].Kind == tkWord && Tokens[K].Upper == "INTERVAL");
  static const char* const Units[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
  const bool Unit = Interval && Last.Kind == tkWord &&
                    std::find_if(std::begin(Units), std::end(Units),
                                 [&](const char* U) { return Last.Upper == U; }) != std::end(Units);
  if ((Last.Kind == tkWord || Last.Kind == tkName) && Last.Upper != "END" && !Unit) {
    const bool Ends = Before.Kind == tkPunct ? Before.Text == ")" : Before.Kind != tkBlank;
    if (Ends)
      return {};
  }
  std::string Name;
  for (const TToken& T : Tokens) {
    if (T.Kind == tkBlank)
      continue;
    Name += T.Kind == tkName ? T.Text : ToUpper(T.Text);
  }
  return Name;
}

std::vector<std::string> SelectItems(std::string_view SqliteQuery) {
  std::vector<std::string> Items;
  std::vector<TToken> Tokens;
  if (!TryTokenize(SqliteQuery, Tokens))
    return Items;
  size_t I = NextSolid(Tokens, 0);
  if (IsWord(Tokens, I, "WITH")) // the query after its named subqueries
    for (int Depth = 0; I < Tokens.size() && !(Depth == 0 && IsWord(Tokens, I, "SELECT")); ++I)
      Depth += IsPunct(Tokens, I, "(") ? 1 : IsPunct(Tokens, I, ")") ? -1 : 0;
  if (!IsWord(Tokens, I, "SELECT"))
    return Items;
  I = NextSolid(Tokens, I + 1);
  if (IsWord(Tokens, I, "DISTINCT") || IsWord(Tokens, I, "ALL") || IsWord(Tokens, I, "UNIQUE"))
    I = NextSolid(Tokens, I + 1);
  std::string Item;
  int Depth = 0;
  for (; I < Tokens.size(); ++I) {
    if (IsPunct(Tokens, I, "("))
      ++Depth;
    else if (IsPunct(Tokens, I, ")"))
      --Depth;
    // A query of DUAL loses its FROM in SQLite's form: the list also ends
    // where a clause or another query begins.
    const bool End = Depth == 0 && (IsWord(Tokens, I, "FROM") || IsWord(Tokens, I, "WHERE") ||
                                    IsWord(Tokens, I, "ORDER") || IsWord(Tokens, I, "UNION") ||
                                    IsWord(Tokens, I, "INTERSECT") || IsWord(Tokens, I, "EXCEPT") ||
                                    IsWord(Tokens, I, "MINUS"));
    if (End || (Depth == 0 && IsPunct(Tokens, I, ","))) {
      while (!Item.empty() && Item.back() == ' ')
        Item.pop_back();
      Items.push_back(Item);
      Item.clear();
      if (End)
        return Items;
      continue;
    }
    if (!Item.empty() || Tokens[I].Kind != tkBlank)
      Item += Tokens[I].Text;
  }
  while (!Item.empty() && Item.back() == ' ')
    Item.pop_back();
  Items.push_back(Item);
  return Items;
}

// The names a FROM clause brings in (tables and aliases, as the dictionary
// holds them), from token From to the end of the clause at its level.
static std::vector<std::string> FromNames(const std::vector<TToken>& Tokens, size_t From,
                                          size_t End) {
  static const char* const Words[] = {"JOIN",  "INNER", "LEFT", "RIGHT",   "FULL",
                                      "OUTER", "CROSS", "AS",   "NATURAL", "LATERAL"};
  static const char* const Ends[] = {"WHERE", "GROUP", "ORDER", "HAVING",    "CONNECT", "START",
                                     "UNION", "MINUS", "FETCH", "INTERSECT", "FOR"};
  std::vector<std::string> Names;
  int Depth = 0;
  bool InCondition = false; // ON ... of a join
  for (size_t I = From; I < End; ++I) {
    if (IsPunct(Tokens, I, "("))
      ++Depth;
    else if (IsPunct(Tokens, I, ")"))
      --Depth;
    if (Depth != 0)
      continue;
    const TToken& T = Tokens[I];
    if (T.Kind == tkWord &&
        std::any_of(std::begin(Ends), std::end(Ends), [&](const char* W) { return T.Upper == W; }))
      break;
    if (IsWord(Tokens, I, "ON") || IsWord(Tokens, I, "USING"))
      InCondition = true;
    else if (IsWord(Tokens, I, "JOIN") || IsPunct(Tokens, I, ","))
      InCondition = false;
    else if (!InCondition && T.Kind == tkWord &&
             std::none_of(std::begin(Words), std::end(Words),
                          [&](const char* W) { return T.Upper == W; }))
      Names.push_back(T.Upper);
    else if (!InCondition && T.Kind == tkName)
      Names.push_back(T.Text.substr(1, T.Text.size() - 2));
  }
  return Names;
}

static std::string NameOf(const TToken& T) {
  return T.Kind == tkName ? T.Text.substr(1, T.Text.size() - 2) : T.Upper;
}

// The name a select item gives its column when it is a column (x, t.x) or
// ends in an alias ('abc' x, f(a) AS y); empty for other expressions.
static std::string ItemName(const std::vector<TToken>& Tokens) {
  size_t Last = Tokens.size();
  while (Last > 0 && Tokens[Last - 1].Kind == tkBlank)
    --Last;
  if (Last == 0 || (Tokens[Last - 1].Kind != tkWord && Tokens[Last - 1].Kind != tkName) ||
      IsWord(Tokens, Last - 1, "END"))
    return {};
  const size_t Before = PrevSolid(Tokens, Last - 1);
  if (Before < Tokens.size() && Tokens[Before].Kind == tkPunct && Tokens[Before].Text != "." &&
      Tokens[Before].Text != ")")
    return {}; // a + b
  return NameOf(Tokens[Last - 1]);
}

// Subqueries in subqueries followed no deeper, which a describe needs not.
constexpr int MaxSourceNesting = 16;

static std::vector<std::string> SourceItemsAt(std::string_view Query, int Depth) {
  std::vector<std::string> Items = SelectItems(Query);
  std::vector<TToken> Tokens;
  if (!TryTokenize(Query, Tokens))
    return {};
  const size_t Select = NextSolid(Tokens, 0);
  if (Depth > MaxSourceNesting || !IsWord(Tokens, Select, "SELECT"))
    return Items;
  // The tables and subqueries of the FROM at the top: an alias (the table's
  // name when none) and a subquery's text, empty for a table.
  struct TSource {
    std::string Name, Query;
  };
  std::vector<TSource> Sources;
  // Words after a source that are no alias of it, and those that end the
  // FROM clause.
  static const char* const Joins[] = {"ON",    "USING", "JOIN",    "INNER", "LEFT",
                                      "RIGHT", "FULL",  "NATURAL", "CROSS", "OUTER"};
  static const char* const Ends[] = {"WHERE", "GROUP", "ORDER",     "HAVING", "CONNECT",
                                     "START", "UNION", "MINUS",     "EXCEPT", "FETCH",
                                     "FOR",   "LIMIT", "INTERSECT", "WINDOW"};
  auto Among = [&](size_t K, const auto& Words) {
    return Tokens[K].Kind == tkWord &&
           std::any_of(std::begin(Words), std::end(Words),
                       [&](const char* W) { return Tokens[K].Upper == W; });
  };
  auto Keyword = [&](size_t K) { return Among(K, Joins) || Among(K, Ends); };
  const size_t From = TopFrom(Tokens, Select + 1, Tokens.size());
  bool Expect = true; // after FROM, a comma or JOIN: a source comes
  for (size_t K = NextSolid(Tokens, From + 1); K < Tokens.size(); K = NextSolid(Tokens, K + 1)) {
    if (IsPunct(Tokens, K, "(")) {
      const size_t Close = CloseOf(Tokens, K);
      if (Expect) {
        TSource S{{}, JoinTokens(Tokens, K + 1, std::min(Close, Tokens.size()))};
        size_t Alias = NextSolid(Tokens, Close + 1);
        if (IsWord(Tokens, Alias, "AS"))
          Alias = NextSolid(Tokens, Alias + 1);
        if (Alias < Tokens.size() &&
            (Tokens[Alias].Kind == tkWord || Tokens[Alias].Kind == tkName) && !Keyword(Alias))
          S.Name = NameOf(Tokens[Alias]);
        Sources.push_back(std::move(S));
        Expect = false;
      }
      K = Close;
    } else if (IsPunct(Tokens, K, ",") || IsWord(Tokens, K, "JOIN")) {
      Expect = true;
    } else if (Among(K, Ends)) {
      break; // the FROM clause ends
    } else if (Expect && (Tokens[K].Kind == tkWord || Tokens[K].Kind == tkName)) {
      TSource S{NameOf(Tokens[K]), {}};
      size_t Alias = NextSolid(Tokens, K + 1);
      while (IsPunct(Tokens, Alias, ".")) { // schema.table
        const size_t Table = NextSolid(Tokens, Alias + 1);
        if (Table >= Tokens.size())
          break;
        S.Name = NameOf(Tokens[Table]);
        Alias = NextSolid(Tokens, Table + 1);
      }
      if (IsWord(Tokens, Alias, "AS"))
        Alias = NextSolid(Tokens, Alias + 1);
      if (Alias < Tokens.size() && (Tokens[Alias].Kind == tkWord || Tokens[Alias].Kind == tkName) &&
          !Keyword(Alias))
        S.Name = NameOf(Tokens[Alias]);
      Sources.push_back(std::move(S));
      Expect = false;
    }
  }
  // Each subquery's own sources and the names its items give their
  // columns, found once.
  std::vector<std::vector<std::string>> Inner(Sources.size()), InnerNames(Sources.size());
  for (size_t S = 0; S < Sources.size(); ++S) {
    if (Sources[S].Query.empty())
      continue;
    Inner[S] = SourceItemsAt(Sources[S].Query, Depth + 1);
    for (const std::string& Theirs : SelectItems(Sources[S].Query)) {
      std::vector<TToken> NT;
      InnerNames[S].push_back(TryTokenize(Theirs, NT) ? ItemName(NT) : std::string());
    }
  }
  std::vector<std::string> Found;
  for (const std::string& Item : Items) {
    std::vector<TToken> T;
    std::vector<size_t> Solid;
    if (!ItemTokens(Item, T, Solid))
      return {};
    // * and q.*: the columns of each source, or of q; a table's are not
    // known here.
    const bool Star = Solid.size() == 1 && IsPunct(T, Solid[0], "*");
    const bool Qualified = Solid.size() == 3 && IsPunct(T, Solid[1], ".");
    if (Star || (Qualified && IsPunct(T, Solid[2], "*"))) {
      const std::string Of = Star ? std::string() : NameOf(T[Solid[0]]);
      for (size_t S = 0; S < Sources.size(); ++S) {
        if (!Star && Sources[S].Name != Of)
          continue;
        if (Sources[S].Query.empty() || Inner[S].empty())
          return {};
        Found.insert(Found.end(), Inner[S].begin(), Inner[S].end());
      }
      continue;
    }
    // A column of a subquery: the item the subquery names so.
    std::string Source = Item;
    const bool Named =
        !Solid.empty() && (T[Solid.back()].Kind == tkWord || T[Solid.back()].Kind == tkName);
    if ((Solid.size() == 1 || Qualified) && Named) {
      const std::string Of = Qualified ? NameOf(T[Solid[0]]) : std::string();
      const std::string Name = NameOf(T[Solid.back()]);
      for (size_t S = 0; S < Sources.size() && Source == Item; ++S) {
        if ((Qualified && Sources[S].Name != Of) || Sources[S].Query.empty())
          continue;
        for (size_t N = 0; N < InnerNames[S].size() && N < Inner[S].size(); ++N)
          if (!InnerNames[S][N].empty() && InnerNames[S][N] == Name) {
            Source = Inner[S][N];
            break;
          }
      }
    }
    Found.push_back(Source);
  }
  return Found;
}

std::vector<std::string> SourceItems(std::string_view Query) {
  return SourceItemsAt(Query, 0);
}

std::vector<TCursorItem> TakeCursorItems(std::string& Sql) {
  std::vector<TCursorItem> Found;
  std::vector<TToken> Tokens;
  if (!TryTokenize(Sql, Tokens))
    return Found;
  size_t I = NextSolid(Tokens, 0);
  if (!IsWord(Tokens, I, "SELECT"))
    return Found;
  const size_t FromAt = TopFrom(Tokens, I + 1, Tokens.size());
  const std::vector<std::string> Outer = FromAt < Tokens.size()
                                             ? FromNames(Tokens, FromAt + 1, Tokens.size())
                                             : std::vector<std::string>();
  auto IsOuter = [&](const std::string& N) {
    return std::find(Outer.begin(), Outer.end(), N) != Outer.end();
  };
  std::vector<std::string> Hidden; // outer columns the cursors' subqueries name
  size_t Item = 0;
  int Depth = 0;
  for (I = NextSolid(Tokens, I + 1); I < FromAt; ++I) {
    if (Depth == 0 && IsPunct(Tokens, I, ","))
      ++Item;
    const size_t Open = NextSolid(Tokens, I + 1);
    if (Depth == 0 && IsWord(Tokens, I, "CURSOR") && IsPunct(Tokens, Open, "(")) {
      size_t Close = Open + 1;
      for (int Inner = 1; Close < Tokens.size(); ++Close) {
        Inner += IsPunct(Tokens, Close, "(") ? 1 : IsPunct(Tokens, Close, ")") ? -1 : 0;
        if (Inner == 0)
          break;
      }
      if (Close >= Tokens.size())
        return {};
      // A name of the outer query's FROM that the subquery does not bring
      // in itself, followed by ".column", is an outer column: a bind of the
      // subquery, its value read from a hidden column of the outer query.
      const size_t InnerFrom = TopFrom(Tokens, Open + 1, Close);
      const std::vector<std::string> Own = FromNames(Tokens, InnerFrom + 1, Close);
      TCursorItem C{Item, {}, {}};
      for (size_t K = Open + 1; K < Close; ++K) {
        const TToken& T = Tokens[K];
        if ((T.Kind == tkWord || T.Kind == tkName) && IsPunct(Tokens, K + 1, ".") &&
            K + 2 < Close && (Tokens[K + 2].Kind == tkWord || Tokens[K + 2].Kind == tkName) &&
            IsOuter(NameOf(T)) && std::find(Own.begin(), Own.end(), NameOf(T)) == Own.end() &&
            !(K > Open + 1 && IsPunct(Tokens, K - 1, "."))) {
          C.Outer.push_back(Hidden.size());
          Hidden.push_back(T.Text + "." + Tokens[K + 2].Text);
          C.Query += " :p" + std::to_string(C.Outer.size()) + " ";
          K += 2;
          continue;
        }
        C.Query += T.Text;
      }
      Found.push_back(std::move(C));
      Tokens[I].Text = "NULL";
      for (size_t K = I + 1; K <= Close; ++K)
        Tokens[K].Text.clear();
      I = Close;
      continue;
    }
    if (IsPunct(Tokens, I, "("))
      ++Depth;
    else if (IsPunct(Tokens, I, ")"))
      --Depth;
  }
  if (Found.empty())
    return Found;
  if (!Hidden.empty() && FromAt < Tokens.size()) {
    std::string Extra;
    for (const std::string& H : Hidden)
      Extra += ", " + H;
    Tokens[FromAt].Text = Extra + " " + Tokens[FromAt].Text;
  }
  Sql.clear();
  for (const TToken& T : Tokens)
    Sql += T.Text;
  return Found;
}

// True when the tokens from From on are at most an alias ([AS] name).
static bool OnlyAlias(const std::vector<TToken>& Tokens, size_t From) {
  size_t Next = NextSolid(Tokens, From);
  if (IsWord(Tokens, Next, "AS"))
    Next = NextSolid(Tokens, Next + 1);
  if (Next < Tokens.size() && (Tokens[Next].Kind == tkWord || Tokens[Next].Kind == tkName))
    Next = NextSolid(Tokens, Next + 1);
  return Next >= Tokens.size();
}

// True when the tokens from From on are one call, its name and its
// arguments, perhaps with an alias after them.
static bool OnlyCall(const std::vector<TToken>& Tokens, size_t From) {
  int Depth = 0;
  size_t K = From;
  for (; K < Tokens.size(); ++K) {
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")") && --Depth == 0)
      break;
  }
  return K < Tokens.size() && OnlyAlias(Tokens, K + 1);
}

// The commas between the arguments of the call at From (see OnlyCall).
static std::vector<size_t> ArgumentCommas(const std::vector<TToken>& Tokens, size_t From) {
  std::vector<size_t> Commas;
  int Depth = 0;
  for (size_t K = From; K < Tokens.size(); ++K) {
    if (IsPunct(Tokens, K, "("))
      ++Depth;
    else if (IsPunct(Tokens, K, ")"))
      --Depth;
    else if (Depth == 1 && IsPunct(Tokens, K, ","))
      Commas.push_back(K);
  }
  return Commas;
}

// The marked kind (see ValueMark) of a string literal's text.
static TMarkedKind MarkedLiteralKind(const TToken& T) {
  return T.Text.size() > 3 && T.Text[0] == '\'' && T.Text[1] == ValueMark
             ? MarkedKind(std::string_view(T.Text).substr(1, T.Text.size() - 2))
             : mkNone;
}

// A text literal is a CHAR of its own length in bytes ('abc': CHAR(3));
// empty for any other token and for '', which is NULL.
static std::string TextLiteralType(const TToken& T) {
  if (T.Kind != tkString || T.Text.size() < 3 || T.Text[0] != '\'' ||
      MarkedLiteralKind(T) != mkNone)
    return {};
  size_t Length = 0; // the bytes between the quotes, a doubled quote one
  for (size_t I = 1; I + 1 < T.Text.size(); ++I, ++Length)
    if (T.Text[I] == '\'')
      ++I;
  return "CHAR(" + std::to_string(Length) + ")";
}

std::string NationalItemType(const std::string& Item) {
  std::vector<TToken> Tokens;
  if (!TryTokenize(Item, Tokens))
    return {};
  const size_t First = NextSolid(Tokens, 0);
  // CAST(x AS NCHAR(n)) and CAST(x AS NVARCHAR2(n)): SQLite's form keeps
  // only that n counts characters, as for CHAR(n CHAR).
  const size_t Open = NextSolid(Tokens, First + 1);
  if (IsWord(Tokens, First, "CAST") && IsPunct(Tokens, Open, "(")) {
    const size_t Close = CloseOf(Tokens, Open);
    if (Close >= Tokens.size() || !OnlyAlias(Tokens, Close + 1))
      return {};
    size_t As = Tokens.size();
    int Depth = 0;
    for (size_t K = Open + 1; K < Close; ++K)
      if (IsPunct(Tokens, K, "("))
        ++Depth;
      else if (IsPunct(Tokens, K, ")"))
        --Depth;
      else if (Depth == 0 && IsWord(Tokens, K, "AS"))
        As = K;
    const size_t Type = NextSolid(Tokens, As + 1);
    const bool Char = IsWord(Tokens, Type, "NCHAR");
    if (!Char && !IsWord(Tokens, Type, "NVARCHAR2"))
      return {};
    const size_t Length = NextSolid(Tokens, NextSolid(Tokens, Type + 1) + 1);
    if (IsPunct(Tokens, NextSolid(Tokens, Type + 1), "(") && Length < Close &&
        Tokens[Length].Kind == tkNumber)
      return Tokens[Type].Upper + "(" + Tokens[Length].Text + ")";
    return Char ? "NCHAR(1)" : std::string(); // NVARCHAR2 has no length of its own
  }
  if (First >= Tokens.size() || Tokens[First].Kind != tkString || !OnlyAlias(Tokens, First + 1))
    return {};
  const std::string& Text = Tokens[First].Text;
  const std::string Inner = StandardString(Text);
  if ((Text[0] != 'N' && Text[0] != 'n') || Inner.size() < 3)
    return {};       // N'' is NULL, as ''
  size_t Length = 0; // characters between the quotes, a doubled quote one
  for (size_t I = 1; I + 1 < Inner.size(); ++I) {
    Length += (static_cast<uint8_t>(Inner[I]) & 0xC0) != 0x80;
    if (Inner[I] == '\'')
      ++I;
  }
  return "NCHAR(" + std::to_string(Length) + ")";
}

std::string ExpressionType(const std::vector<std::string>& Items, size_t Index) {
  if (Index >= Items.size())
    return {};
  const std::string Upper = ToUpper(Items[Index]);
  static const std::pair<const char*, const char*> Conversions[] = {
      {"ORADATE", "DATE"},
      {"ORANUM", "NUMBER"},
      {"ORATIMESTAMPTZ", "TIMESTAMP(9) WITH TIME ZONE"},
      {"ORAATTZ", "TIMESTAMP(9) WITH TIME ZONE"},
      {"ORATIMESTAMP", "TIMESTAMP(9)"},
      {"TO_YMINTERVAL", "YEARTOMONTH(9)"},
      {"TO_DSINTERVAL", "DAYTOSECOND(9, 9)"},
      {"NUMTOYMINTERVAL", "YEARTOMONTH(9)"},
      {"NUMTODSINTERVAL", "DAYTOSECOND(9, 9)"},
      {"TO_DATE", "DATE"},
      {"TO_TIMESTAMP_TZ", "TIMESTAMP(9) WITH TIME ZONE"},
      {"TO_TIMESTAMP", "TIMESTAMP(9)"},
      {"TO_NUMBER", "NUMBER"},
      // Numbers before any row says so (a describe alone).
      {"ORACOUNT", "NUMBER"},
      {"SUM", "NUMBER"},
      {"AVG", "NUMBER"},
      {"ORALENGTH", "NUMBER"}};
  for (const auto& [Function, Type] : Conversions) {
    const size_t N = std::strlen(Function);
    if (Upper.compare(0, N, Function) != 0)
      continue;
    size_t P = N;
    while (P < Upper.size() && Upper[P] == ' ')
      ++P;
    if (P >= Upper.size() || Upper[P] != '(')
      continue;
    // Nothing else (such as "- TO_DATE(...)") after its closing parenthesis.
    if (OnlyCall(Tokenize(Items[Index]), 0))
      return Type;
  }
  // A number alone, perhaps signed: a describe before the execute must not
  // make it text.
  std::vector<TToken> Tokens;
  if (!TryTokenize(Items[Index], Tokens))
    return {};
  size_t First = NextSolid(Tokens, 0);
  if (IsPunct(Tokens, First, "-") || IsPunct(Tokens, First, "+"))
    First = NextSolid(Tokens, First + 1);
  if (First < Tokens.size() && Tokens[First].Kind == tkNumber && OnlyAlias(Tokens, First + 1))
    return "NUMBER";
  // The marked literal of a number or a double (see ValueMark), an
  // interval literal (see IntervalLiteral).
  if (First < Tokens.size() && Tokens[First].Kind == tkString && OnlyAlias(Tokens, First + 1)) {
    const TMarkedKind Kind = MarkedLiteralKind(Tokens[First]);
    if (Kind == mkNumber || Kind == mkDouble)
      return Kind == mkNumber ? "NUMBER" : "BINARY_DOUBLE";
    const std::string& Text = Tokens[First].Text;
    const std::string_view Inner = std::string_view(Text).substr(1, Text.size() - 2);
    TDecimal Seconds;
    int64_t Months = 0;
    if (ParseDayInterval(Inner, Seconds))
      return "DAYTOSECOND(9, 9)";
    if (ParseMonthInterval(Inner, Months))
      return "YEARTOMONTH(9)";
    if (std::string Char = TextLiteralType(Tokens[First]); !Char.empty())
      return Char;
  }
  // CAST(x AS CHAR(n)) (see ConvertCasts): oracolumn(x, 'c', n, 1 when n
  // counts characters), a CHAR(n) padded to n.
  if (IsWord(Tokens, First, "ORACOLUMN") && OnlyCall(Tokens, First)) {
    const std::vector<size_t> Commas = ArgumentCommas(Tokens, First);
    if (Commas.size() == 3) {
      const size_t Kind = NextSolid(Tokens, Commas[0] + 1);
      const size_t Length = NextSolid(Tokens, Commas[1] + 1);
      const size_t National = NextSolid(Tokens, Commas[2] + 1);
      if (Kind < Tokens.size() && Length < Tokens.size() && Tokens[Length].Kind == tkNumber &&
          National < Tokens.size()) {
        const std::string& K = Tokens[Kind].Text;
        if (K == "'c'")
          return "CHAR(" + Tokens[Length].Text + (Tokens[National].Text == "1" ? ", -1)" : ")");
        // CAST(x AS INTERVAL ...): its precisions.
        if (K == "'I'")
          return "DAYTOSECOND(" + Tokens[Length].Text + ", " + Tokens[National].Text + ")";
        if (K == "'Y'")
          return "YEARTOMONTH(" + Tokens[Length].Text + ")";
      }
    }
  }
  return {};
}

bool IsTextExpression(const std::vector<std::string>& Items, size_t Index) {
  if (Index >= Items.size())
    return false;
  const std::string Upper = ToUpper(Items[Index]);
  if (Upper.size() > 2 && Upper[0] == '\'' && Upper[1] != ValueMark)
    return true;
  static const char* const TextFunctions[] = {
      "TO_CHAR", "ORACONCAT",      "CONCAT",   "ORALISTAGG",     "LPAD",
      "RPAD",    "ORACONCATLIMIT", "SUBSTR",   "UPPER",          "LOWER",
      "INITCAP", "DUMP",           "RAWTOHEX", "SYS_CONTEXT",    "REPLACE",
      "ORATRIM", "LTRIM",          "RTRIM",    "DBMS_LOB_SUBSTR"};
  for (const char* F : TextFunctions) {
    const size_t N = std::strlen(F);
    if (Upper.compare(0, N, F) == 0) {
      size_t P = N;
      while (P < Upper.size() && Upper[P] == ' ')
        ++P;
      if (P < Upper.size() && Upper[P] == '(')
        return true;
    }
  }
  return false;
}

size_t ExpressionWidth(const std::vector<std::string>& Items, size_t Index) {
  if (Index >= Items.size())
    return 0;
  std::vector<TToken> Tokens;
  if (!TryTokenize(Items[Index], Tokens))
    return 0;
  const size_t First = NextSolid(Tokens, 0);
  if (First >= Tokens.size())
    return 0;
  const TToken& T = Tokens[First];
  if (T.Kind == tkString && T.Text[0] == '\'' && MarkedLiteralKind(T) == mkNone &&
      OnlyAlias(Tokens, First + 1)) {
    // The bytes between the quotes, a doubled quote one.
    size_t Length = 0;
    for (size_t I = 1; I + 1 < T.Text.size(); ++I, ++Length)
      if (T.Text[I] == '\'')
        ++I;
    return std::max<size_t>(Length, 1);
  }
  if (IsWord(Tokens, First, "NULL") && OnlyAlias(Tokens, First + 1))
    return 1;
  // USER (see PseudoColumns) is a VARCHAR2(128); SYS_CONTEXT gives at most
  // 256 characters unless a third argument asks for another length.
  static const std::pair<const char*, size_t> Functions[] = {{"ORAUSER", 128},
                                                             {"SYS_CONTEXT", 256}};
  for (const auto& [Function, Width] : Functions) {
    if (T.Kind != tkWord || T.Upper != Function || !OnlyCall(Tokens, First))
      continue;
    return ArgumentCommas(Tokens, First).size() < 2 ? Width : 0;
  }
  return 0;
}

std::string AddRowIdColumn(std::string_view SqliteQuery) {
  const std::vector<TToken> Tokens = Tokenize(SqliteQuery);
  int Depth = 0;
  std::string Out;
  bool Done = false;
  for (const TToken& T : Tokens) {
    if (T.Kind == tkPunct && T.Text == "(")
      ++Depth;
    else if (T.Kind == tkPunct && T.Text == ")")
      --Depth;
    else if (Depth == 0 && T.Kind == tkWord &&
             (T.Upper == "DISTINCT" || T.Upper == "UNIQUE" || T.Upper == "GROUP" ||
              T.Upper == "UNION" || T.Upper == "INTERSECT" || T.Upper == "EXCEPT"))
      return {}; // a row of the result is no longer one row of the table
    else if (!Done && Depth == 0 && T.Kind == tkWord && T.Upper == "FROM") {
      Out += ", _rowid_ ";
      Done = true;
    }
    Out += T.Text;
  }
  return Done ? Out : std::string();
}

} // namespace renovo::oraserver
