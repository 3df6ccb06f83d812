#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Where the program's files live, and the crossing between program texts
// (code page 936) and file-system paths (UTF-8 on this platform).
// All functions are thread-safe.
namespace shengxia::platform {

// The folder that holds the running executable, without a trailing
// separator. Empty when it cannot be determined.
std::filesystem::path RunDirectory();

// The system's temporary directory ($TMPDIR, else /tmp), always ending with
// "/". Empty when there is none, so that a name joined to it stays relative.
std::filesystem::path TempDirectory();

// A program text (code page 936) as a path, and back. Characters of the
// path that have no code page 936 form come back as "?".
std::filesystem::path PathFromText(std::string_view text);
std::string TextFromPath(const std::filesystem::path& path);

}  // namespace shengxia::platform
