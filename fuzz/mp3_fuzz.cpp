// libFuzzer entry point for the MPEG audio frame reader.
//
// The input is the bytes of an MP3 file as a service would answer them.
// A frame header depends on its four bytes only and describes a frame of
// at least those bytes. A walk's runs of audio frames lie inside the
// input, in order, apart from one another (touching runs would have been
// one), and each is a chain of frame headers of the first frame's stream
// that ends exactly at the run's end; the frames and samples they hold are
// the walk's counts, and the playing time is finite and not negative.
// Broken invariants end the run with __builtin_trap().

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "audio/mp3_frames.h"

namespace {

using shengxia::audio::ByteRange;
using shengxia::audio::Mp3FrameHeader;
using shengxia::audio::Mp3Walk;
using shengxia::audio::ReadMp3FrameHeader;
using shengxia::audio::WalkMp3;

constexpr std::size_t kHeaderBytes = 4;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool KnownSampleRate(int rate) {
  for (const int known : {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000}) {
    if (rate == known) return true;
  }
  return false;
}

void CheckHeader(const Mp3FrameHeader& header) {
  Check(header.layer >= 1 && header.layer <= 3);
  Check(header.bitrate_kbps >= 8 && header.bitrate_kbps <= 448);
  Check(KnownSampleRate(header.sample_rate));
  Check(header.samples == 384 || header.samples == 576 || header.samples == 1152);
  // A frame holds at least its header, or a walk would never move on.
  Check(header.frame_bytes >= kHeaderBytes + (header.crc ? 2 : 0));
  Check(header.SameStream(header));
}

bool SameHeader(const Mp3FrameHeader& a, const Mp3FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.crc == b.crc &&
         a.bitrate_kbps == b.bitrate_kbps && a.sample_rate == b.sample_rate &&
         a.padding == b.padding && a.mono == b.mono && a.frame_bytes == b.frame_bytes &&
         a.samples == b.samples;
}

// The frames of one run, read header by header from its start; their
// count and samples are added to the totals.
void CheckRun(std::span<const std::uint8_t> input, const ByteRange& run,
              const Mp3FrameHeader& stream, std::size_t& frames, std::uint64_t& samples) {
  const std::span<const std::uint8_t> bytes = input.subspan(run.offset, run.size);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::optional<Mp3FrameHeader> header = ReadMp3FrameHeader(bytes.subspan(at));
    Check(header.has_value());
    CheckHeader(*header);
    Check(header->SameStream(stream));
    Check(header->frame_bytes <= bytes.size() - at);
    at += header->frame_bytes;
    ++frames;
    samples += static_cast<std::uint64_t>(header->samples);
  }
}

void CheckWalk(std::span<const std::uint8_t> input, const Mp3Walk& walk) {
  Check(walk.skipped_bytes <= input.size());
  Check(walk.has_frames() == (walk.sample_rate != 0));
  Check(walk.audio.empty() == (walk.audio_frames == 0));
  if (walk.has_frames()) Check(KnownSampleRate(walk.sample_rate));

  std::optional<Mp3FrameHeader> stream;
  std::size_t frames = 0;
  std::uint64_t samples = 0;
  std::size_t covered = 0;
  std::optional<std::size_t> previous_end;
  for (const ByteRange& run : walk.audio) {
    Check(run.size > 0);
    Check(run.offset <= input.size() && run.size <= input.size() - run.offset);
    Check(!previous_end || run.offset > *previous_end);
    if (!stream) {
      stream = ReadMp3FrameHeader(input.subspan(run.offset));
      Check(stream.has_value());
      Check(stream->sample_rate == walk.sample_rate);
    }
    CheckRun(input, run, *stream, frames, samples);
    previous_end = run.offset + run.size;
    covered += run.size;
  }
  Check(frames == walk.audio_frames);
  Check(samples == walk.samples);
  Check(covered + walk.skipped_bytes <= input.size());

  const double seconds = walk.seconds();
  Check(std::isfinite(seconds) && seconds >= 0.0);
  Check((seconds > 0.0) == (walk.samples > 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  const std::optional<Mp3FrameHeader> header = ReadMp3FrameHeader(input);
  if (header) {
    CheckHeader(*header);
    const std::optional<Mp3FrameHeader> alone = ReadMp3FrameHeader(input.first(kHeaderBytes));
    Check(alone.has_value() && SameHeader(*alone, *header));
  }

  CheckWalk(input, WalkMp3(input));
  return 0;
}
