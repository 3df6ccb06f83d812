#include "cli/temporary_files.h"

#include <unistd.h>

namespace shengxia::cli {

void TemporaryFiles::Add(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  paths_.insert(path);
}

void TemporaryFiles::Remove(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  paths_.erase(path);
}

void TemporaryFiles::DeleteAll() {
  const std::lock_guard lock(mutex_);
  for (const std::filesystem::path& path : paths_) ::unlink(path.c_str());
  paths_.clear();
}

}  // namespace shengxia::cli
