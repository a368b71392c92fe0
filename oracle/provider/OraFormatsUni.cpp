// oracle/provider/OraFormatsUni.cpp - ROWID texts, the 7-byte DATE and SQL
// time stamps.
//
// A ROWID names a row by object (32 bits), relative file (16), block (32) and
// row (16). Its extended text writes each part in the ROWID base-64, 6, 3, 6
// and 3 characters; a ROWID without an object number (an Oracle 7 one) has
// the restricted text BBBBBBBB.RRRR.FFFF. Callers hand over the bytes they
// received with their length: every writer checks it before reading.
#include "oracle/provider/OraFormatsUni.h"

#include "core/MemUtils.h"
#include "oracle/client/OraConsts.h"
#include "rtl/RtlConsts.h"
#include "rtl/SqlTimSt.h"

#include <cmath>
#include <cstdlib>

namespace renovo {

std::array<uint8_t, 2> Int16ToBytesBE(uint16_t Value) {
  return {static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)};
}

std::array<uint8_t, 4> Int32ToBytesBE(uint32_t Value) {
  return {static_cast<uint8_t>(Value >> 24), static_cast<uint8_t>(Value >> 16),
          static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)};
}

String RowIdBase64(std::span<const uint8_t> Bytes, int Shift) {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  RENOVO_ASSERT(Shift == 0 || Shift == -2 || Shift == -4);
  String S;
  S.reserve(Bytes.size() * 4 / 3 + 2);
  // I: the bits of the next byte that go to the character being completed
  // are its top 8 - I; the low I bits start the next character.
  int I = 2 - Shift;
  int Pending = -1; // the high bits of a character not yet written
  for (const uint8_t Byte : Bytes) {
    int C = Byte >> I;
    if (Pending >= 0)
      C |= Pending;
    S += static_cast<Char>(Alphabet[C]);
    Pending = (Byte & (0xFF >> (8 - I))) << (6 - I);
    if (I == 6) {
      S += static_cast<Char>(Alphabet[Pending]);
      Pending = -1;
      I = 2;
    } else {
      I += 2;
    }
  }
  if (Pending >= 0)
    S += static_cast<Char>(Alphabet[Pending]);
  return S;
}

static void RequireRowIdLength(std::span<const uint8_t> Bytes, size_t Needed) {
  if (Bytes.size() < Needed)
    throw EOraValueError(
        FormatRes(SInvalidRowIdLength, {static_cast<int>(Bytes.size()), static_cast<int>(Needed)}));
}

static uint32_t LE32(const uint8_t* P) {
  return P[0] | P[1] << 8 | P[2] << 16 | static_cast<uint32_t>(P[3]) << 24;
}

static uint16_t LE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}

static uint32_t BE32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) << 24 | P[1] << 16 | P[2] << 8 | P[3];
}

static uint16_t BE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] << 8 | P[1]);
}

// A block or row read one byte early, across the padding byte some layouts
// have, ends in that zero byte: it is moved back into place.
static uint32_t Normalised(uint32_t Value) {
  return Value != 0 && (Value & 0xFF) == 0 ? Value >> 8 : Value;
}

static String ExtendedRowId(uint32_t Object, uint16_t File, uint32_t Block, uint16_t Row) {
  return RowIdBase64(Int32ToBytesBE(Object), -4) + RowIdBase64(Int16ToBytesBE(File), -2) +
         RowIdBase64(Int32ToBytesBE(Block), -4) + RowIdBase64(Int16ToBytesBE(Row), -2);
}

static void AppendHex(String& S, uint32_t Value, int Digits) {
  static const char16_t Hex[] = u"0123456789ABCDEF";
  for (int I = Digits - 1; I >= 0; --I)
    S += Hex[(Value >> (4 * I)) & 15];
}

static String RestrictedRowId(uint32_t Block, uint32_t Row, uint32_t File) {
  String S;
  AppendHex(S, Block, 8);
  S += u'.';
  AppendHex(S, Row, 4);
  S += u'.';
  AppendHex(S, File, 4);
  return S;
}

String RowId7ToString(std::span<const uint8_t> RowId) {
  RequireRowIdLength(RowId, 13);
  const uint8_t* P = RowId.data();
  const uint32_t Object = LE32(P);
  const uint16_t File = LE16(P + 4);
  const uint32_t Block = Normalised(LE32(P + 7));
  const uint32_t Row = Normalised(LE16(P + 11));
  if (Object != 0)
    return ExtendedRowId(Object, File, Block, static_cast<uint16_t>(Row));
  return RestrictedRowId(Block, Row, File);
}

String RowIdDescToString(std::span<const uint8_t> Desc) {
  RequireRowIdLength(Desc, 14);
  const uint8_t* P = Desc.data();
  const uint32_t Object = LE32(P);
  const uint16_t File = LE16(P + 4);
  const uint32_t Block = LE32(P + 8);
  const uint16_t Row = LE16(P + 12);
  if (Object != 0)
    return ExtendedRowId(Object, File, Block, Row);
  return RestrictedRowId(Normalised(Block), Normalised(Row), File);
}

String RowIdBytesToString(std::span<const uint8_t> Bytes) {
  RequireRowIdLength(Bytes, 13);
  const uint8_t* P = Bytes.data();
  if (BE32(P + 1) != 0)
    return ExtendedRowId(BE32(P + 1), BE16(P + 5), BE32(P + 7), BE16(P + 11));
  return RestrictedRowId(BE32(P + 7), BE16(P + 11), BE16(P + 5));
}

String UniversalRowIdToString(std::span<const uint8_t> Bytes) {
  RequireRowIdLength(Bytes, 2);
  return u"*" + RowIdBase64(Bytes.subspan(1), 0);
}

// ---------------------------------------------------------------------------
// DATE

constexpr size_t OraDateLength = 7;

static void RequireDateLength(size_t Length) {
  if (Length < OraDateLength)
    throw EOraValueError(FormatRes(SInvalidDateTimeLength, {static_cast<int>(Length)}));
}

TTimeStamp OraDateToTimeStamp(std::span<const uint8_t> Date) {
  RequireDateLength(Date.size());
  const uint8_t* B = Date.data();
  const int Year = std::abs(B[0] * 100 + B[1] - 10100);
  const int Month = B[2];
  const int Day = B[3];
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > DaysInAMonth(Year, Month))
    throw EConvertError(LoadResString(SDateEncodeError));
  if (B[4] < 1 || B[4] > 24 || B[5] < 1 || B[5] > 60 || B[6] < 1 || B[6] > 60)
    throw EConvertError(LoadResString(STimeEncodeError));
  TTimeStamp Result;
  Result.Date = DayNumber(Year, Month, Day);
  Result.Time = (B[4] - 1) * 3600000 + (B[5] - 1) * 60000 + (B[6] - 1) * 1000;
  return Result;
}

TDateTime OraDateToDateTime(std::span<const uint8_t> Date) {
  return TimeStampToDateTimeChecked(OraDateToTimeStamp(Date));
}

double OraDateToMSecs(std::span<const uint8_t> Date) {
  return static_cast<double>(TimeStampToMSecs(OraDateToTimeStamp(Date)));
}

void DateTimeToOraDate(std::span<uint8_t> Date, TDateTime Value) {
  RequireDateLength(Date.size());
  Word Year, Month, Day, Hour, Min, Sec, MSec;
  DecodeDate(Value, Year, Month, Day);
  // Year 0 is what the decoder gives before 0001-01-01: no DATE holds it.
  if (Year < 1 || Year > 9999)
    throw EConvertError(LoadResString(SDateEncodeError));
  DecodeTime(Value, Hour, Min, Sec, MSec);
  uint8_t* B = Date.data();
  B[0] = static_cast<uint8_t>(Year / 100 + 100);
  B[1] = static_cast<uint8_t>(Year % 100 + 100);
  B[2] = static_cast<uint8_t>(Month);
  B[3] = static_cast<uint8_t>(Day);
  B[4] = static_cast<uint8_t>(Hour + 1);
  B[5] = static_cast<uint8_t>(Min + 1);
  B[6] = static_cast<uint8_t>(Sec + 1);
}

void MSecsToOraDate(std::span<uint8_t> Date, double MSecs) {
  // Beyond the 64-bit range (or NaN) no time stamp is meant.
  if (!(std::fabs(MSecs) < 9.0e18))
    throw EConvertError(LoadResString(SDateEncodeError));
  const TTimeStamp TimeStamp = MSecsToTimeStamp(static_cast<int64_t>(std::trunc(MSecs)));
  DateTimeToOraDate(Date, TimeStampToDateTimeChecked(TimeStamp));
}

// ---------------------------------------------------------------------------
// SQL time stamps and handles

TSQLTimeStamp OraTimeStampToSQLTimeStamp(TOraTimeStamp& Value) {
  return Value.AsTimeStamp();
}

void SQLTimeStampToOraTimeStamp(TOraTimeStamp& Value, const TSQLTimeStamp& TimeStamp) {
  if (TimeStamp == NullSQLTimeStamp)
    Value.SetIsNull(true);
  else
    Value.SetAsTimeStamp(TimeStamp);
}

void SetTimeStampHandleShared(TOraTimeStamp& Value) {
  Value.ShareHandle();
}

void SetIntervalHandleShared(TOraInterval& Value) {
  Value.ShareHandle();
}

} // namespace renovo
