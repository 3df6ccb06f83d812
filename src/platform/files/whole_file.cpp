#include "platform/files/whole_file.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shengxia::platform {
namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes now; false when the close reported an error (a late write error).
  bool Close() {
    if (fd_ < 0) {
      return true;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    contents = contents.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// A name in `folder` that no other writer, in this process or another,
// picks at the same time; created exclusively by the caller.
std::filesystem::path TemporarySibling(const std::filesystem::path& folder, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  std::string name = ".shengxia-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt) + ".tmp";
  return folder.empty() ? std::filesystem::path(name) : folder / name;
}

}  // namespace

bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> contents,
                    FileAccess access) {
  const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : 0666;
  const std::filesystem::path folder = path.parent_path();
  constexpr unsigned kAttempts = 16;
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    const std::filesystem::path temporary = TemporarySibling(folder, attempt);
    UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file.valid()) {
      if (errno == EEXIST) {
        continue;
      }
      return false;
    }
    const bool stored = WriteAll(file.get(), contents) && ::fsync(file.get()) == 0 &&
                        file.Close() && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!stored) {
      ::unlink(temporary.c_str());
    }
    return stored;
  }
  return false;
}

std::optional<Bytes> ReadWholeFile(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    return std::nullopt;
  }
  Bytes contents;
  struct stat info {};
  if (::fstat(file.get(), &info) == 0 && info.st_size > 0) {
    contents.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (count == 0) {
      return contents;
    }
    contents.insert(contents.end(), buffer, buffer + count);
  }
}

}  // namespace shengxia::platform
