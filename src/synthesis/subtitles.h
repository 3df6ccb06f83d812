#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_join.h"
#include "synthesis/segment.h"

// Subtitles timed to the audio of a run: its cues, and the three file
// formats. Pure functions: thread-safe.
namespace shengxia::synthesis {

enum class SubtitleFormat { kSrt, kVtt, kLrc };

// "srt", "vtt" or "lrc" (any ASCII case); nullopt for anything else.
std::optional<SubtitleFormat> SubtitleFormatNamed(std::string_view name);
// "srt", "vtt" or "lrc": the format's name and its files' extension.
std::string_view SubtitleFormatName(SubtitleFormat format);

// A cue: its text, shown from `start` to `end` (seconds in the audio).
struct Cue {
  double start = 0;
  double end = 0;
  std::string text;

  friend bool operator==(const Cue&, const Cue&) = default;
};

// What a cue shows of a segment's text as written: trimmed, without the
// marks that end it quietly (。，、；： and . , ; :). ！？… stay.
std::string ShownCueText(std::string_view written);

// The cues of a run whose segments (one per cue) played at `places`, one
// each, in order. Segments that show nothing are left out.
std::vector<Cue> CuesOf(const std::vector<Segment>& segments,
                        const std::vector<audio::AudioSpan>& places);

// The subtitle file, UTF-8 without a byte-order mark, lines ending in LF:
//   SRT: each cue numbered from 1, "HH:MM:SS,mmm --> HH:MM:SS,mmm", its
//        text, a blank line;
//   VTT: "WEBVTT", a blank line, then each cue's "HH:MM:SS.mmm -->
//        HH:MM:SS.mmm" and its text (&, < and > escaped), a blank line
//        between cues;
//   LRC: "[mm:ss.xx]text" for each cue (minutes past 59 go on counting),
//        then "[mm:ss.xx]" at `audio_seconds`, the end of the audio.
// Times are rounded to the millisecond (to the hundredth for LRC).
std::string SubtitleFileText(const std::vector<Cue>& cues, SubtitleFormat format,
                             double audio_seconds);

}  // namespace shengxia::synthesis
