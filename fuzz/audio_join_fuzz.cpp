// libFuzzer entry point for joining the audio of a long text's pieces.
//
// Input layout:
//   byte 0      selector: bits 0-1 the format (0 WAV, 1 MP3, 2 PCM, 3 WAV),
//               bits 2-4 the number of pieces less one (1 to 8), bits 5-6
//               the PCM sample rate given to AudioSeconds (16000, 8000, 0,
//               -16000)
//   then        for every piece but the last, its length as two bytes,
//               little-endian (cut to what is left); then the pieces one
//               after another, the last one being everything that remains
//
// Every piece is appended, in order, to a joiner that writes into a
// temporary file, also after a piece was refused. The target knows from
// the readers which pieces the joiner must take and what it must write for
// them: WAV one canonical header and the data of the pieces in the first
// one's format, MP3 each piece's audio frames, PCM the bytes as they are.
// The finished file (finished twice: the second time changes nothing) must
// hold exactly that, a finished WAV must re-read to the pieces' data, and
// every duration must be finite and not negative.
// Broken invariants end the run with __builtin_trap().

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "audio/audio_duration.h"
#include "audio/audio_join.h"
#include "audio/mp3_frames.h"
#include "audio/wav_header.h"
#include "platform/failure.h"
#include "platform/files/atomic_file.h"
#include "platform/files/locations.h"
#include "platform/files/whole_file.h"
#include "platform/text/utf_codec.h"

namespace {

namespace fs = std::filesystem;
using shengxia::platform::AtomicFile;
using shengxia::audio::AudioFormat;
using shengxia::audio::AudioJoiner;
using shengxia::audio::AudioSeconds;
using shengxia::audio::ByteRange;
using shengxia::audio::WavAudio;
using shengxia::audio::WavSampleFormat;
using Bytes = std::vector<std::uint8_t>;

constexpr std::array<AudioFormat, 4> kFormats = {AudioFormat::kWav, AudioFormat::kMp3,
                                                 AudioFormat::kPcm, AudioFormat::kWav};
constexpr std::array<int, 4> kPcmRates = {16000, 8000, 0, -16000};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The folder the joined files are written in: made once per process under
// the temporary directory, removed when the process ends normally.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (shengxia::platform::TempDirectory() / "shengxia-join-fuzz-XXXXXX").native();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& Scratch() {
  static const ScratchFolder folder;
  Check(!folder.path().empty());
  return folder.path();
}

struct Input {
  AudioFormat format = AudioFormat::kWav;
  int pcm_rate = 0;
  std::vector<std::span<const std::uint8_t>> pieces;
};

Input ReadInput(std::span<const std::uint8_t> bytes) {
  Input input;
  const std::uint8_t selector = bytes[0];
  input.format = kFormats[selector & 3u];
  input.pcm_rate = kPcmRates[(selector >> 5) & 3u];
  const std::size_t count = ((selector >> 2) & 7u) + 1;
  bytes = bytes.subspan(1);
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::size_t length = bytes.size() >= 2 ? (bytes[0] | bytes[1] << 8) : 0;
    bytes = bytes.subspan(std::min<std::size_t>(2, bytes.size()));
    lengths.push_back(length);
  }
  for (const std::size_t length : lengths) {
    const std::size_t cut = std::min(length, bytes.size());
    input.pieces.push_back(bytes.first(cut));
    bytes = bytes.subspan(cut);
  }
  input.pieces.push_back(bytes);
  return input;
}

void Append(Bytes& to, std::span<const std::uint8_t> bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

bool SameWavFormat(const WavSampleFormat& a, const WavSampleFormat& b) {
  return a.channels == b.channels && a.sample_rate == b.sample_rate && a.bits == b.bits &&
         a.block_align == b.block_align;
}

// What the joiner must have written for the pieces it took: the sample
// data (WAV), the audio frames (MP3) or the bytes (PCM), and for WAV the
// first piece's format.
struct Expected {
  std::optional<WavSampleFormat> wav_format;
  std::optional<shengxia::audio::Mp3FrameHeader> mp3_stream;  // the first audio frame's
  Bytes body;
};

// Whether the joiner must take `piece`; what it takes is added to
// `expected`.
bool Take(AudioFormat format, std::span<const std::uint8_t> piece, Expected& expected) {
  switch (format) {
    case AudioFormat::kWav: {
      const std::optional<WavAudio> wav = shengxia::audio::ReadWav(piece);
      if (!wav || wav->format.tag != shengxia::audio::kWavFormatPcm) return false;
      if (expected.wav_format && !SameWavFormat(*expected.wav_format, wav->format)) return false;
      if (!expected.wav_format) expected.wav_format = wav->format;
      Append(expected.body, wav->data);
      return true;
    }
    case AudioFormat::kMp3: {
      const shengxia::audio::Mp3Walk walk = shengxia::audio::WalkMp3(piece);
      if (!walk.has_frames()) return false;
      if (!walk.audio.empty()) {
        // Every piece's frames belong to the stream of the first audio frame taken.
        const std::optional<shengxia::audio::Mp3FrameHeader> first =
            shengxia::audio::ReadMp3FrameHeader(piece.subspan(walk.audio.front().offset));
        Check(first.has_value());
        if (expected.mp3_stream && !expected.mp3_stream->SameStream(*first)) return false;
        if (!expected.mp3_stream) expected.mp3_stream = first;
      }
      for (const ByteRange& run : walk.audio) {
        Append(expected.body, piece.subspan(run.offset, run.size));
      }
      return true;
    }
    case AudioFormat::kPcm:
      Append(expected.body, piece);
      return true;
  }
  return false;
}

// The file the joiner must leave once finished.
Bytes ExpectedFile(AudioFormat format, const Expected& expected) {
  if (format != AudioFormat::kWav) return expected.body;
  WavSampleFormat written = *expected.wav_format;
  written.tag = shengxia::audio::kWavFormatPcm;
  const auto header = shengxia::audio::CanonicalWavHeader(written, expected.body.size());
  Bytes file(header.begin(), header.end());
  Append(file, expected.body);
  if (expected.body.size() % 2 == 1) file.push_back(0);
  return file;
}

// A refusal is about the audio, in one sentence in UTF-8 that names the
// piece.
void CheckRefusal(const shengxia::platform::Failure& failure, std::size_t number) {
  Check(failure.kind == shengxia::platform::FailureKind::kAudio);
  Check(shengxia::platform::IsValidUtf8(failure.message));
  Check(failure.message.starts_with("第 " + std::to_string(number) + " 段"));
}

void CheckSeconds(const std::optional<double>& seconds) {
  if (seconds) Check(std::isfinite(*seconds) && *seconds >= 0.0);
}

void CheckFinishedWav(const Bytes& file, const Expected& expected) {
  const std::optional<WavAudio> wav = shengxia::audio::ReadWav(file);
  Check(wav.has_value());
  Check(wav->data.size() == expected.body.size());
  Check(std::equal(wav->data.begin(), wav->data.end(), expected.body.begin()));
  Check(SameWavFormat(wav->format, *expected.wav_format));
  Check(wav->format.tag == shengxia::audio::kWavFormatPcm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Input input = ReadInput(std::span<const std::uint8_t>(data, size));

  std::optional<AtomicFile> file = AtomicFile::Create(Scratch());
  Check(file.has_value());
  Expected expected;
  bool any_taken = false;
  {
    AudioJoiner joiner(input.format, input.pcm_rate, *file);
    for (std::size_t i = 0; i < input.pieces.size(); ++i) {
      const std::span<const std::uint8_t> piece = input.pieces[i];
      CheckSeconds(AudioSeconds(input.format, piece, input.pcm_rate));
      const bool taken = Take(input.format, piece, expected);
      const shengxia::platform::Result<shengxia::audio::AudioSpan> appended =
          joiner.Append(i + 1, piece);
      Check(appended.ok() == taken);
      if (!appended) CheckRefusal(appended.failure(), i + 1);
      if (appended) Check(std::isfinite(appended->seconds) && appended->seconds >= 0.0);
      any_taken = any_taken || taken;
      // WAV: the header, written with the first piece taken, then the data.
      const std::size_t header =
          expected.wav_format ? shengxia::audio::kCanonicalWavHeaderSize : 0;
      Check(file->size() == header + expected.body.size());
    }

    const shengxia::platform::Outcome finished = joiner.Finish();
    Check(!finished.ok() == (input.format == AudioFormat::kWav && !any_taken));
    if (!finished) {
      Check(!finished.failure().message.empty() &&
            shengxia::platform::IsValidUtf8(finished.failure().message));
      file->Discard();
      return 0;
    }
    const std::uint64_t size_once = file->size();
    Check(joiner.Finish().ok());
    Check(file->size() == size_once);
  }

  const std::optional<Bytes> written = shengxia::platform::ReadWholeFile(file->temporary_path());
  file->Discard();
  Check(written.has_value());
  Check(*written == ExpectedFile(input.format, expected));
  if (input.format == AudioFormat::kWav) CheckFinishedWav(*written, expected);

  const std::optional<double> seconds = AudioSeconds(input.format, *written, input.pcm_rate);
  CheckSeconds(seconds);
  switch (input.format) {
    case AudioFormat::kWav:
      Check(seconds.has_value());
      break;
    case AudioFormat::kPcm:
      Check(seconds.has_value() == (input.pcm_rate > 0));
      break;
    case AudioFormat::kMp3:
      break;
  }
  return 0;
}
