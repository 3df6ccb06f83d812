#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Reads MP3 files for the speech tests.
namespace shengxia::gateway::speech::testing {

struct Mp3FrameHeader {
  int sample_rate = 0;
  bool mono = false;
};

// The header of the frame at the start of `mp3`; nullopt when it starts
// with no frame sync or the header is invalid.
std::optional<Mp3FrameHeader> FirstFrameHeader(std::string_view mp3);

struct DecodedMp3 {
  int sample_rate = 0;
  std::vector<std::int16_t> samples;  // the first channel
};

// `mp3` decoded frame by frame; nullopt on a decoding error.
std::optional<DecodedMp3> DecodeMp3(std::string_view mp3);

}  // namespace shengxia::gateway::speech::testing
