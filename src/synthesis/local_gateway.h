#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// Whether `gateway` (as info.json holds it) means the built-in default.
bool IsDefaultGateway(std::string_view gateway);

// The gateway executable that belongs to the program in `executable_folder`
// (the folder of the running executable): in a build tree where the build
// put it, in the install's libexec folder when installed; never looked up
// in PATH. nullopt when there is none.
std::optional<std::filesystem::path> FindGatewayProgram(
    const std::filesystem::path& executable_folder);

// Whether something accepts connections on the built-in default address.
bool DefaultGatewayAnswers();

// Makes sure something answers on the built-in default address, starting
// `program` there when nothing does and waiting up to kGatewayStartLimit.
// nullopt when it answers; else one Chinese sentence (UTF-8) saying that
// the local gateway could not be started and why. Concurrent calls start
// at most one gateway.
std::optional<std::string> EnsureLocalGateway(
    const std::optional<std::filesystem::path>& program);

}  // namespace shengxia::synthesis
