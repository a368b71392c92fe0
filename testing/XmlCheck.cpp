// testing/XmlCheck.cpp - xmllint runs for the XML checks: the document goes
// to a temporary file; the canonical form (--c14n) is read back with a small
// scanner, as that form has one spelling for everything (no empty-element
// tags, attribute values in double quotes, a fixed set of references).
#include "testing/XmlCheck.h"

#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace renovo {

#ifdef _WIN32

bool XmllintAvailable() {
  return false;
}

static int RunXmllint(const std::string&, const std::string&, const std::string&) {
  ADD_FAILURE() << "xmllint is not run in the Windows build";
  return -1;
}

#else

bool XmllintAvailable() {
  return std::system("command -v xmllint > /dev/null 2>&1") == 0;
}

// Runs xmllint with Options over Dir/Name.xml, its output into Name.out and
// its messages into Name.err; returns its exit status.
static int RunXmllint(const std::string& Options, const std::string& Dir, const std::string& Name) {
  const std::string Command = "cd '" + Dir + "' && xmllint " + Options + " '" + Name + ".xml' > '" +
                              Name + ".out' 2> '" + Name + ".err'";
  return std::system(Command.c_str());
}

#endif

std::string XmllintErrors(const std::string& Xml) {
  TTempDir Dir;
  WriteFileBytes(Dir.File(u"doc.xml"), Xml);
  if (RunXmllint("--noout", Dir.NativePath(), "doc") == 0)
    return std::string();
  const std::string Messages = ReadFileBytes(Dir.File(u"doc.err"));
  return Messages.empty() ? std::string("xmllint failed without a message") : Messages;
}

// The canonical form's references: &amp; &lt; &gt; &quot; and &#xN; (for
// TAB, LF and CR).
static std::string Unescape(const std::string& S) {
  std::string Result;
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] != '&') {
      Result += S[I];
      continue;
    }
    const size_t End = S.find(';', I);
    const std::string Ref = S.substr(I + 1, End - I - 1);
    if (Ref == "amp")
      Result += '&';
    else if (Ref == "lt")
      Result += '<';
    else if (Ref == "gt")
      Result += '>';
    else if (Ref == "quot")
      Result += '"';
    else if (Ref.size() > 2 && Ref[0] == '#' && Ref[1] == 'x')
      Result += static_cast<char>(std::stoi(Ref.substr(2), nullptr, 16));
    else
      ADD_FAILURE() << "unexpected reference &" << Ref << ";";
    I = End;
  }
  return Result;
}

std::vector<TXmlItem> XmlReadBack(const std::string& Xml) {
  std::vector<TXmlItem> Items;
  TTempDir Dir;
  WriteFileBytes(Dir.File(u"doc.xml"), Xml);
  if (RunXmllint("--c14n", Dir.NativePath(), "doc") != 0) {
    ADD_FAILURE() << "xmllint cannot read the document: " << ReadFileBytes(Dir.File(u"doc.err"));
    return Items;
  }
  const std::string C = ReadFileBytes(Dir.File(u"doc.out"));
  struct TOpen {
    std::string Name, Text;
  };
  std::vector<TOpen> Open;
  size_t I = 0;
  while (I < C.size()) {
    if (C[I] != '<') {
      const size_t End = C.find('<', I);
      if (!Open.empty())
        Open.back().Text += Unescape(C.substr(I, End - I));
      I = End;
    } else if (C.compare(I, 2, "</") == 0) {
      Items.push_back({Open.back().Name, Open.back().Text});
      Open.pop_back();
      I = C.find('>', I) + 1;
    } else {
      size_t P = C.find_first_of(" >", I);
      Open.push_back({C.substr(I + 1, P - I - 1), std::string()});
      while (C[P] == ' ') {
        const size_t Eq = C.find("=\"", P);
        const size_t Close = C.find('"', Eq + 2);
        Items.push_back({Open.back().Name + "@" + C.substr(P + 1, Eq - P - 1),
                         Unescape(C.substr(Eq + 2, Close - Eq - 2))});
        P = Close + 1;
      }
      I = P + 1;
    }
  }
  return Items;
}

} // namespace renovo
