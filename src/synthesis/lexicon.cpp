/*
 * Reads the pronunciation list from text or from a file, and rewrites request text with it.
 * ParseLexicon turns lines into entries kept in file order and notes the lines it skipped;
 * ReadLexiconFile adds the file checks around it. ApplyLexicon groups the entries by first byte,
 * longest first, and scans the text once. SkippedLinesSentence and LexiconFileText render a parsed
 * list for the user or for the file.
 */
#include "synthesis/lexicon.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "platform/files/whole_file.h"
#include "platform/text/utf_codec.h"
#include "synthesis/text_splitting.h"

namespace shengxia::synthesis {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
std::string_view Trimmed(std::string_view text) { return PieceText(text, TrimWhiteSpace(text)); }

// The size of the UTF-8 character at text[index]; 1 for a byte that starts
// none.
std::size_t CharacterSize(std::string_view text, std::size_t index) {
  // Returning at least 1 keeps ApplyLexicon moving forward: a byte that starts no UTF-8 character
  // is copied on its own.
  return std::max<std::size_t>(1, platform::Utf8SequenceLength(text, index));
}

}  // namespace

Lexicon ParseLexicon(std::string_view text) {
  // A byte-order mark is removed only at the very start of the text.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // The last line for a word counts: read into a map, kept in file order.
  std::map<std::string, std::size_t, std::less<>> position;
  Lexicon lexicon;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    // When no line feed is left, `end` is npos: the rest of the text is the last line, and the
    // whole view is consumed so the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Every line is counted, blank and comment lines too, so the skipped numbers match the line
    // numbers an editor shows.
    ++number;
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t equals = line.find('=');
    // A line without "=" gets an empty `written`, so it is skipped exactly like "=x".
    const std::string_view written =
        equals == std::string_view::npos ? std::string_view() : Trimmed(line.substr(0, equals));
    if (written.empty()) {
      lexicon.skipped_lines.push_back(number);
      continue;
    }
    // The part right of the first "=" may be empty: "重庆=" makes the word be left out.
    LexiconEntry entry{std::string(written), std::string(Trimmed(line.substr(equals + 1)))};
    if (const auto found = position.find(written); found != position.end()) {
      lexicon.entries[found->second] = std::move(entry);
    } else {
      position.emplace(entry.written, lexicon.entries.size());
      lexicon.entries.push_back(std::move(entry));
    }
  }
  return lexicon;
}

std::string ApplyLexicon(const Lexicon& lexicon, std::string_view text) {
  if (lexicon.empty()) return std::string(text);
  // The entries by their first byte, longest first.
  std::vector<const LexiconEntry*> by_length;
  for (const LexiconEntry& entry : lexicon.entries) by_length.push_back(&entry);
  // The sort is stable, so entries of equal length keep file order. Longest first means the first
  // hit in a bucket is the longest match: "重庆大学" is tried before "重庆".
  std::stable_sort(by_length.begin(), by_length.end(),
                   [](const LexiconEntry* a, const LexiconEntry* b) {
                     return a->written.size() > b->written.size();
                   });
  std::array<std::vector<const LexiconEntry*>, 256> starting;
  for (const LexiconEntry* entry : by_length) {
    // front() is valid because ParseLexicon never stores an empty `written`.
    starting[static_cast<unsigned char>(entry->written.front())].push_back(entry);
  }
  std::string result;
  result.reserve(text.size());
  std::size_t index = 0;
  while (index < text.size()) {
    const LexiconEntry* match = nullptr;
    for (const LexiconEntry* entry : starting[static_cast<unsigned char>(text[index])]) {
      if (text.substr(index).starts_with(entry->written)) {
        match = entry;
        break;
      }
    }
    if (match != nullptr) {
      result += match->spoken;
      index += match->written.size();
    } else {
      // On no match, a whole UTF-8 character is copied, so a later match cannot begin inside a
      // multi-byte character.
      const std::size_t size = CharacterSize(text, index);
      result.append(text.substr(index, size));
      index += size;
    }
  }
  return result;
}

platform::Result<Lexicon> ReadLexiconFile(const std::filesystem::path& path) {
  std::error_code error;
  // exists() also returns false when it reports an error, and the list is then taken as empty too.
  if (!std::filesystem::exists(path, error)) return Lexicon{};
  const std::optional<platform::Bytes> bytes = platform::ReadWholeFile(path);
  if (!bytes) {
    return platform::MakeFailure(platform::FailureKind::kRead,
                                 "无法读取读音表 " + path.string() + "：" + std::strerror(errno) +
                                     "。这次不使用读音表。",
                                 path.string());
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Checking before parsing means every entry holds valid UTF-8.
  if (!platform::IsValidUtf8(text)) {
    return platform::MakeFailure(platform::FailureKind::kRead,
                                 "读音表 " + path.string() +
                                     " 不是 UTF-8 文本，这次不使用读音表。请以 UTF-8 保存它。",
                                 path.string());
  }
  return ParseLexicon(text);
}

std::optional<std::string> SkippedLinesSentence(const std::filesystem::path& path,
                                                const Lexicon& lexicon) {
  if (lexicon.skipped_lines.empty()) return std::nullopt;
  std::string lines;
  for (const std::size_t line : lexicon.skipped_lines) {
    // Numbers are joined with "、": skipped lines {3, 7} give "3、7".
    if (!lines.empty()) lines += "、";
    lines += std::to_string(line);
  }
  return "读音表 " + path.string() + " 的第 " + lines +
         " 行没有“=”或“=”左边为空，已跳过。每行应写作“原文=读法”。";
}

std::string LexiconFileText(const std::vector<LexiconEntry>& entries) {
  std::string text;
  for (const LexiconEntry& entry : entries) {
    // Entries are written in vector order, each ending in a line feed, in the form ParseLexicon
    // reads.
    text.append(entry.written).append("=").append(entry.spoken).append("\n");
  }
  return text;
}

}  // namespace shengxia::synthesis
