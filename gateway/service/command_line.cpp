#include "gateway/service/command_line.h"

#include <charconv>
#include <chrono>
#include <optional>

#include "synthesis/service_path.h"

namespace shengxia::gateway {
namespace {

std::optional<int> NumberIn(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// "HOST:PORT"; the port may be 0 (any free port). IPv6 hosts go in brackets.
bool ReadListen(std::string_view text, GatewayOptions& options) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::optional<int> port = NumberIn(text.substr(colon + 1), 0, 65535);
  if (!port || host.empty()) return false;
  options.host = std::string(host);
  options.port = *port;
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  GatewayOptions options;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& option = arguments[index];
    if (option == "--help" || option == "-h") return ShowUsage{};
    if (option != "--listen" && option != "--appkey" && option != "--token" &&
        option != "--queue" && option != "--exit-when-idle") {
      return CommandLineError{"unknown option: " + option};
    }
    if (index + 1 == arguments.size()) return CommandLineError{option + " needs a value"};
    const std::string& value = arguments[++index];
    if (option == "--listen" && !ReadListen(value, options)) {
      return CommandLineError{"--listen wants HOST:PORT, got " + value};
    }
    if (option == "--appkey") options.credentials.appkey = value;
    if (option == "--token") options.credentials.token = value;
    if (option == "--exit-when-idle") {
      const std::optional<int> seconds = NumberIn(value, 1, 86400);
      if (!seconds) {
        return CommandLineError{"--exit-when-idle wants seconds from 1 to 86400, got " + value};
      }
      options.exit_when_idle = std::chrono::seconds(*seconds);
    }
    if (option == "--queue") {
      const std::optional<int> capacity = NumberIn(value, 1, 1000);
      if (!capacity) return CommandLineError{"--queue wants a number from 1 to 1000, got " + value};
      options.queue_capacity = static_cast<std::size_t>(*capacity);
    }
  }
  return options;
}

std::string UsageText() {
  return "usage: shengxia-gateway [--listen HOST:PORT] [--appkey KEY] [--token TOKEN] [--queue N]\n"
         "                        [--exit-when-idle SECONDS]\n"
         "\n"
         "Answers GET " + std::string(synthesis::kSynthesisPath) +
         " with speech synthesized on this machine.\n"
         "  --listen HOST:PORT  address to serve on (default 127.0.0.1:18080; port 0 picks one)\n"
         "  --appkey KEY        accept only this appkey (default: any non-empty one)\n"
         "  --token TOKEN       accept only this token (default: any non-empty one)\n"
         "  --queue N           synthesis requests allowed to wait before answering 503 (default "
         "4)\n"
         "  --exit-when-idle SECONDS\n"
         "                      end once no request came and no connection was open for that "
         "long\n";
}

}  // namespace shengxia::gateway
