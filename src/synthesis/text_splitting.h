#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "protocol/synthesis_protocol.h"

// Cutting a long text into pieces a synthesis service takes in one request.
// Pure functions: thread-safe.
namespace shengxia::synthesis {

// The most characters (Unicode code points) one request carries unless the
// settings say otherwise.
inline constexpr std::size_t kDefaultPieceLimit = protocol::kMaxTextCharacters;

// A piece of a text: `size` bytes from `offset` of the UTF-8 text it was
// cut from.
struct TextPiece {
  std::size_t offset = 0;
  std::size_t size = 0;

  friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

// The number of Unicode code points of UTF-8 `text`; a byte that is not
// part of a well-formed sequence counts as one.
std::size_t CountCodePoints(std::string_view text);

// The pieces of UTF-8 `text`, in order, each at most `limit` code points
// (`limit` 0 is taken as 1). A text within the limit is one piece, the
// whole text untouched (even when empty or blank). A longer text is cut
// after the last sentence end inside the limit ("。！？；…", and "." "!" "?"
// ";" followed by a space or a line end, and line breaks); failing that
// after the last clause mark ("，、：", "," ":"); failing that at the last
// space; failing that at the limit. A cut never falls inside a grapheme
// cluster (Unicode's user-perceived character: a letter with its combining
// marks, an emoji sequence joined by zero-width joiners, a flag's two
// regional indicators, a character with its variation selector, a Hangul
// syllable spelt in jamo, CR LF): a cluster that would straddle the limit
// starts the next piece whole. Only a cluster of more than `limit` code
// points, which no piece could hold, is cut between its code points as if
// each stood alone, so that no piece ever exceeds the limit. Each piece of
// a cut text is trimmed of surrounding spaces, tabs and line breaks, and
// pieces that are then empty are left out; so between two pieces (and
// before the first and after the last) the text holds only that white
// space. A space carrying a combining mark is a character, not white space.
// A byte that is not part of a well-formed UTF-8 sequence is one character,
// which the cluster rules read as U+FFFD (so a combining mark after it
// stays with it).
std::vector<TextPiece> SplitText(std::string_view text, std::size_t limit);

// The sentences of UTF-8 `text`, each its own piece: a cut goes after
// every sentence end and at every line break, as SplitText finds them, and
// a sentence longer than `limit` code points is cut further as SplitText
// cuts (clause marks, then spaces, then hard). Pieces are trimmed, and
// blank ones left out, as SplitText's are; a blank text has none.
std::vector<TextPiece> SplitIntoSentences(std::string_view text, std::size_t limit);

// `text` without the white space around it (spaces, tabs, line breaks and
// ideographic spaces), as a piece of `text`.
TextPiece TrimWhiteSpace(std::string_view text);

inline std::string_view PieceText(std::string_view text, const TextPiece& piece) {
  return text.substr(piece.offset, piece.size);
}

}  // namespace shengxia::synthesis
