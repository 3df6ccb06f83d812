/*
 * Builds the UTF-8 voice list once from the built-in table and answers lookups on it: exact
 * matches by id or display name, and near misses by edit distance for suggestions. The list is a
 * function-local static, so the first use builds it and later calls share it.
 */
#include "catalogue/voice_lookup.h"

#include <algorithm>
#include <utility>

#include "catalogue/voice_catalogue.h"
#include "catalogue/voice_table.h"
#include "platform/text/ascii_text.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::catalogue {
namespace {

std::vector<VoiceEntry> ReadVoices() {
  const std::vector<std::string> fields = ParseVoiceTable(VoiceTable());
  std::vector<VoiceEntry> voices;
  // Only whole records of 8 fields are read, and a trailing partial record is ignored. Each field
  // is converted from code page 936 to UTF-8.
  for (std::size_t first = 0; first + kFieldsPerRecord <= fields.size();
       first += kFieldsPerRecord) {
    voices.push_back({.voice_id = platform::Cp936ToUtf8(fields[first + 1]),
                      .display_name = platform::Cp936ToUtf8(fields[first]),
                      .scene = platform::Cp936ToUtf8(fields[first + 3]),
                      .type = platform::Cp936ToUtf8(fields[first + 2]),
                      .language = platform::Cp936ToUtf8(fields[first + 4])});
  }
  return voices;
}

// Levenshtein distance of two short ASCII texts.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Keeps one row of the distance matrix: row[j] is the distance between the first i characters of
  // a and the first j of b, and diagonal holds the previous row's row[j-1]. Example: "xiaoyu"
  // against "xiaoyun" gives 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

const std::vector<VoiceEntry>& BuiltInVoices() {
  static const std::vector<VoiceEntry> voices = ReadVoices();
  return voices;
}

std::optional<VoiceEntry> FindVoice(std::string_view given) {
  for (const VoiceEntry& voice : BuiltInVoices()) {
    if (platform::EqualsIgnoringCase(voice.voice_id, given) || voice.display_name == given) {
      return voice;
    }
  }
  return std::nullopt;
}

std::vector<std::string> CloseVoiceIds(std::string_view given, std::size_t count) {
  const std::string wanted = platform::ToLowerAscii(given);
  std::vector<std::pair<std::size_t, std::string>> ranked;
  for (const VoiceEntry& voice : BuiltInVoices()) {
    const std::size_t distance = EditDistance(wanted, platform::ToLowerAscii(voice.voice_id));
    // More than half the id changed is not a slip of the keyboard.
    if (distance * 2 <= std::max(wanted.size(), voice.voice_id.size())) {
      // Example: "siqi" against "sijia" has distance 2, and 2 * 2 <= max(4, 5), so the id is kept.
      ranked.emplace_back(distance, voice.voice_id);
    }
  }
  // The sort is stable, so ids at equal distance keep their table order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < ranked.size() && ids.size() < count; ++i) {
    ids.push_back(ranked[i].second);
  }
  return ids;
}

}  // namespace shengxia::catalogue
