/*
 * Joins synthesized pieces of one format into a single file, checking that each piece matches the
 * first and counting samples so that every piece's start and length in the joined audio are known.
 * Append sends each piece to a per-format appender that returns the piece's sample count.
 * AppendSilence writes silence at once, or holds it in pending_silence_ while no sample rate is
 * known; the first WAV or MP3 piece then writes it out ahead of its own audio. Finish must come
 * last: for WAV it pads odd-sized data and rewrites the placeholder header with the real sizes.
 */
#include "audio/audio_join.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mp3_frames.h"
#include "audio/wav_header.h"

namespace shengxia::audio {
namespace {

using platform::Failure;
using platform::FailureKind;

// The most sample data one WAV file holds: its RIFF size (36 bytes of
// header after the size field, the data and a pad byte) is 32 bits.
constexpr std::uint64_t kMaxWavDataBytes =
    std::numeric_limits<std::uint32_t>::max() - (kCanonicalWavHeaderSize - 8) - 1;

// Silence is written in blocks of at most this many bytes.
constexpr std::size_t kSilenceBlock = 64 * 1024;

// With number 3 and rest "不是有效的 WAV 音频", the sentence is "第 3 段不是有效的 WAV 音频".
Failure PieceFailure(std::size_t number, std::string_view rest) {
  std::string sentence = "第 ";
  sentence.append(std::to_string(number)).append(" 段").append(rest);
  return platform::MakeFailure(FailureKind::kAudio, std::move(sentence));
}

// "单声道 16000 Hz 16 位"; the block size only when it is not the usual one
// for the channels and bits, since then it is what tells two formats apart.
std::string Describe(std::uint16_t channels, std::uint32_t sample_rate, std::uint16_t bits,
                     std::uint16_t block_align) {
  std::string text;
  if (channels == 1) {
    text = "单声道";
  } else if (channels == 2) {
    text = "立体声";
  } else {
    text.append(std::to_string(channels)).append(" 声道");
  }
  text.append(" ").append(std::to_string(sample_rate)).append(" Hz ");
  text.append(std::to_string(bits)).append(" 位");
  // The usual block is channels times bits rounded up to whole bytes: stereo 16-bit expects 2 * 2
  // = 4, so a block of 6 adds "（每块 6 字节）".
  if (block_align != channels * ((bits + 7) / 8)) {
    text.append("（每块 ").append(std::to_string(block_align)).append(" 字节）");
  }
  return text;
}

std::uint64_t SamplesIn(double seconds, int sample_rate) {
  // The negated comparison also turns NaN into zero samples. Otherwise the count rounds to
  // nearest: 0.5 s at 16000 Hz is 8000 samples.
  if (!(seconds > 0) || sample_rate <= 0) return 0;
  return static_cast<std::uint64_t>(std::llround(seconds * sample_rate));
}

}  // namespace

AudioJoiner::AudioJoiner(AudioFormat format, int pcm_sample_rate, platform::AtomicFile& file)
    : format_(format), pcm_sample_rate_(pcm_sample_rate), file_(file) {}

int AudioJoiner::sample_rate() const {
  switch (format_) {
    case AudioFormat::kWav:
      // Zero until the first WAV piece has set the format, and zero is what makes AppendSilence
      // hold silence back.
      return wav_format_ ? static_cast<int>(wav_format_->sample_rate) : 0;
    case AudioFormat::kMp3:
      return mp3_stream_ ? mp3_stream_->sample_rate : 0;
    case AudioFormat::kPcm:
      return pcm_sample_rate_;
  }
  return 0;
}

double AudioJoiner::seconds() const {
  const int rate = sample_rate();
  // Counted samples over the rate; 0.0 while the rate is unknown.
  return rate > 0 ? static_cast<double>(samples_) / rate : 0.0;
}

platform::Result<AudioSpan> AudioJoiner::Append(std::size_t number,
                                                std::span<const std::uint8_t> audio) {
  // PCM also serves as the fallback for a value outside the enumeration.
  platform::Result<std::uint64_t> samples = [&]() -> platform::Result<std::uint64_t> {
    switch (format_) {
      case AudioFormat::kWav:
        return AppendWav(number, audio);
      case AudioFormat::kMp3:
        return AppendMp3(number, audio);
      case AudioFormat::kPcm:
        break;
    }
    return AppendPcm(audio);
  }();
  if (!samples) return std::move(samples).failure();
  const int rate = sample_rate();
  // With no rate yet the piece's samples are not counted, so the next piece still starts at zero.
  if (rate <= 0) return AudioSpan{};  // nothing that plays yet (a lone MP3 header frame)
  // The start is taken before this piece is counted: after 32000 samples at 16000 Hz, an
  // 8000-sample piece spans 2.0 s to 2.5 s.
  const AudioSpan span{.start = static_cast<double>(samples_) / rate,
                       .seconds = static_cast<double>(*samples) / rate};
  samples_ += *samples;
  return span;
}

platform::Outcome AudioJoiner::AppendSilence(double seconds) {
  if (sample_rate() == 0) {
    // Without a rate, silence cannot be sized in samples, so it is accumulated; several calls add
    // up.
    pending_silence_ += seconds;
    return platform::Done{};
  }
  platform::Result<std::uint64_t> written = WriteSilence(seconds);
  if (!written) return std::move(written).failure();
  samples_ += *written;
  return platform::Done{};
}

platform::Result<std::uint64_t> AudioJoiner::AppendPcm(std::span<const std::uint8_t> audio) {
  // The field is cleared before the write so the waiting silence is written only once, ahead of
  // this piece.
  if (pending_silence_ > 0) {
    const double waiting = pending_silence_;
    pending_silence_ = 0;
    if (platform::Outcome silence = AppendSilence(waiting); !silence) {
      return std::move(silence).failure();
    }
  }
  if (platform::Outcome written = Write(audio); !written) return std::move(written).failure();
  // Two bytes per sample; an odd trailing byte is written but not counted.
  return audio.size() / 2;
}

platform::Result<std::uint64_t> AudioJoiner::AppendWav(std::size_t number,
                                                       std::span<const std::uint8_t> audio) {
  const std::optional<WavAudio> wav = ReadWav(audio);
  if (!wav) {
    return PieceFailure(number, "不是有效的 WAV 音频");
  }
  // The joined file has the canonical PCM header, which describes no other
  // encoding fully.
  if (wav->format.tag != kWavFormatPcm) {
    return PieceFailure(number, "的 WAV 音频不是 PCM 编码，无法拼接");
  }
  const WavFormat format{.channels = wav->format.channels,
                         .sample_rate = wav->format.sample_rate,
                         .bits = wav->format.bits,
                         .block_align = wav->format.block_align};
  if (!wav_format_) {
    // The sizes are not known yet: "to the end of the file" until Finish.
    const auto header = CanonicalWavHeader(wav->format, std::numeric_limits<std::uint64_t>::max());
    // The header goes first with placeholder sizes, and Finish later overwrites it at offset 0.
    // The format is recorded only after this write succeeds.
    if (platform::Outcome written = Write(header); !written) return std::move(written).failure();
    wav_format_ = format;
    // Silence held back for want of a rate goes right after the header, before this piece's data.
    if (pending_silence_ > 0) {
      const double waiting = pending_silence_;
      pending_silence_ = 0;
      if (platform::Outcome silence = AppendSilence(waiting); !silence) {
        return std::move(silence).failure();
      }
    }
  } else if (format.channels != wav_format_->channels ||
             format.sample_rate != wav_format_->sample_rate || format.bits != wav_format_->bits ||
             format.block_align != wav_format_->block_align) {
    // One header describes the whole file, so every later piece must match the first in channels,
    // rate, bits and block size; the message shows both formats.
    std::string difference = "的音频格式与第 1 段不同（";
    difference
        .append(Describe(format.channels, format.sample_rate, format.bits, format.block_align))
        .append("，第 1 段为 ")
        .append(Describe(wav_format_->channels, wav_format_->sample_rate, wav_format_->bits,
                         wav_format_->block_align))
        .append("）");
    return PieceFailure(number, difference);
  }
  // Written as a subtraction so the sum cannot overflow; wav_data_bytes_ stays within the limit,
  // so the right side does not wrap.
  if (wav->data.size() > kMaxWavDataBytes - wav_data_bytes_) {
    return PieceFailure(number, "使音频超过 WAV 文件 4 GB 的上限");
  }
  if (platform::Outcome written = Write(wav->data); !written) return std::move(written).failure();
  wav_data_bytes_ += wav->data.size();
  // Sample frames rather than bytes: 4000 bytes of stereo 16-bit audio (block 4) are 1000 frames.
  return wav->data.size() / format.block_align;
}

platform::Result<std::uint64_t> AudioJoiner::AppendMp3(std::size_t number,
                                                       std::span<const std::uint8_t> audio) {
  const Mp3Walk walk = WalkMp3(audio);
  // Bytes in which the walk finds no frame fail with the piece's number.
  if (!walk.has_frames()) {
    return PieceFailure(number, "不是有效的 MP3 音频");
  }
  if (!walk.audio.empty()) {
    // The first audio frame's four header bytes describe the stream; only the first piece with
    // audio frames fixes it.
    const std::span<const std::uint8_t> first = audio.subspan(walk.audio.front().offset, 4);
    const std::optional<Mp3FrameHeader> header = ReadMp3FrameHeader(first);
    if (!mp3_stream_ && header) {
      // A frame of silence for this stream: the first frame's header with
      // no checksum and no padding slot, and nothing but zeros after it,
      // which decodes to silence in every layer.
      Mp3Stream stream;
      std::copy(first.begin(), first.end(), stream.header.begin());
      // Setting the low bit of the second byte marks the frame as having no CRC, and clearing 0x02
      // in the third drops the padding slot, so every silent frame has the same length.
      stream.header[1] |= 0x01;
      stream.header[2] &= static_cast<std::uint8_t>(~0x02);
      std::vector<std::uint8_t> probe(stream.header.begin(), stream.header.end());
      // The changed header is read back to learn the silent frame's length; if it cannot be read,
      // silent_frame_bytes stays 0 and MP3 silence is later skipped.
      const std::optional<Mp3FrameHeader> silent = ReadMp3FrameHeader(probe);
      stream.sample_rate = header->sample_rate;
      stream.samples_per_frame = header->samples;
      stream.silent_frame_bytes = silent ? silent->frame_bytes : 0;
      mp3_stream_ = stream;
      if (pending_silence_ > 0) {
        const double waiting = pending_silence_;
        pending_silence_ = 0;
        if (platform::Outcome silence = AppendSilence(waiting); !silence) {
          return std::move(silence).failure();
        }
      }
    } else if (mp3_stream_ && header) {
      // If the stored header cannot be read back, the comparison is skipped.
      const std::optional<Mp3FrameHeader> joined = ReadMp3FrameHeader(mp3_stream_->header);
      if (joined && !joined->SameStream(*header)) {
        return PieceFailure(number, "的 MP3 音频与第 1 段的版本、层或采样率不同，无法拼接");
      }
    }
  }
  // Only the ranges the walk lists under audio are copied; any other bytes of the piece are not
  // written.
  for (const ByteRange& run : walk.audio) {
    if (platform::Outcome written = Write(audio.subspan(run.offset, run.size)); !written) {
      return std::move(written).failure();
    }
  }
  // The count comes from the walk, not from the bytes written.
  const std::uint64_t samples = walk.samples;
  return samples;
}

platform::Result<std::uint64_t> AudioJoiner::WriteSilence(double seconds) {
  std::uint64_t samples = SamplesIn(seconds, sample_rate());
  if (samples == 0) return std::uint64_t{0};
  if (format_ == AudioFormat::kMp3) {
    // With no stream or no readable silent frame, MP3 silence is dropped and counts as zero
    // samples.
    if (!mp3_stream_ || mp3_stream_->silent_frame_bytes == 0) return std::uint64_t{0};
    const auto per_frame = static_cast<std::uint64_t>(mp3_stream_->samples_per_frame);
    // Silence rounds to the nearest whole frame: 1.0 s at 44100 Hz with 1152 samples per frame
    // gives (44100 + 576) / 1152 = 38 frames.
    const std::uint64_t frames = (samples + per_frame / 2) / per_frame;
    std::vector<std::uint8_t> frame(mp3_stream_->silent_frame_bytes, 0);
    std::copy(mp3_stream_->header.begin(), mp3_stream_->header.end(), frame.begin());
    for (std::uint64_t i = 0; i < frames; ++i) {
      if (platform::Outcome written = Write(frame); !written) return std::move(written).failure();
    }
    // The count actually written is returned (38 * 1152 = 43776 in that example), so later starts
    // stay in step with the file.
    return frames * per_frame;
  }
  std::uint64_t bytes_per_sample = 2;  // PCM: 16-bit mono
  std::uint8_t zero = 0;
  if (format_ == AudioFormat::kWav) {
    // wav_format_ is set here, since a nonzero sample count needs the rate it supplies. Each
    // sample frame takes one whole block across all channels.
    bytes_per_sample = wav_format_->block_align;
    // Eight-bit samples are unsigned: their silence is the middle value.
    if (wav_format_->bits == 8) zero = 0x80;
    if (samples * bytes_per_sample > kMaxWavDataBytes - wav_data_bytes_) {
      return platform::MakeFailure(FailureKind::kAudio, "静音使音频超过 WAV 文件 4 GB 的上限");
    }
  }
  // The block is trimmed to whole sample frames so each write ends on a frame boundary: with
  // 6-byte blocks, 65536 becomes 65532.
  const std::vector<std::uint8_t> block(kSilenceBlock - kSilenceBlock % bytes_per_sample, zero);
  // Written in chunks rather than one buffer the size of the whole pause, so long pauses need no
  // large allocation.
  for (std::uint64_t left = samples * bytes_per_sample; left > 0;) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (platform::Outcome written = Write(std::span(block).first(size)); !written) {
      return std::move(written).failure();
    }
    left -= size;
  }
  // Only WAV tracks data bytes, for the size limit and the final header.
  if (format_ == AudioFormat::kWav) wav_data_bytes_ += samples * bytes_per_sample;
  return samples;
}

platform::Outcome AudioJoiner::Write(std::span<const std::uint8_t> bytes) {
  // Every append failure becomes a kWrite failure, which callers tell apart from kAudio failures.
  if (!file_.Append(bytes)) {
    return platform::MakeFailure(FailureKind::kWrite, "写入音频文件失败");
  }
  return platform::Done{};
}

platform::Outcome AudioJoiner::Rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // Used by Finish to replace the placeholder header in place.
  if (!file_.Overwrite(offset, bytes)) {
    return platform::MakeFailure(FailureKind::kWrite, "写入音频文件失败");
  }
  return platform::Done{};
}

// MP3 needs nothing more, and PCM only the silence that no piece followed:
// the file holds what the pieces gave, which may be nothing. A WAV file
// without any piece fails instead, as no piece said what its header should
// be.
platform::Outcome AudioJoiner::Finish() {
  if (format_ == AudioFormat::kPcm && pending_silence_ > 0) {
    const double waiting = pending_silence_;
    pending_silence_ = 0;
    if (platform::Outcome silence = AppendSilence(waiting); !silence) return silence;
  }
  if (format_ != AudioFormat::kWav) {
    return platform::Done{};
  }
  if (!wav_format_) {
    return platform::MakeFailure(FailureKind::kAudio, "没有可写入的 WAV 音频");
  }
  // Odd-sized data is followed by a pad byte; a second Finish finds it
  // already there.
  if (wav_data_bytes_ % 2 == 1 && file_.size() == kCanonicalWavHeaderSize + wav_data_bytes_) {
    // A file holding exactly the header plus 1001 data bytes has no pad yet; once padded it is one
    // byte longer, so a second Finish skips this write.
    constexpr std::uint8_t kPad[1] = {0};
    if (platform::Outcome written = Write(kPad); !written) return written;
  }
  const WavSampleFormat format{.tag = kWavFormatPcm,
                               .channels = wav_format_->channels,
                               .sample_rate = wav_format_->sample_rate,
                               .bits = wav_format_->bits,
                               .block_align = wav_format_->block_align};
  // Replaces the placeholder written with the first piece by a header giving the real data size.
  return Rewrite(0, CanonicalWavHeader(format, wav_data_bytes_));
}

}  // namespace shengxia::audio
