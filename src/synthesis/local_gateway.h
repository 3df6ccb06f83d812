#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

// The local gateway on demand: when requests go to the built-in default
// address and nothing answers there, the program starts the gateway that
// was built or installed with it, detached, ending itself after a while
// without requests. Shared by the window and the command line.
// Thread-safe.
namespace shengxia::synthesis {

// The gateway's idle limit when the program starts it.
inline constexpr std::chrono::seconds kStartedGatewayIdleLimit{600};
// How long a started gateway has to answer.
inline constexpr std::chrono::seconds kGatewayStartLimit{5};
// The requests a started gateway lets wait: room for the most a command
// line run sends at once (16) and a window's runs beside it.
inline constexpr std::size_t kStartedGatewayQueue = 64;

// Whether `gateway` (as info.json holds it) means the built-in default.
bool IsDefaultGateway(std::string_view gateway);

// The gateway executable that belongs to the program in `executable_folder`
// (the folder of the running executable): in a build tree where the build
// put it, in the install's libexec folder when installed; never looked up
// in PATH. A file found there counts even when it may not be run (starting
// it then says why). nullopt when there is none.
std::optional<std::filesystem::path> FindGatewayProgram(
    const std::filesystem::path& executable_folder);

// Whether something accepts connections on the built-in default address.
bool DefaultGatewayAnswers();

// Makes sure something answers on the built-in default address, starting
// `program` there when nothing does and waiting up to kGatewayStartLimit.
// The failure (kGatewayStart) says in one Chinese sentence that the local
// gateway could not be started and why. Concurrent calls start at most one
// gateway. `cancelled`, when given, is asked while the gateway is waited
// for: once it says true, the wait ends with kCancelled.
platform::Outcome EnsureLocalGateway(const std::optional<std::filesystem::path>& program,
                                     const std::function<bool()>& cancelled = {});

// One run's attempt at making the local gateway answer, shared by the
// run's requests: once starting it failed, the later requests of the run
// get the same sentence at once rather than waiting for it again.
// Thread-safe.
class GatewayStartAttempt {
 public:
  // EnsureLocalGateway, or this run's earlier failure. A cancelled wait is
  // not kept: it is the run's end, not the gateway's.
  platform::Outcome Ensure(const std::optional<std::filesystem::path>& program,
                           const std::function<bool()>& cancelled = {});

 private:
  std::mutex mutex_;
  std::optional<platform::Failure> failure_;
};

}  // namespace shengxia::synthesis
