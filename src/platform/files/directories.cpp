/*
 * Folder checks and creation through the error_code forms of std::filesystem, so no call throws;
 * each creating function reports success by checking afterwards that the folder exists.
 */
#include "platform/files/directories.h"

#include <sys/stat.h>

#include <system_error>

namespace shengxia::platform {

bool DirectoryExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool EnsureDirectory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return !error && DirectoryExists(path);
}

bool EnsurePrivateDirectory(const std::filesystem::path& path) {
  if (DirectoryExists(path)) return true;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // A folder that already exists when mkdir runs, however it got there, still counts as success.
  return ::mkdir(path.c_str(), 0700) == 0 || DirectoryExists(path);
}

}  // namespace shengxia::platform
