#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/atomic_file.h"

// Joining the audio of a long text's pieces, in text order, into one file
// written as the pieces come. Not thread-safe: one joiner per run.
namespace shengxia::synthesis {

enum class AudioFormat { kWav, kMp3, kPcm };

// "wav", "mp3" or "pcm" (the lower-case names the requests carry); nullopt
// for anything else.
std::optional<AudioFormat> AudioFormatNamed(std::string_view name);

class AudioJoiner {
 public:
  // Writes into `file`, which must outlive the joiner and be empty.
  AudioJoiner(AudioFormat format, platform::AtomicFile& file);

  // Appends the audio of piece `number` (1-based; pieces come in order):
  //   WAV: the first piece's format and one RIFF header for the whole file
  //        (sizes filled in by Finish), then every piece's sample data; a
  //        piece whose channels, sample rate or bits differ from the first
  //        one's, or that is not WAV, fails;
  //   PCM: the bytes as they are;
  //   MP3: the piece's MPEG audio frames, without its ID3v2 and ID3v1 tags
  //        and its Xing/Info/VBRI header frame.
  // nullopt on success, else one Chinese sentence (UTF-8) naming the piece
  // and what is wrong with it, or that the file could not be written.
  std::optional<std::string> Append(std::size_t number, std::span<const std::uint8_t> audio);

  // Completes the file (WAV: the RIFF and data sizes). nullopt on success,
  // else the sentence.
  std::optional<std::string> Finish();

  // Whether a refusal came from the file, which could not be written (a
  // full disk), rather than from the audio.
  bool write_failed() const { return write_failed_; }

 private:
  struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t block_align = 0;
  };

  std::optional<std::string> AppendWav(std::size_t number, std::span<const std::uint8_t> audio);
  std::optional<std::string> AppendMp3(std::size_t number, std::span<const std::uint8_t> audio);
  // Appends to or overwrites the file; false (noted) when that failed.
  bool Write(std::span<const std::uint8_t> bytes);
  bool Rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  AudioFormat format_;
  platform::AtomicFile& file_;
  std::optional<WavFormat> wav_format_;  // the first WAV piece's
  std::uint64_t wav_data_bytes_ = 0;
  bool write_failed_ = false;
};

// How long the audio in `bytes` plays: WAV from its header and data size,
// PCM (16-bit mono samples) from its size at `pcm_sample_rate`, MP3 by
// walking its frames. nullopt when the bytes cannot be read as that format.
std::optional<double> AudioSeconds(AudioFormat format, std::span<const std::uint8_t> bytes,
                                   int pcm_sample_rate);

}  // namespace shengxia::synthesis
