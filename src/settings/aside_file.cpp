/*
 * Picks and takes ".bad" names for files that must be kept out of the way. Both functions walk the
 * same sequence of candidate names. MoveAside uses renameat2 with RENAME_NOREPLACE, so a name
 * created between the existence check and the rename is never overwritten; it just moves on to the
 * next candidate.
 */
#include "settings/aside_file.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace shengxia::settings {
namespace {

namespace fs = std::filesystem;

// The candidates are ".bad" plus ".bad.1" through ".bad.999".
constexpr int kAsideNames = 1000;

// "<path>.bad", "<path>.bad.1", "<path>.bad.2"...
fs::path AsideName(const fs::path& path, int attempt) {
  fs::path aside = path;
  aside += attempt == 0 ? ".bad" : ".bad." + std::to_string(attempt);
  return aside;
}

}  // namespace

fs::path FirstFreeAsideName(const fs::path& path) {
  std::error_code error;
  for (int attempt = 0; attempt < kAsideNames; ++attempt) {
    fs::path aside = AsideName(path, attempt);
    // symlink_status does not follow links, so a dangling link still takes its name. A status
    // error reads as not existing.
    if (!fs::exists(fs::symlink_status(aside, error))) return aside;
  }
  return {};
}

std::optional<fs::path> MoveAside(const fs::path& path) {
  std::error_code error;
  // Nothing at `path` is success with an empty path, not a failure.
  if (!fs::exists(fs::symlink_status(path, error))) return fs::path();
  for (int attempt = 0; attempt < kAsideNames; ++attempt) {
    const fs::path aside = AsideName(path, attempt);
    if (fs::exists(fs::symlink_status(aside, error))) continue;
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return aside;
    }
    // EEXIST means the name appeared meanwhile, so the next one is tried. Any other error gives
    // up.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace shengxia::settings
