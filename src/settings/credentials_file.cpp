/*
 * Keeps info.json as a JSON document held in UTF-16, together with the file's encoding and whether
 * an unusable file must be preserved. Load reads and decodes the file and sets keep_aside_ and
 * load_problem_. The getters then read members with type and range checks. Each setter changes the
 * document and calls Save, which resolves the write target and refuses a read-only or non-regular
 * one. If keep_aside_ is set, Save first moves the old file aside, then serializes in the
 * remembered encoding and writes the whole file for its owner only.
 */
#include "settings/credentials_file.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>

#include "json/json_node.h"
#include "settings/aside_file.h"
#include "platform/bytes.h"
#include "platform/files/app_locations.h"
#include "platform/files/locations.h"
#include "platform/files/whole_file.h"
#include "platform/files/write_target.h"
#include "platform/text/cp936_codec.h"
#include "platform/text/utf_codec.h"

namespace shengxia::settings {
namespace {

namespace fs = std::filesystem;

// The UTF-8 byte-order mark. It is checked when loading and written back ahead of the text for
// kUtf8WithBom files.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The JSON kinds as the document's accessors give them.
constexpr auto kBoolean = static_cast<std::int32_t>(json::JsonKind::kBoolean);
// GetType returns an int32, so the kinds are cast once here for comparison.
constexpr auto kInteger = static_cast<std::int32_t>(json::JsonKind::kInteger);
constexpr auto kString = static_cast<std::int32_t>(json::JsonKind::kString);
constexpr auto kArray = static_cast<std::int32_t>(json::JsonKind::kArray);
constexpr auto kObject = static_cast<std::int32_t>(json::JsonKind::kObject);

// The problem sentence says "1 MiB".
static_assert(CredentialsFile::kMaxFileBytes == 1024 * 1024);

// The file's encoding, from its text (up to its first zero byte). A
// pure-ASCII text reads the same either way and stays code page 936.
FileEncoding EncodingOf(std::string_view text) {
  // The mark decides on its own, even when the bytes after it are not valid UTF-8.
  if (text.starts_with(kByteOrderMark)) return FileEncoding::kUtf8WithBom;
  // An empty text counts as ASCII and so ends up as code page 936.
  const bool ascii =
      std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Non-ASCII bytes that are not valid UTF-8 read as code page 936. For example, C4 E3 has a lead
  // byte with no continuation byte.
  if (!ascii && platform::IsValidUtf8(text)) return FileEncoding::kUtf8;
  return FileEncoding::kCp936;
}

// Whether the existing file at `path` denies its owner writing. Decided by
// the mode alone, as a process with the right to ignore it must respect the
// user's choice all the same.
bool IsReadOnly(const fs::path& path) {
  std::error_code error;
  // fs::status follows links. On an error the function answers false, so the save goes on.
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) &&
         (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Whether a write may put a file at `path`: nothing is there, or a regular
// file. A FIFO or a device (through a link, say) must never be replaced.
bool IsRegularOrMissing(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // A status error leaves the type as none or not_found, so it too counts as missing here.
  return !fs::exists(status) || fs::is_regular_file(status);
}

SettingsFileProblemKind ProblemKindOf(platform::SmallFileStatus status) {
  switch (status) {
    case platform::SmallFileStatus::kNotRegular: return SettingsFileProblemKind::kNotRegular;
    case platform::SmallFileStatus::kTooLarge: return SettingsFileProblemKind::kTooLarge;
    // Load calls this only for statuses other than kRead and kMissing. Every status except the two
    // listed maps to kUnreadable.
    default: return SettingsFileProblemKind::kUnreadable;
  }
}

// The problem with the file at `path`, and what the next rewrite will do
// with it, as SetAndSave decides.
SettingsFileProblem ProblemWith(const fs::path& path, SettingsFileProblemKind kind,
                                std::optional<TextPlace> place) {
  SettingsFileProblem problem;
  problem.path = path;
  problem.kind = kind;
  problem.place = place;
  const std::optional<fs::path> target = platform::WriteTarget(path);
  // read_only and aside are filled only when the target resolves to a regular or missing file;
  // otherwise they keep their defaults.
  if (target && IsRegularOrMissing(*target)) {
    problem.read_only = IsReadOnly(*target);
    // This is only a forecast. MoveAside may settle on a later name if one is taken in between.
    problem.aside = FirstFreeAsideName(*target);
  }
  return problem;
}

}  // namespace

CredentialsFile::CredentialsFile(std::filesystem::path path) : path_(std::move(path)) {
  // This calls the document's own Load, not CredentialsFile::Load, so the file is not read until
  // Load is called.
  credentials_.Load();
}

std::filesystem::path CredentialsFile::DefaultPath() {
  return platform::CurrentAppLocations().settings_file;
}

bool CredentialsFile::Load() {
  const platform::SmallFile file = platform::ReadSmallFile(path_, kMaxFileBytes);
  // Both are reset first, so a problem from an earlier load does not outlive a good one.
  keep_aside_ = false;
  load_problem_.reset();
  if (file.status != platform::SmallFileStatus::kRead) {
    // Only a missing file is not preserved. A folder, device, oversize file or read error is kept
    // aside on the next save.
    keep_aside_ = file.status != platform::SmallFileStatus::kMissing;
    if (keep_aside_) load_problem_ = ProblemWith(path_, ProblemKindOf(file.status), std::nullopt);
    // A file that was not read is rewritten as code page 936.
    encoding_ = FileEncoding::kCp936;
    return credentials_.Parse("");
  }
  std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  // The file's text ends at its first zero byte.
  text = text.substr(0, text.find('\0'));
  encoding_ = EncodingOf(text);
  // The mark is stripped before parsing, and Serialize puts it back.
  if (encoding_ == FileEncoding::kUtf8WithBom) text.remove_prefix(kByteOrderMark.size());
  // The tree holds UTF-16, so characters code page 936 lacks are kept; the
  // parser's position is counted in the same units.
  const std::u16string wide = encoding_ == FileEncoding::kCp936 ? platform::Cp936ToUtf16(text)
                                                                 : platform::Utf8ToUtf16(text);
  json::ParseStatus status;
  const bool parsed = credentials_.ParseWide(wide, std::nullopt, &status);
  // An empty file holds nothing to lose.
  keep_aside_ = !parsed && text.find_first_not_of(" \t\r\n") != std::string_view::npos;
  if (keep_aside_) {
    // Running out of memory says nothing about the file, so no position is given. Other failures
    // point at the place in UTF-16 units.
    load_problem_ = status.code == json::parse_code::kNoMemory
                        ? ProblemWith(path_, SettingsFileProblemKind::kUnreadable, std::nullopt)
                        : ProblemWith(path_, SettingsFileProblemKind::kUnparsable,
                                      PlaceOfParseFailure(wide, status));
  }
  return parsed;
}

std::optional<std::string> CredentialsFile::LoadProblemSentence() const {
  if (!load_problem_) return std::nullopt;
  return DescribeProblem(*load_problem_, "修改 appkey 或 token 时");
}

std::string CredentialsFile::Appkey() const { return credentials_.GetText("appkey"); }

std::string CredentialsFile::Token() const { return credentials_.GetText("token"); }

std::string CredentialsFile::Gateway() const { return credentials_.GetText("gateway"); }

bool CredentialsFile::InsecureTls() const {
  constexpr std::string_view kMember = "insecure_tls";
  // The type check comes first, so a string "true" or the number 1 still reads as false.
  return credentials_.GetType(kMember) == kBoolean &&
         credentials_.GetBool(kMember);
}

std::optional<std::int64_t> CredentialsFile::IntegerInRange(std::string_view member,
                                                            std::int64_t low,
                                                            std::int64_t high) const {
  if (credentials_.GetType(member) != kInteger) {
    return std::nullopt;
  }
  const std::int64_t value = credentials_.GetInt64(member);
  // Both bounds are inclusive. For max_text_chars, 0 gives nullopt, 1 gives 1 and 100001 gives
  // nullopt.
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::size_t> CredentialsFile::MaxTextChars() const {
  const std::optional<std::int64_t> value = IntegerInRange("max_text_chars", 1, 100000);
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

std::optional<std::int64_t> CredentialsFile::MaxAnswerMib() const {
  return IntegerInRange("max_answer_mib", 1, 4096);
}

std::optional<std::int64_t> CredentialsFile::RequestTimeoutSeconds() const {
  return IntegerInRange("request_timeout_s", 1, 3600);
}

std::optional<std::string> CredentialsFile::Proxy() const {
  constexpr std::string_view kMember = "proxy";
  // Telling missing apart from "" matters: "" disables the proxy, while missing defers to the
  // environment.
  if (credentials_.GetType(kMember) != kString) {
    return std::nullopt;
  }
  return credentials_.GetText(kMember);
}

std::string CredentialsFile::Subtitles() const {
  constexpr std::string_view kMember = "subtitles";
  if (credentials_.GetType(kMember) != kString) {
    return {};
  }
  return credentials_.GetText(kMember);
}

std::optional<std::size_t> CredentialsFile::SubtitleMaxChars() const {
  const std::optional<std::int64_t> value = IntegerInRange("subtitle_max_chars", 4, 300);
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

SaveResult CredentialsFile::SetSubtitles(std::string_view format) {
  return SetAndSave("subtitles", format);
}

std::vector<RoleSetting> CredentialsFile::Roles() const {
  std::vector<RoleSetting> roles;
  const json::JsonHandle table = credentials_.GetMember({}, "roles");
  // A missing or non-object "roles" gives no roles rather than an error.
  if (table.GetType() != kObject) return roles;
  std::vector<std::u16string> names;
  // The names come in the file's order, and Roles keeps that order.
  table.GetNamesWide({}, names);
  for (const std::u16string& name : names) {
    const json::JsonHandle role = table.GetMemberWide({}, name);
    RoleSetting setting;
    setting.name = platform::Utf16ToUtf8(name);
    // The short form: only a voice, with all three parameters left as nullopt.
    if (role.GetType() == kString) {
      setting.voice = platform::Utf16ToUtf8(role.GetTextWide());
    } else if (role.GetType() == kObject && role.GetType("voice") == kString) {
      setting.voice = platform::Utf16ToUtf8(role.GetTextWide(u"voice"));
      // A parameter that is present but not an integer is treated as unset.
      const auto integer = [&role](std::string_view member) -> std::optional<std::int32_t> {
        if (role.GetType(member) != kInteger) return std::nullopt;
        return role.GetInt(member);
      };
      setting.volume = integer("volume");
      setting.speech_rate = integer("speech_rate");
      setting.pitch_rate = integer("pitch_rate");
    }
    // Only roles with both a name and a voice survive.
    if (!setting.name.empty() && !setting.voice.empty()) roles.push_back(std::move(setting));
  }
  return roles;
}

json::JsonHandle CredentialsFile::EmptiedMember(std::string_view member, std::int32_t kind) {
  // A member that is missing or of another kind is removed and re-added at the end. For example,
  // "roles" held as a string moves to the end as an object, while one that is already an object
  // stays in place.
  if (credentials_.GetType(member) != kind) {
    credentials_.RemoveMember({}, member);
    credentials_.AddMember({}, member, kind);
  }
  json::JsonHandle emptied = credentials_.GetMember({}, member);
  emptied.Clear();
  // Any kind other than kArray produces an object.
  kind == kArray ? emptied.MakeArray() : emptied.MakeObject();
  return emptied;
}

std::vector<Preset> CredentialsFile::Presets() const {
  std::vector<Preset> presets;
  const json::JsonHandle list = credentials_.GetMember({}, "presets");
  if (list.GetType() != kArray) return presets;
  const std::int32_t count = list.GetCount();
  for (std::int32_t index = 0; index < count; ++index) {
    const json::JsonHandle item = list.GetByIndex({}, index);
    if (item.GetType() != kObject) continue;
    bool whole = true;
    for (const std::string_view member : {"name", "voice", "format"}) {
      whole = whole && item.GetType(member) == kString;
    }
    for (const std::string_view member : {"sample_rate", "volume", "speech_rate", "pitch_rate"}) {
      whole = whole && item.GetType(member) == kInteger;
    }
    // One missing or mistyped member skips the whole element; Preset's defaults are never used to
    // fill the gap.
    if (!whole) continue;
    Preset preset;
    preset.name = platform::Utf16ToUtf8(item.GetTextWide(u"name"));
    preset.voice = platform::Utf16ToUtf8(item.GetTextWide(u"voice"));
    preset.format = platform::Utf16ToUtf8(item.GetTextWide(u"format"));
    preset.sample_rate = item.GetInt("sample_rate");
    preset.volume = item.GetInt("volume");
    preset.speech_rate = item.GetInt("speech_rate");
    preset.pitch_rate = item.GetInt("pitch_rate");
    // A complete element with an empty name is still dropped.
    if (!preset.name.empty()) presets.push_back(std::move(preset));
  }
  return presets;
}

SaveResult CredentialsFile::SetPresets(const std::vector<Preset>& presets) {
  // The old "presets" is replaced wholesale, not merged.
  json::JsonHandle list = EmptiedMember("presets", kArray);
  for (const Preset& preset : presets) {
    json::JsonHandle item =
        list.AppendElement({}, kObject);
    for (const auto& [member, text] : {std::pair{"name", &preset.name},
                                       std::pair{"voice", &preset.voice},
                                       std::pair{"format", &preset.format}}) {
      item.AddMember({}, member, kString).SetTextWide({}, platform::Utf8ToUtf16(*text));
    }
    for (const auto& [member, value] :
         {std::pair{"sample_rate", preset.sample_rate}, std::pair{"volume", preset.volume},
          std::pair{"speech_rate", preset.speech_rate}, std::pair{"pitch_rate", preset.pitch_rate}}) {
      // The member is added without a kind and then typed by SetInt.
      item.AddMember({}, member).SetInt({}, value);
    }
  }
  return Save();
}

SaveResult CredentialsFile::SetRoles(const std::vector<RoleSetting>& roles) {
  json::JsonHandle table = EmptiedMember("roles", kObject);
  for (const RoleSetting& role : roles) {
    const std::u16string name = platform::Utf8ToUtf16(role.name);
    const std::u16string voice = platform::Utf8ToUtf16(role.voice);
    // A role with no parameters is written in the short string form, which Roles reads back as the
    // same RoleSetting.
    if (!role.volume && !role.speech_rate && !role.pitch_rate) {
      table.AddMemberWide({}, name, kString)
          .SetTextWide({}, voice);
      continue;
    }
    json::JsonHandle entry =
        table.AddMemberWide({}, name, kObject);
    entry.AddMember({}, "voice", kString)
        .SetTextWide({}, voice);
    for (const auto& [member, value] :
         {std::pair{"volume", role.volume}, std::pair{"speech_rate", role.speech_rate},
          std::pair{"pitch_rate", role.pitch_rate}}) {
      // Only the parameters that are set are written, so unset ones read back as nullopt.
      if (value) entry.AddMember({}, member).SetInt({}, *value);
    }
  }
  return Save();
}

SaveResult CredentialsFile::SetAppkey(std::string_view appkey) {
  return SetAndSave("appkey", appkey);
}

SaveResult CredentialsFile::SetToken(std::string_view token) { return SetAndSave("token", token); }

std::string CredentialsFile::Serialize() {
  const std::u16string wide = credentials_.ToTextWide();
  if (encoding_ == FileEncoding::kCp936) {
    const std::string text = platform::Utf16ToCp936(wide);
    // The round trip catches characters the code page lacks. An empty document passes it and
    // yields "".
    if (platform::Cp936ToUtf16(text) == wide) return text;
    // Code page 936 cannot hold all of it (a role named with an emoji):
    // from now on the file is UTF-8, which loses nothing.
    encoding_ = FileEncoding::kUtf8;
  }
  // An empty result makes Save fail rather than write an empty file.
  if (wide.empty()) return {};
  std::string text = encoding_ == FileEncoding::kUtf8WithBom ? std::string(kByteOrderMark) : "";
  return text + platform::Utf16ToUtf8(wide);
}

SaveResult CredentialsFile::SetAndSave(std::string_view member, std::string_view value) {
  // The document changes before the save, so the value stays in memory even when Save fails.
  credentials_.SetText(member, value);
  return Save();
}

SaveResult CredentialsFile::Save() {
  const std::optional<fs::path> target = platform::WriteTarget(path_);
  if (!target) return SaveResult::kFailed;
  // Read-only is checked first, so a read-only target reports kReadOnly even when it is not a
  // regular file.
  if (IsReadOnly(*target)) return SaveResult::kReadOnly;
  if (!IsRegularOrMissing(*target)) return SaveResult::kFailed;
  if (keep_aside_) {
    // If the move fails, nothing is written and keep_aside_ stays set, so the next save tries the
    // move again.
    if (!MoveAside(*target)) return SaveResult::kFailed;
    keep_aside_ = false;
  }
  // Serialize may switch encoding_ to UTF-8 even when the write that follows fails.
  const std::string text = Serialize();
  // The serializer gives "" only when it ran out of memory; an empty file
  // would lose every member.
  if (text.empty()) return SaveResult::kFailed;
  // The whole text is written in one call, with access limited to the owner.
  return platform::WriteWholeFile(*target, platform::AsBytes(text),
                                  platform::FileAccess::kOwnerOnly)
             ? SaveResult::kWritten
             : SaveResult::kFailed;
}

}  // namespace shengxia::settings
