#include "platform/files/whole_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/atomic_file.h"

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

}  // namespace

bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> contents,
                    FileAccess access) {
  std::optional<AtomicFile> file = AtomicFile::Create(path.parent_path(), access);
  // On failure the temporary goes with `file`.
  return file && file->Append(contents) && file->Commit(path);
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
