#include "platform/files/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shengxia::platform {
namespace {

// The temporary's name: hidden, recognisable, unique through mkostemps's
// six random characters.
constexpr char kTemporaryPattern[] = ".shengxia-XXXXXX.tmp";
constexpr int kTemporarySuffixLength = 4;  // ".tmp"

// Writes all of `bytes` at `offset`, retrying interrupted and short writes.
bool WriteAllAt(int descriptor, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t written =
        ::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      return false;  // no progress: the device is full or refuses more
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The process's file mode creation mask. Read from /proc, which leaves it
// alone; where that is not available it is set and put back at once, which
// other threads creating files in that instant could notice.
mode_t CurrentUmask() {
  const std::unique_ptr<std::FILE, FileCloser> status(std::fopen("/proc/self/status", "re"));
  char line[256];
  while (status && std::fgets(line, sizeof line, status.get()) != nullptr) {
    if (std::string_view(line).starts_with("Umask:")) {
      char* end = nullptr;
      const long mask = std::strtol(line + 6, &end, 8);
      if (end != line + 6 && mask >= 0) {
        return static_cast<mode_t>(mask) & 0777;
      }
      break;
    }
  }
  static std::mutex swapping;
  const std::lock_guard lock(swapping);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

mode_t ModeFor(FileAccess access) {
  return access == FileAccess::kOwnerOnly ? 0600 : (0666 & ~CurrentUmask());
}

// Makes a finished rename survive a crash; a failure here only weakens
// that, the file itself is complete.
void SyncFolder(const std::filesystem::path& folder) {
  const int descriptor =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    ::fsync(descriptor);
    ::close(descriptor);
  }
}

}  // namespace

std::optional<AtomicFile> AtomicFile::Create(const std::filesystem::path& folder,
                                             FileAccess access) {
  std::string pattern =
      folder.empty() ? std::string(kTemporaryPattern) : (folder / kTemporaryPattern).native();
  // Created readable and writable by the owner alone; Commit gives the
  // final permissions.
  const int descriptor = ::mkostemps(pattern.data(), kTemporarySuffixLength, O_CLOEXEC);
  if (descriptor < 0) {
    return std::nullopt;
  }
  return AtomicFile(descriptor, std::filesystem::path(std::move(pattern)), access);
}

AtomicFile::AtomicFile(int descriptor, std::filesystem::path temporary, FileAccess access)
    : descriptor_(descriptor), temporary_(std::move(temporary)), access_(access) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      temporary_(std::move(other.temporary_)),
      access_(other.access_),
      size_(std::exchange(other.size_, 0)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    descriptor_ = std::exchange(other.descriptor_, -1);
    temporary_ = std::move(other.temporary_);
    access_ = other.access_;
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

AtomicFile::~AtomicFile() { Discard(); }

// A failed write removes the temporary at once: whatever it holds is no
// longer what the caller wrote, and a later Commit must not publish it.
bool AtomicFile::Append(std::span<const std::uint8_t> bytes) {
  if (descriptor_ < 0) {
    return false;
  }
  if (!WriteAllAt(descriptor_, bytes, size_)) {
    Discard();
    return false;
  }
  size_ += bytes.size();
  return true;
}

bool AtomicFile::Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (descriptor_ < 0 || offset > size_ || bytes.size() > size_ - offset) {
    return false;
  }
  if (!WriteAllAt(descriptor_, bytes, offset)) {
    Discard();
    return false;
  }
  return true;
}

bool AtomicFile::Commit(const std::filesystem::path& path) {
  if (descriptor_ < 0) {
    return false;
  }
  const bool stored = ::fchmod(descriptor_, ModeFor(access_)) == 0 && ::fsync(descriptor_) == 0;
  // close() may report a late write error, so its result counts too.
  const bool closed = ::close(std::exchange(descriptor_, -1)) == 0;
  if (!stored || !closed || ::rename(temporary_.c_str(), path.c_str()) != 0) {
    ::unlink(temporary_.c_str());
    return false;
  }
  SyncFolder(path.parent_path());
  return true;
}

void AtomicFile::Discard() {
  if (descriptor_ < 0) {
    return;
  }
  ::close(std::exchange(descriptor_, -1));
  ::unlink(temporary_.c_str());
}

}  // namespace shengxia::platform
