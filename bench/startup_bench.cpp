// Start-up to the first painted window, each start a process of its own:
// the program's main window (built, credentials read, catalogue built)
// against a bare Qt window with one label, in the same run. Run it on the
// offscreen platform (QT_QPA_PLATFORM=offscreen), from the build folder
// that holds startup_probe beside this program.

#include <cstdio>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "test_support/scoped_temp_dir.h"

namespace {

std::string ProbePath() {
  char self[4096] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
  return path.substr(0, path.rfind('/') + 1) + "startup_probe";
}

// Runs one start-up; the resident bytes it printed, or -1.
long RunProbe(const std::string& mode, const std::string& folder) {
  const std::string command = ProbePath() + " " + mode + " " + folder + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  long resident = -1;
  if (std::fscanf(pipe, "%ld", &resident) != 1) resident = -1;
  return ::pclose(pipe) == 0 ? resident : -1;
}

void StartUp(benchmark::State& state, const char* mode) {
  shengxia::testing::ScopedTempDir folder;
  std::ofstream(folder.path() / "info.json") << R"({"appkey":"key","token":"token"})";
  long resident = 0;
  for (auto _ : state) {
    resident = RunProbe(mode, folder.path().string());
    if (resident < 0) state.SkipWithError("the probe failed (is QT_QPA_PLATFORM=offscreen set?)");
  }
  state.counters["resident_MiB"] = static_cast<double>(resident) / (1 << 20);
}

BENCHMARK_CAPTURE(StartUp, BareWindowWithLabel, "bare")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK_CAPTURE(StartUp, MainWindow, "main")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
