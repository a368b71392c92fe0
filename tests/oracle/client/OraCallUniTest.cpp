// Tests of the character sets of code pages and the format models built
// from the process settings.
#include "oracle/client/OraCallUni.h"

#include "rtl/FormatSettings.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

TEST(OraCallUniTest, CharacterSets) {
  struct Case {
    uint32_t CodePage;
    int Version;
    int Charset;
  };
  for (const Case& C :
       {Case{65001, 10201, 873}, Case{65001, 8170, 871}, Case{65001, 7300, 870},
        Case{65001, 6000, 0}, Case{1252, 0, 178}, Case{932, 0, 832}, Case{54936, 0, 854},
        Case{1201, 0, 2000}, Case{37, 0, 5}, Case{12345, 0, 0}})
    EXPECT_EQ(CodePageToCharsetId(C.CodePage, C.Version), C.Charset) << C.CodePage;
  struct Width {
    int Charset, MaxBytes, CharWidth;
  };
  for (const Width& W :
       {Width{31, 1, 1}, Width{862, 2, 1}, Width{871, 3, 1}, Width{873, 4, 1}, Width{1000, 2, 2},
        Width{2000, 2, 2}, Width{1860, 4, 4}, Width{832, 2, 1}}) {
    EXPECT_EQ(MaxCharBytes(W.Charset), W.MaxBytes) << W.Charset;
    EXPECT_EQ(CharsetCharWidth(W.Charset), W.CharWidth) << W.Charset;
  }
}

TEST(OraCallUniTest, FormatModelsFromSettings) {
  const TFormatSettings Saved = FormatSettings;
  // The fixed defaults: M/d/yyyy and h:nn:ss AMPM.
  EXPECT_EQ(StringToUtf8(GetOraTimeStampFormat(6)), "fmMMfm/fmDDfm/YYYY fmHH12fm:MI:SS.FF AM");
  EXPECT_EQ(StringToUtf8(GetOraTimeStampTZFormat(0)),
            "fmMMfm/fmDDfm/YYYY fmHH12fm:MI:SS AM TZH:TZM");
  struct Case {
    const char16_t* ShortDate;
    const char16_t* LongTime;
    const char* TimeStamp; // GetOraTimeStampFormat(6)
  };
  const Case Cases[] = {
      {u"dd.MM.yyyy", u"HH:mm:ss", "DD.MM.YYYY HH24;MI;SS,FF"},
      {u"ddd d MMM yy 'at' g", u"hh:mm:ss tt", "DY fmDDfm MON YY \"at\" E HH12;MI;SS,FF AM"},
      {u"dddd MMMM \"x", u"H:m:s.zzz A/P", "fmDAYfm MONTH \"x\" fmHH12fm;fmMIfm;fmSSfm.FF AM"},
      {u"yyyy/MM/dd", u"HH:mm", "YYYY-MM-DD HH24;MI"},
  };
  FormatSettings.DateSeparator = u'-';
  FormatSettings.TimeSeparator = u';';
  FormatSettings.DecimalSeparator = u',';
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.ShortDate));
    FormatSettings.ShortDateFormat = C.ShortDate;
    FormatSettings.LongTimeFormat = C.LongTime;
    EXPECT_EQ(StringToUtf8(GetOraTimeStampFormat(6)), C.TimeStamp);
  }
  FormatSettings = Saved;
}

} // namespace
} // namespace renovo

namespace renovo {
namespace {

TEST(OraCallUniTest, TextMarshalling) {
  TAnsiCodePageScope Page(1252);
  ub4 Size = 99;
  // An ANSI copy: a new block with the terminator, Size without it.
  void* Empty = StringToOCIBuffer(u"", Size, /*UnicodeEnv=*/false);
  EXPECT_EQ(Size, 0u);
  EXPECT_EQ(static_cast<const char*>(Empty)[0], 0);
  FreeOCIBuffer(Empty, false);
  const String Text = u"Gr\u00FC\u00DFe";
  void* Ansi = StringToOCIBuffer(Text, Size, false);
  EXPECT_EQ(Size, 5u);
  EXPECT_EQ(std::string(static_cast<const char*>(Ansi)), "Gr\xFC\xDF"
                                                         "e");
  EXPECT_EQ(OCIBufferToString(Ansi, false), Text);
  EXPECT_EQ(OCIBufferToStringLen(Ansi, 3, false), u"Gr\u00FC");
  FreeOCIBuffer(Ansi, false);
  // UTF-16: the string's own characters, Size in bytes.
  void* Wide = StringToOCIBuffer(Text, Size, /*UnicodeEnv=*/true);
  EXPECT_EQ(Wide, static_cast<const void*>(Text.c_str()));
  EXPECT_EQ(Size, 10u);
  EXPECT_EQ(OCIBufferToString(Wide, true), Text);
  EXPECT_EQ(OCIBufferToStringLen(Wide, 4, true), u"Gr");
  FreeOCIBuffer(Wide, true); // nothing to free
  EXPECT_EQ(OCICharSize(true), 2);
  EXPECT_EQ(OCICharSize(false), 1);
}

TEST(OraCallUniTest, EveryEntryStartsOnItsStub) {
  TOCI8API API(nullptr);
  EXPECT_EQ(TOCI8API::EntryCount(), 212);
  for (int I = 0; I < TOCI8API::EntryCount(); ++I)
    EXPECT_FALSE(API.EntryLinked(I)) << TOCI8API::EntryInfo(I).Field;
  EXPECT_STREQ(TOCI8API::EntryInfo(0).Export, "OCIAttrGet");
  ExpectThrowsWithMessage<EOCIError>([&] { API.OCIPing(nullptr, nullptr, 0); },
                                     u"OCI function is not linked");
  ExpectThrowsWithMessage<EOCIError>([&] { API.OCIStringPtr(nullptr, nullptr); },
                                     u"OCI function is not linked");
}

} // namespace
} // namespace renovo
