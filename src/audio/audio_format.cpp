/*
 * Maps the three audio formats to and from the lower-case names requests carry, and to the
 * upper-case names shown to users.
 */
#include "audio/audio_format.h"

namespace shengxia::audio {

std::optional<AudioFormat> AudioFormatNamed(std::string_view name) {
  // Names go through FormatName and are compared exactly, so "WAV" or " wav" give nullopt.
  for (const AudioFormat format : {AudioFormat::kWav, AudioFormat::kMp3, AudioFormat::kPcm}) {
    if (name == FormatName(format)) return format;
  }
  return std::nullopt;
}

std::string_view FormatName(AudioFormat format) {
  switch (format) {
    case AudioFormat::kWav:
      return "wav";
    case AudioFormat::kMp3:
      return "mp3";
    case AudioFormat::kPcm:
      return "pcm";
  }
  return "";
}

std::string_view FormatDisplayName(AudioFormat format) {
  switch (format) {
    case AudioFormat::kWav:
      return "WAV";
    case AudioFormat::kMp3:
      return "MP3";
    case AudioFormat::kPcm:
      return "PCM";
  }
  return "";
}

}  // namespace shengxia::audio
