#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"

// The history of what 生 成 made: history.json in the program's data folder,
// a JSON array of entries, oldest first, written with the project's JSON
// library, UTF-8, atomically and readable by its owner only.
namespace shengxia::settings {

// One generated file. Texts are UTF-8.
struct HistoryEntry {
  std::string time;  // local time with its offset, "2026-12-13T08:15:02+08:00"
  std::string file;  // the audio's absolute path
  std::string text;  // the whole text as typed
  std::string voice;  // catalogue id
  std::string format;
  std::int64_t sample_rate = 0;
  std::int32_t volume = 0;
  std::int32_t speech_rate = 0;
  std::int32_t pitch_rate = 0;
  double seconds = 0;  // how long the audio plays
  std::optional<std::string> subtitles;  // the subtitle file's absolute path

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// What reading the history gave, and what the user must be told: a file
// that could not be read is kept aside, never overwritten.
struct HistoryRead {
  std::vector<HistoryEntry> entries;
  std::optional<std::string> notice;  // Chinese, UTF-8
};

class HistoryFile {
 public:
  static constexpr std::string_view kFileName = "history.json";
  static constexpr std::size_t kMaxEntries = 1000;

  explicit HistoryFile(std::filesystem::path path);

  // The entries, oldest first. A missing file is an empty history. A file
  // that cannot be read or parsed (or is no JSON array) is renamed to
  // history.json.bad (or .bad.1, .bad.2...) and the history starts empty;
  // the notice says where it went. Entries lacking a member are left out.
  HistoryRead Read() const;

  // Adds `entry` at the end, dropping the oldest beyond kMaxEntries. The
  // file is read again and written under a lock, so that windows writing
  // at once lose none of each other's entries. The notice of the reading
  // (a file kept aside), or kWrite when the file could not be written.
  platform::Result<std::optional<std::string>> Append(const HistoryEntry& entry);

  // Removes the entries equal to `entry`, under the same lock.
  platform::Outcome Remove(const HistoryEntry& entry);

  const std::filesystem::path& path() const { return path_; }

 private:
  platform::Outcome Write(const std::vector<HistoryEntry>& entries) const;

  std::filesystem::path path_;
};

// `moment` as local time in ISO 8601 with the offset from UTC,
// "2026-12-13T08:15:02+08:00".
std::string LocalTimeText(std::chrono::system_clock::time_point moment);

}  // namespace shengxia::settings
