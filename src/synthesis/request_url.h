#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"

// The synthesis request URL. Pure functions of their inputs: thread-safe.
namespace shengxia::synthesis {

// What one synthesis request carries. Texts are code page 936.
struct SynthesisParameters {
  std::string appkey;
  std::string token;
  std::string text;         // line breaks as CR LF
  std::string format;       // "wav", "mp3" or "pcm"
  std::string sample_rate;  // "8000" or "16000"
  std::string voice;        // voice id, for example "Xiaoyun"
  std::int32_t volume = 0;
  std::int32_t speech_rate = 0;
  std::int32_t pitch_rate = 0;
};

// ServiceBaseAddress(gateway) followed by the nine parameters appkey, token,
// text, format, sample_rate, voice, volume, speech_rate, pitch_rate, in that
// order, joined by "&". The text is encoded by EncodeTextForUrl, the appkey
// and the token by EncodeCredentialForUrl (credentials of letters and
// digits stay as they are); every other text goes in byte for byte,
// unescaped; numbers as decimal text.
std::string BuildRequestUrl(const SynthesisParameters& parameters, std::string_view gateway);

// The same URL for a text given in UTF-8 instead of parameters.text (which
// is not used): the piece of a long text, or a text from outside the
// window that code page 936 cannot hold. Every byte of `utf8_text` is
// percent-encoded as PercentEncode does.
std::string BuildRequestUrlForUtf8Text(const SynthesisParameters& parameters,
                                       std::string_view utf8_text, std::string_view gateway);

// The value of the "text=" parameter: the UTF-8 form of `text`,
// percent-encoded. An empty text gives the empty text.
std::string EncodeTextForUrl(std::string_view text);

// The value of the "appkey=" or "token=" parameter: the UTF-8 form of
// `credential`, with every byte other than A-Z, a-z, 0-9, "-", "_", "."
// and "~" written as "%XX" (upper-case hex), so that "&", "#", "+", "%" or
// a space cannot break the query.
std::string EncodeCredentialForUrl(std::string_view credential);

// The UTF-8 form of a code page 936 text followed by one zero byte; empty
// bytes (no zero byte either) for an empty text. Invalid code page 936
// sequences are replaced as the platform codec replaces them.
platform::Bytes ConvertToUtf8(std::string_view text);

// Writes each input byte to `output` as itself (ASCII letters and digits),
// "+" (space) or "%XX" (every other byte, upper-case hex), then a zero
// byte. Returns the number of characters written before the zero byte.
// `output` needs 3 × input.size() + 1 characters; when it is smaller,
// nothing is encoded: it receives only the zero byte (if it has room for
// that) and the result is 0.
std::size_t PercentEncode(std::span<const std::uint8_t> input, std::span<char> output);

}  // namespace shengxia::synthesis
