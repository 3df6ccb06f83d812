// libFuzzer entry point for the WAV reader.
//
// The input is the bytes of a WAV file as a service would answer them.
// A file that reads must give a data span inside the input, right after a
// "data" chunk header, cut to whole sample frames, and a byte rate that
// follows its format. The canonical header written for the read format
// and data must re-read to the same format and data, both with the data's
// size and with the "size not known yet" value, and its size fields must
// be the data's, clamped to 32 bits, for sizes of every magnitude.
// Broken invariants end the run with __builtin_trap().

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "audio/wav_header.h"

namespace {

using shengxia::audio::CanonicalWavHeader;
using shengxia::audio::ReadWav;
using shengxia::audio::WavAudio;
using shengxia::audio::WavByteRate;
using shengxia::audio::WavSampleFormat;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
// The header bytes before the first chunk, and a chunk's own header.
constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Read16(bytes, at)) |
         static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16;
}

bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  return bytes.size() >= at + tag.size() &&
         std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

bool StoresPlainFrames(std::uint16_t tag) {
  using namespace shengxia::audio;
  return tag == kWavFormatPcm || tag == kWavFormatFloat || tag == kWavFormatALaw ||
         tag == kWavFormatMuLaw;
}

std::uint64_t Clamp32(std::uint64_t value) { return std::min(value, kMax32); }

// What the RIFF size field should say for `data_bytes` of data: the 36
// header bytes after it, the data and its pad byte, or 0xFFFFFFFF when that
// does not fit (worked out so that no sum can wrap).
std::uint64_t ExpectedRiffSize(std::uint64_t data_bytes) {
  if (data_bytes >= kMax32) return kMax32;
  return Clamp32(36 + data_bytes + (data_bytes & 1u));
}

void CheckRead(std::span<const std::uint8_t> input, const WavAudio& wav) {
  const WavSampleFormat& format = wav.format;
  Check(format.channels != 0 && format.sample_rate != 0 && format.bits != 0);
  Check(format.block_align != 0);
  Check(wav.data.size() % format.block_align == 0);

  // The data is a part of the input that follows a "data" chunk header.
  const auto first = reinterpret_cast<std::uintptr_t>(input.data());
  const auto start = reinterpret_cast<std::uintptr_t>(wav.data.data());
  Check(start >= first + kRiffHeaderSize + kChunkHeaderSize);
  const std::size_t offset = start - first;
  Check(offset <= input.size() && wav.data.size() <= input.size() - offset);
  Check(HasTag(input, offset - kChunkHeaderSize, "data"));

  const std::uint64_t byte_rate = WavByteRate(format);
  if (StoresPlainFrames(format.tag)) {
    Check(byte_rate == std::uint64_t{format.sample_rate} * format.block_align);
  } else {
    Check(byte_rate == format.byte_rate);
  }
}

// The fields of a canonical header for `data_bytes` in `format`.
void CheckHeaderFields(const WavSampleFormat& format, std::uint64_t data_bytes) {
  const auto header = CanonicalWavHeader(format, data_bytes);
  Check(HasTag(header, 0, "RIFF") && HasTag(header, 8, "WAVEfmt ") && HasTag(header, 36, "data"));
  Check(Read32(header, 4) == ExpectedRiffSize(data_bytes));
  Check(Read32(header, 16) == 16);
  Check(Read16(header, 20) == format.tag);
  Check(Read16(header, 22) == format.channels);
  Check(Read32(header, 24) == format.sample_rate);
  Check(Read32(header, 28) == Clamp32(std::uint64_t{format.sample_rate} * format.block_align));
  Check(Read16(header, 32) == format.block_align);
  Check(Read16(header, 34) == format.bits);
  Check(Read32(header, 40) == Clamp32(data_bytes));
}

// The canonical file for the read data: the header and the data, with the
// pad byte of odd-sized data once its size is declared (a file still being
// written, its size not known yet, has none).
Bytes CanonicalFile(const WavSampleFormat& format, std::uint64_t declared,
                    std::span<const std::uint8_t> data) {
  const auto header = CanonicalWavHeader(format, declared);
  Bytes file(header.begin(), header.end());
  file.insert(file.end(), data.begin(), data.end());
  if (declared == data.size() && data.size() % 2 == 1) file.push_back(0);
  return file;
}

void CheckRewritten(const WavAudio& wav) {
  // The canonical header states the byte rate of the format's frames,
  // whatever the original header said.
  WavSampleFormat expected = wav.format;
  expected.byte_rate = static_cast<std::uint32_t>(
      Clamp32(std::uint64_t{expected.sample_rate} * expected.block_align));

  for (const std::uint64_t declared : {std::uint64_t{wav.data.size()}, kMax64}) {
    const Bytes file = CanonicalFile(wav.format, declared, wav.data);
    const std::optional<WavAudio> again = ReadWav(file);
    Check(again.has_value());
    Check(again->format == expected);
    Check(std::equal(again->data.begin(), again->data.end(), wav.data.begin(), wav.data.end()));
    // Writing the re-read format again changes nothing.
    Check(CanonicalWavHeader(again->format, declared) == CanonicalWavHeader(wav.format, declared));
  }

  for (const std::uint64_t size :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{wav.data.size()}, kMax32 - 37,
        kMax32 - 36, kMax32 - 35, kMax32, kMax32 + 1, kMax64 - 1, kMax64}) {
    CheckHeaderFields(wav.format, size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const std::optional<WavAudio> wav = ReadWav(input);
  if (!wav) return 0;
  CheckRead(input, *wav);
  CheckRewritten(*wav);
  return 0;
}
