/*
 * Checks the MP3 output of the speech tests in two ways. FirstFrameHeader reads the fixed 4-byte
 * header at the front of the stream to get the sample rate and channel mode, without decoding.
 * DecodeMp3 runs the LAME hip decoder over the whole stream and collects the first channel's
 * samples. DecodeMp3 also records the sample rate from the last frame header the decoder parsed.
 */
#include "mp3_probe.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include <lame/lame.h>

namespace shengxia::gateway::speech::testing {
namespace {

// Deleter for the unique_ptr in DecodeMp3, so the decoder is released on every return path,
// including the early nullopt on a decoding error.
struct HipCloser {
  void operator()(hip_global_flags* hip) const { hip_decode_exit(hip); }
};

// Samples a layer III frame holds at most (MPEG-1).
constexpr std::size_t kMaxFrameSamples = 1152;

}  // namespace

// Needs the frame sync in the first four bytes and does not search past junk or an ID3 tag, so a
// stream that starts any other way gives nullopt.
std::optional<Mp3FrameHeader> FirstFrameHeader(std::string_view mp3) {
  if (mp3.size() < 4) return std::nullopt;
  std::uint32_t header = 0;
  // Packs the first four bytes big-endian into one word, so each field below is a shift and a
  // mask.
  for (std::size_t i = 0; i < 4; ++i) header = header << 8 | static_cast<unsigned char>(mp3[i]);
  if ((header >> 21) != 0x7FF) return std::nullopt;  // 11 sync bits
  const unsigned version = (header >> 19) & 3;        // 0: 2.5, 2: 2, 3: 1
  const unsigned layer = (header >> 17) & 3;          // 1: layer III
  const unsigned rate_index = (header >> 10) & 3;
  // Version value 1 and rate index 3 are reserved, and only layer III is accepted.
  if (version == 1 || layer != 1 || rate_index == 3) return std::nullopt;
  constexpr std::array<int, 3> kMpeg1Rates = {44100, 48000, 32000};
  // MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rates. For example, rate index 2 gives 32000 /
  // 2 = 16000 for MPEG-2 and 32000 / 4 = 8000 for MPEG-2.5.
  const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
  // Channel mode 3 in bits 6 and 7 is single channel.
  return Mp3FrameHeader{.sample_rate = kMpeg1Rates[rate_index] / divisor,
                        .mono = ((header >> 6) & 3) == 3};
}

std::optional<DecodedMp3> DecodeMp3(std::string_view mp3) {
  const std::unique_ptr<hip_global_flags, HipCloser> hip(hip_decode_init());
  if (!hip) return std::nullopt;
  std::string input(mp3);  // the decoder takes a non-const buffer
  DecodedMp3 decoded;
  std::array<short, kMaxFrameSamples> left{};
  std::array<short, kMaxFrameSamples> right{};
  mp3data_struct header{};
  // Fed a piece at a time; after each piece the decoder gives out every
  // frame it can complete, one per call.
  constexpr std::size_t kPieceBytes = 512;
  // Slices the input into 512-byte pieces. The last piece is shorter, for example 1300 bytes gives
  // 512, 512 and 276.
  for (std::size_t offset = 0; offset < input.size(); offset += kPieceBytes) {
    auto* piece = reinterpret_cast<unsigned char*>(input.data() + offset);
    std::size_t length = std::min(kPieceBytes, input.size() - offset);
    for (;;) {
      const int count =
          hip_decode1_headers(hip.get(), piece, length, left.data(), right.data(), &header);
      // Only the first call for a piece passes its bytes. Later calls pass length 0 so the decoder
      // only gives out frames it already holds and does not take the same bytes twice.
      length = 0;
      if (count < 0) return std::nullopt;
      // Takes the rate from the latest parsed header, so a stream whose header never parses keeps
      // sample_rate 0.
      if (header.header_parsed == 1) decoded.sample_rate = header.samplerate;
      if (count == 0) break;
      // Copies only the left buffer, so stereo input keeps just its first channel.
      decoded.samples.insert(decoded.samples.end(), left.begin(), left.begin() + count);
    }
  }
  return decoded;
}

}  // namespace shengxia::gateway::speech::testing
