#include "gateway/service/synthesis_worker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "gateway/service/worker_protocol.h"

namespace shengxia::gateway {
namespace {

// How long a worker that closed its socket or refused to start is given to
// end by itself (sanitizer builds check for leaks at exit).
constexpr std::chrono::milliseconds kEndingGrace{2000};
constexpr std::chrono::milliseconds kReapPoll{5};

// "exit status 1", "signal 11 (Segmentation fault)".
std::string EndingOf(int status) {
  if (WIFSIGNALED(status)) {
    const int signal_number = WTERMSIG(status);
    const char* name = strsignal(signal_number);
    return "signal " + std::to_string(signal_number) +
           (name != nullptr ? " (" + std::string(name) + ")" : std::string());
  }
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

}  // namespace

SynthesisWorker::SynthesisWorker(std::string program, std::vector<std::string> arguments,
                                 std::chrono::milliseconds time_limit, Report report)
    : program_(std::move(program)),
      arguments_(std::move(arguments)),
      time_limit_(time_limit),
      report_(std::move(report)) {}

SynthesisWorker::~SynthesisWorker() { End({}); }

bool SynthesisWorker::Start() {
  if (socket_) return true;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  UniqueFd ours(ends[0]);
  UniqueFd theirs(ends[1]);
  // Everything the child needs is made before the fork: between fork and
  // exec it may only make async-signal-safe calls.
  std::vector<std::string> arguments = arguments_;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  {
    const std::lock_guard lock(mutex_);
    if (abandoned_) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = theirs.get();
      if (fd == STDIN_FILENO) {
        ::fcntl(fd, F_SETFD, 0);
      } else {
        ::dup2(fd, STDIN_FILENO);
      }
      // The worker goes with the gateway, however the gateway ends.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::execv(program_.c_str(), argv.data());
      ::_exit(127);
    }
    if (pid_ < 0) {
      pid_ = -1;
      return false;
    }
  }
  theirs.Reset();
  socket_ = std::move(ours);
  const Deadline deadline = std::chrono::steady_clock::now() + time_limit_;
  const std::optional<char> greeting = ReadWorkerGreeting(socket_.get(), deadline);
  if (greeting == kWorkerReady) return true;
  if (greeting == kWorkerEngineFailed) {
    End("synthesis worker: the speech engine could not start", kEndingGrace);
    return false;
  }
  // A worker that went before greeting is ending by itself; one that is
  // still silent at the time limit, or says something else, is stopped.
  const bool gone = !greeting && std::chrono::steady_clock::now() < deadline;
  End("synthesis worker did not start", gone ? kEndingGrace : std::chrono::milliseconds{});
  return false;
}

std::optional<std::string> SynthesisWorker::Synthesize(const TtsRequest& request) {
  if (!Start()) return std::nullopt;
  if (!WriteAll(socket_.get(), EncodeWorkerRequest(request))) {
    End("synthesis worker ended", kEndingGrace);
    return std::nullopt;
  }
  WorkerReply reply =
      ReadWorkerReply(socket_.get(), std::chrono::steady_clock::now() + time_limit_);
  switch (reply.outcome) {
    case WorkerReply::Outcome::kAudio:
      return std::move(reply.audio);
    case WorkerReply::Outcome::kFailed:
      return std::nullopt;
    case WorkerReply::Outcome::kTimedOut:
      End("synthesis took longer than " + std::to_string(time_limit_.count()) +
          " ms; its worker was stopped");
      return std::nullopt;
    case WorkerReply::Outcome::kBroken:
      break;
  }
  End("synthesis worker ended", kEndingGrace);
  return std::nullopt;
}

void SynthesisWorker::Abandon() {
  const std::lock_guard lock(mutex_);
  abandoned_ = true;
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

void SynthesisWorker::End(std::string_view reason, std::chrono::milliseconds grace) {
  socket_.Reset();
  const auto give_up = std::chrono::steady_clock::now() + grace;
  int status = 0;
  bool abandoned = false;
  // The process is reaped under the lock, so that Abandon never signals an
  // id that is free again; the waiting between tries is not, so that
  // Abandon never waits for it.
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (pid_ <= 0) return;
      abandoned = abandoned_;
      pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
      if (reaped == 0 && std::chrono::steady_clock::now() >= give_up) {
        ::kill(pid_, SIGKILL);
        while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
      }
      if (reaped != 0) {
        pid_ = -1;
        break;
      }
    }
    std::this_thread::sleep_for(kReapPoll);
  }
  if (!reason.empty() && report_ && !abandoned) {
    report_(std::string(reason) + " (" + EndingOf(status) + ")");
  }
}

}  // namespace shengxia::gateway
