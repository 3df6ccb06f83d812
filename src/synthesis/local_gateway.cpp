/*
 * Checks whether anything accepts TCP connections on the host and port of the built-in default
 * address. When nothing does, it starts the gateway program there as a detached grandchild and
 * polls until it answers or the start limit passes. Connects probes one resolved address with a
 * bounded non-blocking connect. StartDetached learns whether exec failed through a close-on-exec
 * pipe. EnsureLocalGateway serializes every start on one static mutex, and GatewayStartAttempt
 * keeps a run's first failure that is not a cancellation.
 */
#include "synthesis/local_gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/text/http_scheme.h"
#include "synthesis/service_address.h"
#include "synthesis/service_defaults.h"

namespace shengxia::synthesis {
namespace {

// kConnectLimit bounds each address probe; kPollInterval is the pause between checks while a
// started gateway is awaited.
constexpr std::chrono::milliseconds kConnectLimit{300};
constexpr std::chrono::milliseconds kPollInterval{50};

struct HostPort {
  std::string host;
  std::string port;
};

// The host and port of the built-in default address ("http://127.0.0.1:18080").
HostPort DefaultHostPort() {
  std::string_view address = DefaultGateway();
  address.remove_prefix(platform::HttpSchemePrefix(platform::HttpSchemeOf(address)).size());
  address = address.substr(0, address.find('/'));
  const std::size_t colon = address.rfind(':');
  // With no port in the address, the scheme's standard port is used: 443 for https, 80 otherwise.
  if (colon == std::string_view::npos) {
    return {std::string(address),
            platform::HttpSchemeOf(DefaultGateway()) == platform::HttpScheme::kHttps ? "443" : "80"};
  }
  return {std::string(address.substr(0, colon)), std::string(address.substr(colon + 1))};
}

bool Connects(const addrinfo& address) {
  // The socket is non-blocking, so connect returns at once with EINPROGRESS and the wait is
  // bounded by poll.
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
  if (fd < 0) return false;
  bool connected = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd writable{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    // poll returns 0 on time-out. Once the socket is writable, SO_ERROR tells whether the connect
    // succeeded or was, for example, refused.
    connected = ::poll(&writable, 1, static_cast<int>(kConnectLimit.count())) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  ::close(fd);
  return connected;
}

// Starts `program` in a session of its own, detached from this process (a
// grandchild, so that no zombie is left), its output dropped. The reason it
// could not be started (the system's words) as the failure.
platform::Outcome StartDetached(const std::filesystem::path& program, const std::string& listen) {
  const auto failed = [](int error) {
    return platform::MakeFailure(platform::FailureKind::kGatewayStart, std::strerror(error));
  };
  // All arguments are built before fork, because the child may not allocate.
  const std::string idle = std::to_string(kStartedGatewayIdleLimit.count());
  std::vector<std::string> arguments = {program.string(), "--listen",
                                        listen,           "--exit-when-idle",
                                        idle,             "--queue",
                                        std::to_string(kStartedGatewayQueue)};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int report[2];  // the exec's errno comes back through it; exec closes it
  if (::pipe2(report, O_CLOEXEC) != 0) return failed(errno);
  // If /dev/null cannot be opened, the gateway keeps the inherited standard streams.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    if (null >= 0) ::close(null);
    return failed(error);
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    // The first child exits at once and is reaped by waitpid below. The grandchild is reparented,
    // so no zombie is left.
    if (::fork() != 0) ::_exit(0);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    // The signal mask is cleared so the gateway does not inherit signals blocked in this process.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  if (null >= 0) ::close(null);
  ::waitpid(child, nullptr, 0);
  int error = 0;
  // A full errno means exec failed. Zero bytes means exec succeeded, because close-on-exec closed
  // the write end.
  const ssize_t got = ::read(report[0], &error, sizeof error);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) return failed(error);
  return platform::Done{};
}

}  // namespace

bool IsDefaultGateway(std::string_view gateway) {
  return gateway.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::optional<std::filesystem::path> FindGatewayProgram(
    const std::filesystem::path& executable_folder) {
  // The build-tree location is tried before the install location; the first regular file found
  // wins.
  for (const std::string_view relative : {kGatewayFromBuildTree, kGatewayFromInstall}) {
    const std::filesystem::path candidate = executable_folder / relative;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal();
  }
  return std::nullopt;
}

bool DefaultGatewayAnswers() {
  const HostPort where = DefaultHostPort();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // AI_NUMERICSERV takes the port as a number. If the host cannot be resolved, nothing answers.
  if (::getaddrinfo(where.host.c_str(), where.port.c_str(), &hints, &found) != 0) return false;
  bool answers = false;
  // Each resolved address is tried in turn until one connects, for example IPv6 and then IPv4.
  for (const addrinfo* address = found; address != nullptr && !answers;
       address = address->ai_next) {
    answers = Connects(*address);
  }
  ::freeaddrinfo(found);
  return answers;
}

platform::Outcome EnsureLocalGateway(const std::optional<std::filesystem::path>& program,
                                     const std::function<bool()>& cancelled) {
  const auto stopped = [&cancelled] { return cancelled && cancelled(); };
  static std::mutex starting;
  const std::lock_guard lock(starting);
  if (stopped()) return platform::CancelledFailure();
  if (DefaultGatewayAnswers()) return platform::Done{};
  const auto failed = [](std::string sentence) {
    return platform::MakeFailure(platform::FailureKind::kGatewayStart, std::move(sentence));
  };
  const std::string lead = "本机网关无法启动：";
  if (!program) return failed(lead + "找不到网关程序 shengxia-gateway（它应与本程序一起安装）。");
  // The execute permission is checked before forking, so a missing file and a file that may not be
  // run each get their own sentence.
  if (::access(program->c_str(), X_OK) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return failed(lead + "找不到网关程序 " + program->string() + "。");
    }
    return failed(lead + "网关程序 " + program->string() + " 存在，但无法运行（" +
                  std::strerror(error) + "，请检查它的执行权限）。");
  }
  const HostPort where = DefaultHostPort();
  const std::string listen = where.host + ":" + where.port;
  if (const platform::Outcome started = StartDetached(*program, listen); !started) {
    return failed(lead + "无法运行 " + program->string() + "（" + started.failure().message +
                  "）。");
  }
  const auto give_up = std::chrono::steady_clock::now() + kGatewayStartLimit;
  // Each loop probes, then checks for cancellation, then sleeps 50 ms, which allows about 100
  // probes within the 5-second limit.
  while (std::chrono::steady_clock::now() < give_up) {
    if (DefaultGatewayAnswers()) return platform::Done{};
    if (stopped()) return platform::CancelledFailure();
    std::this_thread::sleep_for(kPollInterval);
  }
  return failed(lead + program->string() + " 在 " + std::to_string(kGatewayStartLimit.count()) +
                " 秒内没有在 " + listen + " 上应答。");
}

platform::Outcome GatewayStartAttempt::Ensure(const std::optional<std::filesystem::path>& program,
                                              const std::function<bool()>& cancelled) {
  const std::lock_guard lock(mutex_);
  // A stored failure is returned without another attempt.
  if (failure_) return *failure_;
  platform::Outcome started = EnsureLocalGateway(program, cancelled);
  // A cancellation is not stored, so the next call of the run tries again.
  if (!started && started.failure().kind != platform::FailureKind::kCancelled) {
    failure_ = started.failure();
  }
  return started;
}

}  // namespace shengxia::synthesis
