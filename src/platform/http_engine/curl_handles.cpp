#include "platform/http_engine/curl_handles.h"

#include <mutex>

namespace shengxia::platform::http_engine_internal {

bool EnsureCurlGlobalInit() {
  static std::once_flag once;
  static bool initialised = false;
  // libcurl's global state is never torn down: handles may still be in use
  // by static objects while the process exits.
  std::call_once(once, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return initialised;
}

std::string HostOfUrl(const char* url) {
  const CurlUrl parsed(curl_url());
  char* host = nullptr;
  if (!parsed || url == nullptr || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) {
    return {};
  }
  std::string copy(host);
  curl_free(host);
  return copy;
}

bool AppendToSlist(CurlSlist& list, const char* line) {
  curl_slist* const longer = curl_slist_append(list.get(), line);
  if (longer == nullptr) {
    return false;
  }
  // curl_slist_append returns the head, which only changes for an empty list.
  static_cast<void>(list.release());
  list.reset(longer);
  return true;
}

}  // namespace shengxia::platform::http_engine_internal
