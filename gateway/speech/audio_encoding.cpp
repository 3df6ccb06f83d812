/*
 * Encodes 16-bit mono samples as raw PCM or as a WAV file, with the header built by
 * CanonicalWavHeader. Each sample is written low byte first, so the output does not depend on the
 * host's byte order.
 */
#include "gateway/speech/audio_encoding.h"

#include <cstddef>

#include "audio/wav_header.h"

namespace shengxia::gateway::speech {
namespace {

constexpr std::uint16_t kBytesPerFrame = 2;  // 16-bit mono

void AppendLittleEndian16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void AppendSamples(std::string& out, std::span<const std::int16_t> samples) {
  for (const std::int16_t sample : samples) {
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is written as FE FF.
    AppendLittleEndian16(out, static_cast<std::uint16_t>(sample));
  }
}

}  // namespace

std::string EncodeWav(std::span<const std::int16_t> samples, int sample_rate) {
  const audio::WavSampleFormat format{.tag = audio::kWavFormatPcm,
                                      .channels = 1,
                                      .sample_rate = static_cast<std::uint32_t>(sample_rate),
                                      .bits = 16,
                                      .block_align = kBytesPerFrame,
                                      .byte_rate = 0};
  // The data size is in bytes, two per sample: 16000 samples give 32000.
  const auto header = audio::CanonicalWavHeader(format, samples.size() * kBytesPerFrame);
  std::string wav(header.begin(), header.end());
  // Reserved for the header and all the samples, so appending them needs no further growth.
  wav.reserve(header.size() + samples.size() * kBytesPerFrame);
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
