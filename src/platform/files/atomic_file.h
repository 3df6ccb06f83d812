#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/files/whole_file.h"

// A file written piece by piece through a temporary file in the folder it
// will live in, and moved under its final name only once complete, so that
// a crash or a failure never leaves a half-written file under that name.
// Not thread-safe: one writer. Never throws.
namespace shengxia::platform {

class AtomicFile {
 public:
  // A new, empty temporary file in `folder`; nullopt when the folder is
  // missing or refuses it.
  static std::optional<AtomicFile> Create(const std::filesystem::path& folder,
                                          FileAccess access = FileAccess::kShared);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary unless it was committed.
  ~AtomicFile();

  // Appends `bytes`. False when the write failed (the file is then no good:
  // discard it).
  bool Append(std::span<const std::uint8_t> bytes);
  // Overwrites bytes already written, from `offset` (a header whose sizes
  // are known only at the end). False when that range was not written yet
  // or the write failed.
  bool Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Bytes appended so far.
  std::uint64_t size() const { return size_; }
  // The temporary file's path, for reading it back before committing.
  const std::filesystem::path& temporary_path() const { return temporary_; }

  // Flushes the file to disk and renames it to `path`, which must be in the
  // same folder (an existing file there is replaced). False when that
  // failed; the temporary is removed then and `path` is untouched.
  bool Commit(const std::filesystem::path& path);
  // Removes the temporary now.
  void Discard();

 private:
  AtomicFile(int descriptor, std::filesystem::path temporary, FileAccess access);

  int descriptor_ = -1;
  std::filesystem::path temporary_;
  FileAccess access_ = FileAccess::kShared;
  std::uint64_t size_ = 0;
};

}  // namespace shengxia::platform
