/*
 * Turns the query of a synthesis request into a checked TtsRequest or into the first GatewayError,
 * in a fixed order: credentials, then text, then the optional format, sample rate and voice, then
 * the three bounded integers. Small helpers build the 400 errors and their messages, and Quoted
 * echoes a bad value only when that is harmless to print. CountCharacters counts code points for
 * the length limit and relies on the text having passed the UTF-8 check first.
 */
#include "gateway/service/tts_request.h"

#include <charconv>
#include <cstdint>

#include "platform/text/utf_codec.h"

namespace shengxia::gateway {
namespace {

namespace parameter = protocol::parameter;

constexpr std::string_view kDefaultVoice = "Xiaoyun";

// Every missing parameter, the credentials included, becomes a 400 that names it; a wrong
// credential instead returns the 401 or 403 handed to CheckCredential.
GatewayError Missing(std::string_view name) {
  return {400, error_code::kMissingParameter, "缺少参数 " + std::string(name)};
}

GatewayError Invalid(std::string message) {
  return {400, error_code::kInvalidParameter, std::move(message)};
}

GatewayError TextTooLong(std::size_t characters) {
  return {400, error_code::kTextTooLong,
          "文本过长：共 " + std::to_string(characters) + " 个字符，本网关每次最多合成 " +
              std::to_string(kMaxTextCharacters) + " 个字符"};
}

// `value` in quotes for a message, when it is short printable ASCII;
// otherwise nothing, so that a message never carries broken UTF-8 or a
// whole pasted text.
std::string Quoted(std::string_view value) {
  if (value.size() > 32) return {};
  for (const char c : value) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second, so non-ASCII is refused either way.
    if (c < 0x20 || c > 0x7E) return {};
  }
  return " \"" + std::string(value) + "\"";
}

// The whole of `text` as a decimal integer within [low, high].
std::optional<int> IntegerIn(std::string_view text, int low, int high) {
  // from_chars takes no leading plus, so one is stripped here: "+7" gives 7, while "++7", "+" and
  // "7x" are refused, the last because parsing stops before the end; a value outside int also
  // fails in from_chars.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool IsBlank(std::string_view text) {
  // ASCII white space and the ideographic space U+3000.
  while (!text.empty()) {
    // '\t' through '\r' covers tab, line feed, vertical tab, form feed and carriage return; an
    // empty text counts as blank.
    if (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')) {
      text.remove_prefix(1);
    } else if (text.starts_with("\xE3\x80\x80")) {
      text.remove_prefix(3);
    } else {
      return false;
    }
  }
  return true;
}

const std::string* Find(const QueryParameters& parameters, std::string_view name) {
  const auto found = parameters.find(name);
  return found == parameters.end() ? nullptr : &found->second;
}

std::optional<GatewayError> CheckCredential(const QueryParameters& parameters,
                                            std::string_view name,
                                            const std::optional<std::string>& expected,
                                            GatewayError wrong) {
  const std::string* given = Find(parameters, name);
  // An empty value counts as absent; a wrong value is only reported when an expected one is set,
  // so with none set any non-empty value passes.
  if (given == nullptr || given->empty()) return Missing(name);
  if (expected && *given != *expected) return wrong;
  return std::nullopt;
}

}  // namespace

std::size_t CountCharacters(std::string_view text) {
  std::size_t count = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx): "你好" is six bytes, two of them
  // lead bytes, so the count is 2.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::variant<TtsRequest, GatewayError> ReadTtsRequest(const QueryParameters& parameters,
                                                      const ExpectedCredentials& expected) {
  // The appkey is checked first, so a request wrong in both gets 403 rather than 401.
  if (auto error = CheckCredential(parameters, parameter::kAppkey, expected.appkey,
                                   {403, error_code::kBadAppkey, "appkey 无效"})) {
    return *error;
  }
  if (auto error = CheckCredential(parameters, parameter::kToken, expected.token,
                                   {401, error_code::kBadToken, "token 无效或已过期"})) {
    return *error;
  }

  TtsRequest request;
  const std::string* text = Find(parameters, parameter::kText);
  // An absent text is reported as missing; a present but empty one goes on to the blank check and
  // is reported as invalid.
  if (text == nullptr) return Missing("text");
  // NUL is valid UTF-8, so this check lets it through; the separate search below catches it.
  if (!platform::IsValidUtf8(*text)) return Invalid("参数 text 不是有效的 UTF-8 文本");
  // The speech engine reads a text up to its first NUL: whatever follows
  // would be dropped without a word.
  if (text->find('\0') != std::string::npos) {
    return Invalid("参数 text 含有空字符（%00），无法合成");
  }
  if (IsBlank(*text)) return Invalid("参数 text 不能为空");
  // Counted only after the UTF-8 check, which CountCharacters needs; the number in the message is
  // code points, not bytes.
  if (const std::size_t characters = CountCharacters(*text); characters > kMaxTextCharacters) {
    return TextTooLong(characters);
  }
  request.text = *text;

  if (const std::string* format = Find(parameters, parameter::kFormat)) {
    const std::optional<speech::AudioFormat> named = speech::AudioFormatNamed(*format);
    if (!named) {
      return Invalid("参数 format 的值" + Quoted(*format) + " 不受支持，可选 wav、mp3、pcm");
    }
    request.format = *named;
  }
  if (const std::string* rate = Find(parameters, parameter::kSampleRate)) {
    // An exact string match: "016000" or "16000.0" is refused.
    if (*rate == "8000") {
      request.sample_rate = 8000;
    } else if (*rate == "16000") {
      request.sample_rate = 16000;
    } else {
      return Invalid("参数 sample_rate 的值" + Quoted(*rate) + " 不受支持，可选 8000、16000");
    }
  }

  const std::string* voice = Find(parameters, parameter::kVoice);
  // request.voice keeps the name as given, while engine_voice holds what it maps to.
  request.voice = voice != nullptr ? *voice : std::string(kDefaultVoice);
  const std::optional<speech::EspeakVoice> engine_voice = speech::EspeakVoiceFor(request.voice);
  if (!engine_voice)
    return Invalid("参数 voice 的值" + Quoted(request.voice) + " 不是已知的发音人");
  request.engine_voice = *engine_voice;

  // Each entry points into request, so a valid value lands straight in its field, and an absent
  // parameter keeps the default set in TtsRequest.
  const struct {
    std::string_view name;
    int low;
    int high;
    int* target;
  } numbers[] = {
      {parameter::kVolume, 0, 100, &request.volume},
      {parameter::kSpeechRate, -500, 500, &request.speech_rate},
      {parameter::kPitchRate, -500, 500, &request.pitch_rate},
  };
  for (const auto& number : numbers) {
    const std::string* given = Find(parameters, number.name);
    if (given == nullptr) continue;
    const std::optional<int> value = IntegerIn(*given, number.low, number.high);
    if (!value) {
      // For example volume=101 and volume=5.5 both fail, and the message gives the range 0 to 100.
      return Invalid("参数 " + std::string(number.name) + " 必须是 " + std::to_string(number.low) +
                     " 到 " + std::to_string(number.high) + " 之间的整数");
    }
    *number.target = *value;
  }
  return request;
}

}  // namespace shengxia::gateway
