#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/bytes.h"

// Reading and writing a file as a whole. Thread-safe; they never throw.
namespace shengxia::platform {

// Who may read a file that WriteWholeFile writes.
enum class FileAccess {
  kShared,     // the usual permissions (read-write for all, less the umask)
  kOwnerOnly,  // readable and writable by its owner alone, for secrets
};

// Creates the file at `path`, or replaces it, with exactly `contents`.
// The bytes go to a temporary file in the same folder, are flushed to disk
// and the temporary is renamed over `path`: a crash leaves either the old
// file or the complete new one, never a half-written file under `path`.
// An empty `contents` gives an empty file. The file gets the permissions of
// `access` even when it replaces one with others. Returns false when the
// folder is missing or refuses the file, `path` is a directory, or a write
// fails; the temporary is removed then and an existing file is untouched.
bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> contents,
                    FileAccess access = FileAccess::kShared);

// The whole content of the file at `path`; nullopt when it cannot be opened
// or read (a directory included).
std::optional<Bytes> ReadWholeFile(const std::filesystem::path& path);

// What ReadSmallFile found.
enum class SmallFileStatus {
  kRead,        // `bytes` holds the whole file
  kMissing,     // nothing at the path (or a link to nothing)
  kNotRegular,  // a folder, a FIFO, a device, a socket: not read at all
  kTooLarge,    // larger than the limit: not read
  kUnreadable,  // it could not be opened or read
};

struct SmallFile {
  SmallFileStatus status = SmallFileStatus::kMissing;
  Bytes bytes;
};

// Reads a settings or data file of at most `max_bytes`, following links.
// Only a regular file is read: opening never blocks (a FIFO) and reading
// never runs on without end (a link to /dev/zero), whatever the path
// holds.
SmallFile ReadSmallFile(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace shengxia::platform
