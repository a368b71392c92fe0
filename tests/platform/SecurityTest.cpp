// tests/platform/SecurityTest.cpp - the security library's Linux stand-in:
// its packages, entry points, handle checks and user names. The exchange
// itself is checked against a GSSAPI acceptor in tests/net.
#include "platform/Security.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <string>
#include <unistd.h>

namespace renovo {
namespace {

std::string ProcessUserName() {
  const passwd* Entry = ::getpwuid(::geteuid());
  return Entry ? Entry->pw_name : "";
}

TEST(SecurityTest, StandInAnswersPackagesNamesAndHandles) {
  TSecurityLibrary& Library = SecurityLibrary();
  TLibHandle Handle = nullptr;
  ASSERT_EQ(Library.Load(Handle), 0);
  void* Address = nullptr;
  EXPECT_EQ(Library.Symbol(Handle, "EncryptMessage", Address), SecLoadProcNotFound);
  EXPECT_EQ(Address, nullptr);
  EXPECT_EQ(Library.Symbol(nullptr, SecFreeContextBufferName, Address), SecLoadInvalidHandle);

  ASSERT_EQ(Library.Symbol(Handle, SecQuerySecurityPackageInfoName, Address), 0);
  auto Query = reinterpret_cast<TQuerySecurityPackageInfoW>(Address);
  ASSERT_EQ(Library.Symbol(Handle, SecFreeContextBufferName, Address), 0);
  auto FreeBuffer = reinterpret_cast<TFreeContextBuffer>(Address);
  for (const char16_t* Package : {u"negotiate", u"kerberos", u"ntlmx", u""}) {
    TSecPkgInfoW* Info = nullptr;
    EXPECT_EQ(Query(Package, &Info), SecErrPackageNotFound) << StringToUtf8(Package);
    EXPECT_EQ(Info, nullptr);
  }
  TSecPkgInfoW* Info = nullptr;
  ASSERT_EQ(Query(u"NTLM", &Info), SecOk);
  EXPECT_EQ(String(Info->Name), u"NTLM");
  EXPECT_EQ(Info->cbMaxToken, 2888u);
  EXPECT_EQ(FreeBuffer(Info), SecOk);

  ASSERT_EQ(Library.Symbol(Handle, SecInitializeSecurityContextName, Address), 0);
  auto Isc = reinterpret_cast<TInitializeSecurityContextW>(Address);
  ASSERT_EQ(Library.Symbol(Handle, SecDeleteSecurityContextName, Address), 0);
  auto Delete = reinterpret_cast<TDeleteSecurityContext>(Address);
  ASSERT_EQ(Library.Symbol(Handle, SecFreeCredentialsHandleName, Address), 0);
  auto FreeCred = reinterpret_cast<TFreeCredentialsHandle>(Address);
  TSecHandle Forged = {12345, 0x4E544331};
  uint8_t Bytes[64];
  TSecBuffer Out = {sizeof Bytes, SecBufferToken, Bytes};
  TSecBufferDesc Output = {SecBufferVersion, 1, &Out};
  TSecHandle NewContext;
  EXPECT_EQ(Isc(&Forged, nullptr, nullptr, 0, 0, SecNativeDataRep, nullptr, 0, &NewContext, &Output,
                nullptr, nullptr),
            SecErrInvalidHandle);
  EXPECT_EQ(Delete(&Forged), SecErrInvalidHandle);
  EXPECT_EQ(FreeCred(&Forged), SecErrInvalidHandle);

  ASSERT_EQ(Library.Symbol(Handle, SecGetUserNameExName, Address), 0);
  auto UserName = reinterpret_cast<TGetUserNameExW>(Address);
  char16_t Name[256];
  uint32_t Size = 1;
  EXPECT_EQ(UserName(SecNameSamCompatible, Name, &Size), 0);
  const uint32_t Needed = Size;
  EXPECT_GT(Needed, ProcessUserName().size() + 1);
  Size = Needed;
  ASSERT_EQ(UserName(SecNameSamCompatible, Name, &Size), 1);
  EXPECT_EQ(Size, Needed - 1);
  EXPECT_EQ(Name[Size], 0);
  Size = std::size(Name);
  EXPECT_EQ(UserName(8 /* a user principal name, which has no meaning here */, Name, &Size), 0);
  Library.Free(Handle);
}

} // namespace
} // namespace renovo
