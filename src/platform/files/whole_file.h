#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/bytes.h"

// Reading and writing a file as a whole. Thread-safe; they never throw.
namespace shengxia::platform {

// Creates the file at `path`, or replaces it, with exactly `contents`.
// The bytes go to a temporary file in the same folder, are flushed to disk
// and the temporary is renamed over `path`: a crash leaves either the old
// file or the complete new one, never a half-written file under `path`.
// An empty `contents` gives an empty file. Returns false when the folder is
// missing or refuses the file, `path` is a directory, or a write fails; the
// temporary is removed then and an existing file is untouched.
bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> contents);

// The whole content of the file at `path`; nullopt when it cannot be opened
// or read (a directory included).
std::optional<Bytes> ReadWholeFile(const std::filesystem::path& path);

}  // namespace shengxia::platform
