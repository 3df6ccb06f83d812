/*
 * Tests FindNotAudio, which takes bytes meant to be audio of a requested format and returns
 * nullopt when they are, or a NotAudio describing what arrived instead. Small builders make
 * canonical WAV files, runs of MPEG frames, patterned PCM bytes and a short gzip prefix. The
 * second test holds each description to an exact Chinese sentence, most ending in the byte count,
 * together with the readable_text flag set for text that came back.
 */
#include "audio/audio_check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "audio/wav_header.h"

namespace shengxia::audio {
namespace {

using platform::Bytes;

// Copies the characters as raw bytes with no terminator, so the byte counts in the expected
// sentences count only the visible text. The JSON case is 44 bytes because each of its two Chinese
// characters takes three bytes in UTF-8.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The canonical header is 44 bytes, as the "header without samples" case shows, so Wav(kMono16,
// 10) is 54 bytes, the size the MP3 and PCM mismatch cases report.
Bytes Wav(WavSampleFormat format, std::size_t data_bytes) {
  const auto header = CanonicalWavHeader(format, data_bytes);
  Bytes bytes(header.begin(), header.end());
  // i * 7 wraps modulo 256 through the cast, giving varied sample bytes rather than silence.
  for (std::size_t i = 0; i < data_bytes; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  return bytes;
}

// block_align 2 is one channel of 2 bytes, and byte_rate 32000 is 16000 samples a second times
// that block.
constexpr WavSampleFormat kMono16{.tag = kWavFormatPcm, .channels = 1, .sample_rate = 16000,
                                  .bits = 16, .block_align = 2, .byte_rate = 32000};

// MPEG-2 layer III, 64 kbps, 16000 Hz, mono: 288-byte frames.
Bytes Mp3Frames(int count) {
  Bytes bytes;
  for (int frame = 0; frame < count; ++frame) {
    const Bytes header = {0xFF, 0xF3, 0x88, 0xC0};
    bytes.insert(bytes.end(), header.begin(), header.end());
    // Each frame is 4 header bytes plus 284 payload bytes, 288 in all, so Mp3Frames(2) is the 576
    // bytes named when MP3 arrives where WAV was asked. The payload shifts with the frame number
    // so frames differ.
    for (int i = 4; i < 288; ++i) bytes.push_back(static_cast<std::uint8_t>(i + frame));
  }
  return bytes;
}

Bytes Pcm(std::size_t size) {
  Bytes bytes;
  // Bytes cycle through 0xF0..0xFF, never zero and never printable ASCII, so Pcm(33) fails only on
  // its odd length and Pcm(64) read as MP3 is unrecognized data.
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(0xF0 + i % 16));
  return bytes;
}

// Twelve bytes that the checker must name as gzip data whether MP3 or PCM was asked.
const Bytes kGzip = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xCB, 0x48};

// Stereo gets block_align 4 so that its header stays consistent with two 16-bit channels;
// Wav(kMono16, 2) is a single whole sample frame.
TEST(FindNotAudio, AcceptsAudioOfTheAskedFormat) {
  WavSampleFormat stereo = kMono16;
  stereo.channels = 2;
  stereo.block_align = 4;
  EXPECT_EQ(FindNotAudio(AudioFormat::kWav, Wav(kMono16, 2)), std::nullopt);
  EXPECT_EQ(FindNotAudio(AudioFormat::kWav, Wav(stereo, 400)), std::nullopt);
  EXPECT_EQ(FindNotAudio(AudioFormat::kMp3, Mp3Frames(3)), std::nullopt);
  // A ten-byte ID3 header whose remaining six bytes are zero comes before the frames, so the check
  // must step past it to find them.
  Bytes tagged = Text("ID3\x04");
  tagged.insert(tagged.end(), {0, 0, 0, 0, 0, 0});
  const Bytes frames = Mp3Frames(2);
  tagged.insert(tagged.end(), frames.begin(), frames.end());
  EXPECT_EQ(FindNotAudio(AudioFormat::kMp3, tagged), std::nullopt);
  EXPECT_EQ(FindNotAudio(AudioFormat::kPcm, Pcm(2)), std::nullopt);
  // Three thousand two hundred zero bytes count as audio, not as empty input.
  EXPECT_EQ(FindNotAudio(AudioFormat::kPcm, Bytes(3200, 0)), std::nullopt) << "silence";
}

TEST(FindNotAudio, SaysWhatCameBackInstead) {
  WavSampleFormat misaligned = kMono16;
  misaligned.block_align = 3;
  const std::string html = "<!DOCTYPE html><html><body>Service down</body></html>";
  const std::string json = R"({"status":40000001,"message":"token 无效"})";
  struct Case {
    const char* name;
    AudioFormat format;
    Bytes bytes;
    std::string said;
    // Defaults to false; only the JSON and plain-text cases expect it set.
    bool readable_text = false;
  } const cases[] = {
      {"nothing at all", AudioFormat::kWav, {}, "没有任何内容（0 字节）"},
      {"nothing at all as PCM", AudioFormat::kPcm, {}, "没有任何内容（0 字节）"},
      {"an HTML page", AudioFormat::kWav, Text(html), "一个 HTML 网页（53 字节）"},
      {"an HTML page as MP3", AudioFormat::kMp3, Text("\n  " + html), "一个 HTML 网页（56 字节）"},
      {"JSON", AudioFormat::kPcm, Text(json), "JSON 文本（44 字节）", true},
      {"gzip data", AudioFormat::kMp3, kGzip, "gzip 压缩数据（12 字节）"},
      {"gzip data as PCM", AudioFormat::kPcm, kGzip, "gzip 压缩数据（12 字节）"},
      {"a header without samples", AudioFormat::kWav, Wav(kMono16, 0),
       "只有 WAV 文件头，没有任何采样（44 字节）"},
      {"less than one sample frame", AudioFormat::kWav, Wav(kMono16, 1),
       "只有 WAV 文件头，没有任何采样（45 字节）"},
      {"a block size that does not fit", AudioFormat::kWav, Wav(misaligned, 30),
       "WAV 文件头中的块大小（3 字节）与声道数（1）和采样位数（16）不符"},
      {"a RIFF header cut short", AudioFormat::kWav, Text(std::string_view("RIFF\x10\0\0\0WAVEfmt ", 16)),
       "损坏的 WAV 文件（文件头无法读取）（16 字节）"},
      {"MP3 where WAV was asked", AudioFormat::kWav, Mp3Frames(2), "MP3 音频（576 字节）"},
      {"WAV where MP3 was asked", AudioFormat::kMp3, Wav(kMono16, 10), "WAV 音频（54 字节）"},
      {"WAV where PCM was asked", AudioFormat::kPcm, Wav(kMono16, 10), "WAV 音频（54 字节）"},
      {"PCM of odd length", AudioFormat::kPcm, Pcm(33),
       "长度为奇数的数据（33 字节），不是完整的 16 位采样"},
      {"plain text as PCM", AudioFormat::kPcm, Text("Service Unavailable"), "一段文字（19 字节）",
       true},
      {"binary junk as MP3", AudioFormat::kMp3, Pcm(64), "无法识别的数据（64 字节）"},
      {"JSON with a bidirectional override", AudioFormat::kWav,
       Text("{\"m\":\"\xE2\x80\xAE\"}"), "JSON 文本（11 字节）", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindNotAudio(c.format, c.bytes),
              std::optional(NotAudio{.what = c.said, .readable_text = c.readable_text}))
        << c.name;
  }
}

// One 288-byte frame whose payload carries "Xing" is a header frame and no audio frame, so the
// whole input is described as header only.
TEST(FindNotAudio, NamesALoneMp3HeaderFrame) {
  // A Xing header frame: side information of 17 bytes (MPEG-2 mono), then "Xing".
  Bytes frame = Mp3Frames(1);
  const std::string_view xing = "Xing";
  // The tag overwrites payload bytes after the four-byte header, leaving the frame at 288 bytes,
  // the count in the expected sentence.
  std::copy(xing.begin(), xing.end(), frame.begin() + 4 + 9);
  EXPECT_EQ(FindNotAudio(AudioFormat::kMp3, frame),
            std::optional(NotAudio{.what = "只有 MP3 信息帧，没有任何音频帧（288 字节）"}));
}

}  // namespace
}  // namespace shengxia::audio
