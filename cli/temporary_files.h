#pragma once

#include <filesystem>
#include <mutex>
#include <set>

// The temporary files the runs are writing, so that an interrupted program
// can remove them before it ends. Thread-safe.
namespace shengxia::cli {

class TemporaryFiles {
 public:
  void Add(const std::filesystem::path& path);
  void Remove(const std::filesystem::path& path);
  // Deletes every file still listed.
  void DeleteAll();

 private:
  std::mutex mutex_;
  std::set<std::filesystem::path> paths_;
};

}  // namespace shengxia::cli
