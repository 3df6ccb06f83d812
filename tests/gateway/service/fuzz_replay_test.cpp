// Replays the fuzz target of the gateway's request reading
// (fuzz/request_head_fuzz.cpp) on its seeds and on every input that once
// broke it (tests/data/gateway/fuzz/request_head), under the sanitizers of
// the test build.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using shengxia::testing::BytesOf;
using shengxia::testing::FilesIn;

TEST(RequestHeadFuzzReplay, SeedsAndFoundInputsRunCleanly) {
  const fs::path source = SHENGXIA_SOURCE_DIR;
  std::vector<fs::path> inputs = FilesIn(source / "fuzz/seeds/request_head");
  EXPECT_GE(inputs.size(), 10u);
  const std::vector<fs::path> found = FilesIn(source / "tests/data/gateway/fuzz/request_head");
  inputs.insert(inputs.end(), found.begin(), found.end());
  for (const fs::path& input : inputs) {
    const std::string bytes = BytesOf(input);
    SCOPED_TRACE(input.filename().string());
    // The target traps on a broken invariant; reaching the return is the check.
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size()),
              0);
  }
}

}  // namespace
