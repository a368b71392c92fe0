// testing/SqlFormatterCases.cpp - the template-free cases of the universal
// SQL formatter.
#include "testing/SqlFormatterCases.h"

#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {

TSqlFormatterMacros::TSqlFormatterMacros() {
  Add(u"M", u"v");
  Add(u"DEFINED", u"");
  Add(u"TWICE", u"{M}{M}");
}

void TSqlFormatterMacros::Add(StringView Name, StringView Value) {
  Names.Add(String(Name));
  Values.Add(String(Value));
}

void RunSqlFormatterCases(TUniSqlFormatter* Formatter) {
  struct Case {
    const char16_t* SQL;
    const char16_t* Expected; // nullptr when Message is raised
    const char16_t* Message;
  };
  const Case Cases[] = {
      // Conditional sections.
      {u"{if NOSUCH}A{else}B{endif}", u"B", nullptr},
      {u"{if DEFINED}A{else}B{endif}", u"A", nullptr},
      {u"{if defined }A{endif}", u"A", nullptr},
      {u"{if}A{endif}", u"A", nullptr},
      {u"{if NOSUCH}{if DEFINED}A{else}B{endif}C{else}D{endif}", u"D", nullptr},
      {u"{if DEFINED}{if NOSUCH}A{else}B{endif}C{endif}", u"BC", nullptr},
      {u"{if NOSUCH}{fn NOSUCHFN(x)}{date bad}{NOSUCH}{endif}x", u"x", nullptr},
      {u"{if DEFINED}A{else}B{else}C{endif}", nullptr, u"Unexpected {else}"},
      {u"A{else}", nullptr, u"Unexpected {else}"},
      {u"A{endif}", nullptr, u"Unexpected {endif}"},
      {u"{if DEFINED}A", nullptr, u"{if} statement not completed"},
      {u"{if NOSUCH}{if DEFINED}A{endif}", nullptr, u"{if} statement not completed"},
      // Macros: values, the rest after the name, nesting, letter case.
      {u"a{NOSUCH}b", u"ab", nullptr},
      {u"x{NOSUCH rest}y", u"xy", nullptr},
      {u"{M rest}", u"v rest", nullptr},
      {u"{m}", u"v", nullptr},
      {u"{M {M}}", u"v v", nullptr},
      {u"{TWICE}", u"vv", nullptr},
      {u"{DEFINED rest}", u" rest", nullptr},
      // Text that stays: strings, "}" outside an escape, block comments,
      // quoted names under the base quotes.
      {u"SELECT '{M}' FROM t", u"SELECT '{M}' FROM t", nullptr},
      {u"a } b", u"a } b", nullptr},
      {u"x /* {M} */ y", u"x /* {M} */ y", nullptr},
      // Line comments become block comments unless they hold "*/".
      {u"SELECT 1 -- note\r\nFROM t", u"SELECT 1 /* note */\r\nFROM t", nullptr},
      {u"SELECT 1 -- a */ b\nFROM t", u"SELECT 1 -- a */ b\nFROM t", nullptr},
      // Malformed escapes.
      {u"{ fn X()}", nullptr, u"Empty macro or function name"},
      {u"{}", nullptr, u"Empty macro or function name"},
      {u"{M,}", nullptr, u"Unexpected character"},
      {u"{M", nullptr, u"Unexpected character"},
      {u"{fn X() }", nullptr, u"Invalid bracket count in function call"},
      {u"{fn X(a}", nullptr, u"Invalid bracket count in function call"},
      {u"{fn X(a(b)}", nullptr, u"Invalid bracket count in function call"},
      {u"{fn X(a)b}", nullptr, u"Invalid bracket count in function call"},
      {u"{fn (a)}", nullptr, u"Empty function name"},
      {u"{fn X y}", nullptr, u"Unexpected character"},
      {u"{fn NOSUCHFN(a)}", nullptr, u"Unknown function: NOSUCHFN"},
      {u"{fn UPPER(a, b, c, d)}", nullptr, u"Wrong argument count for function: UPPER"},
      {u"{date 2020-01-02}", nullptr,
       u"Invalid year-month-day string. The format is {date 'yyyy-mm-dd'}"},
      {u"{date ''2020-01-02}", nullptr,
       u"Invalid year-month-day string. The format is {date 'yyyy-mm-dd'}"},
      {u"{time 10:11:12}", nullptr,
       u"Invalid hour-minute-second string. The format is {time 'hh:mm:ss'}"},
      {u"{timestamp}", nullptr,
       u"Invalid timestamp string. The format is {timestamp 'yyyy-mm-dd hh:mm:ss'}"},
  };
  TSqlFormatterMacros Macros;
  Formatter->SetUserMacros(&Macros.Names, &Macros.Values);
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    String SQL = C.SQL;
    if (C.Expected) {
      try {
        Formatter->Expand(SQL);
        EXPECT_EQ(StringToUtf8(SQL), StringToUtf8(C.Expected));
      } catch (const Exception& E) {
        ADD_FAILURE() << E.what();
      }
    } else {
      ExpectThrowsWithMessage<ESqlFormatterError>([&] { Formatter->Expand(SQL); }, C.Message);
      EXPECT_EQ(StringToUtf8(SQL), StringToUtf8(C.SQL));
    }
  }
  Formatter->SetUserMacros(nullptr, nullptr);
}

} // namespace renovo
