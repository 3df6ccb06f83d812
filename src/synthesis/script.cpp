#include "synthesis/script.h"

#include <string>

#include "synthesis/pause_marks.h"
#include "synthesis/text_splitting.h"

namespace shengxia::synthesis {
namespace {

constexpr std::string_view kIdeographicSpace = "\u3000";

bool StartsWithWhiteSpace(std::string_view text) {
  return text.starts_with(' ') || text.starts_with('\t') || text.starts_with('\r') ||
         text.starts_with('\n') || text.starts_with(kIdeographicSpace);
}

bool EndsWithWhiteSpace(std::string_view text) {
  return text.ends_with(' ') || text.ends_with('\t') || text.ends_with('\r') ||
         text.ends_with('\n') || text.ends_with(kIdeographicSpace);
}

// `text` without the white space around it, as a piece of `text`.
TextPiece Trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && StartsWithWhiteSpace(text.substr(begin, end - begin))) {
    begin += text.substr(begin).starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 1;
  }
  while (end > begin && EndsWithWhiteSpace(text.substr(begin, end - begin))) {
    end -= text.substr(begin, end - begin).ends_with(kIdeographicSpace) ? kIdeographicSpace.size()
                                                                        : 1;
  }
  return {begin, end - begin};
}

// Collects the segments of the stretches between marks, carrying each
// mark's silence to the segment after it.
class SegmentCollector {
 public:
  SegmentCollector(std::string_view text, const SegmentVoice& voice, const ScriptOptions& options)
      : text_(text), voice_(voice), options_(options) {}

  void AddPause(double seconds) { pending_silence_ += seconds; }

  // The stretch of text_ of `size` bytes from `offset`.
  void AddStretch(std::size_t offset, std::size_t size) {
    const std::string_view stretch = text_.substr(offset, size);
    if (options_.cues) {
      for (const TextPiece& cue : SplitIntoSentences(stretch, options_.cue_limit)) {
        Add(offset + cue.offset, cue.size);
      }
      return;
    }
    const TextPiece trimmed = Trimmed(stretch);
    if (trimmed.size > 0) Add(offset + trimmed.offset, trimmed.size);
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
  void Add(std::size_t offset, std::size_t size) {
    const std::string written(text_.substr(offset, size));
    segments_.push_back(Segment{.text = written,
                                .written = written,
                                .voice = voice_,
                                .silence_before = pending_silence_,
                                .silence_after = 0,
                                .offset = offset});
    pending_silence_ = 0;
  }

  std::string_view text_;
  const SegmentVoice& voice_;
  const ScriptOptions& options_;
  std::vector<Segment> segments_;
  double pending_silence_ = 0;
};

}  // namespace

platform::Result<std::vector<Segment>> ScriptSegments(std::string_view text,
                                                      const SegmentVoice& voice,
                                                      const ScriptOptions& options) {
  const std::vector<PauseMark> marks = FindPauseMarks(text);
  if (marks.empty() && !options.cues) return PlainTextSegments(text, voice);
  SegmentCollector collector(text, voice, options);
  std::size_t position = 0;
  for (const PauseMark& mark : marks) {
    collector.AddStretch(position, mark.offset - position);
    collector.AddPause(mark.seconds);
    position = mark.offset + mark.size;
  }
  collector.AddStretch(position, text.size() - position);
  return collector.Finish();
}

}  // namespace shengxia::synthesis
