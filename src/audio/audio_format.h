#pragma once

#include <optional>
#include <string_view>

// The audio formats a synthesis request may ask for. Pure: thread-safe.
namespace shengxia::audio {

enum class AudioFormat { kWav, kMp3, kPcm };

// "wav", "mp3" or "pcm" (the lower-case names the requests carry); nullopt
// for anything else.
std::optional<AudioFormat> AudioFormatNamed(std::string_view name);

// The lower-case name a request carries ("wav").
std::string_view FormatName(AudioFormat format);

// The upper-case name users know the format by ("WAV").
std::string_view FormatDisplayName(AudioFormat format);

}  // namespace shengxia::audio
