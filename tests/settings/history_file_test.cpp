// The history of generated files: its entries, its limit, a corrupt file
// kept aside, and writers at once.

#include "settings/history_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/whole_file.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::settings {
namespace {

namespace fs = std::filesystem;

}  // namespace

// Found by argument-dependent lookup because it sits in the settings namespace and not the
// anonymous one, so failed comparisons print each member of a HistoryEntry; a missing subtitles
// path prints as "-".
void PrintTo(const HistoryEntry& entry, std::ostream* out) {
  *out << "{" << entry.time << " | " << entry.file << " | " << entry.text << " | " << entry.voice
       << " | " << entry.format << " | " << entry.sample_rate << " " << entry.volume << " "
       << entry.speech_rate << " " << entry.pitch_rate << " " << entry.seconds << " | "
       << entry.subtitles.value_or("-") << "}";
}

namespace {

// Entries for equal arguments compare equal, so a test can compare what it reads back with a fresh
// call; `number` changes only the file name and the seconds. The text's line break, quotes and
// emoji and the negative speech rate must survive the round trip through the file.
HistoryEntry Entry(int number, std::optional<std::string> subtitles = std::nullopt) {
  return {.time = "2026-12-13T08:15:02+08:00",
          .file = "/music/wav/片段" + std::to_string(number) + ".wav",
          .text = "第一行\n第二行 \"引号\" 😀",
          .voice = "Xiaoyun",
          .format = "wav",
          .sample_rate = 16000,
          .volume = 50,
          .speech_rate = -20,
          .pitch_rate = 30,
          .seconds = 2.5 + number,
          .subtitles = std::move(subtitles)};
}

// "<missing>" in place of empty text makes a file that could not be read show up in a failed
// comparison.
std::string FileText(const fs::path& path) {
  const auto bytes = platform::ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

TEST(HistoryFile, KeepsEveryMemberOfItsEntriesInOrder) {
  testing::ScopedTempDir folder;
  const fs::path path = folder.path() / "data" / "history.json";
  HistoryFile history(path);
  // No history file or data folder exists yet, and reading then gives an empty list.
  EXPECT_TRUE(history.Read().entries.empty());
  ASSERT_TRUE(history.Append(Entry(1)).ok());
  ASSERT_TRUE(history.Append(Entry(2, "/music/wav/片段2.srt")).ok());

  // A fresh HistoryFile on the same path shows that the entries were read from disk.
  const HistoryRead read = HistoryFile(path).Read();
  EXPECT_EQ(read.notice, std::nullopt);
  EXPECT_EQ(read.entries, (std::vector<HistoryEntry>{Entry(1), Entry(2, "/music/wav/片段2.srt")}));
  const std::string text = FileText(path);
  EXPECT_TRUE(text.starts_with("[")) << text;
  EXPECT_NE(text.find("\"subtitles\""), std::string::npos);
  // When the first and last match are the same, the key occurs once, because Entry(1) has no
  // subtitles and writes none.
  EXPECT_EQ(text.find("\"subtitles\""), text.rfind("\"subtitles\"")) << "only where one was written";
  EXPECT_NE(text.find("\"sample_rate\""), std::string::npos);
  EXPECT_NE(text.find("片段1"), std::string::npos) << "UTF-8, not escaped";

  struct stat file_status {};
  ASSERT_EQ(::stat(path.c_str(), &file_status), 0);
  // The mask drops the file-type bits and keeps only the permission bits.
  EXPECT_EQ(file_status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &file_status), 0);
  EXPECT_EQ(file_status.st_mode & 0777, 0700u) << "a missing data folder is made private";
}

TEST(HistoryFile, HoldsTheLatestThousandEntries) {
  testing::ScopedTempDir folder;
  const fs::path path = folder.path() / "history.json";
  HistoryFile history(path);
  // A thousand entries already, as a thousand runs would have left them.
  std::string thousand = "[";
  // Builds the entries /f1.wav through /f1000.wav without the optional subtitles member.
  for (int number = 1; number <= 1000; ++number) {
    thousand += std::string(number == 1 ? "" : ",") +
                R"({"time":"t","file":"/f)" + std::to_string(number) +
                R"(.wav","text":"x","voice":"Xiaoyun","format":"wav","sample_rate":16000,)"
                R"("volume":50,"speech_rate":0,"pitch_rate":0,"seconds":1})";
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Append reads it.
  std::ofstream(path) << thousand << "]";
  ASSERT_TRUE(history.Append(Entry(1001)).ok());
  const std::vector<HistoryEntry> entries = history.Read().entries;
  ASSERT_EQ(entries.size(), 1000u);
  // 1000 entries plus one is over the limit, so /f1.wav goes and /f2.wav becomes the first.
  EXPECT_EQ(entries.front().file, "/f2.wav") << "the oldest is dropped";
  EXPECT_EQ(entries.back(), Entry(1001));
}

TEST(HistoryFile, ACorruptFileIsKeptAsideAndANewHistoryBegins) {
  testing::ScopedTempDir folder;
  const fs::path path = folder.path() / "history.json";
  HistoryFile history(path);
  // Three kinds of corruption: JSON cut short, valid JSON that is an object and not a list, and
  // bytes that are not UTF-8.
  for (const std::string& corrupt : {std::string("[{\"time\":"), std::string("{\"not\":\"a list\"}"),
                                     std::string("\xFF\xFE not UTF-8")}) {
    std::ofstream(path, std::ios::trunc) << corrupt;
    const platform::Result<std::optional<std::string>> appended = history.Append(Entry(7));
    ASSERT_TRUE(appended.ok());
    // Append still succeeds; the value it carries is the notice for the user.
    ASSERT_TRUE(appended->has_value()) << "the user is told: " << corrupt;
    EXPECT_NE((*appended)->find("已另存为"), std::string::npos) << **appended;
    EXPECT_EQ(history.Read().entries, std::vector<HistoryEntry>{Entry(7)});
    // The next round starts with no history file, while the earlier aside files stay in place.
    fs::remove(path);
  }
  // Each aside name is used once, .bad, then .bad.1, then .bad.2, and each keeps the corrupt bytes
  // unchanged.
  EXPECT_EQ(FileText(folder.path() / "history.json.bad"), "[{\"time\":");
  EXPECT_EQ(FileText(folder.path() / "history.json.bad.1"), "{\"not\":\"a list\"}");
  EXPECT_EQ(FileText(folder.path() / "history.json.bad.2"), "\xFF\xFE not UTF-8");
}

TEST(HistoryFile, WritersAtOnceLoseNoEntry) {
  testing::ScopedTempDir folder;
  const fs::path path = folder.path() / "history.json";
  constexpr int kEach = 40;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 2; ++writer) {
    // Each thread appends 40 entries with numbers no other thread uses (0 to 39 and 1000 to 1039).
    // If one append overwrote another, the total below would fall short of 80.
    writers.emplace_back([&path, writer] {
      HistoryFile history(path);  // a window of its own
      for (int number = 0; number < kEach; ++number) {
        // A failed ASSERT here returns only from the thread's lambda.
        ASSERT_TRUE(history.Append(Entry(writer * 1000 + number)).ok());
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(HistoryFile(path).Read().entries.size(), 2u * kEach);
}

TEST(HistoryFile, RemovesAnEntryUnderTheLock) {
  testing::ScopedTempDir folder;
  HistoryFile history(folder.path() / "history.json");
  ASSERT_TRUE(history.Append(Entry(1)).ok());
  ASSERT_TRUE(history.Append(Entry(2)).ok());
  // Remove is given an entry equal to the first one appended.
  ASSERT_TRUE(history.Remove(Entry(1)).ok());
  EXPECT_EQ(history.Read().entries, std::vector<HistoryEntry>{Entry(2)});
}

TEST(HistoryFile, TimesAreLocalWithTheirOffset) {
  const char* saved = std::getenv("TZ");
  // Copied now, because the setenv calls below may invalidate the pointer that getenv returned.
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("TZ", "CST-8", 1);
  ::tzset();
  // 2026-12-13 00:15:02 UTC
  const auto moment = std::chrono::system_clock::from_time_t(1797120902);
  // In the POSIX form "CST-8", the zone is eight hours east of UTC.
  EXPECT_EQ(LocalTimeText(moment), "2026-12-13T08:15:02+08:00");
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // UTC is written as +00:00, not as "Z".
  EXPECT_EQ(LocalTimeText(moment), "2026-12-13T00:15:02+00:00");
  // TZ affects the whole process, so it is restored, or unset if it was unset before.
  previous ? ::setenv("TZ", previous->c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace shengxia::settings
