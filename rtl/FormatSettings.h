// rtl/FormatSettings.h - the separators, formats and names that number, currency
// and date text follow: one process-wide copy and per-call copies.
#pragma once

#include "platform/Types.h"

namespace renovo {

// What text routines take from the user's conventions. The defaults are fixed
// (United States English), never read from the machine's locale, so text
// written by one machine reads back on another; a program sets its own.
struct TFormatSettings {
  Char DecimalSeparator = u'.';
  Char ThousandSeparator = u',';
  Char DateSeparator = u'/';
  Char TimeSeparator = u':';
  Char ListSeparator = u',';
  String CurrencyString = u"$";
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t CurrencyFormat = 0;
  // 0 "($1)" to 15 "(1 $)": the sixteen placements of sign, symbol and blank.
  uint8_t NegCurrFormat = 0;
  uint8_t CurrencyDecimals = 2;
  String ShortDateFormat = u"M/d/yyyy";
  String LongDateFormat = u"dddd, MMMM d, yyyy";
  String ShortTimeFormat = u"h:nn AMPM";
  String LongTimeFormat = u"h:nn:ss AMPM";
  String TimeAMString = u"AM";
  String TimePMString = u"PM";
  String ShortMonthNames[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  String LongMonthNames[12] = {u"January",   u"February", u"March",    u"April",
                               u"May",       u"June",     u"July",     u"August",
                               u"September", u"October",  u"November", u"December"};
  String ShortDayNames[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  String LongDayNames[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                            u"Thursday", u"Friday", u"Saturday"};
  // Two-digit years read by the date parser land within this many years
  // before the current year; 0 puts them in the current century.
  int TwoDigitYearCenturyWindow = 50;

  // The fixed defaults above.
  static TFormatSettings Create() { return TFormatSettings(); }
};

// The process-wide settings that routines without a settings argument use.
// Reset to the defaults by the runtime's Initialize. Not locked: a program
// that changes it while other threads format text passes its own copy instead.
extern TFormatSettings FormatSettings;

} // namespace renovo
