/*
 * Resolves credentials and connection settings for the command line. Appkey, token and gateway
 * come from the option, else the environment, else info.json. The other connection values come
 * from info.json, with synthesis defaults where it gives none. Text from options and the
 * environment is converted from UTF-8 to code page 936.
 */
#include "cli/service_settings.h"

#include <optional>

#include "platform/text/cp936_codec.h"
#include "settings/credentials_file.h"

namespace shengxia::cli {
namespace {

// The option's value, else the environment's, as code page 936 text (the
// command line and the environment speak UTF-8); nullopt when neither is
// set or it is empty.
std::optional<std::string> Given(const std::optional<std::string>& option, const char* variable,
                                 const Environment& environment) {
  // An empty option falls through to the environment, so --appkey "" behaves as if it were not
  // given.
  if (option && !option->empty()) return platform::Utf8ToCp936(*option);
  const char* value = environment(variable);
  // A variable that is set but empty counts as unset.
  if (value != nullptr && *value != '\0') return platform::Utf8ToCp936(value);
  return std::nullopt;
}

std::string MissingCredential(std::string_view name, std::string_view option,
                              std::string_view variable, const std::filesystem::path& info_json) {
  return "缺少 " + std::string(name) + "：请用 " + std::string(option) + " 给出，或设置环境变量 " +
         std::string(variable) + "，或写在 " + info_json.string() + " 中。";
}

}  // namespace

platform::Result<ServiceSettings> ResolveServiceSettings(
    const CliOptions& options, const std::filesystem::path& info_json,
    const Environment& environment, const WarningLine& warn) {
  settings::CredentialsFile file(info_json);
  file.Load();
  if (const std::optional<std::string> problem = file.LoadProblemSentence(); problem && warn) {
    std::string line = "shengxia-cli: 警告：";
    warn(line.append(*problem));
  }
  ServiceSettings settings;
  settings.appkey =
      Given(options.appkey, "SHENGXIA_APPKEY", environment).value_or(file.Appkey());
  settings.token = Given(options.token, "SHENGXIA_TOKEN", environment).value_or(file.Token());
  settings.connection.gateway =
      Given(options.gateway, "SHENGXIA_GATEWAY", environment).value_or(file.Gateway());
  settings.connection.insecure_tls = file.InsecureTls();
  // --proxy "" counts too: it turns proxies off.
  settings.connection.proxy = options.proxy ? platform::Utf8ToCp936(*options.proxy) : file.Proxy();
  // Piece and cue limits fall back to the synthesis defaults when info.json has no value.
  settings.connection.piece_limit = file.MaxTextChars().value_or(synthesis::kDefaultPieceLimit);
  settings.cue_limit = file.SubtitleMaxChars().value_or(synthesis::kDefaultCueLimit);
  settings.roles = file.Roles();
  // Without a value in info.json, the connection keeps its own default limit; --timeout is not
  // applied here.
  if (const auto seconds = file.RequestTimeoutSeconds()) {
    settings.connection.total_time_limit = std::chrono::seconds(*seconds);
  }
  if (const auto mebibytes = file.MaxAnswerMib()) {
    // Widened to 64 bits before multiplying, so for example 4096 MiB gives 4294967296 bytes
    // without int overflow.
    settings.connection.max_answer_bytes = static_cast<std::uint64_t>(*mebibytes) * 1024 * 1024;
  }
  // Checked only after everything is resolved, and appkey first, so when both are missing only the
  // appkey is reported.
  if (settings.appkey.empty()) {
    return platform::MakeFailure(
        platform::FailureKind::kInput,
        MissingCredential("appkey", "--appkey", "SHENGXIA_APPKEY", info_json));
  }
  if (settings.token.empty()) {
    return platform::MakeFailure(
        platform::FailureKind::kInput,
        MissingCredential("token", "--token", "SHENGXIA_TOKEN", info_json));
  }
  return settings;
}

}  // namespace shengxia::cli
