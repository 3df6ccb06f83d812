#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "platform/http_engine/curl_handles.h"

// The cookies one request object keeps between its requests, held by
// libcurl's cookie engine. Normally the engine sends the kept cookies that
// match a request and takes in whatever the responses set.
//
// A caller that writes a Cookie header of its own decides the request's
// cookies itself; libcurl would add a second Cookie header of its own,
// which servers read inconsistently. For such a request the transfer runs
// against an empty scratch jar (so only the caller's header goes out) and
// afterwards whatever the responses set, or removed, is carried over into
// the kept jar.
//
// Belongs to the thread that runs the transfer, like the easy handle.
namespace shengxia::platform::http_engine_internal {

class CookieJar {
 public:
  CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // False when libcurl could not create the jar.
  bool valid() const { return kept_ != nullptr; }

  // Gives `easy` the kept jar; once, when the handle is set up. False when
  // libcurl refuses.
  bool Attach(CURL* easy);

  // Before a transfer of `easy`: with `caller_cookies` the kept jar is held
  // back for this transfer. False (and nothing held back) when libcurl
  // could not make the scratch jar.
  bool BeginTransfer(CURL* easy, bool caller_cookies);
  // Every response header line of the transfer, to notice cookies the
  // responses remove.
  void OnHeaderLine(std::string_view line);
  // After the transfer, whatever its outcome: gives `easy` the kept jar
  // back, with the cookies a held-back transfer collected.
  void EndTransfer(CURL* easy);

 private:
  CurlShare kept_;
  CurlShare scratch_;  // only while a transfer holds the kept jar back
  std::vector<std::string> names_set_;  // by Set-Cookie lines during that transfer
};

}  // namespace shengxia::platform::http_engine_internal
