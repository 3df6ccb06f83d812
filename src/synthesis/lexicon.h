#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

// The pronunciation list: words as written and what to send for them
// instead ("重庆=崇庆"), applied to every request's text. Pure functions
// but for the file's reading and writing: thread-safe.
namespace shengxia::synthesis {

// The list's file name, in the folder that holds info.json.
inline constexpr std::string_view kLexiconFileName = "lexicon.txt";

struct LexiconEntry {
  std::string written;  // UTF-8, never empty
  std::string spoken;   // UTF-8; may be empty (the word is left out)

  friend bool operator==(const LexiconEntry&, const LexiconEntry&) = default;
};

struct Lexicon {
  std::vector<LexiconEntry> entries;
  // The lines (1-based) that were skipped: without "=", or with nothing
  // left of it.
  std::vector<std::size_t> skipped_lines;

  bool empty() const { return entries.empty(); }
};

// The list in UTF-8 `text`: one entry a line, "written=spoken", split at the
// first "=", spaces and tabs (and ideographic spaces) around both sides
// trimmed. Blank lines and lines starting with "#" are ignored; a
// byte-order mark at the start too. A word listed twice is read as its
// last line says.
Lexicon ParseLexicon(std::string_view text);

// `text` with the list applied, left to right: at each position the longest
// written word that starts there is replaced by its spoken form, and the
// scan goes on after it, so what was put in is never read again.
std::string ApplyLexicon(const Lexicon& lexicon, std::string_view text);

// The list at `path`; an empty one when there is no such file. kRead when
// the file is there but cannot be read, or is not UTF-8.
platform::Result<Lexicon> ReadLexiconFile(const std::filesystem::path& path);

// The sentence that names the skipped lines of the list at `path`
// ("读音表 …/lexicon.txt 的第 3、7 行没有“=”或“=”左边为空，已跳过。");
// nullopt when none was skipped.
std::optional<std::string> SkippedLinesSentence(const std::filesystem::path& path,
                                                const Lexicon& lexicon);

// The file text for `entries`, one "written=spoken" a line.
std::string LexiconFileText(const std::vector<LexiconEntry>& entries);

}  // namespace shengxia::synthesis
