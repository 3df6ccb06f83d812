/*
 * Keeps the generation history as a JSON array on disk. Read parses the file into entries, skips
 * elements it cannot use, and moves an unusable file aside with a notice. Append and Remove take
 * an exclusive lock on a sibling ".lock" file, read the file again, change the list and rewrite it
 * whole through Write, which turns every entry into text with Serialized. Read takes no lock of
 * its own. EntryOf and Serialized must agree on members and types, or a written entry is silently
 * dropped on the next read.
 */
#include "settings/history_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "json/json_document.h"
#include "json/json_node.h"
#include "platform/bytes.h"
#include "platform/files/directories.h"
#include "platform/files/whole_file.h"
#include "platform/text/utf_codec.h"
#include "settings/aside_file.h"

namespace shengxia::settings {
namespace {

namespace fs = std::filesystem;

// The kinds as the plain integers GetType returns, so its result can be compared with them
// directly.
constexpr auto kString = static_cast<std::int32_t>(json::JsonKind::kString);
constexpr auto kInteger = static_cast<std::int32_t>(json::JsonKind::kInteger);
constexpr auto kReal = static_cast<std::int32_t>(json::JsonKind::kReal);
constexpr auto kArray = static_cast<std::int32_t>(json::JsonKind::kArray);
constexpr auto kObject = static_cast<std::int32_t>(json::JsonKind::kObject);

// An exclusive lock on "<history>.lock" while it lives; the lock file stays.
class HistoryLock {
 public:
  explicit HistoryLock(const fs::path& history) {
    fs::path path = history;
    path += ".lock";
    // The lock file is created owner-only if missing, and flock blocks until any other holder lets
    // go; when either step fails, descriptor_ ends at -1 and held() is false.
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX) != 0) {
      ::close(descriptor_);
      descriptor_ = -1;
    }
  }
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;
  // Closing the descriptor releases the flock.
  ~HistoryLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  bool held() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

// The JSON library works in UTF-16, so the member name is converted on the way in and the value on
// the way out.
std::string TextOf(const json::JsonHandle& object, std::string_view member) {
  return platform::Utf16ToUtf8(object.GetTextWide(platform::Utf8ToUtf16(member)));
}

// The entry an element holds; nullopt when a member is missing or of
// another type.
std::optional<HistoryEntry> EntryOf(const json::JsonHandle& element) {
  // Every required member must be present with exactly its type; one wrong member drops the whole
  // element, while "subtitles" alone is optional.
  if (element.GetType() != kObject) return std::nullopt;
  for (const std::string_view member : {"time", "file", "text", "voice", "format"}) {
    if (element.GetType(member) != kString) return std::nullopt;
  }
  for (const std::string_view member : {"sample_rate", "volume", "speech_rate", "pitch_rate"}) {
    if (element.GetType(member) != kInteger) return std::nullopt;
  }
  const std::int32_t seconds_type = element.GetType("seconds");
  if (seconds_type != kReal && seconds_type != kInteger) return std::nullopt;
  HistoryEntry entry;
  entry.time = TextOf(element, "time");
  entry.file = TextOf(element, "file");
  // The JSON library reads a "\n" escape as CR LF, its platform's line
  // break; the text as typed breaks its lines with LF alone.
  entry.text = TextOf(element, "text");
  // Each erase removes the CR at `at` and leaves the LF there, so the next search starts just past
  // it: "a\r\nb\r\nc" becomes "a\nb\nc".
  for (std::size_t at = entry.text.find("\r\n"); at != std::string::npos;
       at = entry.text.find("\r\n", at)) {
    entry.text.erase(at, 1);
  }
  entry.voice = TextOf(element, "voice");
  entry.format = TextOf(element, "format");
  entry.sample_rate = element.GetInt64("sample_rate");
  entry.volume = element.GetInt("volume");
  entry.speech_rate = element.GetInt("speech_rate");
  entry.pitch_rate = element.GetInt("pitch_rate");
  entry.seconds = element.GetReal("seconds");
  // A "subtitles" member that is absent or not a string leaves the entry's subtitles empty.
  if (element.GetType("subtitles") == kString) entry.subtitles = TextOf(element, "subtitles");
  return entry;
}

void AddText(json::JsonHandle& object, std::string_view member, std::string_view value) {
  object.AddMember({}, member, kString).SetTextWide({}, platform::Utf8ToUtf16(value));
}

std::string Serialized(const std::vector<HistoryEntry>& entries) {
  json::JsonDocument document;
  document.Load();
  document.MakeArray();
  for (const HistoryEntry& entry : entries) {
    json::JsonHandle element = document.AppendElement({}, kObject);
    AddText(element, "time", entry.time);
    AddText(element, "file", entry.file);
    AddText(element, "text", entry.text);
    AddText(element, "voice", entry.voice);
    AddText(element, "format", entry.format);
    element.AddMember({}, "sample_rate").SetInt64({}, entry.sample_rate);
    element.AddMember({}, "volume").SetInt({}, entry.volume);
    element.AddMember({}, "speech_rate").SetInt({}, entry.speech_rate);
    element.AddMember({}, "pitch_rate").SetInt({}, entry.pitch_rate);
    element.AddMember({}, "seconds").SetReal({}, entry.seconds);
    // Members go out with the types EntryOf demands; absent subtitles are left out entirely, which
    // EntryOf reads back as nullopt.
    if (entry.subtitles) AddText(element, "subtitles", *entry.subtitles);
  }
  return platform::Utf16ToUtf8(document.ToTextWide({}, true)) + "\n";
}

}  // namespace

HistoryFile::HistoryFile(fs::path path) : path_(std::move(path)) {}

HistoryRead HistoryFile::Read() const {
  HistoryRead read;
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as present and is handled as
  // unreadable; when the status cannot be had at all, the error overload gives an unknown type,
  // exists is false, and the history is taken as empty.
  if (!fs::exists(fs::symlink_status(path_, error))) return read;
  const std::optional<platform::Bytes> bytes = platform::ReadWholeFile(path_);
  json::JsonDocument document;
  bool usable = false;
  if (bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // A file counts as usable only if it is valid UTF-8, parses, and has an array at its root; a
    // JSON object or number at the root is treated like garbage.
    usable = platform::IsValidUtf8(text) &&
             document.ParseWide(platform::Utf8ToUtf16(text)) && document.GetType() == kArray;
  }
  if (!usable) {
    // The entries stay empty either way; only the notice tells whether the file was kept aside or
    // could not be moved.
    const std::optional<fs::path> aside = MoveAside(path_);
    read.notice = aside ? "历史记录 " + path_.string() + " 无法读取，已另存为 " + aside->string() +
                              "，从现在起重新记录。"
                        : "历史记录 " + path_.string() + " 无法读取，也无法另存；这次生成不会记入历史。";
    return read;
  }
  const std::int32_t count = document.GetCount();
  // Elements EntryOf rejects are skipped without a notice, and the rest keep their file order,
  // oldest first.
  for (std::int32_t index = 0; index < count; ++index) {
    if (std::optional<HistoryEntry> entry = EntryOf(document.GetByIndex({}, index))) {
      read.entries.push_back(std::move(*entry));
    }
  }
  return read;
}

platform::Result<std::optional<std::string>> HistoryFile::Append(const HistoryEntry& entry) {
  if (!platform::DirectoryExists(path_.parent_path())) {
    // Its result is not checked here; if the folder is still missing, the write below reports
    // kWrite.
    platform::EnsurePrivateDirectory(path_.parent_path());
  }
  // The lock spans the read, the trim and the write, so two appenders cannot both start from the
  // old list and each drop the other's entry.
  const HistoryLock lock(path_);
  HistoryRead read = Read();
  // A file that could neither be read nor kept aside is never written over.
  if (read.notice && fs::exists(path_)) return std::move(read.notice);
  read.entries.push_back(entry);
  // The oldest entries are trimmed from the front: 1000 stored plus the new one makes 1001, and
  // one element is erased.
  if (read.entries.size() > kMaxEntries) {
    read.entries.erase(read.entries.begin(),
                       read.entries.begin() +
                           static_cast<std::ptrdiff_t>(read.entries.size() - kMaxEntries));
  }
  if (platform::Outcome written = Write(read.entries); !written) return written.failure();
  return std::move(read.notice);
}

platform::Outcome HistoryFile::Remove(const HistoryEntry& entry) {
  const HistoryLock lock(path_);
  HistoryRead read = Read();
  // Every equal entry is removed, not just the first, and equality covers all members, subtitles
  // included; the file is rewritten even when nothing matched.
  std::erase(read.entries, entry);
  return Write(read.entries);
}

platform::Outcome HistoryFile::Write(const std::vector<HistoryEntry>& entries) const {
  if (!platform::WriteWholeFile(path_, platform::AsBytes(Serialized(entries)),
                                platform::FileAccess::kOwnerOnly)) {
    return platform::MakeFailure(platform::FailureKind::kWrite,
                                 "无法写入历史记录 " + path_.string() + "：" + std::strerror(errno),
                                 path_.string());
  }
  return platform::Done{};
}

std::string LocalTimeText(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char clock[32];
  const std::size_t size = std::strftime(clock, sizeof clock, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is seconds east of UTC: 28800 gives 480 minutes and "+08:00", and -12600 gives -210,
  // so away is 210 and the text is "-03:30".
  const long offset_minutes = local.tm_gmtoff / 60;
  const long away = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char offset[48];
  std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+', away / 60,
                away % 60);
  // The length strftime returned is used, so a failed format gives just the offset rather than
  // stray bytes.
  return std::string(clock, size) + offset;
}

}  // namespace shengxia::settings
