// testing/oraserver/OraServerMain.cpp - the oraserver program: the test
// server on an address and port, with services, users, a database file and a
// script from the command line. Prints one line "oraserver listening on
// ADDRESS:PORT" when ready (and, with --report-running, "oraserver statement
// running" whenever a slow statement starts) and runs until SIGINT/SIGTERM
// (or, with --watch-stdin, until its standard input closes). With
// --options-from-stdin the program loads and starts up first, and takes the
// rest of its options from one line on standard input: a launcher keeps such
// a process ready, so that a test waits for the server's start alone.
#include "oracle/client/OraClientInit.h"
#include "rtl/SysUtils.h"
#include "testing/oraserver/OraServer.h"
#include "testing/oraserver/OraServerMemory.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace renovo;
using namespace renovo::oraserver;

static const char Usage[] =
    "usage: oraserver [options]\n"
    "  --listen ADDRESS          listen address (default 127.0.0.1)\n"
    "  --port N                  port (default 0: a free port)\n"
    "  --service NAME            a service name clients may connect to (repeatable)\n"
    "  --sid NAME                a SID clients may connect to (repeatable)\n"
    "  --user NAME:PASSWORD[:11g|:12c][:sysdba]  a user, its verifier type (12c default) and\n"
    "                            whether it holds SYSDBA and SYSOPER (SYS does) (repeatable)\n"
    "  --database FILE           the SQLite file with the tables (default: temporary)\n"
    "  --script FILE             start-up SQL and canned answers\n"
    "  --field-version N         announced field version, 6..16 (default 13)\n"
    "  --release A.B.C.D.E       the release reported at logon (default 19.3.0.0.0)\n"
    "  --pbkdf2-iterations N     12c verifier iteration count (default 4096)\n"
    "  --sdu N                   cap the SDU at N, 512 or more (faults: tiny packets)\n"
    "  --split-every N           cut every response into packets of at most N bytes\n"
    "  --refuse ERROR            refuse every connect with this TNS error\n"
    "  --resend                  answer the first CONNECT of each connection with RESEND\n"
    "  --directory ALIAS FOLDER  a directory object for BFILEs (repeatable)\n"
    "  --watch-stdin             stop when standard input reaches its end\n"
    "  --report-running          print \"oraserver statement running\" when a statement\n"
    "                            with a scripted sleep starts\n"
    "  --log-sessions            report statements starting or waiting and sessions closing\n"
    "                            on stdout\n"
    "  --options-from-stdin      read more options from the first line of standard input,\n"
    "                            separated by tab characters (none: end quietly)\n"
    "With --watch-stdin, \"oraserver stopped\" is printed once the server has\n"
    "stopped and its files are closed.\n";

static volatile sig_atomic_t GStop = 0;

static void OnSignal(int) {
  GStop = 1;
}

static long NumberArg(const char* Option, const char* Text) {
  char* End = nullptr;
  const long V = std::strtol(Text, &End, 10);
  if (!*Text || *End)
    throw Exception(
        Utf8ToString(std::string(Option) + " expects a number, found \"" + Text + "\""));
  return V;
}

static TOraUser UserArg(const std::string& Text) {
  TOraUser U;
  const size_t C1 = Text.find(':');
  if (C1 == std::string::npos || C1 == 0)
    throw Exception(
        Utf8ToString("--user expects NAME:PASSWORD[:11g|:12c][:sysdba], found \"" + Text + "\""));
  U.Name = Text.substr(0, C1);
  std::string Rest = Text.substr(C1 + 1);
  static const std::string SysDba = ":sysdba";
  if (Rest.size() > SysDba.size() &&
      Rest.compare(Rest.size() - SysDba.size(), SysDba.size(), SysDba) == 0) {
    U.SysDba = true;
    Rest.resize(Rest.size() - SysDba.size());
  }
  const size_t C2 = Rest.rfind(':');
  if (C2 != std::string::npos && (Rest.substr(C2 + 1) == "11g" || Rest.substr(C2 + 1) == "12c")) {
    U.Verifier = Rest.substr(C2 + 1) == "11g" ? ov11g : ov12c;
    Rest.resize(C2);
  }
  U.Password = Rest;
  return U;
}

// One line from standard input, read a byte at a time so that nothing after
// it is taken from the descriptor that --watch-stdin watches. False at the
// end of the input before any byte.
static bool ReadStdinLine(std::string& Line) {
  Line.clear();
  char C = 0;
  ssize_t N = 0;
  while ((N = ::read(0, &C, 1)) == 1 && C != '\n')
    Line += C;
  return N == 1 || !Line.empty();
}

static std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> Parts;
  for (size_t From = 0;;) {
    const size_t Tab = Line.find('\t', From);
    Parts.push_back(Line.substr(From, Tab - From));
    if (Tab == std::string::npos)
      return Parts;
    From = Tab + 1;
  }
}

int main(int argc, char** argv) {
  KeepLargeBlocks();
  TStartup Startup({&OracleClientLibrary});
  try {
    TOraServerConfig Cfg;
    bool ServicesGiven = false, SidsGiven = false, WatchStdin = false;
    std::vector<std::string> Args(argv + 1, argv + argc);
    for (size_t I = 0; I < Args.size(); ++I) {
      const std::string A = Args[I];
      auto Value = [&]() -> const char* {
        if (I + 1 >= Args.size())
          throw Exception(Utf8ToString(A + " needs a value"));
        return Args[++I].c_str();
      };
      if (A == "--listen") {
        Cfg.ListenAddress = Value();
      } else if (A == "--port") {
        Cfg.Port = static_cast<uint16_t>(NumberArg("--port", Value()));
      } else if (A == "--service") {
        if (!ServicesGiven)
          Cfg.Services.clear();
        ServicesGiven = true;
        Cfg.Services.push_back(Value());
      } else if (A == "--sid") {
        if (!SidsGiven)
          Cfg.Sids.clear();
        SidsGiven = true;
        Cfg.Sids.push_back(Value());
      } else if (A == "--user") {
        Cfg.Users.push_back(UserArg(Value()));
      } else if (A == "--database") {
        Cfg.DatabasePath = Value();
      } else if (A == "--script") {
        Cfg.Script = TOraScript::Load(Value());
      } else if (A == "--release") {
        Cfg.Release = Value();
      } else if (A == "--field-version") {
        Cfg.FieldVersion = static_cast<int>(NumberArg("--field-version", Value()));
      } else if (A == "--pbkdf2-iterations") {
        Cfg.PbkdfIterations = static_cast<uint32_t>(NumberArg("--pbkdf2-iterations", Value()));
      } else if (A == "--sdu") {
        Cfg.Sdu = static_cast<uint32_t>(NumberArg("--sdu", Value()));
      } else if (A == "--split-every") {
        Cfg.SplitEvery = static_cast<size_t>(NumberArg("--split-every", Value()));
      } else if (A == "--refuse") {
        Cfg.RefuseError = static_cast<int>(NumberArg("--refuse", Value()));
      } else if (A == "--resend") {
        Cfg.ResendFirst = true;
      } else if (A == "--directory") {
        const std::string Alias = Value();
        Cfg.Directories[Alias] = Value();
      } else if (A == "--watch-stdin") {
        WatchStdin = true;
      } else if (A == "--report-running") {
        Cfg.StatementRunning = [] {
          // One write of the whole line: sessions run on threads of their own.
          fputs("oraserver statement running\n", stdout);
          fflush(stdout);
        };
      } else if (A == "--log-sessions") {
        Cfg.LogSessions = true;
      } else if (A == "--options-from-stdin") {
        std::string Line;
        if (!ReadStdinLine(Line))
          return 0; // not needed after all
        if (!Line.empty()) {
          const std::vector<std::string> More = SplitTabs(Line);
          Args.insert(Args.end(), More.begin(), More.end());
        }
      } else if (A == "--help" || A == "-h") {
        fputs(Usage, stdout);
        return 0;
      } else {
        fprintf(stderr, "oraserver: unknown option %s\n%s", A.c_str(), Usage);
        return 2;
      }
    }
    struct sigaction Sa {};
    Sa.sa_handler = OnSignal;
    sigaction(SIGINT, &Sa, nullptr);
    sigaction(SIGTERM, &Sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    TOraServer Server(std::move(Cfg));
    Server.Start();
    printf("oraserver listening on %s:%u\n", Server.Config().ListenAddress.c_str(),
           static_cast<unsigned>(Server.Port()));
    fflush(stdout);
    while (!GStop) {
      if (WatchStdin) {
        pollfd P{0, POLLIN, 0};
        if (::poll(&P, 1, 200) > 0) {
          char Buf[256];
          if (::read(0, Buf, sizeof Buf) <= 0)
            break;
        }
      } else {
        ::usleep(200 * 1000);
      }
    }
    Server.Stop();
    if (WatchStdin) {
      // Whoever watches the output may take the files as free from here on,
      // before the process's own ending (with the leak check) is over.
      fputs("oraserver stopped\n", stdout);
      fflush(stdout);
    }
    return 0;
  } catch (const std::exception& E) {
    fprintf(stderr, "oraserver: %s\n", E.what());
    return 1;
  }
}
