#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"
#include "settings/settings_file_problem.h"

namespace shengxia::settings {

// A role of info.json's "roles": who speaks the paragraphs that start with
// its name. Texts are UTF-8; `voice` as written (a catalogue id in any
// ASCII case, or a display name such as "小刚"). A parameter it does not
// set is nullopt: the window's (or the command line's) value counts.
struct RoleSetting {
  std::string name;
  std::string voice;
  std::optional<std::int32_t> volume;
  std::optional<std::int32_t> speech_rate;
  std::optional<std::int32_t> pitch_rate;

  friend bool operator==(const RoleSetting&, const RoleSetting&) = default;
};

// A named choice of voice and settings, of info.json's "presets". Texts
// are UTF-8; `voice` a catalogue id, `format` "wav", "mp3" or "pcm".
struct Preset {
  std::string name;
  std::string voice;
  std::string format;
  std::int32_t sample_rate = 16000;
  std::int32_t volume = 50;
  std::int32_t speech_rate = 0;
  std::int32_t pitch_rate = 0;

  friend bool operator==(const Preset&, const Preset&) = default;
};

// What became of a change's rewrite of the file.
enum class SaveResult {
  kWritten,   // the file holds the new values
  kReadOnly,  // the file's mode denies its owner writing: it was left alone
  kFailed,    // the write failed (no such folder, a link loop, a full disk...)
};

// How the file's bytes are encoded. Load decides it from the file and every
// rewrite keeps it.
enum class FileEncoding {
  kCp936,        // code page 936 (also every pure-ASCII file and a missing one)
  kUtf8,         // UTF-8 without a byte-order mark
  kUtf8WithBom,  // UTF-8 starting with the byte-order mark EF BB BF
};

// The service credentials kept in "info.json" beside the program: compact
// JSON with the string members "appkey" and "token", and optionally
// "gateway" (the synthesis service address), "insecure_tls" (a boolean:
// certificate checks off for a private gateway), "max_text_chars" (the
// most characters one request carries), "max_answer_mib" (the largest
// answer taken), "request_timeout_s" (the longest one request may
// take), "proxy" (the proxy's URL, "http://host:port",
// "socks5://host:port" or whatever libcurl takes; "" for none, whatever
// the environment says; without it the environment's https_proxy,
// http_proxy, all_proxy and no_proxy decide, as for curl), "subtitles"
// (the subtitle format written beside generated audio) and
// "subtitle_max_chars" (the most characters of a subtitle cue). Members the
// file holds besides these are kept, in their places and with their
// values, when it is rewritten.
//
// Only a regular file of at most kMaxFileBytes is read; anything else (a
// folder, a FIFO, a device, a larger file) counts as a file that cannot be
// parsed. Such a file is never written over: a regular one is first moved
// aside to "info.json.bad" (or ".bad.1", ".bad.2"...), and in place of
// anything else nothing is written.
//
// The file is code page 936, unless it starts with a UTF-8 byte-order mark
// or is well-formed UTF-8 with non-ASCII bytes: then it is read and written
// as UTF-8 (the mark kept), so that members holding characters code page
// 936 lacks survive a rewrite. The texts this class hands out and takes are
// code page 936 whatever the file's encoding.
//
// When info.json is a symbolic link (or a chain of them), rewrites replace
// the file the link leads to, and the link stays. Not thread-safe: the
// window thread owns it.
class CredentialsFile {
 public:
  static constexpr std::string_view kFileName = "info.json";
  static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

  explicit CredentialsFile(std::filesystem::path path);
  // The program's info.json: beside the executable in portable use, in the
  // user's configuration folder when installed (platform::AppLocations).
  static std::filesystem::path DefaultPath();

  // Reads the whole file (up to its first zero byte), decides its encoding
  // and parses it. Writes nothing. False for a missing, empty or unparsable
  // file (or one that is not read, see above): nothing is set then, and the
  // file stays as it is until the first change.
  bool Load();
  // What kept the last Load from taking a file that is there: where it is,
  // what is wrong with it and what becomes of it. nullopt after a good
  // load, and for a missing or empty file, which hold nothing to lose.
  std::optional<SettingsFileProblem> LoadProblem() const { return load_problem_; }
  // LoadProblem as the one sentence (UTF-8, unlike the other texts here)
  // the window and the command line show; nullopt when there is none.
  std::optional<std::string> LoadProblemSentence() const;

  // The members' texts; empty when missing. A number or boolean member
  // gives its text as written in the file ("12345", "true").
  std::string Appkey() const;
  std::string Token() const;
  std::string Gateway() const;
  // True only when "insecure_tls" is the JSON boolean true; any other value,
  // a text "true" or the number 1 included, and a missing member mean false.
  bool InsecureTls() const;
  // "max_text_chars" when it is a JSON integer from 1 to 100000; nullopt
  // otherwise (missing, another type, out of range).
  std::optional<std::size_t> MaxTextChars() const;
  // "max_answer_mib" when it is a JSON integer from 1 to 4096, else nullopt.
  std::optional<std::int64_t> MaxAnswerMib() const;
  // "request_timeout_s" when it is a JSON integer from 1 to 3600, else
  // nullopt.
  std::optional<std::int64_t> RequestTimeoutSeconds() const;
  // "proxy" when it is a JSON string (code page 936, "" included: no proxy
  // whatever the environment says); nullopt when it is missing or not a
  // string, which leaves the choice to the environment.
  std::optional<std::string> Proxy() const;
  // "subtitles" when it is a JSON string: the subtitle format 生 成 writes
  // beside the audio ("srt", "vtt" or "lrc"); "" (off) when it is missing,
  // empty or no string.
  std::string Subtitles() const;
  // "subtitle_max_chars" when it is a JSON integer from 4 to 300, else
  // nullopt.
  std::optional<std::size_t> SubtitleMaxChars() const;
  // "roles", in the file's order: each member a voice text, or an object
  // with the text "voice" and optionally the integers "volume",
  // "speech_rate" and "pitch_rate". Members of another shape, and those
  // with an empty name or voice, are left out.
  std::vector<RoleSetting> Roles() const;
  // "presets", in the order saved: objects with the texts "name", "voice"
  // and "format" and the integers "sample_rate", "volume", "speech_rate"
  // and "pitch_rate". Elements of another shape, or without a name, are
  // left out.
  std::vector<Preset> Presets() const;

  // Sets the member to the text (created at the end when missing, replaced
  // in place otherwise; the other members stay as they are) and rewrites the
  // whole file, atomically and readable by its owner only. A file whose
  // mode lacks the owner's write permission is never replaced (kReadOnly),
  // whoever the process runs as. The new value is kept in memory whatever
  // the result.
  SaveResult SetAppkey(std::string_view appkey);
  SaveResult SetToken(std::string_view token);
  SaveResult SetSubtitles(std::string_view format);
  // Replaces "roles" (in its place, or at the end when missing) with
  // `roles`: a role that sets no parameter as its voice text, any other as
  // an object. Saved as the other setters save.
  SaveResult SetRoles(const std::vector<RoleSetting>& roles);
  // Replaces "presets" (in its place, or at the end when missing).
  SaveResult SetPresets(const std::vector<Preset>& presets);

  const std::filesystem::path& path() const { return path_; }
  FileEncoding encoding() const { return encoding_; }

 private:
  SaveResult SetAndSave(std::string_view member, std::string_view value);
  // Rewrites the file with the document as it is now.
  SaveResult Save();
  // The member `member` as an empty array or object (`kind`): in its place
  // when it is one already, added at the end otherwise.
  json::JsonHandle EmptiedMember(std::string_view member, std::int32_t kind);
  // The document in the file's encoding; a code page 936 file that can no
  // longer hold it becomes UTF-8.
  std::string Serialize();
  // The member when it is a JSON integer from `low` to `high`.
  std::optional<std::int64_t> IntegerInRange(std::string_view member, std::int64_t low,
                                             std::int64_t high) const;

  std::filesystem::path path_;
  FileEncoding encoding_ = FileEncoding::kCp936;
  // The last Load found a file it could not take, which the next write
  // must not destroy.
  bool keep_aside_ = false;
  std::optional<SettingsFileProblem> load_problem_;
  json::JsonDocument credentials_;
};

}  // namespace shengxia::settings
