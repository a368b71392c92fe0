// tests/oracle/provider/OraValueTestEnvironment.h - a fixture whose cases
// run on environments of the Direct home (its value entries need no
// server), and a scope that puts one entry of the home's call table aside.
#pragma once

#include "oracle/client/OraCallUni.h"
#include "oracle/direct/DirectInit.h"
#include "platform/Startup.h"
#include "rtl/Dates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace renovo {

// Text as UTF-8, for comparisons that print readably.
inline std::string U8(const String& S) {
  return StringToUtf8(S);
}

class OraValueTestBase : public ::testing::Test {
protected:
  static void SetUpTestSuite() { DirectLayer = new TStartup({&OracleDirectLibrary}); }
  static void TearDownTestSuite() {
    delete DirectLayer;
    DirectLayer = nullptr;
  }

  void SetUp() override {
    Env = NewEnvironment(/*Unicode=*/false);
    UnicodeEnv = NewEnvironment(/*Unicode=*/true);
  }
  // Every value has let its environment go by now.
  void TearDown() override {
    for (TOCIEnvironment* E : {Env, UnicodeEnv}) {
      EXPECT_EQ(E->RefCount(), 1);
      E->ReleaseRef();
    }
  }

  // A unique environment of the Direct home with one reference, the
  // fixture's.
  static TOCIEnvironment* NewEnvironment(bool Unicode) {
    TOracleHome* Home = OracleHomes->Direct();
    Home->Init();
    TOCIEnvironment* E = Home->AllocEnvironment(/*Unique=*/true, Unicode, 0);
    E->Init();
    E->AddRef();
    return E;
  }
  static TOCI8API& Table() { return *OracleHomes->Direct()->OCI8(); }

  TOCIEnvironment* Env = nullptr;
  TOCIEnvironment* UnicodeEnv = nullptr;

private:
  static inline TStartup* DirectLayer = nullptr;
};

// Replaces one entry of a call table for the scope.
template <typename Fn>
class TEntryScope {
public:
  TEntryScope(Fn& Slot, Fn Replacement) : FSlot(Slot), FOld(Slot) { Slot = Replacement; }
  ~TEntryScope() { FSlot = FOld; }
  TEntryScope(const TEntryScope&) = delete;
  TEntryScope& operator=(const TEntryScope&) = delete;

private:
  Fn& FSlot;
  Fn FOld;
};

// The entries called while a TLogScope lived, by the names the scopes gave.
inline std::vector<std::string> EntryLog;

template <auto Field, typename Fn>
struct TLoggedEntry;
template <auto Field, typename R, typename... A>
struct TLoggedEntry<Field, R(RENOVO_OCI_CALL*)(A...)> {
  static inline R(RENOVO_OCI_CALL* Real)(A...) = nullptr;
  static inline const char* Name = nullptr;
  static R RENOVO_OCI_CALL Call(A... Args) {
    EntryLog.push_back(Name);
    return Real(Args...);
  }
};

// Logs each call of the Direct table's entry Field under Name, then makes it.
template <auto Field>
class TLogScope {
  using Fn = std::remove_reference_t<decltype(std::declval<TOCI8API&>().*Field)>;
  using Logged = TLoggedEntry<Field, Fn>;

public:
  explicit TLogScope(const char* Name) : FScope(Prepare(Name), &Logged::Call) {}

private:
  static Fn& Prepare(const char* Name) {
    Fn& Slot = OracleHomes->Direct()->OCI8()->*Field;
    Logged::Real = Slot;
    Logged::Name = Name;
    return Slot;
  }
  TEntryScope<Fn> FScope;
};

// A SQL time stamp of its fields (Fractions in milliseconds).
inline TSQLTimeStamp SQLTimeStamp(int Year, int Month, int Day, int Hour, int Minute, int Second,
                                  int Fractions) {
  TSQLTimeStamp T;
  T.Year = static_cast<uint16_t>(Year);
  T.Month = static_cast<uint16_t>(Month);
  T.Day = static_cast<uint16_t>(Day);
  T.Hour = static_cast<uint16_t>(Hour);
  T.Minute = static_cast<uint16_t>(Minute);
  T.Second = static_cast<uint16_t>(Second);
  T.Fractions = static_cast<uint32_t>(Fractions);
  return T;
}

} // namespace renovo
