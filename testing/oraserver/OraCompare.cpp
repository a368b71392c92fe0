// testing/oraserver/OraCompare.cpp - the collations of the test server's
// typed columns and the oracmp() function.
//
// A collation sees both operands as text: the column's own value (in the
// column's stored form) and the other one, which SQLite's TEXT affinity has
// made text (a number of SQLite's own as its digits) or which the server
// made text (marked numbers and doubles, see ValueMark). Marked values of one
// kind order under memcmp, so two of them compare without being decoded;
// anything else is converted by Oracle's rule for the column's type. A
// collation must order consistently and cannot fail: a value that does not
// convert leaves its error with the database (SetCompareError), which the
// statement raises, and orders after every value that does.
#include "testing/oraserver/OraCompare.h"

#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/OraLogon.h"
#include "testing/oraserver/OraWireValues.h"
#include "testing/oraserver/TtcBuffer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace renovo::oraserver {

namespace {

// An operand as a comparison takes it.
struct TOperand {
  enum TKind : uint8_t { okNumber, okDouble, okText, okBytes, okBad };
  TKind Kind = okText;
  TDecimal Number;
  double Double = 0;
  std::string_view Text; // okText (without its escape), okBytes
};

} // namespace

static int Sign(int C) {
  return C < 0 ? -1 : C > 0 ? 1 : 0;
}

static int CompareBytes(std::string_view A, std::string_view B) {
  const int C = std::memcmp(A.data(), B.data(), std::min(A.size(), B.size()));
  if (C != 0)
    return Sign(C);
  return A.size() < B.size() ? -1 : A.size() > B.size() ? 1 : 0;
}

// Doubles as Oracle orders BINARY_DOUBLE: NaN above everything, equal to
// itself.
static int CompareDoubles(double A, double B) {
  if (std::isnan(A) || std::isnan(B))
    return std::isnan(A) == std::isnan(B) ? 0 : std::isnan(A) ? 1 : -1;
  return A < B ? -1 : A > B ? 1 : 0;
}

static double DoubleOf(const TOperand& O) {
  return O.Kind == TOperand::okDouble ? O.Double
                                      : std::strtod(DecimalText(O.Number).c_str(), nullptr);
}

// Two numeric operands: decimals exactly; beside a double, as doubles (a
// NUMBER converts to BINARY_DOUBLE, the type of higher precedence).
static int CompareNumbers(const TOperand& A, const TOperand& B) {
  if (A.Kind == TOperand::okNumber && B.Kind == TOperand::okNumber)
    return CompareDecimals(A.Number, B.Number);
  return CompareDoubles(DoubleOf(A), DoubleOf(B));
}

// Text operand of collation text: marked numbers and doubles, escaped text.
static TOperand OperandOfText(std::string_view T) {
  TOperand O;
  switch (MarkedKind(T)) {
  case mkNumber:
    O.Kind = ParseMarkedNumber(T, O.Number) ? TOperand::okNumber : TOperand::okBad;
    break;
  case mkDouble:
    O.Kind = TOperand::okDouble;
    O.Double = ParseMarkedDouble(T);
    break;
  default:
    O.Text = TextOfStored(T);
    break;
  }
  return O;
}

// Text as a number, as Oracle converts it; false (the error left with Db)
// when it is none.
static bool TextToNumber(TOraDatabase& Db, TOperand& O) {
  if (O.Kind != TOperand::okText)
    return O.Kind != TOperand::okBad;
  if (!ParseSessionDecimal(O.Text, SessionDecimal(), O.Number)) {
    Db.SetCompareError(1722, "invalid number");
    O.Kind = TOperand::okBad;
    return false;
  }
  try {
    O.Number = TextNumber(O.Number);
  } catch (const EOraReply& E) { // beyond NUMBER's range
    Db.SetCompareError(E.Number(), E.Text().substr(E.Text().find(' ') + 1));
    O.Kind = TOperand::okBad;
    return false;
  }
  O.Kind = TOperand::okNumber;
  return true;
}

// A comparison where one operand failed to convert: the failed one orders
// after the others, two failed ones by their bytes.
static int CompareFailed(const TOperand& A, std::string_view TA, const TOperand& B,
                         std::string_view TB) {
  const bool BadA = A.Kind == TOperand::okBad, BadB = B.Kind == TOperand::okBad;
  if (BadA && BadB)
    return CompareBytes(TA, TB);
  return BadA ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Collations

// NUMBER and BINARY_DOUBLE columns: text beside them is a number.
static int NumberCollate(void* Owner, int LA, const void* PA, int LB, const void* PB) {
  const std::string_view TA(static_cast<const char*>(PA), static_cast<size_t>(LA));
  const std::string_view TB(static_cast<const char*>(PB), static_cast<size_t>(LB));
  const TMarkedKind KA = MarkedKind(TA), KB = MarkedKind(TB);
  if (KA == KB && (KA == mkNumber || KA == mkDouble))
    return CompareBytes(TA, TB);
  auto& Db = *static_cast<TOraDatabase*>(Owner);
  TOperand A = OperandOfText(TA), B = OperandOfText(TB);
  const bool OkA = TextToNumber(Db, A), OkB = TextToNumber(Db, B);
  if (!OkA || !OkB)
    return CompareFailed(A, TA, B, TB);
  return CompareNumbers(A, B);
}

// VARCHAR2 and CHAR columns: text compares with text by its bytes (CHAR
// blank-padded: trailing blanks do not count), with a number as a number.
static int TextCollate(void* Owner, int LA, const void* PA, int LB, const void* PB, bool Padded) {
  const std::string_view TA(static_cast<const char*>(PA), static_cast<size_t>(LA));
  const std::string_view TB(static_cast<const char*>(PB), static_cast<size_t>(LB));
  TOperand A = OperandOfText(TA), B = OperandOfText(TB);
  if (A.Kind == TOperand::okText && B.Kind == TOperand::okText) {
    std::string_view X = A.Text, Y = B.Text;
    if (Padded) {
      while (!X.empty() && X.back() == ' ')
        X.remove_suffix(1);
      while (!Y.empty() && Y.back() == ' ')
        Y.remove_suffix(1);
    }
    return CompareBytes(X, Y);
  }
  auto& Db = *static_cast<TOraDatabase*>(Owner);
  const bool OkA = TextToNumber(Db, A), OkB = TextToNumber(Db, B);
  if (!OkA || !OkB)
    return CompareFailed(A, TA, B, TB);
  return CompareNumbers(A, B);
}

static int VarcharCollate(void* Owner, int LA, const void* PA, int LB, const void* PB) {
  return TextCollate(Owner, LA, PA, LB, PB, false);
}

static int CharCollate(void* Owner, int LA, const void* PA, int LB, const void* PB) {
  return TextCollate(Owner, LA, PA, LB, PB, true);
}

// Text beside a date as Oracle converts it: by the session's NLS format
// (Format names it) into the stored form; false with the error left with Db
// when it does not convert.
static bool TextToDate(TOraDatabase& Db, std::string_view Text, const char* Format,
                       std::string& Stored) {
  try {
    const bool Date = std::string_view(Format) == "NLS_DATE_FORMAT";
    const bool Zoned = std::string_view(Format) == "NLS_TIMESTAMP_TZ_FORMAT";
    Stored = ParseDateTime(Text, Db.Nls(Format), {Date ? -1 : 9, Zoned ? tzKeep : tzNone},
                           Db.Nls("NLS_DATE_LANGUAGE"));
    return true;
  } catch (const EOraReply& E) {
    Db.SetCompareError(E.Number(), E.Text().substr(E.Text().find(' ') + 1));
    return false;
  }
}

static int DateCollate(void* Owner, int LA, const void* PA, int LB, const void* PB,
                       bool Timestamp) {
  const std::string_view TA(static_cast<const char*>(PA), static_cast<size_t>(LA));
  const std::string_view TB(static_cast<const char*>(PB), static_cast<size_t>(LB));
  const bool SA = IsStoredDateText(TA), SB = IsStoredDateText(TB);
  if (SA && SB)
    return CompareStoredDates(TA, TB);
  auto& Db = *static_cast<TOraDatabase*>(Owner);
  // Text converts by the format of the column's type: a time stamp's with
  // a zone when the value beside it has one.
  const char* Format =
      !Timestamp ? "NLS_DATE_FORMAT"
      : (SA || SB) && std::string_view(NlsDateFormatName(SA ? TA : TB)) == "NLS_TIMESTAMP_TZ_FORMAT"
          ? "NLS_TIMESTAMP_TZ_FORMAT"
          : "NLS_TIMESTAMP_FORMAT";
  std::string CA, CB;
  auto Convert = [&](std::string_view T, bool Stored, std::string& Out) {
    if (Stored) {
      Out.assign(T);
      return true;
    }
    if (MarkedKind(T) == mkNumber || MarkedKind(T) == mkDouble) {
      Db.SetCompareError(932, std::string("inconsistent datatypes: expected ") +
                                  (Timestamp ? "TIMESTAMP" : "DATE") + " got NUMBER");
      return false;
    }
    return TextToDate(Db, TextOfStored(T), Format, Out);
  };
  const bool OkA = Convert(TA, SA, CA), OkB = Convert(TB, SB, CB);
  if (!OkA || !OkB)
    return OkA ? -1 : OkB ? 1 : CompareBytes(TA, TB);
  return CompareStoredDates(CA, CB);
}

static int DateOnlyCollate(void* Owner, int LA, const void* PA, int LB, const void* PB) {
  return DateCollate(Owner, LA, PA, LB, PB, false);
}

static int TimestampCollate(void* Owner, int LA, const void* PA, int LB, const void* PB) {
  return DateCollate(Owner, LA, PA, LB, PB, true);
}

// Intervals in the marked form order under memcmp; the precisions a
// column's value carries are no part of its value.
static int IntervalCollate(void*, int LA, const void* PA, int LB, const void* PB) {
  return CompareBytes(WithoutIntervalPrecisions(
                          std::string_view(static_cast<const char*>(PA), static_cast<size_t>(LA))),
                      WithoutIntervalPrecisions(
                          std::string_view(static_cast<const char*>(PB), static_cast<size_t>(LB))));
}

// ---------------------------------------------------------------------------
// oracmp(a, b)

// An argument's operand: SQLite's own numbers, marked numbers and doubles,
// text (date text among it), bytes.
static TOperand OperandOfValue(sqlite3_value* V) {
  TOperand O;
  switch (sqlite3_value_type(V)) {
  case SQLITE_INTEGER:
    O.Kind = TOperand::okNumber;
    O.Number = DecimalOfInteger(sqlite3_value_int64(V));
    break;
  case SQLITE_FLOAT:
    O.Kind = TOperand::okDouble;
    O.Double = sqlite3_value_double(V);
    break;
  case SQLITE_BLOB: {
    const auto* P = static_cast<const char*>(sqlite3_value_blob(V));
    O.Kind = TOperand::okBytes;
    O.Text = BlobBytes(P ? std::string_view(P, static_cast<size_t>(sqlite3_value_bytes(V)))
                         : std::string_view());
    break;
  }
  default: {
    const auto* P = reinterpret_cast<const char*>(sqlite3_value_text(V));
    O = OperandOfText(std::string_view(P, static_cast<size_t>(sqlite3_value_bytes(V))));
    break;
  }
  }
  return O;
}

static bool IsNumeric(const TOperand& O) {
  return O.Kind == TOperand::okNumber || O.Kind == TOperand::okDouble;
}

// Oracle's comparison of two computed values, by their kinds: numbers as
// numbers, text beside a number as a number, text beside a date as a date
// (by the session's format), text beside bytes as hex digits, text with
// text and bytes with bytes as bytes. Throws EOraReply for values that do
// not convert.
static int CompareValues(TOraDatabase& Db, TOperand A, TOperand B) {
  if (IsNumeric(A) || IsNumeric(B)) {
    for (TOperand* O : {&A, &B}) {
      if (O->Kind == TOperand::okBytes)
        ThrowOra(932, "inconsistent datatypes: expected NUMBER got BINARY");
      if (O->Kind == TOperand::okText && IsStoredDateText(O->Text))
        ThrowOra(932, "inconsistent datatypes: expected DATE got NUMBER");
      if (O->Kind == TOperand::okText) {
        if (!ParseSessionDecimal(O->Text, SessionDecimal(), O->Number))
          ThrowOra(1722, "invalid number");
        O->Number = TextNumber(O->Number);
        O->Kind = TOperand::okNumber;
      }
    }
    return CompareNumbers(A, B);
  }
  if (A.Kind == TOperand::okBytes || B.Kind == TOperand::okBytes) {
    std::string Bytes[2];
    for (int I = 0; I < 2; ++I) {
      TOperand& O = I == 0 ? A : B;
      if (O.Kind == TOperand::okBytes)
        continue;
      const std::string Hex((O.Text.size() % 2) ? "0" : "");
      if (!HexDecode(Hex + std::string(O.Text), Bytes[I]))
        ThrowOra(1465, "invalid hex number");
      O.Text = Bytes[I];
    }
    return CompareBytes(A.Text, B.Text);
  }
  const bool DA = IsStoredDateText(A.Text), DB = IsStoredDateText(B.Text);
  if (DA && DB)
    return CompareStoredDates(A.Text, B.Text);
  if (DA || DB) {
    // A date beside other text: the text read by the session's format; text
    // that reads as none was no date's partner and compares as text.
    const std::string_view Date = DA ? A.Text : B.Text, Other = DA ? B.Text : A.Text;
    std::string Stored;
    const char* Format = NlsDateFormatName(Date);
    try {
      Stored = ParseDateTime(
          Other, Db.Nls(Format),
          {9, std::string_view(Format) == "NLS_TIMESTAMP_TZ_FORMAT" ? tzKeep : tzNone},
          Db.Nls("NLS_DATE_LANGUAGE"));
    } catch (const EOraReply&) {
      return CompareBytes(A.Text, B.Text);
    }
    const int C = CompareStoredDates(Date, Stored);
    return DA ? C : -C;
  }
  return CompareBytes(WithoutIntervalPrecisions(A.Text), WithoutIntervalPrecisions(B.Text));
}

static void CompareFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL || sqlite3_value_type(Args[1]) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  auto& Db = *static_cast<TOraDatabase*>(sqlite3_user_data(Ctx));
  try {
    sqlite3_result_int(Ctx, CompareValues(Db, OperandOfValue(Args[0]), OperandOfValue(Args[1])));
  } catch (const EOraReply& E) {
    sqlite3_result_error(Ctx, E.Text().c_str(), -1);
  }
}

// GREATEST (Sense 1) and LEAST (-1): NULL when any argument is; else the
// argument ranked highest (lowest) by the first one's type: beside a
// number the others convert to numbers (the result a number), beside text
// to text, beside a date to dates.
template <int Sense>
static void ExtremeFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  for (int I = 0; I < Count; ++I)
    if (sqlite3_value_type(Args[I]) == SQLITE_NULL) {
      sqlite3_result_null(Ctx);
      return;
    }
  auto& Db = *static_cast<TOraDatabase*>(sqlite3_user_data(Ctx));
  try {
    const TOperand First = OperandOfValue(Args[0]);
    if (First.Kind == TOperand::okText && !IsStoredDateText(First.Text)) {
      std::string Best;
      for (int I = 0; I < Count; ++I) {
        const std::string T = SqliteValue(Args[I]).AsText();
        if (I == 0 || Sign(CompareBytes(T, Best)) == Sense)
          Best = T;
      }
      SqliteResult(Ctx, TSqlValue::Text(Best));
      return;
    }
    int Best = 0;
    for (int I = 1; I < Count; ++I)
      if (CompareValues(Db, OperandOfValue(Args[I]), OperandOfValue(Args[Best])) == Sense)
        Best = I;
    TOperand Won = OperandOfValue(Args[Best]);
    if (IsNumeric(First) && Won.Kind == TOperand::okText) {
      ParseSessionDecimal(Won.Text, SessionDecimal(), Won.Number); // converted by the comparison
      SqliteResult(Ctx, StoredNumber(TextNumber(Won.Number)));
      return;
    }
    if (First.Kind == TOperand::okText && Won.Kind == TOperand::okText &&
        !IsStoredDateText(Won.Text)) {
      // A date's partner, converted by the comparison.
      std::string Stored;
      if (!TextToDate(Db, Won.Text, NlsDateFormatName(First.Text), Stored))
        ThrowOra(1861, "literal does not match format string");
      SqliteResult(Ctx, TSqlValue::Text(Stored));
      return;
    }
    sqlite3_result_value(Ctx, Args[Best]);
  } catch (const EOraReply& E) {
    sqlite3_result_error(Ctx, E.Text().c_str(), -1);
  }
}

// A collation as SQLite calls it: an error of the comparison (which must
// not leave the callback) is left with the database, the operands ordered
// by their bytes.
template <int (*Compare)(void*, int, const void*, int, const void*)>
static int Guarded(void* Owner, int LA, const void* PA, int LB, const void* PB) {
  try {
    return Compare(Owner, LA, PA, LB, PB);
  } catch (const EOraReply& E) {
    static_cast<TOraDatabase*>(Owner)->SetCompareError(E.Number(),
                                                       E.Text().substr(E.Text().find(' ') + 1));
  } catch (const std::exception&) {
    static_cast<TOraDatabase*>(Owner)->SetCompareError(1722, "invalid number");
  }
  return CompareBytes(std::string_view(static_cast<const char*>(PA), static_cast<size_t>(LA)),
                      std::string_view(static_cast<const char*>(PB), static_cast<size_t>(LB)));
}

// SQLite's Bloom filter before a join's search (its optimization bit, which
// sqlite3.h does not name): the filter of this SQLite hashes text by its
// length, so it drops rows a collation finds equal to values of another
// length ('ab ' of a CHAR(3) and 'ab   ' of a CHAR(5)).
constexpr int BloomFilterOptimization = 0x00080000;

// The NUMBER and BINARY_DOUBLE collation. Two marked numbers, all that an
// index look-up on a NUMBER column compares, are ordered by their bytes
// here, before NumberCollate's guard and operand kinds are set up; SQLite
// takes a collation's answer by its sign alone.
static int CollateNumbers(void* Owner, int LA, const void* PA, int LB, const void* PB) {
  auto IsNumber = [](const char* T, int L) {
    return L >= 2 && T[0] == ValueMark && (T[1] == 'P' || T[1] == 'M' || T[1] == 'N');
  };
  const auto* A = static_cast<const char*>(PA);
  const auto* B = static_cast<const char*>(PB);
  if (IsNumber(A, LA) && IsNumber(B, LB)) {
    const int C = std::memcmp(A, B, static_cast<size_t>(std::min(LA, LB)));
    return C != 0 ? C : LA - LB;
  }
  return Guarded<NumberCollate>(Owner, LA, PA, LB, PB);
}

void RegisterComparisons(sqlite3* Db, TOraDatabase& Owner) {
  sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, Db, BloomFilterOptimization);
  sqlite3_create_collation(Db, NumberCollation, SQLITE_UTF8, &Owner, CollateNumbers);
  sqlite3_create_collation(Db, DoubleCollation, SQLITE_UTF8, &Owner, CollateNumbers);
  sqlite3_create_collation(Db, VarcharCollation, SQLITE_UTF8, &Owner, Guarded<VarcharCollate>);
  sqlite3_create_collation(Db, CharCollation, SQLITE_UTF8, &Owner, Guarded<CharCollate>);
  sqlite3_create_collation(Db, DateCollation, SQLITE_UTF8, &Owner, Guarded<DateOnlyCollate>);
  sqlite3_create_collation(Db, TimestampCollation, SQLITE_UTF8, &Owner, Guarded<TimestampCollate>);
  sqlite3_create_collation(Db, IntervalCollation, SQLITE_UTF8, &Owner, IntervalCollate);
  // Reads the session's NLS formats: not deterministic.
  sqlite3_create_function(Db, "oracmp", 2, SQLITE_UTF8, &Owner, CompareFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "greatest", -1, SQLITE_UTF8, &Owner, ExtremeFunction<1>, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "least", -1, SQLITE_UTF8, &Owner, ExtremeFunction<-1>, nullptr,
                          nullptr);
}

} // namespace renovo::oraserver
