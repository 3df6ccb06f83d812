#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Pause marks written into a text: "[停顿 2 秒]", "【停顿500毫秒】",
// "[pause 1.5s]", "[pause 300ms]". Pure functions: thread-safe.
namespace shengxia::synthesis {

// The longest pause a mark may ask for.
inline constexpr double kMaxPauseSeconds = 60;

// A mark: `size` bytes from `offset` of the text, asking for `seconds` of
// silence.
struct PauseMark {
  std::size_t offset = 0;
  std::size_t size = 0;
  double seconds = 0;

  friend bool operator==(const PauseMark&, const PauseMark&) = default;
};

// The pause marks of UTF-8 `text`, in order. A mark is an opening bracket
// ("[" or "【"), then "停顿" with a number and "秒" or "毫秒", or "pause"
// (any ASCII case) with a number and "s" or "ms", then the matching closing
// bracket ("]" or "】"); spaces (space, tab, ideographic space) are allowed
// between the parts. The number is decimal ASCII digits with an optional
// fraction ("2", "0.5", "1500"), from 0 to kMaxPauseSeconds in all.
// Anything else, an opening bracket without its match included, is
// ordinary text.
std::vector<PauseMark> FindPauseMarks(std::string_view text);

}  // namespace shengxia::synthesis
