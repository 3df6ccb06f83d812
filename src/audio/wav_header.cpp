#include "audio/wav_header.h"

#include <algorithm>
#include <string_view>

namespace shengxia::audio {
namespace {

constexpr std::uint16_t kWavFormatExtensible = 0xFFFE;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kFormatChunkMinimum = 16;
// Where an extensible format chunk holds its subformat's tag (the first two
// bytes of the subformat GUID), and how long such a chunk is at least.
constexpr std::size_t kSubformatOffset = 24;
constexpr std::size_t kExtensibleFormatMinimum = 40;
// A data size a streaming writer leaves when it cannot come back to it.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  return bytes.size() >= at + tag.size() &&
         std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

std::optional<WavSampleFormat> ReadFormatChunk(std::span<const std::uint8_t> chunk) {
  if (chunk.size() < kFormatChunkMinimum) {
    return std::nullopt;
  }
  WavSampleFormat format{
      .tag = Read16(chunk, 0),
      .channels = Read16(chunk, 2),
      .sample_rate = Read32(chunk, 4),
      .bits = Read16(chunk, 14),
      .block_align = Read16(chunk, 12),
      .byte_rate = Read32(chunk, 8),
  };
  if (format.tag == kWavFormatExtensible && chunk.size() >= kExtensibleFormatMinimum) {
    format.tag = Read16(chunk, kSubformatOffset);
  }
  if (format.channels == 0 || format.sample_rate == 0 || format.bits == 0) {
    return std::nullopt;
  }
  if (format.block_align == 0) {
    // Left out by some writers; for whole-byte samples it follows.
    format.block_align = static_cast<std::uint16_t>(
        std::min<unsigned>(0xFFFF, format.channels * ((format.bits + 7u) / 8u)));
  }
  return format;
}

void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint32_t Clamp32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, kUnknownSize));
}

}  // namespace

std::optional<WavAudio> ReadWav(std::span<const std::uint8_t> bytes) {
  if (!(HasTag(bytes, 0, "RIFF") || HasTag(bytes, 0, "RF64")) || !HasTag(bytes, 8, "WAVE")) {
    return std::nullopt;
  }
  // The RIFF size is not trusted: streaming writers leave 0 or 0xFFFFFFFF
  // there, so the chunks are walked to the end of the bytes.
  std::optional<WavSampleFormat> format;
  std::optional<std::span<const std::uint8_t>> data;
  std::size_t at = 12;
  while (!(format && data) && bytes.size() - at >= kChunkHeaderSize) {
    const std::uint32_t size = Read32(bytes, at + 4);
    const std::size_t body = at + kChunkHeaderSize;
    const std::size_t left = bytes.size() - body;
    if (HasTag(bytes, at, "data") && !data) {
      const bool to_the_end = size == 0 || size == kUnknownSize || size > left;
      data = bytes.subspan(body, to_the_end ? left : size);
      if (to_the_end) {
        break;  // nothing after it can be told from samples
      }
    } else {
      if (size > left) {
        return std::nullopt;
      }
      if (HasTag(bytes, at, "fmt ") && !format) {
        format = ReadFormatChunk(bytes.subspan(body, size));
        if (!format) {
          return std::nullopt;
        }
      }
    }
    // Chunks start at even offsets: an odd-sized one is followed by a pad
    // byte (which a file may leave out at its very end).
    at = std::min(bytes.size(), body + size + (size & 1u));
  }
  if (!format || !data) {
    return std::nullopt;
  }
  const std::size_t whole = data->size() - data->size() % format->block_align;
  return WavAudio{.format = *format, .data = data->first(whole)};
}

std::uint64_t WavByteRate(const WavSampleFormat& format) {
  switch (format.tag) {
    case kWavFormatPcm:
    case kWavFormatFloat:
    case kWavFormatALaw:
    case kWavFormatMuLaw:
      return std::uint64_t{format.sample_rate} * format.block_align;
    default:
      return format.byte_rate;
  }
}

std::array<std::uint8_t, kCanonicalWavHeaderSize> CanonicalWavHeader(const WavSampleFormat& format,
                                                                     std::uint64_t data_bytes) {
  std::array<std::uint8_t, kCanonicalWavHeaderSize> header{};
  std::uint8_t* const out = header.data();
  // The header after the size field, the data and its pad byte. A data
  // size that fills 32 bits or more (the "not known yet" value among them)
  // is taken as such before the sum, which could otherwise wrap.
  const std::uint64_t riff_bytes =
      data_bytes >= kUnknownSize ? kUnknownSize
                                 : kCanonicalWavHeaderSize - 8 + data_bytes + (data_bytes & 1u);
  std::copy_n("RIFF", 4, out);
  Put32(out + 4, Clamp32(riff_bytes));
  std::copy_n("WAVEfmt ", 8, out + 8);
  Put32(out + 16, kFormatChunkMinimum);
  Put16(out + 20, format.tag);
  Put16(out + 22, format.channels);
  Put32(out + 24, format.sample_rate);
  Put32(out + 28, Clamp32(std::uint64_t{format.sample_rate} * format.block_align));
  Put16(out + 32, format.block_align);
  Put16(out + 34, format.bits);
  std::copy_n("data", 4, out + 36);
  Put32(out + 40, Clamp32(data_bytes));
  return header;
}

}  // namespace shengxia::audio
