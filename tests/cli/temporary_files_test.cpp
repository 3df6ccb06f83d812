/*
 * Tests for TemporaryFiles. Create makes a file in a folder and keeps it on the registry's list.
 * Commit gives the file its final name and can succeed only once. Letting an uncommitted
 * TemporaryFile go out of scope removes its file. DeleteAll removes the files still on the list,
 * then refuses any later Create or Commit, so nothing new appears in the folder after the cleanup.
 */
#include "cli/temporary_files.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/files/whole_file.h"
#include "test_support/file_inspection.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::cli {
namespace {

namespace fs = std::filesystem;
using shengxia::testing::NamesIn;

TEST(TemporaryFiles, ATemporaryLivesUntilCommittedOrDropped) {
  const shengxia::testing::ScopedTempDir temp;
  TemporaryFiles temporaries;
  {
    std::optional<TemporaryFile> kept = temporaries.Create(temp.path());
    std::optional<TemporaryFile> dropped = temporaries.Create(temp.path());
    ASSERT_TRUE(kept && dropped);
    EXPECT_EQ(NamesIn(temp.path()).size(), 2u);
    ASSERT_TRUE(kept->file().Append(platform::AsBytes("audio")));
    ASSERT_TRUE(kept->Commit(temp.path() / "out.wav"));
    // A second Commit of the same temporary fails, so the first name stays the only one.
    EXPECT_FALSE(kept->Commit(temp.path() / "again.wav")) << "committed once";
  }
  // Once both temporaries leave scope, only the committed file is left. The dropped one's file
  // went with its object.
  EXPECT_EQ(NamesIn(temp.path()), std::set<std::string>{"out.wav"});
  temporaries.DeleteAll();
  EXPECT_EQ(NamesIn(temp.path()), std::set<std::string>{"out.wav"})
      << "what was committed or dropped is no longer the cleanup's";
}

TEST(TemporaryFiles, DeleteAllRemovesTheTemporariesAndRefusesNewOnes) {
  const shengxia::testing::ScopedTempDir temp;
  TemporaryFiles temporaries;
  std::optional<TemporaryFile> first = temporaries.Create(temp.path());
  std::optional<TemporaryFile> second = temporaries.Create(temp.path());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->file().Append(platform::AsBytes("half")));

  temporaries.DeleteAll();
  EXPECT_TRUE(NamesIn(temp.path()).empty());
  // After DeleteAll, Create returns nothing, and a temporary made earlier cannot be committed
  // either.
  EXPECT_FALSE(temporaries.Create(temp.path())) << "the program is ending";
  EXPECT_FALSE(first->Commit(temp.path() / "late.wav")) << "nothing appears after the cleanup";
  EXPECT_TRUE(NamesIn(temp.path()).empty());
}

TEST(TemporaryFiles, AFolderThatRefusesTheFileGivesNone) {
  const shengxia::testing::ScopedTempDir temp;
  TemporaryFiles temporaries;
  // A folder that does not exist gives an empty optional, not a throw.
  EXPECT_FALSE(temporaries.Create(temp.path() / "missing"));
}

}  // namespace
}  // namespace shengxia::cli
