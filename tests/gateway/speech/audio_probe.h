#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Measurements on 16-bit mono audio for the speech tests.
namespace shengxia::gateway::speech::testing {

std::uint16_t ReadLittleEndian16(std::string_view bytes, std::size_t offset);
std::uint32_t ReadLittleEndian32(std::string_view bytes, std::size_t offset);

// Raw 16-bit little-endian bytes back to samples.
std::vector<std::int16_t> SamplesOfPcm(std::string_view bytes);

double Rms(std::span<const std::int16_t> samples);

double Seconds(std::span<const std::int16_t> samples, int sample_rate);

// Sign changes from negative to non-negative and back, zero counted as
// positive: twice the frequency per second for a pure tone.
std::size_t ZeroCrossings(std::span<const std::int16_t> samples);

std::vector<std::int16_t> Sine(double frequency, int sample_rate, std::size_t count,
                               double amplitude);

// The median fundamental frequency of the voiced parts of `samples`, by
// autocorrelation over 40 ms frames in the range 60..600 Hz; nullopt when no
// frame is clearly voiced.
std::optional<double> MedianPitchHz(std::span<const std::int16_t> samples, int sample_rate);

}  // namespace shengxia::gateway::speech::testing
