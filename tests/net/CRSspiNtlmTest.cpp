// tests/net/CRSspiNtlmTest.cpp - a real NTLM exchange of the integrated logon
// over the platform's GSSAPI stand-in, answered by a GSSAPI acceptor with
// gss-ntlmssp's server side reading a user file of its own.
#include "net/CRSspi.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gssapi/gssapi.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

// gss-ntlmssp 1.2 keeps every digest it fetches from OpenSSL 3 and part of
// an acceptor's credentials; what the stand-in acquires and releases is
// still checked. The suppressions need whole stacks, so this suite runs as
// its own test with full unwinding (tests/net/CMakeLists.txt).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:EVP_MD_fetch\nleak:TAcceptor\n";
}

namespace renovo {
namespace {

gss_OID_desc NtlmMechanism = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

constexpr uint32_t NtlmNegotiate = 1, NtlmChallenge = 2, NtlmAuthenticate = 3;
constexpr uint32_t NtlmFlagVersion = 0x02000000;

std::string ProcessUserName() {
  const passwd* Entry = ::getpwuid(::geteuid());
  return Entry ? Entry->pw_name : "";
}

uint32_t ReadLE32(const TBytes& B, size_t Pos) {
  return B[Pos] | B[Pos + 1] << 8 | B[Pos + 2] << 16 | static_cast<uint32_t>(B[Pos + 3]) << 24;
}

// The NTLM message type of Token, 0 when it carries no NTLMSSP signature.
uint32_t NtlmType(const TBytes& Token) {
  if (Token.size() < 12 || std::memcmp(Token.data(), "NTLMSSP\0", 8) != 0)
    return 0;
  return ReadLE32(Token, 8);
}

// The bytes a NEGOTIATE message occupies: its fixed part, the version when
// flagged, and the domain and workstation fields' payloads.
size_t NegotiateLength(const TBytes& Token) {
  const uint32_t Flags = ReadLE32(Token, 12);
  size_t End = (Flags & NtlmFlagVersion) ? 40 : 32;
  for (size_t Field : {16, 24}) {
    const size_t Length = Token[Field] | Token[Field + 1] << 8;
    if (Length)
      End = std::max<size_t>(End, ReadLE32(Token, Field + 4) + Length);
  }
  return End;
}

// The server's side: gss-ntlmssp's acceptor, taking its users from the file
// NTLM_USER_FILE names when it is made.
class TAcceptor {
public:
  TAcceptor() {
    gss_OID_set_desc Mechs = {1, &NtlmMechanism};
    FAcquired = ::gss_acquire_cred(&FMinor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &Mechs, GSS_C_ACCEPT,
                                   &FCred, nullptr, nullptr);
  }
  ~TAcceptor() {
    OM_uint32 Minor;
    if (FContext != GSS_C_NO_CONTEXT)
      ::gss_delete_sec_context(&Minor, &FContext, GSS_C_NO_BUFFER);
    if (FCred != GSS_C_NO_CREDENTIAL)
      ::gss_release_cred(&Minor, &FCred);
    if (FSource != GSS_C_NO_NAME)
      ::gss_release_name(&Minor, &FSource);
  }
  TAcceptor(const TAcceptor&) = delete;
  TAcceptor& operator=(const TAcceptor&) = delete;

  OM_uint32 Acquired() const { return FAcquired; }
  // One step: the GSSAPI status, with Answer the token to send back.
  OM_uint32 Accept(const TBytes& Token, TBytes& Answer) {
    gss_buffer_desc In = {Token.size(), const_cast<uint8_t*>(Token.data())};
    gss_buffer_desc Out = GSS_C_EMPTY_BUFFER;
    if (FSource != GSS_C_NO_NAME)
      ::gss_release_name(&FMinor, &FSource);
    const OM_uint32 Major =
        ::gss_accept_sec_context(&FMinor, &FContext, FCred, &In, GSS_C_NO_CHANNEL_BINDINGS,
                                 &FSource, nullptr, &Out, nullptr, nullptr, nullptr);
    const auto* Bytes = static_cast<const uint8_t*>(Out.value);
    Answer.assign(Bytes, Bytes + Out.length);
    ::gss_release_buffer(&FMinor, &Out);
    return Major;
  }
  // The client's name, once the exchange is complete.
  std::string Source() {
    gss_buffer_desc Text = GSS_C_EMPTY_BUFFER;
    if (FSource == GSS_C_NO_NAME || GSS_ERROR(::gss_display_name(&FMinor, FSource, &Text, nullptr)))
      return "";
    std::string Name(static_cast<const char*>(Text.value), Text.length);
    ::gss_release_buffer(&FMinor, &Text);
    // gss-ntlmssp counts the terminator in the length.
    while (!Name.empty() && Name.back() == '\0')
      Name.pop_back();
    return Name;
  }

private:
  OM_uint32 FMinor = 0;
  OM_uint32 FAcquired = 0;
  gss_cred_id_t FCred = GSS_C_NO_CREDENTIAL;
  gss_ctx_id_t FContext = GSS_C_NO_CONTEXT;
  gss_name_t FSource = GSS_C_NO_NAME;
};

class CRSspiNtlmTest : public testing::Test {
protected:
  void SetUp() override {
    const char* Old = std::getenv("NTLM_USER_FILE");
    FHadUserFile = Old != nullptr;
    if (Old)
      FOldUserFile = Old;
    FUser = ProcessUserName();
    ASSERT_FALSE(FUser.empty());
  }
  void TearDown() override {
    if (FHadUserFile)
      SetTestEnv("NTLM_USER_FILE", FOldUserFile.c_str());
    else
      UnsetTestEnv("NTLM_USER_FILE");
  }

  // Writes a user file of Lines ("DOMAIN:user:password") and makes it the
  // one gss-ntlmssp reads from now on.
  void UseUserFile(const char* Name, const std::string& Lines) {
    const std::string Path = StringToUtf8(FDir.File(Utf8ToString(Name)));
    std::ofstream(Path) << Lines;
    SetTestEnv("NTLM_USER_FILE", Path.c_str());
  }

  TTempDir FDir;
  std::string FUser;
  bool FHadUserFile = false;
  std::string FOldUserFile;
};

TEST_F(CRSspiNtlmTest, ExchangesNtlmTokensWithAnAcceptor) {
  UseUserFile("users", "OTHERDOM:someone:elsewhere\nRENOVO:" + FUser + ":Secret-1\n");
  TCRNTLMAuth Auth;
  ASSERT_EQ(Auth.Initialize(), 0);
  TBytes Negotiate;
  ASSERT_EQ(Auth.StartAuthentication(Negotiate), 0);
  ASSERT_EQ(NtlmType(Negotiate), NtlmNegotiate);
  EXPECT_EQ(Negotiate.size(), NegotiateLength(Negotiate));

  TAcceptor Acceptor;
  ASSERT_EQ(Acceptor.Acquired(), 0u);
  TBytes Challenge;
  ASSERT_EQ(Acceptor.Accept(Negotiate, Challenge), static_cast<OM_uint32>(GSS_S_CONTINUE_NEEDED));
  ASSERT_EQ(NtlmType(Challenge), NtlmChallenge);

  TBytes Authenticate;
  ASSERT_EQ(Auth.FinishAuthentication(Challenge, Authenticate), 0);
  ASSERT_EQ(NtlmType(Authenticate), NtlmAuthenticate);
  TBytes Nothing;
  EXPECT_EQ(Acceptor.Accept(Authenticate, Nothing), static_cast<OM_uint32>(GSS_S_COMPLETE));
  EXPECT_TRUE(Nothing.empty());
  EXPECT_EQ(Acceptor.Source(), "RENOVO\\" + FUser);

  // The stand-in's own name for the user: this computer's account.
  char16_t Name[256];
  uint32_t Size = std::size(Name);
  ASSERT_TRUE(Auth.GetUserName(SecNameSamCompatible, Name, Size));
  const std::string Sam = StringToUtf8(String(Name, Size));
  EXPECT_EQ(Sam.substr(Sam.find('\\') + 1), FUser) << Sam;
}

TEST_F(CRSspiNtlmTest, AcceptorRefusesAnotherPassword) {
  UseUserFile("client", "RENOVO:" + FUser + ":Secret-1\n");
  TCRNTLMAuth Auth;
  ASSERT_EQ(Auth.Initialize(), 0);
  TBytes Negotiate;
  ASSERT_EQ(Auth.StartAuthentication(Negotiate), 0);

  UseUserFile("server", "RENOVO:" + FUser + ":Secret-2\n");
  TAcceptor Acceptor;
  TBytes Challenge, Authenticate, Nothing;
  ASSERT_EQ(Acceptor.Accept(Negotiate, Challenge), static_cast<OM_uint32>(GSS_S_CONTINUE_NEEDED));
  // The client cannot tell: its answer is well formed.
  ASSERT_EQ(Auth.FinishAuthentication(Challenge, Authenticate), 0);
  EXPECT_EQ(NtlmType(Authenticate), NtlmAuthenticate);
  EXPECT_TRUE(GSS_ERROR(Acceptor.Accept(Authenticate, Nothing)));
}

TEST_F(CRSspiNtlmTest, NoCredentialsWithoutTheUsersEntry) {
  struct Case {
    const char* Name;
    std::string Lines; // nullptr-like empty: no file at all
  };
  const Case Cases[] = {
      {"another user's entry only", "RENOVO:someone-else:Secret-1\n"},
      {"no user file", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Lines.empty())
      SetTestEnv("NTLM_USER_FILE", StringToUtf8(FDir.File(u"missing")).c_str());
    else
      UseUserFile("others", C.Lines);
    TCRNTLMAuth Auth;
    EXPECT_EQ(Auth.Initialize(), SecErrNoCredentials);
    TBytes Token;
    EXPECT_EQ(Auth.StartAuthentication(Token), SecErrInvalidHandle);
  }
}

// The stand-in's own checks of what callers hand it, through the seam.
TEST_F(CRSspiNtlmTest, StandInChecksBuffersAndHandles) {
  UseUserFile("users", "RENOVO:" + FUser + ":Secret-1\n");
  TSecurityLibrary& Library = SecurityLibrary();
  TLibHandle Handle = nullptr;
  ASSERT_EQ(Library.Load(Handle), 0);
  void* Entry[std::size(SecEntryPointNames)];
  for (size_t I = 0; I < std::size(SecEntryPointNames); ++I)
    ASSERT_EQ(Library.Symbol(Handle, SecEntryPointNames[I], Entry[I]), 0);
  auto Acquire = reinterpret_cast<TAcquireCredentialsHandleW>(Entry[1]);
  auto Isc = reinterpret_cast<TInitializeSecurityContextW>(Entry[3]);
  auto FreeCred = reinterpret_cast<TFreeCredentialsHandle>(Entry[4]);
  auto Delete = reinterpret_cast<TDeleteSecurityContext>(Entry[5]);

  TSecHandle Cred;
  char16_t Someone[] = u"someone";
  EXPECT_EQ(Acquire(Someone, u"ntlm", SecCredOutbound, nullptr, nullptr, nullptr, nullptr, &Cred,
                    nullptr),
            SecErrUnsupportedFunction);
  EXPECT_EQ(Acquire(nullptr, u"kerberos", SecCredOutbound, nullptr, nullptr, nullptr, nullptr,
                    &Cred, nullptr),
            SecErrPackageNotFound);
  EXPECT_EQ(Acquire(nullptr, u"ntlm", 7, nullptr, nullptr, nullptr, nullptr, &Cred, nullptr),
            SecErrInvalidParameter);
  ASSERT_EQ(Acquire(nullptr, u"Ntlm", SecCredOutbound, nullptr, nullptr, nullptr, nullptr, &Cred,
                    nullptr),
            SecOk);

  // A buffer too small for the NEGOTIATE message makes no context.
  uint8_t Bytes[2888];
  TSecBuffer Out = {10, SecBufferToken, Bytes};
  TSecBufferDesc Output = {SecBufferVersion, 1, &Out};
  TSecHandle Context;
  EXPECT_EQ(Isc(&Cred, nullptr, nullptr, IscReqConnection, 0, SecNativeDataRep, nullptr, 0,
                &Context, &Output, nullptr, nullptr),
            SecErrBufferTooSmall);
  EXPECT_EQ(Context.dwLower, 0u);
  Out.cbBuffer = sizeof Bytes;
  ASSERT_EQ(Isc(&Cred, nullptr, nullptr, IscReqConnection, 0, SecNativeDataRep, nullptr, 0,
                &Context, &Output, nullptr, nullptr),
            SecContinueNeeded);
  EXPECT_EQ(Out.cbBuffer, NegotiateLength(TBytes(Bytes, Bytes + Out.cbBuffer)));

  // A challenge that is not one is refused; the context stays to be deleted.
  uint8_t NotAChallenge[] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0, 9};
  TSecBuffer In[2] = {{sizeof NotAChallenge, SecBufferToken, NotAChallenge},
                      {0, SecBufferEmpty, nullptr}};
  TSecBufferDesc Input = {SecBufferVersion, 2, In};
  Out.cbBuffer = sizeof Bytes;
  const TSecurityStatus Refused =
      Isc(&Cred, &Context, nullptr, IscReqConnection, 0, SecNativeDataRep, &Input, 0, nullptr,
          &Output, nullptr, nullptr);
  EXPECT_EQ(Refused, SecErrInvalidToken);
  EXPECT_EQ(Delete(&Context), SecOk);
  EXPECT_EQ(Delete(&Context), SecErrInvalidHandle);
  EXPECT_EQ(Isc(&Cred, &Context, nullptr, IscReqConnection, 0, SecNativeDataRep, &Input, 0, nullptr,
                &Output, nullptr, nullptr),
            SecErrInvalidHandle);

  // A context left open is deleted by the last Free of the library.
  ASSERT_EQ(Isc(&Cred, nullptr, nullptr, IscReqConnection, 0, SecNativeDataRep, nullptr, 0,
                &Context, &Output, nullptr, nullptr),
            SecContinueNeeded);
  EXPECT_EQ(FreeCred(&Cred), SecOk);
  EXPECT_EQ(FreeCred(&Cred), SecErrInvalidHandle);
  Library.Free(Handle);
}

} // namespace
} // namespace renovo
