// testing/TestUtils.cpp - assertion checks, temporary directories and file
// helpers for tests.
#include "testing/TestUtils.h"

#include "platform/CodePages.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace renovo {

void ExpectAssertion(const std::function<void()>& Body, StringView Text) {
  try {
    Body();
    ADD_FAILURE() << "expected an assertion failure \"" << StringToUtf8(Text) << "\"";
  } catch (const EAssertionFailed& E) {
    const String Expected = String(Text) + u" (" + E.UnitName() + u", line ";
    EXPECT_EQ(StringToUtf8(E.Message().substr(0, Expected.size())), StringToUtf8(Expected));
  }
}

TTempDir::TTempDir() {
  const char* Base = std::getenv("TMPDIR");
  std::string Template = std::string(Base && *Base ? Base : "/tmp") + "/renovo-test-XXXXXX";
  if (!::mkdtemp(Template.data()))
    throw Exception(String(u"cannot create a temporary directory"));
  FPath = Utf8ToString(Template);
}

TTempDir::~TTempDir() {
  std::error_code Ec;
  std::filesystem::remove_all(StringToUtf8(FPath), Ec);
}

String TTempDir::File(StringView Name) const {
  return FPath + u"/" + String(Name);
}

TAnsiCodePageScope::TAnsiCodePageScope(uint32_t CodePage) : FOld(AnsiCodePage()) {
  EXPECT_TRUE(SetAnsiCodePage(CodePage)) << "code page " << CodePage;
}

TAnsiCodePageScope::~TAnsiCodePageScope() {
  SetAnsiCodePage(FOld);
}

std::string ReadFileBytes(const String& Path) {
  std::ifstream In(StringToUtf8(Path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const String& Path, std::string_view Bytes) {
  std::ofstream Out(StringToUtf8(Path), std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

} // namespace renovo
