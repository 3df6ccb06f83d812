#include "platform/http_engine/response_headers.h"

#include <cctype>

#include "platform/http_engine/http_text.h"
#include "platform/text/ascii_text.h"

namespace shengxia::platform::http_engine_internal {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "HTTP/1.1 404 Not Found" -> 404 and "Not Found"; "HTTP/2 200" -> 200, "".
void ParseStatusLine(std::string_view line, std::int32_t& status, std::string& text) {
  status = 0;
  text.clear();
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    return;
  }
  std::string_view rest = line.substr(space + 1);
  std::int32_t code = 0;
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
    code = code * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits != 3) {
    return;
  }
  status = code;
  text = TrimBlanks(rest.substr(digits));
}

}  // namespace

bool ResponseHeaders::AddLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.starts_with("HTTP/")) {
    Clear();
    ParseStatusLine(line, status_, status_text_);
    return true;
  }
  if (line.empty()) {
    return false;  // the end of a header block
  }
  if (IsBlank(line.front()) && !lines_.empty()) {
    // An obsolete folded continuation belongs to the line before it.
    lines_.back() += ' ';
    lines_.back() += TrimBlanks(line);
    return false;
  }
  lines_.emplace_back(line);
  return false;
}

void ResponseHeaders::Clear() {
  status_ = 0;
  status_text_.clear();
  lines_.clear();
}

std::optional<std::string> ResponseHeaders::Find(std::string_view name) const {
  std::optional<std::string> joined;
  for (const std::string& line : lines_) {
    const std::string_view view(line);
    const std::size_t colon = view.find(':');
    if (colon == std::string_view::npos || !EqualsIgnoringCase(TrimBlanks(view.substr(0, colon)), name)) {
      continue;
    }
    const std::string_view value = TrimBlanks(view.substr(colon + 1));
    if (joined) {
      *joined += ", ";
      *joined += value;
    } else {
      joined.emplace(value);
    }
  }
  return joined;
}

std::string ResponseHeaders::AllLines() const {
  std::string all;
  for (const std::string& line : lines_) {
    all += line;
    all += "\r\n";
  }
  return all;
}

std::string CharsetOf(std::string_view content_type) {
  // Parameters follow the media type, separated by ";".
  std::size_t start = content_type.find(';');
  while (start != std::string_view::npos) {
    const std::size_t end = content_type.find(';', start + 1);
    const std::string_view parameter = TrimBlanks(content_type.substr(start + 1, end - start - 1));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        EqualsIgnoringCase(TrimBlanks(parameter.substr(0, equals)), "charset")) {
      std::string_view value = TrimBlanks(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return ToLowerAscii(TrimBlanks(value));
    }
    start = end;
  }
  return {};
}

}  // namespace shengxia::platform::http_engine_internal
