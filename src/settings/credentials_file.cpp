#include "settings/credentials_file.h"

#include <algorithm>
#include <system_error>

#include "json/json_node.h"
#include "platform/bytes.h"
#include "platform/files/app_locations.h"
#include "platform/files/locations.h"
#include "platform/files/whole_file.h"
#include "platform/text/utf_codec.h"

namespace shengxia::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// As many links as the kernel follows in one path before it gives up.
constexpr int kMostLinks = 40;

// The file's encoding, from its text (up to its first zero byte). A
// pure-ASCII text reads the same either way and stays code page 936.
FileEncoding EncodingOf(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) return FileEncoding::kUtf8WithBom;
  const bool ascii =
      std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && platform::IsValidUtf8(text)) return FileEncoding::kUtf8;
  return FileEncoding::kCp936;
}

// The path a write of `path` must replace: `path` itself unless it is a
// symbolic link, else the end of its chain of links (a relative target is
// taken from the folder of the link naming it). The end need not exist.
// nullopt for a link that cannot be read or a chain too long (a loop).
std::optional<fs::path> FollowLinks(fs::path path) {
  for (int links = 0; links <= kMostLinks; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    // Not normalized: ".." after a linked folder must go where the system
    // takes it, not where the text suggests.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::nullopt;
}

// Whether the existing file at `path` denies its owner writing. Decided by
// the mode alone, as a process with the right to ignore it must respect the
// user's choice all the same.
bool IsReadOnly(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) &&
         (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

}  // namespace

CredentialsFile::CredentialsFile(std::filesystem::path path) : path_(std::move(path)) {
  credentials_.Load();
}

std::filesystem::path CredentialsFile::DefaultPath() {
  return platform::CurrentAppLocations().settings_file;
}

bool CredentialsFile::Load() {
  const auto bytes = platform::ReadWholeFile(path_);
  std::string_view text =
      bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
            : std::string_view();
  // The file's text ends at its first zero byte.
  text = text.substr(0, text.find('\0'));
  encoding_ = EncodingOf(text);
  if (encoding_ == FileEncoding::kCp936) return credentials_.Parse(text);
  if (encoding_ == FileEncoding::kUtf8WithBom) text.remove_prefix(kByteOrderMark.size());
  // The tree holds UTF-16, so characters code page 936 lacks are kept.
  return credentials_.ParseWide(platform::Utf8ToUtf16(text));
}

std::string CredentialsFile::Appkey() const { return credentials_.GetText("appkey"); }

std::string CredentialsFile::Token() const { return credentials_.GetText("token"); }

std::string CredentialsFile::Gateway() const { return credentials_.GetText("gateway"); }

bool CredentialsFile::InsecureTls() const {
  constexpr std::string_view kMember = "insecure_tls";
  return credentials_.GetType(kMember) == static_cast<std::int32_t>(json::JsonKind::kBoolean) &&
         credentials_.GetBool(kMember);
}

std::optional<std::size_t> CredentialsFile::MaxTextChars() const {
  constexpr std::string_view kMember = "max_text_chars";
  constexpr std::int64_t kLargest = 100000;
  if (credentials_.GetType(kMember) != static_cast<std::int32_t>(json::JsonKind::kInteger)) {
    return std::nullopt;
  }
  const std::int64_t value = credentials_.GetInt64(kMember);
  if (value < 1 || value > kLargest) return std::nullopt;
  return static_cast<std::size_t>(value);
}

SaveResult CredentialsFile::SetAppkey(std::string_view appkey) {
  return SetAndSave("appkey", appkey);
}

SaveResult CredentialsFile::SetToken(std::string_view token) { return SetAndSave("token", token); }

std::string CredentialsFile::Serialize() const {
  if (encoding_ == FileEncoding::kCp936) return credentials_.ToText();
  const std::u16string wide = credentials_.ToTextWide();
  if (wide.empty()) return {};
  std::string text = encoding_ == FileEncoding::kUtf8WithBom ? std::string(kByteOrderMark) : "";
  return text + platform::Utf16ToUtf8(wide);
}

SaveResult CredentialsFile::SetAndSave(std::string_view member, std::string_view value) {
  credentials_.SetText(member, value);
  const std::optional<fs::path> target = FollowLinks(path_);
  if (!target) return SaveResult::kFailed;
  if (IsReadOnly(*target)) return SaveResult::kReadOnly;
  const std::string text = Serialize();
  // The serializer gives "" only when it ran out of memory; an empty file
  // would lose every member.
  if (text.empty()) return SaveResult::kFailed;
  return platform::WriteWholeFile(*target, platform::AsBytes(text),
                                  platform::FileAccess::kOwnerOnly)
             ? SaveResult::kWritten
             : SaveResult::kFailed;
}

}  // namespace shengxia::settings
