// oracle/client/OraCallUniCharsets.cpp - character sets of code pages and
// format models of dates and numbers from the process settings.
#include "oracle/client/OraCallUni.h"
#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

namespace renovo {

// ---------------------------------------------------------------------------
// Character sets

namespace {

struct TCodePageCharset {
  uint16_t CodePage;
  uint16_t CharsetId;
};

} // namespace

// Code page = Oracle character-set id; 65001 depends on the client version.
static const TCodePageCharset CodePageCharsets[] = {
    {37, 5},     {437, 4},     {500, 6},     {850, 10},    {852, 150},   {855, 155},
    {857, 156},  {858, 28},    {860, 160},   {861, 161},   {862, 154},   {863, 390},
    {865, 190},  {866, 152},   {869, 385},   {870, 184},   {874, 41},    {921, 176},
    {923, 172},  {932, 832},   {936, 852},   {949, 846},   {950, 867},   {1026, 93},
    {1140, 7},   {1141, 189},  {1142, 198},  {1143, 199},  {1144, 200},  {1145, 98},
    {1146, 9},   {1147, 208},  {1148, 27},   {1200, 1000}, {1201, 2000}, {1250, 170},
    {1251, 171}, {1252, 178},  {1253, 174},  {1254, 177},  {1255, 175},  {1256, 560},
    {1257, 179}, {1258, 45},   {10000, 351}, {20106, 11},  {20107, 15},  {20108, 204},
    {20127, 1},  {20273, 180}, {20277, 182}, {20278, 183}, {20280, 181}, {20284, 95},
    {20285, 8},  {20297, 186}, {20420, 70},  {20423, 327}, {20424, 92},  {20866, 196},
    {20871, 94}, {20924, 101}, {21866, 51},  {28591, 31},  {28592, 32},  {28593, 33},
    {28594, 34}, {28595, 35},  {28596, 36},  {28597, 37},  {28599, 39},  {28603, 47},
    {28605, 46}, {38598, 38},  {51932, 829}, {51949, 840}, {54936, 854},
};

int CodePageToCharsetId(uint32_t CodePage, int Version) {
  if (CodePage == 65001)
    return DefaultCharsetForVersion(Version);
  for (const TCodePageCharset& Row : CodePageCharsets)
    if (Row.CodePage == CodePage)
      return Row.CharsetId;
  return 0;
}

uint32_t CharsetIdToCodePage(int CharsetId) {
  if (CharsetId == 873 || CharsetId == 871)
    return 65001;
  for (const TCodePageCharset& Row : CodePageCharsets)
    if (Row.CharsetId == CharsetId)
      return Row.CodePage;
  return 0;
}

int DefaultCharsetForVersion(int Version) {
  if (Version > 8999)
    return 873; // AL32UTF8
  if (Version >= 8000)
    return 871; // UTF8
  if (Version >= 7000)
    return 870; // UTFE
  return 0;
}

int MaxCharBytes(int CharsetId) {
  switch (CharsetId) {
  case 830:
  case 831:
  case 870:
  case 871:
    return 3;
  case 854:
  case 860:
  case 861:
  case 863:
  case 872:
  case 873:
  case 1860:
  case 1863:
    return 4;
  case 1000:
  case 2000:
    return 2;
  default:
    return CharsetId < 800 ? 1 : 2;
  }
}

int CharsetCharWidth(int CharsetId) {
  if (CharsetId < 1000)
    return 1;
  if (CharsetId == 1860 || CharsetId == 1863)
    return 4;
  return 2;
}

// ---------------------------------------------------------------------------
// Format models

static String Upper(Char C) {
  if (C < 0x80)
    return String(1, UpCase(C));
  return AnsiUpperCase(StringView(&C, 1));
}

// The length of the run of letter L (either case) at I.
static size_t RunLength(StringView F, size_t I, Char L) {
  size_t N = 0;
  while (I + N < F.size() && LowCase(F[I + N]) == L)
    ++N;
  return N;
}

// Copies quoted text at I (single or double quotes) into Out in double
// quotes, an unterminated quote running to the end, or puts Replacement for
// the character Separator. False, I unchanged, for anything else.
static bool CopyLiteral(StringView F, size_t& I, Char Separator, Char Replacement, String& Out) {
  const Char C = F[I];
  if (C == Separator) {
    Out += Replacement;
    ++I;
    return true;
  }
  if (C != u'\'' && C != u'"')
    return false;
  size_t J = I + 1;
  while (J < F.size() && F[J] != C)
    ++J;
  Out += u'"';
  Out.append(F.substr(I + 1, J - I - 1));
  Out += u'"';
  I = J < F.size() ? J + 1 : J;
  return true;
}

static bool StartsWithText(StringView F, size_t I, StringView Text) {
  return F.size() - I >= Text.size() && SameText(F.substr(I, Text.size()), Text);
}

// The designator at I ("AM/PM", "A/P", "AMPM", any case): its length, or 0.
static size_t DesignatorAt(StringView F, size_t I) {
  for (StringView D : {StringView(u"AM/PM"), StringView(u"AMPM"), StringView(u"A/P")})
    if (StartsWithText(F, I, D))
      return D.size();
  return 0;
}

String GetOraDateFormat() {
  const StringView F = FormatSettings.ShortDateFormat;
  String Out;
  size_t I = 0;
  while (I < F.size()) {
    if (CopyLiteral(F, I, u'/', FormatSettings.DateSeparator, Out))
      continue;
    const Char C = F[I];
    const Char L = LowCase(C);
    if (L == u'd' || L == u'm') {
      const size_t N = RunLength(F, I, L);
      static const char16_t* const Days[] = {u"fmDDfm", u"DD", u"DY", u"fmDAYfm"};
      static const char16_t* const Months[] = {u"fmMMfm", u"MM", u"MON", u"MONTH"};
      Out += (L == u'd' ? Days : Months)[(N < 4 ? N : 4) - 1];
      I += N;
      continue;
    }
    Out += L == u'g' ? String(u"E") : Upper(C);
    ++I;
  }
  return Out;
}

String GetOraTimeFormat(bool WithFraction) {
  const StringView F = FormatSettings.LongTimeFormat;
  const bool HasZ = F.find(u'z') != StringView::npos || F.find(u'Z') != StringView::npos;
  String Out;
  size_t I = 0;
  while (I < F.size()) {
    if (CopyLiteral(F, I, u':', FormatSettings.TimeSeparator, Out))
      continue;
    const Char C = F[I];
    if (const size_t N = DesignatorAt(F, I)) {
      Out += u"AM";
      I += N;
      continue;
    }
    const Char L = LowCase(C);
    const size_t N = RunLength(F, I, L);
    switch (L) {
    case u'h': {
      // A 12-hour clock when a designator follows.
      bool Twelve = false;
      for (size_t J = I + N; J < F.size() && !Twelve; ++J)
        Twelve = LowCase(F[J]) == u't' || DesignatorAt(F, J) != 0;
      const String Clock = Twelve ? u"12" : u"24";
      Out += N >= 2 ? u"HH" + Clock : u"fmHH" + Clock + u"fm";
      break;
    }
    case u'm':
    case u'n':
      Out += N >= 2 ? u"MI" : u"fmMIfm";
      break;
    case u's':
      Out += N >= 2 ? u"SS" : u"fmSSfm";
      if (WithFraction && !HasZ) {
        Out += FormatSettings.DecimalSeparator;
        Out += u"FF";
      }
      break;
    case u'z':
      Out += u"FF";
      break;
    case u't':
      Out += u"AM";
      break;
    default:
      Out += Upper(C);
      I += 1;
      continue;
    }
    I += N;
  }
  return Out;
}

String GetOraTimeStampFormat(int Precision) {
  return GetOraDateFormat() + u" " + GetOraTimeFormat(Precision != 0);
}

String GetOraTimeStampTZFormat(int Precision) {
  return GetOraTimeStampFormat(Precision) + u" TZH:TZM";
}

} // namespace renovo
