#include "platform/files/write_target.h"

#include <system_error>

namespace shengxia::platform {
namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMostLinks = 40;

}  // namespace

std::optional<std::filesystem::path> WriteTarget(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(current, error);
    if (!std::filesystem::is_symlink(status)) return current;
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error || target.empty()) return std::nullopt;
    // Not normalized: ".." after a linked folder must go where the system
    // takes it, not where the text suggests.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return std::nullopt;
}

}  // namespace shengxia::platform
