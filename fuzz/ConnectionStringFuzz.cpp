// Fuzzes the connection-string parsers through the universal connection: the
// base keys, the keys of a connection without a provider, and the Oracle
// provider's (named by "Provider Name=Oracle"), whose Direct host, port, SID
// and service name compose a server string.
//
// Input: the connection string as UTF-8. Only EConnectionStringError may come
// out of writing it; a refused string leaves the settings as they were; an
// accepted one reads back as a string that a fresh connection accepts and
// that reads back the same again.
#include "access/CRConnectionString.h"
#include "access/Uni.h"
#include "oracle/client/OraServerInfo.h"
#include "oracle/provider/OraProviderInit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace renovo {
namespace {

void Check(bool Ok, const char* What, const String& Text) {
  if (!Ok) {
    // Control characters shown as \xNN, so that the text prints whole.
    std::string Shown;
    for (char C : StringToUtf8(Text)) {
      char Hex[8];
      std::snprintf(Hex, sizeof(Hex), "\\x%02X", static_cast<unsigned char>(C));
      Shown += static_cast<unsigned char>(C) < 0x20 ? std::string(Hex) : std::string(1, C);
    }
    std::fprintf(stderr, "connection string fuzzer: %s: \"%s\"\n", What, Shown.c_str());
    std::abort();
  }
}

// A server as a connection uses it: a Direct server string with its empty
// parts filled in (the Oracle keys write "db1:/xe" back as the host and the
// service, which read as "db1:1521/xe"); any other text as it stands.
String ServerAsUsed(const String& Server) {
  TDirectServerInfo Info;
  Info.SetFullInfo(true);
  try {
    Info.SetServerInfo(Server);
    return Info.GetServerInfo();
  } catch (const EDirectServerInfoError&) {
    return Server;
  }
}

// Whether a value of a written string may begin or end with a character
// that reading trims: such a character next to "=", ";" or a quote.
bool TrimSensitive(const String& Written) {
  for (size_t I = 0; I < Written.size(); ++I) {
    if (Written[I] > u' ')
      continue;
    const Char Before = I > 0 ? Written[I - 1] : u';';
    const Char After = I + 1 < Written.size() ? Written[I + 1] : u';';
    for (Char C : {u'=', u';', u'"', u'\''})
      if (Before == C || After == C)
        return true;
  }
  return false;
}

// A fresh connection set from a string written; it must accept it.
TObjectPtr<TUniConnection> ReadBack(const String& Written) {
  auto Copy = MakeObject<TUniConnection>(nullptr);
  try {
    Copy->SetConnectString(Written);
  } catch (const EConnectionStringError& E) {
    Check(false, "the string written is refused", Written + u" (" + E.Message() + u")");
  }
  return Copy;
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&OracleProviderLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const String Text = Utf8ToString(std::string_view(reinterpret_cast<const char*>(Data), Size));
  auto Conn = MakeObject<TUniConnection>(nullptr);
  const String Before = u"User ID=keep;Login Prompt=False";
  Conn->SetConnectString(Before);
  try {
    Conn->SetConnectString(Text);
  } catch (const EConnectionStringError&) {
    Check(Conn->ConnectString() == Before, "a refused string changed the settings", Text);
    return 0;
  }
  // Values are read trimmed, so a value whose ends hold blanks or control
  // characters (a part of a server string, say) comes back without them:
  // such a string is compared from its second writing on.
  TUniConnection* Source = Conn.get();
  String Written = Source->ConnectString();
  TObjectPtr<TUniConnection> First = ReadBack(Written), Second;
  if (TrimSensitive(Written)) {
    Source = First.get();
    Written = Source->ConnectString();
    Second = ReadBack(Written);
  }
  TUniConnection* Copy = Second ? Second.get() : First.get();
  Check(Copy->ConnectString() == Written, "the string written reads back to another",
        Text + u" -> " + Written + u" -> " + Copy->ConnectString());
  Check(Copy->Username() == Source->Username() && Copy->Password() == Source->Password() &&
            ServerAsUsed(Copy->Server()) == ServerAsUsed(Source->Server()) &&
            Copy->ProviderName() == Source->ProviderName(),
        "the string written gives other settings", Text + u" -> " + Written);
  return 0;
}
