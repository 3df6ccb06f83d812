/*
 * Tests AudioJoiner, which appends numbered pieces of WAV, MP3 or raw PCM into an AtomicFile and
 * completes the result in Finish, together with the readers these tests use: AudioFormatNamed,
 * ReadMp3FrameHeader, WalkMp3, ReadWav and AudioSeconds. Fixture builders assemble RIFF chunks,
 * plain and extensible format chunks, MPEG frames of known size and ID3v2, ID3v1 and APE tags byte
 * by byte, so each joined file can be compared with one known exactly. The Join helper runs the
 * whole path in order: create the temporary file, Append each piece, Finish, Commit, read back.
 * Refusals are checked by their sentence and by the file size staying unchanged.
 */
#include "audio/audio_join.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_duration.h"
#include "audio/mp3_frames.h"
#include "audio/wav_header.h"
#include "platform/files/atomic_file.h"
#include "platform/files/whole_file.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::audio {
namespace {

using platform::AtomicFile;
using platform::Bytes;
using testing::ScopedTempDir;

// ---- Byte building --------------------------------------------------------

void Put16(Bytes& out, std::uint16_t value) {
  // Low byte first, the little-endian order of every RIFF field.
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
  // Four bytes, low to high, matching Put16's order.
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> slices) {
  Bytes all;
  for (const Bytes& slice : slices) all.insert(all.end(), slice.begin(), slice.end());
  return all;
}

// Reads a little-endian 32-bit value at `at`; the top byte is cast before the shift by 24 so a
// byte of 0x80 or more is not shifted into an int's sign bit. Callers check that the file has at
// least 44 bytes before reading offsets 4 and 40.
std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// `count` bytes that never hold 0xFF, so that no MPEG sync pattern appears
// by chance; `seed` tells pieces and frames apart.
Bytes Filler(std::size_t count, std::uint8_t seed) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<std::uint8_t>((seed * 31 + i * 7) % 0xF0);
  return bytes;
}

// ---- WAV fixtures ---------------------------------------------------------

struct PcmFormat {
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t bits;
  // Bytes per sample frame: kStereo16k gives 2 * 2 = 4, so its byte rate is 64000, the divisor for
  // the WAV durations below.
  std::uint16_t block() const { return static_cast<std::uint16_t>(channels * (bits / 8)); }
};

constexpr PcmFormat kMono16k{1, 16000, 16};
constexpr PcmFormat kStereo16k{2, 16000, 16};

// A chunk with its declared size (the body's unless given) and, for an odd
// body, the pad byte.
Bytes Chunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> declared = {}) {
  Bytes chunk = Text(id);
  Put32(chunk, declared.value_or(static_cast<std::uint32_t>(body.size())));
  chunk.insert(chunk.end(), body.begin(), body.end());
  // A given size suppresses the pad even for an odd body, letting tests write sizes that disagree
  // with the bytes that follow.
  if (body.size() % 2 == 1 && !declared) chunk.push_back(0);
  return chunk;
}

// The 16-byte format body: tag, channels, rate, byte rate, block align and bits; the byte rate is
// always derived from rate and block, so only a test that overwrites it can make it wrong.
Bytes FormatBody(PcmFormat format, std::uint16_t tag = 1) {
  Bytes body;
  Put16(body, tag);
  Put16(body, format.channels);
  Put32(body, format.rate);
  Put32(body, format.rate * format.block());
  Put16(body, format.block());
  Put16(body, format.bits);
  return body;
}

Bytes FormatChunk(PcmFormat format, std::uint16_t tag = 1) {
  return Chunk("fmt ", FormatBody(format, tag));
}

// The 40-byte extensible format chunk whose subformat GUID starts with
// `subformat`.
Bytes ExtensibleFormatChunk(PcmFormat format, std::uint16_t subformat) {
  // 16 bytes from FormatBody, then 22 bytes of extension, whose size field counts what follows it,
  // and the chunk body comes to 40.
  Bytes body = FormatBody(format, 0xFFFE);
  Put16(body, 22);           // extension size
  Put16(body, format.bits);  // valid bits
  Put32(body, format.channels == 1 ? 0x4 : 0x3);
  Put16(body, subformat);
  // The 14 bytes of the subformat GUID after its first two.
  for (const std::uint8_t b :
       {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
    body.push_back(b);
  }
  return Chunk("fmt ", body);
}

// The RIFF size defaults to 4 for "WAVE" plus every chunk; a given value overrides it for streamed
// or wrong sizes.
Bytes Riff(std::initializer_list<Bytes> chunks, std::optional<std::uint32_t> declared = {}) {
  const Bytes inside = Concat(chunks);
  Bytes riff = Text("RIFF");
  Put32(riff, declared.value_or(static_cast<std::uint32_t>(4 + inside.size())));
  PutText(riff, "WAVE");
  riff.insert(riff.end(), inside.begin(), inside.end());
  return riff;
}

// Format chunk then data chunk: 12 + 24 + 8 = 44 header bytes, the layout the joined WAV files are
// compared against.
Bytes CanonicalWav(PcmFormat format, const Bytes& data) {
  return Riff({FormatChunk(format), Chunk("data", data)});
}

// ---- MP3 fixtures ---------------------------------------------------------

struct FrameKind {
  std::array<std::uint8_t, 4> header;
  // Total frame length including the 4 header bytes; Frame fills the other bytes - 4 with payload.
  std::size_t bytes;  // the whole frame
  int samples;
  int rate;
};

// Lengths, sample counts and rates are stated, not computed, so the tests check the readers
// against fixed values.
constexpr FrameKind kMpeg1Stereo{{0xFF, 0xFB, 0x90, 0x00}, 417, 1152, 44100};  // 128 kbps
constexpr FrameKind kMpeg1StereoPadded{{0xFF, 0xFB, 0x92, 0x00}, 418, 1152, 44100};
constexpr FrameKind kMpeg1StereoCrc{{0xFF, 0xFA, 0x90, 0x00}, 417, 1152, 44100};
constexpr FrameKind kMpeg1Mono{{0xFF, 0xFB, 0x90, 0xC0}, 417, 1152, 44100};
constexpr FrameKind kMpeg2Stereo{{0xFF, 0xF3, 0x80, 0x00}, 208, 576, 22050};  // 64 kbps
constexpr FrameKind kMpeg2Mono{{0xFF, 0xF3, 0x80, 0xC0}, 208, 576, 22050};
constexpr FrameKind kMpeg2Mono24k{{0xFF, 0xF3, 0x84, 0xC0}, 192, 576, 24000};
constexpr FrameKind kMpeg2Mono16k{{0xFF, 0xF3, 0x88, 0xC0}, 288, 576, 16000};
constexpr FrameKind kMpeg25Mono8k{{0xFF, 0xE3, 0x28, 0xC0}, 144, 576, 8000};  // 16 kbps

Bytes Frame(const FrameKind& kind, std::uint8_t seed) {
  Bytes frame(kind.header.begin(), kind.header.end());
  // Filler holds no 0xFF byte, so no sync pattern appears inside a payload.
  const Bytes payload = Filler(kind.bytes - 4, seed);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// A frame with `tag` ("Xing", "Info", "VBRI") at `offset` from its start.
Bytes TaggedFrame(const FrameKind& kind, std::size_t offset, std::string_view tag) {
  Bytes frame = Frame(kind, 99);
  // The offset counts from the frame's first header byte; the tag overwrites payload, so the frame
  // keeps its length.
  std::copy(tag.begin(), tag.end(), frame.begin() + static_cast<std::ptrdiff_t>(offset));
  return frame;
}

// An ID3v2.4 tag holding `body` (its size stored seven bits a byte), with
// the footer that repeats the header when asked.
Bytes Id3v2(const Bytes& body, bool footer) {
  // Builds the 10-byte header or footer: magic, version 4, a flags byte that changes only when a
  // footer follows, and the four size bytes.
  const auto header = [&](std::string_view magic) {
    Bytes bytes = Text(magic);
    bytes.push_back(4);
    bytes.push_back(0);
    bytes.push_back(footer ? 0x10 : 0x00);
    for (int shift = 21; shift >= 0; shift -= 7) {
      // The body size in four 7-bit groups, high first: the 900-byte body below gives 0, 0, 7, 4,
      // since 7 * 128 + 4 = 900.
      bytes.push_back(static_cast<std::uint8_t>((body.size() >> shift) & 0x7F));
    }
    return bytes;
  };
  // The footer carries the reversed magic "3DI" and otherwise the same fields as the header.
  return footer ? Concat({header("ID3"), body, header("3DI")}) : Concat({header("ID3"), body});
}

Bytes Id3v1() {
  Bytes tag = Text("TAG");
  PutText(tag, "A title that is thirty bytes!!");
  // Fixed at 128 bytes, the rest padded with 'x'.
  tag.resize(128, 'x');
  return tag;
}

// An APE tag with header, one item and footer.
Bytes ApeTag() {
  Bytes item;
  Put32(item, 5);
  Put32(item, 0);
  // Key "Title", a NUL, then the 5-byte value "hello": 8 + 11 = 19 item bytes.
  PutText(item, std::string_view("Title\0hello", 11));
  const auto frame = [&](std::uint32_t flags) {
    Bytes bytes = Text("APETAGEX");
    Put32(bytes, 2000);
    // The size counts the item and one 32-byte frame, 19 + 32 = 51; header and footer are alike
    // but for the flags.
    Put32(bytes, static_cast<std::uint32_t>(item.size() + 32));
    Put32(bytes, 1);
    Put32(bytes, flags);
    // Eight zero bytes bring each frame to 32 bytes: 8 + 4 * 4 + 8.
    bytes.resize(bytes.size() + 8, 0);
    return bytes;
  };
  return Concat({frame(0xA0000000), item, frame(0x80000000)});
}

// ---- Joining --------------------------------------------------------------

// The sentence of a failed call, nullopt for one that succeeded.
template <typename T>
std::optional<std::string> FailureOf(const platform::Result<T>& result) {
  // A success gives nullopt, so an EXPECT_EQ against an expected sentence shows the actual message
  // when they differ.
  if (result) return std::nullopt;
  return result.failure().message;
}

// The file that joining `pieces` (numbered from 1) gives, or nullopt after
// reporting the failure.
std::optional<Bytes> Join(AudioFormat format, const std::vector<Bytes>& pieces) {
  // Each step that fails adds a gtest failure and returns nullopt, so callers can ASSERT_TRUE on
  // the result.
  ScopedTempDir temp;
  std::optional<AtomicFile> file = AtomicFile::Create(temp.path());
  if (!file) {
    ADD_FAILURE() << "no temporary file";
    return std::nullopt;
  }
  // The PCM rate 16000 is passed for every format. Pieces are numbered from 1, the numbers the
  // failure sentences use.
  AudioJoiner joiner(format, 16000, *file);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (const auto appended = joiner.Append(i + 1, pieces[i]); !appended) {
      ADD_FAILURE() << "piece " << i + 1 << ": " << appended.failure().message;
      return std::nullopt;
    }
  }
  if (const platform::Outcome finished = joiner.Finish(); !finished) {
    ADD_FAILURE() << "finish: " << finished.failure().message;
    return std::nullopt;
  }
  // The temporary file only becomes "joined" after Finish succeeds; reading the committed path
  // tests what a caller would find.
  if (!file->Commit(temp.path() / "joined")) {
    ADD_FAILURE() << "commit";
    return std::nullopt;
  }
  return platform::ReadWholeFile(temp.path() / "joined");
}

// Only exact lowercase names match: no case folding, trimming or prefix matching.
TEST(AudioFormatNamed, KnowsTheThreeRequestNames) {
  const struct {
    std::string_view name;
    std::optional<AudioFormat> format;
  } cases[] = {
      {"wav", AudioFormat::kWav}, {"mp3", AudioFormat::kMp3}, {"pcm", AudioFormat::kPcm},
      {"WAV", std::nullopt},      {"", std::nullopt},         {"mp4", std::nullopt},
      {"wav ", std::nullopt},     {"wa", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AudioFormatNamed(c.name), c.format) << c.name;
  }
}

// Every piece is stereo at 16000 Hz, so each contributes its whole 4-byte blocks at 64000 bytes a
// second. The streamed piece's 43 bytes give 40; a data size of 1000 past the end gives the 16
// that are there; 42 declared bytes followed by a chunk give 40; zero sizes give the 20 bytes up
// to the end; data before the format chunk is still taken.
TEST(WavJoin, PiecesOfEveryLayoutShareOneCanonicalHeader) {
  const struct {
    const char* layout;
    Bytes piece;
    Bytes data;  // what the piece contributes
  } pieces[] = {
      {"canonical", CanonicalWav(kStereo16k, Filler(40, 1)), Filler(40, 1)},
      {"odd LIST before fmt, LIST before data, a chunk after",
       Riff({Chunk("LIST", Filler(5, 20)), FormatChunk(kStereo16k), Chunk("LIST", Filler(9, 21)),
             Chunk("data", Filler(24, 2)), Chunk("id3 ", Filler(7, 22))}),
       Filler(24, 2)},
      {"streamed, 0xFFFFFFFF sizes, a partial block at the end",
       Riff({FormatChunk(kStereo16k), Chunk("data", Filler(43, 3), 0xFFFFFFFF)}, 0xFFFFFFFF),
       Filler(40, 3)},
      {"streamed, zero sizes", Riff({FormatChunk(kStereo16k), Chunk("data", Filler(20, 4), 0)}, 0),
       Filler(20, 4)},
      {"data size past the end",
       Riff({FormatChunk(kStereo16k), Chunk("data", Filler(16, 5), 1000)}), Filler(16, 5)},
      {"data size not whole blocks, then a chunk",
       Riff({FormatChunk(kStereo16k), Chunk("data", Filler(42, 6)), Chunk("LIST", Filler(4, 23))}),
       Filler(40, 6)},
      {"extensible PCM", Riff({ExtensibleFormatChunk(kStereo16k, 1), Chunk("data", Filler(8, 7))}),
       Filler(8, 7)},
      {"18-byte format chunk and a fact chunk",
       Riff({Chunk("fmt ", Concat({FormatBody(kStereo16k), Bytes{0, 0}})),
             Chunk("fact", Filler(4, 24)), Chunk("data", Filler(12, 8))}),
       Filler(12, 8)},
      {"data before fmt", Riff({Chunk("data", Filler(4, 9)), FormatChunk(kStereo16k)}),
       Filler(4, 9)},
  };
  std::vector<Bytes> inputs;
  Bytes data;
  for (const auto& piece : pieces) {
    inputs.push_back(piece.piece);
    data.insert(data.end(), piece.data.begin(), piece.data.end());
    // The rate argument 0 is not needed for WAV, whose header holds its own rate.
    EXPECT_EQ(AudioSeconds(AudioFormat::kWav, piece.piece, 0),
              static_cast<double>(piece.data.size()) / 64000)
        << piece.layout;
  }
  const std::optional<Bytes> joined = Join(AudioFormat::kWav, inputs);
  ASSERT_TRUE(joined);
  ASSERT_GE(joined->size(), 44u);
  // The RIFF size is the file size minus the 8 bytes of "RIFF" and the size field; offset 40 is
  // the data size in the 44-byte canonical header.
  EXPECT_EQ(Get32(*joined, 4), joined->size() - 8) << "RIFF size";
  EXPECT_EQ(Get32(*joined, 40), data.size()) << "data size";
  // One canonical header, every piece's data in order.
  EXPECT_EQ(*joined, CanonicalWav(kStereo16k, data));
  EXPECT_EQ(AudioSeconds(AudioFormat::kWav, *joined, 0), static_cast<double>(data.size()) / 64000);
}

TEST(WavJoin, OddSizedDataEndsWithAPadByte) {
  constexpr PcmFormat kMono8Bit{1, 8000, 8};
  const std::optional<Bytes> joined =
      Join(AudioFormat::kWav,
           {CanonicalWav(kMono8Bit, Filler(3, 1)), CanonicalWav(kMono8Bit, Filler(4, 2))});
  ASSERT_TRUE(joined);
  // 3 + 4 = 7 mono 8-bit data bytes; being odd, they are followed by one pad byte, so the file is
  // 52 bytes with a RIFF size of 44.
  ASSERT_EQ(joined->size(), 44u + 7 + 1);
  EXPECT_EQ(Get32(*joined, 4), joined->size() - 8);
  EXPECT_EQ(Get32(*joined, 40), 7u);
  EXPECT_EQ(*joined, CanonicalWav(kMono8Bit, Concat({Filler(3, 1), Filler(4, 2)})));
  EXPECT_EQ(AudioSeconds(AudioFormat::kWav, *joined, 0), 7.0 / 8000);
}

TEST(WavJoin, RefusesAPieceItCannotJoinNamingIt) {
  Bytes fmt_too_short = Riff({Chunk("fmt ", Filler(14, 1)), Chunk("data", Filler(4, 1))});
  // Zero channels make the block size 0 as well.
  Bytes no_channels = CanonicalWav({0, 16000, 16}, Filler(4, 1));
  Bytes cut_in_fmt = CanonicalWav(kMono16k, {});
  // Cuts the file at 30 bytes, inside the format chunk that runs from byte 12 to byte 36.
  cut_in_fmt.resize(30);
  const struct {
    // The first piece fixes the format, so a mismatch is reported against piece 1's mono 16000 Hz
    // 16-bit format.
    std::size_t number;  // the pieces before it are good ones
    Bytes piece;
    std::string sentence;
  } cases[] = {
      {3, CanonicalWav({1, 8000, 16}, Filler(4, 1)),
       "第 3 段的音频格式与第 1 段不同（单声道 8000 Hz 16 位，第 1 段为 单声道 16000 Hz 16 位）"},
      {2, CanonicalWav(kStereo16k, Filler(4, 1)),
       "第 2 段的音频格式与第 1 段不同（立体声 16000 Hz 16 位，第 1 段为 单声道 16000 Hz 16 位）"},
      {4, CanonicalWav({1, 16000, 8}, Filler(4, 1)),
       "第 4 段的音频格式与第 1 段不同（单声道 16000 Hz 8 位，第 1 段为 单声道 16000 Hz 16 位）"},
      {2, CanonicalWav({6, 16000, 16}, Filler(12, 1)),
       "第 2 段的音频格式与第 1 段不同（6 声道 16000 Hz 16 位，第 1 段为 单声道 16000 Hz 16 位）"},
      {2, Riff({FormatChunk({1, 16000, 32}, 3), Chunk("data", Filler(8, 1))}),
       "第 2 段的 WAV 音频不是 PCM 编码，无法拼接"},
      {2, Riff({ExtensibleFormatChunk({1, 16000, 32}, 3), Chunk("data", Filler(8, 1))}),
       "第 2 段的 WAV 音频不是 PCM 编码，无法拼接"},
      {5, Concat({Frame(kMpeg1Stereo, 1), Frame(kMpeg1Stereo, 2)}), "第 5 段不是有效的 WAV 音频"},
      {2, {}, "第 2 段不是有效的 WAV 音频"},
      {2, Riff({FormatChunk(kMono16k)}), "第 2 段不是有效的 WAV 音频"},
      {2, Riff({Chunk("data", Filler(4, 1))}), "第 2 段不是有效的 WAV 音频"},
      {2,
       Riff(
           {Chunk("LIST", Filler(4, 1), 5000), FormatChunk(kMono16k), Chunk("data", Filler(4, 1))}),
       "第 2 段不是有效的 WAV 音频"},
      {2, cut_in_fmt, "第 2 段不是有效的 WAV 音频"},
      {2, fmt_too_short, "第 2 段不是有效的 WAV 音频"},
      {2, no_channels, "第 2 段不是有效的 WAV 音频"},
      {2, Concat({Text("RIFF"), Bytes(4, 0), Text("AVI "), FormatChunk(kMono16k)}),
       "第 2 段不是有效的 WAV 音频"},
  };
  // A fresh joiner per case, so an earlier refusal cannot affect the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    ScopedTempDir temp;
    std::optional<AtomicFile> file = AtomicFile::Create(temp.path());
    ASSERT_TRUE(file);
    AudioJoiner joiner(AudioFormat::kWav, 16000, *file);
    for (std::size_t number = 1; number < c.number; ++number) {
      // Pieces 1 to number - 1 are good mono pieces, leaving the refused one at the number its
      // sentence names.
      ASSERT_EQ(FailureOf(joiner.Append(number, CanonicalWav(kMono16k, Filler(6, 1)))), std::nullopt);
    }
    // Taken after the good pieces, so any byte of the refused piece would change it.
    const std::uint64_t size = file->size();
    EXPECT_EQ(FailureOf(joiner.Append(c.number, c.piece)), c.sentence);
    EXPECT_EQ(file->size(), size) << "nothing of a refused piece is written";
  }
}

// With no piece, WAV has no format to write a header from and fails; MP3 and PCM finish empty. The
// file stays empty in every case.
TEST(AudioJoin, FinishWithoutPiecesFailsOnlyForWav) {
  for (const AudioFormat format : {AudioFormat::kWav, AudioFormat::kMp3, AudioFormat::kPcm}) {
    ScopedTempDir temp;
    std::optional<AtomicFile> file = AtomicFile::Create(temp.path());
    ASSERT_TRUE(file);
    AudioJoiner joiner(format, 16000, *file);
    const std::optional<std::string> expected =
        format == AudioFormat::kWav ? std::optional<std::string>("没有可写入的 WAV 音频")
                                    : std::nullopt;
    EXPECT_EQ(FailureOf(joiner.Finish()), expected);
    EXPECT_EQ(file->size(), 0u);
  }
}

TEST(AudioJoin, AFailedWriteIsReported) {
  const struct {
    AudioFormat format;
    Bytes piece;
    bool fail_in_finish;
  } cases[] = {
      {AudioFormat::kWav, CanonicalWav(kMono16k, Filler(6, 1)), false},
      {AudioFormat::kWav, CanonicalWav(kMono16k, Filler(6, 1)), true},
      {AudioFormat::kMp3, Frame(kMpeg1Stereo, 1), false},
      {AudioFormat::kPcm, Filler(6, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    ScopedTempDir temp;
    std::optional<AtomicFile> file = AtomicFile::Create(temp.path());
    ASSERT_TRUE(file);
    AudioJoiner joiner(c.format, 16000, *file);
    // In the WAV case that fails in Finish, the append succeeds before the file is discarded, so
    // the failure comes from writing done in Finish itself.
    if (c.fail_in_finish) {
      ASSERT_EQ(FailureOf(joiner.Append(1, c.piece)), std::nullopt);
      file->Discard();  // every later write fails
      EXPECT_EQ(FailureOf(joiner.Finish()), "写入音频文件失败");
    } else {
      file->Discard();
      EXPECT_EQ(FailureOf(joiner.Append(1, c.piece)), "写入音频文件失败");
    }
  }
}

// PCM pieces pass through unchanged: an empty piece adds nothing and a piece reading "RIFF" is not
// parsed as WAV.
TEST(PcmJoin, KeepsTheBytesAsTheyAre) {
  const std::optional<Bytes> joined =
      Join(AudioFormat::kPcm, {Filler(5, 1), {}, Text("RIFF"), Filler(3, 2)});
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, Concat({Filler(5, 1), Text("RIFF"), Filler(3, 2)}));
}

// ---- MP3 ------------------------------------------------------------------

TEST(Mp3FrameHeader, SizesAndSamplesFollowVersionLayerRateAndPadding) {
  const struct {
    std::array<std::uint8_t, 4> header;
    std::size_t bytes;
    int samples;
    int rate;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x00}, 417, 1152, 44100},  // MPEG-1 III 128 kbps
      {{0xFF, 0xFB, 0x92, 0x00}, 418, 1152, 44100},  // padded
      {{0xFF, 0xFB, 0x94, 0x00}, 384, 1152, 48000},  {{0xFF, 0xFB, 0x98, 0x00}, 576, 1152, 32000},
      {{0xFF, 0xFB, 0xE0, 0x00}, 1044, 1152, 44100},  // 320 kbps
      {{0xFF, 0xFB, 0x10, 0xC0}, 104, 1152, 44100},   // 32 kbps mono
      {{0xFF, 0xFA, 0x50, 0x00}, 208, 1152, 44100},   // 64 kbps, checksum
      {{0xFF, 0xF3, 0x80, 0xC0}, 208, 576, 22050},    // MPEG-2 III 64 kbps
      {{0xFF, 0xF3, 0x84, 0xC0}, 192, 576, 24000},   {{0xFF, 0xF3, 0x88, 0xC0}, 288, 576, 16000},
      {{0xFF, 0xF3, 0x8A, 0xC0}, 289, 576, 16000},  // padded
      {{0xFF, 0xF3, 0x10, 0x00}, 26, 576, 22050},   // 8 kbps
      {{0xFF, 0xF3, 0xE4, 0x00}, 480, 576, 24000},  // 160 kbps
      {{0xFF, 0xE3, 0x28, 0xC0}, 144, 576, 8000},   // MPEG-2.5 III 16 kbps
      {{0xFF, 0xE3, 0x48, 0xC0}, 288, 576, 8000},   // 32 kbps
      {{0xFF, 0xE3, 0x20, 0xC0}, 104, 576, 11025},   {{0xFF, 0xE3, 0x24, 0xC0}, 96, 576, 12000},
      {{0xFF, 0xFD, 0x80, 0x00}, 417, 1152, 44100},  // MPEG-1 II 128 kbps
      {{0xFF, 0xF5, 0x80, 0x00}, 417, 1152, 22050},  // MPEG-2 II 64 kbps
      {{0xFF, 0xFF, 0x40, 0x00}, 136, 384, 44100},   // MPEG-1 I 128 kbps
      {{0xFF, 0xFF, 0x42, 0x00}, 140, 384, 44100},   // padded by one 4-byte slot
      {{0xFF, 0xF7, 0x80, 0x00}, 276, 384, 22050},   // MPEG-2 I 128 kbps
  };
  // Each header is read alone, so a frame length, sample count and rate come only from its four
  // bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.header));
    const std::optional<Mp3FrameHeader> header = ReadMp3FrameHeader(c.header);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame_bytes, c.bytes);
    EXPECT_EQ(header->samples, c.samples);
    EXPECT_EQ(header->sample_rate, c.rate);
  }
}

TEST(Mp3FrameHeader, RefusesWhatIsNoHeader) {
  // None of these is accepted as a header, including a three-byte input one byte short of a full
  // header.
  const std::vector<Bytes> cases = {
      {0xFF, 0xFB, 0xF0, 0x00},                      // bitrate index 15
      {0xFF, 0xFB, 0x00, 0x00},                      // free format: no size to go by
      {0xFF, 0xFB, 0x9C, 0x00},                      // reserved sample rate
      {0xFF, 0xEB, 0x90, 0x00},                      // reserved version
      {0xFF, 0xF9, 0x90, 0x00},                      // reserved layer
      {0xFF, 0xFB, 0x90, 0x02},                      // reserved emphasis
      {0xFE, 0xFB, 0x90, 0x00},                      // no sync
      {0xFF, 0x1B, 0x90, 0x00}, {0xFF, 0xFB, 0x90},  // cut short
  };
  for (const Bytes& bytes : cases) {
    EXPECT_EQ(ReadMp3FrameHeader(bytes), std::nullopt) << ::testing::PrintToString(bytes);
  }
}

TEST(Mp3Join, KeepsOnlyTheAudioFramesOfEveryPiece) {
  const Bytes a1 = Frame(kMpeg1Stereo, 1), a2 = Frame(kMpeg1Stereo, 2),
              a3 = Frame(kMpeg1StereoPadded, 3);
  const Bytes b1 = Frame(kMpeg1Stereo, 4), b2 = Frame(kMpeg1Stereo, 5);
  const Bytes c1 = Frame(kMpeg1Stereo, 6), c2 = Frame(kMpeg1StereoPadded, 7);
  // The first tag's body holds frames of its own (a cover picture could):
  // misreading its size as a plain number would land past the audio's start.
  const Bytes tag_body = Concat({Frame(kMpeg1Stereo, 50), Frame(kMpeg1Stereo, 51), Filler(66, 52)});
  // 2 * 417 + 66 = 900, the body size whose seven-bit encoding is shown at Id3v2.
  ASSERT_EQ(tag_body.size(), 900u);
  // Junk holding a sync pattern whose frame no second header follows.
  const Bytes junk = Concat({Text("junk"), Bytes{0xFF, 0xFB, 0x90, 0x00}, Text("more junk")});
  const struct {
    Bytes piece;
    std::size_t audio_frames;
    std::size_t skipped;
  } pieces[] = {
      {Concat({Id3v2(tag_body, false), TaggedFrame(kMpeg1Stereo, 36, "Info"), a1, a2, junk, a3,
               Id3v1()}),
       3, junk.size()},
      {Concat({Id3v2(Filler(30, 53), true), TaggedFrame(kMpeg1Stereo, 36, "VBRI"), b1, b2, ApeTag(),
               Id3v1()}),
       2, 0},
      {Concat({c1, c2}), 2, 0},
  };
  std::vector<Bytes> inputs;
  for (const auto& piece : pieces) {
    const Mp3Walk walk = WalkMp3(piece.piece);
    EXPECT_EQ(walk.audio_frames, piece.audio_frames);
    EXPECT_EQ(walk.skipped_bytes, piece.skipped) << "tags are not junk";
    // Every audio frame here holds 1152 samples at 44100 Hz, and tags and header frames add no
    // time.
    EXPECT_EQ(AudioSeconds(AudioFormat::kMp3, piece.piece, 0),
              static_cast<double>(piece.audio_frames) * 1152 / 44100);
    inputs.push_back(piece.piece);
  }

  const std::optional<Bytes> joined = Join(AudioFormat::kMp3, inputs);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, Concat({a1, a2, a3, b1, b2, c1, c2}));
  const Mp3Walk again = WalkMp3(*joined);
  EXPECT_FALSE(again.header_frame);
  EXPECT_EQ(again.audio_frames, 7u);
  EXPECT_EQ(again.skipped_bytes, 0u);
  // All seven frames lie back to back, so the audio is one range covering the whole file.
  EXPECT_EQ(again.audio, (std::vector<ByteRange>{{0, joined->size()}}));
  EXPECT_EQ(AudioSeconds(AudioFormat::kMp3, *joined, 0), 7.0 * 1152 / 44100);
}

TEST(Mp3Join, DropsAHeaderFrameOnlyWhereItsTagBelongs) {
  const struct {
    const char* name;
    FrameKind kind;
    std::size_t offset;
    std::string_view tag;
    // A tag counts only at the offset that fits the frame's version, channel mode and checksum;
    // elsewhere the frame is kept as audio. The checksum frame needs offset 38, two bytes past the
    // 36 used without one.
    bool dropped;
  } cases[] = {
      {"MPEG-1 stereo Xing", kMpeg1Stereo, 36, "Xing", true},
      {"MPEG-1 stereo Info", kMpeg1Stereo, 36, "Info", true},
      {"MPEG-1 stereo with checksum", kMpeg1StereoCrc, 38, "Xing", true},
      {"MPEG-1 mono", kMpeg1Mono, 21, "Info", true},
      {"MPEG-2 stereo", kMpeg2Stereo, 21, "Xing", true},
      {"MPEG-2 mono", kMpeg2Mono, 13, "Info", true},
      {"MPEG-2.5 mono", kMpeg25Mono8k, 13, "Info", true},
      {"VBRI, MPEG-1", kMpeg1Stereo, 36, "VBRI", true},
      {"VBRI, MPEG-2 mono", kMpeg2Mono, 36, "VBRI", true},
      {"stereo offset in a mono frame", kMpeg1Mono, 36, "Xing", false},
      {"mono offset in a stereo frame", kMpeg1Stereo, 21, "Xing", false},
      {"MPEG-1 offset in an MPEG-2 frame", kMpeg2Mono, 21, "Info", false},
      {"VBRI elsewhere", kMpeg1Stereo, 21, "VBRI", false},
      {"no checksum counted", kMpeg1StereoCrc, 36, "Xing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes first = TaggedFrame(c.kind, c.offset, c.tag);
    const Bytes audio = Frame(c.kind, 1);
    const std::optional<Bytes> joined = Join(AudioFormat::kMp3, {Concat({first, audio})});
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, c.dropped ? audio : Concat({first, audio}));
  }
}

TEST(Mp3Join, RefusesAPieceWithoutFrames) {
  Bytes cut_frame = Frame(kMpeg1Stereo, 1);
  // 300 bytes is less than the frame's 417, so the only header starts a frame the data cannot
  // hold.
  cut_frame.resize(300);
  const std::vector<Bytes> cases = {
      {},
      Text("<html>not audio</html>"),
      CanonicalWav(kMono16k, Filler(64, 1)),
      Id3v2(Filler(20, 1), false),
      Concat({Id3v2(Filler(20, 1), true), Id3v1()}),
      Bytes(kMpeg1Stereo.header.begin(), kMpeg1Stereo.header.end()),
      cut_frame,
      // A frame whose successor is of another stream (another rate).
      Concat({Frame(kMpeg1Stereo, 1), Frame(kMpeg2Mono, 2), Text("tail")}),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ScopedTempDir temp;
    std::optional<AtomicFile> file = AtomicFile::Create(temp.path());
    ASSERT_TRUE(file);
    AudioJoiner joiner(AudioFormat::kMp3, 16000, *file);
    ASSERT_EQ(FailureOf(joiner.Append(1, Frame(kMpeg1Stereo, 9))), std::nullopt);
    EXPECT_EQ(FailureOf(joiner.Append(2, cases[i])), "第 2 段不是有效的 MP3 音频");
    // Only the good first piece's 417 bytes are in the file.
    EXPECT_EQ(file->size(), kMpeg1Stereo.bytes);
    // AudioSeconds also refuses every one of these, so it agrees with the joiner about what holds
    // no frames.
    EXPECT_EQ(AudioSeconds(AudioFormat::kMp3, cases[i], 0), std::nullopt);
  }
}

TEST(Mp3Join, APieceOfOnlyAHeaderFrameAddsNothing) {
  // An Info header frame and an ID3v1 tag: accepted as MP3 but holding no audio frame, so it adds
  // no bytes and 0.0 seconds.
  const Bytes header_only = Concat({TaggedFrame(kMpeg25Mono8k, 13, "Info"), Id3v1()});
  const std::optional<Bytes> joined =
      Join(AudioFormat::kMp3, {Frame(kMpeg25Mono8k, 1), header_only, Frame(kMpeg25Mono8k, 2)});
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, Concat({Frame(kMpeg25Mono8k, 1), Frame(kMpeg25Mono8k, 2)}));
  EXPECT_EQ(AudioSeconds(AudioFormat::kMp3, header_only, 0), 0.0);
}

TEST(Mp3Walk, ACutOffLastFrameIsLeftOut) {
  Bytes piece = Concat({Frame(kMpeg2Mono16k, 1), Frame(kMpeg2Mono16k, 2), Frame(kMpeg2Mono16k, 3)});
  // Three 288-byte frames less 10 bytes: the third is left with 278 bytes, which are counted as
  // skipped, and the audio ends at 576.
  piece.resize(piece.size() - 10);
  const Mp3Walk walk = WalkMp3(piece);
  EXPECT_EQ(walk.audio, (std::vector<ByteRange>{{0, 2 * kMpeg2Mono16k.bytes}}));
  EXPECT_EQ(walk.skipped_bytes, kMpeg2Mono16k.bytes - 10);
}

// ---- Playing time ---------------------------------------------------------

TEST(AudioSeconds, ReadsEachFormat) {
  const auto frames = [](const FrameKind& kind, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
      const Bytes frame = Frame(kind, static_cast<std::uint8_t>(i));
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
  };
  Bytes wrong_byte_rate = CanonicalWav(kMono16k, Filler(3200, 1));
  // Byte rate sits at offset 28 in the canonical header, 12 + 8 + 2 + 2 + 4; with it zeroed the
  // expected 0.1 s is still 3200 bytes over 16000 samples of 2 bytes, so the time does not come
  // from that field.
  std::fill_n(wrong_byte_rate.begin() + 28, 4, 0);  // the byte rate field says 0
  const struct {
    const char* name;
    AudioFormat format;
    Bytes bytes;
    // Read only for PCM; the PCM case with rate 0 has no time at all.
    int pcm_rate;
    std::optional<double> seconds;
  } cases[] = {
      {"WAV", AudioFormat::kWav, CanonicalWav(kMono16k, Filler(32000, 1)), 0, 1.0},
      {"WAV, stereo, LIST first", AudioFormat::kWav,
       Riff(
           {Chunk("LIST", Filler(10, 1)), FormatChunk(kStereo16k), Chunk("data", Filler(6400, 2))}),
       0, 0.1},
      {"WAV, streamed, stray byte", AudioFormat::kWav,
       Riff({FormatChunk({1, 8000, 16}), Chunk("data", Filler(4001, 3), 0xFFFFFFFF)}, 0xFFFFFFFF),
       0, 0.25},
      {"WAV, byte rate field wrong", AudioFormat::kWav, wrong_byte_rate, 0, 0.1},
      {"WAV, not WAV", AudioFormat::kWav, Filler(100, 1), 16000, std::nullopt},
      {"PCM at 8000 Hz", AudioFormat::kPcm, Filler(16000, 1), 8000, 1.0},
      {"PCM at 16000 Hz, odd size", AudioFormat::kPcm, Filler(8001, 1), 16000, 0.25},
      {"PCM, empty", AudioFormat::kPcm, {}, 16000, 0.0},
      {"PCM, no rate", AudioFormat::kPcm, Filler(16, 1), 0, std::nullopt},
      {"MP3, MPEG-1 with Xing frame", AudioFormat::kMp3,
       Concat({TaggedFrame(kMpeg1Stereo, 36, "Xing"), frames(kMpeg1Stereo, 10)}), 0,
       10.0 * 1152 / 44100},
      {"MP3, MPEG-2 22050 Hz", AudioFormat::kMp3, frames(kMpeg2Mono, 4), 0, 4.0 * 576 / 22050},
      {"MP3, MPEG-2 24000 Hz", AudioFormat::kMp3, frames(kMpeg2Mono24k, 5), 0, 5.0 * 576 / 24000},
      {"MP3, MPEG-2 16000 Hz", AudioFormat::kMp3, frames(kMpeg2Mono16k, 3), 0, 3.0 * 576 / 16000},
      {"MP3, MPEG-2.5 8000 Hz", AudioFormat::kMp3,
       Concat({Id3v2(Filler(10, 1), false), frames(kMpeg25Mono8k, 25), Id3v1()}), 0,
       25.0 * 576 / 8000},
      {"MP3, not MP3", AudioFormat::kMp3, Text("{\"status\":40000001}"), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> seconds = AudioSeconds(c.format, c.bytes, c.pcm_rate);
    ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
    if (seconds) {
      // EXPECT_DOUBLE_EQ allows rounding in sums such as 10 * 1152 / 44100.
      EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
    }
  }
}

// ---- Silence and places -----------------------------------------------------

// A joiner writing into a temporary file of its own.
class Joining {
 public:
  Joining(AudioFormat format, int pcm_rate) {
    file_ = AtomicFile::Create(temp_.path());
    joiner_.emplace(format, pcm_rate, *file_);
  }
  AudioJoiner& joiner() { return *joiner_; }
  // The finished file's bytes.
  Bytes Finished() {
    EXPECT_TRUE(joiner_->Finish().ok());
    // Reads the uncommitted temporary file; a failed read gives an empty Bytes, which makes the
    // comparisons fail.
    const auto bytes = platform::ReadWholeFile(file_->temporary_path());
    return bytes.value_or(Bytes{});
  }

 private:
  ScopedTempDir temp_;
  std::optional<AtomicFile> file_;
  std::optional<AudioJoiner> joiner_;
};

// Each piece is 0.01 s at 16000 Hz mono: 160 samples, 320 bytes at 16 bits and 160 at 8 bits.
// Silence is zero for 16-bit and PCM but 0x80 for 8-bit WAV. Starts are 0.02, then 0.02 + 0.01 +
// 0.02 = 0.05, and the total is 0.06 s.
TEST(AudioJoin, SilenceIsWrittenInThePiecesFormatAndCountedInTheirPlaces) {
  struct Case {
    const char* name;
    AudioFormat format;
    Bytes piece;            // plays 0.01 s
    Bytes silence_of_0_02;  // what 0.02 s of silence is in that format
  } const cases[] = {
      {"WAV 16 bits", AudioFormat::kWav, CanonicalWav(kMono16k, Filler(320, 3)), Bytes(640, 0)},
      {"WAV 8 bits", AudioFormat::kWav, CanonicalWav({1, 16000, 8}, Filler(160, 3)),
       Bytes(320, 0x80)},
      {"PCM", AudioFormat::kPcm, Filler(320, 3), Bytes(640, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Joining joining(c.format, 16000);
    // Silence given before any piece is held until the first piece sets the format, and is still
    // written first.
    ASSERT_TRUE(joining.joiner().AppendSilence(0.02).ok()) << "before the format is known";
    const auto first = joining.joiner().Append(1, c.piece);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, (AudioSpan{.start = 0.02, .seconds = 0.01}));
    ASSERT_TRUE(joining.joiner().AppendSilence(0.02).ok());
    const auto second = joining.joiner().Append(2, c.piece);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, (AudioSpan{.start = 0.05, .seconds = 0.01}));
    EXPECT_DOUBLE_EQ(joining.joiner().seconds(), 0.06);

    const Bytes joined = joining.Finished();
    // For PCM, `wav` is never dereferenced; only the WAV branch reads its data.
    const std::optional<WavAudio> wav = ReadWav(joined);
    const Bytes samples = c.format == AudioFormat::kWav ? Bytes(wav->data.begin(), wav->data.end())
                                                        : joined;
    const std::optional<WavAudio> piece_wav = ReadWav(c.piece);
    const Bytes data = c.format == AudioFormat::kWav
                           ? Bytes(piece_wav->data.begin(), piece_wav->data.end())
                           : c.piece;
    EXPECT_EQ(samples, Concat({c.silence_of_0_02, data, c.silence_of_0_02, data}));
    EXPECT_DOUBLE_EQ(*AudioSeconds(c.format, joined, 16000), 0.06);
  }
}

TEST(AudioJoin, Mp3SilenceIsWholeSilentFramesOfTheStream) {
  Joining joining(AudioFormat::kMp3, 0);
  ASSERT_TRUE(joining.joiner().AppendSilence(0.5).ok());
  const Bytes piece = Concat({Frame(kMpeg2Mono16k, 1), Frame(kMpeg2Mono16k, 2)});
  const auto first = joining.joiner().Append(1, piece);
  ASSERT_TRUE(first.ok());
  // 0.5 s at 16000 Hz is 8000 samples: 14 frames of 576 (8064) is nearest.
  EXPECT_DOUBLE_EQ(first->start, 14 * 576 / 16000.0);
  EXPECT_DOUBLE_EQ(first->seconds, 2 * 576 / 16000.0);
  const Bytes joined = joining.Finished();
  const Mp3Walk walk = WalkMp3(joined);
  EXPECT_EQ(walk.audio_frames, 16u);
  EXPECT_EQ(walk.skipped_bytes, 0u) << "every silent frame is a whole, valid frame";
  // A silent frame: the stream's header, and nothing but zeros after it.
  const Bytes silent(joined.begin(), joined.begin() + kMpeg2Mono16k.bytes);
  EXPECT_TRUE(std::all_of(silent.begin() + 4, silent.end(), [](std::uint8_t b) { return b == 0; }));
  // The piece comes after the silent frames unchanged.
  EXPECT_EQ(Bytes(joined.end() - piece.size(), joined.end()), piece);
}

TEST(AudioJoin, RefusesAnMp3PieceOfAnotherStream) {
  Joining joining(AudioFormat::kMp3, 0);
  ASSERT_TRUE(joining.joiner().Append(1, Frame(kMpeg1Stereo, 1)).ok());
  const auto other = joining.joiner().Append(2, Frame(kMpeg2Mono, 2));
  ASSERT_FALSE(other.ok());
  // A stream mismatch is an audio failure with its own sentence, unlike the "not valid MP3"
  // refusal.
  EXPECT_EQ(other.failure().kind, platform::FailureKind::kAudio);
  EXPECT_EQ(other.failure().message, "第 2 段的 MP3 音频与第 1 段的版本、层或采样率不同，无法拼接");
}

TEST(AudioJoin, SilenceThatNoPieceFollowsIsKeptOnlyWhereItsFormatIsKnown) {
  Joining pcm(AudioFormat::kPcm, 8000);
  ASSERT_TRUE(pcm.joiner().AppendSilence(0.001).ok());
  // 0.001 s at 8000 Hz is 8 samples of 2 bytes, 16 zero bytes, written even though no piece
  // follows.
  EXPECT_EQ(pcm.Finished(), Bytes(16, 0));
  Joining mp3(AudioFormat::kMp3, 0);
  ASSERT_TRUE(mp3.joiner().AppendSilence(1.0).ok());
  // With no piece, no frame header is known to copy, so the pending MP3 silence is dropped and the
  // file stays empty.
  EXPECT_EQ(mp3.Finished(), Bytes{}) << "no piece said what the frames should be";
}

}  // namespace
}  // namespace shengxia::audio
