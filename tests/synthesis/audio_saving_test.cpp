/*
 * Tests saving synthesized audio. SaveGeneratedAudio writes the body into a folder named for the
 * format inside the run directory. It names the file as typed, or by the clock when the typed name
 * is blank, and reports the result to a notice sink. SaveTestPlayAudio writes a clock-named file
 * into a given directory and reports nothing. A recording sink and a one-reading clock let each
 * test compare exact paths, bytes and notices.
 */
#include "synthesis/audio_saving.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/whole_file.h"
#include "platform/text/cp936_codec.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/scripted_clock.h"

namespace shengxia::synthesis {
namespace {

namespace fs = std::filesystem;
using platform::AsBytes;
using platform::Bytes;
using testing::ScopedTempDir;
using testing::ScriptedClock;

// The defaulted equality lets whole lists of notices be compared, and the stream operator below
// lets gtest print them when a comparison fails.
struct Notice {
  bool timed;
  std::string text;   // UTF-8, for readable failures
  std::string title;  // UTF-8
  int style;
  friend bool operator==(const Notice&, const Notice&) = default;
};

std::ostream& operator<<(std::ostream& out, const Notice& notice) {
  return out << (notice.timed ? "timed " : "standard ") << notice.text << " / " << notice.title
             << " / " << notice.style;
}

class RecordingNotices final : public NoticeSink {
 public:
  void ShowStandard(std::string_view text, std::string_view title, int style) override {
    notices.push_back({false, std::string(text), std::string(title), style});
  }
  void ShowTimed(std::string_view text, std::string_view title, int style) override {
    notices.push_back({true, std::string(text), std::string(title), style});
  }
  std::vector<Notice> notices;
};

// With a single reading the script never advances, so every save sees 19:18:43.007 and each
// clock-named file is 1601032723007, ending in that reading's milliseconds.
const ScriptedClock kFixedClock({{2020, 9, 25, 19, 18, 43, 7}});

Notice Saved(const std::string& format, const std::string& file_name) {
  return {false, "生成成功.已保存到 " + format + " 目录下" + file_name + "文件", "成功", 0};
}

const Notice kWriteFailed{true, "写入文件失败", "错误", 16};

class SaveGeneratedAudioTest : public ::testing::Test {
 protected:
  // The lambda holds its own copy of the typed name. The run folder starts empty in each test, so
  // SaveGeneratedAudio itself must make the format folder.
  std::optional<fs::path> Save(std::string typed_name, const std::string& format,
                               std::string_view body = "audio") {
    const GenerateOutput output{.run_directory = run.path(),
                                .read_file_name = [typed_name] { return typed_name; },
                                .notices = notices,
                                .clock = kFixedClock};
    return SaveGeneratedAudio(AsBytes(body), format, output);
  }

  ScopedTempDir run;
  RecordingNotices notices;
};

TEST_F(SaveGeneratedAudioTest, NamesTheFileAsTypedOrByTheClock) {
  struct Case {
    std::string typed;  // UTF-8, as the box holds it
    std::string format;
    std::string file_name;  // UTF-8, as it appears on disk and in the message
  } const cases[] = {
      {"abc", "wav", "abc.wav"},
      {"", "wav", "1601032723007.wav"},
      {"   ", "mp3", "1601032723007.mp3"},
      {" padded ", "mp3", " padded .mp3"},
      {"x", "pcm", "x.pcm"},
      {"测试", "wav", "测试.wav"},
      // Characters outside code page 936 are kept, not replaced.
      {"配音😀𠮷", "wav", "配音😀𠮷.wav"},
  };
  // Notices are cleared in each case so that each save must give exactly one. Empty and blank
  // names fall back to the clock, but a name with text keeps its outer spaces.
  for (const auto& c : cases) {
    notices.notices.clear();
    const auto path = Save(c.typed, c.format);
    const fs::path expected_path = run.path() / c.format / c.file_name;
    ASSERT_TRUE(path.has_value()) << c.file_name;
    EXPECT_EQ(*path, expected_path);
    EXPECT_EQ(platform::ReadWholeFile(expected_path), Bytes({'a', 'u', 'd', 'i', 'o'}));
    EXPECT_EQ(notices.notices, std::vector<Notice>{Saved(c.format, c.file_name)});
  }
}

// The second, empty body must truncate the first, longer one, leaving no bytes of it.
TEST_F(SaveGeneratedAudioTest, ReplacesAnExistingFileAndWritesEmptyBodies) {
  ASSERT_TRUE(Save("same", "wav", "first, longer body"));
  ASSERT_TRUE(Save("same", "wav", ""));
  EXPECT_EQ(platform::ReadWholeFile(run.path() / "wav" / "same.wav"), Bytes{});
  EXPECT_EQ(notices.notices.back(), Saved("wav", "same.wav"));
}

TEST_F(SaveGeneratedAudioTest, ReportsAWriteFailureWhenTheFolderIsAPlainFile) {
  // A plain file named wav takes the place of the format folder.
  std::ofstream(run.path() / "wav") << "in the way";
  EXPECT_EQ(Save("abc", "wav"), std::nullopt);
  EXPECT_EQ(notices.notices, std::vector<Notice>{kWriteFailed});
}

TEST_F(SaveGeneratedAudioTest, ReportsAWriteFailureForANameIntoAMissingFolder) {
  // The slash asks for a folder under wav that does not exist, and the save does not create it.
  EXPECT_EQ(Save("missing/abc", "wav"), std::nullopt);
  EXPECT_EQ(notices.notices, std::vector<Notice>{kWriteFailed});
}

TEST_F(SaveGeneratedAudioTest, KeepsANameWithALeadingSlashInsideTheFolder) {
  const auto path = Save("/abc", "wav");
  ASSERT_TRUE(path.has_value());
  // equivalent compares the files rather than the text, since the returned path may spell the
  // slash differently.
  EXPECT_TRUE(fs::equivalent(*path, run.path() / "wav" / "abc.wav"));
}

TEST(SaveTestPlayAudio, WritesATimestampFileIntoTheTemporaryDirectory) {
  ScopedTempDir temp;
  // The trailing slash is kept and the result is compared as text, so the name is joined straight
  // onto the given directory.
  const fs::path directory = temp.path().native() + "/";
  const auto path = SaveTestPlayAudio(AsBytes("RIFF"), "mp3", directory, kFixedClock);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->native(), temp.path().native() + "/1601032723007.mp3");
  EXPECT_EQ(platform::ReadWholeFile(*path), Bytes({'R', 'I', 'F', 'F'}));
}

TEST(SaveTestPlayAudio, FailsSilentlyWhenTheDirectoryIsMissing) {
  ScopedTempDir temp;
  const fs::path directory = temp.path().native() + "/gone/";
  // No notice sink is passed, so a missing directory shows only as nullopt.
  EXPECT_EQ(SaveTestPlayAudio(AsBytes("x"), "wav", directory, kFixedClock), std::nullopt);
}

}  // namespace
}  // namespace shengxia::synthesis
