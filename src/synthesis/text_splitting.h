#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Cutting a long text into pieces a synthesis service takes in one request.
// Pure functions: thread-safe.
namespace shengxia::synthesis {

// The most characters (Unicode code points) one request carries unless the
// settings say otherwise.
inline constexpr std::size_t kDefaultPieceLimit = 300;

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
// space; failing that at the limit, never inside a character. Each piece of
// a cut text is trimmed of surrounding spaces, tabs and line breaks, and
// pieces that are then empty are left out; so between two pieces (and
// before the first and after the last) the text holds only that white
// space. A byte that is not part of a well-formed UTF-8 sequence is one
// character.
std::vector<TextPiece> SplitText(std::string_view text, std::size_t limit);

inline std::string_view PieceText(std::string_view text, const TextPiece& piece) {
  return text.substr(piece.offset, piece.size);
}

}  // namespace shengxia::synthesis
