/*
 * Tests how a UTF-16 offset becomes a line and column counted from one, how a JSON parse failure's
 * reported offset is placed, and the sentence that tells the user what is wrong with a settings
 * file and what will become of it. Each table row names its case, and that name is printed when
 * the row fails.
 */
#include "settings/settings_file_problem.h"

#include <string>

#include <gtest/gtest.h>

namespace shengxia::settings {
namespace {

TEST(PlaceOfUnitTest, CountsLinesAndCharactersFromOne) {
  struct Case {
    const char* name;
    std::u16string text;
    std::size_t unit;
    TextPlace place;
  } const cases[] = {
      {"the first unit", u"{}", 0, {1, 1}},
      {"within the first line", u"{\"a\":x}", 5, {1, 6}},
      {"after a line feed", u"{\n  x", 4, {2, 3}},
      {"after CR LF", u"{\r\n  x", 5, {2, 3}},
      {"on the CR of a CR LF", u"ab\r\nc", 2, {1, 3}},
      {"after a lone CR", u"{\r  x", 4, {2, 3}},
      {"after mixed blank lines", u"\n\r\n\r x", 5, {4, 2}},
      {"a tab is one column", u"\t\tx", 2, {1, 3}},
      {"a surrogate pair is one character", u"\"😀\":x", 5, {1, 5}},
      {"a lone surrogate is one character", std::u16string{u'\xD800', u'a', u'x'}, 2, {1, 3}},
      {"past the end: just after the text", u"ab\ncd", 99, {2, 3}},
      {"past a final line break", u"ab\n", 3, {2, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceOfUnit(c.text, c.unit), c.place) << c.name;
  }
}

TEST(PlaceOfParseFailureTest, PlacesUnclosedContainersAfterTheLastCharacter) {
  const std::u16string text = u"{\"a\":1,\r\n \"b\":2\r\n\r\n";
  // The parser reports containers still open at one past the end.
  EXPECT_EQ(PlaceOfParseFailure(text, {json::parse_code::kUnclosed,
                                       static_cast<std::int32_t>(text.size() + 1)}),
            (TextPlace{2, 7}));
  // Text of blanks alone puts an unclosed failure at the very start.
  EXPECT_EQ(PlaceOfParseFailure(u"  \n", {json::parse_code::kUnclosed, 4}), (TextPlace{1, 1}));
  // For other codes the offset is the unit itself: unit 10 is the quote after CR LF and a space.
  EXPECT_EQ(PlaceOfParseFailure(text, {json::parse_code::kBadToken, 10}), (TextPlace{2, 2}));
  // A negative offset gives the start of the text.
  EXPECT_EQ(PlaceOfParseFailure(text, {json::parse_code::kStructure, -1}), (TextPlace{1, 1}));
}

TEST(DescribeProblemTest, SaysWhatIsWrongAndWhatBecomesOfTheFile) {
  // Builds a problem whose aside is in the file's own folder; each case below changes one member.
  auto problem = [](SettingsFileProblemKind kind) {
    SettingsFileProblem made;
    made.path = "/home/u/shengxia/info.json";
    made.kind = kind;
    made.aside = "/home/u/shengxia/info.json.bad";
    return made;
  };
  SettingsFileProblem unparsable = problem(SettingsFileProblemKind::kUnparsable);
  unparsable.place = TextPlace{3, 17};
  SettingsFileProblem second_aside = problem(SettingsFileProblemKind::kTooLarge);
  second_aside.aside = "/home/u/shengxia/info.json.bad.1";
  SettingsFileProblem read_only = unparsable;
  read_only.read_only = true;
  SettingsFileProblem not_regular = problem(SettingsFileProblemKind::kNotRegular);
  not_regular.aside.clear();
  SettingsFileProblem through_link = unparsable;
  through_link.aside = "/data/real.json.bad";
  SettingsFileProblem odd_path = problem(SettingsFileProblemKind::kUnreadable);
  // The path holds a line feed and a terminal escape, which the sentence must show as \x0A and
  // \x1B.
  odd_path.path = "/tmp/a\nb\x1B[2J/info.json";
  odd_path.aside = "/tmp/a\nb\x1B[2J/info.json.bad";

  struct Case {
    const char* name;
    SettingsFileProblem problem;
    std::string sentence;
  } const cases[] = {
      {"unparsable", unparsable,
       "无法读取设置文件 /home/u/shengxia/info.json：第 3 行第 17 列不是有效的 JSON。"
       "文件保持原样；修改 appkey 或 token 时，它会先被另存为 info.json.bad。"},
      {"too large, with an older copy aside", second_aside,
       "无法读取设置文件 /home/u/shengxia/info.json：文件大于 1 MiB。"
       "文件保持原样；修改 appkey 或 token 时，它会先被另存为 info.json.bad.1。"},
      {"read-only", read_only,
       "无法读取设置文件 /home/u/shengxia/info.json：第 3 行第 17 列不是有效的 JSON。"
       "文件保持原样；它是只读文件，程序不会改写它。"},
      {"not a regular file", not_regular,
       "无法读取设置文件 /home/u/shengxia/info.json：它不是普通文件（可能是文件夹、管道或设备）。"
       "程序不会改写它。"},
      {"moved aside in another folder", through_link,
       "无法读取设置文件 /home/u/shengxia/info.json：第 3 行第 17 列不是有效的 JSON。"
       "文件保持原样；修改 appkey 或 token 时，它会先被另存为 /data/real.json.bad。"},
      {"control characters in the path", odd_path,
       "无法读取设置文件 /tmp/a\\x0Ab\\x1B[2J/info.json：打开或读取它时出错，请检查文件的权限。"
       "文件保持原样；修改 appkey 或 token 时，它会先被另存为 info.json.bad。"},
  };
  for (const auto& c : cases) {
    // The second argument is the clause for when the file is moved aside. It appears word for word
    // only where an aside exists and the file is not read-only.
    EXPECT_EQ(DescribeProblem(c.problem, "修改 appkey 或 token 时"), c.sentence) << c.name;
  }
}

}  // namespace
}  // namespace shengxia::settings
