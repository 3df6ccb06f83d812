#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Finding the MPEG audio frames (MPEG 1, 2 and 2.5, layers I, II and III)
// in the bytes of an MP3 file. Pure functions: thread-safe.
namespace shengxia::audio {

// What a 4-byte MPEG audio frame header says.
struct Mp3FrameHeader {
  enum class Version { kMpeg1, kMpeg2, kMpeg25 };

  Version version = Version::kMpeg1;
  int layer = 3;     // 1, 2 or 3
  bool crc = false;  // a 16-bit checksum follows the header
  int bitrate_kbps = 0;
  int sample_rate = 0;          // Hz
  bool padding = false;         // the frame has one extra byte (slot)
  bool mono = false;            // channel mode 3, single channel
  std::size_t frame_bytes = 0;  // header included
  int samples = 0;              // per channel, in this frame

  // True when `other` can be the next frame of the same stream: same
  // version, layer and sample rate.
  bool SameStream(const Mp3FrameHeader& other) const;
};

// The header at the start of `bytes`; nullopt when the first 4 bytes are
// not a frame header (no sync, a reserved version, layer, sample rate or
// emphasis, or a free-format or invalid bitrate index).
std::optional<Mp3FrameHeader> ReadMp3FrameHeader(std::span<const std::uint8_t> bytes);

// A stretch of bytes of the walked file.
struct ByteRange {
  std::size_t offset = 0;
  std::size_t size = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct Mp3Walk {
  // The audio frames, as runs of frames that follow one another, in order.
  std::vector<ByteRange> audio;
  std::size_t audio_frames = 0;
  // The first frame was a Xing, Info or VBRI header frame (left out of
  // `audio`: it holds no sound, only facts about the file).
  bool header_frame = false;
  // Bytes between the tags and the end that belong to no complete
  // frame: junk skipped while looking for the next frame, a cut-off last
  // frame.
  std::size_t skipped_bytes = 0;
  // The playing time of the audio frames: samples per channel at the
  // stream's sample rate (every frame walked has the first one's).
  std::uint64_t samples = 0;
  int sample_rate = 0;
  double seconds() const {
    return sample_rate > 0 ? static_cast<double>(samples) / sample_rate : 0.0;
  }

  bool has_frames() const { return audio_frames > 0 || header_frame; }
};

// Walks the frames of `bytes`: an ID3v2 tag at the start (and any that
// follow it), an APE tag and an ID3v1 tag at the end are left out, junk
// between frames is skipped by looking for the next header that a second
// valid header of the same stream follows (or that ends exactly at the
// end). Never fails; the result has no frames when `bytes` holds none.
Mp3Walk WalkMp3(std::span<const std::uint8_t> bytes);

}  // namespace shengxia::audio
