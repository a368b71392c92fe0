// oracle/direct/DirectAddress.cpp - what server strings and connect
// descriptors name: the addresses to try and the descriptor to send.
#include "oracle/direct/DirectAddress.h"

#include "oracle/direct/DirectConsts.h"
#include "platform/CodePages.h"

#include <cctype>
#include <cstring>

namespace renovo {

[[noreturn]] static void BadAddress(const std::string& What) {
  RaiseDirect(SDirectBadAddress, {What});
}

static std::string Upper(std::string S) {
  for (char& C : S)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

static std::string Trim(const std::string& S) {
  const size_t B = S.find_first_not_of(" \t\r\n");
  if (B == std::string::npos)
    return {};
  const size_t E = S.find_last_not_of(" \t\r\n");
  return S.substr(B, E - B + 1);
}

static int ParsePort(const std::string& Text, const std::string& Server) {
  if (Text.empty() || Text.size() > 5)
    BadAddress(Server);
  int Port = 0;
  for (char C : Text) {
    if (C < '0' || C > '9')
      BadAddress(Server);
    Port = Port * 10 + (C - '0');
  }
  if (Port < 1 || Port > 65535)
    BadAddress(Server);
  return Port;
}

// ---------------------------------------------------------------------------
// Descriptors: (KEY=VALUE) where VALUE is text or a list of (KEY=...).

namespace {
struct TNode {
  std::string Key; // upper case
  std::string Value;
  std::vector<TNode> Children;
};

class TDescriptorParser {
public:
  explicit TDescriptorParser(const std::string& Text) : FText(Text) {}
  std::vector<TNode> ParseList(int Depth) {
    if (Depth > 32)
      BadAddress(FText);
    std::vector<TNode> Nodes;
    SkipBlanks();
    while (FPos < FText.size() && FText[FPos] == '(') {
      ++FPos;
      TNode N;
      const size_t Eq = FText.find('=', FPos);
      if (Eq == std::string::npos)
        BadAddress(FText);
      N.Key = Upper(Trim(FText.substr(FPos, Eq - FPos)));
      FPos = Eq + 1;
      SkipBlanks();
      if (FPos < FText.size() && FText[FPos] == '(') {
        N.Children = ParseList(Depth + 1);
      } else {
        const size_t Close = FText.find(')', FPos);
        if (Close == std::string::npos)
          BadAddress(FText);
        N.Value = Trim(FText.substr(FPos, Close - FPos));
        // "(" or "=" in a value is a list that lost a parenthesis.
        if (N.Value.find_first_of("(=") != std::string::npos)
          BadAddress(FText);
        FPos = Close;
      }
      SkipBlanks();
      if (FPos >= FText.size() || FText[FPos] != ')')
        BadAddress(FText);
      ++FPos;
      Nodes.push_back(std::move(N));
      SkipBlanks();
    }
    return Nodes;
  }
  bool AtEnd() {
    SkipBlanks();
    return FPos == FText.size();
  }

private:
  void SkipBlanks() {
    while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos])))
      ++FPos;
  }
  const std::string& FText;
  size_t FPos = 0;
};
} // namespace

static const TNode* Find(const std::vector<TNode>& Nodes, const char* Key) {
  for (const TNode& N : Nodes)
    if (N.Key == Key)
      return &N;
  return nullptr;
}

static void CollectAddresses(const std::vector<TNode>& Nodes, const std::string& Server,
                             TDirectTarget& T) {
  for (const TNode& N : Nodes) {
    if (N.Key == "ADDRESS") {
      const TNode* Protocol = Find(N.Children, "PROTOCOL");
      if (Protocol && Upper(Protocol->Value) != "TCP")
        continue; // only TCP is spoken here; other addresses are skipped
      const TNode* Host = Find(N.Children, "HOST");
      const TNode* Port = Find(N.Children, "PORT");
      TDirectAddress A;
      A.Host = Host ? Host->Value : "localhost";
      if (A.Host.empty())
        BadAddress(Server);
      A.Port = Port ? ParsePort(Port->Value, Server) : 1521;
      T.Addresses.push_back(A);
    } else if (N.Key == "ADDRESS_LIST" || N.Key == "DESCRIPTION" || N.Key == "DESCRIPTION_LIST") {
      CollectAddresses(N.Children, Server, T);
    }
  }
}

static void FindConnectData(const std::vector<TNode>& Nodes, TDirectTarget& T) {
  for (const TNode& N : Nodes) {
    if (N.Key == "CONNECT_DATA") {
      if (const TNode* S = Find(N.Children, "SERVICE_NAME"); S && T.ServiceName.empty())
        T.ServiceName = S->Value;
      if (const TNode* S = Find(N.Children, "SID"); S && T.Sid.empty())
        T.Sid = S->Value;
    } else if (!N.Children.empty()) {
      FindConnectData(N.Children, T);
    }
  }
}

static TDirectTarget ParseDescriptor(const std::string& Server) {
  TDescriptorParser P(Server);
  const std::vector<TNode> Nodes = P.ParseList(0);
  if (!P.AtEnd() || Nodes.empty())
    BadAddress(Server);
  TDirectTarget T;
  CollectAddresses(Nodes, Server, T);
  FindConnectData(Nodes, T);
  if (T.Addresses.empty())
    BadAddress(Server);
  T.Descriptor = Server;
  return T;
}

// ---------------------------------------------------------------------------
// EZConnect: the parts of TDirectServerInfo with their defaults, checked for
// what a connect descriptor cannot carry.

// Whether S cannot stand as a value of the descriptor built from it: the
// descriptor's punctuation, blanks and control characters (which reading the
// descriptor would trim), or one of Extra.
static bool UnfitForDescriptor(const std::string& S, const char* Extra) {
  for (char C : S)
    if (static_cast<unsigned char>(C) <= ' ' || std::strchr("()=", C) || std::strchr(Extra, C))
      return true;
  return false;
}

static TDirectTarget ParseEasyConnect(const std::string& Text, const TDirectClientInfo& Client) {
  std::string S = Text;
  if (S.rfind("//", 0) == 0)
    S.erase(0, 2);
  TDirectServerInfo Info;
  Info.SetFullInfo(true);
  try {
    Info.SetServerInfo(AnsiToString(S));
  } catch (const EDirectServerInfoError& E) {
    BadAddress(Text + ": " + StringToAnsi(E.Message()));
  }
  TDirectTarget T;
  TDirectAddress A;
  A.Host = StringToAnsi(Info.Host());
  if (UnfitForDescriptor(A.Host, ""))
    BadAddress(Text);
  A.Port = ParsePort(StringToAnsi(Info.Port()), Text);
  T.ServiceName = StringToAnsi(Info.ServiceName());
  T.Sid = StringToAnsi(Info.SID());
  const std::string& Name = T.ServiceName.empty() ? T.Sid : T.ServiceName;
  if (UnfitForDescriptor(Name, "/:"))
    BadAddress(Text);
  T.Addresses.push_back(A);
  T.Descriptor =
      "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=" + A.Host + ")(PORT=" + std::to_string(A.Port) +
      "))(CONNECT_DATA=" +
      (T.ServiceName.empty() ? "(SID=" + T.Sid + ")" : "(SERVICE_NAME=" + T.ServiceName + ")") +
      "(CID=(PROGRAM=" + Client.Program + ")(HOST=" + Client.Machine + ")(USER=" + Client.OsUser +
      "))))";
  return T;
}

TDirectTarget ParseDirectServer(const std::string& Server, const TDirectClientInfo& Client) {
  const std::string S = Trim(Server);
  if (S.empty())
    return ParseEasyConnect("", Client);
  if (S[0] == '(')
    return ParseDescriptor(S);
  return ParseEasyConnect(S, Client);
}

std::string DescriptorValue(const std::string& Descriptor, const std::string& Key) {
  const std::string U = Upper(Descriptor);
  const std::string K = "(" + Upper(Key);
  size_t P = 0;
  while ((P = U.find(K, P)) != std::string::npos) {
    size_t Q = P + K.size();
    while (Q < U.size() && U[Q] == ' ')
      ++Q;
    if (Q < U.size() && U[Q] == '=') {
      const size_t Close = Descriptor.find(')', Q);
      if (Close == std::string::npos)
        return {};
      return Trim(Descriptor.substr(Q + 1, Close - Q - 1));
    }
    P = Q;
  }
  return {};
}

} // namespace renovo
