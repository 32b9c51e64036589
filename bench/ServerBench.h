#pragma once
// What the download benchmarks that can run against a real server share: their "--name value" options and
// "--name" switches, their JSON last line, and a main that runs once against the server given by --host
// or, without it, the benchmark's own cases on the fake server.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace bench_support {

using Args = std::map<std::string, std::string>;

inline std::string Arg(const Args& args, const std::string& key, const std::string& def = "") {
  const auto it = args.find(key);
  return it == args.end() ? def : it->second;
}

// The last line the comparisons against real servers read.
inline void PrintDownloadLine(int64_t files, int64_t articles, int64_t bytes, double seconds) {
  const double mbps = seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
  std::printf(
      "{\"files\": %lld, \"articles\": %lld, \"bytes\": %lld, \"seconds\": %.3f, \"mb_per_s\": %.1f}\n",
      static_cast<long long>(files), static_cast<long long>(articles), static_cast<long long>(bytes), seconds,
      mbps);
}

// switches: options that take no value ("--name" alone); each is in the arguments, as "y", when given.
inline int Main(int argc, char** argv, int (*serverMode)(const Args&),
                const std::set<std::string>& switches = {}) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name.rfind("--", 0) != 0 || name.find('=') != std::string::npos) continue;
    if (switches.count(name))
      args[name] = "y";
    else if (i + 1 < argc)
      args[name] = argv[i + 1];
  }
  if (args.count("--host")) return serverMode(args);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support
