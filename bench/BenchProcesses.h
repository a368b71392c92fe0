// bench/BenchProcesses.h - the other processes of the benchmarks that run
// against the oraserver program: the CPU time of this process and of another
// one, the server started in a folder with a script of its own, and a node
// program started with pipes to its standard input and output (Linux).
#pragma once

#include "net/CRVioTcp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <initializer_list>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace renovo {

// CPU seconds all threads of this process have used so far.
inline double ProcessCpu() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
         double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// CPU seconds all threads of another process have used so far.
inline double OtherProcessCpu(pid_t Pid) {
  const std::string Tasks = "/proc/" + std::to_string(Pid) + "/task";
  double Ns = 0;
  if (DIR* D = opendir(Tasks.c_str())) {
    while (dirent* E = readdir(D)) {
      if (E->d_name[0] == '.')
        continue;
      std::ifstream Stat(Tasks + "/" + E->d_name + "/schedstat");
      double Run = 0;
      if (Stat >> Run)
        Ns += Run;
    }
    closedir(D);
  }
  return Ns / 1e9;
}

// The oraserver program at Program, run in Dir with Dir/bench.script and the
// user bench/bench, its output in Dir/log; Port receives the free loopback
// port it listens on. Returns once it takes connections (or after 30 s).
inline pid_t StartOraServer(const char* Program, const std::string& Dir, int& Port) {
  TCRVioTcp Probe;
  Probe.SetBindAddress(u"127.0.0.1");
  Probe.Bind();
  Port = Probe.GetLocalPort();
  Probe.Close();
  std::fflush(nullptr); // the child must not print what this process has buffered
  const pid_t Server = fork();
  if (Server == 0) {
    if (chdir(Dir.c_str()) != 0)
      _exit(127);
    const std::string PortText = std::to_string(Port);
    freopen("log", "w", stdout);
    freopen("log", "a", stderr);
    execl(Program, "oraserver", "--port", PortText.c_str(), "--script", "bench.script", "--user",
          "bench:bench", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int Try = 0; Try < 600; ++Try) {
    TCRVioTcp Probe2(u"127.0.0.1", Port, ivIPv4);
    if (Probe2.TryConnect())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Server;
}

// node running Script with Args, Env ("NAME=value") added to its
// environment; ToNode and FromNode become its standard input and output.
inline pid_t StartNode(const std::string& Script, std::initializer_list<std::string> Args,
                       std::initializer_list<const char*> Env, FILE*& ToNode, FILE*& FromNode) {
  int In[2], Out[2];
  if (pipe(In) != 0 || pipe(Out) != 0)
    return -1;
  std::vector<std::string> Argv = {"node", Script};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  std::fflush(nullptr);
  const pid_t Node = fork();
  if (Node == 0) {
    dup2(In[0], 0);
    dup2(Out[1], 1);
    close(In[1]);
    close(Out[0]);
    for (const char* Setting : Env)
      putenv(const_cast<char*>(Setting));
    std::vector<char*> Pointers;
    for (std::string& A : Argv)
      Pointers.push_back(A.data());
    Pointers.push_back(nullptr);
    execvp("node", Pointers.data());
    _exit(127);
  }
  close(In[0]);
  close(Out[1]);
  ToNode = fdopen(In[1], "w");
  FromNode = fdopen(Out[0], "r");
  return Node;
}

} // namespace renovo
