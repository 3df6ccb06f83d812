#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a run is made of: stretches of text, each spoken with a voice and
// its parameters, each after a silence of its own. A plain text is one
// segment; later kinds of input (pauses, several speakers, a pronunciation
// list) make more. Texts are UTF-8.
namespace shengxia::synthesis {

// Who speaks a segment, and how.
struct SegmentVoice {
  std::string voice;  // the voice id the request carries ("Xiaoyun")
  std::int32_t volume = 50;
  std::int32_t speech_rate = 0;
  std::int32_t pitch_rate = 0;

  friend bool operator==(const SegmentVoice&, const SegmentVoice&) = default;
};

struct Segment {
  std::string text;     // what the requests send
  std::string written;  // the text as the user wrote it, for showing
  SegmentVoice voice;
  double silence_before = 0;  // seconds
  double silence_after = 0;   // seconds
  // Where `written` starts in the whole text of the run, in bytes.
  std::size_t offset = 0;

  friend bool operator==(const Segment&, const Segment&) = default;
};

// A plain text spoken by `voice`: one segment, sent as written.
std::vector<Segment> PlainTextSegments(std::string_view utf8_text, const SegmentVoice& voice);

}  // namespace shengxia::synthesis
