#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

// What tests look at to tell whether a file was left alone or replaced, and
// what a folder holds.
namespace shengxia::testing {

// What tells a replaced file from the one that was there: a rewrite is a new
// file renamed into place, so its inode differs even when its bytes do not.
struct FileIdentity {
  ino_t inode = 0;
  std::int64_t modified_ns = 0;
  mode_t mode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file (or link) at `path`; nullopt when there is none.
inline std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_ino,
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                          info.st_mtim.tv_nsec,
                      info.st_mode};
}

// The names of the entries of `folder`; empty when it cannot be read.
inline std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace shengxia::testing
