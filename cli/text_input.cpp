/*
 * Reads a run's text from a file or standard input, and finds the first NUL character, which no
 * request can carry. It reports that NUL as a Chinese usage sentence giving its character
 * position, for a single text or for a batch line. ReadSource returns the bytes unchanged. The NUL
 * position is counted in UTF-8 characters by skipping continuation bytes.
 */
#include "cli/text_input.h"

#include <iostream>
#include <sstream>

#include "platform/files/whole_file.h"

namespace shengxia::cli {
namespace {

constexpr std::string_view kNulAdvice = "是空字符（NUL），无法合成；请删去它";

// `source` set off by a space when it is a file name, joined on when it
// is Chinese ("标准输入").
std::string Named(std::string_view source) {
  // Only the first byte decides: "a.txt" becomes "a.txt " while 标准输入, whose first UTF-8 byte is at
  // least 0x80, is joined on; an empty source gets nothing.
  const bool latin = !source.empty() && static_cast<unsigned char>(source.front()) < 0x80;
  return std::string(source) + (latin ? " " : "");
}

std::optional<std::string> ReadAll(std::istream& in) {
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

}  // namespace

std::optional<std::string> ReadSource(const std::string& name) {
  if (name == "-") return ReadAll(std::cin);
  const std::optional<platform::Bytes> bytes = platform::ReadWholeFile(name);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string WithoutTrailingLineBreak(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  // This is checked after the LF is gone, so CR LF loses both bytes, and a text ending in a lone
  // CR loses that CR too.
  if (text.ends_with('\r')) text.pop_back();
  return text;
}

std::optional<std::size_t> NulCharacterPosition(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  std::size_t characters = 0;
  for (const char byte : text.substr(0, nul)) {
    // Every character has exactly one byte that is no continuation byte.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++characters;
  }
  // Example: "ab" then NUL gives two counted bytes, so position 3; "中" then NUL gives 2, since
  // only the first of 中's three bytes is counted.
  return characters + 1;
}

std::optional<std::string> NulCharacterError(std::string_view text, std::string_view source) {
  const std::optional<std::size_t> position = NulCharacterPosition(text);
  if (!position) return std::nullopt;
  return Named(source) + "的第 " + std::to_string(*position) + " 个字符" +
         std::string(kNulAdvice);
}

std::optional<std::string> NulCharacterError(std::span<const BatchLine> lines,
                                             std::string_view source) {
  for (const BatchLine& line : lines) {
    if (const std::optional<std::size_t> position = NulCharacterPosition(line.text)) {
      return Named(source) + "第 " + std::to_string(line.number) + " 行的第 " +
             std::to_string(*position) + " 个字符" + std::string(kNulAdvice);
    }
  }
  return std::nullopt;
}

}  // namespace shengxia::cli
