#include "synthesis/text_splitting.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/utf_codec.h"

namespace shengxia::synthesis {
namespace {

// What a character means to the choice of a cut.
enum class Kind {
  kOther,
  kLineBreak,         // LF or CR; a cut goes before it
  kSpace,             // space, tab, ideographic space; a cut goes before it
  kWideSentenceEnd,   // 。！？；…: ends a sentence wherever it stands
  kAsciiSentenceEnd,  // . ! ? ;: ends a sentence only before white space
  kClauseMark,        // ，、：,:
  kCloser,            // a closing quote or bracket, kept with the sentence before it
};

struct Character {
  Kind kind = Kind::kOther;
  std::size_t size = 1;  // bytes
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

// The size of the character at text[index] (index < text.size()); a byte
// that starts no well-formed sequence is a character of its own.
std::size_t CharacterSize(std::string_view text, std::size_t index) {
  if (static_cast<unsigned char>(text[index]) < 0x80) return 1;
  return std::max<std::size_t>(platform::Utf8SequenceLength(text, index), 1);
}

Character CharacterAt(std::string_view text, std::size_t index) {
  const std::size_t size = CharacterSize(text, index);
  return {Classify(text.substr(index, size)), size};
}

bool IsWhiteSpace(Kind kind) { return kind == Kind::kLineBreak || kind == Kind::kSpace; }

bool IsSentenceEnd(Kind kind) {
  return kind == Kind::kWideSentenceEnd || kind == Kind::kAsciiSentenceEnd;
}

// Whether text[index] is white space or the end of the text.
bool AtWhiteSpaceOrEnd(std::string_view text, std::size_t index) {
  return index == text.size() || IsWhiteSpace(CharacterAt(text, index).kind);
}

// Past at most `room` closing quotes and brackets from `index`.
std::size_t SkipClosers(std::string_view text, std::size_t index, std::size_t room) {
  for (; room > 0 && index < text.size(); --room) {
    const Character character = CharacterAt(text, index);
    if (character.kind != Kind::kCloser) break;
    index += character.size;
  }
  return index;
}

std::size_t SkipWhiteSpace(std::string_view text, std::size_t index) {
  while (index < text.size()) {
    const Character character = CharacterAt(text, index);
    if (!IsWhiteSpace(character.kind)) break;
    index += character.size;
  }
  return index;
}

// The end of text[start, end) without its trailing white space.
std::size_t TrimmedEnd(std::string_view text, std::size_t start, std::size_t end) {
  while (end > start) {
    const char last = text[end - 1];
    if (last == ' ' || last == '\t' || last == '\r' || last == '\n') {
      --end;
    } else if (end - start >= kIdeographicSpace.size() &&
               text.substr(end - kIdeographicSpace.size(), kIdeographicSpace.size()) ==
                   kIdeographicSpace) {
      // Its lead byte can never be the tail of another character, so these
      // three bytes are the ideographic space itself.
      end -= kIdeographicSpace.size();
    } else {
      break;
    }
  }
  return end;
}

bool FitsWithin(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t index = 0; index < text.size(); index += CharacterSize(text, index)) {
    if (++count > limit) return false;
  }
  return true;
}

// Where the piece that starts at `start` (not white space) ends: the end of
// the text when the rest fits in `limit` characters, else the best cut that
// leaves at most `limit` characters before it.
std::size_t ChooseCut(std::string_view text, std::size_t start, std::size_t limit) {
  // Every cut lies after `start`, so `start` stands for "none found".
  std::size_t sentence_cut = start;
  std::size_t clause_cut = start;
  std::size_t space_cut = start;
  std::size_t index = start;
  for (std::size_t count = 0; count < limit; ++count) {
    if (index == text.size()) return index;
    const Character character = CharacterAt(text, index);
    const std::size_t next = index + character.size;
    const std::size_t room = limit - count - 1;  // characters that still fit after this one
    switch (character.kind) {
      case Kind::kLineBreak:
        sentence_cut = index;
        break;
      case Kind::kSpace:
        space_cut = index;
        break;
      case Kind::kWideSentenceEnd:
        // A run such as "……" or "！？" ends at its last mark.
        if (next == text.size() || !IsSentenceEnd(CharacterAt(text, next).kind)) {
          sentence_cut = SkipClosers(text, next, room);
        }
        break;
      case Kind::kAsciiSentenceEnd: {
        // Not in "3.14" or "...": the mark (with its closers) must stand
        // before white space.
        const std::size_t after = SkipClosers(text, next, room);
        if (AtWhiteSpaceOrEnd(text, after)) sentence_cut = after;
        break;
      }
      case Kind::kClauseMark:
        clause_cut = next;
        break;
      case Kind::kOther:
      case Kind::kCloser:
        break;
    }
    index = next;
  }
  if (index == text.size()) return index;

  // `limit` characters end at `index`; white space right there makes it a
  // line or word boundary rather than a hard cut.
  const Kind following = CharacterAt(text, index).kind;
  if (following == Kind::kLineBreak) sentence_cut = index;
  if (following == Kind::kSpace) space_cut = index;

  for (const std::size_t cut : {sentence_cut, clause_cut, space_cut}) {
    if (cut > start) return cut;
  }
  return index;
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

  std::vector<TextPiece> pieces;
  std::size_t start = SkipWhiteSpace(text, 0);
  while (start < text.size()) {
    const std::size_t cut = ChooseCut(text, start, limit);
    const std::size_t end = TrimmedEnd(text, start, cut);
    if (end > start) pieces.push_back({start, end - start});
    start = SkipWhiteSpace(text, cut);
  }
  return pieces;
}

}  // namespace shengxia::synthesis
