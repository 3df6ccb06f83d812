#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "platform/files/atomic_file.h"

// The temporary files the runs are writing, so that an interrupted program
// can remove them before it ends. A temporary is listed from the moment it
// exists on disk until it is renamed or removed, and the listing, the
// creation, the rename and the removal happen under one lock, so that the
// cleanup never runs between a file's creation and its listing, or between
// its rename and its unlisting. Thread-safe.
namespace shengxia::cli {

class TemporaryFiles;

// A temporary file that its TemporaryFiles knows of while it exists.
// Removed when the object goes unless committed. One writer.
class TemporaryFile {
 public:
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  platform::AtomicFile& file() { return file_; }
  // Renames the file to `path` (in its folder; an existing file there is
  // replaced). False when that failed or the program is stopping; the
  // temporary is removed then and `path` is untouched.
  bool Commit(const std::filesystem::path& path);
  // Removes the temporary now.
  void Discard();

 private:
  friend class TemporaryFiles;
  TemporaryFile(TemporaryFiles& list, platform::AtomicFile file);

  TemporaryFiles* list_;  // nullptr once moved from, committed or discarded
  platform::AtomicFile file_;
};

class TemporaryFiles {
 public:
  // A new, empty temporary file in `folder`, listed; nullopt when the
  // folder refuses it or DeleteAll has run (the program is ending).
  std::optional<TemporaryFile> Create(const std::filesystem::path& folder);
  // Deletes every listed file and refuses new ones and renames from then
  // on.
  void DeleteAll();

 private:
  friend class TemporaryFile;
  bool Commit(platform::AtomicFile& file, const std::filesystem::path& path);
  void Discard(platform::AtomicFile& file);

  std::mutex mutex_;
  std::set<std::filesystem::path> paths_;
  bool stopping_ = false;
};

}  // namespace shengxia::cli
