/*
 * Decides whether bytes said to be WAV, MP3 or PCM audio really are, and when they are not, builds
 * a short Chinese description of what they hold. FindNotAudio picks one check per format. Each
 * check first screens out bytes that are plainly something else and hands those to Describe, which
 * tries its recognisers in a fixed order and names the first that matches. Only displayable text
 * that is not markup is flagged as worth quoting.
 */
#include "audio/audio_check.h"

#include <algorithm>
#include <string_view>

#include "audio/mp3_frames.h"
#include "audio/wav_header.h"
#include "platform/text/ascii_text.h"
#include "platform/text/control_escape.h"

namespace shengxia::audio {
namespace {

// Views the bytes as chars without copying, so the string_view prefix tests apply; the view lives
// only as long as the span's bytes.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string Size(std::span<const std::uint8_t> bytes) {
  return "（" + std::to_string(bytes.size()) + " 字节）";
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return AsText(bytes).starts_with(prefix);
}

// The two-byte gzip magic number; fewer than two bytes are never gzip.
bool IsGzip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// RF64 is accepted beside RIFF. The size test comes before substr, which would throw on fewer than
// 8 bytes.
bool IsRiffWave(std::span<const std::uint8_t> bytes) {
  return (StartsWith(bytes, "RIFF") || StartsWith(bytes, "RF64")) && bytes.size() >= 12 &&
         AsText(bytes).substr(8, 4) == "WAVE";
}

// The text without a byte-order mark and leading white space.
std::string_view TextStart(std::span<const std::uint8_t> bytes) {
  std::string_view text = AsText(bytes);
  // A UTF-8 byte-order mark is dropped before the white-space scan; all-white-space bytes give an
  // empty view, on which every prefix test below fails.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool LooksLikeMarkup(std::span<const std::uint8_t> bytes) {
  return TextStart(bytes).starts_with('<');
}

bool IsHtml(std::span<const std::uint8_t> bytes) {
  // Only the first 1024 bytes after leading white space are searched, so a doctype or html tag
  // further in makes the bytes XML or HTML text rather than a web page.
  const std::string head = platform::ToLowerAscii(TextStart(bytes).substr(0, 1024));
  return head.find("<!doctype html") != std::string::npos ||
         head.find("<html") != std::string::npos;
}

bool LooksLikeJson(std::span<const std::uint8_t> bytes) {
  const std::string_view start = TextStart(bytes);
  return start.starts_with('{') || start.starts_with('[');
}

// An ID3 tag alone counts as MP3; otherwise the first two bytes must carry the eleven set sync
// bits, and the frame walk must find at least one audio frame.
bool IsMp3File(std::span<const std::uint8_t> bytes) {
  return StartsWith(bytes, "ID3") || (bytes.size() >= 2 && bytes[0] == 0xFF &&
                                      (bytes[1] & 0xE0) == 0xE0 && WalkMp3(bytes).audio_frames > 0);
}

// For descriptions that are not readable text, so callers do not quote the bytes.
NotAudio Said(std::string what) { return NotAudio{.what = std::move(what), .readable_text = false}; }

// What `bytes` are, in a few words, when they are not the audio asked for.
NotAudio Describe(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Said("没有任何内容（0 字节）");
  // Binary signatures are tested before the text checks, so audio bytes that happen to display as
  // text are still named as audio, and markup is tested before plain text.
  if (IsGzip(bytes)) return Said("gzip 压缩数据" + Size(bytes));
  if (IsRiffWave(bytes)) return Said("WAV 音频" + Size(bytes));
  if (IsMp3File(bytes)) return Said("MP3 音频" + Size(bytes));
  if (LooksLikeMarkup(bytes)) {
    return Said((IsHtml(bytes) ? "一个 HTML 网页" : "一段 XML 或 HTML 文本") + Size(bytes));
  }
  // The only case that sets readable_text. For example, 56 displayable bytes starting with "{"
  // give "JSON 文本（56 字节）".
  if (platform::IsDisplayableText(bytes)) {
    return NotAudio{.what = (LooksLikeJson(bytes) ? "JSON 文本" : "一段文字") + Size(bytes),
                    .readable_text = true};
  }
  return Said("无法识别的数据" + Size(bytes));
}

// The block size a WAV of plain samples must have.
bool BlockAlignFits(const WavSampleFormat& format) {
  switch (format.tag) {
    case kWavFormatPcm:
    case kWavFormatFloat:
    case kWavFormatALaw:
    case kWavFormatMuLaw:
      // Each block holds one sample per channel, rounded up to whole bytes: 2 channels of 24 bits
      // need 2 * 3 = 6 bytes, and 12-bit mono needs 2.
      return format.block_align == format.channels * ((format.bits + 7u) / 8u);
    default:
      // Other encodings pack samples differently, so their block size is not checked.
      return true;
  }
}

std::optional<NotAudio> WavProblem(std::span<const std::uint8_t> bytes) {
  // Bytes that are not a RIFF/WAVE file at all are described by what they are instead.
  if (!IsRiffWave(bytes)) return Describe(bytes);
  const std::optional<WavAudio> wav = ReadWav(bytes);
  if (!wav) return Said("损坏的 WAV 文件（文件头无法读取）" + Size(bytes));
  if (!BlockAlignFits(wav->format)) {
    std::string what = "WAV 文件头中的块大小（";
    what.append(std::to_string(wav->format.block_align)).append(" 字节）与声道数（");
    what.append(std::to_string(wav->format.channels)).append("）和采样位数（");
    what.append(std::to_string(wav->format.bits)).append("）不符");
    return Said(std::move(what));
  }
  // A header that reads but has an empty data chunk holds no samples.
  if (wav->data.empty()) return Said("只有 WAV 文件头，没有任何采样" + Size(bytes));
  return std::nullopt;
}

std::optional<NotAudio> Mp3Problem(std::span<const std::uint8_t> bytes) {
  // MP3 may start without a signature, so bytes recognisable as another kind are described first;
  // an ID3 start is left to the walk below.
  if (bytes.empty() || IsGzip(bytes) || IsRiffWave(bytes) || LooksLikeMarkup(bytes) ||
      platform::IsDisplayableText(bytes)) {
    return Describe(bytes);
  }
  const Mp3Walk walk = WalkMp3(bytes);
  if (walk.audio_frames > 0) return std::nullopt;
  // The walk found only a header frame, with no audio frame after it.
  if (walk.header_frame) return Said("只有 MP3 信息帧，没有任何音频帧" + Size(bytes));
  return Describe(bytes);
}

std::optional<NotAudio> PcmProblem(std::span<const std::uint8_t> bytes) {
  // Raw PCM has no header, so it is accepted unless it looks like something else; a bare ID3 start
  // is refused here even when no frames follow it.
  if (bytes.empty() || IsGzip(bytes) || IsRiffWave(bytes) || StartsWith(bytes, "ID3") ||
      LooksLikeMarkup(bytes) || platform::IsDisplayableText(bytes)) {
    return Describe(bytes);
  }
  // 16-bit samples come in pairs of bytes, so 1001 bytes cannot be whole samples. Two bytes pass,
  // since empty input was already refused.
  if (bytes.size() % 2 != 0) {
    return Said("长度为奇数的数据" + Size(bytes) + "，不是完整的 16 位采样");
  }
  return std::nullopt;
}

}  // namespace

// The final nullopt is reached only for a value outside the enumeration.
std::optional<NotAudio> FindNotAudio(AudioFormat format, std::span<const std::uint8_t> bytes) {
  switch (format) {
    case AudioFormat::kWav:
      return WavProblem(bytes);
    case AudioFormat::kMp3:
      return Mp3Problem(bytes);
    case AudioFormat::kPcm:
      return PcmProblem(bytes);
  }
  return std::nullopt;
}

}  // namespace shengxia::audio
