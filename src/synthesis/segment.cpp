/*
 * Wraps a plain text as one segment, sent and shown as given, spoken by one voice, with no silence
 * or offset.
 */
#include "synthesis/segment.h"

namespace shengxia::synthesis {

std::vector<Segment> PlainTextSegments(std::string_view utf8_text, const SegmentVoice& voice) {
  return {Segment{.text = std::string(utf8_text),
                  .written = std::string(utf8_text),
                  .voice = voice,
                  .silence_before = 0}};
}

}  // namespace shengxia::synthesis
