/*
 * Checks the process-wide cookie store. Set files a name and value under a URL's host and path,
 * Get returns every cookie that applies to a URL as name=value pairs joined by "; ", and Clear
 * empties the store. Because the state is shared by the whole process, the fixture clears it
 * before and after each test.
 */
#include "platform/cookie_store/cookie_store.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace shengxia::platform::cookie_store {
namespace {

// The store is process-wide: every test starts from an empty one.
class CookieStore : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
};

TEST_F(CookieStore, MatchesHostIgnoringCaseAndPortAndPathByPrefix) {
  // The cookie's path is the URL path up to its last slash, here "/app/"; the cases below show the
  // host compared without regard to case, port or user name, and the path matched by prefix.
  Set("http://Example.com:8080/app/login", "session", "abc");

  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"http://example.com/app/login", "session=abc"},
      {"https://EXAMPLE.COM:443/app/", "session=abc"},
      {"http://example.com/app/deeper/page?x=1", "session=abc"},
      {"http://user@example.com/app/x#frag", "session=abc"},
      {"http://example.com/app", ""},       // "/app" is not under "/app/"
      {"http://example.com/application/", ""},
      {"http://example.com/", ""},
      {"http://other.com/app/login", ""},
      {"http://sub.example.com/app/", ""},  // exact host only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.url), c.expected) << c.url;
  }
}

TEST_F(CookieStore, OrdersLongerPathsFirstThenBySettingOrder) {
  Set("http://h/", "root1", "1");
  Set("http://h/a/b/page", "deep", "3");
  Set("http://h/a/", "mid", "2");
  Set("http://h/index.html", "root2", "4");

  // root2 was set from "/index.html", so its path is "/". For "/a/b/c" the "/a/b/" cookie comes
  // first, then "/a/", then the two root cookies in the order they were set; a URL with no path
  // still matches "/".
  EXPECT_EQ(Get("http://h/a/b/c"), "deep=3; mid=2; root1=1; root2=4");
  EXPECT_EQ(Get("http://h/a/x"), "mid=2; root1=1; root2=4");
  EXPECT_EQ(Get("http://h"), "root1=1; root2=4");
}

TEST_F(CookieStore, NewValueReplacesInPlaceAndEmptyValueRemoves) {
  Set("http://h/", "a", "1");
  Set("http://h/", "b", "2");
  // Replacing a's value keeps its place ahead of b.
  Set("http://h/", "a", "changed");
  EXPECT_EQ(Get("http://h/"), "a=changed; b=2");

  Set("http://h/", "a", "");
  EXPECT_EQ(Get("http://h/"), "b=2");

  // Same name under another path is another cookie; removing one leaves it.
  Set("http://h/p/", "b", "deeper");
  // Removes only the root b; the one under "/p/" is all that "/p/q" sees.
  Set("http://h/", "b", "");
  EXPECT_EQ(Get("http://h/p/q"), "b=deeper");
}

TEST_F(CookieStore, IgnoresUrlsWithoutAHost) {
  Set("no-scheme-here", "a", "1");
  Set("mailto:someone@example.com", "b", "2");
  Set("http:///path-only", "d", "4");
  EXPECT_EQ(Get("no-scheme-here"), "");
  EXPECT_EQ(Get("mailto:someone@example.com"), "");
  EXPECT_EQ(Get("http:///path-only"), "");
  Set("http://h/", "c", "3");
  EXPECT_EQ(Get("http://h/"), "c=3") << "the ignored cookies went nowhere";
}

TEST_F(CookieStore, ClearRemovesEverything) {
  Set("http://a/", "x", "1");
  Set("http://b/", "y", "2");
  Clear();
  EXPECT_EQ(Get("http://a/"), "");
  EXPECT_EQ(Get("http://b/"), "");
}

// Each of four threads writes 200 cookies to its own host while reading its neighbour's; after the
// joins every host must hold all 200 in setting order, e.g. "c0=0; c1=1; ...".
TEST_F(CookieStore, SeveralThreadsSetAndGetWithoutLosingCookies) {
  constexpr int kThreads = 4;
  constexpr int kCookies = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string url = "http://host" + std::to_string(t) + "/";
      for (int i = 0; i < kCookies; ++i) {
        Set(url, "c" + std::to_string(i), std::to_string(i));
        // Readers run while the other threads write.
        static_cast<void>(Get("http://host" + std::to_string((t + 1) % kThreads) + "/"));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    std::string expected;
    for (int i = 0; i < kCookies; ++i) {
      expected += (i == 0 ? "" : "; ") + ("c" + std::to_string(i)) + "=" + std::to_string(i);
    }
    EXPECT_EQ(Get("http://host" + std::to_string(t) + "/"), expected) << "thread " << t;
  }
}

}  // namespace
}  // namespace shengxia::platform::cookie_store
