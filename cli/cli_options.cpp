#include "cli/cli_options.h"

#include <charconv>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/text/ascii_text.h"

namespace shengxia::cli {
namespace {

// Applies an option's value; an error message, or empty when it was taken.
using Apply = std::function<std::string(CliOptions&, const std::string&)>;

struct OptionRule {
  char short_name;  // 0: none
  std::string_view long_name;
  bool takes_value;
  Apply apply;
};

Apply Store(std::optional<std::string> CliOptions::*field) {
  return [field](CliOptions& options, const std::string& value) {
    options.*field = value;
    return std::string();
  };
}

Apply Flag(bool CliOptions::*field) {
  return [field](CliOptions& options, const std::string&) {
    options.*field = true;
    return std::string();
  };
}

// `Field` is int, or std::optional<int> for a number that has no default.
template <typename Field>
Apply Number(Field CliOptions::*field, std::string_view name, int low, int high) {
  return [=](CliOptions& options, const std::string& value) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        number < low || number > high) {
      return std::string(name) + " 需要 " + std::to_string(low) + " 到 " + std::to_string(high) +
             " 之间的整数，而不是 \"" + value + "\"";
    }
    options.*field = number;
    return std::string();
  };
}

const std::vector<OptionRule>& Rules() {
  static const std::vector<OptionRule> rules = {
      {'v', "voice", true, Store(&CliOptions::voice)},
      {'f', "format", true,
       [](CliOptions& options, const std::string& value) {
         const std::string format = platform::ToLowerAscii(value);
         if (format != "wav" && format != "mp3" && format != "pcm") {
           return "--format 只能是 wav、mp3 或 pcm，而不是 \"" + value + "\"";
         }
         options.format = format;
         return std::string();
       }},
      {'r', "sample-rate", true,
       [](CliOptions& options, const std::string& value) {
         if (value != "8000" && value != "16000") {
           return "--sample-rate 只能是 8000 或 16000，而不是 \"" + value + "\"";
         }
         options.sample_rate = value;
         return std::string();
       }},
      {0, "volume", true, Number(&CliOptions::volume, "--volume", 0, 100)},
      {0, "speech-rate", true, Number(&CliOptions::speech_rate, "--speech-rate", -500, 500)},
      {0, "pitch-rate", true, Number(&CliOptions::pitch_rate, "--pitch-rate", -500, 500)},
      {'o', "output", true, Store(&CliOptions::output)},
      {'i', "input", true, Store(&CliOptions::input)},
      {0, "batch", true, Store(&CliOptions::batch)},
      {'j', "jobs", true, Number(&CliOptions::jobs, "--jobs", 1, 16)},
      {0, "timeout", true, Number(&CliOptions::timeout_seconds, "--timeout", 1, 3600)},
      {0, "gateway", true, Store(&CliOptions::gateway)},
      {0, "appkey", true, Store(&CliOptions::appkey)},
      {0, "token", true, Store(&CliOptions::token)},
      {0, "list-voices", false, Flag(&CliOptions::list_voices)},
      {'q', "quiet", false, Flag(&CliOptions::quiet)},
      {'h', "help", false, Flag(&CliOptions::help)},
      {0, "version", false, Flag(&CliOptions::version)},
  };
  return rules;
}

const OptionRule* FindLong(std::string_view name) {
  for (const OptionRule& rule : Rules()) {
    if (rule.long_name == name) return &rule;
  }
  return nullptr;
}

const OptionRule* FindShort(char name) {
  for (const OptionRule& rule : Rules()) {
    if (rule.short_name != 0 && rule.short_name == name) return &rule;
  }
  return nullptr;
}

}  // namespace

std::variant<CliOptions, UsageError> ParseCliArguments(std::span<const std::string> arguments) {
  CliOptions options;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    if (!is_option) {
      if (options.text) return UsageError{"只能给出一段文本；多余的参数：\"" + argument + "\""};
      options.text = argument;
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    std::optional<std::string> inline_value;
    std::string shown = argument;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      rule = FindLong(std::string_view(argument).substr(2, equals - 2));
      if (equals != std::string::npos) {
        inline_value = argument.substr(equals + 1);
        shown = argument.substr(0, equals);
      }
    } else {
      rule = FindShort(argument[1]);
      shown = argument.substr(0, 2);
      if (argument.size() > 2) inline_value = argument.substr(2);
    }
    if (rule == nullptr) return UsageError{"未知的选项 " + shown};
    std::string value;
    if (rule->takes_value) {
      if (inline_value) {
        value = *inline_value;
      } else if (index + 1 < arguments.size()) {
        value = arguments[++index];
      } else {
        return UsageError{shown + " 需要一个值"};
      }
    } else if (inline_value) {
      return UsageError{shown + " 不带值"};
    }
    if (std::string error = rule->apply(options, value); !error.empty()) {
      return UsageError{std::move(error)};
    }
  }
  if (options.batch && (options.text || options.input)) {
    return UsageError{"--batch 不能与 TEXT 或 --input 一起使用"};
  }
  if (options.text && options.input) {
    return UsageError{"TEXT 与 --input 只能给出一个"};
  }
  return options;
}

std::string UsageText() {
  return R"(usage: shengxia-cli [OPTIONS] [TEXT]

Synthesizes TEXT (UTF-8) with the speech service and writes the audio.

  -v, --voice VOICE        a voice id of the catalogue, any ASCII case, or its display name (小云); default Xiaoyun
  -f, --format FORMAT      wav, mp3 or pcm; default: from the extension of -o, else wav
  -r, --sample-rate RATE   8000 or 16000; default 16000
      --volume N           0..100, default 50
      --speech-rate N      -500..500, default 0
      --pitch-rate N       -500..500, default 0
  -o, --output PATH        the audio file, replaced only once complete (a symbolic link stays
                           and its target is replaced); a device or FIFO such as /dev/null is
                           written into; "-" writes the audio to standard output;
                           default: <timestamp>.<format> in the current folder
  -i, --input FILE         read the text from FILE ("-": standard input); without TEXT and -i, standard input
      --batch FILE         one text per non-empty line of FILE; -o names a folder (default: the current one) that
                           receives <line number>.<format>, the number zero-padded to the width of the last one
  -j, --jobs N             at most N requests in flight, 1..16, default 2
      --timeout SECONDS    the longest one request may take in all, 1..3600; default 120, or the
                           info.json integer "request_timeout_s"
      --gateway ADDRESS    the service address, read as the info.json member "gateway" is read
      --appkey KEY, --token TOKEN
      --list-voices        one line per voice: id, display name, scene, type, language, separated by tabs
  -q, --quiet              no progress and no summary
  -h, --help, --version

The appkey, the token and the address come from the options, else from SHENGXIA_APPKEY,
SHENGXIA_TOKEN and SHENGXIA_GATEWAY, else from the program's info.json.
Exit status: 0 written, 1 a synthesis failed, 2 usage error (a text holding a NUL
character included), 3 the output could not be written, 130 interrupted (Ctrl-C),
143 terminated (SIGTERM).
)";
}

}  // namespace shengxia::cli
