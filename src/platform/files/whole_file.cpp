#include "platform/files/whole_file.h"

#include <cerrno>
#include <limits>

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

enum class ReadOutcome { kRead, kTooLarge, kFailed };

// Appends what is left to read of `fd` to `contents`, as long as it holds
// at most `max_bytes` in all.
ReadOutcome ReadToEnd(int fd, Bytes& contents, std::size_t max_bytes) {
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return ReadOutcome::kFailed;
    }
    if (count == 0) {
      return ReadOutcome::kRead;
    }
    if (static_cast<std::size_t>(count) > max_bytes - contents.size()) {
      return ReadOutcome::kTooLarge;
    }
    contents.insert(contents.end(), buffer, buffer + count);
  }
}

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
  if (ReadToEnd(file.get(), contents, std::numeric_limits<std::size_t>::max()) !=
      ReadOutcome::kRead) {
    return std::nullopt;
  }
  return contents;
}

SmallFile ReadSmallFile(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer. It changes nothing for a regular file.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    return {errno == ENOENT ? SmallFileStatus::kMissing : SmallFileStatus::kUnreadable, {}};
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return {SmallFileStatus::kUnreadable, {}};
  }
  if (!S_ISREG(info.st_mode)) {
    return {SmallFileStatus::kNotRegular, {}};
  }
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    return {SmallFileStatus::kTooLarge, {}};
  }
  SmallFile result{SmallFileStatus::kRead, {}};
  result.bytes.reserve(static_cast<std::size_t>(info.st_size));
  // The file may grow while it is read.
  switch (ReadToEnd(file.get(), result.bytes, max_bytes)) {
    case ReadOutcome::kRead:
      return result;
    case ReadOutcome::kTooLarge:
      return {SmallFileStatus::kTooLarge, {}};
    case ReadOutcome::kFailed:
      break;
  }
  return {SmallFileStatus::kUnreadable, {}};
}

}  // namespace shengxia::platform
