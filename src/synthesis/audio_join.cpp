#include "synthesis/audio_join.h"

#include <cstdint>
#include <limits>

#include "synthesis/mp3_frames.h"
#include "synthesis/wav_header.h"

namespace shengxia::synthesis {
namespace {

// The most sample data one WAV file holds: its RIFF size (36 bytes of
// header after the size field, the data and a pad byte) is 32 bits.
constexpr std::uint64_t kMaxWavDataBytes =
    std::numeric_limits<std::uint32_t>::max() - (kCanonicalWavHeaderSize - 8) - 1;

constexpr char kWriteFailure[] = "写入音频文件失败";

std::string PieceSentence(std::size_t number, std::string_view rest) {
  std::string sentence = "第 ";
  sentence.append(std::to_string(number)).append(" 段").append(rest);
  return sentence;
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
  if (block_align != channels * ((bits + 7) / 8)) {
    text.append("（每块 ").append(std::to_string(block_align)).append(" 字节）");
  }
  return text;
}

}  // namespace

std::optional<AudioFormat> AudioFormatNamed(std::string_view name) {
  if (name == "wav") {
    return AudioFormat::kWav;
  }
  if (name == "mp3") {
    return AudioFormat::kMp3;
  }
  if (name == "pcm") {
    return AudioFormat::kPcm;
  }
  return std::nullopt;
}

AudioJoiner::AudioJoiner(AudioFormat format, platform::AtomicFile& file)
    : format_(format), file_(file) {}

std::optional<std::string> AudioJoiner::Append(std::size_t number,
                                               std::span<const std::uint8_t> audio) {
  switch (format_) {
    case AudioFormat::kWav:
      return AppendWav(number, audio);
    case AudioFormat::kMp3:
      return AppendMp3(number, audio);
    case AudioFormat::kPcm:
      break;
  }
  if (!Write(audio)) {
    return kWriteFailure;
  }
  return std::nullopt;
}

std::optional<std::string> AudioJoiner::AppendWav(std::size_t number,
                                                  std::span<const std::uint8_t> audio) {
  const std::optional<WavAudio> wav = ReadWav(audio);
  if (!wav) {
    return PieceSentence(number, "不是有效的 WAV 音频");
  }
  // The joined file has the canonical PCM header, which describes no other
  // encoding fully.
  if (wav->format.tag != kWavFormatPcm) {
    return PieceSentence(number, "的 WAV 音频不是 PCM 编码，无法拼接");
  }
  const WavFormat format{.channels = wav->format.channels,
                         .sample_rate = wav->format.sample_rate,
                         .bits = wav->format.bits,
                         .block_align = wav->format.block_align};
  if (!wav_format_) {
    // The sizes are not known yet: "to the end of the file" until Finish.
    const auto header = CanonicalWavHeader(wav->format, std::numeric_limits<std::uint64_t>::max());
    if (!Write(header)) {
      return kWriteFailure;
    }
    wav_format_ = format;
  } else if (format.channels != wav_format_->channels ||
             format.sample_rate != wav_format_->sample_rate || format.bits != wav_format_->bits ||
             format.block_align != wav_format_->block_align) {
    std::string difference = "的音频格式与第 1 段不同（";
    difference
        .append(Describe(format.channels, format.sample_rate, format.bits, format.block_align))
        .append("，第 1 段为 ")
        .append(Describe(wav_format_->channels, wav_format_->sample_rate, wav_format_->bits,
                         wav_format_->block_align))
        .append("）");
    return PieceSentence(number, difference);
  }
  if (wav->data.size() > kMaxWavDataBytes - wav_data_bytes_) {
    return PieceSentence(number, "使音频超过 WAV 文件 4 GB 的上限");
  }
  if (!Write(wav->data)) {
    return kWriteFailure;
  }
  wav_data_bytes_ += wav->data.size();
  return std::nullopt;
}

std::optional<std::string> AudioJoiner::AppendMp3(std::size_t number,
                                                  std::span<const std::uint8_t> audio) {
  const Mp3Walk walk = WalkMp3(audio);
  if (!walk.has_frames()) {
    return PieceSentence(number, "不是有效的 MP3 音频");
  }
  for (const ByteRange& run : walk.audio) {
    if (!Write(audio.subspan(run.offset, run.size))) {
      return kWriteFailure;
    }
  }
  return std::nullopt;
}

bool AudioJoiner::Write(std::span<const std::uint8_t> bytes) {
  write_failed_ = write_failed_ || !file_.Append(bytes);
  return !write_failed_;
}

bool AudioJoiner::Rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  write_failed_ = write_failed_ || !file_.Overwrite(offset, bytes);
  return !write_failed_;
}

// PCM and MP3 need nothing more: the file holds what the pieces gave, which
// may be nothing. A WAV file without any piece fails instead, as no piece
// said what its header should be.
std::optional<std::string> AudioJoiner::Finish() {
  if (format_ != AudioFormat::kWav) {
    return std::nullopt;
  }
  if (!wav_format_) {
    return "没有可写入的 WAV 音频";
  }
  // Odd-sized data is followed by a pad byte; a second Finish finds it
  // already there.
  if (wav_data_bytes_ % 2 == 1 && file_.size() == kCanonicalWavHeaderSize + wav_data_bytes_) {
    constexpr std::uint8_t kPad[1] = {0};
    if (!Write(kPad)) {
      return kWriteFailure;
    }
  }
  const WavSampleFormat format{.tag = kWavFormatPcm,
                               .channels = wav_format_->channels,
                               .sample_rate = wav_format_->sample_rate,
                               .bits = wav_format_->bits,
                               .block_align = wav_format_->block_align};
  if (!Rewrite(0, CanonicalWavHeader(format, wav_data_bytes_))) {
    return kWriteFailure;
  }
  return std::nullopt;
}

std::optional<double> AudioSeconds(AudioFormat format, std::span<const std::uint8_t> bytes,
                                   int pcm_sample_rate) {
  switch (format) {
    case AudioFormat::kWav: {
      const std::optional<WavAudio> wav = ReadWav(bytes);
      const std::uint64_t byte_rate = wav ? WavByteRate(wav->format) : 0;
      if (byte_rate == 0) {
        return std::nullopt;
      }
      return static_cast<double>(wav->data.size()) / static_cast<double>(byte_rate);
    }
    case AudioFormat::kPcm:
      if (pcm_sample_rate <= 0) {
        return std::nullopt;
      }
      return static_cast<double>(bytes.size() / 2) / pcm_sample_rate;
    case AudioFormat::kMp3: {
      const Mp3Walk walk = WalkMp3(bytes);
      if (!walk.has_frames()) {
        return std::nullopt;
      }
      return walk.seconds();
    }
  }
  return std::nullopt;
}

}  // namespace shengxia::synthesis
