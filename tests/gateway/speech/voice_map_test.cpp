/*
 * Tests EspeakVoiceFor against the 45 records of the built-in voice table from VoiceRecords. Every
 * table id must map the same in any ASCII letter case, and ids outside the table must give
 * nullopt. The language must follow the record's scene and type. The variant must match the sex of
 * the type, and voices of one type must get different variants. Several tests dereference the
 * result for every record, so they depend on the mapping test passing.
 */
#include "gateway/speech/voice_map.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "voice_table_records.h"

namespace shengxia::gateway::speech {
namespace {

using testing::VoiceRecord;
using testing::VoiceRecords;

// Changes only ASCII letters and leaves UTF-8 bytes alone, with no dependence on the locale,
// unlike std::toupper.
std::string WithCase(std::string text, bool upper) {
  std::ranges::transform(text, text.begin(), [upper](char c) {
    if (upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
  });
  return text;
}

TEST(EspeakVoiceFor, MapsEveryVoiceOfTheTableInAnyCase) {
  const std::vector<VoiceRecord> records = VoiceRecords();
  // The table must hold exactly 45 records. A changed count means the catalogue changed and these
  // expectations need a look.
  ASSERT_EQ(records.size(), 45u);
  for (const VoiceRecord& record : records) {
    SCOPED_TRACE(record.voice_id);
    const std::optional<EspeakVoice> voice = EspeakVoiceFor(record.voice_id);
    ASSERT_TRUE(voice.has_value());
    EXPECT_FALSE(voice->language.empty());
    // All-lower and all-upper forms of each id must map to the same voice as the id as written.
    EXPECT_EQ(EspeakVoiceFor(WithCase(record.voice_id, false)), voice);
    EXPECT_EQ(EspeakVoiceFor(WithCase(record.voice_id, true)), voice);
  }
}

TEST(EspeakVoiceFor, RejectsIdsOutsideTheTable) {
  // Near misses: empty, a prefix, an extra letter, leading or trailing space, an inner space and a
  // non-ASCII name.
  for (const char* id : {"", "Nobody", "Xiaoyu", "Xiaoyunn", " Xiaoyun", "Xiaoyun ", "小云",
                         "Xiao yun"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(EspeakVoiceFor(id), std::nullopt);
  }
}

TEST(EspeakVoiceFor, SpeaksTheLanguageOfTheVoiceType) {
  struct Case {
    const char* voice_id;
    const char* language;
  } const cases[] = {
      {"Xiaoyun", "cmn"},   {"Xiaogang", "cmn"},  {"Sitong", "cmn"},  {"Aina", "cmn"},
      {"Shanshan", "yue"},  {"Xiaoyue", "cmn"},   {"Qingqing", "cmn"}, {"Cuijie", "cmn"},
      {"Xiaoze", "cmn"},    {"Harry", "en-gb"},   {"Emily", "en-gb"}, {"Olivia", "en-gb"},
      {"Abby", "en-us"},    {"Andy", "en-us"},    {"Lydia", "en-us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice_id);
    const std::optional<EspeakVoice> voice = EspeakVoiceFor(c.voice_id);
    ASSERT_TRUE(voice.has_value());
    EXPECT_EQ(voice->language, c.language);
  }
  // Across the whole table: English-scene voices speak English, all others
  // Mandarin except the one Cantonese voice.
  for (const VoiceRecord& record : VoiceRecords()) {
    SCOPED_TRACE(record.voice_id);
    const std::string language = EspeakVoiceFor(record.voice_id)->language;
    if (record.scene == "英文场景") {
      EXPECT_TRUE(language == "en-gb" || language == "en-us");
    } else if (record.type == "粤语女声") {
      EXPECT_EQ(language, "yue");
    } else {
      EXPECT_EQ(language, "cmn");
    }
  }
}

TEST(EspeakVoiceFor, GivesMaleAndFemaleVoicesVariantsOfTheirSex) {
  // Male variants are m1 to m7 and female variants are f1 to f5.
  const std::set<std::string> male = {"m1", "m2", "m3", "m4", "m5", "m6", "m7"};
  const std::set<std::string> female = {"f1", "f2", "f3", "f4", "f5"};
  for (const VoiceRecord& record : VoiceRecords()) {
    SCOPED_TRACE(record.voice_id);
    const std::string variant = EspeakVoiceFor(record.voice_id)->variant;
    // The two child types may use any non-empty variant that is not male, so a child voice need
    // not use a female one.
    const bool child = record.type == "儿童音" || record.type == "萝莉女声";
    // Any type string ending in the male-voice suffix counts as male.
    if (record.type.ends_with("男声")) {
      EXPECT_TRUE(male.contains(variant)) << variant;
    } else if (child) {
      EXPECT_FALSE(variant.empty());
      EXPECT_FALSE(male.contains(variant)) << variant;
    } else {
      EXPECT_TRUE(female.contains(variant)) << variant;
    }
  }
}

TEST(EspeakVoiceFor, GivesVoicesOfOneTypeDifferentVariants) {
  // Counts distinct variants and voices per type. Equal counts mean no two voices of a type share
  // a variant. For example, three voices using f1, f2 and f1 give 2 against 3.
  std::map<std::string, std::set<std::string>> variants_by_type;
  std::map<std::string, int> voices_by_type;
  for (const VoiceRecord& record : VoiceRecords()) {
    variants_by_type[record.type].insert(EspeakVoiceFor(record.voice_id)->variant);
    ++voices_by_type[record.type];
  }
  for (const auto& [type, voices] : voices_by_type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(variants_by_type[type].size(), static_cast<std::size_t>(voices));
  }
}

}  // namespace
}  // namespace shengxia::gateway::speech
