#pragma once

#include <filesystem>
#include <optional>

// Where a write that replaces a file must land. Thread-safe; never throws.
namespace shengxia::platform {

// The path a write of `path` must replace so that a symbolic link there
// stays a link: `path` itself unless it is a symbolic link, else the end of
// its chain of links, a relative target being taken from the folder of the
// link that names it. The end need not exist (a dangling link: the write
// creates its target). nullopt for a link that cannot be read, or a chain
// longer than the kernel would follow (a loop).
std::optional<std::filesystem::path> WriteTarget(const std::filesystem::path& path);

}  // namespace shengxia::platform
