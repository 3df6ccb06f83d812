#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "gateway/service/gateway_error.h"
#include "protocol/synthesis_protocol.h"
#include "gateway/speech/audio_encoding.h"
#include "gateway/speech/voice_map.h"

// One synthesis request as the gateway reads it from the query of
// GET /stream/v1/tts, checked value by value.
namespace shengxia::gateway {

// The longest text synthesized, in characters (Unicode code points), the
// limit the program cuts its long texts by; a longer one is refused whole
// rather than cut, so that no words go missing unsaid.
inline constexpr std::size_t kMaxTextCharacters = protocol::kMaxTextCharacters;

struct TtsRequest {
  std::string text;  // UTF-8 without NUL, at most kMaxTextCharacters characters
  speech::AudioFormat format = speech::AudioFormat::kPcm;
  int sample_rate = 16000;
  std::string voice;  // as given
  speech::EspeakVoice engine_voice;
  int volume = 50;
  int speech_rate = 0;
  int pitch_rate = 0;
};

// The credentials a gateway insists on; a missing one accepts any non-empty
// value.
struct ExpectedCredentials {
  std::optional<std::string> appkey;
  std::optional<std::string> token;
};

using QueryParameters = std::map<std::string, std::string, std::less<>>;

// The request in `parameters`, or the first error found, in this order:
// appkey, token (missing, then wrong), text (missing, not UTF-8, holding a
// NUL, blank, longer than kMaxTextCharacters), format, sample_rate, voice,
// volume, speech_rate, pitch_rate. Parameters other than appkey, token and
// text may be left out: wav/mp3/pcm default to pcm, 16000 Hz, the first
// voice of the catalogue, volume 50, rates 0.
std::variant<TtsRequest, GatewayError> ReadTtsRequest(const QueryParameters& parameters,
                                                      const ExpectedCredentials& expected);

// The characters (Unicode code points) of valid UTF-8 `text`.
std::size_t CountCharacters(std::string_view text);

}  // namespace shengxia::gateway
