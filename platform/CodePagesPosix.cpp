// platform/CodePagesPosix.cpp - code pages other than UTF-8 and UTF-16 through ICU
// converters set up to behave as the Windows conversion functions do with
// flags 0: fallback ("best fit") mappings on, and the page's default
// character for what does not map.
#include "platform/CodePages.h"
#include "platform/CodePagesPrivate.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <memory>
#include <unordered_map>

namespace renovo {

namespace {

struct TPageName {
  uint32_t CodePage;
  const char* IcuName;
};

// The pages conversions know, with the ICU converter of each. The Windows
// tables of ICU ("windows-1252" and the like) are the ones Windows uses.
const TPageName PageNames[] = {
    {37, "ibm-37"},         {437, "ibm-437"},       {500, "ibm-500"},        {850, "ibm-850"},
    {852, "ibm-852"},       {855, "ibm-855"},       {857, "ibm-857"},        {858, "ibm-858"},
    {860, "ibm-860"},       {861, "ibm-861"},       {862, "ibm-862"},        {863, "ibm-863"},
    {865, "ibm-865"},       {866, "ibm-866"},       {869, "ibm-869"},        {870, "ibm-870"},
    {874, "windows-874"},   {921, "ibm-921"},       {923, "ibm-923"},        {932, "windows-932"},
    {936, "windows-936"},   {949, "windows-949"},   {950, "windows-950"},    {1026, "ibm-1026"},
    {1140, "ibm-1140"},     {1141, "ibm-1141"},     {1142, "ibm-1142"},      {1143, "ibm-1143"},
    {1144, "ibm-1144"},     {1145, "ibm-1145"},     {1146, "ibm-1146"},      {1147, "ibm-1147"},
    {1148, "ibm-1148"},     {1200, "UTF-16LE"},     {1201, "UTF-16BE"},      {1250, "windows-1250"},
    {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"},  {1254, "windows-1254"},
    {1255, "windows-1255"}, {1256, "windows-1256"}, {1257, "windows-1257"},  {1258, "windows-1258"},
    {10000, "macintosh"},   {20127, "US-ASCII"},    {20273, "ibm-273"},      {20277, "ibm-277"},
    {20278, "ibm-278"},     {20280, "ibm-280"},     {20284, "ibm-284"},      {20285, "ibm-285"},
    {20297, "ibm-297"},     {20420, "ibm-420"},     {20424, "ibm-424"},      {20866, "KOI8-R"},
    {20871, "ibm-871"},     {20932, "EUC-JP"},      {21866, "KOI8-U"},       {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8-I"}, {51932, "EUC-JP"},
    {51949, "EUC-KR"},      {54936, "GB18030"},
};

// One opened converter with what the fast paths and the lead-byte test need.
struct TConverter {
  UConverter* Cnv = nullptr;
  UChar UnicodeDefault = u'?';
  bool AsciiCompatible = false; // bytes 00-7F are the characters U+0000-U+007F, both ways
  std::array<bool, 256> LeadBytes = {};
  ~TConverter() {
    if (Cnv)
      ucnv_close(Cnv);
  }
};

} // namespace

static const char* IcuNameOf(uint32_t CodePage) {
  for (const TPageName& P : PageNames)
    if (P.CodePage == CodePage)
      return P.IcuName;
  return nullptr;
}

// Bytes that do not map become the page's Unicode default character.
static void ToUnicodeDefault(const void* Context, UConverterToUnicodeArgs* Args, const char*,
                             int32_t, UConverterCallbackReason Reason, UErrorCode* Err) {
  if (Reason > UCNV_IRREGULAR)
    return; // reset, close, clone
  const UChar Default = *static_cast<const UChar*>(Context);
  *Err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(Args, &Default, 1, 0, Err);
}

static bool MapsAsciiToItself(UConverter* Cnv) {
  char Bytes[128];
  UChar Chars[128];
  for (int I = 0; I < 128; ++I)
    Bytes[I] = static_cast<char>(I);
  UErrorCode Err = U_ZERO_ERROR;
  if (ucnv_toUChars(Cnv, Chars, 128, Bytes, 128, &Err) != 128 || U_FAILURE(Err))
    return false;
  for (int I = 0; I < 128; ++I)
    if (Chars[I] != I)
      return false;
  char Back[256];
  Err = U_ZERO_ERROR;
  if (ucnv_fromUChars(Cnv, Back, sizeof Back, Chars, 128, &Err) != 128 || U_FAILURE(Err))
    return false;
  for (int I = 0; I < 128; ++I)
    if (Back[I] != Bytes[I])
      return false;
  return true;
}

static std::unique_ptr<TConverter> OpenConverter(uint32_t CodePage) {
  const char* Name = IcuNameOf(CodePage);
  if (!Name)
    return nullptr;
  auto C = std::make_unique<TConverter>();
  UErrorCode Err = U_ZERO_ERROR;
  C->Cnv = ucnv_open(Name, &Err);
  if (U_FAILURE(Err) || !C->Cnv)
    return nullptr;
  if (CodePage == 932)
    C->UnicodeDefault = 0x30FB; // the page's own default, KATAKANA MIDDLE DOT
  ucnv_setFallback(C->Cnv, true);
  const UChar Question = u'?';
  ucnv_setSubstString(C->Cnv, &Question, 1, &Err);
  ucnv_setToUCallBack(C->Cnv, ToUnicodeDefault, &C->UnicodeDefault, nullptr, nullptr, &Err);
  if (U_FAILURE(Err))
    return nullptr;
  C->AsciiCompatible = MapsAsciiToItself(C->Cnv);
  if (ucnv_getMaxCharSize(C->Cnv) > 1 && CodePage != CP_UTF16LE && CodePage != CP_UTF16BE) {
    UBool Starters[256];
    Err = U_ZERO_ERROR;
    ucnv_getStarters(C->Cnv, Starters, &Err);
    if (U_SUCCESS(Err))
      for (int I = 0; I < 256; ++I)
        C->LeadBytes[static_cast<size_t>(I)] = Starters[I] != 0;
  }
  return C;
}

// Converters are not safe to share between threads; each thread keeps its own.
static TConverter* Converter(uint32_t CodePage) {
  thread_local std::unordered_map<uint32_t, std::unique_ptr<TConverter>> Cache;
  auto It = Cache.find(CodePage);
  if (It == Cache.end())
    It = Cache.emplace(CodePage, OpenConverter(CodePage)).first;
  return It->second.get();
}

bool TCodePageServices::IsSupported(uint32_t CodePage) {
  return CodePage == CP_UTF8 || Converter(CodePage) != nullptr;
}

static bool IsAscii(const char* P, size_t N) {
  for (size_t I = 0; I < N; ++I)
    if (static_cast<unsigned char>(P[I]) >= 0x80)
      return false;
  return true;
}

// Runs Convert, an ICU call that fills Out and answers the length it wrote
// or needs, with Out sized Guess first and once more when that was short.
template <typename TText, typename TConvert>
static bool ConvertInto(TText& Out, size_t Guess, TConvert Convert) {
  Out.resize(Guess);
  for (;;) {
    UErrorCode Err = U_ZERO_ERROR;
    const int32_t N = Convert(Err);
    if (Err == U_BUFFER_OVERFLOW_ERROR) {
      Out.resize(static_cast<size_t>(N) + 1);
      continue;
    }
    Out.resize(U_SUCCESS(Err) ? static_cast<size_t>(N) : 0);
    return U_SUCCESS(Err);
  }
}

bool TCodePageServices::ToString(std::string_view Text, uint32_t CodePage, String& Out) {
  Out.clear();
  if (CodePage == CP_UTF8) {
    Out = Utf8ToString(Text);
    return true;
  }
  // Unit by unit, as on every system: ICU would replace a lone surrogate.
  if (CodePage == CP_UTF16LE || CodePage == CP_UTF16BE) {
    Utf16BytesToString(Text, CodePage == CP_UTF16BE, Out);
    return true;
  }
  TConverter* C = Converter(CodePage);
  if (!C)
    return false;
  if (C->AsciiCompatible && IsAscii(Text.data(), Text.size())) {
    Out.assign(Text.begin(), Text.end());
    return true;
  }
  // One byte gives at most two UTF-16 units in these pages.
  return ConvertInto(Out, Text.size() * 2 + 2, [&](UErrorCode& Err) {
    return ucnv_toUChars(C->Cnv, Out.data(), static_cast<int32_t>(Out.size()), Text.data(),
                         static_cast<int32_t>(Text.size()), &Err);
  });
}

bool TCodePageServices::FromString(StringView Text, uint32_t CodePage, std::string& Out) {
  Out.clear();
  if (CodePage == CP_UTF8) {
    Out = StringToUtf8(Text);
    return true;
  }
  if (CodePage == CP_UTF16LE || CodePage == CP_UTF16BE) {
    StringToUtf16Bytes(Text, CodePage == CP_UTF16BE, Out);
    return true;
  }
  TConverter* C = Converter(CodePage);
  if (!C)
    return false;
  bool Ascii = C->AsciiCompatible;
  for (size_t I = 0; Ascii && I < Text.size(); ++I)
    Ascii = Text[I] < 0x80;
  if (Ascii) {
    Out.resize(Text.size());
    for (size_t I = 0; I < Text.size(); ++I)
      Out[I] = static_cast<char>(Text[I]);
    return true;
  }
  return ConvertInto(Out, Text.size() * static_cast<size_t>(ucnv_getMaxCharSize(C->Cnv)) + 4,
                     [&](UErrorCode& Err) {
                       return ucnv_fromUChars(C->Cnv, Out.data(), static_cast<int32_t>(Out.size()),
                                              Text.data(), static_cast<int32_t>(Text.size()), &Err);
                     });
}

bool TCodePageServices::IsLeadByte(uint8_t Byte, uint32_t CodePage) {
  if (CodePage == CP_UTF8)
    return false;
  const TConverter* C = Converter(CodePage);
  return C && C->LeadBytes[Byte];
}

} // namespace renovo
