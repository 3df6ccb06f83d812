#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/files/atomic_file.h"
#include "synthesis/audio_destination.h"
#include "synthesis/segment.h"
#include "synthesis/subtitles.h"

namespace shengxia::synthesis {

// An audio file's destination with its subtitles beside it: the audio goes
// to `audio`, and the subtitles of `segments` (one cue each, as the run
// places them) to a file of the same name with the subtitle format's
// extension ("out.wav" → "out.srt"). Both are written as temporaries in
// the audio's folder and put under their names only at the end, so a run
// that fails leaves neither. One run, one thread.
class SubtitledDestination : public AudioDestination {
 public:
  // `audio` and `segments` must outlive this.
  SubtitledDestination(AudioDestination& audio, const std::vector<Segment>& segments,
                       SubtitleFormat format);

  platform::Result<platform::AtomicFile*> Begin() override;
  platform::Outcome Placed(const std::vector<audio::AudioSpan>& segments,
                           double seconds) override;
  platform::Result<std::filesystem::path> Complete() override;
  platform::Failure WriteFailed(int error) const override;

  // Where the subtitles went, once Complete succeeded.
  const std::filesystem::path& subtitle_path() const { return subtitle_path_; }

 protected:
  // The subtitles' temporary file: made empty in `folder` (null when the
  // folder refuses it), renamed to `path` (false when that failed; it is
  // gone then), or removed. A front end that lists its temporaries (to
  // remove them when stopped) keeps this one on its list too.
  virtual platform::AtomicFile* CreateSubtitleFile(const std::filesystem::path& folder);
  virtual bool CommitSubtitleFile(const std::filesystem::path& path);
  virtual void DiscardSubtitleFile();

 private:
  AudioDestination& audio_;
  const std::vector<Segment>& segments_;
  SubtitleFormat format_;
  std::filesystem::path folder_;
  std::optional<platform::AtomicFile> subtitles_;
  bool written_ = false;
  std::filesystem::path subtitle_path_;
};

}  // namespace shengxia::synthesis
