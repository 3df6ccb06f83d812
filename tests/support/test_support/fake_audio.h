#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Real audio for stand-in speech services: a WAV file, MPEG audio frames
// or bare samples, 16-bit mono, of the format a request asks for. The
// samples can carry a text, so that a test reads back which text ended up
// where. Header-only and free of the project's libraries, so that the
// benchmarks and the smoke test's service can use it too.
namespace shengxia::testing {

namespace fake_audio_detail {

inline void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

inline std::uint32_t Little32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// The one-channel layer III frame the MP3 is made of at each rate, without
// checksum: MPEG 2 at 16000 Hz and 64 kbit/s, MPEG 2.5 at 8000 Hz and
// 16 kbit/s. After the header come 9 bytes of side information (zeros:
// no granule data), then the frame's share of the samples.
struct Mp3FrameKind {
  unsigned char header[4];
  std::size_t bytes;  // the whole frame
};
inline constexpr Mp3FrameKind kMp3Frame16k{{0xFF, 0xF3, 0x88, 0xC0}, 288};
inline constexpr Mp3FrameKind kMp3Frame8k{{0xFF, 0xE3, 0x28, 0xC0}, 144};
inline constexpr std::size_t kMp3SideInformation = 9;
inline constexpr std::size_t kMp3Lead = 4 + kMp3SideInformation;

inline const Mp3FrameKind* Mp3FrameAt(std::string_view bytes, std::size_t at) {
  for (const Mp3FrameKind* kind : {&kMp3Frame16k, &kMp3Frame8k}) {
    if (bytes.size() - at >= kind->bytes &&
        bytes.substr(at, 4) == std::string_view(reinterpret_cast<const char*>(kind->header), 4)) {
      return kind;
    }
  }
  return nullptr;
}

inline void AppendWithoutZeros(std::string& text, std::string_view bytes) {
  std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(text),
               [](char byte) { return byte != 0; });
}

}  // namespace fake_audio_detail

// `samples` (16-bit mono, an even number of bytes) as audio of `format`
// ("wav" or "mp3"; anything else gives the samples themselves, PCM) at
// `sample_rate` (8000, else 16000 for MP3). The MP3 spreads the samples
// over whole frames, the last one padded with zeros.
inline std::string AudioOf(std::string_view format, int sample_rate, std::string_view samples) {
  using namespace fake_audio_detail;
  if (format == "wav") {
    std::string wav = "RIFF";
    PutLittle(wav, static_cast<std::uint32_t>(36 + samples.size()), 4);
    wav += "WAVEfmt ";
    PutLittle(wav, 16, 4);  // format chunk size
    PutLittle(wav, 1, 2);   // plain samples
    PutLittle(wav, 1, 2);   // one channel
    PutLittle(wav, static_cast<std::uint32_t>(sample_rate), 4);
    PutLittle(wav, static_cast<std::uint32_t>(sample_rate * 2), 4);  // bytes per second
    PutLittle(wav, 2, 2);                                            // block align
    PutLittle(wav, 16, 2);                                           // bits per sample
    wav += "data";
    PutLittle(wav, static_cast<std::uint32_t>(samples.size()), 4);
    wav += samples;
    return wav;
  }
  if (format == "mp3") {
    const Mp3FrameKind& kind = sample_rate == 8000 ? kMp3Frame8k : kMp3Frame16k;
    const std::size_t share = kind.bytes - kMp3Lead;
    std::string mp3;
    for (std::size_t at = 0; at == 0 || at < samples.size(); at += share) {
      mp3.append(reinterpret_cast<const char*>(kind.header), 4);
      mp3.append(kMp3SideInformation, '\0');
      const std::string_view part = samples.substr(std::min(at, samples.size()), share);
      mp3 += part;
      mp3.append(share - part.size(), '\0');
    }
    return mp3;
  }
  return std::string(samples);
}

// Samples carrying `text`: one silent sample, the text's bytes, then
// `silence` zero bytes, padded with a zero to whole samples. A text without
// zero bytes (UTF-8 text has none) reads back apart from the silence, and
// the leading zero keeps the samples from reading as text.
inline std::string SamplesCarrying(std::string_view text, std::size_t silence = 0) {
  std::string samples(2, '\0');
  samples += text;
  samples.append(silence + (text.size() + silence) % 2, '\0');
  return samples;
}

// Audio of `format` at `sample_rate` whose samples carry `text`.
inline std::string AudioCarrying(std::string_view text, std::string_view format, int sample_rate,
                                 std::size_t silence = 0) {
  return AudioOf(format, sample_rate, SamplesCarrying(text, silence));
}

// The text carried by `audio` of `format`, made by AudioCarrying or joined
// from several such answers: the samples without their zero bytes. nullopt
// when `audio` is not whole audio of that format as AudioOf makes it (a WAV
// whose RIFF size is not the file's or whose data chunk does not end the
// file, MP3 that is not whole frames, PCM of an odd length).
inline std::optional<std::string> TextCarriedBy(std::string_view audio, std::string_view format) {
  using namespace fake_audio_detail;
  std::string text;
  if (format == "wav") {
    if (audio.size() < 12 || audio.substr(0, 4) != "RIFF" || audio.substr(8, 4) != "WAVE" ||
        Little32(audio, 4) != audio.size() - 8) {
      return std::nullopt;
    }
    for (std::size_t at = 12; audio.size() - at >= 8;) {
      const std::uint32_t size = Little32(audio, at + 4);
      if (size > audio.size() - at - 8) return std::nullopt;
      if (audio.substr(at, 4) == "data") {
        if (at + 8 + size + size % 2 != audio.size()) return std::nullopt;
        AppendWithoutZeros(text, audio.substr(at + 8, size));
        return text;
      }
      at += 8 + size + size % 2;
    }
    return std::nullopt;
  }
  if (format == "mp3") {
    if (audio.empty()) return std::nullopt;
    for (std::size_t at = 0; at < audio.size();) {
      const Mp3FrameKind* kind = Mp3FrameAt(audio, at);
      if (kind == nullptr) return std::nullopt;
      AppendWithoutZeros(text, audio.substr(at + kMp3Lead, kind->bytes - kMp3Lead));
      at += kind->bytes;
    }
    return text;
  }
  if (audio.size() % 2 != 0) return std::nullopt;
  AppendWithoutZeros(text, audio);
  return text;
}

inline std::optional<std::string> TextCarriedBy(std::span<const std::uint8_t> audio,
                                                std::string_view format) {
  return TextCarriedBy(std::string_view(reinterpret_cast<const char*>(audio.data()), audio.size()),
                       format);
}

// The answers of a benchmark's service: `samples` as audio of each format
// and rate a request may ask for, built once so that answering costs no
// more than sending.
class PrebuiltAudio {
 public:
  explicit PrebuiltAudio(std::string_view samples)
      : wav_{AudioOf("wav", 8000, samples), AudioOf("wav", 16000, samples)},
        mp3_{AudioOf("mp3", 8000, samples), AudioOf("mp3", 16000, samples)},
        pcm_(samples) {}

  // The audio for a request's "format" and "sample_rate" values.
  const std::string& For(std::string_view format, std::string_view sample_rate) const {
    const std::size_t rate = sample_rate == "8000" ? 0 : 1;
    if (format == "wav") return wav_[rate];
    if (format == "mp3") return mp3_[rate];
    return pcm_;
  }

 private:
  std::string wav_[2];
  std::string mp3_[2];
  std::string pcm_;
};

}  // namespace shengxia::testing
