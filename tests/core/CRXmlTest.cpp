// Tests of the stream writer and the XML text writer: documents compared
// byte for byte and checked by a real XML parser, escaping read back, call
// order errors, and the file forms of the stream writer.
#include "core/CRXml.h"

#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "rtl/Streams.h"
#include "testing/TestUtils.h"
#include "testing/XmlCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace renovo {
namespace {

using namespace std::string_literals;

// Runs Build over an XML writer into a UTF-8 memory stream, closes the
// writer and returns the bytes written.
std::string WriteXml(const std::function<void(XmlTextWriter&)>& Build) {
  TMemoryStream Stream;
  StreamWriter Writer(Stream, *Encoding::UTF8());
  XmlTextWriter Xml(Writer);
  Build(Xml);
  Xml.Close();
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

TEST(CRXmlTest, DocumentsAreWrittenByteForByte) {
  struct Case {
    const char* Name;
    std::function<void(XmlTextWriter&)> Build;
    std::string Expected;
  };
  const Case Cases[] = {
      {"indented, apostrophes",
       [](XmlTextWriter& X) {
         X.SetFormatting(fmtIndented);
         X.SetQuoteChar(u'\'');
         X.WriteStartElement(u"p", u"doc", u"urn:x");
         X.WriteAttributeString(u"version", u"1");
         X.WriteStartElement(u"item");
         X.WriteAttributeString(u"name", u"A&B <'\">");
         X.WriteAttributeString(u"note", u"line1\r\nline2\ttab");
         X.WriteEndElement();
         X.WriteStartElement(u"empty");
         X.WriteEndElement();
         X.WriteStartElement(u"list");
         X.WriteElementString(u"value", u"x<y");
         X.WriteElementString(u"value", u"");
         X.WriteEndElement();
         X.WriteStartElement(u"raw");
         X.WriteString(u"<b>bold</b>");
         X.WriteEndElement();
         X.WriteEndElement();
       },
       "<p:doc xmlns:p='urn:x' version='1'>\r\n"
       "  <item name='A&#x26;B &#x3c;&#x27;&#x22;&#x3e;' note='line1&#xd;&#xa;line2&#x9;tab' />\r\n"
       "  <empty>\r\n"
       "  </empty>\r\n"
       "  <list>\r\n"
       "      <value>x&#x3c;y</value>\r\n" // directly after its parent's start tag: one level
                                           // deeper
       "    <value></value>\r\n"
       "  </list>\r\n"
       "  <raw><b>bold</b>\r\n"
       "  </raw>\r\n"
       "</p:doc>"},
      {"not indented, double quotes, UTF-8 without byte-order mark",
       [](XmlTextWriter& X) {
         X.WriteStartElement(u"root");
         X.WriteStartElement(u"a");
         X.WriteAttributeString(u"x", u"1");
         X.WriteEndElement();
         X.WriteElementString(u"t", u"urn:t", u"Gr\u00FC\u00DFe \u20AC\u0001\xD800");
         X.WriteStartElement(u"b", u"urn:b");
         X.WriteAttributeString(u"q", u"y", u"urn:q", u"2");
         X.WriteFullEndElement();
         X.WriteFullEndElement();
       },
       "<root>\r\n"
       "<a x=\"1\" />\r\n"
       "<t xmlns=\"urn:t\">Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD</t>\r\n"
       "<b xmlns=\"urn:b\" q:y=\"2\" xmlns:q=\"urn:q\">\r\n"
       "</b>\r\n"
       "</root>"},
  };
  const bool Lint = XmllintAvailable();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Bytes = WriteXml(C.Build);
    EXPECT_EQ(Bytes, C.Expected);
    if (Lint) {
      EXPECT_EQ(XmllintErrors(Bytes), "");
    }
  }
  if (!Lint)
    GTEST_SKIP() << MissingTool("xmllint", XmllintMissing) << " (documents compared)";
}

TEST(CRXmlTest, EscapedValuesReadBackUnchanged) {
  if (!XmllintAvailable())
    GTEST_SKIP() << MissingTool("xmllint", XmllintMissing);
  struct Case {
    String Written;
    String Read; // what XML can carry of it
  };
  const Case Cases[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {u"A&B <tag attr=\"x\"> it's ]]> &#x26;", u"A&B <tag attr=\"x\"> it's ]]> &#x26;"},
      {u"a\tb\r\nc\rd\ne", u"a\tb\r\nc\rd\ne"},
      {u"  blanks around  ", u"  blanks around  "},
      {u"Gr\u00FC\u00DFe \u20AC \u6F22\u5B57 \xD83D\xDE00 \u007F\u0085", // a pair: one emoji
       u"Gr\u00FC\u00DFe \u20AC \u6F22\u5B57 \xD83D\xDE00 \u007F\u0085"},
      // Control characters, U+FFFE, U+FFFF and lone surrogates become U+FFFD.
      {u"a\u0000b\u0001\u001F\uFFFE\uFFFF"s, u"a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD"},
      {u"\xD800x\xDC00\xDE00\xD83D", u"\uFFFDx\uFFFD\uFFFD\uFFFD"},
  };
  for (const Char Quote : {u'\'', u'"'}) {
    const std::string Bytes = WriteXml([&](XmlTextWriter& X) {
      X.SetQuoteChar(Quote);
      X.WriteStartElement(u"r");
      for (const Case& C : Cases) {
        X.WriteStartElement(u"a");
        X.WriteAttributeString(u"v", C.Written);
        X.WriteEndElement();
        X.WriteElementString(u"t", C.Written);
      }
      X.WriteEndElement();
    });
    std::vector<std::string> Attributes, Texts;
    for (const TXmlItem& Item : XmlReadBack(Bytes)) {
      if (Item.Name == "a@v")
        Attributes.push_back(Item.Value);
      else if (Item.Name == "t")
        Texts.push_back(Item.Value);
    }
    ASSERT_EQ(Attributes.size(), std::size(Cases));
    ASSERT_EQ(Texts.size(), std::size(Cases));
    for (size_t I = 0; I < std::size(Cases); ++I) {
      SCOPED_TRACE(StringToUtf8(Cases[I].Read) + (Quote == u'"' ? " (double quotes)" : ""));
      EXPECT_EQ(Attributes[I], StringToUtf8(Cases[I].Read));
      EXPECT_EQ(Texts[I], StringToUtf8(Cases[I].Read));
    }
  }
}

TEST(CRXmlTest, CallsOutOfOrderRaise) {
  struct Case {
    const char* Name;
    std::function<void(XmlTextWriter&)> Call;
    TMessageId Message;
  };
  const Case Cases[] = {
      {"prefixed element without namespace",
       [](XmlTextWriter& X) { X.WriteStartElement(u"p", u"a", u""); }, SXmlPrefixWithoutNamespace},
      {"prefixed attribute without namespace",
       [](XmlTextWriter& X) {
         X.WriteStartElement(u"a");
         X.WriteAttributeString(u"p", u"x", u"", u"1");
       },
       SXmlPrefixWithoutNamespace},
      {"attribute namespace without prefix",
       [](XmlTextWriter& X) {
         X.WriteStartElement(u"a");
         X.WriteAttributeString(u"", u"x", u"urn:x", u"1");
       },
       SXmlNamespaceWithoutPrefix},
      {"attribute before any element", [](XmlTextWriter& X) { X.WriteAttributeString(u"x", u"1"); },
       SXmlAttributeInContent},
      {"attribute after text",
       [](XmlTextWriter& X) {
         X.WriteStartElement(u"a");
         X.WriteString(u"text");
         X.WriteAttributeString(u"x", u"1");
       },
       SXmlAttributeInContent},
      {"attribute after an element string",
       [](XmlTextWriter& X) {
         X.WriteStartElement(u"a");
         X.WriteElementString(u"b", u"1");
         X.WriteAttributeString(u"x", u"1");
       },
       SXmlAttributeInContent},
      {"attribute after a written-out start tag",
       [](XmlTextWriter& X) {
         X.WriteStartElement(u"a");
         X.Close();
         X.WriteAttributeString(u"x", u"1");
       },
       SXmlAttributeInContent},
      {"full end with nothing open", [](XmlTextWriter& X) { X.WriteFullEndElement(); },
       SXmlNoStartTag},
      {"end with nothing open",
       [](XmlTextWriter& X) {
         X.WriteStartElement(u"a");
         X.WriteEndElement();
         X.WriteEndElement();
       },
       SXmlNoStartTag},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream Stream;
    StreamWriter Writer(Stream, *Encoding::UTF8());
    XmlTextWriter X(Writer);
    ExpectThrowsWithMessage<XmlException>([&] { C.Call(X); }, LoadResString(C.Message));
  }
}

TEST(CRXmlTest, ClosingMidElementKeepsTheDocumentWellFormed) {
  // Close used to write out an open start tag without its ">", and a later
  // attribute was inserted at a position in text already written.
  const std::string Bytes = WriteXml([](XmlTextWriter& X) {
    X.WriteStartElement(u"a");
    X.WriteAttributeString(u"x", u"1");
    X.Close();
    X.WriteElementString(u"b", u"2");
    X.WriteEndElement();
  });
  EXPECT_EQ(Bytes, "<a x=\"1\">\r\n<b>2</b>\r\n</a>");
}

TEST(CRXmlTest, StreamWriterFilesAreCreatedOrAppendedInTheAnsiCodePage) {
  TTempDir Dir;
  const String Path = Dir.File(u"out.txt");
  TAnsiCodePageScope Page(1252);
  {
    StreamWriter W(Path, /*Append=*/true); // no file yet: created
    W.WriteLine(u"caf\u00E9");
  }
  {
    StreamWriter W(Path, /*Append=*/true);
    W.Write(u"x");
  }
  EXPECT_EQ(ReadFileBytes(Path), "caf\xE9\r\nx");
  {
    StreamWriter W(Path, /*Append=*/false); // replaces the file
    W.Write(u"y");
  }
  EXPECT_EQ(ReadFileBytes(Path), "y");
  EXPECT_THROW(StreamWriter(Dir.File(u"no/such/dir.txt"), false), EFCreateError);
}

} // namespace
} // namespace renovo
