#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace shengxia::testing {

// Writes `seconds` of a 440 Hz tone as a 16-bit mono PCM WAV file at 8000 Hz.
// False when the file cannot be written.
inline bool WriteSineWav(const std::filesystem::path& path, double seconds) {
  constexpr std::uint32_t kRate = 8000;
  const auto samples = static_cast<std::uint32_t>(seconds * kRate);
  const std::uint32_t data_bytes = samples * 2;
  std::ofstream out(path, std::ios::binary);
  const auto put32 = [&out](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.put(static_cast<char>(value >> shift));
  };
  const auto put16 = [&out](std::uint16_t value) {
    out.put(static_cast<char>(value));
    out.put(static_cast<char>(value >> 8));
  };
  out.write("RIFF", 4);
  put32(36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put32(16);         // format chunk size
  put16(1);          // PCM
  put16(1);          // mono
  put32(kRate);      // sample rate
  put32(kRate * 2);  // byte rate
  put16(2);          // block align
  put16(16);         // bits per sample
  out.write("data", 4);
  put32(data_bytes);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double phase = 2 * std::numbers::pi * 440.0 * i / kRate;
    put16(
        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(8000 * std::sin(phase)))));
  }
  return static_cast<bool>(out);
}

}  // namespace shengxia::testing
