#include "platform/http_engine/http_engine.h"

#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "http_engine_testing.h"
#include "test_support/loopback_server.h"
#include "test_support/raw_request_recorder.h"

namespace shengxia::platform {
namespace {

using testing::LoopbackServer;
using testing::RawRequestRecorder;
using testing_http::ToBytes;
using testing_http::ToText;

TEST(HttpEngine, GetReturnsStatusHeadersAndBody) {
  LoopbackServer server;
  server.server().Get("/greeting", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Single", "one");
    res.headers.emplace("X-Multi", "a");
    res.headers.emplace("X-Multi", "b");
    res.set_content("hello", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", server.Url("/greeting"), false)) << LastHttpEngineError();
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(LastHttpEngineError(), "");
  EXPECT_EQ(engine.Status(), 200);
  EXPECT_EQ(engine.StatusText(), "OK");
  EXPECT_EQ(engine.GetResponseHeader("x-single"), "one");
  EXPECT_EQ(engine.GetResponseHeader("X-MULTI"), "a, b");
  EXPECT_EQ(engine.GetResponseHeader("Content-Length"), "5");
  EXPECT_EQ(ToText(engine.ResponseBody()), "hello");
  EXPECT_EQ(engine.ResponseText(), "hello");

  EXPECT_EQ(engine.GetResponseHeader("X-Absent"), "");
  EXPECT_NE(LastHttpEngineError().find("X-Absent"), std::string::npos) << LastHttpEngineError();
}

TEST(HttpEngine, StatusCodesAndTextsComeFromTheStatusLine) {
  LoopbackServer server;
  server.server().Get("/status", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.get_param_value("code"));
    res.set_content("body of " + req.get_param_value("code"), "text/plain");
  });
  ASSERT_TRUE(server.Start());

  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {{201, "Created"}, {404, "Not Found"}, {503, "Service Unavailable"}};
  HttpEngine engine;
  for (const Case& c : cases) {
    ASSERT_TRUE(engine.Open("GET", server.Url("/status?code=" + std::to_string(c.code)), false));
    ASSERT_TRUE(engine.Send()) << "an error status is still a response: " << LastHttpEngineError();
    EXPECT_EQ(engine.Status(), c.code);
    EXPECT_EQ(engine.StatusText(), c.text);
    EXPECT_EQ(ToText(engine.ResponseBody()), "body of " + std::to_string(c.code));
  }
}

TEST(HttpEngine, AllResponseHeadersAreCrLfLinesWithoutTheStatusLine) {
  LoopbackServer server;
  server.server().Get("/h", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-First", "1");
    res.set_header("X-Second", "two words");
    res.set_content("12345", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", server.Url("/h"), false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  const std::string all = engine.GetAllResponseHeaders();

  EXPECT_EQ(all.find("HTTP/"), std::string::npos) << all;
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
  EXPECT_NE(all.substr(all.size() - 4), "\r\n\r\n") << "no empty line at the end";
  EXPECT_NE(all.find("X-First: 1\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("X-Second: two words\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Content-Length: 5\r\n"), std::string::npos) << all;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(all[i - 1], '\r') << "bare LF at " << i;
    }
  }
}

TEST(HttpEngine, MethodsReachTheServerAsGiven) {
  LoopbackServer server;
  const auto echo = [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Method", req.method);
    res.set_content(req.method + ":" + req.body, "text/plain");
  };
  server.server().Get("/m", echo);
  server.server().Put("/m", echo);
  server.server().Patch("/m", echo);
  server.server().Delete("/m", echo);
  server.server().Options("/m", echo);
  ASSERT_TRUE(server.Start());

  struct Case {
    const char* method;
    bool with_body;
    const char* expected_body;
  };
  const Case cases[] = {
      {"GET", false, "GET:"},        {"HEAD", false, ""},
      {"PUT", true, "PUT:payload"},  {"PATCH", true, "PATCH:payload"},
      {"DELETE", false, "DELETE:"},  {"OPTIONS", false, "OPTIONS:"},
      {"get", false, "GET:"},
  };
  HttpEngine engine;
  for (const Case& c : cases) {
    ASSERT_TRUE(engine.Open(c.method, server.Url("/m"), false)) << c.method;
    ASSERT_TRUE(c.with_body ? engine.Send(std::string_view("payload")) : engine.Send())
        << c.method << ": " << LastHttpEngineError();
    EXPECT_EQ(engine.Status(), 200) << c.method;
    EXPECT_EQ(ToText(engine.ResponseBody()), c.expected_body) << c.method;
  }
  ASSERT_TRUE(engine.Open("HEAD", server.Url("/m"), false));
  ASSERT_TRUE(engine.Send());
  EXPECT_EQ(engine.GetResponseHeader("X-Method"), "HEAD");
}

TEST(HttpEngine, PostBodiesArriveIntact) {
  LoopbackServer server;
  server.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Length", req.get_header_value("Content-Length"));
    res.set_header("X-Content-Type", req.get_header_value("Content-Type"));
    res.set_header("X-Expect", req.get_header_value("Expect"));
    res.set_content(req.body, "application/octet-stream");
  });
  ASSERT_TRUE(server.Start());

  std::string large(1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i] = static_cast<char>(i * 31 % 251);
  }
  struct Case {
    const char* name;
    std::string body;
    bool as_bytes;
  };
  const Case cases[] = {
      {"utf-8 text", "h\xC3\xA9llo w\xC3\xB6rld", false},
      {"bytes with NUL, CR, LF", std::string("\0\xFF\r\n\0x", 6), true},
      {"text with NUL", std::string("a\0b", 3), false},
      {"over a mebibyte", large, true},
  };
  HttpEngine engine;
  for (const Case& c : cases) {
    ASSERT_TRUE(engine.Open("POST", server.Url("/echo"), false));
    const Bytes bytes = ToBytes(c.body);
    ASSERT_TRUE(c.as_bytes ? engine.Send(std::span<const std::uint8_t>(bytes))
                           : engine.Send(std::string_view(c.body)))
        << c.name << ": " << LastHttpEngineError();
    EXPECT_EQ(engine.ResponseBody(), bytes) << c.name;
    EXPECT_EQ(engine.GetResponseHeader("X-Length"), std::to_string(c.body.size())) << c.name;
    EXPECT_EQ(engine.GetResponseHeader("X-Content-Type"), "") << "no invented content type";
    EXPECT_EQ(engine.GetResponseHeader("X-Expect"), "") << "no 100-continue round trip";
  }
}

TEST(HttpEngine, BodylessPostSendsAnEmptyBody) {
  LoopbackServer server;
  server.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("length=" + req.get_header_value("Content-Length") + " body=" + req.body,
                    "text/plain");
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  ASSERT_TRUE(engine.Open("POST", server.Url("/echo"), false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(engine.Status(), 200);
  EXPECT_EQ(ToText(engine.ResponseBody()), "length=0 body=");
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(HttpEngine, RequestsGoOnTheWireWithTheHeadersSetAndNoneInvented) {
  RawRequestRecorder recorder;
  ASSERT_TRUE(recorder.Start());

  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", recorder.Url("/first"), false));
  EXPECT_TRUE(engine.SetRequestHeader("X-Custom", "one"));
  EXPECT_TRUE(engine.SetRequestHeader("x-custom", "two")) << "setting again replaces";
  EXPECT_TRUE(engine.SetRequestHeader("X-Empty", ""));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(ToText(engine.ResponseBody()), "ok");

  ASSERT_TRUE(engine.Open("POST", recorder.Url("/second"), false));
  ASSERT_TRUE(engine.SetOption(http_option::kUserAgent, std::string("Shengxia/1.0")));
  ASSERT_TRUE(engine.Send(std::string_view("abc"))) << LastHttpEngineError();

  const std::vector<std::string> requests = recorder.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string& first = requests[0];
  EXPECT_TRUE(first.starts_with("GET /first HTTP/1.1\r\n")) << first;
  EXPECT_TRUE(Contains(first, "\r\nx-custom: two\r\n")) << first;
  EXPECT_FALSE(Contains(first, "one")) << first;
  EXPECT_TRUE(Contains(first, "\r\nX-Empty:\r\n")) << first;
  EXPECT_FALSE(Contains(first, "User-Agent")) << "libcurl must not invent one:\n" << first;

  const std::string& second = requests[1];
  EXPECT_TRUE(second.starts_with("POST /second HTTP/1.1\r\n")) << second;
  EXPECT_FALSE(Contains(second, "X-Custom")) << "Open drops the earlier headers:\n" << second;
  EXPECT_FALSE(Contains(second, "X-Empty")) << second;
  EXPECT_TRUE(Contains(second, "\r\nUser-Agent: Shengxia/1.0\r\n")) << second;
  EXPECT_TRUE(Contains(second, "\r\nContent-Length: 3\r\n")) << second;
  EXPECT_FALSE(Contains(second, "Content-Type")) << second;
  EXPECT_FALSE(Contains(second, "Expect")) << second;
  EXPECT_TRUE(second.ends_with("\r\n\r\nabc")) << second;
}

TEST(HttpEngine, RequestHeadersThatWouldSplitTheRequestAreRefused) {
  struct Case {
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {"", "value"},
      {"X-Bad\r", "value"},
      {"X-Bad\n", "value"},
      {"X-Bad", "value\r\nInjected: yes"},
      {"X-Bad", "value\n"},
      {"X-Bad", std::string("a\0b", 3)},
      {"X Bad", "value"},
      {"X-Bad:", "value"},
  };
  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", "http://127.0.0.1:9/", false));
  for (const Case& c : cases) {
    EXPECT_FALSE(engine.SetRequestHeader(c.name, c.value)) << '"' << c.name << '"';
    EXPECT_NE(LastHttpEngineError(), "") << '"' << c.name << '"';
  }
  EXPECT_TRUE(engine.SetRequestHeader("X-Good", "value"));
  EXPECT_EQ(LastHttpEngineError(), "");
}

struct CharsetCase {
  const char* content_type;
  std::string body;
  std::string text;  // expected, UTF-8
};

const CharsetCase kCharsetCases[] = {
    {"text/plain; charset=gbk", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"text/html; charset=\"GB2312\"", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"text/plain;charset=GB18030", "A\xD6\xD0", "A\xE4\xB8\xAD"},
    {"text/plain; charset=ISO-8859-1", "C\xE9" "fa", "C\xC3\xA9" "fa"},
    {"text/plain; charset=us-ascii", "ABC", "ABC"},
    {"text/plain; charset=utf-8", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
    {"text/plain", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
    {"text/plain; charset=utf-8", "A\xFF" "B", "A\xEF\xBF\xBD" "B"},
    {"text/plain; charset=koi8-r", "A\xC0" "B", "A\xEF\xBF\xBD" "B"},
};

TEST(HttpEngine, ResponseTextDecodesByTheContentTypeCharset) {
  LoopbackServer server;
  server.server().Get("/text", [](const httplib::Request& req, httplib::Response& res) {
    const CharsetCase& c = kCharsetCases[std::stoul(req.get_param_value("case"))];
    res.set_content(c.body, c.content_type);
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  for (std::size_t i = 0; i < std::size(kCharsetCases); ++i) {
    const CharsetCase& c = kCharsetCases[i];
    ASSERT_TRUE(engine.Open("GET", server.Url("/text?case=" + std::to_string(i)), false));
    ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
    ASSERT_EQ(engine.GetResponseHeader("Content-Type"), c.content_type);
    EXPECT_EQ(engine.ResponseText(), c.text) << c.content_type;
    EXPECT_EQ(ToText(engine.ResponseBody()), c.body) << "the body itself stays as sent";
  }
}

TEST(HttpEngine, ResponseStreamReadsTheBodyInPieces) {
  LoopbackServer server;
  server.server().Get("/s", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("abcdefgh", "application/octet-stream");
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  EXPECT_EQ(engine.GetResponseStream().size(), 0u) << "no response yet";
  ASSERT_TRUE(engine.Open("GET", server.Url("/s"), false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();

  ResponseStream stream = engine.GetResponseStream();
  EXPECT_EQ(stream.size(), 8u);
  EXPECT_EQ(ToText(stream.Read(3)), "abc");
  EXPECT_EQ(stream.position(), 3u);
  EXPECT_EQ(ToText(stream.Read(3)), "def");
  EXPECT_EQ(ToText(stream.Read(100)), "gh");
  EXPECT_EQ(stream.position(), 8u);
  EXPECT_TRUE(stream.Read(1).empty());
  EXPECT_TRUE(stream.Read(0).empty());

  ResponseStream second = engine.GetResponseStream();
  EXPECT_EQ(ToText(second.Read(8)), "abcdefgh") << "each stream reads from the start";
  EXPECT_EQ(ToText(ResponseStream(ToBytes("xy")).Read(5)), "xy");
}

TEST(HttpEngine, OptionsReadBackWhatWasWrittenAndRefuseWhatTheyCannotTake) {
  HttpEngine engine;
  EXPECT_EQ(engine.GetOption(http_option::kUserAgent), HttpOptionValue(std::string()));
  EXPECT_EQ(engine.GetOption(http_option::kSslErrorIgnoreFlags), HttpOptionValue(0));
  EXPECT_EQ(engine.GetOption(http_option::kEnableRedirects), HttpOptionValue(true));
  EXPECT_EQ(engine.GetOption(http_option::kMaxAutomaticRedirects), HttpOptionValue(10));

  ASSERT_TRUE(engine.Open("GET", "http://127.0.0.1:9/path?q=1", false));
  EXPECT_EQ(engine.GetOption(http_option::kUrl), HttpOptionValue(std::string("http://127.0.0.1:9/path?q=1")));

  struct Write {
    std::int32_t index;
    HttpOptionValue value;
    bool accepted;
  };
  const Write writes[] = {
      {http_option::kSslErrorIgnoreFlags, ssl_ignore::kAll, true},
      {http_option::kEnableRedirects, false, true},
      {http_option::kMaxAutomaticRedirects, 3, true},
      {http_option::kUserAgent, std::string("agent"), true},
      {http_option::kUrl, std::string("http://elsewhere/"), false},
      {http_option::kSslErrorIgnoreFlags, std::string("0x3300"), false},
      {http_option::kMaxAutomaticRedirects, -1, false},
      {http_option::kUserAgent, 5, false},
      {http_option::kUserAgent, std::string("a\r\nb"), false},
      {99, 1, false},
  };
  for (const Write& w : writes) {
    EXPECT_EQ(engine.SetOption(w.index, w.value), w.accepted) << "option " << w.index;
    EXPECT_EQ(LastHttpEngineError().empty(), w.accepted) << "option " << w.index;
  }
  EXPECT_EQ(engine.GetOption(http_option::kSslErrorIgnoreFlags), HttpOptionValue(0x3300));
  EXPECT_EQ(engine.GetOption(http_option::kEnableRedirects), HttpOptionValue(false));
  EXPECT_EQ(engine.GetOption(http_option::kMaxAutomaticRedirects), HttpOptionValue(3));
  EXPECT_EQ(engine.GetOption(http_option::kUserAgent), HttpOptionValue(std::string("agent")));
  EXPECT_EQ(engine.GetOption(http_option::kUrl), HttpOptionValue(std::string("http://127.0.0.1:9/path?q=1")));

  EXPECT_TRUE(std::holds_alternative<std::monostate>(engine.GetOption(99)));
  EXPECT_NE(LastHttpEngineError(), "");
}

TEST(HttpEngine, OpenAndSendRefuseWhatCannotBeSent) {
  HttpEngine engine;
  EXPECT_FALSE(engine.Send()) << "nothing opened";
  EXPECT_NE(LastHttpEngineError(), "");

  struct Case {
    const char* method;
    const char* url;
  };
  const Case cases[] = {
      {"", "http://127.0.0.1/"},          {"G T", "http://127.0.0.1/"},
      {"GET\r\n", "http://127.0.0.1/"},   {"GET", "ftp://127.0.0.1/file"},
      {"GET", "not a url"},               {"GET", ""},
      {"GET", "/relative/path"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(engine.Open(c.method, c.url, false)) << c.method << " " << c.url;
    EXPECT_NE(LastHttpEngineError(), "") << c.method << " " << c.url;
    EXPECT_FALSE(engine.Send()) << "a refused Open leaves nothing to send";
  }
}

TEST(HttpEngine, SettingsValidateTheirArguments) {
  HttpEngine engine;
  EXPECT_TRUE(engine.SetTimeouts(0, 60000, 30000, 30000));
  EXPECT_TRUE(engine.SetTimeouts(-1, -1, -1, -1)) << "-1 is no limit too";
  EXPECT_FALSE(engine.SetTimeouts(0, -5, 0, 0));
  EXPECT_TRUE(engine.SetProxy(0, "", ""));
  EXPECT_TRUE(engine.SetProxy(2, "127.0.0.1:3128", "localhost;*.example.com"));
  EXPECT_FALSE(engine.SetProxy(2, "", ""));
  EXPECT_FALSE(engine.SetProxy(7, "127.0.0.1:3128", ""));
  EXPECT_TRUE(engine.SetCredentials("user", "secret", 0));
  EXPECT_TRUE(engine.SetCredentials("user", "", 1));
  EXPECT_FALSE(engine.SetCredentials("user", "secret", 2));
  EXPECT_FALSE(engine.SetCredentials("", "secret", 0));
  EXPECT_FALSE(engine.SetClientCertificate("/nonexistent/client.pem"));
  EXPECT_NE(LastHttpEngineError(), "");
  EXPECT_TRUE(engine.SetClientCertificate(""));
  EXPECT_TRUE(engine.SetAutoLogonPolicy(2));
  EXPECT_FALSE(engine.SetAutoLogonPolicy(9));
}

}  // namespace
}  // namespace shengxia::platform
