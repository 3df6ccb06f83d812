#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The header block of one HTTP response, fed line by line as libcurl
// delivers it. A status line starts a new response, so after a redirect
// chain, a "100 Continue" or an authentication round only the last
// response's headers remain. Not thread-safe; pure otherwise.
namespace shengxia::platform::http_engine_internal {

class ResponseHeaders {
 public:
  // Takes one line as received, with or without its CR LF. Returns true
  // when the line was a status line (and so began a new response).
  bool AddLine(std::string_view line);

  void Clear();

  bool has_status() const { return status_ != 0; }
  std::int32_t status() const { return status_; }
  // The reason phrase; empty when the server sent none (as HTTP/2 does).
  const std::string& status_text() const { return status_text_; }

  // The value of the header `name` (letter case ignored), several lines of
  // that name joined by ", "; nullopt when absent.
  std::optional<std::string> Find(std::string_view name) const;

  // Every header line, without the status line, each ended by CR LF.
  std::string AllLines() const;

 private:
  std::int32_t status_ = 0;
  std::string status_text_;
  std::vector<std::string> lines_;  // without CR LF; folded lines merged
};

// The lower-cased charset parameter of a Content-Type value ("" when none).
std::string CharsetOf(std::string_view content_type);

}  // namespace shengxia::platform::http_engine_internal
