/*
 * Checks that HttpEngine can run on several threads at once, that LastHttpEngineError belongs to
 * the thread that set it, and that copies of an engine share one request object. The HTTP tests
 * run against a LoopbackServer whose /echo route echoes the query parameter n. Each request
 * carries its own n, so an answer handed to the wrong engine shows in the body.
 */
#include "platform/http_engine/http_engine.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "http_engine_testing.h"
#include "test_support/loopback_server.h"

namespace shengxia::platform {
namespace {

using testing::LoopbackServer;
using testing_http::ToText;

// GET /echo replies with "n=" followed by the n parameter, so /echo?n=7 gives "n=7".
void ServeEcho(LoopbackServer& server) {
  server.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("n=" + req.get_param_value("n"), "text/plain");
  });
}

TEST(HttpEngineThreads, SeveralEnginesOnSeveralThreadsAtOnce) {
  LoopbackServer server;
  ServeEcho(server);
  ASSERT_TRUE(server.Start());

  constexpr int kThreads = 4;
  constexpr int kRequests = 25;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      HttpEngine engine;
      for (int i = 0; i < kRequests; ++i) {
        // t * 1000 + i stays distinct while i is below 1000; for example, thread 2's fifth request
        // (i = 4) sends n=2004.
        const std::string n = std::to_string(t * 1000 + i);
        // A request counts only if every step succeeds and this thread's error is still empty at
        // the end.
        if (engine.Open("GET", server.Url("/echo?n=" + n), false) && engine.Send() &&
            engine.Status() == 200 && ToText(engine.ResponseBody()) == "n=" + n &&
            LastHttpEngineError().empty()) {
          ++good;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // 4 threads of 25 requests each, so all 100 must have counted.
  EXPECT_EQ(good.load(), kThreads * kRequests);
}

TEST(HttpEngineThreads, LastErrorBelongsToTheCallingThread) {
  HttpEngine engine;
  // An empty method makes Open fail and sets this thread's error.
  EXPECT_FALSE(engine.Open("", "http://127.0.0.1/", false));
  const std::string mine = LastHttpEngineError();
  ASSERT_NE(mine, "");

  std::string other_before;
  std::string other_after;
  // A new thread starts with an empty error. A successful call there leaves that error empty and
  // leaves the main thread's error untouched.
  std::thread([&] {
    other_before = LastHttpEngineError();
    HttpEngine another;
    EXPECT_TRUE(another.SetTimeouts(0, 1, 1, 1));
    other_after = LastHttpEngineError();
  }).join();
  EXPECT_EQ(other_before, "");
  EXPECT_EQ(other_after, "");
  EXPECT_EQ(LastHttpEngineError(), mine);
}

TEST(HttpEngineCopies, ShareOneRequestObject) {
  LoopbackServer server;
  ServeEcho(server);
  ASSERT_TRUE(server.Start());

  HttpEngine first;
  // The copy shares the request object, so the two compare equal, and a request opened through one
  // is sent through the other.
  HttpEngine second = first;
  HttpEngine unrelated;
  EXPECT_TRUE(first == second);
  EXPECT_FALSE(first == unrelated);

  ASSERT_TRUE(first.Open("GET", server.Url("/echo?n=7"), false));
  EXPECT_EQ(second.GetOption(http_option::kUrl), HttpOptionValue(server.Url("/echo?n=7")));
  ASSERT_TRUE(second.Send()) << LastHttpEngineError();
  EXPECT_EQ(first.Status(), 200);
  EXPECT_EQ(ToText(first.ResponseBody()), "n=7");
  EXPECT_EQ(unrelated.Status(), 0);

  // The request object lives on in the last copy.
  HttpEngine survivor;
  {
    HttpEngine original;
    ASSERT_TRUE(original.SetOption(http_option::kMaxAutomaticRedirects, 4));
    ASSERT_TRUE(original.Open("GET", server.Url("/echo?n=8"), false));
    // Assignment makes survivor share original's request object, so the redirect setting and the
    // opened URL outlive original's scope.
    survivor = original;
  }
  EXPECT_EQ(survivor.GetOption(http_option::kMaxAutomaticRedirects), HttpOptionValue(4));
  ASSERT_TRUE(survivor.Send()) << LastHttpEngineError();
  EXPECT_EQ(ToText(survivor.ResponseBody()), "n=8");
}

}  // namespace
}  // namespace shengxia::platform
