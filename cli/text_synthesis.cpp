/*
 * Synthesizes one text into a file, a device or a stream: it splits the text into segments and
 * hands them to synthesis::SynthesizeRun together with an AudioDestination. Every destination
 * creates its temporaries through TemporaryFiles, so the stop handler can remove them. The file
 * destination renames its temporary over the link-resolved target, and the stream destination
 * joins the audio in the temporary directory before copying it out. The subtitled destination
 * wraps the file destination to add a caption file. SynthesizeToFile chooses the route by the
 * path's file type, and sends devices and FIFOs through SynthesizeToStream on a freshly opened
 * descriptor.
 */
#include "cli/text_synthesis.h"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/files/locations.h"
#include "platform/files/write_target.h"
#include "synthesis/subtitled_destination.h"
#include "synthesis/write_failure.h"

namespace shengxia::cli {
namespace {

namespace fs = std::filesystem;

// A bare name such as "out.wav" has no parent, so its temporary goes in ".", keeping the rename
// within one folder.
fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// A file replaced atomically through a temporary that the program's stop
// signals know of.
class ListedFileDestination : public synthesis::AudioDestination {
 public:
  ListedFileDestination(fs::path target, std::string where, TemporaryFiles& temporaries)
      : target_(std::move(target)), where_(std::move(where)), temporaries_(temporaries) {}

  platform::Result<platform::AtomicFile*> Begin() override {
    std::optional<TemporaryFile> created = temporaries_.Create(FolderOf(target_));
    // On refusal, the failure names `where` with the errno that Create left.
    if (!created) return WriteFailed(errno);
    // Held in a member so that the temporary outlives Begin; destroying this destination without a
    // successful Complete removes it through TemporaryFile's destructor.
    temporary_.emplace(std::move(*created));
    return &temporary_->file();
  }
  platform::Result<fs::path> Complete() override {
    // No temporary means Begin never succeeded; a false Commit covers both a failed rename and a
    // stopping program, and in either case the target is untouched.
    if (!temporary_ || !temporary_->Commit(target_)) return WriteFailed(errno);
    // The resolved target; SynthesizeToFile then reports the path the user gave instead.
    return target_;
  }
  platform::Failure WriteFailed(int error) const override {
    return synthesis::WriteFailure(where_, error);
  }

 private:
  fs::path target_;
  std::string where_;
  TemporaryFiles& temporaries_;
  std::optional<TemporaryFile> temporary_;
};

// A stream, the audio joined first in a listed temporary of the temporary
// directory.
class ListedStreamDestination : public synthesis::AudioDestination {
 public:
  ListedStreamDestination(std::FILE* out, std::string name, TemporaryFiles& temporaries)
      : out_(out), name_(std::move(name)), temporaries_(temporaries) {
    const fs::path temp = platform::TempDirectory();
    // An empty temporary directory falls back to the working folder.
    folder_ = temp.empty() ? fs::path(".") : temp;
  }

  platform::Result<platform::AtomicFile*> Begin() override {
    std::optional<TemporaryFile> created = temporaries_.Create(folder_);
    if (!created) return WriteFailed(errno);
    temporary_.emplace(std::move(*created));
    return &temporary_->file();
  }
  platform::Result<fs::path> Complete() override {
    // Complete without Begin: error 0 lets the sentence name the usual causes.
    if (!temporary_) return synthesis::WriteFailure(name_, 0);
    const platform::Outcome copied =
        synthesis::CopyFileToStream(temporary_->file().temporary_path(), out_, name_);
    // Discarded whether or not the copy succeeded, so the temporary never outlives Complete.
    temporary_->Discard();
    if (!copied) return copied.failure();
    // An empty path, since stream output leaves no file to name.
    return fs::path();
  }
  platform::Failure WriteFailed(int error) const override {
    // Failures name the temporary folder rather than the stream, because Begin writes there.
    return synthesis::WriteFailure("临时文件夹 " + folder_.string(), error);
  }

 private:
  std::FILE* out_;
  std::string name_;
  fs::path folder_;
  TemporaryFiles& temporaries_;
  std::optional<TemporaryFile> temporary_;
};

// The subtitles of a file destination, written as a listed temporary.
class ListedSubtitledDestination : public synthesis::SubtitledDestination {
 public:
  ListedSubtitledDestination(synthesis::AudioDestination& audio,
                             const std::vector<synthesis::Segment>& segments,
                             synthesis::SubtitleFormat format, TemporaryFiles& temporaries)
      : SubtitledDestination(audio, segments, format), temporaries_(temporaries) {}

 protected:
  platform::AtomicFile* CreateSubtitleFile(const fs::path& folder) override {
    // Returns null when TemporaryFiles refuses: the folder rejected the file or DeleteAll has run.
    std::optional<TemporaryFile> created = temporaries_.Create(folder);
    if (!created) return nullptr;
    temporary_.emplace(std::move(*created));
    return &temporary_->file();
  }
  bool CommitSubtitleFile(const fs::path& path) override {
    return temporary_ && temporary_->Commit(path);
  }
  // Resetting the optional runs TemporaryFile's destructor, which removes and unlists the subtitle
  // temporary.
  void DiscardSubtitleFile() override { temporary_.reset(); }

 private:
  TemporaryFiles& temporaries_;
  std::optional<TemporaryFile> temporary_;
};

platform::Result<std::vector<synthesis::Segment>> SegmentsOf(std::string_view text,
                                                             const TextRequest& request) {
  // Cues are computed only when subtitles were asked for; the lexicon pointer may be null.
  return synthesis::ScriptSegments(
      text, request.voice,
      {.cues = request.subtitles.has_value(),
       .cue_limit = request.cue_limit,
       .roles = request.roles,
       .lexicon = request.lexicon.get()});
}

TextOutcome Run(const std::vector<synthesis::Segment>& segments, const TextRequest& request,
                synthesis::AudioDestination& destination,
                const synthesis::PieceProgress& progress) {
  synthesis::RunSettings settings;
  settings.request = request.parameters;
  settings.connection = request.connection;
  settings.in_flight = request.in_flight;
  // The pool is a shared pointer, so every text of a run, a batch's lines included, reuses the
  // same request objects.
  settings.pool = request.pool;
  return synthesis::SynthesizeRun(segments, settings, destination, progress);
}

// Writes into the existing non-regular file at `path` (a device, a FIFO).
TextOutcome SynthesizeToDevice(std::string_view text, const TextRequest& request,
                               const fs::path& path, TemporaryFiles& temporaries,
                               const synthesis::PieceProgress& progress) {
  // No O_CREAT or O_TRUNC: the file exists and is no regular one.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return synthesis::WriteFailure(path.string(), errno);
  std::FILE* out = ::fdopen(descriptor, "wb");
  if (out == nullptr) {
    // errno is saved before close can overwrite it.
    const int error = errno;
    ::close(descriptor);
    return synthesis::WriteFailure(path.string(), error);
  }
  // The stream route flushes `out` but never closes it, so the fclose below also closes the
  // descriptor that fdopen took over.
  TextOutcome outcome =
      SynthesizeToStream(text, request, out, path.string(), temporaries, progress);
  // The closing may report a late write error.
  if (std::fclose(out) != 0 && outcome) return synthesis::WriteFailure(path.string(), errno);
  // A failed close replaces only a successful outcome; an earlier failure is returned unchanged.
  return outcome;
}

}  // namespace

TextOutcome SynthesizeToFile(std::string_view text, const TextRequest& request,
                             const fs::path& path, TemporaryFiles& temporaries,
                             const synthesis::PieceProgress& progress) {
  const std::string where = path.string();
  std::error_code error;
  // With an error_code, a missing path yields a not-found status instead of a throw, so it is
  // neither folder nor device and goes on to be created as a regular file.
  const fs::file_status status = fs::status(path, error);  // through any links
  if (fs::is_directory(status)) return synthesis::WriteFailure(where, EISDIR);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // Subtitles need a file renamed beside the audio, which a device or FIFO cannot have, so this
    // is refused as input before any request.
    if (request.subtitles) {
      return platform::MakeFailure(platform::FailureKind::kInput,
                                   where + " 不是普通文件，无法在它旁边写出字幕", where);
    }
    return SynthesizeToDevice(text, request, path, temporaries, progress);
  }
  // Following the link chain here puts the temporary in the final file's folder, so the rename
  // replaces that file and leaves the links in place.
  const std::optional<fs::path> target = platform::WriteTarget(path);
  if (!target) {
    return platform::MakeFailure(platform::FailureKind::kWrite,
                                 "无法写入 " + where + "：符号链接无法读取或构成了循环", where);
  }
  // Segmenting comes after the path checks, so a bad path fails first; a segmenting failure, such
  // as pause marks only, returns before any request.
  const platform::Result<std::vector<synthesis::Segment>> segments = SegmentsOf(text, request);
  if (!segments) return segments.failure();
  ListedFileDestination audio(*target, where, temporaries);
  std::optional<ListedSubtitledDestination> subtitled;
  // The subtitled destination keeps references to `audio` and the segments, both of which live
  // until Run returns.
  if (request.subtitles) subtitled.emplace(audio, *segments, *request.subtitles, temporaries);
  synthesis::AudioDestination& destination =
      subtitled ? static_cast<synthesis::AudioDestination&>(*subtitled) : audio;
  TextOutcome outcome = Run(*segments, request, destination, progress);
  // The file is named as the user named it, not by the end of its links.
  if (outcome) outcome->file = path;
  return outcome;
}

TextOutcome SynthesizeToStream(std::string_view text, const TextRequest& request, std::FILE* out,
                               std::string_view name, TemporaryFiles& temporaries,
                               const synthesis::PieceProgress& progress) {
  const platform::Result<std::vector<synthesis::Segment>> segments = SegmentsOf(text, request);
  if (!segments) return segments.failure();
  // This route has no subtitle destination, so requested subtitles produce no file here.
  ListedStreamDestination destination(out, std::string(name), temporaries);
  return Run(*segments, request, destination, progress);
}

}  // namespace shengxia::cli
