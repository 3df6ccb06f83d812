/*
 * Scans UTF-8 text for pause marks. At each byte that starts an opening bracket, a MarkReader
 * walks the mark's parts in order, and a full match yields its seconds and byte size. Any failed
 * part leaves that byte as ordinary text, and the scan moves one byte on.
 */
#include "synthesis/pause_marks.h"

#include <charconv>
#include <optional>
#include <system_error>

namespace shengxia::synthesis {
namespace {

struct Bracket {
  std::string_view open;
  std::string_view close;
};

// Tried in this order by FindPauseMarks; the two openings cannot both start at one byte, so the
// first match decides the bracket.
constexpr Bracket kBrackets[] = {{"[", "]"}, {"\u3010", "\u3011"}};  // [] 【】

// Reads a mark from the start of a text, moving past what it takes.
class MarkReader {
 public:
  explicit MarkReader(std::string_view text) : rest_(text) {}

  std::size_t taken(std::string_view text) const { return text.size() - rest_.size(); }

  bool Take(std::string_view word) {
    if (!rest_.starts_with(word)) return false;
    rest_.remove_prefix(word.size());
    return true;
  }

  // `word` in any ASCII case.
  bool TakeAnyCase(std::string_view word) {
    // `word` must be lower-case: only the text's letters are folded.
    if (rest_.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = rest_[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    rest_.remove_prefix(word.size());
    return true;
  }

  void SkipSpaces() {
    // Loops until none of the three spaces starts the rest; the ideographic space is a three-byte
    // sequence, taken whole.
    while (Take(" ") || Take("\t") || Take("\u3000")) {
    }
  }

  // Digits with an optional fraction of digits.
  std::optional<double> TakeNumber() {
    std::size_t length = 0;
    while (length < rest_.size() && IsDigit(rest_[length])) ++length;
    if (length == 0) return std::nullopt;
    if (length < rest_.size() && rest_[length] == '.') {
      std::size_t fraction = length + 1;
      while (fraction < rest_.size() && IsDigit(rest_[fraction])) ++fraction;
      if (fraction == length + 1) return std::nullopt;  // "2." is no number
      length = fraction;
    }
    double value = 0;
    // from_chars must consume exactly the scanned characters; a value it cannot hold gives an
    // error and so rejects the mark.
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + length, value);
    if (error != std::errc() || end != rest_.data() + length) return std::nullopt;
    rest_.remove_prefix(length);
    return value;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view rest_;
};

// The seconds the mark at the start of `text` asks for, and its size.
std::optional<PauseMark> ReadMark(std::string_view text, const Bracket& bracket) {
  MarkReader reader(text);
  if (!reader.Take(bracket.open)) return std::nullopt;
  reader.SkipSpaces();
  const bool chinese = reader.Take("停顿");
  if (!chinese && !reader.TakeAnyCase("pause")) return std::nullopt;
  reader.SkipSpaces();
  const std::optional<double> number = reader.TakeNumber();
  if (!number) return std::nullopt;
  reader.SkipSpaces();
  double seconds = *number;
  // Milliseconds are turned into seconds before the range check: "500毫秒" gives 0.5.
  if (chinese ? reader.Take("毫秒") : reader.TakeAnyCase("ms")) {
    seconds /= 1000;
  } else if (!(chinese ? reader.Take("秒") : reader.TakeAnyCase("s"))) {
    return std::nullopt;
  }
  reader.SkipSpaces();
  if (!reader.Take(bracket.close)) return std::nullopt;
  // The range is checked in seconds, so "[pause 60000ms]" passes and "[pause 61s]" is ordinary
  // text.
  if (!(seconds >= 0 && seconds <= kMaxPauseSeconds)) return std::nullopt;
  // offset stays 0 here; FindPauseMarks sets it to the byte where the mark starts.
  return PauseMark{.offset = 0, .size = reader.taken(text), .seconds = seconds};
}

}  // namespace

std::vector<PauseMark> FindPauseMarks(std::string_view text) {
  std::vector<PauseMark> marks;
  std::size_t index = 0;
  while (index < text.size()) {
    std::optional<PauseMark> mark;
    for (const Bracket& bracket : kBrackets) {
      // Only the bracket that the rest starts with is tried; a failed read does not fall through
      // to the other.
      if (text.substr(index).starts_with(bracket.open)) {
        mark = ReadMark(text.substr(index), bracket);
        break;
      }
    }
    if (mark) {
      mark->offset = index;
      // A found mark is skipped whole, so marks never overlap or nest.
      index += mark->size;
      marks.push_back(*mark);
    } else {
      ++index;
    }
  }
  return marks;
}

}  // namespace shengxia::synthesis
