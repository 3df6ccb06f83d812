#pragma once

#include <cstddef>
#include <string_view>

// What a synthesis request is on the wire, the same for the program that
// sends it and the local gateway that answers it: the path, the query's
// parameter names in the order requests carry them, and the most
// characters one request takes.
namespace shengxia::protocol {

inline constexpr std::string_view kSynthesisPath = "/stream/v1/tts";

namespace parameter {
inline constexpr std::string_view kAppkey = "appkey";
inline constexpr std::string_view kToken = "token";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kFormat = "format";
inline constexpr std::string_view kSampleRate = "sample_rate";
inline constexpr std::string_view kVoice = "voice";
inline constexpr std::string_view kVolume = "volume";
inline constexpr std::string_view kSpeechRate = "speech_rate";
inline constexpr std::string_view kPitchRate = "pitch_rate";
}  // namespace parameter

// Characters are Unicode code points.
inline constexpr std::size_t kMaxTextCharacters = 300;

}  // namespace shengxia::protocol
