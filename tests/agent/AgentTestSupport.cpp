// tests/agent/AgentTestSupport.cpp - the agent directory of one run.
#include "tests/agent/AgentTestSupport.h"

#include <sys/stat.h>

namespace renovo {

bool TAgentSite::Exists(const String& Path) const {
  struct stat St;
  return ::stat(StringToUtf8(Path).c_str(), &St) == 0;
}

void TAgentSite::Install(std::string_view ExeBytes, std::string_view Version) {
  Write(Exe(), ExeBytes);
  Write(Ini(), "[Version]\r\nAPP_VERSION=" + std::string(Version) + "\r\n");
}

void TAgentSite::Publish(std::string_view Version, std::string_view Bytes) {
  Db.VerInfo = Utf8ToString(Version);
  Db.BFile = std::string(Bytes);
}

int TAgentSite::Run(std::vector<String> Options) {
  return Run(Db, std::move(Options));
}

int TAgentSite::Run(TAgentDatabase& Database, std::vector<String> Options) {
  Options.insert(Options.begin(), Dir.File(u"renovo"));
  return ProgramMain(Options, Database);
}

} // namespace renovo
