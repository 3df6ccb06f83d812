// Replays the fuzz target on its seeds and on every input that once broke
// it (tests/data/json/fuzz), under the sanitizers of the test build.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsIn(const fs::path& folder) {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  return inputs;
}

TEST(FuzzReplay, SeedsAndFoundInputsRunCleanly) {
  const fs::path source = SHENGXIA_SOURCE_DIR;
  std::vector<fs::path> inputs = InputsIn(source / "tests/data/json/fuzz");
  const std::vector<fs::path> seeds = InputsIn(source / "fuzz/seeds/json");
  inputs.insert(inputs.end(), seeds.begin(), seeds.end());
  ASSERT_GE(inputs.size(), 2u);
  for (const fs::path& input : inputs) {
    std::ifstream stream(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), {});
    SCOPED_TRACE(input.filename().string());
    // The target traps on a broken invariant; reaching the return is the check.
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size()),
              0);
  }
}

}  // namespace
