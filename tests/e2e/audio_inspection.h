#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads what a saved audio file says about itself: its sample rate and its
// duration. WAV from its header (16-bit mono PCM only), MP3 by walking its
// Layer III frames, raw PCM (16-bit mono) from its length at the rate it was
// asked for. Nothing when the bytes are not a valid file of that kind or hold
// only silence.
namespace shengxia::app {

struct AudioFacts {
  int sample_rate = 0;
  double seconds = 0;
};

inline std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Whether 16-bit little-endian samples are more than near-silence.
inline bool HasSound(std::string_view samples) {
  double sum = 0;
  const std::size_t count = samples.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const auto sample = static_cast<std::int16_t>(LittleEndian(samples, 2 * i, 2));
    sum += static_cast<double>(sample) * sample;
  }
  return count > 0 && std::sqrt(sum / static_cast<double>(count)) > 100.0;
}

inline std::optional<AudioFacts> InspectWav(std::string_view bytes) {
  if (bytes.size() < 44 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 8) != "WAVEfmt ") {
    return std::nullopt;
  }
  if (LittleEndian(bytes, 4, 4) != bytes.size() - 8) return std::nullopt;
  const std::uint32_t rate = LittleEndian(bytes, 24, 4);
  const bool pcm16_mono = LittleEndian(bytes, 16, 4) == 16 && LittleEndian(bytes, 20, 2) == 1 &&
                          LittleEndian(bytes, 22, 2) == 1 &&
                          LittleEndian(bytes, 28, 4) == rate * 2 &&
                          LittleEndian(bytes, 32, 2) == 2 && LittleEndian(bytes, 34, 2) == 16;
  if (!pcm16_mono || bytes.substr(36, 4) != "data") return std::nullopt;
  const std::uint32_t data_size = LittleEndian(bytes, 40, 4);
  if (data_size != bytes.size() - 44 || !HasSound(bytes.substr(44))) return std::nullopt;
  return AudioFacts{static_cast<int>(rate), data_size / 2.0 / rate};
}

inline std::optional<AudioFacts> InspectPcm(std::string_view bytes, int rate) {
  if (bytes.size() % 2 != 0 || !HasSound(bytes)) return std::nullopt;
  return AudioFacts{rate, bytes.size() / 2.0 / rate};
}

inline std::optional<AudioFacts> InspectMp3(std::string_view bytes) {
  std::size_t at = 0;
  if (bytes.size() >= 10 && bytes.substr(0, 3) == "ID3") {
    const std::size_t size = (static_cast<std::size_t>(bytes[6] & 0x7F) << 21) |
                             ((bytes[7] & 0x7F) << 14) | ((bytes[8] & 0x7F) << 7) |
                             (bytes[9] & 0x7F);
    at = 10 + size;
  }
  // Layer III bit rates (kbit/s) and sample rates by MPEG version.
  static constexpr int kRatesV1[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                     112, 128, 160, 192, 224, 256, 320};
  static constexpr int kRatesV2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr int kSampleRates[3][3] = {
      {11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  int sample_rate = 0;
  std::size_t samples = 0;
  std::size_t frames = 0;
  while (at + 4 <= bytes.size()) {
    const auto b1 = static_cast<std::uint8_t>(bytes[at + 1]);
    const auto b2 = static_cast<std::uint8_t>(bytes[at + 2]);
    if (static_cast<std::uint8_t>(bytes[at]) != 0xFF || (b1 & 0xE0) != 0xE0) break;
    const int version_bits = (b1 >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer_bits = (b1 >> 1) & 3;    // 1: Layer III
    const int bitrate_index = b2 >> 4;
    const int rate_index = (b2 >> 2) & 3;
    if (version_bits == 1 || layer_bits != 1 || bitrate_index == 0 || bitrate_index == 15 ||
        rate_index == 3) {
      return std::nullopt;
    }
    const int version = version_bits == 0 ? 0 : version_bits == 2 ? 1 : 2;
    const int rate = kSampleRates[version][rate_index];
    const int kbps = version == 2 ? kRatesV1[bitrate_index] : kRatesV2[bitrate_index];
    const int padding = (b2 >> 1) & 1;
    const std::size_t length =
        static_cast<std::size_t>((version == 2 ? 144 : 72) * kbps * 1000 / rate + padding);
    if (sample_rate != 0 && rate != sample_rate) return std::nullopt;
    sample_rate = rate;
    samples += version == 2 ? 1152 : 576;
    ++frames;
    at += length;
  }
  // Every byte belongs to a frame (a cut last frame aside), or to a closing
  // ID3v1 tag.
  const bool tag_left =
      bytes.size() >= 128 && at == bytes.size() - 128 && bytes.substr(at, 3) == "TAG";
  if (frames < 2 || (at + 4 <= bytes.size() && !tag_left)) return std::nullopt;
  return AudioFacts{sample_rate, static_cast<double>(samples) / sample_rate};
}

inline std::optional<AudioFacts> Inspect(std::string_view bytes, std::string_view format,
                                         int rate) {
  if (format == "wav") return InspectWav(bytes);
  if (format == "pcm") return InspectPcm(bytes, rate);
  if (format == "mp3") return InspectMp3(bytes);
  return std::nullopt;
}

}  // namespace shengxia::app
