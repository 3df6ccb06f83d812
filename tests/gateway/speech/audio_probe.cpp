/*
 * Turns raw bytes and spans of 16-bit mono samples into numbers that audio tests can assert on:
 * header fields, sample values, loudness, duration, zero crossings and an estimated pitch, plus a
 * sine generator for input. None of it keeps state, and none of it checks bounds, so callers must
 * pass offsets and spans that fit.
 */
#include "audio_probe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace shengxia::gateway::speech::testing {

// Each byte goes through unsigned char first, so 0xFF counts as 255 rather than a sign-extended
// -1; bytes 34 12 give 0x1234.
std::uint16_t ReadLittleEndian16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// The low half comes first: bytes 10 00 00 00 give 16.
std::uint32_t ReadLittleEndian32(std::string_view bytes, std::size_t offset) {
  return ReadLittleEndian16(bytes, offset) |
         static_cast<std::uint32_t>(ReadLittleEndian16(bytes, offset + 2)) << 16;
}

// A trailing odd byte is ignored, and the cast makes 0xFFFF read as -1.
std::vector<std::int16_t> SamplesOfPcm(std::string_view bytes) {
  std::vector<std::int16_t> samples;
  for (std::size_t offset = 0; offset + 1 < bytes.size(); offset += 2) {
    samples.push_back(static_cast<std::int16_t>(ReadLittleEndian16(bytes, offset)));
  }
  return samples;
}

double Rms(std::span<const std::int16_t> samples) {
  // An empty span gives 0 rather than dividing by zero.
  if (samples.empty()) return 0;
  double energy = 0;
  for (const std::int16_t sample : samples) energy += static_cast<double>(sample) * sample;
  return std::sqrt(energy / static_cast<double>(samples.size()));
}

// For example, 16000 samples at 16000 Hz give 1.0 seconds.
double Seconds(std::span<const std::int16_t> samples, int sample_rate) {
  return static_cast<double>(samples.size()) / sample_rate;
}

std::size_t ZeroCrossings(std::span<const std::int16_t> samples) {
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // Zero counts as non-negative, so 0 to 1 is no crossing, while -1 to 0 is one.
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  }
  return crossings;
}

std::vector<std::int16_t> Sine(double frequency, int sample_rate, std::size_t count,
                               double amplitude) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // At 440 Hz and 8000 Hz, the phase advances by 2 * pi * 440 / 8000, about 0.35 radians per
    // sample.
    const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / sample_rate;
    samples[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
  }
  return samples;
}

// Autocorrelation pitch estimate. At 16000 Hz, frames are 640 samples (40 ms) with a hop of 320,
// and lags run from 26 to 266, so pitches between about 615 and 60 Hz. Only frames at least as
// loud as the RMS of the whole signal are used, and a frame's pitch counts only when its best
// normalized correlation is above 0.6; the result is the median of these pitches, or no value when
// none qualify.
std::optional<double> MedianPitchHz(std::span<const std::int16_t> samples, int sample_rate) {
  const std::size_t frame = static_cast<std::size_t>(sample_rate) / 25;
  const std::size_t min_lag = static_cast<std::size_t>(sample_rate) / 600;
  const std::size_t max_lag = static_cast<std::size_t>(sample_rate) / 60;
  const double loudest = Rms(samples);
  std::vector<double> pitches;
  // Stopping max_lag before the end keeps samples[start + i + lag] inside the span for every lag.
  for (std::size_t start = 0; start + frame + max_lag <= samples.size(); start += frame / 2) {
    const std::span<const std::int16_t> window = samples.subspan(start, frame);
    if (Rms(window) < loudest) continue;  // quiet frames: pauses, consonants
    double best_correlation = 0;
    std::size_t best_lag = 0;
    for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
      double product = 0;
      double energy_a = 0;
      double energy_b = 0;
      for (std::size_t i = 0; i < frame; ++i) {
        const double a = window[i];
        const double b = samples[start + i + lag];
        product += a * b;
        energy_a += a * a;
        energy_b += b * b;
      }
      // The +1 keeps a silent window from dividing by zero.
      const double correlation = product / std::sqrt(energy_a * energy_b + 1);
      if (correlation > best_correlation) {
        best_correlation = correlation;
        best_lag = lag;
      }
    }
    // A best lag of 40 at 16000 Hz gives 400 Hz.
    if (best_correlation > 0.6) pitches.push_back(static_cast<double>(sample_rate) / best_lag);
  }
  if (pitches.empty()) return std::nullopt;
  // With an even count this picks the upper of the two middle values.
  std::ranges::nth_element(pitches, pitches.begin() + pitches.size() / 2);
  return pitches[pitches.size() / 2];
}

}  // namespace shengxia::gateway::speech::testing
