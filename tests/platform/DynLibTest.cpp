// Tests of run-time loading.
#include "platform/DynLib.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TEST(DynLibTest, LoadsResolvesAndReportsWhatIsMissing) {
  String Error;
  TLibHandle Lib = DynamicLibraries().Load(u"libm.so.6", Error);
  ASSERT_NE(Lib, nullptr) << StringToUtf8(Error);
  EXPECT_TRUE(Error.empty());
  auto* Cos = reinterpret_cast<double (*)(double)>(DynamicLibraries().Symbol(Lib, "cos"));
  ASSERT_NE(Cos, nullptr);
  EXPECT_EQ(Cos(0.0), 1.0);
  EXPECT_EQ(DynamicLibraries().Symbol(Lib, "no_such_symbol"), nullptr);
  DynamicLibraries().Free(Lib);

  for (const char16_t* Name : {u"libnosuchlibrary.so", u"/nonexistent/dir/libx.so"}) {
    SCOPED_TRACE(StringToUtf8(Name));
    EXPECT_EQ(DynamicLibraries().Load(Name, Error), nullptr);
    EXPECT_FALSE(Error.empty());
  }
  EXPECT_EQ(DynamicLibraries().Symbol(nullptr, "cos"), nullptr);
  DynamicLibraries().Free(nullptr);
}

} // namespace
} // namespace renovo
