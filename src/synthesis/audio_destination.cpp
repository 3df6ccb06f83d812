/*
 * Provides two destinations for joined audio. Each holds a platform::AtomicFile in an optional
 * member, filled by Created. FileDestination creates that file beside the target and commits it
 * under the target's name; StreamDestination creates it in a temporary folder, copies it onto the
 * stream and discards it. Begin must come before Complete, and Complete without it fails with
 * kWrite.
 */
#include "synthesis/audio_destination.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <utility>

#include "platform/files/locations.h"
#include "synthesis/write_failure.h"

namespace shengxia::synthesis {
namespace {

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  // A bare file name has no parent path; "." puts its temporary file in the working directory,
  // where that name points.
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

platform::Result<platform::AtomicFile*> Created(std::optional<platform::AtomicFile>& slot,
                                                const std::filesystem::path& folder,
                                                platform::FileAccess access,
                                                std::string_view where) {
  // An empty folder also becomes "."; errno is taken right after a failed Create, and the returned
  // pointer stays valid while the slot holds the file.
  slot = platform::AtomicFile::Create(folder.empty() ? std::filesystem::path(".") : folder, access);
  if (!slot) return WriteFailure(where, errno);
  return &*slot;
}

}  // namespace

FileDestination::FileDestination(std::filesystem::path path, platform::FileAccess access)
    : path_(std::move(path)), access_(access) {}

platform::Result<platform::AtomicFile*> FileDestination::Begin() {
  return Created(file_, FolderOf(path_), access_, path_.string());
}

platform::Result<std::filesystem::path> FileDestination::Complete() {
  // Without a Begin, or when Commit fails, the failure carries whatever errno holds at that
  // moment.
  if (!file_ || !file_->Commit(path_)) return WriteFailure(path_.string(), errno);
  return path_;
}

platform::Failure FileDestination::WriteFailed(int error) const {
  return WriteFailure(path_.string(), error);
}

StreamDestination::StreamDestination(std::FILE* stream, std::string name,
                                     std::filesystem::path temporary_folder)
    : stream_(stream), name_(std::move(name)), temporary_folder_(std::move(temporary_folder)) {}

platform::Result<platform::AtomicFile*> StreamDestination::Begin() {
  return Created(file_, temporary_folder_, platform::FileAccess::kOwnerOnly,
                 "临时文件夹 " + temporary_folder_.string());
}

platform::Result<std::filesystem::path> StreamDestination::Complete() {
  // Complete without Begin involves no failed system call, so no error number is given.
  if (!file_) return WriteFailure(name_, 0);
  const platform::Outcome copied = CopyFileToStream(file_->temporary_path(), stream_, name_);
  // The temporary file is discarded whether or not the copy worked, so a failed copy leaves
  // nothing behind either.
  file_->Discard();
  if (!copied) return copied.failure();
  return std::filesystem::path();
}

platform::Failure StreamDestination::WriteFailed(int error) const {
  return WriteFailure("临时文件夹 " + temporary_folder_.string(), error);
}

platform::Outcome CopyFileToStream(const std::filesystem::path& path, std::FILE* stream,
                                   std::string_view name) {
  std::ifstream joined(path, std::ios::binary);
  const auto unreadable = [&] {
    return platform::MakeFailure(platform::FailureKind::kWrite, "无法读回临时文件 " + path.string(),
                                 path.string());
  };
  if (!joined) return unreadable();
  std::array<char, 64 * 1024> chunk{};
  // At end of file, read sets failbit with a short gcount, so the last partial chunk is still
  // written before the loop stops; bad() then tells a real read error from the normal end.
  while (joined) {
    joined.read(chunk.data(), chunk.size());
    const auto count = static_cast<std::size_t>(joined.gcount());
    if (count > 0 && std::fwrite(chunk.data(), 1, count, stream) != count) {
      return WriteFailure(name, errno);
    }
  }
  if (joined.bad()) return unreadable();
  // Flushing makes buffered bytes reach the stream before success is reported.
  if (std::fflush(stream) != 0) return WriteFailure(name, errno);
  return platform::Done{};
}

}  // namespace shengxia::synthesis
