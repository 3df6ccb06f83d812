#include "synthesis/text_splitting.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/text/utf_codec.h"

namespace shengxia::synthesis {
namespace {

// What a character (or a grapheme cluster) means to the choice of a cut.
enum class Kind {
  kOther,
  kLineBreak,         // LF or CR; a cut goes before it
  kSpace,             // space, tab, ideographic space; a cut goes before it
  kWideSentenceEnd,   // 。！？；…: ends a sentence wherever it stands
  kAsciiSentenceEnd,  // . ! ? ;: ends a sentence only before white space
  kClauseMark,        // ，、：,:
  kCloser,            // a closing quote or bracket, kept with the sentence before it
};

constexpr std::string_view kIdeographicSpace = "\u3000";

constexpr std::array<std::pair<std::string_view, Kind>, 13> kWideMarks{{
    {"\u3002", Kind::kWideSentenceEnd},  // 。
    {"\uFF01", Kind::kWideSentenceEnd},  // ！
    {"\uFF1F", Kind::kWideSentenceEnd},  // ？
    {"\uFF1B", Kind::kWideSentenceEnd},  // ；
    {"\u2026", Kind::kWideSentenceEnd},  // …
    {"\uFF0C", Kind::kClauseMark},       // ，
    {"\u3001", Kind::kClauseMark},       // 、
    {"\uFF1A", Kind::kClauseMark},       // ：
    {"\u201D", Kind::kCloser},           // ”
    {"\u2019", Kind::kCloser},           // ’
    {"\u300D", Kind::kCloser},           // 」
    {"\u300F", Kind::kCloser},           // 』
    {"\uFF09", Kind::kCloser},           // ）
}};

Kind Classify(std::string_view character) {
  if (character.size() == 1) {
    switch (character.front()) {
      case '\n':
      case '\r':
        return Kind::kLineBreak;
      case ' ':
      case '\t':
        return Kind::kSpace;
      case '.':
      case '!':
      case '?':
      case ';':
        return Kind::kAsciiSentenceEnd;
      case ',':
      case ':':
        return Kind::kClauseMark;
      case '"':
      case ')':
      case ']':
        return Kind::kCloser;
      default:
        return Kind::kOther;
    }
  }
  if (character == kIdeographicSpace) return Kind::kSpace;
  for (const auto& [mark, kind] : kWideMarks) {
    if (character == mark) return kind;
  }
  return Kind::kOther;
}

bool IsWhiteSpace(Kind kind) { return kind == Kind::kLineBreak || kind == Kind::kSpace; }

bool IsSentenceEnd(Kind kind) {
  return kind == Kind::kWideSentenceEnd || kind == Kind::kAsciiSentenceEnd;
}

// The size of the character at text[index] (index < text.size()); a byte
// that starts no well-formed sequence is a character of its own.
std::size_t CharacterSize(std::string_view text, std::size_t index) {
  if (static_cast<unsigned char>(text[index]) < 0x80) return 1;
  return std::max<std::size_t>(platform::Utf8SequenceLength(text, index), 1);
}

// What a grapheme cluster of several characters means: white space only
// when all of it is (CR LF); a space carrying a combining mark is a
// character to keep, not white space to trim; otherwise what its first
// character means.
Kind ClusterKind(std::string_view cluster) {
  const Kind first = Classify(cluster.substr(0, CharacterSize(cluster, 0)));
  for (std::size_t index = 0; index < cluster.size(); index += CharacterSize(cluster, index)) {
    if (!IsWhiteSpace(Classify(cluster.substr(index, CharacterSize(cluster, index))))) {
      return IsWhiteSpace(first) ? Kind::kOther : first;
    }
  }
  return first;
}

// The character at text[index] as the boundary rules read it: a byte that
// starts no well-formed sequence reads as U+FFFD, one per byte, so that the
// rules see the same characters the splitting counts.
struct Decoded {
  UChar32 code_point = 0;
  std::size_t size = 1;  // bytes
};

Decoded DecodeAt(std::string_view text, std::size_t index) {
  const auto lead = static_cast<unsigned char>(text[index]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t size = platform::Utf8SequenceLength(text, index);
  if (size == 0) return {0xFFFD, 1};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + index);
  std::size_t offset = 0;
  UChar32 code_point = 0;
  U8_NEXT_UNSAFE(bytes, offset, code_point);
  return {code_point, size};
}

// UTF-8 `text` in UTF-16, as the boundary rules read it.
std::u16string AsRead(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) {
    const Decoded character = DecodeAt(text, index);
    if (U16_LENGTH(character.code_point) == 1) {
      units.push_back(static_cast<char16_t>(character.code_point));
    } else {
      units.push_back(U16_LEAD(character.code_point));
      units.push_back(U16_TRAIL(character.code_point));
    }
    index += character.size;
  }
  return units;
}

struct UTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

// Where the grapheme clusters of a UTF-8 text start, by byte offset; the
// start and the end of the text are both starts.
class ClusterStarts {
 public:
  explicit ClusterStarts(std::string_view text) : starts_(text.size() + 1, false) {
    if (!MarkClusterStarts(text)) {
      // Without the boundary rules every character stands alone.
      for (std::size_t index = 0; index < text.size(); index += CharacterSize(text, index)) {
        starts_[index] = true;
      }
    }
    starts_.front() = true;
    starts_.back() = true;
  }

  bool At(std::size_t index) const { return starts_[index]; }

  // The last start before `index` (0 < index).
  std::size_t Before(std::size_t index) const {
    do {
      --index;
    } while (!starts_[index]);
    return index;
  }

 private:
  // Marks the starts ICU's grapheme cluster rules give; false when ICU
  // cannot serve (its data missing, or a text beyond its 32-bit offsets).
  bool MarkClusterStarts(std::string_view text) {
    const std::u16string units = AsRead(text);
    if (units.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      return false;
    }

    // One iterator per text: an iterator holds its position, so none is
    // shared between calls.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || clusters == nullptr) return false;
    const std::unique_ptr<UText, UTextCloser> view(
        utext_openUChars(nullptr, units.data(), static_cast<std::int64_t>(units.size()), &status));
    if (U_FAILURE(status)) return false;
    clusters->setText(view.get(), status);
    if (U_FAILURE(status)) return false;

    // ICU answers UTF-16 offsets in rising order; the text is walked
    // alongside, character by character, to find their bytes.
    std::size_t byte = 0;
    std::int32_t unit = 0;
    for (std::int32_t boundary = clusters->first(); boundary != icu::BreakIterator::DONE;
         boundary = clusters->next()) {
      while (unit < boundary && byte < text.size()) {
        const Decoded character = DecodeAt(text, byte);
        byte += character.size;
        unit += U16_LENGTH(character.code_point);
      }
      if (unit == boundary) starts_[byte] = true;
    }
    return true;
  }

  std::vector<bool> starts_;
};

// What a cut never falls inside: a grapheme cluster, or one character of a
// cluster too long for any piece.
struct Unit {
  Kind kind = Kind::kOther;
  std::size_t size = 1;        // bytes
  std::size_t characters = 1;  // code points
};

// Cuts one text into pieces of at most `limit` characters: as many
// sentences as fit, or with `sentence_each` one sentence a piece.
class Cutter {
 public:
  Cutter(std::string_view text, std::size_t limit, bool sentence_each = false)
      : text_(text), limit_(limit), sentence_each_(sentence_each), clusters_(text) {}

  std::vector<TextPiece> Pieces() const {
    std::vector<TextPiece> pieces;
    std::size_t start = SkipWhiteSpace(0);
    while (start < text_.size()) {
      const std::size_t cut = ChooseCut(start);
      const std::size_t end = TrimmedEnd(start, cut);
      if (end > start) pieces.push_back({start, end - start});
      start = SkipWhiteSpace(cut);
    }
    return pieces;
  }

 private:
  // The unit at text_[index] (index < text_.size()), where index is where
  // a unit starts.
  Unit UnitAt(std::size_t index) const {
    const std::size_t first = CharacterSize(text_, index);
    std::size_t end = index + first;
    std::size_t characters = 1;
    // A cluster longer than the limit goes character by character: past
    // its start (where no cluster starts) each character is a unit.
    if (clusters_.At(index)) {
      while (!clusters_.At(end)) {
        if (++characters > limit_) {
          end = index + first;
          characters = 1;
          break;
        }
        end += CharacterSize(text_, end);
      }
    }
    const std::string_view unit = text_.substr(index, end - index);
    return {characters == 1 ? Classify(unit) : ClusterKind(unit), unit.size(), characters};
  }

  // Whether text_[index] is white space or the end of the text.
  bool AtWhiteSpaceOrEnd(std::size_t index) const {
    return index == text_.size() || IsWhiteSpace(UnitAt(index).kind);
  }

  // Past the closing quotes and brackets from `index` that fit in `room`
  // characters.
  std::size_t SkipClosers(std::size_t index, std::size_t room) const {
    while (index < text_.size()) {
      const Unit unit = UnitAt(index);
      if (unit.kind != Kind::kCloser || unit.characters > room) break;
      room -= unit.characters;
      index += unit.size;
    }
    return index;
  }

  std::size_t SkipWhiteSpace(std::size_t index) const {
    while (index < text_.size()) {
      const Unit unit = UnitAt(index);
      if (!IsWhiteSpace(unit.kind)) break;
      index += unit.size;
    }
    return index;
  }

  // The size of the white-space unit that ends at `end` in the piece that
  // starts at `start` (start < end); 0 when that unit is not white space.
  std::size_t TrailingWhiteSpace(std::size_t start, std::size_t end) const {
    if (clusters_.At(end)) {
      const std::size_t cluster = clusters_.Before(end);
      if (cluster >= start) {
        const Unit unit = UnitAt(cluster);
        if (cluster + unit.size == end) return IsWhiteSpace(unit.kind) ? unit.size : 0;
      }
    }
    // Inside a cluster taken character by character: its last character.
    const char last = text_[end - 1];
    if (last == ' ' || last == '\t' || last == '\r' || last == '\n') return 1;
    // The lead byte of an ideographic space can never be the tail of
    // another character, so these three bytes are the space itself.
    if (end - start >= kIdeographicSpace.size() &&
        text_.substr(end - kIdeographicSpace.size(), kIdeographicSpace.size()) ==
            kIdeographicSpace) {
      return kIdeographicSpace.size();
    }
    return 0;
  }

  // The end of text_[start, end) without its trailing white space.
  std::size_t TrimmedEnd(std::size_t start, std::size_t end) const {
    while (end > start) {
      const std::size_t white_space = TrailingWhiteSpace(start, end);
      if (white_space == 0) break;
      end -= white_space;
    }
    return end;
  }

  // Where the piece that starts at `start` (not white space) ends: the end
  // of the text when the rest fits in the limit, else the best cut that
  // leaves at most `limit_` characters before it.
  std::size_t ChooseCut(std::size_t start) const {
    // Every cut lies after `start`, so `start` stands for "none found".
    std::size_t sentence_cut = start;
    std::size_t clause_cut = start;
    std::size_t space_cut = start;
    std::size_t index = start;
    std::size_t count = 0;
    // A unit never holds more than `limit_` characters, so the first one
    // always fits.
    while (index < text_.size()) {
      const Unit unit = UnitAt(index);
      if (unit.characters > limit_ - count) break;  // it goes whole to the next piece
      count += unit.characters;
      const std::size_t next = index + unit.size;
      const std::size_t room = limit_ - count;  // characters that still fit after this unit
      switch (unit.kind) {
        case Kind::kLineBreak:
          sentence_cut = index;
          break;
        case Kind::kSpace:
          space_cut = index;
          break;
        case Kind::kWideSentenceEnd:
          // A run such as "……" or "！？" ends at its last mark.
          if (next == text_.size() || !IsSentenceEnd(UnitAt(next).kind)) {
            sentence_cut = SkipClosers(next, room);
          }
          break;
        case Kind::kAsciiSentenceEnd: {
          // Not in "3.14" or "...": the mark (with its closers) must stand
          // before white space.
          const std::size_t after = SkipClosers(next, room);
          if (AtWhiteSpaceOrEnd(after)) sentence_cut = after;
          break;
        }
        case Kind::kClauseMark:
          clause_cut = next;
          break;
        case Kind::kOther:
        case Kind::kCloser:
          break;
      }
      if (sentence_each_ && sentence_cut > start) return sentence_cut;
      index = next;
    }
    if (index == text_.size()) return index;

    // The units that fit end at `index`; white space right there makes it a
    // line or word boundary rather than a hard cut.
    const Kind following = UnitAt(index).kind;
    if (following == Kind::kLineBreak) sentence_cut = index;
    if (following == Kind::kSpace) space_cut = index;

    for (const std::size_t cut : {sentence_cut, clause_cut, space_cut}) {
      if (cut > start) return cut;
    }
    return index;
  }

  std::string_view text_;
  std::size_t limit_;
  bool sentence_each_;
  ClusterStarts clusters_;
};

bool FitsWithin(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t index = 0; index < text.size(); index += CharacterSize(text, index)) {
    if (++count > limit) return false;
  }
  return true;
}

}  // namespace

std::size_t CountCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t index = 0; index < text.size(); index += CharacterSize(text, index)) {
    ++count;
  }
  return count;
}

std::vector<TextPiece> SplitText(std::string_view text, std::size_t limit) {
  limit = std::max<std::size_t>(limit, 1);
  if (FitsWithin(text, limit)) return {TextPiece{0, text.size()}};
  return Cutter(text, limit).Pieces();
}

TextPiece TrimWhiteSpace(std::string_view text) {
  constexpr std::string_view kSpaces[] = {" ", "\t", "\r", "\n", kIdeographicSpace};
  std::size_t begin = 0;
  std::size_t end = text.size();
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (const std::string_view space : kSpaces) {
      const std::string_view rest = text.substr(begin, end - begin);
      if (rest.starts_with(space)) {
        begin += space.size();
        trimmed = true;
      } else if (rest.ends_with(space)) {
        end -= space.size();
        trimmed = true;
      }
    }
  }
  return {begin, end - begin};
}

std::vector<TextPiece> SplitIntoSentences(std::string_view text, std::size_t limit) {
  return Cutter(text, std::max<std::size_t>(limit, 1), true).Pieces();
}

}  // namespace shengxia::synthesis
