// Fuzzes what a Direct connection reads from server texts: the server string a
// user gives (EZConnect forms through TDirectServerInfo, or a connect
// descriptor) and the address a server's TNS REDIRECT names, through
// ParseDirectServer; the refusal text's error number; a descriptor's values.
//
// Input: a mode byte, then the text. Mode bit 0: the text is a REDIRECT's data
// (a 16-bit length, then the address up to a zero byte, as the transport
// takes it) instead of a server string. Only ORA-12154 (EDirectError) and the
// server string's own errors may come out. What is read must be usable and
// stable: at least one address, ports from 1 to 65535, hosts without the
// descriptor's punctuation, and the descriptor that is sent reads back to the
// same addresses, service and SID.
#include "oracle/direct/DirectAddress.h"
#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/direct/TnsPacket.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace renovo {
namespace {

void Check(bool Ok, const char* What, const std::string& Text) {
  if (!Ok) {
    std::fprintf(stderr, "direct address fuzzer: %s: \"%s\"\n", What, Text.c_str());
    std::abort();
  }
}

bool SameTarget(const TDirectTarget& A, const TDirectTarget& B) {
  if (A.Addresses.size() != B.Addresses.size() || A.ServiceName != B.ServiceName || A.Sid != B.Sid)
    return false;
  for (size_t I = 0; I < A.Addresses.size(); ++I)
    if (A.Addresses[I].Host != B.Addresses[I].Host || A.Addresses[I].Port != B.Addresses[I].Port)
      return false;
  return true;
}

// Reads Server as a connection does; nothing but ORA-12154 may fail it.
void ReadServer(const std::string& Server) {
  const TDirectClientInfo Client{"renovo", "host", "user"};
  TDirectTarget T;
  try {
    T = ParseDirectServer(Server, Client);
  } catch (const EDirectError& E) {
    Check(E.ErrorCode() == 12154, "an error other than ORA-12154", Server);
    return;
  }
  Check(!T.Addresses.empty(), "no address", Server);
  Check(!T.Descriptor.empty(), "no descriptor", Server);
  for (const TDirectAddress& A : T.Addresses) {
    Check(A.Port >= 1 && A.Port <= 65535, "a port out of range", Server);
    Check(!A.Host.empty() && A.Host.find_first_of("()=") == std::string::npos,
          "an empty host, or one with ( ) or =", Server);
  }
  // The descriptor sent to the server names the same target.
  TDirectTarget Again;
  try {
    Again = ParseDirectServer(T.Descriptor, Client);
  } catch (const EDirectError&) {
    Check(false, "the descriptor sent does not read back", Server);
  }
  Check(SameTarget(T, Again), "the descriptor sent reads back to another target", Server);
  Check(Again.Descriptor == T.Descriptor, "a descriptor read back changes", Server);
  DescriptorValue(T.Descriptor, "SERVICE_NAME");
  DescriptorValue(Server, "HOST");
}

// The parts of a server string compose to a string that reads back to the
// same parts, when the parts hold nothing a server string cannot carry.
void ReadParts(const std::string& Server) {
  TDirectServerInfo Info;
  String Composed;
  try {
    Info.SetServerInfo(Utf8ToString(Server));
    Composed = Info.GetServerInfo();
  } catch (const EDirectServerInfoError&) {
    return;
  }
  for (const String& Part : {Info.Host(), Info.Port(), Info.SID(), Info.ServiceName()})
    if (Part.find_first_of(u"[]:/=") != String::npos)
      return;
  TDirectServerInfo Again;
  try {
    Again.SetServerInfo(Composed);
  } catch (const EDirectServerInfoError&) {
    Check(false, "a composed server string does not read back", Server);
  }
  // Composing fills in what an empty part means (a host and port), so the
  // parts are compared as a connection uses them.
  Info.SetFullInfo(true);
  Again.SetFullInfo(true);
  Check(Again.Host() == Info.Host() && Again.Port() == Info.Port() && Again.SID() == Info.SID() &&
            Again.ServiceName() == Info.ServiceName(),
        "a composed server string reads back to other parts", Server);
  Check(Again.GetServerInfo() == Info.GetServerInfo(), "a composed server string changes", Server);
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&OracleDirectLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1)
    return 0;
  std::string Text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  if (Data[0] & 1) {
    // A REDIRECT body: the announced length, the data up to a zero byte.
    if (Text.size() < 2)
      return 0;
    const size_t N = static_cast<uint8_t>(Text[0]) << 8 | static_cast<uint8_t>(Text[1]);
    Text = Text.substr(2, N);
    Text = Text.substr(0, Text.find('\0'));
  } else {
    TnsRefuseError(Text);
    ReadParts(Text);
  }
  ReadServer(Text);
  return 0;
}
