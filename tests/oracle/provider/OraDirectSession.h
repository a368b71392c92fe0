// The test server the value and parameter suites log on to in Direct mode:
// the Direct layer started beside the provider, a server with scott's
// account (and BFILE directory aliases when asked), and connections to it.
#pragma once

#include "access/Uni.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraClassesUni.h"
#include "platform/Startup.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace renovo {

class TOraDirectSession {
public:
  // Each alias names the session's folder (Dir) as a BFILE directory.
  // Script: the server's start-up script (canned answers, slow statements);
  // Release: the server release reported at logon (empty: the default).
  explicit TOraDirectSession(const std::vector<std::string>& DirectoryAliases = {},
                             const std::string& Script = {}, const std::string& Release = {})
      : FDirectLayer(new TStartup({&OracleDirectLibrary})), FDir(std::make_unique<TTempDir>()) {
    TTestServerConfig Cfg;
    Cfg.Release = Release;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.DatabaseFile = FDir->NativePath() + "/db.sqlite";
    if (!Script.empty()) {
      Cfg.ScriptFile = FDir->NativePath() + "/script.sql";
      std::ofstream(Cfg.ScriptFile, std::ios::binary) << Script;
    }
    for (const std::string& Alias : DirectoryAliases)
      Cfg.Directories.emplace_back(Alias, FDir->NativePath());
    FServer = std::make_unique<TTestServer>(Cfg);
  }
  ~TOraDirectSession() { FServer->Stop(); }
  TOraDirectSession(const TOraDirectSession&) = delete;
  TOraDirectSession& operator=(const TOraDirectSession&) = delete;

  TTempDir& Dir() { return *FDir; }
  // Stops the server: its sessions are lost.
  void StopServer() { FServer->Stop(); }
  TTestServer& Server() { return *FServer; }
  // "127.0.0.1:<port>/ORCLPDB1".
  std::string Address() const {
    return "127.0.0.1:" + std::to_string(FServer->Port()) + "/ORCLPDB1";
  }

  // A connected Direct connection of scott; in a UTF-16 environment when
  // asked.
  TObjectPtr<TOCIConnection> Connect(bool UnicodeEnvironment = false) {
    TObjectPtr<TOCIConnection> C(new TOCIConnection());
    C->SetProp(prDirect, Variant(true));
    C->SetProp(prUseUnicode, Variant(UnicodeEnvironment));
    C->SetProp(prUnicodeEnvironment, Variant(UnicodeEnvironment));
    C->SetUsername(u"scott");
    C->SetPassword(u"tiger");
    C->SetServer(Utf8ToString(Address()));
    C->Connect(u"");
    return C;
  }

  // A universal connection of scott over the Oracle provider in Direct
  // mode, not yet connected.
  TObjectPtr<TUniConnection> NewUniversal() {
    auto Uni = MakeObject<TUniConnection>(nullptr);
    Uni->SetProviderName(u"Oracle");
    Uni->SetServer(Utf8ToString(Address()));
    Uni->SetUsername(u"scott");
    Uni->SetPassword(u"tiger");
    Uni->SetLoginPrompt(false);
    Uni->SpecificOptions()->SetValues(u"Oracle.Direct", u"True");
    return Uni;
  }
  // NewUniversal, connected.
  TObjectPtr<TUniConnection> ConnectUniversal() {
    auto Uni = NewUniversal();
    Uni->Connect();
    return Uni;
  }

private:
  std::unique_ptr<TStartup> FDirectLayer;
  std::unique_ptr<TTempDir> FDir;
  std::unique_ptr<TTestServer> FServer;
};

} // namespace renovo
