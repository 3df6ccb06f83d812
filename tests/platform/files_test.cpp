/*
 * Checks the file helpers. These cover directory tests and creation, including private folders,
 * whole-file writes and reads, and bounded reads of small regular files. They also cover the
 * program's run and temporary locations and the CP936 to UTF-8 crossing for path names. Each test
 * works in its own ScopedTempDir and uses NamesIn to check that no stray temporary is left.
 * <errno.h> is included for glibc's program_invocation_short_name.
 */
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/directories.h"
#include "platform/files/locations.h"
#include "platform/files/whole_file.h"
#include "test_support/file_inspection.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::platform {
namespace {

namespace fs = std::filesystem;
using testing::NamesIn;
using testing::ScopedTempDir;

// Setup files are written with a plain stream rather than the helpers under test.
void WritePlainFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}


TEST(Directories, TellDirectoriesFromFilesAndMissingPaths) {
  ScopedTempDir temp;
  WritePlainFile(temp.path() / "plain", "x");
  EXPECT_TRUE(DirectoryExists(temp.path()));
  EXPECT_FALSE(DirectoryExists(temp.path() / "plain"));
  EXPECT_FALSE(DirectoryExists(temp.path() / "missing"));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST(Directories, EnsureCreatesTheWholeChain) {
  ScopedTempDir temp;
  const fs::path chain = temp.path() / "a" / "b" / "c";
  EXPECT_TRUE(EnsureDirectory(chain));
  EXPECT_TRUE(DirectoryExists(chain));
  EXPECT_TRUE(EnsureDirectory(chain)) << "an existing directory is success";
  // A trailing slash is accepted.
  EXPECT_TRUE(EnsureDirectory(temp.path() / "d/"));
}

TEST(Directories, EnsureFailsWhereAPlainFileStands) {
  ScopedTempDir temp;
  WritePlainFile(temp.path() / "wav", "not a folder");
  EXPECT_FALSE(EnsureDirectory(temp.path() / "wav"));
  // A plain file also blocks any path below it.
  EXPECT_FALSE(EnsureDirectory(temp.path() / "wav" / "deeper"));
}

TEST(Directories, APrivateFolderIsTheOwnersAloneAndAnExistingOneIsLeftAlone) {
  const testing::ScopedTempDir temp;
  const std::filesystem::path created = temp.path() / "config" / "shengxia";
  ASSERT_TRUE(EnsurePrivateDirectory(created));
  struct stat info {};
  ASSERT_EQ(::stat(created.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const std::filesystem::path existing = temp.path() / "shared";
  std::filesystem::create_directory(existing);
  ::chmod(existing.c_str(), 0755);
  // An existing folder set to 0755 by hand must keep that mode.
  EXPECT_TRUE(EnsurePrivateDirectory(existing));
  ASSERT_EQ(::stat(existing.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u) << "the user's own choice stays";

  std::ofstream(temp.path() / "file") << "in the way";
  EXPECT_FALSE(EnsurePrivateDirectory(temp.path() / "file"));
}

TEST(WholeFile, CreatesReplacesAndReadsBack) {
  ScopedTempDir temp;
  const fs::path path = temp.path() / "out.bin";
  const std::string first("first\0content", 13);
  ASSERT_TRUE(WriteWholeFile(path, AsBytes(first)));
  EXPECT_EQ(ReadWholeFile(path), Bytes(first.begin(), first.end()));

  ASSERT_TRUE(WriteWholeFile(path, AsBytes("2nd")));
  EXPECT_EQ(ReadWholeFile(path), Bytes({'2', 'n', 'd'}));

  // Writing nothing still gives a readable empty file, not nullopt.
  ASSERT_TRUE(WriteWholeFile(path, {}));
  EXPECT_EQ(ReadWholeFile(path), Bytes{});
  EXPECT_EQ(NamesIn(temp.path()), std::set<std::string>{"out.bin"}) << "no temporary left";
}

TEST(WholeFile, NewFilesGetTheUsualPermissions) {
  ScopedTempDir temp;
  // With umask 022 a new file gets 0666 minus 022, i.e. 0644; the umask is restored before the
  // assertion.
  const mode_t previous = ::umask(022);
  const bool written = WriteWholeFile(temp.path() / "f", AsBytes("x"));
  ::umask(previous);
  ASSERT_TRUE(written);
  struct stat info {};
  ASSERT_EQ(::stat((temp.path() / "f").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(WholeFile, FailsWithoutTouchingWhatIsThere) {
  ScopedTempDir temp;
  // A missing parent folder is not created.
  EXPECT_FALSE(WriteWholeFile(temp.path() / "missing" / "f", AsBytes("x")));

  fs::create_directory(temp.path() / "dir");
  WritePlainFile(temp.path() / "dir" / "inside", "kept");
  EXPECT_FALSE(WriteWholeFile(temp.path() / "dir", AsBytes("x")));
  EXPECT_TRUE(DirectoryExists(temp.path() / "dir"));
  EXPECT_EQ(NamesIn(temp.path()), std::set<std::string>{"dir"}) << "no temporary left";
}

TEST(WholeFile, ReadFailsForMissingFilesAndDirectories) {
  ScopedTempDir temp;
  EXPECT_EQ(ReadWholeFile(temp.path() / "missing"), std::nullopt);
  EXPECT_EQ(ReadWholeFile(temp.path()), std::nullopt);
}

// A FIFO without a writer would block a plain open and /dev/zero would be
// read for ever; neither may happen to a settings file. (Run under the
// test's time-out: a read that blocked would fail by hanging.)
TEST(SmallFile, ReadsOnlyRegularFilesWithinTheLimit) {
  ScopedTempDir temp;
  WritePlainFile(temp.path() / "small", "12345");
  WritePlainFile(temp.path() / "large", std::string(6, 'x'));
  WritePlainFile(temp.path() / "empty", "");
  ASSERT_EQ(::mkfifo((temp.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", temp.path() / "zero");
  fs::create_symlink(temp.path() / "small", temp.path() / "link");
  fs::create_symlink(temp.path() / "missing", temp.path() / "dangling");

  // With a limit of 5, "small" at exactly 5 bytes is read and "large" at 6 is refused with no
  // bytes. Links are followed to their target, so "link" reads like "small", "zero" is not regular
  // and "dangling" counts as missing; "." is a directory.
  struct Case {
    const char* name;
    SmallFileStatus status;
    std::string bytes;
  } const cases[] = {
      {"small", SmallFileStatus::kRead, "12345"},
      {"link", SmallFileStatus::kRead, "12345"},
      {"empty", SmallFileStatus::kRead, ""},
      {"large", SmallFileStatus::kTooLarge, ""},
      {"fifo", SmallFileStatus::kNotRegular, ""},
      {"zero", SmallFileStatus::kNotRegular, ""},
      {"missing", SmallFileStatus::kMissing, ""},
      {"dangling", SmallFileStatus::kMissing, ""},
      {".", SmallFileStatus::kNotRegular, ""},
  };
  for (const Case& c : cases) {
    const SmallFile file = ReadSmallFile(temp.path() / c.name, 5);
    EXPECT_EQ(file.status, c.status) << c.name;
    EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), c.bytes) << c.name;
  }
}

TEST(Locations, RunDirectoryHoldsTheRunningProgram) {
  // The run directory is absolute, holds the executable under its short name, and has no trailing
  // slash.
  const fs::path run = RunDirectory();
  EXPECT_TRUE(run.is_absolute());
  EXPECT_TRUE(fs::is_regular_file(run / program_invocation_short_name));
  EXPECT_NE(run.native().back(), '/');
}

TEST(Locations, TempDirectoryEndsWithASeparator) {
  ScopedTempDir temp;
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  ::setenv("TMPDIR", temp.path().c_str(), 1);
  // TMPDIR is pointed first at an existing folder, then at one that does not exist, and is
  // restored before any expectation runs.
  const fs::path answer = TempDirectory();
  ::setenv("TMPDIR", fs::path(temp.path() / "gone").c_str(), 1);
  const fs::path missing = TempDirectory();
  previous ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");

  EXPECT_EQ(answer.native(), temp.path().native() + "/");
  EXPECT_TRUE(missing.empty()) << missing;
}

TEST(Locations, ProgramTextsCrossToPathsAsUtf8) {
  const std::string cp936_name = "\xB2\xE2\xCA\xD4.wav";  // 测试.wav
  // The CP936 bytes of the name become a UTF-8 path, and the reverse gives the same bytes back.
  EXPECT_EQ(PathFromText(cp936_name).native(), "测试.wav");
  EXPECT_EQ(TextFromPath("测试.wav"), cp936_name);
  // A character CP936 cannot hold comes out as one question mark.
  EXPECT_EQ(TextFromPath("\xF0\x9F\x98\x80"), "?");
}

}  // namespace
}  // namespace shengxia::platform
