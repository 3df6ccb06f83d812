/*
 * Builds the synthesis URL: ComposeUrl appends the nine parameters to the service address and
 * takes the text already encoded, so the code page 936 path (ConvertToUtf8, then PercentEncode)
 * and the UTF-8 path share it. Credentials use their own escaping that keeps "-_.~", while text
 * escaping keeps only letters and digits and writes spaces as "+".
 */
#include "synthesis/request_url.h"

#include "platform/text/cp936_codec.h"
#include "protocol/synthesis_protocol.h"
#include "synthesis/service_address.h"

namespace shengxia::synthesis {
namespace {

bool IsAsciiAlphanumeric(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

bool IsUnreserved(std::uint8_t byte) {
  return IsAsciiAlphanumeric(byte) || byte == '-' || byte == '_' || byte == '.' || byte == '~';
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

namespace {

// The URL with `encoded_text` as the value of "text=".
std::string ComposeUrl(const SynthesisParameters& parameters, std::string_view encoded_text,
                       std::string_view gateway) {
  const std::string encoded_appkey = EncodeCredentialForUrl(parameters.appkey);
  const std::string encoded_token = EncodeCredentialForUrl(parameters.token);
  std::string url = ServiceBaseAddress(gateway);
  // Only a size hint: a margin for names and numbers plus the longest parts.
  url.reserve(url.size() + 128 + encoded_appkey.size() + encoded_token.size() +
              encoded_text.size() + parameters.voice.size());
  namespace parameter = protocol::parameter;
  const auto add = [&url](std::string_view name, std::string_view value) {
    // No '&' is added right after a '?', so when the base address ends in '?' the first parameter
    // follows it directly.
    if (!url.ends_with('?')) url += '&';
    url += name;
    url += '=';
    url += value;
  };
  add(parameter::kAppkey, encoded_appkey);
  add(parameter::kToken, encoded_token);
  add(parameter::kText, encoded_text);
  add(parameter::kFormat, parameters.format);
  add(parameter::kSampleRate, parameters.sample_rate);
  add(parameter::kVoice, parameters.voice);
  add(parameter::kVolume, std::to_string(parameters.volume));
  add(parameter::kSpeechRate, std::to_string(parameters.speech_rate));
  add(parameter::kPitchRate, std::to_string(parameters.pitch_rate));
  return url;
}

}  // namespace

std::string BuildRequestUrl(const SynthesisParameters& parameters, std::string_view gateway) {
  return ComposeUrl(parameters, EncodeTextForUrl(parameters.text), gateway);
}

std::string BuildRequestUrlForUtf8Text(const SynthesisParameters& parameters,
                                       std::string_view utf8_text, std::string_view gateway) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(utf8_text.data()),
                               utf8_text.size());
  // Three characters per byte plus the terminator is the most PercentEncode needs, so it never
  // refuses; the resize drops the unused room and the zero byte.
  std::string encoded(3 * bytes.size() + 1, '\0');
  encoded.resize(PercentEncode(bytes, encoded));
  return ComposeUrl(parameters, encoded, gateway);
}

std::string EncodeTextForUrl(std::string_view text) {
  const platform::Bytes utf8 = ConvertToUtf8(text);
  if (utf8.size() < 2) {  // nothing but (at most) the terminating zero
    return std::string(text);
  }
  // The trailing zero byte is left out of what is encoded.
  const std::span<const std::uint8_t> content(utf8.data(), utf8.size() - 1);
  std::string encoded(3 * content.size() + 1, '\0');
  encoded.resize(PercentEncode(content, encoded));
  return encoded;
}

std::string EncodeCredentialForUrl(std::string_view credential) {
  const std::string utf8 = platform::Cp936ToUtf8(credential);
  std::string encoded;
  encoded.reserve(utf8.size());
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (IsUnreserved(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      // High nibble, then low nibble: a space (0x20) becomes "%20" here, unlike PercentEncode's
      // "+".
      encoded += kHexDigits[byte >> 4];
      encoded += kHexDigits[byte & 0x0F];
    }
  }
  return encoded;
}

platform::Bytes ConvertToUtf8(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const std::string utf8 = platform::Cp936ToUtf8(text);
  platform::Bytes bytes(utf8.begin(), utf8.end());
  // The zero byte is part of the result, so callers drop the last byte to get the text.
  bytes.push_back(0);
  return bytes;
}

std::size_t PercentEncode(std::span<const std::uint8_t> input, std::span<char> output) {
  // Refusing up front means a short buffer never receives a partial encoding.
  if (output.size() < 3 * input.size() + 1) {
    if (!output.empty()) {
      output[0] = '\0';
    }
    return 0;
  }
  char* out = output.data();
  for (const std::uint8_t byte : input) {
    // For example, "a b&" becomes "a+b%26", six characters before the zero.
    if (IsAsciiAlphanumeric(byte)) {
      *out++ = static_cast<char>(byte);
    } else if (byte == ' ') {
      *out++ = '+';
    } else {
      *out++ = '%';
      *out++ = kHexDigits[byte >> 4];
      *out++ = kHexDigits[byte & 0x0F];
    }
  }
  *out = '\0';
  // The count excludes the zero written at `out`.
  return static_cast<std::size_t>(out - output.data());
}

}  // namespace shengxia::synthesis
