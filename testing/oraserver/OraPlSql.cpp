// testing/oraserver/OraPlSql.cpp - a small PL/SQL interpreter.
//
// The source is cut into tokens (blanks dropped) and run statement by
// statement straight from them: there is no syntax tree. Expressions and
// conditions are handed to the database as "SELECT <expr> FROM dual", with
// every variable, parameter, record field and bind of the block replaced by
// a bind of its value, so that they mean what the server's SQL means.
// Control flow (EXIT, RETURN, raised errors) travels as C++ exceptions.
#include "testing/oraserver/OraPlSql.h"

#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/OraDescribeProcedure.h"
#include "testing/oraserver/OraSignals.h"
#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/OraWireValues.h"
#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace renovo::oraserver {

// EXIT leaves its loop, RETURN its program: both travel as exceptions.
class EPlSqlExit : public Exception {
  RENOVO_EXCEPTION(EPlSqlExit, Exception)
};
RENOVO_CLASS_IMPL(EPlSqlExit, Exception)

namespace {
struct TVariable;
} // namespace

class EPlSqlReturn : public Exception {
  RENOVO_EXCEPTION(EPlSqlReturn, Exception)
public:
  TSqlValue Value;
  // A function's whole collection or record result (Value unused).
  std::shared_ptr<TVariable> Whole;
};
RENOVO_CLASS_IMPL(EPlSqlReturn, Exception)

// The tokens the interpreter runs a source from: blanks dropped, the range
// operator of a FOR loop one token, and four end-of-file tokens after the
// last (reads past the end of unfinished text find these, which no
// statement, expression or name begins with, and fail where they stand).
static std::vector<TSqlToken> CutSource(const std::string& Source) {
  // Kept in the tokenizer's own list, which holds no blanks: a block of
  // many statements has tokens by the ten thousand.
  std::vector<TSqlToken> Tokens = TokenizeSqlSolid(Source);
  // Two points side by side; most sources (a block of DML) have none, and
  // the tokens are moved only from the first such pair on.
  const auto Range = [](const TSqlToken& A, const TSqlToken& B) {
    return A.Kind == tkPunct && B.Kind == tkPunct && A.Text == "." && B.Text == "." &&
           A.Offset + 1 == B.Offset;
  };
  auto Kept = std::adjacent_find(Tokens.begin(), Tokens.end(), Range);
  if (Kept != Tokens.end()) {
    for (auto It = Kept + 1; It != Tokens.end(); ++It) {
      if (Range(*Kept, *It)) {
        Kept->Text = "..";
        continue;
      }
      *++Kept = std::move(*It);
    }
    Tokens.erase(Kept + 1, Tokens.end());
  }
  for (int I = 0; I < 4; ++I)
    Tokens.push_back({tkBlank, "end-of-file", {}, Source.size()});
  return Tokens;
}

// Words of SQL that Oracle reserves: never the name of a column, variable
// or function unless quoted.
static bool IsReservedWord(std::string_view Upper) {
  // Every word of a block's SQL is looked for here, most in vain: the
  // length tells the few words to compare it with (each list below holds
  // words of that length only).
  const auto OneOf = [Upper](std::initializer_list<std::string_view> Words) {
    for (std::string_view W : Words)
      if (std::memcmp(Upper.data(), W.data(), Upper.size()) == 0)
        return true;
    return false;
  };
  switch (Upper.size()) {
  case 2:
    return OneOf({"AS", "BY", "IN", "IS", "OF", "ON", "OR"});
  case 3:
    return OneOf({"ALL", "AND", "ANY", "ASC", "NOT", "SET"});
  case 4:
    return OneOf({"DESC", "ELSE", "FROM", "INTO", "LIKE", "NULL", "THEN"});
  case 5:
    return OneOf({"GROUP", "ORDER", "UNION", "WHERE"});
  case 6:
    return OneOf({"DELETE", "HAVING", "INSERT", "SELECT", "UPDATE", "VALUES"});
  case 7:
    return OneOf({"BETWEEN"});
  case 8:
    return OneOf({"DISTINCT"});
  default:
    return false;
  }
}

// The tokens of the sources run lately (blocks run again, stored programs
// called again and again), shared by the sessions: a source is cut once.
// A source cut for the first time is only among the few cut last (the
// calls of one run of a block share it); one cut a second time is kept
// among those run again. A block run once (500 INSERTs of generated rows)
// then leaves its tokens, many thousands of them, to the next one's. The
// calls of one run come close together, so a few recent sources serve them
// (the session's own and those other sessions cut meanwhile); each list
// kept there holds about half a megabyte for a block of 500 statements,
// and the fewer there are, the sooner a new list reuses the memory of one
// it followed.
std::shared_ptr<const std::vector<TSqlToken>> PlSqlTokens(const std::string& Source) {
  using TTokens = std::shared_ptr<const std::vector<TSqlToken>>;
  constexpr size_t MaxKept = 512, MaxKeptBytes = size_t(64) << 20, MaxRecent = 4,
                   MaxSeen = size_t(1) << 16;
  static std::mutex Lock;
  static std::unordered_map<std::string, TTokens> Kept;
  static size_t KeptBytes = 0;
  static std::vector<std::pair<std::string, TTokens>> Recent; // the newest last
  static std::set<size_t> Seen;                               // hashes of sources cut
  {
    // The few recent ones first: the other calls of one run of a block find
    // its tokens there without hashing its text (many kilobytes) again.
    const std::lock_guard<std::mutex> Guard(Lock);
    for (const auto& [Text, Tokens] : Recent)
      if (Text == Source)
        return Tokens;
    const auto It = Kept.find(Source);
    if (It != Kept.end())
      return It->second;
  }
  auto Tokens = std::make_shared<const std::vector<TSqlToken>>(CutSource(Source));
  const size_t Hash = std::hash<std::string>()(Source);
  const std::lock_guard<std::mutex> Guard(Lock);
  if (Seen.size() >= MaxSeen)
    Seen.clear();
  if (Seen.insert(Hash).second) {
    if (Recent.size() >= MaxRecent)
      Recent.erase(Recent.begin());
    Recent.emplace_back(Source, Tokens);
    return Tokens;
  }
  if (Kept.size() >= MaxKept || KeptBytes + Source.size() > MaxKeptBytes) {
    Kept.clear();
    KeptBytes = 0;
    Seen.clear();
  }
  if (Kept.emplace(Source, Tokens).second)
    KeptBytes += Source.size();
  return Tokens;
}

namespace {

// The error a handler took (SQLCODE, SQLERRM, RAISE;). Errors raised in a
// block travel as EOraReply; a user-defined exception as number 6510 with
// the text UserExceptionPrefix and its name.
constexpr char UserExceptionPrefix[] = "user:";
struct TRaised {
  int Number;
  std::string Message; // the full "ORA-nnnnn: ..." text
};

// The index of a collection's element: a number, or text for an
// associative array indexed by VARCHAR2 (numbers order before text).
struct TIndex {
  bool Text = false;
  int64_t Number = 0;
  std::string String;
  bool operator<(const TIndex& O) const {
    if (Text != O.Text)
      return !Text;
    return Text ? String < O.String : Number < O.Number;
  }
};

// An element of a collection: a value, or a record's fields.
struct TElement {
  TSqlValue Value;
  std::map<std::string, TSqlValue> Fields;
};

struct TVariable {
  TSqlValue Value;
  // A record (cursor loop variable, %ROWTYPE, a RECORD type): its fields by
  // upper-case name.
  bool Record = false;
  std::map<std::string, TSqlValue> Fields;
  // A collection: 'A' an associative array, 'N' a nested table, 'V' a
  // VARRAY (of at most Limit elements); a nested table or VARRAY is NULL
  // until a constructor or BULK COLLECT gives it elements.
  char Collection = 0;
  bool Initialized = false;
  int64_t Limit = 0;
  bool RecordElements = false; // its elements are records
  std::map<TIndex, TElement> Elements;
  // A type declared by TYPE name IS ...: the collection kind ('R' for a
  // RECORD), with its Limit, RecordElements and the RECORD's fields.
  char TypeKind = 0;
  std::vector<std::string> TypeFields;
  // A cursor declared with CURSOR name IS <query>: the query's tokens.
  size_t CursorFrom = 0, CursorTo = 0;
  bool Cursor = false;
  // A declared exception: the number RAISE gives it; Bound: PRAGMA
  // EXCEPTION_INIT tied it to that Oracle error, which its handler takes.
  int Exception = 0;
  bool Bound = false;
  // A bind of the block standing in for this name (procedure OUT arguments).
  int Bind = -1;
  // A PL/SQL table the client bound: the bind whose elements these are.
  int TableBind = -1;
  // The first word of the declared type (BLOB, CLOB ...).
  std::string Type;
  // A scalar's declared type as written ("VARCHAR2(3)", "PLS_INTEGER"),
  // which each value assigned to it is converted to.
  std::string Declared;
  // A collection type's element type as written ("VARCHAR2(20)").
  std::string ElementType;
};

// Upper-case names (a table's columns), ordered by length first: a name
// looked for is mostly told apart from the others by its length alone.
struct TShortFirst {
  bool operator()(const std::string& A, const std::string& B) const {
    if (A.size() != B.size())
      return A.size() < B.size();
    return std::memcmp(A.data(), B.data(), A.size()) < 0;
  }
};
using TNames = std::set<std::string, TShortFirst>;

struct TScope {
  std::map<std::string, TVariable> Variables;
  TScope* Parent = nullptr;
};

// A reference to something a value can be stored in.
struct TTarget {
  TVariable* Variable = nullptr;
  std::string Field; // of a record, or of an element of records
  int Bind = -1;     // a bind of the block
  bool Element = false;
  TIndex Index; // the element, of a collection
};

const char* const ProgramTable = "oraserver_programs";

// ORA-06550 for the PL/SQL error Pls at byte Offset of Source.
[[noreturn]] void FailAt(const std::string& Source, size_t Offset, const std::string& Pls) {
  const std::string_view Before = std::string_view(Source).substr(0, Offset);
  const size_t LineStart = Before.rfind('\n') + 1; // 0 on the first line
  const size_t Line = 1 + static_cast<size_t>(std::count(Before.begin(), Before.end(), '\n'));
  const size_t Column = 1 + CharacterCount(Before.substr(LineStart));
  ThrowOra(6550,
           "line " + std::to_string(Line) + ", column " + std::to_string(Column) + ":\n" + Pls,
           Source, Before.size());
}

std::string Upper(std::string S) {
  for (char& C : S)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

class TInterpreter {
public:
  TInterpreter(TPlSqlHost& Host, const std::string& Source, std::vector<TPlSqlBind>& Binds)
      : FHost(Host), FSource(Source), FBinds(Binds), FKeptTokens(PlSqlTokens(Source)),
        FTokens(*FKeptTokens), FEnd(FTokens.size() - 4) {}

  void RunBlock() {
    TScope Root;
    // The PL/SQL tables the client bound are collections of the block,
    // named by their binds; their elements go back as the block leaves them.
    for (size_t I = 0; I < FBinds.size(); ++I) {
      if (!FBinds[I].Table)
        continue;
      TVariable& V = Root.Variables[TableBindKey(FBinds[I].Name)];
      V.Collection = 'A';
      V.Initialized = true;
      V.TableBind = static_cast<int>(I);
      for (size_t K = 0; K < FBinds[I].Elements.size(); ++K)
        V.Elements[NumberIndex(static_cast<int64_t>(K + 1))].Value = FBinds[I].Elements[K];
    }
    FP = 0;
    Block(Root);
    if (FP < FEnd)
      Unexpected();
    for (const auto& [Key, V] : Root.Variables)
      if (V.TableBind >= 0)
        TableBack(V);
  }

  // Runs the program at [From, To) of this source (after IS/AS) with its
  // parameters already in Scope; returns the value of RETURN.
  TSqlValue RunProgram(TScope& Scope) {
    try {
      Declarations(Scope);
      Block(Scope, /*Declared=*/true);
    } catch (const EPlSqlReturn& R) {
      FReturnedWhole = R.Whole;
      return R.Value;
    }
    return TSqlValue::Null();
  }

  size_t& Pos() { return FP; }
  const std::vector<TSqlToken>& Tokens() const { return FTokens; }
  // The end of the source's tokens; end-of-file tokens follow it.
  size_t End() const { return FEnd; }

  // Program headers: "(name [IN] [OUT] type [:= default], ...)".
  struct TParameter {
    std::string Name;
    bool In = true, Out = false;
    std::string Type;
    size_t DefaultFrom = 0, DefaultTo = 0;
  };
  std::vector<TParameter> Parameters() {
    std::vector<TParameter> List;
    if (!IsPunct("("))
      return List;
    ++FP;
    while (FP < FEnd && !IsPunct(")")) {
      TParameter P;
      P.Name = Name(FTokens[FP++]);
      if (IsWord("IN")) {
        ++FP;
        if (IsWord("OUT")) {
          P.Out = true;
          ++FP;
        }
      } else if (IsWord("OUT")) {
        P.In = false;
        P.Out = true;
        ++FP;
      }
      if (IsWord("NOCOPY"))
        ++FP;
      const size_t TypeFrom = FP;
      int Depth = 0;
      while (FP < FEnd && !(Depth == 0 &&
                            (IsPunct(",") || IsPunct(")") || IsPunct(":=") || IsWord("DEFAULT")))) {
        if (IsPunct("("))
          ++Depth;
        else if (IsPunct(")"))
          --Depth;
        ++FP;
      }
      P.Type = TypeText(TypeFrom, FP);
      if (IsPunct(":=") || IsWord("DEFAULT")) {
        ++FP;
        P.DefaultFrom = FP;
        SkipExpression({",", ")"});
        P.DefaultTo = FP;
      }
      List.push_back(P);
      if (IsPunct(","))
        ++FP;
    }
    Expect(")");
    return List;
  }

  // The type at tokens [From, To) as written, punctuation without blanks
  // around it: "NUMBER(5,2)", "SCOTT.POINT_T", "REF POINT_T".
  std::string TypeText(size_t From, size_t To) const {
    std::string Type;
    bool Glue = true;
    for (size_t I = From; I < To && I < FEnd; ++I) {
      const TSqlToken& T = FTokens[I];
      const bool Punct = T.Kind == tkPunct;
      Type += (Glue || Punct ? "" : " ") + (Punct || T.Kind == tkNumber ? T.Text : T.Upper);
      Glue = Punct;
    }
    return Type;
  }

  // The element type, as written, of the PL/SQL index-by table type Type
  // (TYPE or PACKAGE.TYPE as a parameter names it, a bare TYPE one of
  // Package); empty when Type names none.
  std::string TableElementType(const std::string& Type, const std::string& Package) {
    const size_t Dot = Type.find('.');
    const std::string Owner = Dot == std::string::npos ? Package : Type.substr(0, Dot);
    const TVariable* T =
        Owner.empty() ? nullptr
                      : PackageType(Owner, Dot == std::string::npos ? Type : Type.substr(Dot + 1));
    return T && T->TypeKind == 'A' ? T->ElementType : std::string();
  }

  // The query of a PL/SQL expression's value: text that is no number is
  // INVALID_NUMBER in SQL, VALUE_ERROR in PL/SQL's own expressions.
  TResultSet ExpressionQuery(const std::string& Sql, const std::vector<TSqlValue>& Values) {
    try {
      return FHost.Query(Sql, Values);
    } catch (const EOraReply& E) {
      if (E.Number() == 1722)
        ThrowOra(6502, "PL/SQL: numeric or value error: character to number conversion error");
      throw;
    }
  }

  TSqlValue Evaluate(size_t From, size_t To, TScope& Scope) {
    std::vector<TSqlValue> Values;
    const std::string Sql = "SELECT " + Substitute(From, To, Scope, Values) + " FROM dual";
    const TResultSet R = ExpressionQuery(Sql, Values);
    if (R.Rows.empty() || R.Rows[0].empty())
      return TSqlValue::Null();
    return R.Rows[0][0];
  }

private:
  // -------------------------------------------------------------------------
  // Tokens

  // True for equal texts; the lengths are compared first, in place (the
  // interpreter holds each token against many keywords, most of another
  // length).
  static bool Same(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size()) == 0;
  }

  // Taken as views: a literal's length is known where it is written, and
  // the lengths are compared first (the interpreter asks these of each
  // token many times).
  bool IsWord(std::string_view W, size_t At) const {
    return At < FEnd && FTokens[At].Kind == tkWord && Same(FTokens[At].Upper, W);
  }
  bool IsWord(std::string_view W) const { return IsWord(W, FP); }
  bool IsPunct(std::string_view P, size_t At) const {
    return At < FEnd && FTokens[At].Kind == tkPunct && Same(FTokens[At].Text, P);
  }
  bool IsPunct(std::string_view P) const { return IsPunct(P, FP); }
  // What token T adds to the depth of parentheses: 1 for "(", -1 for ")".
  static int ParenDepth(const TSqlToken& T) {
    if (T.Kind != tkPunct || T.Text.size() != 1)
      return 0;
    return T.Text[0] == '(' ? 1 : T.Text[0] == ')' ? -1 : 0;
  }

  static std::string Name(const TSqlToken& T) {
    if (T.Kind == tkName)
      return T.Text.substr(1, T.Text.size() - 2);
    return T.Upper;
  }

  [[noreturn]] void Fail(size_t At, const std::string& Pls) const {
    FailAt(FSource, At < FEnd ? FTokens[At].Offset : FSource.size(), Pls);
  }

  [[noreturn]] void Unexpected() const {
    const std::string Symbol = FP < FEnd ? FTokens[FP].Text : std::string("end-of-file");
    Fail(FP, "PLS-00103: Encountered the symbol \"" + Upper(Symbol) +
                 "\" when expecting one of the following");
  }

  void Expect(std::string_view Punct) {
    if (!IsPunct(Punct))
      Unexpected();
    ++FP;
  }

  void ExpectWord(std::string_view Word) {
    if (!IsWord(Word))
      Unexpected();
    ++FP;
  }

  // True when Text is one of List.
  static bool IsAny(std::string_view Text, std::initializer_list<std::string_view> List) {
    for (std::string_view E : List)
      if (Same(Text, E))
        return true;
    return false;
  }

  // Moves past an expression: to the first of Stops at depth 0. Each
  // token's kind is told first: most tokens are words, names and literals,
  // which neither stop an expression nor nest one.
  void SkipExpression(std::initializer_list<std::string_view> Stops,
                      std::initializer_list<std::string_view> StopWords = {}) {
    int Depth = 0;
    size_t K = FP;
    for (; K < FEnd; ++K) {
      const TSqlToken& T = FTokens[K];
      if (T.Kind == tkPunct) {
        if (Depth == 0 && IsAny(T.Text, Stops))
          break;
        Depth += ParenDepth(T);
      } else if (Depth == 0 && T.Kind == tkWord && IsAny(T.Upper, StopWords)) {
        break;
      }
    }
    FP = K;
  }

  // -------------------------------------------------------------------------
  // Names and values

  TVariable* Find(TScope& Scope, const std::string& N) {
    for (TScope* S = &Scope; S; S = S->Parent) {
      const auto It = S->Variables.find(N);
      if (It != S->Variables.end())
        return &It->second;
    }
    return nullptr;
  }

  // A NULL bound as text or bytes is no BLOB argument: Oracle matches the
  // bind by its declared type and finds no conversion for a NULL of it.
  void RefuseNullIntoBlob(size_t Called, size_t From, size_t To, const std::string& ParamType,
                          const std::string& Callee) {
    if (To != From + 1 || FTokens[From].Kind != tkBind || ParamType != "BLOB")
      return;
    const TPlSqlBind& B = FBinds[static_cast<size_t>(FindBind(FTokens[From]))];
    if (!B.Table && B.Value.Kind == TSqlValue::vkNull && B.Declared != TPlSqlBind::TDeclared::Other)
      Fail(Called, "PLS-00306: wrong number or types of arguments in call to '" + Callee + "'");
  }

  int FindBind(const TSqlToken& T) {
    const std::string N = BindName(T);
    for (size_t I = 0; I < FBinds.size(); ++I)
      if (FBinds[I].Name == N)
        return static_cast<int>(I);
    Fail(FP, "PLS-00049: bad bind variable '" + T.Text + "'");
  }

  [[noreturn]] static void Uninitialized() {
    ThrowOra(6531, "Reference to uninitialized collection");
  }

  // The element Index of collection V; Create: made when missing (an
  // assignment to an associative array's element).
  TElement& ElementOf(TVariable& V, const TIndex& Index, bool Create) {
    if (V.Collection != 'A' && !V.Initialized)
      Uninitialized();
    const auto It = V.Elements.find(Index);
    if (It != V.Elements.end())
      return It->second;
    if (V.Collection == 'A' && Create)
      return V.Elements[Index];
    if (V.Collection == 'A')
      throw EOraReply(1403, "ORA-01403: no data found");
    if (Index.Text || Index.Number < 1 ||
        Index.Number > (V.Elements.empty() ? 0 : V.Elements.rbegin()->first.Number))
      ThrowOra(6533, "Subscript beyond count");
    throw EOraReply(1403, "ORA-01403: no data found"); // a deleted element
  }

  TSqlValue Get(const TTarget& T) {
    if (T.Bind >= 0)
      return FBinds[static_cast<size_t>(T.Bind)].Value;
    if (T.Element) {
      const TElement& E = ElementOf(*T.Variable, T.Index, false);
      if (T.Field.empty())
        return E.Value;
      const auto It = E.Fields.find(T.Field);
      return It == E.Fields.end() ? TSqlValue::Null() : It->second;
    }
    if (!T.Field.empty()) {
      const auto It = T.Variable->Fields.find(T.Field);
      return It == T.Variable->Fields.end() ? TSqlValue::Null() : It->second;
    }
    if (T.Variable->Bind >= 0)
      return FBinds[static_cast<size_t>(T.Variable->Bind)].Value;
    return T.Variable->Value;
  }

  void Set(const TTarget& T, const TSqlValue& Given) {
    const TSqlValue V = T.Variable && !T.Element && T.Field.empty() && T.Bind < 0
                            ? Constrained(*T.Variable, Given)
                            : Given;
    if (T.Bind >= 0) {
      FBinds[static_cast<size_t>(T.Bind)].Value = V;
      FBinds[static_cast<size_t>(T.Bind)].Written = true;
    } else if (T.Element) {
      TElement& E = ElementOf(*T.Variable, T.Index, true);
      (T.Field.empty() ? E.Value : E.Fields[T.Field]) = V;
      MarkWritten(*T.Variable);
    } else if (!T.Field.empty()) {
      T.Variable->Fields[T.Field] = V;
    } else {
      T.Variable->Value = V;
    }
  }

  // Value as the declared type of variable V keeps it, as Oracle assigns:
  // VARCHAR2(n) text of at most n bytes (n characters with CHAR), CHAR(n)
  // padded with blanks, a number rounded to its scale and PLS_INTEGER's
  // kin to an integer in their range; what does not fit is ORA-06502
  // (PLS_INTEGER's overflow ORA-01426), text that is no number ORA-06502.
  TSqlValue Constrained(const TVariable& V, const TSqlValue& Value) {
    if (V.Declared.empty() || Value.IsNull() || Value.Kind == TSqlValue::vkBlob)
      return Value;
    const std::string Base = V.Declared.substr(0, V.Declared.find('('));
    static const char* const Integers[] = {"PLS_INTEGER", "BINARY_INTEGER", "SIMPLE_INTEGER",
                                           "NATURAL",     "NATURALN",       "POSITIVE",
                                           "POSITIVEN",   "SIGNTYPE"};
    const bool PlsInteger =
        std::find_if(std::begin(Integers), std::end(Integers),
                     [&](const char* N) { return Base == N; }) != std::end(Integers);
    char Kind = 0;
    long P = -1, S = 0;
    if (PlsInteger) {
      Kind = 'N';
      P = 38;
    } else if (!ColumnConversion(V.Declared, Kind, P, S)) {
      return Value;
    }
    const bool Number = Value.Kind == TSqlValue::vkInteger || Value.Kind == TSqlValue::vkDecimal ||
                        Value.Kind == TSqlValue::vkReal;
    if (Kind == 'N') {
      TSqlValue R = Value;
      // An integer within the precision, any number without one, is kept.
      const auto Digits = [](int64_t I) {
        long D = 1;
        for (; I >= 10 || I <= -10; I /= 10)
          ++D;
        return D;
      };
      const bool Kept = (Number && P < 0) || (Value.Kind == TSqlValue::vkInteger &&
                                              (PlsInteger || Digits(Value.Int) <= P - S));
      if (!Kept) {
        try {
          const TResultSet Q = FHost.Query("SELECT oracolumn(:p1, 'N', " + std::to_string(P) +
                                               ", " + std::to_string(S) + ") FROM dual",
                                           {Value});
          R = Q.Rows.empty() || Q.Rows[0].empty() ? Value : Q.Rows[0][0];
        } catch (const EOraReply& E) {
          if (E.Number() == 1438)
            ThrowOra(6502, "PL/SQL: numeric or value error: number precision too large");
          if (E.Number() == 1722)
            ThrowOra(6502, "PL/SQL: numeric or value error: character to number conversion error");
          throw;
        }
      }
      if (PlsInteger) {
        const bool Fits =
            R.Kind == TSqlValue::vkInteger && R.Int >= -2147483648LL && R.Int <= 2147483647LL;
        if (!Fits)
          ThrowOra(1426, "numeric overflow");
        if ((Base == "NATURAL" || Base == "NATURALN") && R.Int < 0)
          ThrowOra(6502, "PL/SQL: numeric or value error");
        if ((Base == "POSITIVE" || Base == "POSITIVEN") && R.Int < 1)
          ThrowOra(6502, "PL/SQL: numeric or value error");
        if (Base == "SIGNTYPE" && (R.Int < -1 || R.Int > 1))
          ThrowOra(6502, "PL/SQL: numeric or value error");
      }
      return R;
    }
    if (Kind != 'S' && Kind != 'C')
      return Value;
    // Text: a number or an interval as Oracle writes it; its length in
    // bytes, or in characters for national text and (n CHAR).
    std::string Text = Number ? Value.AsText() : Value.Bytes;
    if (!Number)
      IntervalText(Value.Bytes, Text);
    const bool Chars = V.Declared.find(" CHAR)") != std::string::npos || Base[0] == 'N';
    const long N = static_cast<long>(Chars ? CharacterCount(Text) : Text.size());
    const size_t Open = V.Declared.find('(');
    const long Max = Kind == 'C' ? P
                     : Open == std::string::npos
                         ? -1L
                         : std::strtol(V.Declared.c_str() + Open + 1, nullptr, 10);
    if (Max >= 0 && N > Max)
      ThrowOra(6502, "PL/SQL: numeric or value error: character string buffer too small");
    if (Kind == 'C' && N < Max)
      Text.append(static_cast<size_t>(Max - N), ' ');
    return Text.empty() ? TSqlValue::Null() : TSqlValue::Text(std::move(Text));
  }

  // The name a bound PL/SQL table goes by among the block's variables: no
  // name of the source can be it.
  static std::string TableBindKey(const std::string& BindName) { return ":" + BindName; }

  static TIndex NumberIndex(int64_t N) {
    TIndex I;
    I.Number = N;
    return I;
  }

  // The collection of the bind at token At when it is a bound PL/SQL table;
  // nullptr for any other token.
  TVariable* TableBind(TScope& Scope, size_t At) {
    if (At >= FEnd || FTokens[At].Kind != tkBind)
      return nullptr;
    return Find(Scope, TableBindKey(BindName(FTokens[At])));
  }

  // A bound PL/SQL table changed: its elements go back to the client.
  void MarkWritten(const TVariable& V) {
    if (V.TableBind >= 0)
      FBinds[static_cast<size_t>(V.TableBind)].Written = true;
  }

  // The elements of bound table V into its bind, from index 1 on (a gap is
  // NULL); an index the client's array cannot hold is ORA-06513.
  void TableBack(const TVariable& V) {
    TPlSqlBind& B = FBinds[static_cast<size_t>(V.TableBind)];
    std::vector<TSqlValue> Elements;
    for (const auto& [Index, E] : V.Elements) {
      if (Index.Text || Index.Number < 1 || Index.Number > static_cast<int64_t>(B.MaxElements))
        ThrowOra(6513, "PL/SQL: index for PL/SQL table out of range for host language array");
      Elements.resize(static_cast<size_t>(Index.Number), TSqlValue::Null());
      Elements.back() = E.Value;
    }
    B.Elements = std::move(Elements);
  }

  // The index an expression at [From, To) gives: a number, or text for an
  // associative array indexed by VARCHAR2.
  TIndex IndexOf(const TVariable& V, size_t From, size_t To, TScope& Scope) {
    const TSqlValue K = Evaluate(From, To, Scope);
    if (K.IsNull())
      ThrowOra(6502, "PL/SQL: numeric or value error: NULL index table key value");
    TIndex I;
    if (V.Collection == 'A' && K.Kind == TSqlValue::vkText) {
      char* End = nullptr;
      I.Number = std::strtoll(K.Bytes.c_str(), &End, 10);
      if (*End != '\0' || K.Bytes.empty()) {
        I.Text = true;
        I.String = K.Bytes;
      }
      return I;
    }
    I.Number = K.Kind == TSqlValue::vkInteger
                   ? K.Int
                   : std::llround(std::strtod(K.AsText().c_str(), nullptr));
    return I;
  }

  // The ")" that closes the "(" at Open.
  size_t CloseOf(size_t Open) const {
    int Depth = 0;
    for (size_t K = Open; K < FEnd; ++K) {
      Depth += ParenDepth(FTokens[K]);
      if (Depth == 0)
        return K;
    }
    Fail(Open, "PLS-00103: Encountered the symbol \"end-of-file\"");
  }

  // A target at FP: :bind, name, record.field, collection(index) or
  // collection(index).field; moves past it.
  TTarget Target(TScope& Scope) {
    TTarget T;
    if (FP < FEnd && FTokens[FP].Kind == tkBind) {
      T.Variable = TableBind(Scope, FP);
      if (!T.Variable) {
        T.Bind = FindBind(FTokens[FP++]);
        return T;
      }
    } else {
      if (FP >= FEnd || (FTokens[FP].Kind != tkWord && FTokens[FP].Kind != tkName))
        Unexpected();
      const std::string N = Name(FTokens[FP]);
      T.Variable = Find(Scope, N);
      if (!T.Variable)
        Fail(FP, "PLS-00201: identifier '" + N + "' must be declared");
    }
    ++FP;
    if (T.Variable->Collection && IsPunct("(")) {
      const size_t Close = CloseOf(FP);
      T.Element = true;
      T.Index = IndexOf(*T.Variable, FP + 1, Close, Scope);
      FP = Close + 1;
      if (IsPunct(".")) {
        ++FP;
        T.Field = Name(FTokens[FP++]);
      }
    } else if (T.Variable->Record && IsPunct(".")) {
      ++FP;
      T.Field = Name(FTokens[FP++]);
    } else if (T.Variable->Bind >= 0) {
      T.Bind = T.Variable->Bind;
      T.Variable = nullptr;
    }
    return T;
  }

  // A collection method in an expression: COUNT, FIRST, LAST, LIMIT,
  // EXISTS(i), NEXT(i), PRIOR(i) of V, its name at At; End is set past it.
  TSqlValue Method(TVariable& V, size_t At, size_t& End, TScope& Scope) {
    const std::string M = Upper(FTokens[At + 2].Text);
    End = At + 3;
    if (M == "EXISTS" || M == "NEXT" || M == "PRIOR") {
      if (!IsPunct("(", End))
        Unexpected();
      const size_t Close = CloseOf(End);
      const TIndex I = IndexOf(V, End + 1, Close, Scope);
      End = Close + 1;
      if (M == "EXISTS")
        return TSqlValue::Integer(V.Elements.count(I) ? 1 : 0);
      if (V.Collection != 'A' && !V.Initialized)
        Uninitialized();
      const auto It = M == "NEXT" ? V.Elements.upper_bound(I) : V.Elements.lower_bound(I);
      if (M == "NEXT")
        return It == V.Elements.end() ? TSqlValue::Null() : IndexValue(It->first);
      return It == V.Elements.begin() ? TSqlValue::Null() : IndexValue(std::prev(It)->first);
    }
    if (V.Collection != 'A' && !V.Initialized && M != "LIMIT")
      Uninitialized();
    if (M == "COUNT")
      return TSqlValue::Integer(static_cast<int64_t>(V.Elements.size()));
    if (M == "FIRST")
      return V.Elements.empty() ? TSqlValue::Null() : IndexValue(V.Elements.begin()->first);
    if (M == "LAST")
      return V.Elements.empty() ? TSqlValue::Null() : IndexValue(V.Elements.rbegin()->first);
    if (M == "LIMIT")
      return V.Collection == 'V' ? TSqlValue::Integer(V.Limit) : TSqlValue::Null();
    Fail(At + 2, "PLS-00302: component '" + M + "' must be declared");
  }

  static TSqlValue IndexValue(const TIndex& I) {
    return I.Text ? TSqlValue::Text(I.String) : TSqlValue::Integer(I.Number);
  }

  // The text of tokens [From, To) as Oracle SQL with the block's names as
  // binds :p1, :p2 ... (their values appended to Values), calls of stored
  // functions by their results, and SQL%ROWCOUNT, SQLCODE and SQLERRM by
  // their values.
  // Names are resolved as in the statement at [StatementFrom, StatementTo)
  // (by default [From, To)).
  std::string Substitute(size_t From, size_t To, TScope& Scope, std::vector<TSqlValue>& Values,
                         size_t StatementFrom = std::string::npos,
                         size_t StatementTo = std::string::npos) {
    std::string Out;
    Substitute(Out, From, To, Scope, Values, StatementFrom, StatementTo);
    return Out;
  }
  // The same into Out (emptied first), whose room is used again.
  void Substitute(std::string& Out, size_t From, size_t To, TScope& Scope,
                  std::vector<TSqlValue>& Values, size_t StatementFrom = std::string::npos,
                  size_t StatementTo = std::string::npos) {
    if (StatementFrom == std::string::npos) {
      StatementFrom = From;
      StatementTo = To;
    }
    Out.clear();
    if (From < To && From < FEnd)
      Out.reserve(FTokens[std::min(To, FEnd) - 1].Offset - FTokens[From].Offset + 64);
    // The tokens that stand as written are copied from the source in runs,
    // the blanks between them with them: one append per run, when a token
    // replaced or the end is reached. Out holds the source up to Copied;
    // the token read is at Previous, from offset At of the source.
    size_t Previous = std::string::npos;
    size_t Copied = From < To && From < FEnd ? FTokens[From].Offset : 0, At = Copied;
    bool Replaced = false; // the tokens up to Previous were replaced
    auto TokenEnd = [&](size_t I) { return FTokens[I].Offset + FTokens[I].Text.size(); };
    auto Replace = [&](std::string_view Text) {
      Out.append(FSource, Copied, At - Copied).append(Text);
      Replaced = true;
    };
    // The bind of value V, its marker written in place.
    auto Bind = [&](TSqlValue V) {
      Values.push_back(std::move(V));
      char Marker[32] = " :p";
      char* End = std::to_chars(Marker + 3, Marker + sizeof Marker - 1, Values.size()).ptr;
      *End++ = ' ';
      Replace(std::string_view(Marker, static_cast<size_t>(End - Marker)));
    };
    // An element, an element's field, or a method's value of collection
    // V named at token I, which moves to its last token.
    auto CollectionItem = [&](TVariable& V, size_t& I) {
      size_t End = I + 1;
      TSqlValue R;
      if (IsPunct("(", I + 1)) {
        const size_t Close = CloseOf(I + 1);
        TTarget E;
        E.Variable = &V;
        E.Element = true;
        E.Index = IndexOf(V, I + 2, Close, Scope);
        End = Close + 1;
        if (IsPunct(".", End) && End + 1 < To) {
          E.Field = Name(FTokens[End + 1]);
          End += 2;
        }
        R = Get(E);
      } else if (IsPunct(".", I + 1) && I + 2 < To) {
        R = Method(V, I, End, Scope);
      } else {
        Fail(I, "PLS-00382: expression is of wrong type");
      }
      Bind(R);
      I = End - 1;
      Previous = I;
    };
    for (size_t I = From; I < To && I < FEnd; ++I) {
      const TSqlToken& T = FTokens[I];
      if (Replaced) {
        Copied = TokenEnd(Previous);
        Replaced = false;
      }
      Previous = I;
      At = T.Offset;
      // A name after a dot is a field or a member, never looked up alone.
      const bool AfterDot =
          (T.Kind == tkWord || T.Kind == tkName) && I > From && IsPunct(".", I - 1);
      if ((T.Kind == tkNumber || T.Kind == tkString) &&
          std::binary_search(FLiterals.begin(), FLiterals.end(), I)) {
        // A bindable number is all digits (up to 18).
        int64_t Integer = 0;
        if (T.Kind == tkNumber)
          std::from_chars(T.Text.data(), T.Text.data() + T.Text.size(), Integer);
        Bind(T.Kind == tkNumber ? TSqlValue::Integer(Integer)
                                : TSqlValue::Text(StringLiteralText(T.Text)));
        continue;
      }
      if (T.Kind == tkBind) {
        if (TVariable* V = TableBind(Scope, I)) {
          CollectionItem(*V, I);
          continue;
        }
        const size_t Keep = FP;
        FP = I;
        Bind(FBinds[static_cast<size_t>(FindBind(T))].Value);
        FP = Keep;
        continue;
      }
      // A word Oracle reserves names no column, variable or function: it
      // stands as written, spared the look-ups below (a block of many DML
      // statements has several in each).
      if (T.Kind == tkWord && !AfterDot && IsReservedWord(T.Upper))
        continue;
      if ((T.Kind == tkWord || T.Kind == tkName) && !AfterDot) {
        // A word is its upper case as it stands: only a quoted name is made.
        std::string Quoted;
        const std::string& N = T.Kind == tkWord ? T.Upper : (Quoted = Name(T));
        if (Same(N, "SQL") && IsPunct("%", I + 1) && I + 2 < To &&
            Same(FTokens[I + 2].Upper, "BULK_ROWCOUNT") && IsPunct("(", I + 3)) {
          // SQL%BULK_ROWCOUNT(i): the rows iteration i of the last FORALL changed.
          const size_t Close = CloseOf(I + 3);
          const int64_t K =
              std::strtoll(Evaluate(I + 4, Close, Scope).AsText().c_str(), nullptr, 10);
          const auto It = FBulkRowCounts.find(K);
          if (It == FBulkRowCounts.end())
            throw EOraReply(1403, "ORA-01403: no data found");
          Bind(TSqlValue::Integer(It->second));
          I = Close;
          Previous = I;
          continue;
        }
        if (Same(N, "SQL") && IsPunct("%", I + 1) && I + 2 < To) {
          const std::string Attr = FTokens[I + 2].Upper;
          TSqlValue Value = Attr == "ROWCOUNT" ? TSqlValue::Integer(FRowCount)
                            : Attr == "FOUND"  ? TSqlValue::Integer(FRowCount > 0)
                                               : TSqlValue::Integer(FRowCount == 0);
          // FOUND and NOTFOUND are BOOLEANs: SQLite's own 1 or 0, as a
          // BOOLEAN variable is bound.
          Value.IsRaw = Attr != "ROWCOUNT";
          Bind(std::move(Value));
          I += 2;
          Previous = I;
          continue;
        }
        if (Same(N, "SQLCODE") || Same(N, "SQLERRM")) {
          // A user-defined exception not bound to a number is error 1.
          const bool User = FLastError.Message.rfind(UserExceptionPrefix, 0) == 0;
          Bind(Same(N, "SQLCODE")
                   ? TSqlValue::Integer(User ? 1 : -FLastError.Number)
                   : TSqlValue::Text(User ? "User-Defined Exception" : FLastError.Message));
          continue;
        }
        if (Same(N, "TRUE") || Same(N, "FALSE")) {
          Replace(Same(N, "TRUE") ? "(1 = 1)" : "(1 = 0)");
          continue;
        }
        // In SQL a column of the statement's tables wins over a variable or
        // parameter of the same name (PL/SQL Language Reference, "Name
        // Resolution"), as do the columns an INSERT names.
        const bool Paren = IsPunct("(", I + 1), Dot = IsPunct(".", I + 1);
        const bool Call = Paren || Dot;
        if (!Call && IsColumn(N, I, StatementFrom, StatementTo))
          continue;
        if (TVariable* V = Find(Scope, N)) {
          if (V->Collection) {
            CollectionItem(*V, I);
            continue;
          }
          if (V->Record && Dot && I + 2 < To) {
            const auto It = V->Fields.find(Name(FTokens[I + 2]));
            Bind(It == V->Fields.end() ? TSqlValue::Null() : It->second);
            I += 2;
            Previous = I;
            continue;
          }
          if (!V->Record && !V->Cursor) {
            TSqlValue Value = V->Bind >= 0 ? FBinds[static_cast<size_t>(V->Bind)].Value : V->Value;
            // A BOOLEAN is SQLite's own 1 or 0, which its conditions test
            // (a NUMBER is the server's, see ValueMark).
            Value.IsRaw =
                Value.IsRaw || (V->Type == "BOOLEAN" && Value.Kind == TSqlValue::vkInteger);
            Bind(Value);
            continue;
          }
        }
        if (Dot && I + 2 < To && IsSignalCall(N + "." + Name(FTokens[I + 2]))) {
          size_t End = I + 3;
          Bind(SignalCall(N + "." + Name(FTokens[I + 2]), I, I + 3, End, Scope));
          I = End - 1;
          Previous = I;
          continue;
        }
        // PACKAGE.FUNCTION(...), or without arguments PACKAGE.FUNCTION.
        if (Dot && I + 2 < To &&
            (IsPunct("(", I + 3) ||
             (!IsPunct(".", I + 3) && IsStoredFunction(N + "." + Name(FTokens[I + 2]))))) {
          const std::string Full = N + "." + Name(FTokens[I + 2]);
          std::string Kind, Source;
          if (LoadProgram(Full, Kind, Source) && Kind == "FUNCTION") {
            size_t End = I + 3;
            const TSqlValue R = CallProgram(Full, Source, I + 3, End, Scope);
            TakeWholeResult(I);
            Bind(R);
            I = End - 1;
            Previous = I;
            continue;
          }
        }
        // A stored function, called with arguments or, when it takes none,
        // without parentheses.
        if (Paren || (!Call && IsStoredFunction(N))) {
          std::string Kind, Source;
          if (LoadProgram(N, Kind, Source) && Kind == "FUNCTION") {
            size_t End = I + 1;
            const TSqlValue R = CallProgram(N, Source, I + 1, End, Scope);
            TakeWholeResult(I);
            Bind(R);
            I = End - 1;
            Previous = I;
            continue;
          }
        }
      }
    }
    if (Previous != std::string::npos && !Replaced)
      Out.append(FSource, Copied, TokenEnd(Previous) - Copied);
  }

  // True when name N at token At of the SQL at [From, To) is a column: of a
  // table the statement reads or changes (FROM, JOIN, UPDATE), or, in the
  // column list of an INSERT, of its table. The tables' columns are looked
  // up once per statement.
  bool IsColumn(const std::string& N, size_t At, size_t From, size_t To) {
    if (FColumnsFor != std::make_pair(From, To)) {
      FColumnsFor = {From, To};
      FColumns.clear();
      FInsertColumns.clear();
      FListFrom = FListTo = 0;
      auto Columns = [&](size_t& K, std::vector<const TNames*>& Into) {
        if (K >= To || (FTokens[K].Kind != tkWord && FTokens[K].Kind != tkName))
          return false;
        std::string Table = Name(FTokens[K++]);
        if (IsPunct(".", K) && K + 1 < To) {
          Table = Name(FTokens[K + 1]);
          K += 2;
        }
        Into.push_back(&TableColumnNames(Table));
        return true;
      };
      for (size_t K = From; K < To; ++K) {
        if (FTokens[K].Kind != tkWord)
          continue;
        if (IsWord("INSERT", K) && IsWord("INTO", K + 1)) {
          K += 2;
          if (Columns(K, FInsertColumns) && IsPunct("(", K) && !IsWord("SELECT", K + 1)) {
            FListFrom = K;
            for (int Depth = 0; K < To; ++K) {
              Depth += IsPunct("(", K) ? 1 : IsPunct(")", K) ? -1 : 0;
              if (Depth == 0)
                break;
            }
            FListTo = K;
          }
        } else if (IsWord("FROM", K) || IsWord("JOIN", K) || IsWord("UPDATE", K)) {
          const bool List = IsWord("FROM", K);
          ++K;
          while (Columns(K, FColumns)) {
            // An alias, then another table of the list.
            if (K < To && FTokens[K].Kind == tkWord && !IsWord("WHERE", K) && !IsWord("SET", K) &&
                !IsWord("JOIN", K) && !IsWord("ON", K) && !IsWord("GROUP", K) &&
                !IsWord("ORDER", K) && !IsWord("CONNECT", K) && !IsWord("START", K) &&
                !IsWord("UNION", K) && !IsWord("MINUS", K) && !IsWord("INTERSECT", K) &&
                !IsWord("INNER", K) && !IsWord("LEFT", K) && !IsWord("RIGHT", K) &&
                !IsWord("FULL", K) && !IsWord("CROSS", K) && !IsWord("HAVING", K) &&
                !IsWord("RETURNING", K) && !IsWord("RETURN", K))
              ++K;
            if (!List || !IsPunct(",", K))
              break;
            ++K;
          }
          --K;
        }
      }
    }
    const auto& Tables = At > FListFrom && At < FListTo ? FInsertColumns : FColumns;
    return std::any_of(Tables.begin(), Tables.end(),
                       [&](const TNames* Names) { return Names->count(N) > 0; });
  }

  // The upper-case names of Table's columns, read once per run of the
  // interpreter (until it runs DDL): a block's statements look them up
  // again and again.
  const TNames& TableColumnNames(const std::string& Table) {
    const auto It = FTableColumns.find(Table);
    if (It != FTableColumns.end())
      return It->second;
    TNames& Names = FTableColumns[Table];
    for (const auto& Row :
         FHost.Query("SELECT name FROM pragma_table_info(:p1)", {TSqlValue::Text(Table)}).Rows)
      Names.insert(Upper(Row[0].AsText()));
    return Names;
  }

  // True when N names a stored function (all of them read once).
  bool IsStoredFunction(const std::string& N) {
    if (!FFunctionsRead) {
      FFunctionsRead = true;
      for (const auto& Row :
           FHost
               .Query("SELECT name FROM " + std::string(ProgramTable) + " WHERE kind = 'FUNCTION'",
                      {})
               .Rows)
        FFunctionNames.insert(Row[0].AsText());
    }
    return FFunctionNames.count(N) > 0 ||
           (!FPackage.empty() && FFunctionNames.count(FPackage + "." + N) > 0);
  }

  bool Condition(size_t From, size_t To, TScope& Scope) {
    std::vector<TSqlValue> Values;
    const std::string Sql =
        "SELECT CASE WHEN " + Substitute(From, To, Scope, Values) + " THEN 1 ELSE 0 END FROM dual";
    const TResultSet R = ExpressionQuery(Sql, Values);
    return !R.Rows.empty() && !R.Rows[0].empty() && R.Rows[0][0].Kind == TSqlValue::vkInteger &&
           R.Rows[0][0].Int == 1;
  }

  // -------------------------------------------------------------------------
  // Programs

  bool LoadProgram(const std::string& N, std::string& Kind, std::string& Source) {
    const auto It = FPrograms.find(N);
    if (It != FPrograms.end()) {
      Kind = It->second.first;
      Source = It->second.second;
      return !Kind.empty();
    }
    TResultSet R =
        FHost.Query("SELECT kind, source FROM " + std::string(ProgramTable) + " WHERE name = :p1",
                    {TSqlValue::Text(N)});
    // Inside a package its members call each other by their own names.
    if (R.Rows.empty() && !FPackage.empty() && N.find('.') == std::string::npos)
      R = FHost.Query("SELECT kind, source FROM " + std::string(ProgramTable) + " WHERE name = :p1",
                      {TSqlValue::Text(FPackage + "." + N)});
    // A synonym of a program (of the schema or public) stands for it.
    if (R.Rows.empty() && N.find('.') == std::string::npos) {
      const TResultSet Target =
          FHost.Query("SELECT table_name FROM main.oraserver_synonyms WHERE synonym_name = :p1 "
                      "AND db_link IS NULL",
                      {TSqlValue::Text(N)});
      if (!Target.Rows.empty() && !Target.Rows[0].empty() && !Target.Rows[0][0].IsNull())
        R = FHost.Query("SELECT kind, source FROM " + std::string(ProgramTable) +
                            " WHERE name = :p1",
                        {Target.Rows[0][0]});
    }
    if (R.Rows.empty()) {
      FPrograms[N] = {};
      return false;
    }
    if (R.Rows[0].size() < 2) {
      FPrograms[N] = {};
      return false;
    }
    Kind = R.Rows[0][0].AsText();
    Source = R.Rows[0][1].AsText();
    FPrograms[N] = {Kind, Source};
    return true;
  }

  // The parameters of a program's source: after PROCEDURE|FUNCTION name,
  // where Pos is left.
  std::vector<TParameter> SkipToParameters() {
    FP = 0;
    while (FP < FEnd && FTokens[FP].Upper != "PROCEDURE" && FTokens[FP].Upper != "FUNCTION")
      ++FP;
    FP += 2;
    return Parameters();
  }
  std::vector<TParameter> HeaderParameters(const std::string& Source) {
    TInterpreter Header(FHost, Source, FBinds);
    return Header.SkipToParameters();
  }

  // Calls program N whose arguments start at the "(" at Open (or none);
  // End is set past the closing parenthesis.
  TSqlValue CallProgram(const std::string& N, const std::string& Source, size_t Open, size_t& End,
                        TScope& Scope) {
    // Its arguments take no whole collection result; the assignment that
    // wants one is the caller's.
    struct TRestore {
      bool& Flag;
      bool Was;
      ~TRestore() { Flag = Was; }
    } Restore{FWholeWanted, FWholeWanted};
    FWholeWanted = false;
    // Where a wrong call is reported: the start of the called name.
    size_t Called = Open - 1;
    while (Called >= 2 && IsPunct(".", Called - 1))
      Called -= 2;
    // The arguments: expressions, named (p => e) or positional.
    struct TArgument {
      std::string Name;
      size_t From = 0, To = 0;
    };
    std::vector<TArgument> Arguments;
    const size_t Keep = FP;
    FP = Open;
    if (IsPunct("(")) {
      ++FP;
      while (FP < FEnd && !IsPunct(")")) {
        TArgument A;
        if (IsPunct("=", FP + 1) && IsPunct(">", FP + 2)) {
          A.Name = Name(FTokens[FP]);
          FP += 3;
        }
        A.From = FP;
        SkipExpression({",", ")"});
        A.To = FP;
        Arguments.push_back(A);
        if (IsPunct(","))
          ++FP;
      }
      Expect(")");
    }
    End = FP;
    FP = Keep;

    // An overloaded member (its further overloads kept as N:2, N:3 ...):
    // the first overload with as many parameters as arguments are given,
    // else the first that takes them all.
    std::string Chosen = Source;
    std::vector<std::string> Overloads{Source};
    for (int K = 2;; ++K) {
      std::string Kind, Text;
      if (!LoadProgram(N + ":" + std::to_string(K), Kind, Text))
        break;
      Overloads.push_back(Text);
    }
    if (Overloads.size() > 1) {
      size_t Best = Overloads.size();
      for (size_t K = 0; K < Overloads.size(); ++K) {
        const size_t Count = HeaderParameters(Overloads[K]).size();
        if (Count == Arguments.size()) {
          Best = K;
          break;
        }
        if (Count > Arguments.size() && Best == Overloads.size())
          Best = K;
      }
      if (Best < Overloads.size())
        Chosen = Overloads[Best];
    }
    TInterpreter Callee(FHost, Chosen, FBinds);
    Callee.FPrograms = FPrograms;
    Callee.FPackage = N.find('.') != std::string::npos ? N.substr(0, N.find('.')) : FPackage;
    size_t& P = Callee.Pos();
    const std::vector<TParameter> Parameters = Callee.SkipToParameters();
    if (Callee.IsWord("RETURN")) {
      ++P;
      while (P < Callee.End() && !Callee.IsWord("IS") && !Callee.IsWord("AS"))
        ++P;
    }
    if (!Callee.IsWord("IS") && !Callee.IsWord("AS"))
      Callee.Unexpected();
    ++P;
    TScope Inner;
    std::vector<std::pair<TTarget, std::string>> Outs;      // caller's targets of OUT parameters
    std::vector<std::pair<TVariable*, std::string>> Wholes; // caller's collections of OUT ones
    for (size_t I = 0; I < Parameters.size(); ++I) {
      const TParameter& Param = Parameters[I];
      const TArgument* A = nullptr;
      for (size_t K = 0; K < Arguments.size(); ++K)
        if ((Arguments[K].Name.empty() && K == I) || Arguments[K].Name == Param.Name)
          A = &Arguments[K];
      TVariable V;
      V.Type = Param.Type.substr(0, Param.Type.find_first_of(" (%"));
      // A collection or record goes whole, copied in and (OUT) back; a
      // constructor as a new collection.
      TVariable Made;
      TVariable* Whole = nullptr;
      if (A && A->To == A->From + 1 &&
          (FTokens[A->From].Kind == tkWord || FTokens[A->From].Kind == tkName))
        Whole = Find(Scope, Name(FTokens[A->From]));
      else if (A && A->To == A->From + 1)
        Whole = TableBind(Scope, A->From);
      if (Whole && !Whole->Collection && !Whole->Record)
        Whole = nullptr;
      if (Whole) {
        V = *Whole;
        V.Bind = -1;
        V.TableBind = -1;
        // An OUT collection starts empty (a nested table or VARRAY NULL).
        if (Param.Out && !Param.In && V.Collection) {
          V.Elements.clear();
          V.Initialized = V.Collection == 'A';
        }
        if (Param.Out)
          Wholes.push_back({Whole, Param.Name});
      } else if (A && !Param.Out && Construct(A->From, A->To, Scope, Made)) {
        V = Made;
      } else if (A) {
        if (Param.Out) {
          const size_t Save = FP;
          FP = A->From;
          const TTarget T = Target(Scope);
          if (FP != A->To)
            Fail(A->From, "PLS-00363: expression cannot be used as an assignment target");
          FP = Save;
          if (Param.In)
            V.Value = Get(T);
          Outs.push_back({T, Param.Name});
        } else {
          RefuseNullIntoBlob(Called, A->From, A->To, V.Type, N);
          V.Value = Evaluate(A->From, A->To, Scope);
        }
      } else if (Param.DefaultTo > Param.DefaultFrom) {
        V.Value = Callee.Evaluate(Param.DefaultFrom, Param.DefaultTo, Inner);
      } else {
        Fail(Called, "PLS-00306: wrong number or types of arguments in call to '" + N + "'");
      }
      Inner.Variables[Param.Name] = V;
    }
    if (Arguments.size() > Parameters.size())
      Fail(Called, "PLS-00306: wrong number or types of arguments in call to '" + N + "'");
    const TSqlValue Result = Callee.RunProgram(Inner);
    FCalledWhole = Callee.FReturnedWhole;
    for (const auto& [T, ParamName] : Outs)
      Set(T, Inner.Variables[ParamName].Value);
    for (const auto& [W, ParamName] : Wholes) {
      const int Bind = W->Bind, Table = W->TableBind;
      *W = Inner.Variables[ParamName];
      W->Bind = Bind;
      W->TableBind = Table;
      MarkWritten(*W);
    }
    FRowCount = Callee.FRowCount;
    return Result;
  }

  // -------------------------------------------------------------------------
  // Blocks and statements

  void Declarations(TScope& Scope) {
    while (FP < FEnd && !IsWord("BEGIN")) {
      if (IsWord("PRAGMA") && IsWord("EXCEPTION_INIT", FP + 1)) {
        // PRAGMA EXCEPTION_INIT(name, -code): the exception stands for
        // ORA-code (code 100 for ORA-01403).
        const size_t At = FP;
        FP += 2;
        Expect("(");
        const std::string N = Name(FTokens[FP++]);
        Expect(",");
        const size_t From = FP;
        SkipExpression({")"});
        const int64_t Code = std::strtoll(Evaluate(From, FP, Scope).AsText().c_str(), nullptr, 10);
        Expect(")");
        Expect(";");
        TVariable* V = Find(Scope, N);
        if (!V || !V->Exception)
          Fail(At, "PLS-00109: unknown exception name '" + N + "' in PRAGMA EXCEPTION_INIT");
        if (Code >= 0 && Code != 100)
          Fail(At, "PLS-00701: illegal ORACLE error number " + std::to_string(Code) +
                       " for PRAGMA EXCEPTION_INIT");
        V->Exception = Code == 100 ? 1403 : static_cast<int>(-Code);
        V->Bound = true;
        continue;
      }
      if (IsWord("PRAGMA")) {
        SkipExpression({";"});
        Expect(";");
        continue;
      }
      if (IsWord("CURSOR")) {
        ++FP;
        TVariable C;
        C.Cursor = true;
        const std::string N = Name(FTokens[FP++]);
        ExpectWord("IS");
        C.CursorFrom = FP;
        SkipExpression({";"});
        C.CursorTo = FP;
        Expect(";");
        Scope.Variables[N] = C;
        continue;
      }
      if (IsWord("TYPE")) {
        DeclareType(Scope);
        continue;
      }
      if (IsWord("PROCEDURE") || IsWord("FUNCTION"))
        Fail(FP, "PLS-00103: Encountered the symbol \"" + FTokens[FP].Upper +
                     "\": the test server's PL/SQL has no local subprograms");
      if (FP >= FEnd || (FTokens[FP].Kind != tkWord && FTokens[FP].Kind != tkName))
        Unexpected();
      const std::string N = Name(FTokens[FP++]);
      TVariable V;
      if (IsWord("EXCEPTION")) {
        ++FP;
        V.Exception = 6510;
        Expect(";");
        Scope.Variables[N] = V;
        continue;
      }
      if (IsWord("CONSTANT"))
        ++FP;
      const size_t TypeFrom = FP;
      SkipExpression({";", ":="}, {"DEFAULT", "NOT"});
      DeclareOfType(V, TypeFrom, FP, Scope);
      if (!V.Record && !V.Collection)
        V.Declared = AnchoredType(TypeFrom, FP, Scope);
      if (IsWord("NOT")) // NOT NULL
        SkipExpression({";", ":="}, {"DEFAULT"});
      if (IsPunct(":=") || IsWord("DEFAULT")) {
        ++FP;
        const size_t From = FP;
        SkipExpression({";"});
        AssignWhole(V, From, FP, Scope);
      }
      Expect(";");
      Scope.Variables[N] = V;
    }
  }

  // TYPE name IS TABLE OF t [INDEX BY ...] | VARRAY(n) OF t | RECORD (...)
  // | REF CURSOR ...;
  void DeclareType(TScope& Scope) {
    const size_t At = FP++;
    const std::string N = Name(FTokens[FP++]);
    if (!IsWord("IS") && !IsWord("AS"))
      Unexpected();
    ++FP;
    TVariable T;
    if (IsWord("RECORD")) {
      ++FP;
      Expect("(");
      while (FP < FEnd && !IsPunct(")")) {
        T.TypeFields.push_back(Name(FTokens[FP++]));
        SkipExpression({",", ")"});
        if (IsPunct(","))
          ++FP;
      }
      Expect(")");
      T.TypeKind = 'R';
    } else if (IsWord("TABLE") || IsWord("VARRAY") || IsWord("VARYING")) {
      T.TypeKind = IsWord("TABLE") ? 'N' : 'V';
      while (FP < FEnd && !IsWord("OF")) {
        if (FTokens[FP].Kind == tkNumber)
          T.Limit = std::strtoll(FTokens[FP].Text.c_str(), nullptr, 10);
        ++FP;
      }
      ExpectWord("OF");
      const size_t Of = FP;
      SkipExpression({";"}, {"INDEX", "NOT"});
      TVariable Element;
      DeclareOfType(Element, Of, FP, Scope);
      T.RecordElements = Element.Record;
      T.ElementType = TypeText(Of, FP);
      if (IsWord("NOT"))
        SkipExpression({";"}, {"INDEX"});
      if (IsWord("INDEX")) {
        T.TypeKind = 'A';
        SkipExpression({";"});
      }
    } else if (IsWord("REF")) {
      T.TypeKind = 'C';
      SkipExpression({";"});
    } else {
      Fail(At, "PLS-00103: Encountered the symbol \"" + Upper(FTokens[FP].Text) +
                   "\" when expecting one of the following: TABLE VARRAY RECORD REF");
    }
    Expect(";");
    Scope.Variables[N] = T;
  }

  // A type named by tokens [From, To): a type of a scope, of the package
  // running, or PACKAGE.TYPE declared in a package's header; nullptr when the
  // tokens name none.
  const TVariable* FindType(size_t From, size_t To, TScope& Scope) {
    if (From >= To || (FTokens[From].Kind != tkWord && FTokens[From].Kind != tkName))
      return nullptr;
    const std::string First = Name(FTokens[From]);
    if (To == From + 1) {
      if (const TVariable* T = Find(Scope, First); T && T->TypeKind)
        return T;
      return FPackage.empty() ? nullptr : PackageType(FPackage, First);
    }
    if (To == From + 3 && IsPunct(".", From + 1))
      return PackageType(First, Name(FTokens[From + 2]));
    return nullptr;
  }

  const TVariable* PackageType(const std::string& Package, const std::string& Type) {
    auto It = FPackageTypes.find(Package);
    if (It == FPackageTypes.end()) {
      It = FPackageTypes.emplace(Package, TScope()).first;
      std::string Kind, Source;
      if (LoadProgram(Package, Kind, Source) && Kind == "PACKAGE") {
        TInterpreter Header(FHost, Source, FBinds);
        Header.FPrograms = FPrograms;
        Header.HeaderTypes(It->second);
      }
    }
    const auto T = It->second.Variables.find(Type);
    return T == It->second.Variables.end() || !T->second.TypeKind ? nullptr : &T->second;
  }

  // The TYPE declarations of a package's header, the CREATE PACKAGE text
  // (this source).
  void HeaderTypes(TScope& Scope) {
    FP = 0;
    while (FP < FEnd && !IsWord("IS") && !IsWord("AS"))
      ++FP;
    ++FP;
    while (FP < FEnd && !IsWord("END")) {
      if (IsWord("TYPE")) {
        DeclareType(Scope);
        continue;
      }
      SkipExpression({";"});
      ++FP;
    }
  }

  // The scalar type at [From, To) as written, or the one x%TYPE anchors to:
  // variable x's, or column c's of [schema.]table.c as the table keeps it
  // (empty, taking any value, when there is none).
  std::string AnchoredType(size_t From, size_t To, TScope& Scope) {
    if (To < From + 3 || !IsPunct("%", To - 2) || !IsWord("TYPE", To - 1))
      return TypeText(From, To);
    const size_t Last = To - 3; // the variable or column
    if (Last == From) {
      const TVariable* Other = Find(Scope, Name(FTokens[Last]));
      return Other ? Other->Declared : std::string();
    }
    if (Last < From + 2 || !IsPunct(".", Last - 1))
      return {};
    const std::string Column = Upper(Name(FTokens[Last]));
    for (const auto& Row : FHost
                               .Query("SELECT name, type FROM pragma_table_info(:p1)",
                                      {TSqlValue::Text(Name(FTokens[Last - 2]))})
                               .Rows)
      if (Upper(Row[0].AsText()) == Column)
        return Row[1].AsText();
    return {};
  }

  // V declared of the type at [From, To): a collection or record of a
  // declared type, a record of a table's row (t%ROWTYPE), or a scalar.
  void DeclareOfType(TVariable& V, size_t From, size_t To, TScope& Scope) {
    V.Type = From < To ? FTokens[From].Upper : std::string();
    if (To >= From + 3 && IsPunct("%", To - 2) && IsWord("ROWTYPE", To - 1)) {
      V.Record = true;
      std::string Table = Name(FTokens[To - 3]);
      if (const TVariable* C = Find(Scope, Table); C && C->Cursor)
        return; // a cursor's row: its fields come with the rows
      for (const auto& Row :
           FHost.Query("SELECT name FROM pragma_table_info(:p1)", {TSqlValue::Text(Table)}).Rows)
        V.Fields[Upper(Row[0].AsText())] = TSqlValue::Null();
      return;
    }
    const TVariable* T = FindType(From, To, Scope);
    if (!T)
      return;
    if (T->TypeKind == 'R') {
      V.Record = true;
      for (const std::string& F : T->TypeFields)
        V.Fields[F] = TSqlValue::Null();
    } else if (T->TypeKind != 'C') {
      V.Collection = T->TypeKind;
      V.Initialized = T->TypeKind == 'A';
      V.Limit = T->Limit;
      V.RecordElements = T->RecordElements;
    }
  }

  // The whole collection or record a function call at I gave (see
  // FCalledWhole): kept for an assignment that takes one, else PLS-00382.
  void TakeWholeResult(size_t I) {
    if (!FCalledWhole)
      return;
    if (!FWholeWanted)
      Fail(I, "PLS-00382: expression is of wrong type");
    FWholeTaken = std::move(FCalledWhole);
  }

  // V := the expression at [From, To): a collection type's constructor, a
  // whole collection or record copied, a function's whole result, or a
  // value.
  void AssignWhole(TVariable& V, size_t From, size_t To, TScope& Scope) {
    TVariable Made;
    bool Whole = Construct(From, To, Scope, Made) || CopyOf(From, To, Scope, Made);
    TSqlValue Value;
    if (!Whole) {
      FWholeTaken.reset();
      FWholeWanted = true;
      try {
        Value = Evaluate(From, To, Scope);
      } catch (...) {
        FWholeWanted = false;
        throw;
      }
      FWholeWanted = false;
      if (FWholeTaken && !V.Collection && !V.Record)
        Fail(From, "PLS-00382: expression is of wrong type");
      if (FWholeTaken) {
        Made = std::move(*FWholeTaken);
        FWholeTaken.reset();
        Whole = true;
      }
    }
    if (Whole) {
      V.Collection = Made.Collection;
      V.Initialized = Made.Initialized;
      V.Limit = Made.Limit;
      V.RecordElements = Made.RecordElements;
      V.Elements = std::move(Made.Elements);
      V.Record = Made.Record;
      V.Fields = std::move(Made.Fields);
      return;
    }
    V.Value = Constrained(V, Value);
  }

  // A collection type's constructor at [From, To): TYPE(e1, e2 ...).
  bool Construct(size_t From, size_t To, TScope& Scope, TVariable& Made) {
    size_t Open = From + 1;
    if (IsPunct(".", Open))
      Open += 2;
    if (Open >= To || !IsPunct("(", Open) || CloseOf(Open) != To - 1)
      return false;
    const TVariable* T = FindType(From, Open, Scope);
    if (!T || (T->TypeKind != 'N' && T->TypeKind != 'V' && T->TypeKind != 'A'))
      return false;
    Made.Collection = T->TypeKind;
    Made.Initialized = true;
    Made.Limit = T->Limit;
    Made.RecordElements = T->RecordElements;
    const size_t Keep = FP;
    FP = Open + 1;
    int64_t Count = 0;
    while (FP < To - 1) {
      const size_t A = FP;
      SkipExpression({",", ")"});
      TIndex I;
      I.Number = ++Count;
      Made.Elements[I].Value = Evaluate(A, FP, Scope);
      if (IsPunct(","))
        ++FP;
    }
    FP = Keep;
    if (Made.Collection == 'V' && Count > Made.Limit)
      ThrowOra(6532, "Subscript outside of limit");
    return true;
  }

  // A whole collection or record variable at [From, To) (one name).
  bool CopyOf(size_t From, size_t To, TScope& Scope, TVariable& Made) {
    if (To != From + 1 || (FTokens[From].Kind != tkWord && FTokens[From].Kind != tkName))
      return false;
    const TVariable* V = Find(Scope, Name(FTokens[From]));
    if (!V || (!V->Collection && !V->Record))
      return false;
    Made = *V;
    Made.Bind = -1;
    return true;
  }

  // [DECLARE ...] BEGIN statements [EXCEPTION handlers] END [name];
  void Block(TScope& Outer, bool Declared = false) {
    TScope Local;
    Local.Parent = &Outer;
    TScope& Scope = Declared ? Outer : Local;
    if (!Declared && IsWord("DECLARE")) {
      ++FP;
      Declarations(Scope);
    }
    ExpectWord("BEGIN");
    const size_t BodyFrom = FP;
    // Find the handlers' start and the block's end first.
    size_t HandlersAt = 0;
    const size_t EndAt = BlockEnd(FP, HandlersAt);
    try {
      FP = BodyFrom;
      Statements(Scope, HandlersAt ? HandlersAt : EndAt);
    } catch (const EOraReply& E) {
      const TRaised R{E.Number(), E.Text()};
      if (!HandlersAt)
        throw;
      FLastError = R;
      FP = HandlersAt + 1;
      if (!Handle(Scope, R, EndAt))
        throw;
    }
    FP = EndAt;
    ExpectWord("END");
    if (FP < FEnd && (FTokens[FP].Kind == tkWord || FTokens[FP].Kind == tkName) && !IsPunct(";"))
      ++FP; // END name
    if (IsPunct(";"))
      ++FP;
  }

  // The END of the block whose statements start at From, and its EXCEPTION.
  size_t BlockEnd(size_t From, size_t& HandlersAt) {
    int Depth = 0; // nested BEGIN/IF/LOOP/CASE
    for (size_t I = From; I < FEnd; ++I) {
      const TSqlToken& T = FTokens[I];
      if (T.Kind != tkWord)
        continue;
      const bool PrevEnd =
          I > 0 && FTokens[I - 1].Kind == tkWord && Same(FTokens[I - 1].Upper, "END");
      if (Same(T.Upper, "BEGIN") ||
          ((Same(T.Upper, "IF") || Same(T.Upper, "LOOP") || Same(T.Upper, "CASE")) && !PrevEnd))
        ++Depth;
      else if (Same(T.Upper, "EXCEPTION") && Depth == 0 && !IsPunct(";", I + 1))
        HandlersAt = I;
      else if (Same(T.Upper, "END")) {
        if (Depth == 0)
          return I;
        --Depth;
      }
    }
    Fail(FEnd, "PLS-00103: Encountered the symbol \"end-of-file\"");
  }

  // WHEN name [OR name] THEN statements ...; true when one took the error.
  bool Handle(TScope& Scope, const TRaised& R, size_t EndAt) {
    while (FP < EndAt && IsWord("WHEN")) {
      ++FP;
      bool Match = false;
      for (;;) {
        const std::string N = Name(FTokens[FP++]);
        static const std::map<std::string, int> Named = {
            {"NO_DATA_FOUND", 1403}, {"TOO_MANY_ROWS", 1422}, {"ZERO_DIVIDE", 1476},
            {"DUP_VAL_ON_INDEX", 1}, {"VALUE_ERROR", 6502},   {"INVALID_NUMBER", 1722}};
        if (N == "OTHERS")
          Match = true;
        else if (const auto It = Named.find(N); It != Named.end())
          Match = Match || It->second == R.Number;
        else if (TVariable* V = Find(Scope, N); V && V->Exception)
          Match = Match ||
                  (R.Number == V->Exception && (V->Bound || R.Message == UserExceptionPrefix + N));
        if (!IsWord("OR"))
          break;
        ++FP;
      }
      ExpectWord("THEN");
      // The handler runs to the next WHEN at this level or the END.
      size_t Next = FP;
      int Depth = 0;
      for (; Next < EndAt; ++Next) {
        const TSqlToken& T = FTokens[Next];
        const bool PrevEnd =
            Next > 0 && FTokens[Next - 1].Kind == tkWord && Same(FTokens[Next - 1].Upper, "END");
        if (T.Kind != tkWord)
          continue;
        if (Same(T.Upper, "BEGIN") ||
            ((Same(T.Upper, "IF") || Same(T.Upper, "LOOP") || Same(T.Upper, "CASE")) && !PrevEnd))
          ++Depth;
        else if (Same(T.Upper, "END"))
          --Depth;
        else if (Same(T.Upper, "WHEN") && Depth == 0 && IsPunct(";", Next - 1))
          break;
      }
      if (Match) {
        Statements(Scope, Next);
        return true;
      }
      FP = Next;
    }
    return false;
  }

  void Statements(TScope& Scope, size_t To) {
    while (FP < To)
      Statement(Scope);
  }

  // The statements of an IF branch or a loop body: to the first of the
  // given words at this nesting level.
  size_t BranchEnd(size_t From, std::initializer_list<const char*> Words) {
    int Depth = 0;
    for (size_t I = From; I < FEnd; ++I) {
      const TSqlToken& T = FTokens[I];
      if (T.Kind != tkWord)
        continue;
      const bool PrevEnd =
          I > 0 && FTokens[I - 1].Kind == tkWord && Same(FTokens[I - 1].Upper, "END");
      if (Depth == 0 && !PrevEnd)
        for (const char* W : Words)
          if (T.Upper == W)
            return I;
      if (Same(T.Upper, "BEGIN") ||
          ((Same(T.Upper, "IF") || Same(T.Upper, "LOOP") || Same(T.Upper, "CASE")) && !PrevEnd))
        ++Depth;
      else if (Same(T.Upper, "END")) {
        if (Depth == 0)
          return I;
        --Depth;
      }
    }
    Fail(FEnd, "PLS-00103: Encountered the symbol \"end-of-file\"");
  }

  void If(TScope& Scope) {
    bool Done = false;
    for (;;) {
      // IF/ELSIF condition THEN statements
      ++FP;
      const size_t CondFrom = FP;
      SkipExpression({}, {"THEN"});
      const size_t CondTo = FP;
      ExpectWord("THEN");
      const size_t Body = FP;
      const size_t End = BranchEnd(Body, {"ELSIF", "ELSE"});
      if (!Done && Condition(CondFrom, CondTo, Scope)) {
        Done = true;
        FP = Body;
        Statements(Scope, End);
      }
      FP = End;
      if (IsWord("ELSIF"))
        continue;
      if (IsWord("ELSE")) {
        ++FP;
        const size_t ElseEnd = BranchEnd(FP, {});
        if (!Done)
          Statements(Scope, ElseEnd);
        FP = ElseEnd;
      }
      ExpectWord("END");
      ExpectWord("IF");
      Expect(";");
      return;
    }
  }

  // LOOP body END LOOP; from the LOOP word, once per call of Each.
  template <typename F>
  void LoopBody(TScope& Scope, F Each) {
    ExpectWord("LOOP");
    const size_t Body = FP;
    const size_t End = BranchEnd(Body, {});
    try {
      while (Each()) {
        if (FHost.Interrupted())
          ThrowOra(1013, "user requested cancel of current operation");
        FP = Body;
        Statements(Scope, End);
      }
    } catch (const EPlSqlExit&) {
    }
    FP = End;
    ExpectWord("END");
    ExpectWord("LOOP");
    if (FP < FEnd && FTokens[FP].Kind == tkWord)
      ++FP; // END LOOP label
    Expect(";");
  }

  void For(TScope& Scope) {
    ++FP;
    const std::string N = Name(FTokens[FP++]);
    ExpectWord("IN");
    TScope Inner;
    Inner.Parent = &Scope;
    TVariable& V = Inner.Variables[N];
    if (IsPunct("(") ||
        (FP < FEnd && Find(Scope, Name(FTokens[FP])) && Find(Scope, Name(FTokens[FP]))->Cursor)) {
      // A cursor loop: over a query or a declared cursor.
      size_t From, To;
      if (IsPunct("(")) {
        From = FP + 1;
        int Depth = 0;
        for (; FP < FEnd; ++FP) {
          if (IsPunct("("))
            ++Depth;
          else if (IsPunct(")") && --Depth == 0)
            break;
        }
        To = FP;
        ++FP;
      } else {
        const TVariable* C = Find(Scope, Name(FTokens[FP++]));
        From = C->CursorFrom;
        To = C->CursorTo;
      }
      std::vector<TSqlValue> Values;
      const std::string Sql = Substitute(From, To, Scope, Values);
      const TResultSet R = FHost.Query(Sql, Values);
      V.Record = true;
      size_t Row = 0;
      LoopBody(Inner, [&] {
        if (Row >= R.Rows.size())
          return false;
        V.Fields.clear();
        for (size_t K = 0; K < R.Columns.size(); ++K)
          V.Fields[OracleColumnName(R.Columns[K].Name)] = R.Rows[Row][K];
        ++Row;
        return true;
      });
      return;
    }
    // A range: [REVERSE] low .. high (the tokenizer may join "1..3").
    bool Reverse = false;
    if (IsWord("REVERSE")) {
      Reverse = true;
      ++FP;
    }
    const size_t From = FP;
    SkipExpression({}, {"LOOP"});
    const size_t To = FP;
    std::string Text;
    std::vector<TSqlValue> Values;
    Text = Substitute(From, To, Scope, Values);
    const size_t Dots = Text.find("..");
    if (Dots == std::string::npos)
      Fail(From,
           "PLS-00103: Encountered the symbol \"LOOP\" when expecting one of the following: ..");
    const TResultSet R = FHost.Query(
        "SELECT " + Text.substr(0, Dots) + ", " + Text.substr(Dots + 2) + " FROM dual", Values);
    // Bounds that are NULL or no number are a value error, as in Oracle.
    auto Bound = [&](size_t Column) {
      if (R.Rows.empty() || R.Rows[0].size() <= Column || R.Rows[0][Column].IsNull())
        ThrowOra(6502, "PL/SQL: numeric or value error");
      const std::string Text = R.Rows[0][Column].AsText();
      char* End = nullptr;
      const double V = std::strtod(Text.c_str(), &End);
      if (End == Text.c_str())
        ThrowOra(6502, "PL/SQL: numeric or value error: character to number conversion error");
      return static_cast<int64_t>(std::llround(V));
    };
    const int64_t Low = Bound(0);
    const int64_t High = Bound(1);
    int64_t I = Reverse ? High : Low;
    LoopBody(Inner, [&] {
      if (Reverse ? I < Low : I > High)
        return false;
      V.Value = TSqlValue::Integer(I);
      I += Reverse ? -1 : 1;
      return true;
    });
  }

  // The Oracle SQL of a statement at [From, To) for the database, with the
  // block's names as binds.
  int64_t RunSql(size_t From, size_t To, TScope& Scope) {
    // Literals a bind stands for exactly go as binds: the statements of a
    // block that differ in their values alone (500 INSERTs of generated
    // rows, UPDATEs of one row each) are then one text, translated and
    // prepared once.
    BoundLiterals(From, To, FLiterals);
    // The text and values take the room the statement before left (a
    // statement run meanwhile, by a function the text calls, finds none and
    // takes its own).
    std::string Sql = std::move(FSpareSql);
    std::vector<TSqlValue> Values = std::move(FSpareValues);
    Values.reserve(FLiterals.size());
    try {
      Substitute(Sql, From, To, Scope, Values);
    } catch (...) {
      FLiterals.clear();
      throw;
    }
    FLiterals.clear();
    const int64_t Count = FHost.Execute(Sql, Values);
    Values.clear();
    FSpareSql = std::move(Sql);
    FSpareValues = std::move(Values);
    return Count;
  }

  // The text of a plain string literal ('it''s'): it's.
  static std::string StringLiteralText(const std::string& Literal) {
    std::string Text;
    for (size_t K = 1; K + 1 < Literal.size(); ++K) {
      Text.push_back(Literal[K]);
      if (Literal[K] == '\'')
        ++K;
    }
    return Text;
  }

  // True for a literal a bind stands for exactly: an integer of up to 18
  // digits, or a plain non-empty string literal. Other literals (dates,
  // intervals, decimals, national text, '' which is NULL, text that reads as
  // a marked value) stay as written.
  bool Bindable(size_t At) const {
    const TSqlToken& T = FTokens[At];
    if (T.Kind == tkNumber)
      return T.Text.size() <= 18 &&
             std::all_of(T.Text.begin(), T.Text.end(), [](char C) { return C >= '0' && C <= '9'; });
    return T.Kind == tkString && T.Text.size() >= 3 && T.Text[0] == '\'' &&
           T.Text.find(ValueMark) == std::string::npos;
  }

  // The literals of the DML at [From, To) that go as binds, in order:
  // - of INSERT INTO t [(columns)] VALUES (items) whose items are all made of
  //   bindable literals, the operators + - * / || and parentheses, every one
  //   (any name, call or keyword leaves the statement as written);
  // - of UPDATE and DELETE, outside parentheses, a bindable number that is
  //   an operand of a comparison (after =, <, >, and so after <=, >=, <>,
  //   != ...) or of + - * / (a text literal is a CHAR, which a CHAR column
  //   compares blank-padded, a bind not): the same value in
  //   the same place as the literal's, never a function's argument (whose
  //   text the translation may read), a LIMIT's count or an ORDER BY
  //   position. A statement naming ROWNUM keeps its literals, as the
  //   translation turns a condition on it into a LIMIT.
  // Filled into Bound, whose room the next statement uses again.
  void BoundLiterals(size_t From, size_t To, std::vector<size_t>& Bound) const {
    Bound.clear();
    if (IsWord("UPDATE", From) || IsWord("DELETE", From)) {
      int Depth = 0;
      for (size_t I = From; I < To; ++I) {
        if (IsWord("ROWNUM", I)) {
          Bound.clear();
          return;
        }
        Depth += ParenDepth(FTokens[I]);
        if (Depth != 0 || I == From || !Bindable(I))
          continue;
        if (FTokens[I].Kind == tkNumber &&
            (IsPunct("=", I - 1) || IsPunct("<", I - 1) || IsPunct(">", I - 1) ||
             IsPunct("+", I - 1) || IsPunct("-", I - 1) || IsPunct("*", I - 1) ||
             IsPunct("/", I - 1)))
          Bound.push_back(I);
      }
      return;
    }
    if (!IsWord("INSERT", From) || !IsWord("INTO", From + 1))
      return;
    size_t K = From + 2;
    while (K < To && !IsWord("VALUES", K)) {
      if (IsWord("SELECT", K) || IsWord("RETURNING", K) || IsWord("RETURN", K))
        return;
      ++K;
    }
    if (K >= To || !IsPunct("(", K + 1))
      return;
    const size_t Open = K + 1, Close = CloseOf(Open);
    if (Close + 1 != To)
      return;
    for (size_t I = Open + 1; I < Close; ++I) {
      const TSqlToken& T = FTokens[I];
      const std::string_view Text = T.Text;
      if (T.Kind == tkNumber || T.Kind == tkString) {
        if (!Bindable(I)) {
          Bound.clear();
          return;
        }
        Bound.push_back(I);
      } else if (T.Kind != tkPunct ||
                 !(Same(Text, ",") || Same(Text, "(") || Same(Text, ")") || Same(Text, "+") ||
                   Same(Text, "-") || Same(Text, "*") || Same(Text, "/") || Same(Text, "||"))) {
        Bound.clear();
        return;
      }
    }
  }

  // The targets of an INTO list at FP, past which FP moves.
  std::vector<TTarget> TargetList(TScope& Scope) {
    std::vector<TTarget> Targets{Target(Scope)};
    while (IsPunct(",")) {
      ++FP;
      Targets.push_back(Target(Scope));
    }
    return Targets;
  }

  // FORALL i IN low .. high | INDICES OF c | VALUES OF c [SAVE
  // EXCEPTIONS] dml: the statement once per index; SQL%ROWCOUNT is their
  // total, SQL%BULK_ROWCOUNT(i) each one's count.
  void ForAll(TScope& Scope) {
    ++FP;
    const std::string N = Name(FTokens[FP++]);
    ExpectWord("IN");
    std::vector<int64_t> Indexes;
    auto Collection = [&]() -> TVariable& {
      TVariable* C = Find(Scope, Name(FTokens[FP]));
      if (!C || !C->Collection)
        Fail(FP, "PLS-00382: expression is of wrong type");
      ++FP;
      return *C;
    };
    if ((IsWord("INDICES") || IsWord("VALUES")) && IsWord("OF", FP + 1)) {
      const bool Values = IsWord("VALUES");
      FP += 2;
      for (const auto& [I, E] : Collection().Elements)
        Indexes.push_back(Values ? std::strtoll(E.Value.AsText().c_str(), nullptr, 10) : I.Number);
    } else {
      const size_t From = FP;
      SkipExpression({}, {"INSERT", "UPDATE", "DELETE", "MERGE", "SAVE", "EXECUTE"});
      std::vector<TSqlValue> Values;
      const std::string Text = Substitute(From, FP, Scope, Values);
      const size_t Dots = Text.find("..");
      if (Dots == std::string::npos)
        Fail(From, "PLS-00103: Encountered the symbol \"INSERT\" when expecting one of the "
                   "following: ..");
      const TResultSet R = FHost.Query(
          "SELECT " + Text.substr(0, Dots) + ", " + Text.substr(Dots + 2) + " FROM dual", Values);
      if (R.Rows.empty() || R.Rows[0][0].IsNull() || R.Rows[0][1].IsNull())
        ThrowOra(6502, "PL/SQL: numeric or value error");
      const int64_t Low = std::llround(std::strtod(R.Rows[0][0].AsText().c_str(), nullptr));
      const int64_t High = std::llround(std::strtod(R.Rows[0][1].AsText().c_str(), nullptr));
      for (int64_t I = Low; I <= High; ++I)
        Indexes.push_back(I);
    }
    const bool Save = IsWord("SAVE");
    if (Save)
      FP += 2;
    const size_t From = FP;
    SkipExpression({";"});
    const size_t To = FP;
    TScope Inner;
    Inner.Parent = &Scope;
    FBulkRowCounts.clear();
    int64_t Total = 0;
    bool Failed = false;
    for (int64_t I : Indexes) {
      if (FHost.Interrupted())
        ThrowOra(1013, "user requested cancel of current operation");
      Inner.Variables[N].Value = TSqlValue::Integer(I);
      try {
        RunDml(From, To, Inner);
      } catch (const EOraReply&) {
        if (!Save)
          throw;
        Failed = true;
        FRowCount = 0;
      }
      FBulkRowCounts[I] = FRowCount;
      Total += FRowCount;
    }
    FRowCount = Total;
    FP = To;
    Expect(";");
    if (Failed)
      ThrowOra(24381, "error(s) in array DML");
  }

  // Rows (of Columns columns) into the collections of Targets, from index 1:
  // one collection per column, or one collection of records.
  void BulkAssign(const TResultSet& R, size_t Columns, const std::vector<TTarget>& Targets,
                  size_t At) {
    for (const TTarget& T : Targets)
      if (!T.Variable || !T.Variable->Collection || T.Element)
        Fail(At, "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list");
    const bool Records = Targets.size() == 1 && Targets[0].Variable->RecordElements;
    if (!Records && Targets.size() != Columns)
      Fail(At, "PLS-00394: wrong number of values in the INTO list of a FETCH statement");
    for (const TTarget& T : Targets) {
      T.Variable->Elements.clear();
      T.Variable->Initialized = true;
    }
    for (size_t Row = 0; Row < R.Rows.size(); ++Row) {
      TIndex I;
      I.Number = static_cast<int64_t>(Row + 1);
      for (size_t K = 0; K < Targets.size(); ++K) {
        TVariable& C = *Targets[K].Variable;
        if (C.Collection == 'V' && I.Number > C.Limit)
          ThrowOra(22165, "given index [" + std::to_string(I.Number) +
                              "] must be in the range of [1] to [" + std::to_string(C.Limit) + "]");
        TElement& E = C.Elements[I];
        if (Records)
          for (size_t Col = 0; Col < Columns; ++Col)
            E.Fields[OracleColumnName(R.Columns[Col].Name)] = R.Rows[Row][Col];
        else
          E.Value = R.Rows[Row][K];
      }
    }
  }

  // A DML statement at [From, To); with RETURNING ... INTO targets, the
  // returned values go to them (NULL when no row changed; ORA-01422 for more
  // than one).
  void RunDml(size_t From, size_t To, TScope& Scope) {
    size_t Into = To;
    bool Returning = false;
    int Depth = 0;
    for (size_t K = From; K < To; ++K) {
      const TSqlToken& T = FTokens[K];
      if (T.Kind == tkPunct) {
        Depth += ParenDepth(T);
      } else if (Depth == 0 && T.Kind == tkWord) {
        if (Same(T.Upper, "RETURNING") || Same(T.Upper, "RETURN"))
          Returning = true;
        else if (Returning && Same(T.Upper, "INTO"))
          Into = K;
      }
    }
    if (Into == To) {
      FRowCount = RunSql(From, To, Scope);
      return;
    }
    const bool Bulk = Into >= From + 2 && IsWord("BULK", Into - 2) && IsWord("COLLECT", Into - 1);
    FP = Into + 1;
    const std::vector<TTarget> Targets = TargetList(Scope);
    std::vector<TSqlValue> Values;
    std::string Sql = Substitute(From, Bulk ? Into - 2 : Into, Scope, Values) + " INTO";
    for (size_t K = 0; K < Targets.size(); ++K)
      Sql += (K ? ", :oraserver_r" : " :oraserver_r") + std::to_string(K + 1);
    TResultSet Returned;
    FRowCount = FHost.Execute(Sql, Values, &Returned);
    if (Bulk) { // the last returned column is the rowid
      BulkAssign(Returned, Returned.Columns.empty() ? 0 : Returned.Columns.size() - 1, Targets,
                 From);
      return;
    }
    if (Returned.Rows.size() > 1)
      throw EOraReply(1422, "ORA-01422: exact fetch returns more than requested number of rows");
    for (size_t K = 0; K < Targets.size(); ++K)
      Set(Targets[K], Returned.Rows.empty() || K >= Returned.Rows[0].size() ? TSqlValue::Null()
                                                                            : Returned.Rows[0][K]);
  }

  void AssignRow(const TResultSet& R, const std::vector<TTarget>& Targets, size_t At) {
    if (R.Rows.empty())
      throw EOraReply(1403, "ORA-01403: no data found");
    if (R.Rows.size() > 1)
      throw EOraReply(1422, "ORA-01422: exact fetch returns more than requested number of rows");
    // A record takes the row's columns by name.
    if (Targets.size() == 1 && Targets[0].Variable && Targets[0].Variable->Record &&
        Targets[0].Field.empty() && !Targets[0].Element) {
      for (size_t Col = 0; Col < R.Columns.size(); ++Col)
        Targets[0].Variable->Fields[OracleColumnName(R.Columns[Col].Name)] = R.Rows[0][Col];
      return;
    }
    if (R.Rows.empty() || R.Rows[0].size() != Targets.size())
      Fail(At, "PLS-00394: wrong number of values in the INTO list of a FETCH statement");
    for (size_t I = 0; I < Targets.size(); ++I)
      Set(Targets[I], R.Rows[0][I]);
  }

  // SELECT list INTO targets FROM ...;
  void SelectInto(TScope& Scope) {
    const size_t From = FP;
    size_t Into = FP;
    int Depth = 0;
    for (; Into < FEnd && !IsPunct(";", Into); ++Into) {
      if (IsPunct("(", Into))
        ++Depth;
      else if (IsPunct(")", Into))
        --Depth;
      else if (Depth == 0 && IsWord("INTO", Into))
        break;
    }
    if (!IsWord("INTO", Into))
      Fail(From, "PLS-00428: an INTO clause is expected in this SELECT statement");
    const bool Bulk = Into >= From + 2 && IsWord("BULK", Into - 2) && IsWord("COLLECT", Into - 1);
    FP = Into + 1;
    const std::vector<TTarget> Targets = TargetList(Scope);
    const size_t Rest = FP;
    SkipExpression({";"});
    std::vector<TSqlValue> Values;
    const std::string Sql = Substitute(From, Bulk ? Into - 2 : Into, Scope, Values, From, FP) +
                            " " + Substitute(Rest, FP, Scope, Values, From, FP);
    const TResultSet R = FHost.Query(Sql, Values);
    if (Bulk) {
      BulkAssign(R, R.Columns.size(), Targets, From);
      FRowCount = static_cast<int64_t>(R.Rows.size());
      Expect(";");
      return;
    }
    AssignRow(R, Targets, From);
    FRowCount = 1;
    Expect(";");
  }

  void ExecuteImmediate(TScope& Scope) {
    FP += 2;
    const size_t From = FP;
    SkipExpression({";"}, {"INTO", "USING"});
    const std::string Text = Evaluate(From, FP, Scope).AsText();
    std::vector<TTarget> Into;
    if (IsWord("INTO")) {
      ++FP;
      Into = TargetList(Scope);
    }
    std::vector<TSqlValue> Using;
    if (IsWord("USING")) {
      do {
        ++FP;
        if (IsWord("IN"))
          ++FP;
        const size_t A = FP;
        SkipExpression({",", ";"});
        Using.push_back(Evaluate(A, FP, Scope));
      } while (IsPunct(","));
    }
    Expect(";");
    // The dynamic text's binds take the USING values in order.
    std::string Sql;
    size_t Next = 0;
    for (const TSqlToken& T : TokenizeSql(Text)) {
      if (T.Kind == tkBind)
        Sql += " :p" + std::to_string(++Next) + " ";
      else
        Sql += T.Text;
    }
    if (Next != Using.size())
      ThrowOra(1008, "not all variables bound");
    const TSqlKind Kind = ClassifySql(Sql);
    if (Kind == skQuery) {
      const TResultSet R = FHost.Query(Sql, Using);
      if (!Into.empty())
        AssignRow(R, Into, From);
    } else if (Kind == skDml) {
      FRowCount = FHost.Execute(Sql, Using);
    } else if (Kind == skCommit) {
      FHost.Commit();
    } else if (Kind == skRollback) {
      FHost.Rollback();
    } else if (Kind == skDdl) {
      // CREATE and DROP of a procedure, function or package are the
      // interpreter's own, as at the top level.
      if (IsProgramDdl(Sql)) {
        std::vector<TPlSqlBind> None;
        RunPlSql(FHost, Sql, None);
        FPrograms.clear();
        FFunctionsRead = false;
        FFunctionNames.clear();
      } else {
        FHost.Ddl(Sql);
      }
      FTableColumns.clear();
      FColumnsFor = {0, 0}; // its tables' columns are read again
    }
  }

  // SET TRANSACTION (see TransactionMode).
  void SetTransaction() {
    FP += 2;
    TOraDatabase::TTransactionMode Mode = TOraDatabase::tmReadWrite;
    if (!TransactionMode(FTokens, FP, FEnd, Mode))
      Unexpected();
    Expect(";");
    FHost.SetTransaction(Mode);
  }

  // OPEN variable FOR query; the variable (a bind, a local or an OUT
  // parameter) receives the cursor the host opens on the query.
  void Open(TScope& Scope) {
    ++FP;
    const TTarget T = Target(Scope);
    if (!IsWord("FOR"))
      Fail(FP, "PLS-00103: Encountered the symbol \"" + Upper(FTokens[FP].Text) +
                   "\": the test server's PL/SQL opens cursor variables with OPEN ... FOR");
    ++FP;
    const size_t From = FP;
    SkipExpression({";"});
    std::vector<TSqlValue> Values;
    const std::string Sql = Substitute(From, FP, Scope, Values);
    Set(T, FHost.OpenCursor(Sql, Values));
    Expect(";");
  }

  // NAME[.NAME](arguments); a stored procedure or a built-in one.
  // A collection method as a statement: EXTEND [(n)], DELETE [(i [, j])],
  // TRIM [(n)].
  void CollectionStatement(TVariable& C, TScope& Scope) {
    const size_t At = FP;
    FP += 2;
    const std::string M = Upper(FTokens[FP++].Text);
    std::vector<std::pair<size_t, size_t>> Args;
    if (IsPunct("(")) {
      const size_t Close = CloseOf(FP);
      ++FP;
      while (FP < Close) {
        const size_t A = FP;
        SkipExpression({",", ")"});
        Args.push_back({A, FP});
        if (IsPunct(","))
          ++FP;
      }
      FP = Close + 1;
    }
    Expect(";");
    auto Count = [&](size_t K) {
      return K < Args.size()
                 ? std::strtoll(Evaluate(Args[K].first, Args[K].second, Scope).AsText().c_str(),
                                nullptr, 10)
                 : 1;
    };
    if (C.Collection != 'A' && !C.Initialized)
      Uninitialized();
    const int64_t Last = C.Elements.empty() ? 0 : C.Elements.rbegin()->first.Number;
    if (M == "EXTEND") {
      if (C.Collection == 'A')
        Fail(At, "PLS-00306: wrong number or types of arguments in call to 'EXTEND'");
      const int64_t N = Count(0);
      if (C.Collection == 'V' && Last + N > C.Limit)
        ThrowOra(6532, "Subscript outside of limit");
      for (int64_t I = 1; I <= N; ++I) {
        TIndex K;
        K.Number = Last + I;
        C.Elements[K] = Args.size() > 1
                            ? C.Elements[IndexOf(C, Args[1].first, Args[1].second, Scope)]
                            : TElement();
      }
    } else if (M == "TRIM") {
      const int64_t N = Count(0);
      if (N > static_cast<int64_t>(C.Elements.size()))
        ThrowOra(6533, "Subscript beyond count");
      for (int64_t I = 0; I < N; ++I)
        C.Elements.erase(std::prev(C.Elements.end()));
    } else if (M == "DELETE") {
      if (Args.empty()) {
        C.Elements.clear();
      } else {
        const TIndex Low = IndexOf(C, Args[0].first, Args[0].second, Scope);
        const TIndex High =
            Args.size() > 1 ? IndexOf(C, Args[1].first, Args[1].second, Scope) : Low;
        if (!(High < Low))
          C.Elements.erase(C.Elements.lower_bound(Low), C.Elements.upper_bound(High));
      }
    } else {
      Fail(At + 2, "PLS-00302: component '" + M + "' must be declared");
    }
  }

  // LOB data as units (UTF-16 code units of a CLOB, bytes of a BLOB) and back.
  static String LobUnits(const TSqlValue& V) {
    if (V.Kind != TSqlValue::vkBlob)
      return Utf8ToString(V.AsText());
    return String(V.Bytes.begin(), V.Bytes.end());
  }
  static TSqlValue LobValue(const String& Units, bool Blob) {
    if (!Blob)
      return TSqlValue::Text(StringToUtf8(Units));
    std::string B;
    for (char16_t C : Units)
      B.push_back(static_cast<char>(C));
    return TSqlValue::Blob(B);
  }

  // The DBMS_LOB procedures applications call on LOB variables:
  // CREATETEMPORARY, FREETEMPORARY, OPEN, CLOSE, APPEND, WRITEAPPEND, WRITE,
  // TRIM, ERASE, COPY and READ; offsets and amounts count characters of a
  // CLOB and bytes of a BLOB.
  void LobProcedure(const std::string& Op, size_t At, TScope& Scope) {
    Expect("(");
    std::vector<std::pair<size_t, size_t>> Args;
    while (FP < FEnd && !IsPunct(")")) {
      const size_t A = FP;
      SkipExpression({",", ")"});
      Args.push_back({A, FP});
      if (IsPunct(","))
        ++FP;
    }
    Expect(")");
    Expect(";");
    auto Value = [&](size_t K) {
      return K < Args.size() ? Evaluate(Args[K].first, Args[K].second, Scope) : TSqlValue::Null();
    };
    auto Number = [&](size_t K, int64_t Default) {
      const TSqlValue V = Value(K);
      return V.IsNull() ? Default : std::strtoll(V.AsText().c_str(), nullptr, 10);
    };
    auto TargetAt = [&](size_t K) {
      if (K >= Args.size())
        Fail(At, "PLS-00306: wrong number or types of arguments in call to '" + Op + "'");
      const size_t Keep = FP;
      FP = Args[K].first;
      const TTarget T = Target(Scope);
      FP = Keep;
      return T;
    };
    if (Op == "FREETEMPORARY" || Op == "OPEN" || Op == "CLOSE")
      return;
    const TTarget Lob = TargetAt(0);
    if (Op == "CREATETEMPORARY") {
      const bool Blob = Lob.Variable && Lob.Variable->Type == "BLOB";
      Set(Lob, Blob ? TSqlValue::Blob({}) : TSqlValue::Text({}));
      return;
    }
    const TSqlValue Current = Get(Lob);
    const bool Blob =
        Current.Kind == TSqlValue::vkBlob || (Lob.Variable && Lob.Variable->Type == "BLOB");
    String Units = LobUnits(Current);
    // Writes Piece at Offset (from 1); a gap is filled with blanks or zeros.
    auto WriteAt = [&](int64_t Offset, const String& Piece) {
      const size_t Start = static_cast<size_t>(std::max<int64_t>(Offset, 1) - 1);
      if (Units.size() < Start)
        Units.append(Start - Units.size(), Blob ? u'\0' : u' ');
      Units.replace(Start, std::min(Piece.size(), Units.size() - Start), Piece);
    };
    if (Op == "APPEND") {
      Units += LobUnits(Value(1));
    } else if (Op == "WRITEAPPEND") {
      Units +=
          LobUnits(Value(2)).substr(0, static_cast<size_t>(std::max<int64_t>(Number(1, 0), 0)));
    } else if (Op == "WRITE") {
      WriteAt(Number(2, 1), LobUnits(Value(3)).substr(
                                0, static_cast<size_t>(std::max<int64_t>(Number(1, 0), 0))));
    } else if (Op == "TRIM") {
      const int64_t N = Number(1, 0);
      if (N < 0 || N > static_cast<int64_t>(Units.size()))
        ThrowOra(22926, "specified trim length is greater than current LOB value's length");
      Units.resize(static_cast<size_t>(N));
    } else if (Op == "ERASE") {
      const int64_t Offset = Number(2, 1);
      const int64_t Amount =
          std::min<int64_t>(Number(1, 0), static_cast<int64_t>(Units.size()) - Offset + 1);
      if (Amount > 0)
        WriteAt(Offset, String(static_cast<size_t>(Amount), Blob ? u'\0' : u' '));
      Set(TargetAt(1), TSqlValue::Integer(std::max<int64_t>(Amount, 0)));
    } else if (Op == "COPY") {
      const TTarget Dest = Lob;
      const String Source = LobUnits(Value(1));
      const int64_t From = Number(4, 1);
      WriteAt(Number(3, 1),
              From >= 1 && static_cast<size_t>(From - 1) <= Source.size()
                  ? Source.substr(static_cast<size_t>(From - 1),
                                  static_cast<size_t>(std::max<int64_t>(Number(2, 0), 0)))
                  : String());
      Set(Dest, LobValue(Units, Blob));
      return;
    } else if (Op == "READ") {
      const int64_t Amount = Number(1, 0), Offset = Number(2, 1);
      if (Offset < 1 || static_cast<size_t>(Offset) > Units.size())
        throw EOraReply(1403, "ORA-01403: no data found");
      const String Piece = Units.substr(static_cast<size_t>(Offset - 1),
                                        static_cast<size_t>(std::max<int64_t>(Amount, 0)));
      Set(TargetAt(1), TSqlValue::Integer(static_cast<int64_t>(Piece.size())));
      Set(TargetAt(3), LobValue(Piece, Blob));
      return;
    } else {
      Fail(At, "PLS-00302: component '" + Op + "' must be declared");
    }
    Set(Lob, LobValue(Units, Blob));
  }

  // DBMS_ALERT and DBMS_PIPE, served by the host's signals (OraSignals.h).
  static bool IsSignalCall(const std::string& N) {
    return N.rfind("DBMS_ALERT.", 0) == 0 || N.rfind("DBMS_PIPE.", 0) == 0;
  }

  // The argument ranges of the call whose "(" is at Open (none without
  // one); End: past the call.
  std::vector<std::pair<size_t, size_t>> ArgumentRanges(size_t Open, size_t& End) {
    std::vector<std::pair<size_t, size_t>> Args;
    End = Open;
    if (!IsPunct("(", Open))
      return Args;
    const size_t Close = CloseOf(Open);
    for (size_t P = Open + 1; P < Close;) {
      const size_t A = P;
      for (int Depth = 0; P < Close && !(Depth == 0 && IsPunct(",", P)); ++P)
        Depth += IsPunct("(", P) ? 1 : IsPunct(")", P) ? -1 : 0;
      Args.push_back({A, P});
      if (P < Close)
        ++P;
    }
    End = Close + 1;
    return Args;
  }

  // Calls procedure or function N of DBMS_ALERT or DBMS_PIPE, its
  // arguments from Open; a function's value (Null for a procedure).
  TSqlValue SignalCall(const std::string& N, size_t At, size_t Open, size_t& End, TScope& Scope) {
    TOraSignals* Signals = FHost.Signals();
    if (!Signals)
      Fail(At, "PLS-00201: identifier '" + N + "' must be declared");
    const uint32_t Session = FHost.SignalSession();
    const std::vector<std::pair<size_t, size_t>> Args = ArgumentRanges(Open, End);
    auto Value = [&](size_t K) {
      return K < Args.size() ? Evaluate(Args[K].first, Args[K].second, Scope) : TSqlValue::Null();
    };
    auto Text = [&](size_t K) {
      const TSqlValue V = Value(K);
      return V.IsNull() ? std::string() : V.AsText();
    };
    // DBMS_ALERT.MAXWAIT and DBMS_PIPE.MAXWAIT when not given.
    auto Seconds = [&](size_t K) {
      const TSqlValue V = Value(K);
      return V.IsNull() ? int64_t{86400000}
                        : std::llround(std::strtod(V.AsText().c_str(), nullptr));
    };
    auto SetArg = [&](size_t K, const TSqlValue& V) {
      if (K >= Args.size())
        Fail(At, "PLS-00306: wrong number or types of arguments in call to '" + N + "'");
      const size_t Keep = FP;
      FP = Args[K].first;
      const TTarget T = Target(Scope);
      FP = Keep;
      Set(T, V);
    };
    const auto Interrupted = [this] { return FHost.Interrupted(); };
    const std::string Op = N.substr(N.find('.') + 1);
    if (N.rfind("DBMS_ALERT.", 0) == 0) {
      if (Op == "REGISTER") {
        Signals->Register(Session, Text(0));
      } else if (Op == "REMOVE") {
        Signals->Remove(Session, Text(0));
      } else if (Op == "REMOVEALL") {
        Signals->RemoveAll(Session);
      } else if (Op == "SIGNAL") {
        Signals->Signal(Session, Text(0), Text(1));
      } else if (Op == "WAITANY") {
        std::string Name, Message;
        const int Status = Signals->WaitAny(Session, Seconds(3), Interrupted, Name, Message);
        SetArg(0, Status == 0 ? TSqlValue::Text(Name) : TSqlValue::Null());
        SetArg(1, Status == 0 ? TSqlValue::Text(Message) : TSqlValue::Null());
        SetArg(2, TSqlValue::Integer(Status));
      } else if (Op == "WAITONE") {
        std::string Message;
        const int Status = Signals->WaitOne(Session, Text(0), Seconds(3), Interrupted, Message);
        SetArg(1, Status == 0 ? TSqlValue::Text(Message) : TSqlValue::Null());
        SetArg(2, TSqlValue::Integer(Status));
      } else {
        Fail(At, "PLS-00302: component '" + Op + "' must be declared");
      }
      return TSqlValue::Null();
    }
    if (Op == "PACK_MESSAGE") {
      TPipeItem Item;
      Item.Value = Value(0);
      Item.Type = Item.Value.Kind == TSqlValue::vkText
                      ? (IsDateText(Item.Value.Bytes) ? piDate : piVarchar2)
                      : piNumber;
      Signals->Pack(Session, std::move(Item));
    } else if (Op == "UNPACK_MESSAGE") {
      SetArg(0, Signals->Unpack(Session).Value);
    } else if (Op == "SEND_MESSAGE") {
      return TSqlValue::Integer(Signals->Send(Session, Text(0)));
    } else if (Op == "RECEIVE_MESSAGE") {
      return TSqlValue::Integer(Signals->Receive(Session, Text(0), Seconds(1), Interrupted));
    } else if (Op == "NEXT_ITEM_TYPE") {
      return TSqlValue::Integer(Signals->NextItemType(Session));
    } else if (Op == "PURGE") {
      Signals->Purge(Text(0));
    } else if (Op == "RESET_BUFFER") {
      Signals->ResetBuffer(Session);
    } else {
      Fail(At, "PLS-00302: component '" + Op + "' must be declared");
    }
    return TSqlValue::Null();
  }

  // The server's date text, "YYYY-MM-DD HH:MM:SS" with an optional fraction.
  static bool IsDateText(const std::string& T) {
    static const char Shape[] = "dddd-dd-dd dd:dd:dd";
    if (T.size() < sizeof Shape - 1)
      return false;
    for (size_t I = 0; I + 1 < sizeof Shape; ++I)
      if (Shape[I] == 'd' ? !std::isdigit(static_cast<unsigned char>(T[I])) : T[I] != Shape[I])
        return false;
    return true;
  }

  // DBMS_DESCRIBE.DESCRIBE_PROCEDURE(name, reserved1, reserved2, overload,
  // position, level, argument_name, datatype, default_value, in_out, length,
  // precision, scale, radix, spare [, include_string_constraints]): the
  // twelve OUT arguments are index-by tables, variables or bound tables,
  // filled from index 1 on. Pos is at the "(".
  void DescribeProcedureCall(size_t At, TScope& Scope) {
    size_t End = FP;
    const std::vector<std::pair<size_t, size_t>> Args = ArgumentRanges(FP, End);
    const auto Wrong = [&](size_t Where) {
      Fail(Where, "PLS-00306: wrong number or types of arguments in call to 'DESCRIBE_PROCEDURE'");
    };
    constexpr size_t FirstTable = 3, Tables = 12;
    if (Args.size() < FirstTable + Tables || Args.size() > FirstTable + Tables + 1)
      Wrong(At);
    std::vector<TVariable*> Out;
    for (size_t K = FirstTable; K < FirstTable + Tables; ++K) {
      const auto [From, To] = Args[K];
      TVariable* V = nullptr;
      if (To == From + 1)
        V = FTokens[From].Kind == tkBind ? TableBind(Scope, From)
            : FTokens[From].Kind == tkWord || FTokens[From].Kind == tkName
                ? Find(Scope, Name(FTokens[From]))
                : nullptr;
      if (!V || V->Collection != 'A')
        Wrong(From);
      Out.push_back(V);
    }
    const TSqlValue Object = Evaluate(Args[0].first, Args[0].second, Scope);
    FP = End;
    Expect(";");
    const std::vector<TDescribedArgument> Rows =
        DescribeProcedure(FHost, Object.IsNull() ? std::string() : Object.AsText());
    for (TVariable* V : Out) {
      V->Elements.clear();
      MarkWritten(*V);
    }
    for (size_t R = 0; R < Rows.size(); ++R) {
      const TDescribedArgument& A = Rows[R];
      const TIndex I = NumberIndex(static_cast<int64_t>(R + 1));
      const int64_t Numbers[] = {A.Overload,  A.Position, A.Level, 0,
                                 A.DataType,  A.Default,  A.InOut, A.Length,
                                 A.Precision, A.Scale,    A.Radix, 0};
      for (size_t K = 0; K < Tables; ++K)
        Out[K]->Elements[I].Value =
            K == 3 ? (A.Name.empty() ? TSqlValue::Null() : TSqlValue::Text(A.Name))
                   : TSqlValue::Integer(Numbers[K]);
    }
  }

  void Call(TScope& Scope) {
    const size_t At = FP;
    if (TVariable* C = Find(Scope, Name(FTokens[FP])); C && C->Collection && IsPunct(".", FP + 1)) {
      CollectionStatement(*C, Scope);
      return;
    }
    std::string N = Name(FTokens[FP++]);
    while (IsPunct(".")) {
      ++FP;
      N += "." + Name(FTokens[FP++]);
    }
    if (N == "DBMS_SESSION.SET_IDENTIFIER") {
      Expect("(");
      const size_t A = FP;
      SkipExpression({")"});
      const TSqlValue Value = Evaluate(A, FP, Scope);
      Expect(")");
      Expect(";");
      FHost.SetClientIdentifier(Value.IsNull() ? std::string() : Value.AsText());
      return;
    }
    if (N == "DBMS_SESSION.CLEAR_IDENTIFIER") {
      SkipExpression({";"});
      Expect(";");
      FHost.SetClientIdentifier(std::string());
      return;
    }
    static const char* const Ignored[] = {"DBMS_SESSION.SET_NLS",
                                          "DBMS_SESSION.SLEEP",
                                          "DBMS_LOCK.SLEEP",
                                          "DBMS_OUTPUT.PUT_LINE",
                                          "DBMS_OUTPUT.PUT",
                                          "DBMS_OUTPUT.ENABLE",
                                          "DBMS_OUTPUT.DISABLE",
                                          "DBMS_OUTPUT.NEW_LINE",
                                          "DBMS_APPLICATION_INFO.SET_MODULE",
                                          "DBMS_APPLICATION_INFO.SET_ACTION",
                                          "DBMS_APPLICATION_INFO.SET_CLIENT_INFO"};
    for (const char* I : Ignored)
      if (N == I) {
        SkipExpression({";"});
        Expect(";");
        return;
      }
    if (N.rfind("DBMS_LOB.", 0) == 0) {
      LobProcedure(N.substr(9), At, Scope);
      return;
    }
    if (IsSignalCall(N)) {
      size_t End = FP;
      SignalCall(N, At, FP, End, Scope);
      FP = End;
      Expect(";");
      return;
    }
    if (N == "DBMS_DESCRIBE.DESCRIBE_PROCEDURE" || N == "SYS.DBMS_DESCRIBE.DESCRIBE_PROCEDURE") {
      DescribeProcedureCall(At, Scope);
      return;
    }
    if (N == "DBMS_SQL.RETURN_RESULT") {
      Expect("(");
      const size_t A = FP;
      SkipExpression({",", ")"});
      const TSqlValue Cursor = Evaluate(A, FP, Scope);
      SkipExpression({")"}); // to_client
      Expect(")");
      Expect(";");
      FHost.ReturnResult(Cursor);
      return;
    }
    if (N == "RAISE_APPLICATION_ERROR") {
      Expect("(");
      const size_t A = FP;
      SkipExpression({","});
      const int64_t Number =
          std::llabs(std::strtoll(Evaluate(A, FP, Scope).AsText().c_str(), nullptr, 10));
      Expect(",");
      const size_t B = FP;
      SkipExpression({",", ")"});
      const std::string Message = Evaluate(B, FP, Scope).AsText();
      if (IsPunct(",")) { // keep_errors
        ++FP;
        SkipExpression({")"});
      }
      Expect(")");
      Expect(";");
      if (Number < 20000 || Number > 20999)
        ThrowOra(21000, "error number argument to raise_application_error of " +
                            std::to_string(-Number) + " is out of range");
      throw EOraReply(static_cast<int>(Number), "ORA-" + std::to_string(Number) + ": " + Message);
    }
    std::string Kind, Source;
    if (!LoadProgram(N, Kind, Source) || Kind != "PROCEDURE")
      Fail(At, "PLS-00201: identifier '" + N + "' must be declared");
    size_t End = FP;
    CallProgram(N, Source, FP, End, Scope);
    FP = End;
    Expect(";");
  }

  void Statement(TScope& Scope) {
    const size_t At = FP;
    // DML first: the statements a block runs the most of (each branch asks
    // for another first word).
    if (IsWord("INSERT") || IsWord("UPDATE") || IsWord("DELETE") || IsWord("MERGE")) {
      SkipExpression({";"});
      const size_t End = FP;
      RunDml(At, End, Scope);
      FP = End;
      Expect(";");
    } else if (IsWord("NULL") && IsPunct(";", FP + 1)) {
      FP += 2;
    } else if (IsWord("BEGIN") || IsWord("DECLARE")) {
      Block(Scope);
    } else if (IsWord("IF")) {
      If(Scope);
    } else if (IsWord("FOR")) {
      For(Scope);
    } else if (IsWord("FORALL")) {
      ForAll(Scope);
    } else if (IsWord("WHILE")) {
      ++FP;
      const size_t From = FP;
      SkipExpression({}, {"LOOP"});
      const size_t To = FP;
      LoopBody(Scope, [&] { return Condition(From, To, Scope); });
    } else if (IsWord("LOOP")) {
      LoopBody(Scope, [] { return true; });
    } else if (IsWord("EXIT")) {
      ++FP;
      bool Leave = true;
      if (IsWord("WHEN")) {
        ++FP;
        const size_t From = FP;
        SkipExpression({";"});
        Leave = Condition(From, FP, Scope);
      }
      Expect(";");
      if (Leave)
        throw EPlSqlExit();
    } else if (IsWord("RETURN")) {
      ++FP;
      EPlSqlReturn R;
      if (!IsPunct(";")) {
        const size_t From = FP;
        SkipExpression({";"});
        // A function of a collection or record type returns it whole.
        TVariable Made;
        if (Construct(From, FP, Scope, Made) || CopyOf(From, FP, Scope, Made))
          R.Whole = std::make_shared<TVariable>(std::move(Made));
        else
          R.Value = Evaluate(From, FP, Scope);
      }
      Expect(";");
      throw R;
    } else if (IsWord("RAISE")) {
      ++FP;
      if (IsPunct(";")) {
        ++FP;
        throw EOraReply(FLastError.Number, FLastError.Message);
      }
      const std::string N = Name(FTokens[FP++]);
      Expect(";");
      static const std::map<std::string, std::pair<int, const char*>> Named = {
          {"NO_DATA_FOUND", {1403, "ORA-01403: no data found"}},
          {"TOO_MANY_ROWS",
           {1422, "ORA-01422: exact fetch returns more than requested number of rows"}},
          {"ZERO_DIVIDE", {1476, "ORA-01476: divisor is equal to zero"}},
          {"VALUE_ERROR", {6502, "ORA-06502: PL/SQL: numeric or value error"}}};
      if (const auto It = Named.find(N); It != Named.end())
        throw EOraReply(It->second.first, It->second.second);
      if (TVariable* V = Find(Scope, N); V && V->Exception) {
        if (V->Bound) {
          char Text[16];
          snprintf(Text, sizeof Text, "ORA-%05d: ", V->Exception);
          throw EOraReply(V->Exception, Text);
        }
        throw EOraReply(V->Exception, UserExceptionPrefix + N);
      }
      Fail(At + 1, "PLS-00201: identifier '" + N + "' must be declared");
    } else if (IsWord("OPEN")) {
      Open(Scope);
    } else if (IsWord("EXECUTE") && IsWord("IMMEDIATE", FP + 1)) {
      ExecuteImmediate(Scope);
    } else if (IsWord("SET") && IsWord("TRANSACTION", FP + 1)) {
      SetTransaction();
    } else if (IsWord("COMMIT") || IsWord("ROLLBACK")) {
      IsWord("COMMIT") ? FHost.Commit() : FHost.Rollback();
      SkipExpression({";"});
      Expect(";");
    } else if (IsWord("SELECT") || IsWord("WITH")) {
      SelectInto(Scope);
    } else if (FP < FEnd && (FTokens[FP].Kind == tkBind || FTokens[FP].Kind == tkWord ||
                             FTokens[FP].Kind == tkName)) {
      // An assignment, or a call.
      size_t K = FP + 1;
      if (IsPunct("(", K) && (FTokens[FP].Kind != tkBind || TableBind(Scope, FP)))
        K = CloseOf(K) + 1;
      while (IsPunct(".", K))
        K += 2;
      if (IsPunct(":=", K)) {
        const TTarget T = Target(Scope);
        Expect(":=");
        const size_t From = FP;
        SkipExpression({";"});
        if (T.Variable && !T.Element && T.Field.empty() &&
            (T.Variable->Collection || T.Variable->Record)) {
          AssignWhole(*T.Variable, From, FP, Scope);
          MarkWritten(*T.Variable);
        } else
          Set(T, Evaluate(From, FP, Scope));
        Expect(";");
      } else if (FTokens[FP].Kind != tkBind) {
        Call(Scope);
      } else {
        Unexpected();
      }
    } else {
      Unexpected();
    }
  }

  TPlSqlHost& FHost;
  const std::string& FSource;
  std::vector<TPlSqlBind>& FBinds;
  std::shared_ptr<const std::vector<TSqlToken>> FKeptTokens;
  const std::vector<TSqlToken>& FTokens;
  size_t FEnd = 0; // the end of the source's tokens (end-of-file tokens follow)
  size_t FP = 0;
  // The tokens of the literals Substitute binds (see BoundLiterals), in order.
  std::vector<size_t> FLiterals;
  // RunSql's text and values, empty, kept for the next statement's.
  std::string FSpareSql;
  std::vector<TSqlValue> FSpareValues;
  int64_t FRowCount = 0;
  TRaised FLastError{0, {}};
  std::map<std::string, std::pair<std::string, std::string>> FPrograms; // name -> kind, source
  std::string FPackage; // of the program running, for its calls of fellow members
  // IsColumn's tables of the statement at FColumnsFor, and of the column
  // list of its INSERT (tokens FListFrom to FListTo), by their columns in
  // FTableColumns.
  std::pair<size_t, size_t> FColumnsFor{0, 0};
  std::vector<const TNames*> FColumns, FInsertColumns;
  size_t FListFrom = 0, FListTo = 0;
  std::map<std::string, TNames> FTableColumns; // see TableColumnNames
  bool FFunctionsRead = false;
  std::set<std::string> FFunctionNames;
  std::map<int64_t, int64_t> FBulkRowCounts;   // of the last FORALL, by index
  std::map<std::string, TScope> FPackageTypes; // the types of packages' headers
  // Whole collection and record results of functions: the one this
  // program's RETURN gave, the one the last call gave, and the one an
  // assignment takes (FWholeWanted while it evaluates its expression).
  std::shared_ptr<TVariable> FReturnedWhole, FCalledWhole, FWholeTaken;
  bool FWholeWanted = false;
};

} // namespace

std::vector<std::string> PlSqlBindNames(const std::string& Source) {
  std::vector<std::string> Names;
  try {
    // Held here: the cache may drop its own reference while the loop runs.
    const std::shared_ptr<const std::vector<TSqlToken>> Tokens = PlSqlTokens(Source);
    for (const TSqlToken& T : *Tokens) {
      if (T.Kind != tkBind)
        continue;
      const std::string N = BindName(T);
      if (std::find(Names.begin(), Names.end(), N) == Names.end())
        Names.push_back(N);
    }
  } catch (const EOraReply&) {
  }
  return Names;
}

// CREATE [OR REPLACE] PROCEDURE|FUNCTION name / DROP PROCEDURE|FUNCTION name:
// the kind and name; empty when Sql is neither.
static bool ProgramHeader(const std::vector<TSqlToken>& Tokens, bool& Create, bool& Replace,
                          std::string& Kind, std::string& Name) {
  // A header is at most CREATE OR REPLACE EDITIONABLE PACKAGE BODY name:
  // the tokens after those (a block's many thousands) are not looked at.
  constexpr size_t HeaderTokens = 7;
  std::vector<const TSqlToken*> Solid;
  for (size_t K = 0; K < Tokens.size() && Solid.size() < HeaderTokens; ++K)
    if (Tokens[K].Kind != tkBlank)
      Solid.push_back(&Tokens[K]);
  size_t I = 0;
  auto Word = [&](const char* W) {
    return I < Solid.size() && Solid[I]->Kind == tkWord && Solid[I]->Upper == W;
  };
  Create = Word("CREATE");
  if (!Create && !Word("DROP"))
    return false;
  ++I;
  Replace = false;
  if (Create && Word("OR")) {
    ++I;
    if (!Word("REPLACE"))
      return false;
    Replace = true;
    ++I;
  }
  // Editions are not kept here: an editionable unit is an ordinary one.
  if (Create && (Word("EDITIONABLE") || Word("NONEDITIONABLE")))
    ++I;
  if (!Word("PROCEDURE") && !Word("FUNCTION") && !Word("PACKAGE"))
    return false;
  Kind = Solid[I++]->Upper;
  if (Kind == "PACKAGE" && Word("BODY")) {
    Kind = "PACKAGE BODY";
    ++I;
  }
  if (I >= Solid.size())
    return false;
  Name = Solid[I]->Kind == tkName ? Solid[I]->Text.substr(1, Solid[I]->Text.size() - 2)
                                  : Solid[I]->Upper;
  return true;
}

bool IsProgramDdl(const std::string& Sql) {
  bool Create = false, Replace = false;
  std::string Kind, Name;
  try {
    return ProgramHeader(TokenizeSql(Sql), Create, Replace, Kind, Name);
  } catch (const EOraReply&) {
    return false;
  }
}

// The dictionary's rows (USER_ARGUMENTS) of a program's arguments, a
// function's result first, as SQL that replaces the program's old rows.
// Parsing the header also checks it: parameters, RETURN type, IS or AS.
static std::string ArgumentRows(TPlSqlHost& Host, const std::string& Text, const std::string& Kind,
                                const std::string& Object, const std::string& Package) {
  std::vector<TPlSqlBind> None;
  TInterpreter Check(Host, Text, None);
  size_t& P = Check.Pos();
  while (P < Check.End() && Check.Tokens()[P].Upper != Kind)
    ++P;
  P += 2;
  const auto Parameters = Check.Parameters();
  // The dictionary writes a type without its precisions ("TIMESTAMP(3)
  // WITH TIME ZONE" as TIMESTAMP WITH TIME ZONE, "INTERVAL DAY(2) TO
  // SECOND(6)" as INTERVAL DAY TO SECOND) and a cursor variable's type as
  // REF CURSOR.
  // A named type is written as it was given ("SCOTT.POINT_T", "REF POINT_T");
  // the dictionary's view tells objects, collections and REFs apart.
  auto TypeName = [](const std::string& Type) {
    std::string Name = Type.substr(0, Type.find_first_of(" (%"));
    if (Name == "SYS_REFCURSOR")
      return std::string("REF CURSOR");
    if (Name == "REF" && Type.size() > 4 && Type.compare(0, 4, "REF ") == 0 &&
        Type.compare(4, 6, "CURSOR") != 0)
      return "REF " + Type.substr(4, Type.find_first_of(" (%", 4) - 4);
    if (Name != "TIMESTAMP" && Name != "INTERVAL" && Name != "LONG")
      return Name;
    static const char* const Words[] = {"WITH", "LOCAL",  "TIME", "ZONE",  "DAY",
                                        "TO",   "SECOND", "YEAR", "MONTH", "RAW"};
    size_t P = Name.size();
    for (;;) {
      if (P < Type.size() && Type[P] == '(') {
        const size_t Close = Type.find(')', P);
        if (Close == std::string::npos)
          break;
        P = Close + 1;
        continue;
      }
      const size_t Start = Type.find_first_not_of(' ', P);
      if (Start == std::string::npos)
        break;
      const size_t End = std::min(Type.find_first_of(" (%", Start), Type.size());
      const std::string Word = Type.substr(Start, End - Start);
      if (std::find(std::begin(Words), std::end(Words), Word) == std::end(Words))
        break;
      Name += " " + Word;
      P = End;
    }
    return Name;
  };
  const std::string PackageValue = Package.empty() ? "NULL" : SqlQuote(Package);
  std::string Sql = "DELETE FROM oraserver_arguments WHERE object_name = " + SqlQuote(Object) +
                    " AND package_name IS " + PackageValue + "; ";
  // The rows in order (SEQUENCE); a PL/SQL index-by table's element follows
  // it on level 1 with its length, or precision and scale, as declared.
  int Sequence = 0;
  auto Row = [&](const std::string& Argument, size_t Position, const std::string& DataType,
                 const char* InOut, bool Defaulted, int Level, const std::string& Declared) {
    std::string Length = "NULL", Precision = "NULL", Scale = "NULL";
    const size_t Open = Declared.find('(');
    if (Open != std::string::npos) {
      const long First = std::strtol(Declared.c_str() + Open + 1, nullptr, 10);
      const size_t Comma = Declared.find(',', Open);
      const long Second =
          Comma == std::string::npos ? 0 : std::strtol(Declared.c_str() + Comma + 1, nullptr, 10);
      if (DataType == "NUMBER" || DataType == "FLOAT") {
        Precision = std::to_string(First);
        Scale = std::to_string(Second);
      } else {
        Length = std::to_string(First);
      }
    }
    Sql += "INSERT INTO oraserver_arguments (object_name, package_name, argument_name, position, "
           "data_type, in_out, defaulted, data_level, sequence, data_length, data_precision, "
           "data_scale) VALUES (" +
           SqlQuote(Object) + ", " + PackageValue + ", " +
           (Argument.empty() ? "NULL" : SqlQuote(Argument)) + ", " + std::to_string(Position) +
           ", " + SqlQuote(DataType) + ", '" + InOut + "', '" + (Defaulted ? "Y" : "N") + "', " +
           std::to_string(Level) + ", " + std::to_string(++Sequence) + ", " + Length + ", " +
           Precision + ", " + Scale + "); ";
  };
  auto Argument = [&](const std::string& Argument, size_t Position, const std::string& Type,
                      const char* InOut, bool Defaulted) {
    const std::string Element = Check.TableElementType(Type, Package);
    if (Element.empty()) {
      Row(Argument, Position, TypeName(Type), InOut, Defaulted, 0, {});
      return;
    }
    Row(Argument, Position, "PL/SQL TABLE", InOut, Defaulted, 0, {});
    Row({}, Position, TypeName(Element), InOut, false, 1, Element);
  };
  if (P < Check.End() && Check.Tokens()[P].Upper == "RETURN")
    Argument({}, 0, P + 1 < Check.End() ? Check.Tokens()[P + 1].Upper : "", "OUT", false);
  for (size_t I = 0; I < Parameters.size(); ++I)
    Argument(Parameters[I].Name, I + 1, Parameters[I].Type,
             Parameters[I].In && Parameters[I].Out ? "IN/OUT"
             : Parameters[I].Out                   ? "OUT"
                                                   : "IN",
             Parameters[I].DefaultTo > Parameters[I].DefaultFrom);
  return Sql;
}

// CREATE PACKAGE (the declarations callers see, kept for the dictionary) and CREATE
// PACKAGE BODY: each PROCEDURE and FUNCTION of the body becomes a program
// named PACKAGE.MEMBER.
static void CreatePackage(TPlSqlHost& Host, const std::string& Source, const std::string& Kind,
                          const std::string& Name) {
  // The package's row keeps its header, the CREATE PACKAGE text (its types
  // are read from there); a body without one makes the row.
  std::string Sql = Kind == "PACKAGE BODY"
                        ? "INSERT OR IGNORE INTO " + std::string(ProgramTable) +
                              " (name, kind, source) VALUES (" + SqlQuote(Name) + ", 'PACKAGE', " +
                              SqlQuote(Source) + ")"
                        : "DELETE FROM " + std::string(ProgramTable) +
                              " WHERE name = " + SqlQuote(Name) + "; INSERT INTO " + ProgramTable +
                              " (name, kind, source) VALUES (" + SqlQuote(Name) + ", 'PACKAGE', " +
                              SqlQuote(Source) + ")";
  if (Kind == "PACKAGE BODY") {
    std::vector<TSqlToken> T;
    for (TSqlToken& X : TokenizeSql(Source))
      if (X.Kind != tkBlank)
        T.push_back(std::move(X));
    auto Word = [&](size_t I, const char* W) {
      return I < T.size() && T[I].Kind == tkWord && T[I].Upper == W;
    };
    size_t I = 0;
    while (I < T.size() && !Word(I, "IS") && !Word(I, "AS"))
      ++I;
    ++I;
    // A body replaces the members of the one before; a member declared
    // again with other parameters is an overload, kept as MEMBER:n.
    Sql += "; DELETE FROM " + std::string(ProgramTable) + " WHERE substr(name, 1, " +
           std::to_string(Name.size() + 1) + ") = " + SqlQuote(Name + ".") +
           "; DELETE FROM oraserver_arguments WHERE package_name = " + SqlQuote(Name);
    std::map<std::string, int> Overloads;
    std::string BodyTypes; // the body's TYPE declarations
    for (;;) {
      if (Word(I, "TYPE")) {
        const size_t Start = I;
        for (int Depth = 0; I < T.size(); ++I) {
          Depth += T[I].Text == "(" ? 1 : T[I].Text == ")" ? -1 : 0;
          if (Depth == 0 && T[I].Kind == tkPunct && T[I].Text == ";")
            break;
        }
        const size_t End = I < T.size() ? T[I].Offset + 1 : Source.size();
        BodyTypes += Source.substr(T[Start].Offset, End - T[Start].Offset) + "\n";
        ++I;
        continue;
      }
      if (!(Word(I, "PROCEDURE") || Word(I, "FUNCTION")) || I + 1 >= T.size())
        break;
      const size_t Start = I;
      const std::string MemberKind = T[I].Upper;
      const std::string Member = T[I + 1].Kind == tkName
                                     ? T[I + 1].Text.substr(1, T[I + 1].Text.size() - 2)
                                     : T[I + 1].Upper;
      // To the END that closes the member's BEGIN.
      while (I < T.size() && !Word(I, "BEGIN"))
        ++I;
      int Depth = 0;
      for (; I < T.size(); ++I) {
        const bool AfterEnd = I > 0 && Word(I - 1, "END");
        if (Word(I, "BEGIN") ||
            ((Word(I, "IF") || Word(I, "LOOP") || Word(I, "CASE")) && !AfterEnd))
          ++Depth;
        else if (Word(I, "END") && --Depth == 0)
          break;
      }
      ++I;
      if (I < T.size() && (T[I].Kind == tkWord || T[I].Kind == tkName))
        ++I; // END name
      if (I < T.size() && T[I].Kind == tkPunct && T[I].Text == ";")
        ++I;
      const size_t From = T[Start].Offset;
      const size_t To = I < T.size() ? T[I].Offset : Source.size();
      const int Overload = ++Overloads[Member];
      const std::string Stored = Overload == 1 ? Member : Member + ":" + std::to_string(Overload);
      const std::string Full = Name + "." + Stored;
      Sql += "; INSERT INTO " + std::string(ProgramTable) + " (name, kind, source) VALUES (" +
             SqlQuote(Full) + ", " + SqlQuote(MemberKind) + ", " +
             SqlQuote(Source.substr(From, To - From)) + "); " +
             ArgumentRows(Host, Source.substr(From, To - From), MemberKind, Stored, Name);
    }
    // Package variables and initialisation sections are outside what the
    // server runs: refused rather than the members after them lost.
    if (I < T.size() && !Word(I, "END"))
      FailAt(Source, T[I].Offset,
             "PLS-00103: Encountered the symbol \"" + Upper(T[I].Text) +
                 "\" when expecting one of the following: PROCEDURE FUNCTION TYPE END");
    // The body's types go into the header's row, where the members
    // find the package's types, between markers a new body replaces.
    const TResultSet Header =
        Host.Query("SELECT source FROM " + std::string(ProgramTable) + " WHERE name = :p1",
                   {TSqlValue::Text(Name)});
    if (!Header.Rows.empty()) {
      static const std::string Begin = "/* oraserver: body types */", Finish = "/* end */";
      std::string Text = Header.Rows[0][0].AsText();
      const size_t Old = Text.find(Begin);
      if (Old != std::string::npos)
        Text.erase(Old, Text.find(Finish, Old) + Finish.size() - Old);
      size_t LastEnd = std::string::npos;
      for (const TSqlToken& X : TokenizeSql(Text))
        if (X.Kind == tkWord && X.Upper == "END")
          LastEnd = X.Offset;
      if (LastEnd != std::string::npos && (Old != std::string::npos || !BodyTypes.empty())) {
        if (!BodyTypes.empty())
          Text.insert(LastEnd, Begin + "\n" + BodyTypes + Finish + "\n");
        Sql += "; UPDATE " + std::string(ProgramTable) + " SET source = " + SqlQuote(Text) +
               " WHERE name = " + SqlQuote(Name);
      }
    }
  }
  Host.Catalog(Sql);
}

void RunPlSql(TPlSqlHost& Host, const std::string& Source, std::vector<TPlSqlBind>& Binds) {
  bool Create = false, Replace = false;
  std::string Kind, Name;
  if (ProgramHeader(*PlSqlTokens(Source), Create, Replace, Kind, Name)) {
    const TResultSet Existing =
        Host.Query("SELECT kind FROM " + std::string(ProgramTable) + " WHERE name = :p1",
                   {TSqlValue::Text(Name)});
    if (!Create) {
      if (Existing.Rows.empty())
        ThrowOra(4043, "object " + Name + " does not exist");
      // A package takes its members along.
      Host.Catalog("DELETE FROM " + std::string(ProgramTable) + " WHERE name = " + SqlQuote(Name) +
                   " OR name LIKE " + SqlQuote(Name + ".%") +
                   "; DELETE FROM oraserver_arguments WHERE object_name = " + SqlQuote(Name) +
                   " OR package_name = " + SqlQuote(Name));
      return;
    }
    if (!Existing.Rows.empty() && !Replace && Kind != "PACKAGE BODY")
      ThrowOra(955, "name is already used by an existing object");
    if (Kind == "PACKAGE" || Kind == "PACKAGE BODY") {
      CreatePackage(Host, Source, Kind, Name);
      return;
    }
    std::string Text = Source;
    while (!Text.empty() &&
           (Text.back() == ';' || std::isspace(static_cast<unsigned char>(Text.back()))))
      Text.pop_back();
    Text += ";";
    Host.Catalog("DELETE FROM " + std::string(ProgramTable) + " WHERE name = " + SqlQuote(Name) +
                 "; INSERT INTO " + ProgramTable + " (name, kind, source) VALUES (" +
                 SqlQuote(Name) + ", " + SqlQuote(Kind) + ", " + SqlQuote(Text) + "); " +
                 ArgumentRows(Host, Text, Kind, Name, {}));
    return;
  }
  TInterpreter Run(Host, Source, Binds);
  try {
    Run.RunBlock();
  } catch (const EOraReply& E) {
    if (E.Text().rfind(UserExceptionPrefix, 0) == 0)
      ThrowOra(6510, "PL/SQL: unhandled user-defined exception");
    throw;
  } catch (const EPlSqlExit&) {
    ThrowOra(6550,
             "line 1, column 1:\nPLS-00376: illegal EXIT statement; it must appear inside a loop");
  } catch (const EPlSqlReturn&) {
  }
}

TSqlValue CallPlSqlFunction(TPlSqlHost& Host, const std::string& Name,
                            const std::vector<TSqlValue>& Args) {
  // A function dropped since it became an SQL function: not to call itself.
  const TResultSet Program = Host.Query("SELECT 1 FROM " + std::string(ProgramTable) +
                                            " WHERE name = :p1 AND kind = 'FUNCTION'",
                                        {TSqlValue::Text(Name)});
  if (Program.Rows.empty())
    ThrowOra(904, "\"" + Name + "\": invalid identifier");
  std::vector<TPlSqlBind> Binds{{"R", TSqlValue::Null(), false}};
  std::string Block = "BEGIN :r := \"" + Name + "\"(";
  for (size_t I = 0; I < Args.size(); ++I) {
    Block += (I ? ", :a" : ":a") + std::to_string(I + 1);
    Binds.push_back({"A" + std::to_string(I + 1), Args[I], false});
  }
  try {
    RunPlSql(Host, Block + "); END;", Binds);
  } catch (const EOraReply& E) {
    // NO_DATA_FOUND leaving a function that SQL called is the function's
    // NULL; SQL would take it for the end of its rows.
    if (E.Number() == 1403)
      return TSqlValue::Null();
    throw;
  }
  return Binds[0].Value;
}

TSqlValue TPlSqlHost::OpenCursor(const std::string&, const std::vector<TSqlValue>&) {
  ThrowOra(3001, "unimplemented feature: a cursor opened where no client can fetch it");
}

void TPlSqlHost::ReturnResult(const TSqlValue&) {
  ThrowOra(3001, "unimplemented feature: a result returned where no client can fetch it");
}

TResultSet TQueryOnlyHost::Query(const std::string& Sql, const std::vector<TSqlValue>& Binds) {
  return FDb.Query(TranslateSql(Sql, {}, FDb.CurrentUser()).Text, Binds, /*WantRowIds=*/false);
}

int64_t TQueryOnlyHost::Execute(const std::string&, const std::vector<TSqlValue>&, TResultSet*) {
  ThrowOra(14551, "cannot perform a DML operation inside a query");
}

bool TransactionMode(const std::vector<TSqlToken>& T, size_t& At, size_t End,
                     TOraDatabase::TTransactionMode& Mode) {
  const auto Word = [&](const char* W, size_t K) {
    return K < End && T[K].Kind == tkWord && T[K].Upper == W;
  };
  bool Named = false;
  const auto Name = [&] {
    if (At + 1 >= End || T[At + 1].Kind != tkString)
      return false;
    At += 2;
    Named = true;
    return true;
  };
  Mode = TOraDatabase::tmReadWrite;
  if (Word("READ", At) && (Word("ONLY", At + 1) || Word("WRITE", At + 1))) {
    Mode = Word("ONLY", At + 1) ? TOraDatabase::tmReadOnly : TOraDatabase::tmReadWrite;
    At += 2;
  } else if (Word("ISOLATION", At) && Word("LEVEL", At + 1)) {
    At += 2;
    if (Word("SERIALIZABLE", At)) {
      Mode = TOraDatabase::tmSerializable;
      ++At;
    } else if (Word("READ", At) && Word("COMMITTED", At + 1)) {
      At += 2;
    } else {
      return false;
    }
  } else if (Word("USE", At) && Word("ROLLBACK", At + 1) && Word("SEGMENT", At + 2)) {
    At += 3;
    if (At >= End || (T[At].Kind != tkWord && T[At].Kind != tkName))
      return false;
    ++At;
  } else if (!Word("NAME", At) || !Name()) {
    return false;
  }
  return Named || !Word("NAME", At) || Name();
}

void TQueryOnlyHost::Ddl(const std::string&) {
  ThrowOra(14552, "cannot perform a DDL, commit or rollback inside a query or DML");
}

void TQueryOnlyHost::Catalog(const std::string&) {
  Ddl({});
}

void TQueryOnlyHost::Commit() {
  Ddl({});
}

void TQueryOnlyHost::Rollback() {
  Ddl({});
}

} // namespace renovo::oraserver
