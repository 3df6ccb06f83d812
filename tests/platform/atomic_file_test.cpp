/*
 * Checks AtomicFile, which collects bytes in a temporary file inside a chosen folder and publishes
 * them under a final name only on Commit. A file is made with Create, filled with Append and
 * patched with Overwrite. It then either commits or is dropped through Discard, destruction or a
 * failed Commit, and moving hands the temporary to another object. Each case runs in its own
 * ScopedTempDir, and NamesIn lists the folder so a test can see that no temporary is left beside
 * the published name.
 */
#include "platform/files/atomic_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/whole_file.h"
#include "test_support/file_inspection.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::platform {
namespace {

namespace fs = std::filesystem;
using testing::NamesIn;
using testing::ScopedTempDir;


// Returns a marker text when the file cannot be read, so a missing file fails the comparison
// instead of looking like empty content.
std::string TextOf(const fs::path& path) {
  const std::optional<Bytes> bytes = ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<unreadable>");
}

TEST(AtomicFile, CommitPublishesExactlyTheBytesWritten) {
  ScopedTempDir temp;
  const fs::path path = temp.path() / "out.wav";
  std::optional<AtomicFile> file = AtomicFile::Create(temp.path());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->temporary_path().parent_path(), temp.path()) << "renamed within one folder";

  ASSERT_TRUE(file->Append(AsBytes("size=????;")));
  // The length 10 is given so the embedded NUL byte is kept; the two appends make 20 bytes in all.
  ASSERT_TRUE(file->Append(AsBytes(std::string("body\0bytes", 10))));
  ASSERT_TRUE(file->Overwrite(5, AsBytes("0020")));
  EXPECT_EQ(file->size(), 20u);
  EXPECT_EQ(TextOf(file->temporary_path()), std::string("size=0020;body\0bytes", 20));
  EXPECT_FALSE(fs::exists(path)) << "nothing under the final name before Commit";
  // The only entry in the folder is the temporary itself.
  EXPECT_EQ(NamesIn(temp.path()).size(), 1u);

  ASSERT_TRUE(file->Commit(path));
  EXPECT_EQ(TextOf(path), std::string("size=0020;body\0bytes", 20));
  EXPECT_EQ(NamesIn(temp.path()), std::set<std::string>{"out.wav"}) << "no temporary left";
  EXPECT_FALSE(file->Append(AsBytes("late"))) << "a committed file takes no more bytes";
  EXPECT_EQ(TextOf(path).size(), 20u);
}

TEST(AtomicFile, CommitReplacesAnExistingFile) {
  ScopedTempDir temp;
  const fs::path path = temp.path() / "name.mp3";
  std::ofstream(path, std::ios::binary) << "an older and longer content";
  std::optional<AtomicFile> file = AtomicFile::Create(temp.path());
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Append(AsBytes("new")));
  EXPECT_EQ(TextOf(path), "an older and longer content") << "untouched until Commit";
  ASSERT_TRUE(file->Commit(path));
  EXPECT_EQ(TextOf(path), "new");
  EXPECT_EQ(NamesIn(temp.path()), std::set<std::string>{"name.mp3"});
}

TEST(AtomicFile, DiscardDestructionAndFailedCommitLeaveNoFileBehind) {
  // Four ways an AtomicFile can end without publishing; each runs in a fresh folder where the
  // directory "taken" blocks any commit onto that name.
  enum class End { kDiscard, kDestroy, kDiscardThenDestroy, kCommitOverFolder };
  for (const End end :
       {End::kDiscard, End::kDestroy, End::kDiscardThenDestroy, End::kCommitOverFolder}) {
    SCOPED_TRACE(static_cast<int>(end));
    ScopedTempDir temp;
    fs::create_directory(temp.path() / "taken");
    {
      std::optional<AtomicFile> file = AtomicFile::Create(temp.path());
      ASSERT_TRUE(file);
      ASSERT_TRUE(file->Append(AsBytes("pending")));
      ASSERT_TRUE(fs::exists(file->temporary_path()));
      switch (end) {
        case End::kDiscard:
          file->Discard();
          EXPECT_FALSE(fs::exists(file->temporary_path())) << "removed at once";
          EXPECT_FALSE(file->Commit(temp.path() / "out")) << "nothing left to commit";
          break;
        case End::kDestroy:
          break;
        case End::kDiscardThenDestroy:
          file->Discard();
          // Discarding twice and then destroying is expected to leave the folder just as the other
          // cases do.
          file->Discard();
          break;
        case End::kCommitOverFolder:
          EXPECT_FALSE(file->Commit(temp.path() / "taken"));
          EXPECT_TRUE(fs::is_directory(temp.path() / "taken"));
          break;
      }
    }
    // Checked after the inner scope has ended, so the destructor has run: only the directory is
    // left, with neither the temporary nor "out".
    EXPECT_EQ(NamesIn(temp.path()), std::set<std::string>{"taken"});
  }
}

TEST(AtomicFile, MovingHandsOverTheTemporary) {
  ScopedTempDir temp;
  std::optional<AtomicFile> first = AtomicFile::Create(temp.path());
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->Append(AsBytes("moved")));
  // Move construction takes over the temporary holding "moved".
  AtomicFile second(std::move(*first));
  first.reset();  // the moved-from object must not remove the temporary
  ASSERT_TRUE(fs::exists(second.temporary_path()));

  std::optional<AtomicFile> third = AtomicFile::Create(temp.path());
  ASSERT_TRUE(third);
  // Assigning over third must first drop third's own empty temporary, then take second's five
  // bytes.
  const fs::path replaced = third->temporary_path();
  *third = std::move(second);
  EXPECT_FALSE(fs::exists(replaced)) << "the temporary assigned over is discarded";
  EXPECT_EQ(third->size(), 5u);
  ASSERT_TRUE(third->Commit(temp.path() / "out"));
  EXPECT_EQ(TextOf(temp.path() / "out"), "moved");
  EXPECT_EQ(NamesIn(temp.path()), std::set<std::string>{"out"});
}

TEST(AtomicFile, CreateFailsWhereThereIsNoFolder) {
  ScopedTempDir temp;
  std::ofstream(temp.path() / "plain") << "x";
  EXPECT_FALSE(AtomicFile::Create(temp.path() / "missing"));
  EXPECT_FALSE(AtomicFile::Create(temp.path() / "missing" / "deeper"));
  EXPECT_FALSE(AtomicFile::Create(temp.path() / "plain"));
  EXPECT_EQ(NamesIn(temp.path()), std::set<std::string>{"plain"});
}

TEST(AtomicFile, OverwriteStaysWithinWhatWasWritten) {
  struct Case {
    std::uint64_t offset;
    std::string bytes;
    bool accepted;
  };
  // Bytes may only be overwritten inside the four already appended: offset plus length must not
  // pass 4, so {3, "D"} fits while {2, "CDE"} ends at 5. The last two offsets lie near 2^64, where
  // offset plus length would wrap around zero, and must still be refused.
  const Case cases[] = {
      {0, "ABCD", true},
      {3, "D", true},
      {2, "CDE", false},
      {4, "E", false},
      {9, "Z", false},
      {UINT64_MAX, "Z", false},
      {UINT64_MAX - 1, "ZZZ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    ScopedTempDir temp;
    std::optional<AtomicFile> file = AtomicFile::Create(temp.path());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Append(AsBytes("abcd")));
    EXPECT_EQ(file->Overwrite(c.offset, AsBytes(c.bytes)), c.accepted);
    EXPECT_EQ(file->size(), 4u) << "overwriting never grows the file";
    ASSERT_TRUE(file->Commit(temp.path() / "out"));
    std::string expected = "abcd";
    if (c.accepted) {
      // A refused overwrite leaves the committed content at "abcd".
      expected.replace(static_cast<std::size_t>(c.offset), c.bytes.size(), c.bytes);
    }
    EXPECT_EQ(TextOf(temp.path() / "out"), expected);
  }
}

TEST(AtomicFile, CommitGivesThePermissionsOfTheAccess) {
  struct Case {
    FileAccess access;
    mode_t umask;
    mode_t expected;
  };
  // kOwnerOnly gives 0600 whatever the umask; kShared gives 0666 with the umask bits cleared, e.g.
  // 0666 with 027 cleared is 0640.
  const Case cases[] = {
      {FileAccess::kOwnerOnly, 0, 0600}, {FileAccess::kOwnerOnly, 022, 0600},
      {FileAccess::kShared, 022, 0644},  {FileAccess::kShared, 027, 0640},
      {FileAccess::kShared, 0, 0666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedTempDir temp;
    const fs::path path = temp.path() / "secret";
    // An existing file with other permissions is replaced, not reused.
    std::ofstream(path) << "old";
    // The old file gets every permission bit, so the result shows the new mode was set rather than
    // inherited.
    fs::permissions(path, fs::perms::all);
    // The umask is process-wide; it is restored before the ASSERT so a failure cannot leave it
    // changed for later tests.
    const mode_t previous = ::umask(c.umask);
    std::optional<AtomicFile> file = AtomicFile::Create(temp.path(), c.access);
    const bool committed = file && file->Append(AsBytes("x")) && file->Commit(path);
    ::umask(previous);
    ASSERT_TRUE(committed);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 07777 also keeps the set-user-ID, set-group-ID and sticky bits, which must all
    // be clear.
    EXPECT_EQ(info.st_mode & 07777, c.expected);
  }
}

}  // namespace
}  // namespace shengxia::platform
