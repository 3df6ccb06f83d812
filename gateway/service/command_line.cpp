/*
 * Turns the gateway's argument list into a command. A single option table fills a ReadOptions, and
 * any argument that is not an option is refused. The result is either a set of options to serve
 * with or a request to show the usage. The same table's specs also produce the --help synopsis,
 * the option list and the README usage line, so an option added to the table appears in all of
 * them.
 */
#include "gateway/service/command_line.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "command_line/option_list.h"
#include "command_line/option_table.h"
#include "command_line/whole_number.h"
#include "protocol/synthesis_protocol.h"

namespace shengxia::gateway {
namespace {

// What the options say, before it is known whether to serve.
struct ReadOptions {
  GatewayOptions options;
  bool show_usage = false;
};

// "HOST:PORT"; the port may be 0 (any free port). IPv6 hosts go in brackets.
bool ReadListen(std::string_view text, GatewayOptions& options) {
  // Splitting at the last colon keeps IPv6 colons in the host: "[::1]:8080" splits at index 5, and
  // the host "[::1]" loses its brackets to become "::1", with port 8080. A leading colon, as in
  // ":80", leaves no host and is refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // A port outside 0..65535 or that is not a whole number fails here, as does a host left empty by
  // stripping "[]".
  const std::optional<int> port = command_line::ReadWholeNumber(text.substr(colon + 1), 0, 65535);
  if (!port || host.empty()) return false;
  // The options are written only once both parts are valid, so a refused value leaves the earlier
  // address in place.
  options.host = std::string(host);
  options.port = *port;
  return true;
}

// Every option of shengxia-gateway: what it reads, and what --help and
// README.md say about it.
const command_line::OptionTable<ReadOptions>& Table() {
  // The table is built once, on first use, and the language makes that initialisation thread-safe.
  static const command_line::OptionTable<ReadOptions> table = {
      {{0, "listen", "HOST:PORT",
        {"监听的地址（默认 127.0.0.1:18080）；", "端口为 0 时任选一个空闲端口"}},
       [](ReadOptions& read, const std::string& value) -> platform::Outcome {
         if (ReadListen(value, read.options)) return platform::Done{};
         return command_line::Refusal("需要 HOST:PORT 形式的地址，而不是 \"" + value + "\"");
       }},
      {{0, "appkey", "KEY", {"只接受这个 appkey（默认接受任何非空的 appkey）"}},
       [](ReadOptions& read, const std::string& value) -> platform::Outcome {
         read.options.credentials.appkey = value;
         return platform::Done{};
       }},
      {{0, "token", "TOKEN", {"只接受这个 token（默认接受任何非空的 token）"}},
       [](ReadOptions& read, const std::string& value) -> platform::Outcome {
         read.options.credentials.token = value;
         return platform::Done{};
       }},
      {{0, "queue", "N",
        {"至多允许 N 个合成请求等待，1..1000，默认 4；", "更多的请求得到 503 回答"}},
       [](ReadOptions& read, const std::string& value) -> platform::Outcome {
         const std::optional<int> capacity = command_line::ReadWholeNumber(value, 1, 1000);
         if (!capacity) return command_line::Refusal(command_line::WholeNumberReason(value, 1, 1000));
         read.options.queue_capacity = static_cast<std::size_t>(*capacity);
         return platform::Done{};
       }},
      {{0, "exit-when-idle", "SECONDS",
        {"连续这么多秒（1..86400）没有请求、", "也没有打开的连接时退出"}},
       [](ReadOptions& read, const std::string& value) -> platform::Outcome {
         const std::optional<int> seconds = command_line::ReadWholeNumber(value, 1, 86400);
         if (!seconds) return command_line::Refusal(command_line::WholeNumberReason(value, 1, 86400));
         read.options.exit_when_idle = std::chrono::seconds(*seconds);
         return platform::Done{};
       }},
      {{.short_name = 'h',
        .long_name = "help",
        .value_name = "",
        .help = {"显示选项说明后退出"},
        .ends_reading = true},
       [](ReadOptions& read, const std::string&) -> platform::Outcome {
         // This only sets a flag; its spec ends reading, so arguments after --help are never
         // checked.
         read.show_usage = true;
         return platform::Done{};
       }},
  };
  return table;
}

// Each argument that is not an option lands here and is refused, quoting the argument.
platform::Outcome RefuseOperand(ReadOptions&, const std::string& argument) {
  return command_line::Refusal("多余的参数：\"" + argument + "\"");
}

}  // namespace

platform::Result<GatewayCommand> ParseCommandLine(const std::vector<std::string>& arguments) {
  ReadOptions read;
  // The first refusal stops reading, and its failure is returned unchanged.
  if (platform::Outcome taken = Table().Read(arguments, read, RefuseOperand); !taken) {
    return std::move(taken).failure();
  }
  // The usage wins over any options read before --help.
  if (read.show_usage) return GatewayCommand(ShowUsage{});
  return GatewayCommand(read.options);
}

std::string UsageText() {
  std::string text = command_line::SynopsisText("用法：shengxia-gateway", Table().Specs());
  text.append("\n以本机合成的语音回答 GET ").append(protocol::kSynthesisPath);
  text.append(" 请求。\n\n");
  text.append(command_line::OptionListText(Table().Specs()));
  text.append(
      "\n"
      "退出状态：0 收到 SIGINT 或 SIGTERM，或空闲到时后停止；\n"
      "1 语音引擎无法启动或无法监听；2 用法错误。\n");
  return text;
}

std::string ReadmeUsageBlock() {
  // This is the same synopsis that --help prints, but with a release build's path as the program
  // name.
  return command_line::SynopsisText("build/release/gateway/shengxia-gateway", Table().Specs());
}

}  // namespace shengxia::gateway
