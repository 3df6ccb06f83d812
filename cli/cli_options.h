#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "settings/credentials_file.h"

// The command line of shengxia-cli, read into values. Pure: thread-safe.
namespace shengxia::cli {

struct CliOptions {
  std::optional<std::string> voice;
  std::optional<std::string> format;  // "wav", "mp3" or "pcm" (lower case)
  // Those not given take the preset's values (--preset), else 16000, 50,
  // 0 and 0.
  std::optional<std::string> sample_rate;  // "8000" or "16000"
  std::optional<int> volume;
  std::optional<int> speech_rate;
  std::optional<int> pitch_rate;
  // --preset: a name of info.json's "presets".
  std::optional<std::string> preset;
  std::optional<std::string> output;
  std::optional<std::string> input;
  std::optional<std::string> batch;
  // --subtitles: "srt", "vtt" or "lrc" (lower case), written beside the
  // audio; nullopt for none.
  std::optional<std::string> subtitles;
  // --lexicon: another pronunciation list than the lexicon.txt beside
  // info.json; --no-lexicon: none at all.
  std::optional<std::string> lexicon;
  bool no_lexicon = false;
  int jobs = 2;
  // --timeout: the longest one request may take, in seconds; nullopt keeps
  // the settings' limit.
  std::optional<int> timeout_seconds;
  std::optional<std::string> gateway;
  // --proxy: the proxy's URL, "" for none; nullopt leaves it to info.json's
  // "proxy", else to the environment (https_proxy, http_proxy, ...).
  std::optional<std::string> proxy;
  std::optional<std::string> appkey;
  std::optional<std::string> token;
  std::optional<std::string> text;  // the TEXT argument
  bool list_voices = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Reads `arguments` (without the program name). Options take their value
// as the next argument or after "=" ("--voice=Siqi"); short ones also
// joined ("-vSiqi"). "--" ends the options; one TEXT argument at most. A
// command line that cannot be run is a kInput failure saying why (Chinese,
// UTF-8): a usage error.
platform::Result<CliOptions> ParseCliArguments(std::span<const std::string> arguments);

// Fills what the command line did not give from the preset `options` names
// among `presets`: voice, format, sample rate and the three parameters.
// kInput listing the presets' names when there is none of that name.
platform::Outcome ApplyPreset(CliOptions& options, const std::vector<settings::Preset>& presets);

// The --help text: the usage line, the option list of the option table,
// where the credentials come from and the exit statuses (Chinese, UTF-8).
std::string UsageText();

// The usage line and the option list as README.md shows them.
std::string ReadmeOptionBlock();

// The option list as the manual page's OPTIONS section holds it (troff,
// without the heading).
std::string ManOptionSection();

}  // namespace shengxia::cli
