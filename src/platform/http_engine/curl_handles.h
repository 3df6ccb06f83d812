#pragma once

#include <memory>
#include <string>

#include <curl/curl.h>

// Owning holders for libcurl's handles, so that every exit path of the
// engine frees them. Move-only.
namespace shengxia::platform::http_engine_internal {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using CurlEasy = std::unique_ptr<CURL, EasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, MultiDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, SlistDeleter>;
using CurlShare = std::unique_ptr<CURLSH, ShareDeleter>;
using CurlUrl = std::unique_ptr<CURLU, UrlDeleter>;

// Initialises libcurl for the process once, whichever thread asks first.
// Thread-safe. False when libcurl could not initialise; every later call
// returns the same answer.
bool EnsureCurlGlobalInit();

// The host part of `url` ("" when libcurl cannot parse it).
std::string HostOfUrl(const char* url);

// Appends `line` to `list`; false (leaving `list` as it was) when libcurl
// cannot allocate.
bool AppendToSlist(CurlSlist& list, const char* line);

}  // namespace shengxia::platform::http_engine_internal
