/*
 * Turns the shengxia-cli argument list into a CliOptions and renders the same option table as
 * --help, README and manual page text. One static table pairs each option's description (short
 * letter, long name, value name, lines of text) with an Apply callback. Store, Flag and Number
 * build the common callbacks, and inline lambdas check the options whose values are fixed words.
 * ParseCliArguments feeds the arguments through the table, with TakeText for the argument that is
 * not an option, and then refuses combinations that cannot run. ApplyPreset comes later, once
 * info.json's presets are loaded, and fills only what the command line left unset.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <utility>

#include "command_line/man_option_list.h"
#include "command_line/option_list.h"
#include "command_line/option_table.h"
#include "command_line/whole_number.h"
#include "platform/text/ascii_text.h"

namespace shengxia::cli {
namespace {

using Apply = command_line::ApplyOption<CliOptions>;

// The usage line shared by the --help text and the README block, so both show the same synopsis.
constexpr char kSynopsis[] = "shengxia-cli [OPTIONS] [TEXT]";

// Builds an Apply that copies the value into the named optional string field without checking it,
// overwriting any value stored there before.
Apply Store(std::optional<std::string> CliOptions::*field) {
  return [field](CliOptions& options, const std::string& value) -> platform::Outcome {
    options.*field = value;
    return platform::Done{};
  };
}

// Builds an Apply for an option that takes no value: the value string is ignored and the bool
// field is set to true.
Apply Flag(bool CliOptions::*field) {
  return [field](CliOptions& options, const std::string&) -> platform::Outcome {
    options.*field = true;
    return platform::Done{};
  };
}

// `Field` is int, or std::optional<int> for a number that has no default.
template <typename Field>
Apply Number(Field CliOptions::*field, int low, int high) {
  // Field and bounds are captured by copy, so the closure stays valid after Number returns.
  // ReadWholeNumber gives nullopt for text that is not a whole number within low..high. For
  // example, --volume 150 against 0..100 is refused with WholeNumberReason's sentence, and the
  // field keeps its earlier value.
  return [=](CliOptions& options, const std::string& value) -> platform::Outcome {
    const std::optional<int> number = command_line::ReadWholeNumber(value, low, high);
    if (!number) return command_line::Refusal(command_line::WholeNumberReason(value, low, high));
    options.*field = *number;
    return platform::Done{};
  };
}

// Every option of shengxia-cli: what it reads, and what --help, README.md
// and the manual page say about it.
const command_line::OptionTable<CliOptions>& Table() {
  // A function-local static is built once, on first use, and its initialisation is thread-safe.
  // Parsing and every text renderer read this one table, so the help text cannot drift from what
  // is accepted.
  static const command_line::OptionTable<CliOptions> table = {
      {{'v', "voice", "VOICE",
        {"发音人的 id（不分 ASCII 大小写）或显示名（小云）；",
         "默认 Xiaoyun；未知的发音人是用法错误，", "并列出至多五个相近的发音人"}},
       Store(&CliOptions::voice)},
      {{'f', "format", "FORMAT", {"wav、mp3 或 pcm；默认取 -o 的扩展名，否则为 wav"}},
       [](CliOptions& options, const std::string& value) -> platform::Outcome {
         // The value is lower-cased before the comparison, so "MP3" is accepted and stored as
         // "mp3". The refusal quotes the value as it was typed.
         const std::string format = platform::ToLowerAscii(value);
         if (format != "wav" && format != "mp3" && format != "pcm") {
           return command_line::Refusal("只能是 wav、mp3 或 pcm，而不是 \"" + value + "\"");
         }
         options.format = format;
         return platform::Done{};
       }},
      {{'r', "sample-rate", "RATE", {"8000 或 16000；默认 16000"}},
       [](CliOptions& options, const std::string& value) -> platform::Outcome {
         // This is a plain text comparison with no number parsing, so "08000" or "16000 " is
         // refused. The accepted string is stored unchanged.
         if (value != "8000" && value != "16000") {
           return command_line::Refusal("只能是 8000 或 16000，而不是 \"" + value + "\"");
         }
         options.sample_rate = value;
         return platform::Done{};
       }},
      {{0, "preset", "NAME",
        {"使用 info.json 中名为 NAME 的常用设置", "（发音人、格式、采样率、音量、语速、语调）；",
         "命令行上给出的选项优先"}},
       Store(&CliOptions::preset)},
      {{0, "volume", "N", {"音量，0..100，默认 50"}}, Number(&CliOptions::volume, 0, 100)},
      {{0, "speech-rate", "N", {"语速，-500..500，默认 0"}},
       Number(&CliOptions::speech_rate, -500, 500)},
      {{0, "pitch-rate", "N", {"语调，-500..500，默认 0"}},
       Number(&CliOptions::pitch_rate, -500, 500)},
      {{'o', "output", "PATH",
        {"音频文件，写完整后才替换；符号链接保留，替换其目标；",
         "设备或 FIFO（如 /dev/null）直接写入；", "\"-\" 把音频写到标准输出；",
         "默认为当前文件夹中的 <timestamp>.<format>；",
         "与 --batch 一起时是接收各个文件的文件夹"}},
       Store(&CliOptions::output)},
      {{'i', "input", "FILE",
        {"从 FILE 读取文本（\"-\"：标准输入）；", "既没有 TEXT 也没有 -i 时读取标准输入"}},
       Store(&CliOptions::input)},
      {{0, "batch", "FILE",
        {"FILE 的每个非空行是一段文本；-o 指定的文件夹",
         "（默认为当前文件夹）接收 <line number>.<format>，",
         "行号补零到与最后一个行号同宽；一行失败不影响其他行"}},
       Store(&CliOptions::batch)},
      {{0, "subtitles", "FORMAT",
        {"同时写出字幕：srt、vtt 或 lrc，每句一条，", "时间与音频一致；写在音频旁，",
         "文件名为音频的文件名换上字幕的扩展名", "（out.wav → out.srt）；",
         "与 --batch 一起时每行的文件各有一个；", "不能与 -o - 一起使用"}},
       [](CliOptions& options, const std::string& value) -> platform::Outcome {
         // Same handling as --format: case-insensitive on input and stored in lower case.
         const std::string format = platform::ToLowerAscii(value);
         if (format != "srt" && format != "vtt" && format != "lrc") {
           return command_line::Refusal("只能是 srt、vtt 或 lrc，而不是 \"" + value + "\"");
         }
         options.subtitles = format;
         return platform::Done{};
       }},
      {{0, "lexicon", "FILE",
        {"用 FILE 作读音表（UTF-8，每行“原文=读法”）；", "默认为 info.json 旁的 lexicon.txt"}},
       Store(&CliOptions::lexicon)},
      {{0, "no-lexicon", "", {"不使用读音表"}}, Flag(&CliOptions::no_lexicon)},
      {{'j', "jobs", "N", {"同时进行的请求至多 N 个，1..16，默认 2"}},
       Number(&CliOptions::jobs, 1, 16)},
      {{0, "timeout", "SECONDS",
        {"一次请求总共最多可用的秒数，1..3600；",
         "默认取 info.json 的整数 \"request_timeout_s\"，", "否则为 120"}},
       Number(&CliOptions::timeout_seconds, 1, 3600)},
      {{0, "gateway", "ADDRESS",
        {"服务地址，读法与 info.json 的成员 \"gateway\" 相同：",
         "值以 http:// 或 https:// 开头时，用作协议和主机；",
         "只有主机（可带 :port）时加上 https://"}},
       Store(&CliOptions::gateway)},
      {{0, "proxy", "URL",
        {"经由这个代理服务器发送请求，如 http://host:port、",
         "socks5://host:port；\"\" 表示直接连接；",
         "优先于 info.json 的 \"proxy\" 和环境变量 https_proxy、",
         "http_proxy、all_proxy"}},
       Store(&CliOptions::proxy)},
      {{0, "appkey", "KEY", {"随每个请求发送的 appkey"}}, Store(&CliOptions::appkey)},
      {{0, "token", "TOKEN", {"随每个请求发送的 token"}}, Store(&CliOptions::token)},
      {{0, "list-voices", "",
        {"每个发音人一行：id、显示名、场景、类型、语言，", "以制表符分隔；然后退出"}},
       Flag(&CliOptions::list_voices)},
      {{'q', "quiet", "", {"不显示进度行和汇总"}}, Flag(&CliOptions::quiet)},
      {{'h', "help", "", {"显示选项说明后退出"}}, Flag(&CliOptions::help)},
      {{0, "version", "", {"显示版本后退出"}}, Flag(&CliOptions::version)},
  };
  return table;
}

// Receives each argument that is not an option. The first one becomes TEXT, and any second one is
// refused by name; for example, `shengxia-cli hello world` fails on "world".
platform::Outcome TakeText(CliOptions& options, const std::string& argument) {
  if (options.text) {
    return command_line::Refusal("只能给出一段文本；多余的参数：\"" + argument + "\"");
  }
  options.text = argument;
  return platform::Done{};
}

}  // namespace

platform::Outcome ApplyPreset(CliOptions& options, const std::vector<settings::Preset>& presets) {
  // Without --preset there is nothing to fill, and presets are not consulted.
  if (!options.preset) return platform::Done{};
  // Takes the first preset whose name matches exactly, with case counting.
  const auto found = std::find_if(presets.begin(), presets.end(),
                                  [&](const settings::Preset& p) { return p.name == *options.preset; });
  if (found == presets.end()) {
    std::string message = "未知的常用设置 \"" + *options.preset + "\"";
    // An empty preset list gets its own sentence instead of an empty list of names.
    if (presets.empty()) return command_line::Refusal(message + "：info.json 中没有常用设置");
    message += "；已有：";
    // Joins the known names with "、", giving for example "未知的常用设置 "x"；已有：a、b".
    for (std::size_t i = 0; i < presets.size(); ++i) {
      message += (i == 0 ? "" : "、") + presets[i].name;
    }
    return command_line::Refusal(message);
  }
  // Only unset fields are filled, so values given on the command line win. Format is lower-cased
  // to match what --format stores, and the sample rate becomes decimal text that is not checked
  // against 8000/16000 here.
  if (!options.voice) options.voice = found->voice;
  if (!options.format) options.format = platform::ToLowerAscii(found->format);
  if (!options.sample_rate) options.sample_rate = std::to_string(found->sample_rate);
  if (!options.volume) options.volume = found->volume;
  if (!options.speech_rate) options.speech_rate = found->speech_rate;
  if (!options.pitch_rate) options.pitch_rate = found->pitch_rate;
  return platform::Done{};
}

platform::Result<CliOptions> ParseCliArguments(std::span<const std::string> arguments) {
  CliOptions options;
  // Stops at the first failure the table reports; the combination checks below run only on a fully
  // read command line.
  if (platform::Outcome taken = Table().Read(arguments, options, TakeText); !taken) {
    return std::move(taken).failure();
  }
  if (options.batch && (options.text || options.input)) {
    return command_line::Refusal("--batch 不能与 TEXT 或 --input 一起使用");
  }
  if (options.text && options.input) {
    return command_line::Refusal("TEXT 与 --input 只能给出一个");
  }
  if (options.lexicon && options.no_lexicon) {
    return command_line::Refusal("--lexicon 与 --no-lexicon 只能给出一个");
  }
  // Only single-text runs to standard output are refused. With --batch, -o names a folder, so "-"
  // does not mean standard output there.
  if (options.subtitles && !options.batch && options.output == "-") {
    return command_line::Refusal("字幕需要写到文件旁边：--subtitles 不能与 -o - 一起使用");
  }
  return options;
}

std::string UsageText() {
  std::string text = "用法：";
  text.append(kSynopsis).append("\n\n");
  text.append("用语音服务合成 TEXT（UTF-8 文本），写出音频。\n\n");
  // The option list comes from the same table as parsing, followed by the credential sources and
  // the exit statuses.
  text.append(command_line::OptionListText(Table().Specs()));
  text.append(
      "\n"
      "appkey、token 和服务地址依次取自选项、环境变量 SHENGXIA_APPKEY、\n"
      "SHENGXIA_TOKEN 和 SHENGXIA_GATEWAY、程序的 info.json。\n"
      "退出状态：0 已写出；1 合成失败；2 用法错误（包括文本含空字符）；\n"
      "3 无法写出输出；130 被中断（Ctrl-C）；143 被终止（SIGTERM）。\n");
  return text;
}

std::string ReadmeOptionBlock() {
  std::string block = kSynopsis;
  block.append("\n").append(command_line::OptionListText(Table().Specs()));
  return block;
}

std::string ManOptionSection() {
  return command_line::ManOptionList(Table().Specs());
}

}  // namespace shengxia::cli
