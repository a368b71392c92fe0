// testing/XmlCheck.h - checks of written XML through xmllint (Debian's
// libxml2-utils): whether a document is well-formed, and the values a real
// parser reads back from it. xmllint is not there in the Windows build.
#pragma once

#include <string>
#include <vector>

namespace renovo {

// Whether xmllint can be run here.
bool XmllintAvailable();
// Why the checks skip without it, for MissingTool (testing/TestUtils.h).
constexpr const char* XmllintMissing = "is not installed (Debian package libxml2-utils)";

// Empty when Xml (UTF-8 bytes) is well-formed; otherwise xmllint's messages.
std::string XmllintErrors(const std::string& Xml);

// One value of a parsed document: an attribute ("element@attribute") or the
// text directly inside an element ("element"), in UTF-8.
struct TXmlItem {
  std::string Name;
  std::string Value;
};

// The values of Xml as xmllint parsed them, in document order: each
// element's attributes where it starts, its own text where it ends (an
// element without text gives an empty value). Character and entity
// references are resolved; the canonical form xmllint writes keeps every
// character the parser saw.
std::vector<TXmlItem> XmlReadBack(const std::string& Xml);

} // namespace renovo
