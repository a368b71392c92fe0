// oracle/direct/DirectOCIValues.cpp - the value entries of the call table:
// NUMBER, TIMESTAMP and INTERVAL. They delegate to the client's value types,
// so the bytes they produce agree with values built without the table.
//
// A value type's error names its ORA number at the start of its text; the
// entry records that number (or the family's number for a text without one)
// and answers -1. A failing call leaves the caller's value as it was.
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/direct/DirectOCIPrivate.h"
#include "platform/CodePages.h"

#include <algorithm>

namespace renovo {

// Family numbers for value errors whose text carries none.
constexpr sb4 OraBadNumber = 22060;    // an invalid or uninitialised number
constexpr sb4 OraInvalidNumber = 1722; // text that is not a number
constexpr sb4 OraDateTimeError = 1891; // a datetime the types cannot read
constexpr sb4 OraIntervalError = 1867; // an invalid interval

// The number after a leading "ORA-", else Default; Rest gets the text after
// the number and its separator.
static sb4 OraNumberOf(const std::string& Text, sb4 Default, std::string& Rest) {
  Rest = Text;
  if (Text.size() < 9 || Text.compare(0, 4, "ORA-") != 0)
    return Default;
  sb4 N = 0;
  for (size_t I = 4; I < 9; ++I) {
    if (Text[I] < '0' || Text[I] > '9')
      return Default;
    N = N * 10 + (Text[I] - '0');
  }
  size_t From = 9;
  if (From < Text.size() && Text[From] == ':')
    ++From;
  while (From < Text.size() && Text[From] == ' ')
    ++From;
  Rest = Text.substr(From);
  return N;
}

// Guard for a value entry: a value type's error becomes a record "ORA-nnnnn:
// text" with its own number, or Default when its text has none.
template <class F>
static sword ValueGuard(OCIError* err, sb4 Default, F&& Body) {
  return Guard(err, [&](TErr* E) -> sword {
    try {
      return Body();
    } catch (const EOraValueError& X) {
      std::string Rest;
      const sb4 Code = OraNumberOf(StringToUtf8(X.Message()), Default, Rest);
      SetRecord(E, Code, Rest);
      return OCI_ERROR;
    }
  });
}

// --- NUMBER --------------------------------------------------------------

static bool IntLength(ub4 Length) {
  return Length == 1 || Length == 2 || Length == 4 || Length == 8;
}

// The stored bytes of a native NUMBER (length byte first). A length outside
// 1..21 is an uninitialised value; Argument is its place in the call.
static const uint8_t* NumberBytes(const OCINumber* N, int& Length, unsigned Argument) {
  Length = N->OCINumberPart[0];
  if (Length < 1 || Length > TOCINumber::MaxLength)
    RaiseDirect(SDirectApiBadNumber, {Argument});
  return N->OCINumberPart + 1;
}

// A NUMBER built aside, stored into the caller's on success.
struct TNumberOut {
  uint8_t Bytes[TOCINumber::MaxLength] = {};
  int Length = 0;
  void StoreTo(OCINumber* N) const {
    N->OCINumberPart[0] = static_cast<ub1>(Length);
    std::memcpy(N->OCINumberPart + 1, Bytes, static_cast<size_t>(Length));
  }
};

// The integer of Length bytes (1, 2, 4 or 8) at P; an unsigned 8-byte value
// keeps its bits.
static sword RENOVO_OCI_CALL NumberFromInt(OCIError* err, const void* inum, ub4 inum_length,
                                           ub4 inum_s_flag, OCINumber* number) {
  if (!inum || !number)
    return OCI_INVALID_HANDLE;
  return ValueGuard(err, OraBadNumber, [&]() -> sword {
    if (!IntLength(inum_length))
      RaiseDirect(SDirectApiIntLength, {static_cast<unsigned>(inum_length)});
    const bool Signed = inum_s_flag == static_cast<ub4>(OCI_NUMBER_SIGNED);
    int64_t V = 0;
    switch (inum_length) {
    case 1:
      V = Signed ? *static_cast<const int8_t*>(inum) : *static_cast<const uint8_t*>(inum);
      break;
    case 2: {
      uint16_t X;
      std::memcpy(&X, inum, 2);
      V = Signed ? static_cast<int16_t>(X) : X;
      break;
    }
    case 4: {
      uint32_t X;
      std::memcpy(&X, inum, 4);
      V = Signed ? static_cast<int32_t>(X) : static_cast<int64_t>(X);
      break;
    }
    default:
      std::memcpy(&V, inum, 8);
      break;
    }
    TNumberOut Out;
    Out.Length = TOCINumber::FromInt(V, static_cast<int>(inum_length),
                                     static_cast<int>(inum_s_flag), Out.Bytes);
    Out.StoreTo(number);
    return OCI_SUCCESS;
  });
}

// Writes exactly rsl_length bytes; a value that does not fit is an overflow.
static sword RENOVO_OCI_CALL NumberToInt(OCIError* err, const OCINumber* number, ub4 rsl_length,
                                         ub4 rsl_flag, void* rsl) {
  if (!number || !rsl)
    return OCI_INVALID_HANDLE;
  return ValueGuard(err, OraBadNumber, [&]() -> sword {
    if (!IntLength(rsl_length))
      RaiseDirect(SDirectApiIntLength, {static_cast<unsigned>(rsl_length)});
    int Len;
    const uint8_t* Bytes = NumberBytes(number, Len, 2);
    const int64_t V =
        TOCINumber::ToInt(Bytes, Len, static_cast<int>(rsl_length), static_cast<int>(rsl_flag));
    PutIntOfSize(rsl, rsl_length, V);
    return OCI_SUCCESS;
  });
}

// A float (4 bytes) or a double (8).
static sword RENOVO_OCI_CALL NumberFromReal(OCIError* err, const void* rnum, ub4 rnum_length,
                                            OCINumber* number) {
  if (!rnum || !number)
    return OCI_INVALID_HANDLE;
  return ValueGuard(err, OraBadNumber, [&]() -> sword {
    double V;
    if (rnum_length == 4) {
      float F;
      std::memcpy(&F, rnum, 4);
      V = F;
    } else if (rnum_length == 8) {
      std::memcpy(&V, rnum, 8);
    } else {
      RaiseDirect(SDirectApiRealLength, {static_cast<unsigned>(rnum_length)});
    }
    TNumberOut Out;
    Out.Length = TOCINumber::FromReal(V, static_cast<int>(rnum_length), Out.Bytes);
    Out.StoreTo(number);
    return OCI_SUCCESS;
  });
}

static sword RENOVO_OCI_CALL NumberToReal(OCIError* err, const OCINumber* number, ub4 rsl_length,
                                          void* rsl) {
  if (!number || !rsl)
    return OCI_INVALID_HANDLE;
  return ValueGuard(err, OraBadNumber, [&]() -> sword {
    if (rsl_length != 4 && rsl_length != 8)
      RaiseDirect(SDirectApiRealLength, {static_cast<unsigned>(rsl_length)});
    int Len;
    const uint8_t* Bytes = NumberBytes(number, Len, 2);
    const double V = TOCINumber::ToReal(Bytes, Len, static_cast<int>(rsl_length));
    if (rsl_length == 4)
      Put<float>(rsl, static_cast<float>(V));
    else
      Put<double>(rsl, V);
    return OCI_SUCCESS;
  });
}

static sword RENOVO_OCI_CALL NumberAssign(OCIError* err, const OCINumber* from, OCINumber* to) {
  if (!from || !to)
    return OCI_INVALID_HANDLE;
  return ValueGuard(err, OraBadNumber, [&]() -> sword {
    int Len;
    NumberBytes(from, Len, 2);
    *to = *from;
    return OCI_SUCCESS;
  });
}

static sword RENOVO_OCI_CALL NumberCmp(OCIError* err, const OCINumber* number1,
                                       const OCINumber* number2, sword* result) {
  if (!number1 || !number2 || !result)
    return OCI_INVALID_HANDLE;
  return ValueGuard(err, OraBadNumber, [&]() -> sword {
    int Len1, Len2;
    const uint8_t* B1 = NumberBytes(number1, Len1, 2);
    const uint8_t* B2 = NumberBytes(number2, Len2, 3);
    *result = TOCINumber::Compare(B1, Len1, B2, Len2);
    return OCI_SUCCESS;
  });
}

// --- texts ---------------------------------------------------------------

// Text of Size bytes from the caller: UTF-16 in a Unicode environment, else
// ANSI. A null pointer is empty text.
static String InText(const void* P, size_t Size, bool Wide) {
  if (!P || Size == 0)
    return {};
  return OCIBufferToStringLen(P, Size, Wide);
}

// Writes S into the caller's buffer of Size bytes, with a terminator when
// one fits; Bytes gets the text's bytes. False, with nothing written, when
// the text does not fit.
static bool PutText(const String& S, bool Wide, void* Buf, size_t Size, size_t& Bytes) {
  const std::string Ansi = Wide ? std::string() : StringToAnsi(S);
  const void* Data = Wide ? static_cast<const void*>(S.data()) : Ansi.data();
  Bytes = Wide ? S.size() * sizeof(Char) : Ansi.size();
  if (!Buf || Size < Bytes)
    return false;
  std::memcpy(Buf, Data, Bytes);
  const size_t Terminator = Wide ? sizeof(Char) : 1;
  if (Size - Bytes >= Terminator)
    std::memset(static_cast<uint8_t*>(Buf) + Bytes, 0, Terminator);
  return true;
}

// PutText for the datetime and interval entries: a text that does not fit
// raises ORA-01877. Returns the text's bytes.
static size_t OutText(const String& S, bool Wide, void* Buf, size_t Size) {
  size_t Bytes;
  if (!PutText(S, Wide, Buf, Size, Bytes))
    RaiseDirect(SDirectApiTextBuffer,
                {static_cast<unsigned>(Bytes), static_cast<unsigned>(Buf ? Size : 0)});
  return Bytes;
}

// The number entries receive no environment: their texts take the form of
// the error handle's environment (UTF-16 in a UTF-16 one, else ANSI).
static bool ErrorWide(const OCIError* err) {
  const TErr* E = As<TErr>(err, OCI_HTYPE_ERROR);
  return E && E->Utf16;
}

static sword RENOVO_OCI_CALL NumberFromText(OCIError* err, const OraText* str, ub4 str_length,
                                            const OraText* fmt, ub4 fmt_length, const OraText*, ub4,
                                            OCINumber* number) {
  if (!str || !number)
    return OCI_INVALID_HANDLE;
  const bool Wide = ErrorWide(err);
  return ValueGuard(err, OraInvalidNumber, [&]() -> sword {
    TNumberOut Out;
    Out.Length =
        TOCINumber::Parse(InText(str, str_length, Wide), InText(fmt, fmt_length, Wide), Out.Bytes);
    Out.StoreTo(number);
    return OCI_SUCCESS;
  });
}

// buf_size: the buffer's bytes in, the text's bytes out.
static sword RENOVO_OCI_CALL NumberToText(OCIError* err, const OCINumber* number,
                                          const OraText* fmt, ub4 fmt_length, const OraText*, ub4,
                                          ub4* buf_size, OraText* buf) {
  if (!number || !buf_size)
    return OCI_INVALID_HANDLE;
  const bool Wide = ErrorWide(err);
  return ValueGuard(err, OraBadNumber, [&]() -> sword {
    int Len;
    const uint8_t* Bytes = NumberBytes(number, Len, 2);
    const String S = TOCINumber::ToString(Bytes, Len, InText(fmt, fmt_length, Wide));
    size_t Needed;
    if (!PutText(S, Wide, buf, *buf_size, Needed))
      RaiseDirect(SDirectApiNumberText,
                  {static_cast<unsigned>(Needed), static_cast<unsigned>(buf ? *buf_size : 0)});
    *buf_size = static_cast<ub4>(Needed);
    return OCI_SUCCESS;
  });
}

// --- TIMESTAMP and INTERVAL ----------------------------------------------

// The datetime and interval entries take an environment or a session handle;
// an environment created with OCI_UTF16, and a session of one, makes their
// texts UTF-16.
static bool ValueHandle(const void* hndl, bool& Wide) {
  Wide = false;
  if (const TEnv* E = As<TEnv>(hndl, OCI_HTYPE_ENV)) {
    Wide = (E->Mode & OCI_UTF16) != 0;
    return true;
  }
  const TSession* S = As<TSession>(hndl, OCI_HTYPE_SESSION);
  Wide = S && S->Utf16;
  return S != nullptr;
}

static TDateTimeDesc* AsDateTime(const void* P) {
  for (ub4 Kind : {OCI_DTYPE_TIMESTAMP, OCI_DTYPE_TIMESTAMP_TZ, OCI_DTYPE_TIMESTAMP_LTZ})
    if (TDateTimeDesc* D = As<TDateTimeDesc>(P, Kind))
      return D;
  return nullptr;
}

static TIntervalDesc* AsInterval(const void* P) {
  for (ub4 Kind : {OCI_DTYPE_INTERVAL_YM, OCI_DTYPE_INTERVAL_DS})
    if (TIntervalDesc* D = As<TIntervalDesc>(P, Kind))
      return D;
  return nullptr;
}

TIntervalDesc::TIntervalDesc(ub4 AKind) : THandle(AKind) {
  if (AKind == OCI_DTYPE_INTERVAL_YM)
    Value = std::make_unique<TOCIIntervalYM>();
  else
    Value = std::make_unique<TOCIIntervalDS>();
  Value->SetLeadPrecision(9);
  Value->SetFracPrecision(9);
}

THandle* NewValueDescriptor(ub4 Kind) {
  switch (Kind) {
  case OCI_DTYPE_TIMESTAMP:
  case OCI_DTYPE_TIMESTAMP_TZ:
  case OCI_DTYPE_TIMESTAMP_LTZ:
    return new TDateTimeDesc(Kind);
  case OCI_DTYPE_INTERVAL_YM:
  case OCI_DTYPE_INTERVAL_DS:
    return new TIntervalDesc(Kind);
  default:
    return nullptr;
  }
}

bool IsValueDescriptor(ub4 Kind) {
  return Kind == OCI_DTYPE_TIMESTAMP || Kind == OCI_DTYPE_TIMESTAMP_TZ ||
         Kind == OCI_DTYPE_TIMESTAMP_LTZ || Kind == OCI_DTYPE_INTERVAL_YM ||
         Kind == OCI_DTYPE_INTERVAL_DS;
}

static TOCIDateTime& ValueOf(TDateTimeDesc& D) {
  return D.Value;
}

static TOCIInterval& ValueOf(TIntervalDesc& D) {
  return *D.Value;
}

// Runs Body(Wide, value) for an entry on the descriptor D; Default is the
// family's error number.
template <class TDesc, class F>
static sword OnValue(const void* hndl, OCIError* err, TDesc* D, sb4 Default, F&& Body) {
  bool Wide;
  if (!ValueHandle(hndl, Wide) || !D)
    return OCI_INVALID_HANDLE;
  return ValueGuard(err, Default, [&]() -> sword {
    Body(Wide, ValueOf(*D));
    return OCI_SUCCESS;
  });
}

template <class F>
static sword OnDateTime(const void* hndl, OCIError* err, const void* datetime, F&& Body) {
  return OnValue(hndl, err, AsDateTime(datetime), OraDateTimeError, Body);
}

template <class F>
static sword OnInterval(const void* hndl, OCIError* err, const void* interval, F&& Body) {
  return OnValue(hndl, err, AsInterval(interval), OraIntervalError, Body);
}

static sword RENOVO_OCI_CALL DateTimeConstruct(void* hndl, OCIError* err, OCIDateTime* datetime,
                                               sb2 yr, ub1 mnth, ub1 dy, ub1 hr, ub1 mm, ub1 ss,
                                               ub4 fsec, OraText* timezone,
                                               size_t timezone_length) {
  return OnDateTime(hndl, err, datetime, [&](bool Wide, TOCIDateTime& V) {
    V.Construct(yr, mnth, dy, hr, mm, ss, fsec, InText(timezone, timezone_length, Wide));
  });
}

static sword RENOVO_OCI_CALL DateTimeCheck(void* hndl, OCIError* err, const OCIDateTime* date,
                                           ub4* valid) {
  if (!valid)
    return OCI_INVALID_HANDLE;
  return OnDateTime(hndl, err, date, [&](bool, TOCIDateTime& V) { *valid = V.Check(); });
}

// An empty format is the process settings' model; the language is not used
// (names are the process locale's).
static sword RENOVO_OCI_CALL DateTimeFromText(void* hndl, OCIError* err, const OraText* date_str,
                                              size_t dstr_length, const OraText* fmt,
                                              ub1 fmt_length, const OraText*, size_t,
                                              OCIDateTime* datetime) {
  return OnDateTime(hndl, err, datetime, [&](bool Wide, TOCIDateTime& V) {
    V.Parse(InText(date_str, dstr_length, Wide), InText(fmt, fmt_length, Wide));
  });
}

// buf_size: the buffer's bytes in, the text's bytes out.
static sword RENOVO_OCI_CALL DateTimeToText(void* hndl, OCIError* err, const OCIDateTime* date,
                                            const OraText* fmt, ub1 fmt_length, ub1 fsprec,
                                            const OraText*, size_t, ub4* buf_size, OraText* buf) {
  if (!buf_size)
    return OCI_INVALID_HANDLE;
  return OnDateTime(hndl, err, date, [&](bool Wide, TOCIDateTime& V) {
    const String S = V.ToString(InText(fmt, fmt_length, Wide), fsprec);
    *buf_size = static_cast<ub4>(OutText(S, Wide, buf, *buf_size));
  });
}

static sword RENOVO_OCI_CALL DateTimeGetDate(void* hndl, OCIError* err, const OCIDateTime* datetime,
                                             sb2* yr, ub1* mnth, ub1* dy) {
  if (!yr || !mnth || !dy)
    return OCI_INVALID_HANDLE;
  return OnDateTime(hndl, err, datetime, [&](bool, TOCIDateTime& V) {
    int Y, M, D;
    V.GetDate(Y, M, D);
    *yr = static_cast<sb2>(Y);
    *mnth = static_cast<ub1>(M);
    *dy = static_cast<ub1>(D);
  });
}

static sword RENOVO_OCI_CALL DateTimeGetTime(void* hndl, OCIError* err, OCIDateTime* datetime,
                                             ub1* hr, ub1* mm, ub1* ss, ub4* fsec) {
  if (!hr || !mm || !ss || !fsec)
    return OCI_INVALID_HANDLE;
  return OnDateTime(hndl, err, datetime, [&](bool, TOCIDateTime& V) {
    int H, M, S;
    uint32_t F;
    V.GetTime(H, M, S, F);
    *hr = static_cast<ub1>(H);
    *mm = static_cast<ub1>(M);
    *ss = static_cast<ub1>(S);
    *fsec = F;
  });
}

static sword RENOVO_OCI_CALL DateTimeGetTimeZoneOffset(void* hndl, OCIError* err,
                                                       const OCIDateTime* datetime, sb1* hr,
                                                       sb1* mm) {
  if (!hr || !mm)
    return OCI_INVALID_HANDLE;
  return OnDateTime(hndl, err, datetime, [&](bool, TOCIDateTime& V) {
    int H, M;
    V.GetTimeZoneOffset(H, M);
    *hr = static_cast<sb1>(H);
    *mm = static_cast<sb1>(M);
  });
}

// buflen: the buffer's bytes in, the name's bytes out.
static sword RENOVO_OCI_CALL DateTimeGetTimeZoneName(void* hndl, OCIError* err,
                                                     const OCIDateTime* datetime, ub1* buf,
                                                     ub4* buflen) {
  if (!buflen)
    return OCI_INVALID_HANDLE;
  return OnDateTime(hndl, err, datetime, [&](bool Wide, TOCIDateTime& V) {
    *buflen = static_cast<ub4>(OutText(V.GetTimeZoneName(), Wide, buf, *buflen));
  });
}

// Both descriptors must be of one type: the target keeps its own.
static sword RENOVO_OCI_CALL DateTimeAssign(void* hndl, OCIError* err, const OCIDateTime* from,
                                            OCIDateTime* to) {
  TDateTimeDesc* Source = AsDateTime(from);
  if (!Source)
    return OCI_INVALID_HANDLE;
  return OnDateTime(hndl, err, to, [&](bool, TOCIDateTime& V) {
    if (Source->Kind != V.DescriptorType())
      RaiseDirect(SDirectApiDescriptorKind,
                  {static_cast<unsigned>(Source->Kind), static_cast<unsigned>(V.DescriptorType())});
    V.Assign(Source->Value);
  });
}

static sword RENOVO_OCI_CALL DateTimeCompare(void* hndl, OCIError* err, const OCIDateTime* date1,
                                             const OCIDateTime* date2, sword* result) {
  TDateTimeDesc* Other = AsDateTime(date2);
  if (!Other || !result)
    return OCI_INVALID_HANDLE;
  return OnDateTime(hndl, err, date1,
                    [&](bool, TOCIDateTime& V) { *result = V.Compare(Other->Value); });
}

static sword RENOVO_OCI_CALL IntervalFromText(void* hndl, OCIError* err, const OraText* inpstring,
                                              size_t str_len, OCIInterval* result) {
  return OnInterval(hndl, err, result,
                    [&](bool Wide, TOCIInterval& V) { V.Parse(InText(inpstring, str_len, Wide)); });
}

// resultlen: the text's bytes.
static sword RENOVO_OCI_CALL IntervalToText(void* hndl, OCIError* err, const OCIInterval* interval,
                                            ub1 lfprec, ub1 fsprec, OraText* buffer, size_t buflen,
                                            size_t* resultlen) {
  return OnInterval(hndl, err, interval, [&](bool Wide, TOCIInterval& V) {
    const size_t N = OutText(V.ToString(lfprec, fsprec), Wide, buffer, buflen);
    if (resultlen)
      *resultlen = N;
  });
}

static sword RENOVO_OCI_CALL IntervalCheck(void* hndl, OCIError* err, const OCIInterval* interval,
                                           ub4* valid) {
  if (!valid)
    return OCI_INVALID_HANDLE;
  return OnInterval(hndl, err, interval, [&](bool, TOCIInterval& V) { *valid = V.Check(); });
}

static sword RENOVO_OCI_CALL IntervalAssign(void* hndl, OCIError* err, const OCIInterval* ininter,
                                            OCIInterval* outinter) {
  TIntervalDesc* Source = AsInterval(ininter);
  if (!Source)
    return OCI_INVALID_HANDLE;
  return OnInterval(hndl, err, outinter, [&](bool, TOCIInterval& V) { V.Assign(*Source->Value); });
}

static sword RENOVO_OCI_CALL IntervalCompare(void* hndl, OCIError* err, OCIInterval* inter1,
                                             OCIInterval* inter2, sword* result) {
  TIntervalDesc* Other = AsInterval(inter2);
  if (!Other || !result)
    return OCI_INVALID_HANDLE;
  return OnInterval(hndl, err, inter1,
                    [&](bool, TOCIInterval& V) { *result = V.Compare(*Other->Value); });
}

// The YEAR TO MONTH value of V; a DAY TO SECOND value has no such fields.
static TOCIIntervalYM& YearMonth(TOCIInterval& V) {
  auto* YM = dynamic_cast<TOCIIntervalYM*>(&V);
  if (!YM)
    RaiseOra(SOraFieldNotFound);
  return *YM;
}

static TOCIIntervalDS& DaySecond(TOCIInterval& V) {
  auto* DS = dynamic_cast<TOCIIntervalDS*>(&V);
  if (!DS)
    RaiseOra(SOraFieldNotFound);
  return *DS;
}

static sword RENOVO_OCI_CALL IntervalSetYearMonth(void* hndl, OCIError* err, sb4 yr, sb4 mnth,
                                                  OCIInterval* result) {
  return OnInterval(hndl, err, result,
                    [&](bool, TOCIInterval& V) { YearMonth(V).SetYearMonth(yr, mnth); });
}

static sword RENOVO_OCI_CALL IntervalGetYearMonth(void* hndl, OCIError* err, sb4* yr, sb4* mnth,
                                                  const OCIInterval* result) {
  if (!yr || !mnth)
    return OCI_INVALID_HANDLE;
  return OnInterval(hndl, err, result, [&](bool, TOCIInterval& V) {
    int Y, M;
    YearMonth(V).GetYearMonth(Y, M);
    *yr = Y;
    *mnth = M;
  });
}

static sword RENOVO_OCI_CALL IntervalSetDaySecond(void* hndl, OCIError* err, sb4 dy, sb4 hr, sb4 mm,
                                                  sb4 ss, sb4 fsec, OCIInterval* result) {
  return OnInterval(hndl, err, result, [&](bool, TOCIInterval& V) {
    DaySecond(V).SetDaySecond(dy, hr, mm, ss, fsec);
  });
}

static sword RENOVO_OCI_CALL IntervalGetDaySecond(void* hndl, OCIError* err, sb4* dy, sb4* hr,
                                                  sb4* mm, sb4* ss, sb4* fsec,
                                                  const OCIInterval* result) {
  if (!dy || !hr || !mm || !ss || !fsec)
    return OCI_INVALID_HANDLE;
  return OnInterval(hndl, err, result, [&](bool, TOCIInterval& V) {
    int D, H, M, S, F;
    DaySecond(V).GetDaySecond(D, H, M, S, F);
    *dy = D;
    *hr = H;
    *mm = M;
    *ss = S;
    *fsec = F;
  });
}

// A NUMBER of years (YEAR TO MONTH) or days (DAY TO SECOND).
static sword RENOVO_OCI_CALL IntervalFromNumber(void* hndl, OCIError* err, OCIInterval* inter,
                                                OCINumber* number) {
  if (!number)
    return OCI_INVALID_HANDLE;
  return OnInterval(hndl, err, inter, [&](bool, TOCIInterval& V) {
    int Len;
    const uint8_t* Bytes = NumberBytes(number, Len, 4);
    V.FromNumber(Bytes, Len);
  });
}

void FillDirectValueAPI(TOCI8API& API) {
  API.OCINumberAssign = &NumberAssign;
  API.OCINumberCmp = &NumberCmp;
  API.OCINumberFromInt = &NumberFromInt;
  API.OCINumberToInt = &NumberToInt;
  API.OCINumberFromReal = &NumberFromReal;
  API.OCINumberToReal = &NumberToReal;
  API.OCINumberFromText = &NumberFromText;
  API.OCINumberToText = &NumberToText;
  API.OCIDateTimeAssign = &DateTimeAssign;
  API.OCIDateTimeCheck = &DateTimeCheck;
  API.OCIDateTimeCompare = &DateTimeCompare;
  API.OCIDateTimeConstruct = &DateTimeConstruct;
  API.OCIDateTimeFromText = &DateTimeFromText;
  API.OCIDateTimeToText = &DateTimeToText;
  API.OCIDateTimeGetDate = &DateTimeGetDate;
  API.OCIDateTimeGetTime = &DateTimeGetTime;
  API.OCIDateTimeGetTimeZoneOffset = &DateTimeGetTimeZoneOffset;
  API.OCIDateTimeGetTimeZoneName = &DateTimeGetTimeZoneName;
  API.OCIIntervalAssign = &IntervalAssign;
  API.OCIIntervalCheck = &IntervalCheck;
  API.OCIIntervalCompare = &IntervalCompare;
  API.OCIIntervalFromText = &IntervalFromText;
  API.OCIIntervalToText = &IntervalToText;
  API.OCIIntervalSetYearMonth = &IntervalSetYearMonth;
  API.OCIIntervalGetYearMonth = &IntervalGetYearMonth;
  API.OCIIntervalSetDaySecond = &IntervalSetDaySecond;
  API.OCIIntervalGetDaySecond = &IntervalGetDaySecond;
  API.OCIIntervalFromNumber = &IntervalFromNumber;
}

} // namespace renovo
