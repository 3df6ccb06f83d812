#pragma once

#include <filesystem>

// Folder tests and creation. Thread-safe; they never throw.
namespace shengxia::platform {

// True only when `path` names an existing directory (a symbolic link to one
// counts). A missing path, a plain file or an unreadable path is false.
bool DirectoryExists(const std::filesystem::path& path);

// Creates every missing directory along `path`, the whole chain. True when
// the directory exists afterwards, false when a step failed (for example
// because a plain file stands where a folder should be).
bool EnsureDirectory(const std::filesystem::path& path);

// Creates `path` (and missing parents) when it does not exist, the last
// folder readable and writable by its owner only (mode 0700), for files
// that hold secrets. True when it exists afterwards.
bool EnsurePrivateDirectory(const std::filesystem::path& path);

}  // namespace shengxia::platform
