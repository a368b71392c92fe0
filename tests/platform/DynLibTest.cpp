// Tests of run-time loading.
#include "platform/DynLib.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// A system library with the C library's cos, and names that load nothing.
#if defined(_WIN32)
constexpr const char16_t* MathLibrary = u"msvcrt.dll";
constexpr const char16_t* MissingLibraries[] = {u"nosuchlibrary.dll", u"C:/nonexistent/dir/x.dll"};
#else
constexpr const char16_t* MathLibrary = u"libm.so.6";
constexpr const char16_t* MissingLibraries[] = {u"libnosuchlibrary.so",
                                                u"/nonexistent/dir/libx.so"};
#endif

TEST(DynLibTest, LoadsResolvesAndReportsWhatIsMissing) {
  String Error;
  TLibHandle Lib = DynamicLibraries().Load(MathLibrary, Error);
  ASSERT_NE(Lib, nullptr) << StringToUtf8(Error);
  EXPECT_TRUE(Error.empty());
  auto* Cos = reinterpret_cast<double (*)(double)>(DynamicLibraries().Symbol(Lib, "cos"));
  ASSERT_NE(Cos, nullptr);
  EXPECT_EQ(Cos(0.0), 1.0);
  EXPECT_EQ(DynamicLibraries().Symbol(Lib, "no_such_symbol"), nullptr);
  DynamicLibraries().Free(Lib);

  for (const char16_t* Name : MissingLibraries) {
    SCOPED_TRACE(StringToUtf8(Name));
    EXPECT_EQ(DynamicLibraries().Load(Name, Error), nullptr);
    EXPECT_FALSE(Error.empty());
  }
  EXPECT_EQ(DynamicLibraries().Symbol(nullptr, "cos"), nullptr);
  DynamicLibraries().Free(nullptr);
}

} // namespace
} // namespace renovo
