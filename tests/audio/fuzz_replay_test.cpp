// Replays the fuzz targets of the audio readers (fuzz/wav_fuzz.cpp,
// fuzz/mp3_fuzz.cpp, fuzz/audio_join_fuzz.cpp) on their seeds and on every
// input that once broke them (tests/data/audio/fuzz/<target>), under
// the sanitizers of the test build. Each target's entry point is compiled
// into this program under a name of its own (see CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/fuzz_inputs.h"

extern "C" int WavFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int Mp3FuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int AudioJoinFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using shengxia::testing::BytesOf;
using shengxia::testing::FilesIn;

TEST(AudioFuzzReplay, SeedsAndFoundInputsRunCleanly) {
  const struct {
    const char* name;
    int (*entry)(const std::uint8_t*, std::size_t);
  } targets[] = {
      {"wav", WavFuzzOneInput},
      {"mp3", Mp3FuzzOneInput},
      {"audio_join", AudioJoinFuzzOneInput},
  };
  const fs::path source = SHENGXIA_SOURCE_DIR;
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    std::vector<fs::path> inputs = FilesIn(source / "fuzz/seeds" / target.name);
    EXPECT_GE(inputs.size(), 10u);
    const std::vector<fs::path> found = FilesIn(source / "tests/data/audio/fuzz" / target.name);
    inputs.insert(inputs.end(), found.begin(), found.end());
    for (const fs::path& input : inputs) {
      const std::string bytes = BytesOf(input);
      SCOPED_TRACE(input.filename().string());
      // The target traps on a broken invariant; reaching the return is the check.
      EXPECT_EQ(target.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                0);
    }
  }
}

}  // namespace
