#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <string>

#include "platform/failure.h"
#include "synthesis/lexicon.h"
#include "synthesis/segment.h"

// The user's text as a run's segments: cut at its pause marks and, for
// subtitles, into cues. Pure: thread-safe.
namespace shengxia::synthesis {

// The most characters (code points) of a cue, unless the settings say
// otherwise.
inline constexpr std::size_t kDefaultCueLimit = 24;

// A role of a dialogue script: a paragraph that starts with its name and
// "：" or ":" is spoken with its voice.
struct ScriptRole {
  std::string name;  // UTF-8, not empty
  SegmentVoice voice;
};

struct ScriptOptions {
  // One segment per cue: every sentence, and every part of a sentence
  // longer than `cue_limit`, is requested on its own, so that where it
  // plays is known exactly.
  bool cues = false;
  std::size_t cue_limit = kDefaultCueLimit;
  std::vector<ScriptRole> roles = {};
  // The pronunciation list every segment's text is sent with; none when
  // null or empty.
  const Lexicon* lexicon = nullptr;
};

// The segments of UTF-8 `text`, spoken by `voice`.
//
// A text without pause marks, roles or cues is PlainTextSegments: one
// segment, sent as it is. A paragraph (the start of the text, or what
// follows a line break) that starts with a role's name and "：" or ":" is
// a segment (or its cues) of its own, spoken with the role's voice; its name
// and colon are neither sent nor shown, and a paragraph without a name is
// spoken with `voice`. The text is cut at each pause mark, which is
// neither sent nor shown: its silence goes before the next segment (marks
// in a row add up), or after the last segment when no text follows. Each
// stretch between marks, trimmed of white space, is one segment, or with
// cues one segment per sentence (SplitIntoSentences at `cue_limit`).
// `written` is the segment's text as it stands in `text`, and `offset`
// where. `text` is `written` with the pronunciation list applied. kInput
// when nothing is left to speak (a text of marks only, or, with cues, a
// blank one).
platform::Result<std::vector<Segment>> ScriptSegments(std::string_view text,
                                                      const SegmentVoice& voice,
                                                      const ScriptOptions& options);

}  // namespace shengxia::synthesis
