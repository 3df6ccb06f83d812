#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_join.h"
#include "platform/failure.h"
#include "platform/files/atomic_file.h"

// Where the audio of a run goes. The run joins its audio in the file Begin
// makes; once it is complete, Complete puts it where it belongs. A run
// that fails discards that file, so nothing is left. One run, one thread.
namespace shengxia::synthesis {

class AudioDestination {
 public:
  virtual ~AudioDestination() = default;

  // The empty file to join the audio in; kWrite when it cannot be made.
  virtual platform::Result<platform::AtomicFile*> Begin() = 0;
  // Told, once the audio is complete and before Complete, how long it plays
  // and where each segment plays in it, for what goes with the audio (its
  // subtitles). A failure ends the run as failed. Nothing by default.
  virtual platform::Outcome Placed(const std::vector<audio::AudioSpan>& segments,
                                   double seconds) {
    (void)segments;
    (void)seconds;
    return platform::Done{};
  }
  // Puts the complete audio where it belongs. The path of the file it is
  // in, empty for a stream; kWrite when that failed (nothing is left then).
  virtual platform::Result<std::filesystem::path> Complete() = 0;
  // The failure for a write into Begin's file that failed with the
  // system's error number `error` (0 when not known).
  virtual platform::Failure WriteFailed(int error) const = 0;
};

// A file at `path`, replaced atomically: the audio is joined in a
// temporary file in the same folder and renamed over `path` at the end.
class FileDestination : public AudioDestination {
 public:
  explicit FileDestination(std::filesystem::path path,
                           platform::FileAccess access = platform::FileAccess::kShared);
  platform::Result<platform::AtomicFile*> Begin() override;
  platform::Result<std::filesystem::path> Complete() override;
  platform::Failure WriteFailed(int error) const override;

 private:
  std::filesystem::path path_;
  platform::FileAccess access_;
  std::optional<platform::AtomicFile> file_;
};

// A stream (standard output, a device), called `name` in the sentences: the
// audio is joined in a temporary file in `temporary_folder` first (a WAV
// header needs the whole length), then copied onto the stream, which is
// flushed, not closed.
class StreamDestination : public AudioDestination {
 public:
  StreamDestination(std::FILE* stream, std::string name, std::filesystem::path temporary_folder);
  platform::Result<platform::AtomicFile*> Begin() override;
  platform::Result<std::filesystem::path> Complete() override;
  platform::Failure WriteFailed(int error) const override;

 private:
  std::FILE* stream_;
  std::string name_;
  std::filesystem::path temporary_folder_;
  std::optional<platform::AtomicFile> file_;
};

// Copies the file at `path` onto `stream` and flushes it; the failure names
// the stream by `name`.
platform::Outcome CopyFileToStream(const std::filesystem::path& path, std::FILE* stream,
                                   std::string_view name);

}  // namespace shengxia::synthesis
