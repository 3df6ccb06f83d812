#include "gateway/service/request_head.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/text/ascii_text.h"

// The head is read in one pass from left to right, and every fault is
// reported at the first byte that makes it certain. A buffer that ends
// before that byte is therefore answered NeedMoreBytes, and one that holds
// it gets the same error however the bytes were split across reads.
namespace shengxia::gateway {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

GatewayError Malformed(std::string message) {
  return {400, error_code::kMalformedRequest, std::move(message)};
}

GatewayError BadRequestLine() { return Malformed("请求行格式错误"); }
GatewayError BadHeader() { return Malformed("请求头格式错误"); }
GatewayError BadContentLength() { return Malformed("请求头 Content-Length 无效"); }

constexpr std::array<bool, 256> kTokenChars = [] {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (const char c : std::string_view("!#$%&'*+-.^_`|~")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

constexpr bool IsTokenChar(char c) { return kTokenChars[static_cast<unsigned char>(c)]; }

// A target may hold any visible byte; it is kept raw, not decoded.
constexpr bool IsTargetByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte != 0x7F;
}

// How many bytes at the start of `text` satisfy `accepted`.
std::size_t LeadingLength(std::string_view text, bool (*accepted)(char)) {
  const auto end = std::find_if_not(text.begin(), text.end(), accepted);
  return static_cast<std::size_t>(end - text.begin());
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsLowerCase(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                    [](char a, char b) { return platform::ToLowerAscii(a) == b; });
}

// One line of the buffer without its line end (LF, or CR LF). A line whose
// LF has not arrived yet holds what has, less a final CR that may be the
// start of its line end; any other CR stays in the text, where every check
// below rejects it.
struct Line {
  std::string_view text;
  std::size_t next = 0;  // where the following line starts, when complete
  bool complete = false;
};

Line LineAt(std::string_view buffer, std::size_t start) {
  const std::size_t lf = buffer.find('\n', start);
  Line line;
  line.complete = lf != kNone;
  line.next = line.complete ? lf + 1 : buffer.size();
  line.text = buffer.substr(start, (line.complete ? lf : buffer.size()) - start);
  if (line.text.ends_with('\r')) line.text.remove_suffix(1);
  return line;
}

// Whether `version` can still grow into "HTTP/" DIGIT "." DIGIT.
bool CouldBecomeVersion(std::string_view version) {
  static constexpr std::string_view kShape = "HTTP/9.9";
  if (version.size() > kShape.size()) return false;
  for (std::size_t i = 0; i < version.size(); ++i) {
    const bool digit = version[i] >= '0' && version[i] <= '9';
    if (kShape[i] == '9' ? !digit : version[i] != kShape[i]) return false;
  }
  return true;
}

// Reads "method SP target SP version", or checks the part of it received so
// far when `complete` is false.
std::optional<GatewayError> ReadRequestLine(std::string_view line, bool complete,
                                            RequestHead& head) {
  const std::size_t method_end = LeadingLength(line, IsTokenChar);
  if (method_end == line.size()) {
    if (complete) return BadRequestLine();
    return std::nullopt;
  }
  if (method_end == 0 || line[method_end] != ' ') return BadRequestLine();

  const std::size_t target_start = method_end + 1;
  const std::size_t target_end =
      target_start + LeadingLength(line.substr(target_start), IsTargetByte);
  if (target_end == line.size()) {
    if (complete) return BadRequestLine();
    return std::nullopt;
  }
  if (target_end == target_start || line[target_end] != ' ') return BadRequestLine();

  const std::string_view version = line.substr(target_end + 1);
  if (!CouldBecomeVersion(version)) return BadRequestLine();
  if (!complete) return std::nullopt;
  if (version == "HTTP/1.1") {
    head.minor_version = 1;
  } else if (version == "HTTP/1.0") {
    head.minor_version = 0;
  } else if (version.size() == 8) {
    return GatewayError{505, error_code::kVersionNotSupported, "不支持的 HTTP 版本"};
  } else {
    return BadRequestLine();
  }
  head.method = line.substr(0, method_end);
  head.target = line.substr(target_start, target_end - target_start);
  return std::nullopt;
}

// The byte-level rules of a header line, or of the part of it received so
// far: a token name directly followed by ":", and no control byte but tab
// in the value. A line folded onto the one before (starting with a blank)
// fails here too, as a blank is not a token character.
std::optional<GatewayError> CheckHeaderLine(std::string_view line, bool complete) {
  const std::size_t name_end = LeadingLength(line, IsTokenChar);
  if (name_end == line.size()) {
    if (complete) return BadHeader();
    return std::nullopt;
  }
  if (name_end == 0 || line[name_end] != ':') return BadHeader();
  const std::string_view value = line.substr(name_end + 1);
  const bool has_control = std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
  if (has_control) return BadHeader();
  return std::nullopt;
}

// The value of a Content-Length line: decimal digits only. Values above
// kMaxBodySize all read as kMaxBodySize + 1, so that no length overflows.
std::optional<std::size_t> ContentLengthValue(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::size_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    if (length <= kMaxBodySize) length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return std::min(length, kMaxBodySize + 1);
}

// A header line split at its colon, the value without surrounding blanks.
struct HeaderField {
  std::string_view name;
  std::string_view value;
};

HeaderField SplitField(std::string_view line) {
  const std::size_t colon = line.find(':');
  return {line.substr(0, colon), TrimBlanks(line.substr(colon + 1))};
}

// What the gateway acts on in a complete, checked header line: it refuses a
// Transfer-Encoding and reads Content-Length, which may only repeat itself.
std::optional<GatewayError> ApplyField(const HeaderField& field,
                                       std::optional<std::size_t>& content_length) {
  if (EqualsLowerCase(field.name, "transfer-encoding")) {
    return GatewayError{501, error_code::kNotImplemented, "不支持 Transfer-Encoding"};
  }
  if (EqualsLowerCase(field.name, "content-length")) {
    const std::optional<std::size_t> length = ContentLengthValue(field.value);
    if (!length) return BadContentLength();
    if (*length > kMaxBodySize) {
      return GatewayError{413, error_code::kBodyTooLarge, "请求体过大"};
    }
    if (content_length && *length != *content_length) return BadContentLength();
    content_length = length;
  }
  return std::nullopt;
}

// Copies the header lines in [start, end) of `buffer`, all complete and
// checked, into `head`.
void AddFields(std::string_view buffer, std::size_t start, std::size_t end, RequestHead& head) {
  for (std::size_t position = start; position < end;) {
    const Line line = LineAt(buffer, position);
    const HeaderField field = SplitField(line.text);
    std::string name(field.name);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return platform::ToLowerAscii(c); });
    head.headers.emplace_back(std::move(name), field.value);
    position = line.next;
  }
}

// Whether any Connection header lists `option` (a lower-case token).
bool ConnectionHas(const RequestHead& head, std::string_view option) {
  for (const auto& [name, value] : head.headers) {
    if (name != "connection") continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      if (EqualsLowerCase(TrimBlanks(rest.substr(0, comma)), option)) return true;
      rest = comma == kNone ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return false;
}

// The answer for a buffer whose first kMaxHeadSize bytes hold no fault and
// no whole head.
HeadParse Unfinished(std::string_view buffer) {
  if (buffer.size() > kMaxHeadSize) {
    return GatewayError{431, error_code::kHeadTooLarge, "请求头过大"};
  }
  return NeedMoreBytes{};
}

}  // namespace

HeadParse ParseRequestHead(std::string_view buffer) {
  // Nothing past kMaxHeadSize can belong to an acceptable head, so the scan
  // stops there whatever the client has sent.
  const std::string_view window = buffer.substr(0, kMaxHeadSize);
  std::size_t position = 0;

  Line line = LineAt(window, position);
  while (line.complete && line.text.empty()) {
    position = line.next;
    line = LineAt(window, position);
  }

  RequestHead head;
  if (line.text.size() > kMaxRequestLine) {
    // A fault in the first kMaxRequestLine bytes still comes first.
    if (auto fault = ReadRequestLine(line.text.substr(0, kMaxRequestLine), false, head)) {
      return *std::move(fault);
    }
    return GatewayError{414, error_code::kRequestTooLong, "请求行过长"};
  }
  if (auto fault = ReadRequestLine(line.text, line.complete, head)) return *std::move(fault);
  if (!line.complete) return Unfinished(buffer);
  const std::size_t fields_start = line.next;

  std::optional<std::size_t> content_length;
  for (position = fields_start;; position = line.next) {
    line = LineAt(window, position);
    if (line.complete && line.text.empty()) break;
    if (auto fault = CheckHeaderLine(line.text, line.complete)) return *std::move(fault);
    if (!line.complete) return Unfinished(buffer);
    if (auto fault = ApplyField(SplitField(line.text), content_length)) return *std::move(fault);
  }

  // Only a whole, sound head is copied out: a client that sends its head a
  // byte at a time costs a scan per read, not a copy of every field.
  AddFields(window, fields_start, position, head);
  head.content_length = content_length.value_or(0);
  head.head_size = line.next;
  head.keep_alive = !ConnectionHas(head, "close") &&
                    (head.minor_version == 1 || ConnectionHas(head, "keep-alive"));
  return head;
}

const std::string* FindHeader(const RequestHead& head, std::string_view lower_name) {
  const auto found =
      std::find_if(head.headers.begin(), head.headers.end(),
                   [lower_name](const auto& header) { return header.first == lower_name; });
  return found == head.headers.end() ? nullptr : &found->second;
}

}  // namespace shengxia::gateway
