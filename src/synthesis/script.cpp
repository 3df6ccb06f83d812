#include "synthesis/script.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "synthesis/pause_marks.h"
#include "synthesis/text_splitting.h"

namespace shengxia::synthesis {
namespace {

// Collects the segments of the stretches between marks, carrying each
// mark's silence to the segment after it.
class SegmentCollector {
 public:
  SegmentCollector(std::string_view text, const ScriptOptions& options)
      : text_(text), options_(options) {}

  void AddPause(double seconds) { pending_silence_ += seconds; }

  // The stretch of text_ of `size` bytes from `offset`, spoken by `voice`.
  void AddStretch(std::size_t offset, std::size_t size, const SegmentVoice& voice) {
    const std::string_view stretch = text_.substr(offset, size);
    if (options_.cues) {
      for (const TextPiece& cue : SplitIntoSentences(stretch, options_.cue_limit)) {
        Add(offset + cue.offset, cue.size, voice);
      }
      return;
    }
    const TextPiece trimmed = TrimWhiteSpace(stretch);
    if (trimmed.size > 0) Add(offset + trimmed.offset, trimmed.size, voice);
  }

  platform::Result<std::vector<Segment>> Finish() {
    if (segments_.empty()) {
      return platform::MakeFailure(platform::FailureKind::kInput,
                                   "文本中没有要朗读的文字（停顿标记不会被朗读）。");
    }
    segments_.back().silence_after = pending_silence_;
    return std::move(segments_);
  }

 private:
  void Add(std::size_t offset, std::size_t size, const SegmentVoice& voice) {
    const std::string written(text_.substr(offset, size));
    segments_.push_back(Segment{.text = written,
                                .written = written,
                                .voice = voice,
                                .silence_before = pending_silence_,
                                .silence_after = 0,
                                .offset = offset});
    pending_silence_ = 0;
  }

  std::string_view text_;
  const ScriptOptions& options_;
  std::vector<Segment> segments_;
  double pending_silence_ = 0;
};

// A stretch of the text spoken by one voice: a paragraph of a role, without
// its name, or the text (or a paragraph) spoken by the run's voice.
struct Voiced {
  std::size_t offset = 0;
  std::size_t end = 0;
  const SegmentVoice* voice = nullptr;
};

// The role whose name and colon start `paragraph` (after any white space),
// and where its words begin; the longest name wins.
std::optional<std::pair<const ScriptRole*, std::size_t>> RoleOf(std::string_view paragraph,
                                                                 const std::vector<ScriptRole>& roles) {
  const std::size_t start = TrimWhiteSpace(paragraph).offset;
  const std::string_view rest = paragraph.substr(start);
  std::optional<std::pair<const ScriptRole*, std::size_t>> found;
  for (const ScriptRole& role : roles) {
    if (role.name.empty() || !rest.starts_with(role.name)) continue;
    const std::string_view after = rest.substr(role.name.size());
    const std::size_t colon = after.starts_with("：") ? std::string_view("：").size()
                              : after.starts_with(":") ? 1
                                                       : 0;
    if (colon == 0 || (found && found->first->name.size() >= role.name.size())) continue;
    found.emplace(&role, start + role.name.size() + colon);
  }
  return found;
}

// The text's paragraphs by who speaks them; empty when no paragraph starts
// with a role's name (the text is then spoken by `voice` alone).
std::vector<Voiced> RoleParagraphs(std::string_view text, const std::vector<ScriptRole>& roles,
                                   const SegmentVoice& voice) {
  std::vector<Voiced> paragraphs;
  bool any_role = false;
  for (std::size_t offset = 0; offset <= text.size();) {
    const std::size_t line_end = std::min(text.find('\n', offset), text.size());
    Voiced paragraph{.offset = offset, .end = line_end, .voice = &voice};
    if (const auto role = RoleOf(text.substr(offset, line_end - offset), roles)) {
      paragraph.offset = offset + role->second;
      paragraph.voice = &role->first->voice;
      any_role = true;
    }
    paragraphs.push_back(paragraph);
    offset = line_end + 1;
  }
  if (!any_role) paragraphs.clear();
  return paragraphs;
}

// Sends each segment's text with the list applied; shows it as written.
std::vector<Segment> WithLexicon(std::vector<Segment> segments, const Lexicon* lexicon) {
  if (lexicon == nullptr || lexicon->empty()) return segments;
  for (Segment& segment : segments) segment.text = ApplyLexicon(*lexicon, segment.written);
  return segments;
}

}  // namespace

platform::Result<std::vector<Segment>> ScriptSegments(std::string_view text,
                                                      const SegmentVoice& voice,
                                                      const ScriptOptions& options) {
  const std::vector<PauseMark> marks = FindPauseMarks(text);
  std::vector<Voiced> stretches = RoleParagraphs(text, options.roles, voice);
  if (marks.empty() && !options.cues && stretches.empty()) {
    return WithLexicon(PlainTextSegments(text, voice), options.lexicon);
  }
  if (stretches.empty()) stretches.push_back({.offset = 0, .end = text.size(), .voice = &voice});
  SegmentCollector collector(text, options);
  auto mark = marks.begin();
  for (const Voiced& stretch : stretches) {
    std::size_t position = stretch.offset;
    for (; mark != marks.end() && mark->offset < stretch.end; ++mark) {
      if (mark->offset < position) continue;  // in a role's name: not a mark
      collector.AddStretch(position, mark->offset - position, *stretch.voice);
      collector.AddPause(mark->seconds);
      position = mark->offset + mark->size;
    }
    collector.AddStretch(position, stretch.end - position, *stretch.voice);
  }
  platform::Result<std::vector<Segment>> segments = collector.Finish();
  if (!segments) return segments;
  return WithLexicon(std::move(*segments), options.lexicon);
}

}  // namespace shengxia::synthesis
