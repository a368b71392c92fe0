// tests/net/CRSspiTest.cpp - the integrated logon's status and length rules,
// the calls it makes and what it releases, over a scripted security library
// installed through the platform's seam.
#include "net/CRSspi.h"

#include "net/NetInitPrivate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace renovo {
namespace {

const auto& EntryNames = SecEntryPointNames;

constexpr uint32_t ScriptMaxToken = 300;
constexpr TSecHandle ScriptCredential = {11, 12};
constexpr TSecHandle ScriptContext = {21, 22};

// One InitializeSecurityContextW call as the library saw it.
struct TIscCall {
  TSecHandle Credential;
  bool HasContext = false;
  TSecHandle Context;
  bool HasTarget = false;
  uint32_t ContextReq = 0, Reserved1 = 0, DataRep = 0, Reserved2 = 0;
  std::vector<TSecBuffer> Input; // empty: no input description
  uint32_t InputVersion = 0;
  std::vector<uint8_t> InputToken;
  bool HasNewContext = false;
  std::vector<TSecBuffer> Output;
  uint32_t OutputVersion = 0;
};

// What the scripted library answers, and what it saw. The entry points are
// plain functions, so the script is one process-wide object.
struct TScript {
  std::mutex Lock; // objects made on several threads call at once
  int32_t LoadError = 0;
  int MissingEntry = -1; // index in EntryNames of the name Symbol does not find
  int32_t AcquireStatus = SecOk;
  int32_t LegStatus[2] = {SecContinueNeeded, SecOk};
  uint32_t LegWritten[2] = {40, 250};

  std::atomic<int> Loads{0};
  std::atomic<int> Frees{0};
  std::vector<std::string> Lookups; // names asked of Symbol
  std::vector<std::string> Calls;   // entry points called, in order
  std::vector<TIscCall> IscCalls;
  uint32_t AcquireUse = 0;
  std::u16string AcquirePackage;
  bool AcquireDefaults = false; // no principal, logon id, authentication data
  std::vector<TSecHandle> Released;

  void Reset() {
    LoadError = 0;
    MissingEntry = -1;
    AcquireStatus = SecOk;
    LegStatus[0] = SecContinueNeeded;
    LegStatus[1] = SecOk;
    LegWritten[0] = 40;
    LegWritten[1] = 250;
    Loads = 0;
    Frees = 0;
    Lookups.clear();
    Calls.clear();
    IscCalls.clear();
    AcquireUse = 0;
    AcquirePackage.clear();
    AcquireDefaults = false;
    Released.clear();
  }
};
TScript Script;

int LibraryToken; // the scripted library's handle is its address

// The byte a scripted token of leg Leg has at Pos.
uint8_t TokenByte(int Leg, size_t Pos) {
  return static_cast<uint8_t>(Leg * 100 + Pos);
}

TSecurityStatus RENOVO_SEC_ENTRY ScriptQuery(const char16_t* Name, TSecPkgInfoW** Info) {
  std::lock_guard<std::mutex> Guard(Script.Lock);
  static TSecPkgInfoW Package = {};
  Script.Calls.push_back("Query " + StringToUtf8(Name));
  Package.cbMaxToken = ScriptMaxToken;
  *Info = &Package;
  return SecOk;
}

TSecurityStatus RENOVO_SEC_ENTRY ScriptAcquire(const char16_t* Principal, const char16_t* Package,
                                               uint32_t Use, void* LogonId, void* AuthData,
                                               void* GetKeyFn, void*, TSecHandle* Credential,
                                               TSecTimeStamp*) {
  std::lock_guard<std::mutex> Guard(Script.Lock);
  Script.Calls.push_back("Acquire");
  Script.AcquireUse = Use;
  Script.AcquirePackage = Package;
  Script.AcquireDefaults = !Principal && !LogonId && !AuthData && !GetKeyFn;
  if (Script.AcquireStatus == SecOk)
    *Credential = ScriptCredential;
  return Script.AcquireStatus;
}

TSecurityStatus RENOVO_SEC_ENTRY ScriptFreeBuffer(void*) {
  std::lock_guard<std::mutex> Guard(Script.Lock);
  Script.Calls.push_back("FreeContextBuffer");
  return SecOk;
}

std::vector<TSecBuffer> Buffers(const TSecBufferDesc* Desc) {
  return Desc ? std::vector<TSecBuffer>(Desc->pBuffers, Desc->pBuffers + Desc->cBuffers)
              : std::vector<TSecBuffer>();
}

TSecurityStatus RENOVO_SEC_ENTRY ScriptIsc(TSecHandle* Credential, TSecHandle* Context,
                                           const char16_t* Target, uint32_t ContextReq,
                                           uint32_t Reserved1, uint32_t DataRep,
                                           TSecBufferDesc* Input, uint32_t Reserved2,
                                           TSecHandle* NewContext, TSecBufferDesc* Output,
                                           uint32_t*, TSecTimeStamp*) {
  std::lock_guard<std::mutex> Guard(Script.Lock);
  const int Leg = Context ? 1 : 0;
  Script.Calls.push_back(Leg ? "Initialize2" : "Initialize1");
  TIscCall C;
  C.Credential = *Credential;
  C.HasContext = Context != nullptr;
  if (Context)
    C.Context = *Context;
  C.HasTarget = Target != nullptr;
  C.ContextReq = ContextReq;
  C.Reserved1 = Reserved1;
  C.DataRep = DataRep;
  C.Reserved2 = Reserved2;
  C.Input = Buffers(Input);
  C.InputVersion = Input ? Input->ulVersion : 99;
  if (Input && Input->cBuffers > 0) {
    const auto* Bytes = static_cast<const uint8_t*>(Input->pBuffers[0].pvBuffer);
    C.InputToken.assign(Bytes, Bytes + Input->pBuffers[0].cbBuffer);
  }
  C.HasNewContext = NewContext != nullptr;
  C.Output = Buffers(Output);
  C.OutputVersion = Output->ulVersion;
  Script.IscCalls.push_back(C);

  // The token is written over the buffer's start, whatever the status; a
  // length beyond the buffer is reported as the script says.
  TSecBuffer& Out = Output->pBuffers[0];
  const uint32_t Written = Script.LegWritten[Leg];
  for (uint32_t I = 0; I < Written && I < Out.cbBuffer; ++I)
    static_cast<uint8_t*>(Out.pvBuffer)[I] = TokenByte(Leg, I);
  Out.cbBuffer = Written;
  if (!Context && NewContext)
    *NewContext = ScriptContext;
  return Script.LegStatus[Leg];
}

TSecurityStatus RENOVO_SEC_ENTRY ScriptFreeCredentials(TSecHandle* Credential) {
  std::lock_guard<std::mutex> Guard(Script.Lock);
  Script.Calls.push_back("FreeCredentials");
  Script.Released.push_back(*Credential);
  return SecOk;
}

TSecurityStatus RENOVO_SEC_ENTRY ScriptDeleteContext(TSecHandle* Context) {
  std::lock_guard<std::mutex> Guard(Script.Lock);
  Script.Calls.push_back("DeleteContext");
  Script.Released.push_back(*Context);
  return SecOk;
}

uint8_t RENOVO_SEC_ENTRY ScriptUserName(int Format, char16_t* Buffer, uint32_t* Size) {
  std::lock_guard<std::mutex> Guard(Script.Lock);
  static constexpr char16_t Name[] = u"SCRIPT\\user";
  Script.Calls.push_back("GetUserName " + std::to_string(Format));
  if (*Size < std::size(Name)) {
    *Size = std::size(Name);
    return 0;
  }
  std::copy(std::begin(Name), std::end(Name), Buffer);
  *Size = std::size(Name) - 1;
  return 1;
}

class TScriptedSecurityLibrary : public TSecurityLibrary {
public:
  int32_t Load(TLibHandle& Handle) override {
    ++Script.Loads;
    Handle = Script.LoadError ? nullptr : &LibraryToken;
    return Script.LoadError;
  }
  int32_t Symbol(TLibHandle Library, const char* Name, void*& Address) override {
    static void* const Addresses[] = {
        reinterpret_cast<void*>(&ScriptQuery),
        reinterpret_cast<void*>(&ScriptAcquire),
        reinterpret_cast<void*>(&ScriptFreeBuffer),
        reinterpret_cast<void*>(&ScriptIsc),
        reinterpret_cast<void*>(&ScriptFreeCredentials),
        reinterpret_cast<void*>(&ScriptDeleteContext),
        reinterpret_cast<void*>(&ScriptUserName),
    };
    std::lock_guard<std::mutex> Guard(Script.Lock);
    Address = nullptr;
    EXPECT_EQ(Library, &LibraryToken);
    Script.Lookups.push_back(Name);
    for (size_t I = 0; I < std::size(EntryNames); ++I)
      if (std::string(Name) == EntryNames[I] && static_cast<int>(I) != Script.MissingEntry) {
        Address = Addresses[I];
        return 0;
      }
    return SecLoadProcNotFound;
  }
  void Free(TLibHandle Library) override {
    EXPECT_EQ(Library, &LibraryToken);
    ++Script.Frees;
  }
};

bool SameHandle(const TSecHandle& A, const TSecHandle& B) {
  return A.dwLower == B.dwLower && A.dwUpper == B.dwUpper;
}

class CRSspiTest : public testing::Test {
protected:
  void SetUp() override {
    // Whatever library the process loaded goes, so that the next object
    // loads the scripted one.
    FreeSecurityLibrary();
    FPrevious = SetSecurityLibrary(&FLibrary);
    Script.Reset();
  }
  void TearDown() override {
    FreeSecurityLibrary();
    SetSecurityLibrary(FPrevious);
  }

  TScriptedSecurityLibrary FLibrary;
  TSecurityLibrary* FPrevious = nullptr;
};

TEST_F(CRSspiTest, ReturnsStatusesAndCutsTokens) {
  struct Case {
    const char* Name;
    int Leg; // the leg the status is scripted for: 0 first, 1 second
    int32_t Status;
    uint32_t Written;
    int Expected;
    size_t Length; // of the leg's token as returned
  };
  constexpr int32_t CompleteNeeded = 0x00090313; // another success with more to do
  const Case Cases[] = {
      {"first leg asks to continue", 0, SecContinueNeeded, 40, 0, 40},
      {"first leg completes at once: the token is cut too", 0, SecOk, 40, 0, 40},
      {"first leg fails", 0, SecErrNoCredentials, 0, SecErrNoCredentials, ScriptMaxToken},
      {"first leg's other success", 0, CompleteNeeded, 40, CompleteNeeded, ScriptMaxToken},
      {"first leg writes past the buffer", 0, SecContinueNeeded, 5000, 0, ScriptMaxToken},
      {"second leg completes", 1, SecOk, 250, 0, 250},
      {"second leg completes with an empty token", 1, SecOk, 0, 0, 0},
      {"second leg asks to continue", 1, SecContinueNeeded, 120, SecContinueNeeded, ScriptMaxToken},
      {"second leg is denied", 1, SecErrLogonDenied, 0, SecErrLogonDenied, ScriptMaxToken},
      {"second leg's token is refused", 1, SecErrInvalidToken, 0, SecErrInvalidToken,
       ScriptMaxToken},
      {"second leg writes past the buffer", 1, SecOk, 5000, 0, ScriptMaxToken},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Script.Reset();
    Script.LegStatus[C.Leg] = C.Status;
    Script.LegWritten[C.Leg] = C.Written;
    TCRNTLMAuth Auth;
    ASSERT_EQ(Auth.Initialize(), 0);
    TBytes First;
    const int FirstResult = Auth.StartAuthentication(First);
    TBytes Token = First;
    int Result = FirstResult;
    if (C.Leg == 1) {
      ASSERT_EQ(FirstResult, 0);
      ASSERT_EQ(First.size(), 40u);
      const TBytes Challenge = {1, 2, 3, 4, 5};
      Result = Auth.FinishAuthentication(Challenge, Token);
    }
    EXPECT_EQ(Result, C.Expected);
    ASSERT_EQ(Token.size(), C.Length);
    for (size_t I = 0; I < std::min<size_t>(Token.size(), C.Written); ++I)
      ASSERT_EQ(Token[I], TokenByte(C.Leg, I)) << "at " << I;
  }
}

TEST_F(CRSspiTest, CallsTheLibraryAsTheExchangeNeeds) {
  const TBytes Challenge = {7, 8, 9};
  {
    TCRNTLMAuth Auth;
    EXPECT_EQ(Auth.UsedProtocolName(), u"ntlm");
    ASSERT_EQ(Auth.Initialize(), 0);
    TBytes First, Answer;
    ASSERT_EQ(Auth.StartAuthentication(First), 0);
    ASSERT_EQ(Auth.FinishAuthentication(Challenge, Answer), 0);
    EXPECT_EQ(Answer.size(), 250u);
  }
  EXPECT_EQ(Script.Lookups, std::vector<std::string>(std::begin(EntryNames), std::end(EntryNames)));
  const std::vector<std::string> Calls = {"Query ntlm",     "FreeContextBuffer", "Acquire",
                                          "Initialize1",    "Initialize2",       "DeleteContext",
                                          "FreeCredentials"};
  EXPECT_EQ(Script.Calls, Calls);
  EXPECT_EQ(Script.AcquirePackage, u"ntlm");
  EXPECT_EQ(Script.AcquireUse, SecCredBoth);
  EXPECT_TRUE(Script.AcquireDefaults);

  ASSERT_EQ(Script.IscCalls.size(), 2u);
  for (const TIscCall& C : Script.IscCalls) {
    EXPECT_TRUE(SameHandle(C.Credential, ScriptCredential));
    EXPECT_FALSE(C.HasTarget);
    EXPECT_EQ(C.ContextReq, IscReqConnection);
    EXPECT_EQ(C.Reserved1, 0u);
    EXPECT_EQ(C.DataRep, SecNativeDataRep);
    EXPECT_EQ(C.Reserved2, 0u);
    EXPECT_EQ(C.OutputVersion, SecBufferVersion);
    ASSERT_EQ(C.Output.size(), 1u);
    EXPECT_EQ(C.Output[0].BufferType, SecBufferToken);
  }
  const TIscCall& First = Script.IscCalls[0];
  EXPECT_FALSE(First.HasContext);
  EXPECT_TRUE(First.Input.empty());
  EXPECT_TRUE(First.HasNewContext);
  const TIscCall& Second = Script.IscCalls[1];
  EXPECT_TRUE(Second.HasContext);
  EXPECT_TRUE(SameHandle(Second.Context, ScriptContext));
  EXPECT_FALSE(Second.HasNewContext);
  EXPECT_EQ(Second.InputVersion, SecBufferVersion);
  ASSERT_EQ(Second.Input.size(), 2u);
  EXPECT_EQ(Second.Input[0].BufferType, SecBufferToken);
  EXPECT_EQ(Second.InputToken, Challenge);
  EXPECT_EQ(Second.Input[1].BufferType, SecBufferEmpty);
  EXPECT_EQ(Second.Input[1].cbBuffer, 0u);
  EXPECT_EQ(Second.Input[1].pvBuffer, nullptr);
  ASSERT_EQ(Script.Released.size(), 2u);
  EXPECT_TRUE(SameHandle(Script.Released[0], ScriptContext));
  EXPECT_TRUE(SameHandle(Script.Released[1], ScriptCredential));
}

TEST_F(CRSspiTest, ReleasesOnlyWhatItAcquired) {
  struct Case {
    const char* Name;
    bool Initialize;
    int32_t AcquireStatus;
    bool Start;
    int32_t FirstLeg;
    std::vector<std::string> Released;
  };
  const Case Cases[] = {
      {"never initialized", false, SecOk, false, SecOk, {}},
      {"credentials refused", true, SecErrNoCredentials, false, SecOk, {}},
      {"credentials only", true, SecOk, false, SecOk, {"FreeCredentials"}},
      {"first leg failed", true, SecOk, true, SecErrInternalError, {"FreeCredentials"}},
      {"context made", true, SecOk, true, SecContinueNeeded, {"DeleteContext", "FreeCredentials"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Script.Reset();
    Script.AcquireStatus = C.AcquireStatus;
    Script.LegStatus[0] = C.FirstLeg;
    {
      TCRNTLMAuth Auth;
      if (C.Initialize) {
        EXPECT_EQ(Auth.Initialize(), C.AcquireStatus);
      }
      if (C.Start) {
        TBytes Token;
        Auth.StartAuthentication(Token);
      }
      Script.Calls.clear();
    }
    EXPECT_EQ(Script.Calls, C.Released);
  }
}

TEST_F(CRSspiTest, MissingLibraryOrEntryPointFailsInitialize) {
  Script.LoadError = SecLoadModuleNotFound;
  {
    TCRNTLMAuth Auth;
    EXPECT_EQ(Auth.Initialize(), SecLoadModuleNotFound);
    TBytes Token;
    EXPECT_EQ(Auth.StartAuthentication(Token), SecErrInvalidHandle);
    EXPECT_EQ(Auth.FinishAuthentication({1}, Token), SecErrInvalidHandle);
    uint32_t Size = 64;
    char16_t Name[64];
    EXPECT_FALSE(Auth.GetUserName(SecNameSamCompatible, Name, Size));
  }
  EXPECT_TRUE(Script.Lookups.empty());
  EXPECT_TRUE(Script.Calls.empty());
  FreeSecurityLibrary();

  for (int Missing = 0; Missing < static_cast<int>(std::size(EntryNames)); ++Missing) {
    SCOPED_TRACE(EntryNames[Missing]);
    Script.Reset();
    Script.MissingEntry = Missing;
    {
      TCRNTLMAuth Auth;
      EXPECT_EQ(Auth.Initialize(), SecLoadProcNotFound);
      // The names after the missing one were not asked for, and nothing the
      // library has was called, not even when the object went.
      EXPECT_EQ(Script.Lookups, std::vector<std::string>(std::begin(EntryNames),
                                                         std::begin(EntryNames) + Missing + 1));
      uint32_t Size = 64;
      char16_t Name[64];
      EXPECT_FALSE(Auth.GetUserName(SecNameSamCompatible, Name, Size));
      if (Missing <= 3) {
        TBytes Token;
        EXPECT_EQ(Auth.StartAuthentication(Token), SecErrInvalidHandle);
      }
    }
    EXPECT_TRUE(Script.Calls.empty());
    FreeSecurityLibrary();
  }
}

TEST_F(CRSspiTest, LoadsTheLibraryOnceAndFreesItAtFinalize) {
  std::vector<std::thread> Threads;
  for (int I = 0; I < 8; ++I)
    Threads.emplace_back([] {
      TCRNTLMAuth Auth;
      EXPECT_EQ(Auth.Initialize(), 0);
    });
  for (std::thread& T : Threads)
    T.join();
  EXPECT_EQ(Script.Loads, 1);
  EXPECT_EQ(Script.Frees, 0);

  // An object that outlives the library calls nothing of it.
  auto Late = std::make_unique<TCRNTLMAuth>();
  ASSERT_EQ(Late->Initialize(), 0);
  FreeSecurityLibrary();
  EXPECT_EQ(Script.Frees, 1);
  Script.Calls.clear();
  Late.reset();
  EXPECT_TRUE(Script.Calls.empty());

  // A failed load is tried again by the next object.
  Script.Reset();
  Script.LoadError = SecLoadModuleNotFound;
  { TCRNTLMAuth Auth; }
  { TCRNTLMAuth Auth; }
  EXPECT_EQ(Script.Loads, 2);
  FreeSecurityLibrary();
  EXPECT_EQ(Script.Frees, 0);
}

TEST_F(CRSspiTest, GetsTheUserName) {
  TCRNTLMAuth Auth;
  ASSERT_EQ(Auth.Initialize(), 0);
  char16_t Name[32];
  uint32_t Size = 4;
  EXPECT_FALSE(Auth.GetUserName(SecNameSamCompatible, Name, Size));
  EXPECT_EQ(Size, 12u);
  Size = std::size(Name);
  ASSERT_TRUE(Auth.GetUserName(SecNameSamCompatible, Name, Size));
  EXPECT_EQ(String(Name, Size), u"SCRIPT\\user");
  EXPECT_EQ(Script.Calls.back(), "GetUserName 2");
}

} // namespace
} // namespace renovo
