#include "audio/mp3_frames.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace shengxia::audio {
namespace {

using Version = Mp3FrameHeader::Version;

constexpr std::size_t kHeaderBytes = 4;

// Bitrates in kbps by bitrate index 1 to 14 (0 is free format, 15 is
// invalid), one row per version family and layer.
constexpr std::array<std::array<int, 14>, 5> kBitrates = {{
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 II, III
}};

// Sample rates in Hz by sample rate index 0 to 2 (3 is reserved).
constexpr std::array<int, 3> kMpeg1Rates = {44100, 48000, 32000};
constexpr std::array<int, 3> kMpeg2Rates = {22050, 24000, 16000};
constexpr std::array<int, 3> kMpeg25Rates = {11025, 12000, 8000};

// Tags around the audio.
constexpr std::size_t kId3v2HeaderBytes = 10;
constexpr std::uint8_t kId3v2FooterFlag = 0x10;
constexpr std::size_t kId3v1Bytes = 128;
constexpr std::size_t kId3v1ExtendedBytes = 227;  // "TAG+", before an ID3v1 tag
constexpr std::size_t kApeFooterBytes = 32;
constexpr std::uint32_t kApeHasHeaderFlag = 0x80000000;

// Where a VBRI header frame holds its tag: after 32 bytes of side
// information, whatever the version and channel mode.
constexpr std::size_t kVbriOffset = kHeaderBytes + 32;

bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  return at <= bytes.size() && bytes.size() - at >= tag.size() &&
         std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint32_t ReadLittle32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Bytes of layer III side information after the header (and checksum).
std::size_t SideInformationBytes(const Mp3FrameHeader& header) {
  if (header.version == Version::kMpeg1) {
    return header.mono ? 17 : 32;
  }
  return header.mono ? 9 : 17;
}

// A Xing or Info frame (written by VBR and CBR encoders alike) or a VBRI
// frame: a frame that only describes the file.
bool IsHeaderFrame(std::span<const std::uint8_t> frame, const Mp3FrameHeader& header) {
  if (header.layer != 3) {
    return false;
  }
  const std::size_t xing = kHeaderBytes + (header.crc ? 2 : 0) + SideInformationBytes(header);
  return HasTag(frame, xing, "Xing") || HasTag(frame, xing, "Info") ||
         HasTag(frame, kVbriOffset, "VBRI");
}

// The size of the ID3v2 tag at the start of `bytes`, footer included; 0
// when there is none.
std::size_t Id3v2Bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kId3v2HeaderBytes || !HasTag(bytes, 0, "ID3") || bytes[3] == 0xFF ||
      bytes[4] == 0xFF) {
    return 0;
  }
  std::size_t size = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    if (bytes[i] & 0x80) {
      return 0;  // a size is stored seven bits a byte
    }
    size = size << 7 | bytes[i];
  }
  const std::size_t footer = (bytes[5] & kId3v2FooterFlag) ? kId3v2HeaderBytes : 0;
  return kId3v2HeaderBytes + size + footer;
}

// The end of `bytes` without the ID3v1 tag (with its extension) and the APE
// tag that may close them.
std::size_t EndBeforeTags(std::span<const std::uint8_t> bytes, std::size_t start) {
  std::size_t end = bytes.size();
  if (end - start >= kId3v1Bytes && HasTag(bytes, end - kId3v1Bytes, "TAG")) {
    end -= kId3v1Bytes;
    if (end - start >= kId3v1ExtendedBytes && HasTag(bytes, end - kId3v1ExtendedBytes, "TAG+")) {
      end -= kId3v1ExtendedBytes;
    }
  }
  if (end - start >= kApeFooterBytes && HasTag(bytes, end - kApeFooterBytes, "APETAGEX")) {
    const std::size_t footer = end - kApeFooterBytes;
    // The size counts the items and the footer; a header may come first.
    const std::uint64_t size = ReadLittle32(bytes, footer + 12);
    const std::uint64_t whole =
        size + ((ReadLittle32(bytes, footer + 20) & kApeHasHeaderFlag) ? kApeFooterBytes : 0);
    if (size >= kApeFooterBytes && whole <= end - start) {
      end -= static_cast<std::size_t>(whole);
    }
  }
  return end;
}

}  // namespace

bool Mp3FrameHeader::SameStream(const Mp3FrameHeader& other) const {
  return version == other.version && layer == other.layer && sample_rate == other.sample_rate;
}

std::optional<Mp3FrameHeader> ReadMp3FrameHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) {
    return std::nullopt;
  }
  const int version_bits = (bytes[1] >> 3) & 3;
  const int layer_bits = (bytes[1] >> 1) & 3;
  const int bitrate_index = bytes[2] >> 4;
  const int rate_index = (bytes[2] >> 2) & 3;
  const int emphasis = bytes[3] & 3;
  if (version_bits == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 ||
      rate_index == 3 || emphasis == 2) {
    return std::nullopt;
  }
  Mp3FrameHeader header;
  header.version = version_bits == 3   ? Version::kMpeg1
                   : version_bits == 2 ? Version::kMpeg2
                                       : Version::kMpeg25;
  header.layer = 4 - layer_bits;
  header.crc = (bytes[1] & 1) == 0;
  header.padding = (bytes[2] >> 1) & 1;
  header.mono = (bytes[3] >> 6) == 3;
  const bool mpeg1 = header.version == Version::kMpeg1;
  const std::size_t row =
      mpeg1 ? static_cast<std::size_t>(header.layer - 1) : (header.layer == 1 ? 3 : 4);
  header.bitrate_kbps = kBitrates[row][static_cast<std::size_t>(bitrate_index - 1)];
  const auto& rates = mpeg1                               ? kMpeg1Rates
                      : header.version == Version::kMpeg2 ? kMpeg2Rates
                                                          : kMpeg25Rates;
  header.sample_rate = rates[static_cast<std::size_t>(rate_index)];

  const long bitrate = header.bitrate_kbps * 1000L;
  const long padding = header.padding ? 1 : 0;
  if (header.layer == 1) {
    // Layer I counts in 4-byte slots of 32 samples' worth.
    header.samples = 384;
    header.frame_bytes =
        static_cast<std::size_t>((12 * bitrate / header.sample_rate + padding) * 4);
  } else {
    // Layer III outside MPEG-1 carries one granule: half the samples.
    header.samples = header.layer == 3 && !mpeg1 ? 576 : 1152;
    header.frame_bytes =
        static_cast<std::size_t>(header.samples / 8 * bitrate / header.sample_rate + padding);
  }
  return header;
}

Mp3Walk WalkMp3(std::span<const std::uint8_t> bytes) {
  Mp3Walk walk;
  std::size_t start = 0;
  while (const std::size_t tag = Id3v2Bytes(bytes.subspan(start))) {
    start = std::min(bytes.size(), start + tag);
  }
  const std::size_t end = EndBeforeTags(bytes, start);
  const std::span<const std::uint8_t> audio = bytes.first(end);

  // The first frame's header: later frames must belong to the same stream.
  std::optional<Mp3FrameHeader> stream;
  const auto frame_at = [&](std::size_t at) -> std::optional<Mp3FrameHeader> {
    std::optional<Mp3FrameHeader> header = ReadMp3FrameHeader(audio.subspan(at));
    if (!header || header->frame_bytes > end - at || (stream && !stream->SameStream(*header))) {
      return std::nullopt;
    }
    return header;
  };
  // A header found while searching counts only when the next frame's
  // header follows it (or it ends the audio exactly): a lone sync pattern
  // in junk is too easily met by chance.
  const auto confirmed_frame_at = [&](std::size_t at) -> std::optional<Mp3FrameHeader> {
    if (audio[at] != 0xFF) {
      return std::nullopt;
    }
    std::optional<Mp3FrameHeader> header = frame_at(at);
    if (!header) {
      return std::nullopt;
    }
    const std::size_t next = at + header->frame_bytes;
    if (next == end) {
      return header;
    }
    const std::optional<Mp3FrameHeader> following = ReadMp3FrameHeader(audio.subspan(next));
    return following && following->SameStream(*header) ? header : std::nullopt;
  };

  std::size_t at = start;
  bool after_frame = false;  // `at` is where the previous frame ended
  while (at < end) {
    std::optional<Mp3FrameHeader> header = after_frame ? frame_at(at) : std::nullopt;
    if (!header) {
      std::size_t found = at;
      while (found < end && !(header = confirmed_frame_at(found))) {
        ++found;
      }
      walk.skipped_bytes += found - at;
      at = found;
      if (!header) {
        break;
      }
    }
    const bool first = !stream;
    if (first) {
      stream = header;
      walk.sample_rate = header->sample_rate;
      walk.header_frame = IsHeaderFrame(audio.subspan(at, header->frame_bytes), *header);
    }
    if (!(first && walk.header_frame)) {
      if (!walk.audio.empty() && walk.audio.back().offset + walk.audio.back().size == at) {
        walk.audio.back().size += header->frame_bytes;
      } else {
        walk.audio.push_back({.offset = at, .size = header->frame_bytes});
      }
      ++walk.audio_frames;
      walk.samples += static_cast<std::uint64_t>(header->samples);
    }
    at += header->frame_bytes;
    after_frame = true;
  }
  return walk;
}

}  // namespace shengxia::audio
