/*
 * Builds subtitle files from a run's segments and the places their audio took. CuesOf pairs each
 * segment's written text with its place by index, cleans the text with ShownCueText, and skips
 * cues that would be empty. SubtitleFileText then renders the cues as SRT, VTT or LRC, with times
 * rounded to milliseconds or hundredths. Format names map both ways between text and the enum.
 */
#include "synthesis/subtitles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/text/ascii_text.h"
#include "synthesis/text_splitting.h"

namespace shengxia::synthesis {
namespace {

// The marks a cue drops at its end.
constexpr std::array<std::string_view, 9> kQuietEnds = {"。", "，", "、", "；", "：",
                                                        ".",  ",",  ";",  ":"};

std::string_view WithoutWhiteSpace(std::string_view text) {
  return PieceText(text, TrimWhiteSpace(text));
}

std::int64_t Rounded(double seconds, double units_per_second) {
  // Negative times are clamped to zero before scaling, so no time is printed with a minus sign.
  return std::llround(std::max(0.0, seconds) * units_per_second);
}

// "HH:MM:SS" then `separator` and the milliseconds.
std::string ClockTime(double seconds, char separator) {
  // For 3725.4567 s, ms is 3725457, which prints 01:02:05 then ",457" for SRT or ".457" for VTT.
  // Hours are not wrapped at 24.
  const std::int64_t ms = Rounded(seconds, 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), separator,
                static_cast<long long>(ms % 1000));
  return text;
}

// "[mm:ss.xx]"
std::string LrcTime(double seconds) {
  const std::int64_t cs = Rounded(seconds, 100);
  char text[48];
  // Minutes are not taken modulo 60: 3725.4567 s rounds to 372546 cs and prints [62:05.46].
  std::snprintf(text, sizeof text, "[%02lld:%02lld.%02lld]", static_cast<long long>(cs / 6000),
                static_cast<long long>(cs / 100 % 60), static_cast<long long>(cs % 100));
  return text;
}

std::string EscapedForVtt(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // &, < and > are the characters WebVTT reserves in cue text for markup and entities, so each
    // becomes an entity.
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::optional<SubtitleFormat> SubtitleFormatNamed(std::string_view name) {
  const std::string lower = platform::ToLowerAscii(name);
  if (lower == "srt") return SubtitleFormat::kSrt;
  if (lower == "vtt") return SubtitleFormat::kVtt;
  if (lower == "lrc") return SubtitleFormat::kLrc;
  return std::nullopt;
}

std::string_view SubtitleFormatName(SubtitleFormat format) {
  switch (format) {
    case SubtitleFormat::kSrt: return "srt";
    case SubtitleFormat::kVtt: return "vtt";
    case SubtitleFormat::kLrc: return "lrc";
  }
  // Reached only for a value outside the enum; the SRT name is returned then.
  return "srt";
}

std::string ShownCueText(std::string_view written) {
  std::string_view text = WithoutWhiteSpace(written);
  // The scan repeats until a pass drops nothing, so stacked marks such as "。。" or "，." all go. A
  // space between two marks stops the scan, and the final trim then removes the space left at the
  // end.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (const std::string_view end : kQuietEnds) {
      if (text.ends_with(end)) {
        text.remove_suffix(end.size());
        dropped = true;
      }
    }
  }
  return std::string(WithoutWhiteSpace(text));
}

std::vector<Cue> CuesOf(const std::vector<Segment>& segments,
                        const std::vector<audio::AudioSpan>& places) {
  std::vector<Cue> cues;
  // The loop stops at the shorter of the two lists, so a segment without a place gets no cue.
  for (std::size_t i = 0; i < segments.size() && i < places.size(); ++i) {
    std::string text = ShownCueText(segments[i].written);
    // Because empty texts are skipped, SRT cue numbers count the cues that are shown, not the
    // segments.
    if (text.empty()) continue;
    cues.push_back(Cue{.start = places[i].start,
                       .end = places[i].start + places[i].seconds,
                       .text = std::move(text)});
  }
  return cues;
}

std::string SubtitleFileText(const std::vector<Cue>& cues, SubtitleFormat format,
                             double audio_seconds) {
  std::string file;
  switch (format) {
    case SubtitleFormat::kSrt:
      for (std::size_t i = 0; i < cues.size(); ++i) {
        file.append(std::to_string(i + 1)).append("\n");
        file.append(ClockTime(cues[i].start, ',')).append(" --> ");
        file.append(ClockTime(cues[i].end, ',')).append("\n");
        file.append(cues[i].text).append("\n\n");
      }
      break;
    case SubtitleFormat::kVtt:
      file = "WEBVTT\n";
      for (const Cue& cue : cues) {
        file.append("\n").append(ClockTime(cue.start, '.')).append(" --> ");
        file.append(ClockTime(cue.end, '.')).append("\n");
        file.append(EscapedForVtt(cue.text)).append("\n");
      }
      break;
    case SubtitleFormat::kLrc:
      for (const Cue& cue : cues) file.append(LrcTime(cue.start)).append(cue.text).append("\n");
      file.append(LrcTime(audio_seconds)).append("\n");
      break;
  }
  return file;
}

}  // namespace shengxia::synthesis
