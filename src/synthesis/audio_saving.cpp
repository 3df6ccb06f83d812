/*
 * Decides where synthesized audio is stored and stores it, either by writing a whole answer body
 * at once or by committing an AtomicFile into which a long text's pieces were joined. Generated
 * audio goes to run directory/format/name.format. Its name is read from the name box at store time
 * and is replaced by MakeDefaultFileName when it is blank. Test-play audio goes to temp_directory
 * followed by a default name. StoreGenerated gives the whole-body and commit variants one
 * naming-then-reporting path, so both report success and write failure alike. The destination
 * classes split a run into Begin, which creates the temporary in the target folder, and Complete,
 * which commits it under its final name; Complete fails when Begin made no file.
 */
#include "synthesis/audio_saving.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/files/directories.h"
#include "platform/files/locations.h"
#include "platform/files/whole_file.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/failure_log.h"
#include "synthesis/output_naming.h"
#include "synthesis/write_failure.h"

namespace shengxia::synthesis {
namespace {

// Joins by plain concatenation: a typed name that starts with "/" stays
// inside the folder instead of replacing the path, as operator/ would.
std::filesystem::path Join(const std::filesystem::path& folder, std::string_view utf8_name) {
  std::filesystem::path joined = folder;
  joined += "/";
  // Example: folder "run/wav" and typed name "/a" give "run/wav//a", where `folder / "/a"` would
  // have given "/a".
  joined += std::filesystem::path(utf8_name);
  return joined;
}

std::string FileNameFor(std::string typed_name, std::string_view format,
                        const platform::Clock& clock) {
  // std::all_of is true for an empty string too, so an empty box also gets the default name; " a "
  // is kept as is and becomes " a .wav".
  const bool only_spaces = std::all_of(typed_name.begin(), typed_name.end(),
                                       [](char c) { return c == ' '; });
  std::string name = only_spaces ? MakeDefaultFileName(clock) : std::move(typed_name);
  name += '.';
  name += format;
  return name;
}

std::filesystem::path GeneratedPath(const std::filesystem::path& run_directory,
                                    std::string typed_name, std::string_view format,
                                    const platform::Clock& clock) {
  return Join(GeneratedAudioFolder(run_directory, format),
              FileNameFor(std::move(typed_name), format, clock));
}

std::filesystem::path TestPlayPath(std::string_view format,
                                   const std::filesystem::path& temp_directory,
                                   const platform::Clock& clock) {
  // Plain concatenation, not operator/, so `temp_directory` must already end with "/" ("tmp/"
  // gives "tmp/<default>.mp3"); an empty one leaves a bare file name, relative to the current
  // directory.
  std::filesystem::path path = temp_directory;
  path += platform::PathFromText(MakeDefaultFileName(clock) + "." + std::string(format));
  return path;
}

// Names the generated file (reading the name box now), stores it with
// `store` and reports the outcome.
template <typename Store>
std::optional<std::filesystem::path> StoreGenerated(std::string_view format,
                                                    const GenerateOutput& output, Store store) {
  // GeneratedFilePath calls read_file_name here, so the name used is the box's text at store time,
  // and the format folder is created as a side effect.
  const std::filesystem::path path = GeneratedFilePath(format, output);
  // `store` returns false when the write or commit failed; the path is still named in the log line
  // ReportWriteFailure writes.
  if (!store(path)) {
    ReportWriteFailure(path, output.notices);
    return std::nullopt;
  }
  ReportGenerated(path, format, output);
  return path;
}

}  // namespace

std::filesystem::path GeneratedFilePath(std::string_view format, const GenerateOutput& output) {
  // The clock is only consulted when the typed name is blank, giving a default name as of this
  // call.
  return GeneratedPath(output.run_directory, output.read_file_name(), format, output.clock);
}

void ReportGenerated(const std::filesystem::path& path, std::string_view format,
                     const GenerateOutput& output,
                     const std::optional<std::filesystem::path>& subtitles) {
  std::string message = "生成成功.已保存到 " +
                        FolderShown(path, format, output.name_folder_in_full) + " 目录下" +
                        path.filename().string() + "文件";
  // Only the subtitle file's name is added, not its folder, since it is saved beside the audio.
  if (subtitles) message.append("和").append(subtitles->filename().string()).append("文件");
  output.notices.ShowStandard(message, "成功", message_style::kPlain);
}

std::string FolderShown(const std::filesystem::path& path, std::string_view format,
                        bool in_full) {
  // Example: path "run/wav/a.wav" gives "run/wav" in full, else just "wav".
  return in_full ? path.parent_path().string() : std::string(format);
}

std::filesystem::path GeneratedAudioFolder(const std::filesystem::path& run_directory,
                                           std::string_view format) {
  const std::filesystem::path folder = Join(run_directory, format);
  if (!platform::DirectoryExists(folder)) {
    platform::EnsureDirectory(folder);  // a failure shows up as the write's failure
  }
  return folder;
}

void ReportWriteFailure(const std::filesystem::path& path, NoticeSink& notices) {
  // The log line carries the full path, while the user sees only the short timed box without it.
  LogFailure("生成", path.string(), "写入文件失败");
  notices.ShowTimed("写入文件失败", "错误", message_style::kError);
}

std::optional<std::filesystem::path> SaveGeneratedAudio(std::span<const std::uint8_t> body,
                                                        std::string_view format,
                                                        const GenerateOutput& output) {
  // The span is captured by value as a view; the bytes it points to must outlive this call, which
  // stores synchronously.
  return StoreGenerated(format, output, [body](const std::filesystem::path& path) {
    return platform::WriteWholeFile(path, body);
  });
}

std::optional<std::filesystem::path> CommitGeneratedAudio(platform::AtomicFile& file,
                                                          std::string_view format,
                                                          const GenerateOutput& output) {
  // Commit moves the joined temporary under `path`; on failure the temporary is removed, per the
  // header.
  return StoreGenerated(format, output,
                        [&file](const std::filesystem::path& path) { return file.Commit(path); });
}

std::optional<std::filesystem::path> SaveTestPlayAudio(std::span<const std::uint8_t> body,
                                                       std::string_view format,
                                                       const std::filesystem::path& temp_directory,
                                                       const platform::Clock& clock) {
  // No notice or log is made here; a failure is only the nullopt the caller gets.
  const std::filesystem::path path = TestPlayPath(format, temp_directory, clock);
  if (!platform::WriteWholeFile(path, body)) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::filesystem::path> CommitTestPlayAudio(platform::AtomicFile& file,
                                                         std::string_view format,
                                                         const std::filesystem::path& temp_directory,
                                                         const platform::Clock& clock) {
  const std::filesystem::path path = TestPlayPath(format, temp_directory, clock);
  if (!file.Commit(path)) {
    return std::nullopt;
  }
  return path;
}

GeneratedAudioDestination::GeneratedAudioDestination(std::string format,
                                                     std::filesystem::path run_directory,
                                                     std::string file_name,
                                                     const platform::Clock& clock)
    : format_(std::move(format)), run_directory_(std::move(run_directory)),
      file_name_(std::move(file_name)), clock_(clock) {}

platform::Result<platform::AtomicFile*> GeneratedAudioDestination::Begin() {
  // folder_ is kept so WriteFailed can name the folder the temporary was meant for; it stays empty
  // until Begin runs.
  folder_ = GeneratedAudioFolder(run_directory_, format_);
  file_ = platform::AtomicFile::Create(folder_);
  // An empty result from Create leaves the cause in errno, which WriteFailed turns into a Failure
  // naming the folder.
  if (!file_) return WriteFailed(errno);
  // The pointer refers into file_, so it is valid only while this destination lives and until
  // Begin runs again.
  return &*file_;
}

platform::Result<std::filesystem::path> GeneratedAudioDestination::Complete() {
  // The name is derived at completion, so a blank file_name_ gets a default name stamped with the
  // completion time, and the folder is ensured once more.
  const std::filesystem::path path = GeneratedPath(run_directory_, file_name_, format_, clock_);
  // Without a file from Begin, or when the commit fails, the failure names the intended final path
  // with the current errno.
  if (!file_ || !file_->Commit(path)) return WriteFailure(path.string(), errno);
  return path;
}

platform::Failure GeneratedAudioDestination::WriteFailed(int error) const {
  return WriteFailure(folder_.string(), error);
}

TestPlayDestination::TestPlayDestination(std::string format, std::filesystem::path temp_directory,
                                         const platform::Clock& clock)
    : format_(std::move(format)), temp_directory_(std::move(temp_directory)), clock_(clock) {}

platform::Result<platform::AtomicFile*> TestPlayDestination::Begin() {
  // Create is given "." for an empty temp directory, matching the bare relative name TestPlayPath
  // gives that case.
  file_ = platform::AtomicFile::Create(temp_directory_.empty() ? std::filesystem::path(".")
                                                               : temp_directory_);
  if (!file_) return WriteFailed(errno);
  return &*file_;
}

platform::Result<std::filesystem::path> TestPlayDestination::Complete() {
  std::optional<std::filesystem::path> path;
  // When Begin made no file, `path` stays empty and the failure below names the temp directory,
  // not a file.
  if (file_) path = CommitTestPlayAudio(*file_, format_, temp_directory_, clock_);
  if (!path) return WriteFailed(errno);
  return *path;
}

platform::Failure TestPlayDestination::WriteFailed(int error) const {
  return WriteFailure(temp_directory_.string(), error);
}

}  // namespace shengxia::synthesis
