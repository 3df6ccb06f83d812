#include "gateway/speech/audio_encoding.h"

#include <cstddef>

namespace shengxia::gateway::speech {
namespace {

constexpr std::uint16_t kPcmFormat = 1;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBytesPerFrame = kChannels * kBitsPerSample / 8;
constexpr std::uint32_t kFmtChunkSize = 16;
// "WAVE", the fmt chunk with its 8-byte head, the data chunk's 8-byte head.
constexpr std::uint32_t kRiffSizeBeforeData = 4 + 8 + kFmtChunkSize + 8;

void AppendLittleEndian16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void AppendLittleEndian32(std::string& out, std::uint32_t value) {
  AppendLittleEndian16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  AppendLittleEndian16(out, static_cast<std::uint16_t>(value >> 16));
}

void AppendSamples(std::string& out, std::span<const std::int16_t> samples) {
  for (const std::int16_t sample : samples) {
    AppendLittleEndian16(out, static_cast<std::uint16_t>(sample));
  }
}

}  // namespace

std::optional<AudioFormat> AudioFormatNamed(std::string_view name) {
  if (name == "wav") return AudioFormat::kWav;
  if (name == "mp3") return AudioFormat::kMp3;
  if (name == "pcm") return AudioFormat::kPcm;
  return std::nullopt;
}

std::string EncodeWav(std::span<const std::int16_t> samples, int sample_rate) {
  const auto data_size = static_cast<std::uint32_t>(samples.size() * kBytesPerFrame);
  const auto rate = static_cast<std::uint32_t>(sample_rate);
  std::string wav;
  wav.reserve(8 + kRiffSizeBeforeData + data_size);
  wav += "RIFF";
  AppendLittleEndian32(wav, kRiffSizeBeforeData + data_size);
  wav += "WAVE";
  wav += "fmt ";
  AppendLittleEndian32(wav, kFmtChunkSize);
  AppendLittleEndian16(wav, kPcmFormat);
  AppendLittleEndian16(wav, kChannels);
  AppendLittleEndian32(wav, rate);
  AppendLittleEndian32(wav, rate * kBytesPerFrame);  // bytes per second
  AppendLittleEndian16(wav, kBytesPerFrame);          // block align
  AppendLittleEndian16(wav, kBitsPerSample);
  wav += "data";
  AppendLittleEndian32(wav, data_size);
  AppendSamples(wav, samples);
  return wav;
}

std::string EncodePcm(std::span<const std::int16_t> samples) {
  std::string pcm;
  pcm.reserve(samples.size() * kBytesPerFrame);
  AppendSamples(pcm, samples);
  return pcm;
}

}  // namespace shengxia::gateway::speech
