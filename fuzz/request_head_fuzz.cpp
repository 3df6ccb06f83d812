// libFuzzer entry point for the gateway's reading of what a client sends.
//
// The input is the bytes a client sent on one connection. They are read
// as the gateway reads them: a head, the body it announces, the next head,
// for as long as heads parse. A parsed head must lie inside the bytes and
// end with a line end, hold a method, a target and header fields of the
// documented shape, and agree with FindHeader. Since every fault is
// reported at the byte that makes it certain, the bytes cut earlier must
// give NeedMoreBytes (or the same error), and bytes after a head or an
// error must not change the answer. A head's query is decoded and read as
// a synthesis request, once accepting any credentials and once expecting
// given ones: what is accepted keeps to the documented values, an expected
// credential only refuses more, and every message is UTF-8.
// Broken invariants end the run with __builtin_trap().

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

#include "gateway/service/gateway_error.h"
#include "gateway/service/query_string.h"
#include "gateway/service/request_head.h"
#include "gateway/service/tts_request.h"
#include "platform/text/utf_codec.h"

namespace {

namespace gateway = shengxia::gateway;
using gateway::GatewayError;
using gateway::HeadParse;
using gateway::NeedMoreBytes;
using gateway::RequestHead;

// Heads read from one input at most: enough for any pipelining the input
// can hold, a bound on the work of one input.
constexpr int kMaxHeads = 32;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasNo(std::string_view text, bool (*rejected)(char)) {
  return std::none_of(text.begin(), text.end(), rejected);
}

bool SameHead(const RequestHead& a, const RequestHead& b) {
  return a.method == b.method && a.target == b.target && a.minor_version == b.minor_version &&
         a.headers == b.headers && a.content_length == b.content_length &&
         a.keep_alive == b.keep_alive && a.head_size == b.head_size;
}

bool SameParse(const HeadParse& a, const HeadParse& b) {
  if (a.index() != b.index()) return false;
  if (const auto* head = std::get_if<RequestHead>(&a)) {
    return SameHead(*head, std::get<RequestHead>(b));
  }
  if (const auto* error = std::get_if<GatewayError>(&a)) {
    return *error == std::get<GatewayError>(b);
  }
  return true;
}

bool NeedsMore(const HeadParse& parse) { return std::holds_alternative<NeedMoreBytes>(parse); }

// The decimal value of a Content-Length the head accepted, counted so that
// no length overflows.
std::size_t DeclaredLength(std::string_view digits) {
  std::size_t length = 0;
  for (const char c : digits) {
    Check(c >= '0' && c <= '9');
    length = std::min(length * 10 + static_cast<std::size_t>(c - '0'), gateway::kMaxBodySize + 1);
  }
  return length;
}

void CheckHead(std::string_view buffer, const RequestHead& head) {
  Check(head.head_size > 0 && head.head_size <= buffer.size());
  Check(head.head_size <= gateway::kMaxHeadSize);
  Check(buffer[head.head_size - 1] == '\n');
  Check(!head.method.empty() && HasNo(head.method, IsControl) && HasNo(head.method, IsBlank));
  Check(!head.target.empty() && HasNo(head.target, IsControl) && HasNo(head.target, IsBlank));
  Check(head.target.size() <= gateway::kMaxRequestLine);
  Check(head.minor_version == 0 || head.minor_version == 1);
  Check(head.content_length <= gateway::kMaxBodySize);

  for (const auto& field : head.headers) {
    const std::string& name = field.first;
    const std::string& value = field.second;
    Check(!name.empty() && HasNo(name, IsControl) && HasNo(name, IsBlank));
    Check(name.find(':') == std::string::npos);
    Check(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    Check(std::none_of(value.begin(), value.end(),
                       [](char c) { return IsControl(c) && c != '\t'; }));
    Check(value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())));
    Check(name != "transfer-encoding");
    // FindHeader answers with the first field of that name.
    const auto first = std::find_if(head.headers.begin(), head.headers.end(),
                                    [&name](const auto& other) { return other.first == name; });
    Check(gateway::FindHeader(head, name) == &first->second);
    if (name == "content-length") Check(DeclaredLength(value) == head.content_length);
  }
  if (gateway::FindHeader(head, "content-length") == nullptr) Check(head.content_length == 0);
  if (gateway::FindHeader(head, "connection") == nullptr) {
    Check(head.keep_alive == (head.minor_version == 1));
  }
}

void CheckError(const GatewayError& error) {
  namespace code = gateway::error_code;
  const struct {
    int status;
    std::int32_t code;
  } kAnswers[] = {
      {400, code::kMalformedRequest}, {413, code::kBodyTooLarge},
      {414, code::kRequestTooLong},   {431, code::kHeadTooLarge},
      {501, code::kNotImplemented},   {505, code::kVersionNotSupported},
  };
  Check(std::any_of(std::begin(kAnswers), std::end(kAnswers), [&error](const auto& answer) {
    return answer.status == error.http_status && answer.code == error.code;
  }));
  Check(!error.message.empty() && shengxia::platform::IsValidUtf8(error.message));
}

// The same answer whatever else arrives after it, and no answer but "more"
// from fewer bytes, except that the same error may already be certain.
void CheckSplits(std::string_view buffer, const HeadParse& parse) {
  if (!NeedsMore(parse)) {
    std::string longer(buffer);
    longer += "\r\n\r\nGET / HTTP/1.1\r\n\r\n";
    Check(SameParse(gateway::ParseRequestHead(longer), parse));
  }

  std::size_t end = buffer.size();
  if (const auto* head = std::get_if<RequestHead>(&parse)) {
    end = head->head_size;
    Check(SameParse(gateway::ParseRequestHead(buffer.substr(0, end)), parse));
  }
  if (end == 0) return;
  for (const std::size_t cut : {end - 1, end / 2, std::size_t{0}}) {
    const HeadParse shorter = gateway::ParseRequestHead(buffer.substr(0, cut));
    Check(NeedsMore(shorter) ||
          (std::holds_alternative<GatewayError>(parse) && SameParse(shorter, parse)));
  }
}

std::size_t CountCharacters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const std::size_t length = shengxia::platform::Utf8SequenceLength(text, at);
    Check(length > 0);
    at += length;
  }
  return count;
}

const std::string* Given(const gateway::QueryParameters& parameters, std::string_view name) {
  const auto found = parameters.find(name);
  return found == parameters.end() ? nullptr : &found->second;
}

void CheckRequest(const gateway::QueryParameters& parameters, const gateway::TtsRequest& request) {
  // A text is taken whole or refused: never cut, never with a NUL.
  const std::string* text = Given(parameters, "text");
  Check(text != nullptr && request.text == *text);
  Check(!request.text.empty() && shengxia::platform::IsValidUtf8(request.text));
  Check(request.text.find('\0') == std::string::npos);
  Check(CountCharacters(request.text) <= gateway::kMaxTextCharacters);
  Check(gateway::CountCharacters(request.text) == CountCharacters(request.text));
  Check(request.sample_rate == 8000 || request.sample_rate == 16000);
  Check(request.volume >= 0 && request.volume <= 100);
  Check(request.speech_rate >= -500 && request.speech_rate <= 500);
  Check(request.pitch_rate >= -500 && request.pitch_rate <= 500);
  if (const std::string* voice = Given(parameters, "voice")) Check(request.voice == *voice);
}

bool SameRequest(const gateway::TtsRequest& a, const gateway::TtsRequest& b) {
  return a.text == b.text && a.format == b.format && a.sample_rate == b.sample_rate &&
         a.voice == b.voice && a.volume == b.volume && a.speech_rate == b.speech_rate &&
         a.pitch_rate == b.pitch_rate;
}

void CheckQuery(std::string_view target) {
  const std::size_t mark = target.find('?');
  const std::string_view query =
      mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  // Decoding never lengthens, and leaves text without "%" and "+" alone.
  const std::string decoded = gateway::DecodeQueryComponent(query);
  Check(decoded.size() <= query.size());
  if (query.find_first_of("%+") == std::string_view::npos) Check(decoded == query);

  const gateway::QueryParameters parameters = gateway::ParseQuery(query);
  const auto pieces = std::count(query.begin(), query.end(), '&') + 1;
  Check(parameters.size() <= static_cast<std::size_t>(pieces));
  for (const auto& [key, value] : parameters) {
    Check(key.size() + value.size() <= query.size());
  }

  const auto any = gateway::ReadTtsRequest(parameters, {});
  const auto expecting =
      gateway::ReadTtsRequest(parameters, {.appkey = "fuzz-key", .token = "fuzz-token"});
  for (const auto* read : {&any, &expecting}) {
    if (const auto* request = std::get_if<gateway::TtsRequest>(read)) {
      CheckRequest(parameters, *request);
    } else {
      const GatewayError& error = std::get<GatewayError>(*read);
      Check(error.http_status == 400 || error.http_status == 401 || error.http_status == 403);
      Check(!error.message.empty() && shengxia::platform::IsValidUtf8(error.message));
    }
  }
  if (const auto* request = std::get_if<gateway::TtsRequest>(&expecting)) {
    const std::string* appkey = Given(parameters, "appkey");
    const std::string* token = Given(parameters, "token");
    Check(appkey != nullptr && *appkey == "fuzz-key" && token != nullptr && *token == "fuzz-token");
    const auto* accepted = std::get_if<gateway::TtsRequest>(&any);
    Check(accepted != nullptr && SameRequest(*accepted, *request));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (int count = 0; count < kMaxHeads; ++count) {
    const HeadParse parse = gateway::ParseRequestHead(rest);
    CheckSplits(rest, parse);
    if (const auto* error = std::get_if<GatewayError>(&parse)) CheckError(*error);
    const auto* head = std::get_if<RequestHead>(&parse);
    if (head == nullptr) break;
    CheckHead(rest, *head);
    CheckQuery(head->target);
    // The body, then the next request; a body cut short ends the reading.
    if (rest.size() - head->head_size < head->content_length) break;
    rest.remove_prefix(head->head_size + head->content_length);
  }
  return 0;
}
