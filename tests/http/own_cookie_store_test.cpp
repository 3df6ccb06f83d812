// The own cookie store of HttpRequest (cookie mode 1), which needs no
// network: its text format and the operations that edit it.

#include <string>

#include <gtest/gtest.h>

#include "http/http_request.h"

namespace shengxia::http {
namespace {

// Each request is initialized and reset before the mode is set, so every test starts from the
// empty store and the defaults that Reset gives.
HttpRequest InMode(int mode) {
  HttpRequest request;
  request.Initialize();
  request.Reset();
  request.SetCookieMode(mode);
  return request;
}

TEST(OwnCookieStore, ResetGivesAnEmptyStoreInModeZero) {
  HttpRequest request;
  request.Initialize();
  request.Reset();
  EXPECT_EQ(request.cookie_mode(), 0);
  // An empty store is the two characters "; ", and each cookie added later is followed by "; ", so
  // every cookie in the text sits between two separators.
  EXPECT_EQ(request.cookie_text(), "; ");
  EXPECT_TRUE(request.follow_redirects());
  EXPECT_TRUE(request.auto_headers());
  EXPECT_EQ(request.Cookies(), "") << "mode 0 has no own store";
}

TEST(OwnCookieStore, SetCookieModeClampsAndSwitchesRedirects) {
  HttpRequest request = InMode(5);
  // A mode of 5 ends as 0, like -1 below; called without an argument, SetCookieMode picks 1.
  EXPECT_EQ(request.cookie_mode(), 0);
  request.SetCookieMode();
  EXPECT_EQ(request.cookie_mode(), 1);
  // Option 6 reads false after mode 1 and true again after mode 0, so switching the mode also
  // flips that option.
  EXPECT_EQ(std::get<bool>(request.Option(6)), false);
  request.SetCookieMode(0);
  EXPECT_EQ(std::get<bool>(request.Option(6)), true);
  request.SetCookieMode(-1);
  EXPECT_EQ(request.cookie_mode(), 0);
}

TEST(OwnCookieStore, AddsReplacesAndRemovesCookiesInPlace) {
  HttpRequest request = InMode(1);
  EXPECT_TRUE(request.AddCookies("a=1; b=2"));
  EXPECT_EQ(request.cookie_text(), "; a=1; b=2; ");
  // The leading space is trimmed, a keeps its first position with the new value, c is appended,
  // and junk, having no '=', is dropped.
  EXPECT_TRUE(request.AddCookies(" a=3;c=4;junk"));
  EXPECT_EQ(request.cookie_text(), "; a=3; b=2; c=4; ");
  EXPECT_FALSE(request.AddCookies("a=3")) << "nothing changed";
  // Unknown names such as zz are ignored; the call is true because b was removed, and false below
  // once nothing matches.
  EXPECT_TRUE(request.RemoveCookies("b; zz"));
  EXPECT_EQ(request.cookie_text(), "; a=3; c=4; ");
  EXPECT_FALSE(request.RemoveCookies("b"));
  EXPECT_EQ(request.Cookies(), "a=3; c=4");
  request.SetHeader("Cookie", "d=5");
  EXPECT_EQ(request.Cookies(), "a=3; c=4; d=5") << "a Cookie header goes to the store";
}

TEST(OwnCookieStore, FindsACookieByItsExactName) {
  HttpRequest request = InMode(1);
  request.AddCookies("ab=1; a=2");
  EXPECT_EQ(request.Cookie("a"), "2");
  // Lookup matches the whole name, so ab=1 is not taken for a; with true the result is name=value
  // instead of the value.
  EXPECT_EQ(request.Cookie("a", true), "a=2");
  EXPECT_EQ(request.Cookie("b"), "");
  EXPECT_EQ(request.Cookie(""), "");
}

TEST(OwnCookieStore, ReplacementsAreCompletedToTheStandardForm) {
  struct Case {
    std::string replacement;
    std::string text;
  } const cases[] = {
      {"x=1", "; x=1; "},
      {"x=1;", "; x=1; "},
      {"; x=1; y=2; ", "; x=1; y=2; "},
      {"x=1 ", "; x=1; "},
      {"x=1;  ", "; x=1; "},
      {"", "; "},
  };
  for (const auto& c : cases) {
    HttpRequest request = InMode(1);
    // Setting the whole store returns the argument unchanged, while the stored text gets a leading
    // "; ", loses trailing spaces and semicolons and ends in one "; "; an empty argument gives the
    // empty store.
    EXPECT_EQ(request.Cookies(c.replacement), c.replacement);
    EXPECT_EQ(request.cookie_text(), c.text) << c.replacement;
  }
  HttpRequest request = InMode(1);
  request.Cookies("x=1 ");
  EXPECT_EQ(request.Cookie("x"), "1") << "the last cookie stays findable";
}

TEST(OwnCookieStore, OperationsOutsideModeOneDoNothing) {
  HttpRequest request = InMode(2);
  // In mode 2 every editing call reports no change and the store keeps its empty text.
  EXPECT_FALSE(request.AddCookies("a=1"));
  EXPECT_FALSE(request.RemoveCookies("a"));
  EXPECT_EQ(request.Cookies("a=1"), "");
  EXPECT_EQ(request.cookie_text(), "; ");
}

TEST(HttpRequestOpen, CompletesTheSchemeAndTracksTheMethod) {
  struct Case {
    std::string url;
    std::string opened;
  } const cases[] = {
      {"host/x", "http://host/x"},
      {"http://", "http://http://"},
      {"HTTPS://Host.Test/a", "HTTPS://Host.Test/a"},
      {"http://h.test", "http://h.test"},
      {"ftp://files.test/x", "http://ftp://files.test/x"},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.Initialize();
    request.Reset();
    request.Open(std::nullopt, c.url);
    EXPECT_EQ(request.url(), c.opened) << c.url;
  }

  HttpRequest request;
  request.Initialize();
  request.Reset();
  request.SetUserAgent("mine");
  // A lowercase "post" still counts as POST.
  request.Open("post", "http://127.0.0.1:9/");
  EXPECT_TRUE(request.is_post());
  EXPECT_FALSE(request.user_agent_set()) << "Open clears the caller's flags";
  // With auto headers off, Open no longer updates is_post from the method, yet it still clears the
  // user-agent flag.
  request.SetAutoHeaders(false);
  request.SetUserAgent("mine");
  request.Open("GET", "http://127.0.0.1:9/");
  EXPECT_TRUE(request.is_post()) << "left alone with auto headers off";
  EXPECT_FALSE(request.user_agent_set());
}

TEST(HttpRequestOptions, ResetIgnoresCertificateErrors) {
  HttpRequest request;
  request.Initialize();
  request.Reset();
  // Reset sets option 4 to 0x3300; SetIgnoreCertificateErrors(false) writes 0, and passing an
  // integer writes that value and returns it.
  EXPECT_EQ(std::get<std::int32_t>(request.Option(4)), 0x3300);
  request.SetIgnoreCertificateErrors(false);
  EXPECT_EQ(std::get<std::int32_t>(request.Option(4)), 0);
  EXPECT_EQ(std::get<std::int32_t>(request.Option(4, {.integer = 0x100})), 0x100);
}

TEST(HttpRequestOptions, WithoutAnEngineEverythingIsEmpty) {
  HttpRequest request;
  // Initialize is skipped, so no engine exists: Send still returns true, while status, body and
  // header come back empty, ComObject is empty and LastComError holds a message.
  request.Reset();
  request.Open("GET", "http://127.0.0.1:9/");
  EXPECT_TRUE(request.Send());
  EXPECT_EQ(request.Status(), 0);
  EXPECT_TRUE(request.ResponseBody().empty());
  EXPECT_EQ(request.ResponseHeader("Content-Type"), "");
  EXPECT_FALSE(HttpRequest::LastComError().empty());
  EXPECT_EQ(request.ComObject(), std::nullopt);
}

}  // namespace
}  // namespace shengxia::http
