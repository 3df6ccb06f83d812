#include "platform/files/directories.h"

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

}  // namespace shengxia::platform
