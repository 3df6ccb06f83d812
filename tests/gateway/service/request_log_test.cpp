/*
 * Checks the request log line. RouteOf reduces a target to the synthesis path or "other",
 * EscapeForLog rewrites bytes that could break a line, and RequestLogLine joins a RequestRecord
 * and a time into space-separated fields. The tests hold that the raw target never reaches the log
 * and that whatever a client sends stays inside its own field.
 */
#include "gateway/service/request_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace shengxia::gateway {
namespace {

using namespace std::string_view_literals;

// 2026-12-12T21:31:10Z
constexpr std::time_t kNow = 1797111070;

// Flags C0 control bytes and DEL, the bytes that could end a line or drive a terminal.
bool HasControlBytes(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// Counting fields by spaces works only because escaping turns every space inside a field into
// \x20.
std::size_t FieldCount(std::string_view line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')) + 1;
}

// Only the exact path counts, alone or followed by '?'. A trailing slash, other letter case, a
// percent-encoded '?' or an absolute URL all give "other", since the target is not decoded.
TEST(RequestLogTest, RouteIsTheSynthesisPathOrOther) {
  const struct {
    std::string_view target;
    std::string_view route;
  } cases[] = {
      {"/stream/v1/tts", "/stream/v1/tts"},
      {"/stream/v1/tts?appkey=k&text=x", "/stream/v1/tts"},
      {"/stream/v1/tts?", "/stream/v1/tts"},
      {"/stream/v1/tts/", "other"},
      {"/stream/v1/ttsx?a=b", "other"},
      {"/Stream/v1/tts", "other"},
      {"/stream/v1/tts%3Fappkey%3Dsecret", "other"},
      {"?/stream/v1/tts", "other"},
      {"http://127.0.0.1/stream/v1/tts", "other"},
      {"", "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RouteOf(c.target), c.route) << c.target;
  }
}

// Bytes are written as lower-case \xNN. Backslash is escaped too, so text that already reads \x41
// cannot pass for an escape. Invalid or cut-off UTF-8 is escaped byte by byte while a valid
// sequence after it is kept, and C1 controls are escaped though they are valid UTF-8.
TEST(RequestLogTest, EscapesWhatCouldBreakOrForgeALine) {
  const struct {
    const char* name;
    std::string_view text;
    std::string_view escaped;
  } cases[] = {
      {"plain", "voice=Xiaoyun format=mp3", "voice=Xiaoyun format=mp3"},
      {"Chinese and accents kept", "你好 café", "你好 café"},
      {"line breaks", "a\r\nb", "a\\x0d\\x0ab"},
      {"terminal escape", "\x1B[2J", "\\x1b[2J"},
      {"NUL and DEL", "a\0b\x7F"sv, "a\\x00b\\x7f"},
      {"backslash", "C:\\x41", "C:\\x5cx41"},
      {"stray bytes", "\x80\xFF", "\\x80\\xff"},
      {"truncated sequence", "\xE4\xBDz", "\\xe4\\xbdz"},
      {"truncated then whole", "\xE4\xBD\xE4\xBD\xA0", "\\xe4\\xbd你"},
      {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"overlong", "\xC0\xAF", "\\xc0\\xaf"},
      {"C1 controls", "\xC2\x85\xC2\x9B", "\\xc2\\x85\\xc2\\x9b"},
      {"first non-control after C1", "\xC2\xA0", "\xC2\xA0"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeForLog(c.text), c.escaped);
  }
}

// Sets the process's local time zone for one test, so that a local time
// cannot pass for UTC on a machine that runs in UTC.
class LocalZone {
 public:
  // tzset makes the C library reread TZ so the new zone applies at once; "CST-8" in POSIX form
  // means eight hours ahead of UTC.
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;
  // Puts back the old TZ, or removes it if there was none, so later tests see the zone they
  // started with. Copying is deleted so this runs once for each zone set.
  ~LocalZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// With the zone eight hours ahead, the expected Z times match only if the line is written in UTC.
// An empty method shows as "-", an empty summary adds no field, and the fourth field is the route,
// not the target.
TEST(RequestLogTest, WritesOneLineWithTheFieldsInOrder) {
  const LocalZone shanghai("CST-8");
  const struct {
    const char* name;
    RequestRecord record;
    std::time_t now;
    std::string_view line;
  } cases[] = {
      {"synthesis",
       {"127.0.0.1:53422", "GET", "/stream/v1/tts?appkey=k&token=t&text=%E4%BD%A0", 200, 12345,
        std::chrono::milliseconds(87), "voice=Xiaoyun format=mp3 sample_rate=16000 chars=1"},
       kNow,
       "2026-12-12T21:31:10Z 127.0.0.1:53422 GET /stream/v1/tts 200 12345B 87ms voice=Xiaoyun "
       "format=mp3 sample_rate=16000 chars=1"},
      {"no method read",
       {"[::1]:9", "", "", 400, 60, std::chrono::milliseconds(0), ""},
       0,
       "1970-01-01T00:00:00Z [::1]:9 - other 400 60B 0ms"},
      {"leap day",
       {"10.0.0.2:1", "POST", "/x", 405, 0, std::chrono::milliseconds(3), ""},
       951868799,
       "2000-02-29T23:59:59Z 10.0.0.2:1 POST other 405 0B 3ms"},
      {"escaped remote and summary",
       {"a b\n", "GET", "/stream/v1/tts", 200, 1, std::chrono::milliseconds(2), "chars=1\n"},
       kNow,
       "2026-12-12T21:31:10Z a\\x20b\\x0a GET /stream/v1/tts 200 1B 2ms chars=1\\x0a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RequestLogLine(c.record, c.now), c.line);
  }
}

// The targets carry secrets, encoded and raw line breaks, NULs and a forged second line. The line
// must hold none of them, no control byte, and exactly seven fields.
TEST(RequestLogTest, NeverShowsTheTarget) {
  const std::string_view targets[] = {
      "/stream/v1/tts?appkey=secret&token=secret&text=secret",
      "/x%0Ay",
      "/x\ny",
      "/x%00y",
      "/x\0y"sv,
      "/stream/v1/tts%3Fappkey%3Dsecret",
      "/a\r\n2026-01-01T00:00:00Z 127.0.0.1:1 GET /stream/v1/tts 200 1B 1ms",
  };
  for (const std::string_view target : targets) {
    SCOPED_TRACE(testing::PrintToString(std::string(target)));
    const RequestRecord record{
        "127.0.0.1:5", "GET", target, 404, 10, std::chrono::milliseconds(1), ""};
    const std::string line = RequestLogLine(record, kNow);
    for (const std::string_view hidden : {"secret", "appkey", "%0A", "%00", "%3F", "/x", "/a"}) {
      EXPECT_EQ(line.find(hidden), std::string::npos) << hidden;
    }
    EXPECT_FALSE(HasControlBytes(line)) << line;
    EXPECT_EQ(FieldCount(line), 7u) << line;
  }
}

// A space inside the method becomes \x20, so "GET /forged 200" cannot add fields of its own.
TEST(RequestLogTest, EscapesAMethodSoItStaysOneField) {
  const struct {
    std::string_view method;
    std::string_view shown;
  } cases[] = {
      {"GE\nT", "GE\\x0aT"},
      {"\x1B[31mGET", "\\x1b[31mGET"},
      {"GET /forged 200", "GET\\x20/forged\\x20200"},
      {"G\xFF", "G\\xff"},
  };
  for (const auto& c : cases) {
    const RequestRecord record{
        "127.0.0.1:5", c.method, "/", 400, 0, std::chrono::milliseconds(0), ""};
    const std::string line = RequestLogLine(record, kNow);
    EXPECT_EQ(line,
              "2026-12-12T21:31:10Z 127.0.0.1:5 " + std::string(c.shown) + " other 400 0B 0ms");
    EXPECT_FALSE(HasControlBytes(line)) << line;
    EXPECT_EQ(FieldCount(line), 7u) << line;
  }
}

}  // namespace
}  // namespace shengxia::gateway
