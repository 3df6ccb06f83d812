#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "audio/audio_format.h"

// Telling whether bytes said to be audio hold audio of the format that was
// asked for, and if not, what they hold. Pure functions: thread-safe.
namespace shengxia::audio {

// What bytes hold instead of the audio asked for.
struct NotAudio {
  // A few Chinese words (UTF-8), such as "一个 HTML 网页（1234 字节）",
  // "只有 WAV 文件头，没有任何采样（44 字节）" or "JSON 文本（56 字节）".
  std::string what;
  // The bytes are text a user can read (JSON, a plain sentence): worth
  // quoting after `what`.
  bool readable_text = false;

  friend bool operator==(const NotAudio&, const NotAudio&) = default;
};

// nullopt when `bytes` is usable audio of `format`:
//   WAV: a RIFF/WAVE file with at least one whole sample frame, whose
//        block size fits its channels and bits (for the encodings that
//        store plain samples);
//   MP3: at least one MPEG audio frame (a lone Xing/Info header frame is
//        no audio);
//   PCM: 16-bit samples: an even number of bytes, at least two, that is
//        not recognisably something else (text, a web page, a WAV or MP3
//        file, compressed data).
// Otherwise what the bytes are.
std::optional<NotAudio> FindNotAudio(AudioFormat format, std::span<const std::uint8_t> bytes);

}  // namespace shengxia::audio
