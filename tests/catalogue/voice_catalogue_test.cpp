/*
 * Tests how the built-in voice table becomes a JSON catalogue. ParseVoiceTable splits the code
 * page 936 text into fields, and BuildVoiceCatalogue nests each eight-field record under its
 * scene, then its type, then its voice name. Keys and texts stay in code page 936, so the helpers
 * convert paths to it and results back to UTF-8.
 */
#include "catalogue/voice_catalogue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/voice_table.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::catalogue {
namespace {

using platform::Cp936ToUtf8;
using platform::Utf8ToCp936;

std::vector<std::string> ToUtf8(const std::vector<std::string>& texts) {
  std::vector<std::string> converted;
  for (const auto& text : texts) converted.push_back(Cp936ToUtf8(text));
  return converted;
}

// GetNames lists the member names under a dotted path such as 客服场景.自然男声, which must be given in
// code page 936.
std::vector<std::string> Names(const json::JsonHandle& catalogue, const std::string& utf8_path) {
  std::vector<std::string> names;
  catalogue.GetNames(Utf8ToCp936(utf8_path), names);
  return ToUtf8(names);
}

json::JsonDocument BuiltInCatalogue() {
  json::JsonDocument catalogue;
  BuildVoiceCatalogue(catalogue, ParseVoiceTable(VoiceTable()));
  return catalogue;
}

TEST(VoiceTable, IsTheDescribedText) {
  const std::string_view table = VoiceTable();
  // 3785 counts code page 936 bytes, not UTF-8 bytes.
  EXPECT_EQ(table.size(), 3785u);
  const std::string utf8 = Cp936ToUtf8(table);
  EXPECT_TRUE(utf8.starts_with("小云\r\n\r\nXiaoyun\r\n\r\n标准女声\r\n\r\n通用场景\r\n\r\n"));
  EXPECT_TRUE(utf8.ends_with("\r\n\r\n公测版"));
  EXPECT_NE(utf8.find("标准粤文（简体）及粤英文混合场景"), std::string::npos);
  EXPECT_EQ(utf8.find(' '), std::string::npos);
}

TEST(ParseVoiceTable, GivesTheFieldsOfTheBuiltInTable) {
  const std::vector<std::string> fields = ToUtf8(ParseVoiceTable(VoiceTable()));
  // 360 fields are 45 records of eight. Index 8 * 40 + 1 is the second field, the voice id, of the
  // 41st record.
  ASSERT_EQ(fields.size(), 360u);
  EXPECT_EQ(fields[0], "小云");
  EXPECT_EQ(fields[8 * 40 + 1], "Lydia");
  EXPECT_EQ(fields.back(), "公测版");
  EXPECT_TRUE(HasWholeRecords(ParseVoiceTable(VoiceTable())));
}

TEST(ParseVoiceTable, DropsSpacesAndEmptyPieces) {
  // Pieces are split only on CRLF. ASCII spaces and the full-width space A1 A1 are removed from
  // each piece, and pieces left empty are dropped. Tabs and a lone CR or LF stay in the text.
  struct Case {
    std::string text;  // code page 936
    std::vector<std::string> fields;
  } const cases[] = {
      {"a\r\n\r\nb", {"a", "b"}},
      {"a b\r\n \r\nc", {"ab", "c"}},
      {"a\r\n\xA1\xA1\r\nb\xA1\xA1" "c", {"a", "bc"}},
      {"\ta\t\r\n", {"\ta\t"}},
      {"\r\n\r\n", {}},
      {"", {}},
      {"a\rb\nc", {"a\rb\nc"}},
      // An A1 trail byte followed by a lead A1 is not a full-width space.
      {"\xB0\xA1\xA1\xA2", {"\xB0\xA1\xA1\xA2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseVoiceTable(c.text), c.fields) << c.text;
  }
}

TEST(ParseVoiceTable, ASpaceOnlyFieldShiftsTheLaterFields) {
  std::string table(VoiceTable());
  // Blank out the first record's voice id: every later field moves up one.
  table.replace(table.find("Xiaoyun"), 7, "  \xA1\xA1 ");
  // The replacement holds only spaces, so its piece is dropped. That leaves 359 fields, no longer
  // a multiple of eight, and the first record's type now sits at index 1.
  const std::vector<std::string> fields = ParseVoiceTable(table);
  EXPECT_EQ(fields.size(), 359u);
  EXPECT_FALSE(HasWholeRecords(fields));
  EXPECT_EQ(Cp936ToUtf8(fields[1]), "标准女声");
}

TEST(BuildVoiceCatalogue, OrdersScenesTypesAndVoicesByFirstAppearance) {
  const json::JsonDocument catalogue = BuiltInCatalogue();
  // Scenes keep the order in which they first appear in the table, not a sorted order.
  EXPECT_EQ(ToUtf8(SceneNames(catalogue)),
            (std::vector<std::string>{"通用场景", "客服场景", "童声场景", "英文场景", "方言场景"}));
  EXPECT_EQ(Names(catalogue, "客服场景"),
            (std::vector<std::string>{"温柔女声", "严厉女声", "亲和女声", "甜美女声", "自然女声",
                                      "浙普女声", "自然男声"}));
  EXPECT_EQ(Names(catalogue, "客服场景.自然男声"), std::vector<std::string>{"艾硕"});
  EXPECT_EQ(Names(catalogue, "英文场景"),
            (std::vector<std::string>{"英音男声", "美音女声", "美音男声", "英音女声",
                                      "英中双语女声"}));
  EXPECT_EQ(Names(catalogue, "通用场景.标准女声"),
            (std::vector<std::string>{"小云", "思佳", "艾佳", "宁儿", "瑞琳"}));
  EXPECT_EQ(Names(catalogue, "英文场景.英音男声"),
            (std::vector<std::string>{"Harry", "Eric", "Luca", "William"}));
}

TEST(BuildVoiceCatalogue, GivesEachVoiceItsFourTextsInOrder) {
  const json::JsonDocument catalogue = BuiltInCatalogue();
  EXPECT_EQ(Names(catalogue, "方言场景.粤语女声.姗姗"),
            (std::vector<std::string>{"发音", "类型", "场景", "语言"}));
  EXPECT_EQ(Cp936ToUtf8(catalogue.ToText(Utf8ToCp936("方言场景.粤语女声.姗姗"))),
            R"({"发音":"Shanshan","类型":"粤语女声","场景":"方言场景",)"
            R"("语言":"标准粤文（简体）及粤英文混合场景"})");
  EXPECT_EQ(catalogue.GetType(Utf8ToCp936("通用场景.标准女声")), 6) << "objects throughout";
}

TEST(BuildVoiceCatalogue, ARepeatedVoiceReplacesTheEarlierOneInPlace) {
  const std::vector<std::string> fields = ParseVoiceTable(Utf8ToCp936(
      "甲\r\nA\r\n型\r\n景\r\n中文\r\n8K\r\n否\r\n无\r\n"
      "乙\r\nB\r\n型\r\n景\r\n中文\r\n8K\r\n否\r\n无\r\n"
      "甲\r\nC\r\n型\r\n景\r\n英文\r\n8K\r\n否\r\n无"));
  json::JsonDocument catalogue;
  BuildVoiceCatalogue(catalogue, fields);
  // The third record reuses the name 甲 under the same scene and type. The voice keeps its first
  // position, ahead of 乙, but takes the later id C.
  EXPECT_EQ(Names(catalogue, "景.型"), (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(catalogue.GetText(Utf8ToCp936("景.型.甲.发音")), "C");
}

TEST(BuildVoiceCatalogue, EmptyFieldsGiveAnEmptyCatalogue) {
  json::JsonDocument catalogue;
  BuildVoiceCatalogue(catalogue, {});
  // No fields still give a document that is an empty object, and SceneNames then returns no names.
  EXPECT_EQ(catalogue.ToText(), "{}");
  EXPECT_TRUE(SceneNames(catalogue).empty());
}

}  // namespace
}  // namespace shengxia::catalogue
