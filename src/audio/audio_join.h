#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "audio/audio_format.h"
#include "platform/failure.h"
#include "platform/files/atomic_file.h"

// Joining the audio of a run's pieces, in order, into one file written as
// the pieces come, with silence where asked, keeping count of where each
// piece plays. Not thread-safe: one joiner per run.
namespace shengxia::audio {

// Where a piece plays in the joined audio, in seconds. Counted in samples
// (WAV, PCM) or MPEG frames (MP3), so it is exact to the sample or frame.
struct AudioSpan {
  double start = 0;
  double seconds = 0;

  friend bool operator==(const AudioSpan&, const AudioSpan&) = default;
};

class AudioJoiner {
 public:
  // Writes into `file`, which must outlive the joiner and be empty.
  // `pcm_sample_rate` is the rate of PCM pieces, whose bytes do not say it.
  AudioJoiner(AudioFormat format, int pcm_sample_rate, platform::AtomicFile& file);

  // Appends the audio of piece `number` (1-based; pieces come in order):
  //   WAV: the first piece's format and one RIFF header for the whole file
  //        (sizes filled in by Finish), then every piece's sample data; a
  //        piece whose channels, sample rate or bits differ from the first
  //        one's, or that is not PCM WAV, fails;
  //   PCM: the bytes as they are;
  //   MP3: the piece's MPEG audio frames, without its ID3v2 and ID3v1 tags
  //        and its Xing/Info/VBRI header frame; a piece of another MPEG
  //        version, layer or sample rate than the first fails.
  // Silence asked for before the first piece is written ahead of it. The
  // piece's place in the joined audio, or the failure: kAudio naming the
  // piece and what is wrong with it, kWrite when the file refused it.
  platform::Result<AudioSpan> Append(std::size_t number, std::span<const std::uint8_t> audio);

  // Appends `seconds` of silence (rounded to whole samples, or to whole MP3
  // frames of the pieces' stream). Before the first WAV or MP3 piece the
  // format is not known yet: the silence waits for it. kWrite when the file
  // refused it.
  platform::Outcome AppendSilence(double seconds);

  // Completes the file (WAV: the RIFF and data sizes; silence still waiting
  // is written for PCM and dropped where no piece said the format). A WAV
  // file without any piece fails (kAudio), as nothing said what its header
  // should be.
  platform::Outcome Finish();

  // How long the joined audio plays so far.
  double seconds() const;

 private:
  struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t block_align = 0;
  };
  // The stream the MP3 pieces share, and the frame of silence for it.
  struct Mp3Stream {
    std::array<std::uint8_t, 4> header{};
    int sample_rate = 0;
    int samples_per_frame = 0;
    std::size_t silent_frame_bytes = 0;
  };

  platform::Result<std::uint64_t> AppendWav(std::size_t number,
                                            std::span<const std::uint8_t> audio);
  platform::Result<std::uint64_t> AppendMp3(std::size_t number,
                                            std::span<const std::uint8_t> audio);
  platform::Result<std::uint64_t> AppendPcm(std::span<const std::uint8_t> audio);
  // Writes `seconds` of silence in the known format; its length in samples.
  platform::Result<std::uint64_t> WriteSilence(double seconds);
  // The pieces' sample rate, once known; 0 before.
  int sample_rate() const;
  platform::Outcome Write(std::span<const std::uint8_t> bytes);
  platform::Outcome Rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  AudioFormat format_;
  int pcm_sample_rate_;
  platform::AtomicFile& file_;
  std::optional<WavFormat> wav_format_;  // the first WAV piece's
  std::uint64_t wav_data_bytes_ = 0;
  std::optional<Mp3Stream> mp3_stream_;  // the first MP3 piece's
  std::uint64_t samples_ = 0;            // written so far, per channel
  double pending_silence_ = 0;           // seconds asked for before the format was known
};

}  // namespace shengxia::audio
