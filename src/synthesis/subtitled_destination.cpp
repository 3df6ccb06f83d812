/*
 * Wraps an audio destination so that a run also writes a subtitle file beside its audio. Begin
 * passes through to the inner destination and remembers the folder of the audio temporary. Placed,
 * once the inner destination accepts the segment places, writes the whole subtitle text into a
 * temporary in that folder. Complete commits the audio first, then renames the subtitles to the
 * audio path with the format's extension; if that fails, it removes the committed audio and fails
 * too.
 */
#include "synthesis/subtitled_destination.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/bytes.h"
#include "synthesis/write_failure.h"

namespace shengxia::synthesis {

SubtitledDestination::SubtitledDestination(AudioDestination& audio,
                                           const std::vector<Segment>& segments,
                                           SubtitleFormat format)
    : audio_(audio), segments_(segments), format_(format) {}

platform::Result<platform::AtomicFile*> SubtitledDestination::Begin() {
  platform::Result<platform::AtomicFile*> file = audio_.Begin();
  // Placed creates the subtitle temporary in this folder, so it relies on a successful Begin
  // before it.
  if (file) folder_ = (*file)->temporary_path().parent_path();
  return file;
}

platform::Outcome SubtitledDestination::Placed(const std::vector<audio::AudioSpan>& segments,
                                               double seconds) {
  if (platform::Outcome placed = audio_.Placed(segments, seconds); !placed) return placed;
  const std::string text = SubtitleFileText(CuesOf(segments_, segments), format_, seconds);
  platform::AtomicFile* file = CreateSubtitleFile(folder_);
  if (file == nullptr) return WriteFailure(folder_.string(), errno);
  if (!file->Append(platform::AsBytes(text))) {
    // errno is read before the discard, because the discard's own file calls could overwrite it.
    const int error = errno;
    DiscardSubtitleFile();
    return WriteFailure(folder_.string(), error);
  }
  written_ = true;
  return platform::Done{};
}

platform::Result<std::filesystem::path> SubtitledDestination::Complete() {
  platform::Result<std::filesystem::path> audio = audio_.Complete();
  if (!audio) {
    DiscardSubtitleFile();
    return audio;
  }
  std::filesystem::path path = *audio;
  path.replace_extension(SubtitleFormatName(format_));
  // written_ stays false when Placed never got as far as writing the subtitles. The run then fails
  // here as well, rather than leaving the audio behind alone.
  if (!written_ || !CommitSubtitleFile(path)) {
    const int error = errno;
    // Audio without the subtitles asked for is a failed run: nothing is left.
    std::error_code ignored;
    std::filesystem::remove(*audio, ignored);
    return WriteFailure(path.string(), error);
  }
  subtitle_path_ = std::move(path);
  return audio;
}

platform::Failure SubtitledDestination::WriteFailed(int error) const {
  return audio_.WriteFailed(error);
}

platform::AtomicFile* SubtitledDestination::CreateSubtitleFile(const std::filesystem::path& folder) {
  subtitles_ = platform::AtomicFile::Create(folder);
  return subtitles_ ? &*subtitles_ : nullptr;
}

bool SubtitledDestination::CommitSubtitleFile(const std::filesystem::path& path) {
  return subtitles_ && subtitles_->Commit(path);
}

void SubtitledDestination::DiscardSubtitleFile() { subtitles_.reset(); }

}  // namespace shengxia::synthesis
