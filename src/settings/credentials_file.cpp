#include "settings/credentials_file.h"

#include "json/json_node.h"
#include "platform/bytes.h"
#include "platform/files/locations.h"
#include "platform/files/whole_file.h"

namespace shengxia::settings {

CredentialsFile::CredentialsFile(std::filesystem::path path) : path_(std::move(path)) {
  credentials_.Load();
}

std::filesystem::path CredentialsFile::DefaultPath() {
  return platform::RunDirectory() / kFileName;
}

bool CredentialsFile::Load() {
  const auto bytes = platform::ReadWholeFile(path_);
  const std::string_view text =
      bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
            : std::string_view();
  // Parse reads up to the first zero byte, as the file's text ends there.
  return credentials_.Parse(text);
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

bool CredentialsFile::SetAppkey(std::string_view appkey) { return SetAndSave("appkey", appkey); }

bool CredentialsFile::SetToken(std::string_view token) { return SetAndSave("token", token); }

bool CredentialsFile::SetAndSave(std::string_view member, std::string_view value) {
  credentials_.SetText(member, value);
  const std::string text = credentials_.ToText();
  return platform::WriteWholeFile(path_, platform::AsBytes(text),
                                  platform::FileAccess::kOwnerOnly);
}

}  // namespace shengxia::settings
