#include "platform/text/control_escape.h"

#include <string>

#include <gtest/gtest.h>

namespace shengxia::platform {
namespace {

// The C1 boundary case shows the escaped range: U+0080 and U+009F are written as escapes while
// U+00A0, just above it, is kept; a zero-width joiner is kept too.
TEST(EscapeControlCharacters, WritesWhatCouldDriveATerminalAsVisibleEscapes) {
  // With kKeep only newline, tab and CR LF stay as they are and a lone carriage return is still
  // escaped; kEscape escapes those too.
  struct Case {
    const char* name;
    std::string text;
    std::string kept;     // LineBreaks::kKeep
    std::string escaped;  // LineBreaks::kEscape
  } const cases[] = {
      {"plain text", "语音 ok \\ 100%", "语音 ok \\ 100%", "语音 ok \\ 100%"},
      {"escape sequence", "a\x1B[2Jb", "a\\x1B[2Jb", "a\\x1B[2Jb"},
      {"bell, backspace and delete", std::string("\x07\x08\x7F"), "\\x07\\x08\\x7F",
       "\\x07\\x08\\x7F"},
      {"NUL", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
      {"line breaks and tabs", "a\nb\tc\r\nd", "a\nb\tc\r\nd", "a\\x0Ab\\x09c\\x0D\\x0Ad"},
      {"a carriage return alone", "done\rfake", "done\\x0Dfake", "done\\x0Dfake"},
      {"C1 control CSI", "a\xC2\x9B" "31mb", "a\\u009B31mb", "a\\u009B31mb"},
      {"C1 boundaries", "\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009F\xC2\xA0",
       "\\u0080\\u009F\xC2\xA0"},
      {"right-to-left override", "abc\xE2\x80\xAEgpj.exe", "abc\\u202Egpj.exe",
       "abc\\u202Egpj.exe"},
      {"isolates and marks", "\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C",
       "\\u2066\\u2069\\u200F\\u061C", "\\u2066\\u2069\\u200F\\u061C"},
      {"zero-width joiner stays", "\xE2\x80\x8D", "\xE2\x80\x8D", "\xE2\x80\x8D"},
      {"bytes that are not UTF-8", "a\xFF\xC0\xAF" "b", "a\\xFF\\xC0\\xAFb", "a\\xFF\\xC0\\xAFb"},
      {"a sequence cut short", "x\xE4\xBD", "x\\xE4\\xBD", "x\\xE4\\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlCharacters(c.text, LineBreaks::kKeep), c.kept) << c.name;
    EXPECT_EQ(EscapeControlCharacters(c.text, LineBreaks::kEscape), c.escaped) << c.name;
  }
}

}  // namespace
}  // namespace shengxia::platform
