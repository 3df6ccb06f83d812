/*
 * Checks WriteTarget, which finds the path a write to a given path would really reach by following
 * symbolic links. The fixture gives each test a fresh temporary folder holding real.wav and sub/.
 * A path that is no link comes back unchanged. A link's relative target is joined to the link's
 * folder without normalising, and each link in a chain is followed until a path that is no link. A
 * loop, or a chain of more than 40 links, gives nullopt.
 */
#include "platform/files/write_target.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "test_support/scoped_temp_dir.h"

namespace shengxia::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedTempDir;

// A folder holding `real.wav` and a `sub/` folder, where each case lays
// its links.
class WriteTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before each test and the temporary folder is fresh for each, so the links one
    // test makes never meet another test.
    fs::create_directory(root() / "sub");
    std::FILE* file = std::fopen((root() / "real.wav").c_str(), "w");
    // If real.wav cannot be created, the test stops here instead of running against a missing
    // file.
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  const fs::path& root() const { return temp_.path(); }

  ScopedTempDir temp_;
};

TEST_F(WriteTargetTest, APathThatIsNoLinkIsItsOwnTarget) {
  EXPECT_EQ(WriteTarget(root() / "real.wav"), root() / "real.wav");
  EXPECT_EQ(WriteTarget(root() / "missing.wav"), root() / "missing.wav") << "created by the write";
  EXPECT_EQ(WriteTarget(root() / "sub"), root() / "sub") << "the caller decides about folders";
  // A relative path that is no link stays relative; WriteTarget does not make it absolute.
  EXPECT_EQ(WriteTarget("relative.wav"), fs::path("relative.wav"));
}

TEST_F(WriteTargetTest, FollowsAChainOfLinksToItsEnd) {
  struct Case {
    const char* name;
    fs::path link;
    fs::path points_to;  // relative targets are read from the link's folder
    fs::path expected;
  };
  // Results are not normalised: "../real.wav" read from sub gives root/sub/../real.wav. A dangling
  // link still yields the path it points to, which the write would create.
  const Case cases[] = {
      {"relative", root() / "a.wav", "real.wav", root() / "real.wav"},
      {"absolute", root() / "b.wav", root() / "real.wav", root() / "real.wav"},
      {"from a subfolder", root() / "sub" / "c.wav", "../real.wav",
       root() / "sub" / ".." / "real.wav"},
      {"dangling", root() / "d.wav", "sub/new.wav", root() / "sub/new.wav"},
  };
  for (const Case& c : cases) {
    fs::create_symlink(c.points_to, c.link);
    EXPECT_EQ(WriteTarget(c.link), c.expected) << c.name;
  }
  // A chain through all kinds: e -> sub/f -> ../a.wav -> real.wav.
  fs::create_symlink("sub/f.wav", root() / "e.wav");
  fs::create_symlink("../a.wav", root() / "sub" / "f.wav");
  // Each hop resolves in the folder of the path reached so far: a.wav is reached as
  // root/sub/../a.wav, so its target real.wav becomes root/sub/../real.wav.
  EXPECT_EQ(WriteTarget(root() / "e.wav"), root() / "sub" / ".." / "real.wav");
}

TEST_F(WriteTargetTest, ALoopHasNoTarget) {
  // A link naming itself, then a cycle of two links.
  fs::create_symlink("self.wav", root() / "self.wav");
  fs::create_symlink("pong.wav", root() / "ping.wav");
  fs::create_symlink("ping.wav", root() / "pong.wav");
  EXPECT_EQ(WriteTarget(root() / "self.wav"), std::nullopt);
  EXPECT_EQ(WriteTarget(root() / "ping.wav"), std::nullopt);
}

TEST_F(WriteTargetTest, FollowsAsManyLinksAsTheSystemDoes) {
  // link0 -> link1 -> ... -> link40 -> real.wav: 41 links, one too many.
  constexpr int kLinks = 41;
  // Link i points to link i+1 and the last one to real.wav, so starting at link i crosses 41 - i
  // links.
  for (int i = 0; i < kLinks; ++i) {
    const std::string next = i + 1 < kLinks ? "link" + std::to_string(i + 1) : "real.wav";
    fs::create_symlink(next, root() / ("link" + std::to_string(i)));
  }
  // From link1 the chain has 40 links and resolves; from link0 it has 41 and is refused.
  EXPECT_EQ(WriteTarget(root() / "link1"), root() / "real.wav") << "40 links";
  EXPECT_EQ(WriteTarget(root() / "link0"), std::nullopt) << "41 links";
}

}  // namespace
}  // namespace shengxia::platform
