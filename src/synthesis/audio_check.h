#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "synthesis/audio_join.h"

// Telling whether an answer labelled as audio holds audio of the format
// that was asked for, and if not, what it holds. Pure functions:
// thread-safe.
namespace shengxia::synthesis {

// nullopt when `bytes` is usable audio of `format`:
//   WAV: a RIFF/WAVE file with at least one whole sample frame, whose
//        block size fits its channels and bits (for the encodings that
//        store plain samples);
//   MP3: at least one MPEG audio frame (a lone Xing/Info header frame is
//        no audio);
//   PCM: 16-bit samples: an even number of bytes, at least two, that is
//        not recognisably something else (text, a web page, a WAV or MP3
//        file, compressed data).
// Otherwise a few Chinese words (UTF-8) for what the bytes are, such as
// "一个 HTML 网页（1234 字节）", "只有 WAV 文件头，没有任何采样" or
// "JSON 文本（56 字节）：{…}" (a text is quoted, cut and with its control
// characters escaped as an error answer's is).
std::optional<std::string> AudioProblem(AudioFormat format, std::span<const std::uint8_t> bytes);

// The upper-case name users know the format by ("WAV", "MP3", "PCM").
std::string_view FormatDisplayName(AudioFormat format);

}  // namespace shengxia::synthesis
