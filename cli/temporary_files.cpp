/*
 * Keeps, under one mutex, the set of temporary paths that live TemporaryFile handles own, so that
 * DeleteAll can unlink them from another thread. Each handle forwards Commit and Discard to its
 * list and nulls its pointer, so a file is settled at most once and the destructor discards only
 * what was left. After DeleteAll sets stopping_, Create and Commit refuse under that same lock.
 */
#include "cli/temporary_files.h"

#include <utility>

#include <unistd.h>

namespace shengxia::cli {

TemporaryFile::TemporaryFile(TemporaryFiles& list, platform::AtomicFile file)
    : list_(&list), file_(std::move(file)) {}

// The moved-from object gets a null list_, so its destructor neither discards nor unlists the file
// the new object now owns.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : list_(std::exchange(other.list_, nullptr)), file_(std::move(other.file_)) {}

TemporaryFile::~TemporaryFile() { Discard(); }

bool TemporaryFile::Commit(const std::filesystem::path& path) {
  if (list_ == nullptr) return false;
  // Clearing list_ first makes a later Discard or the destructor a no-op, whether or not the
  // commit worked.
  return std::exchange(list_, nullptr)->Commit(file_, path);
}

void TemporaryFile::Discard() {
  if (list_ != nullptr) std::exchange(list_, nullptr)->Discard(file_);
}

std::optional<TemporaryFile> TemporaryFiles::Create(const std::filesystem::path& folder) {
  const std::lock_guard lock(mutex_);
  if (stopping_) return std::nullopt;
  std::optional<platform::AtomicFile> file = platform::AtomicFile::Create(folder);
  if (!file) return std::nullopt;
  paths_.insert(file->temporary_path());
  return TemporaryFile(*this, std::move(*file));
}

// The file is flushed to disk under the lock too: the rename and the
// unlisting must be one step for DeleteAll.
bool TemporaryFiles::Commit(platform::AtomicFile& file, const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  if (stopping_) {
    file.Discard();
    return false;
  }
  const bool committed = file.Commit(path);
  paths_.erase(file.temporary_path());
  return committed;
}

void TemporaryFiles::Discard(platform::AtomicFile& file) {
  const std::lock_guard lock(mutex_);
  file.Discard();
  paths_.erase(file.temporary_path());
}

void TemporaryFiles::DeleteAll() {
  const std::lock_guard lock(mutex_);
  stopping_ = true;
  for (const std::filesystem::path& path : paths_) ::unlink(path.c_str());
  paths_.clear();
}

}  // namespace shengxia::cli
