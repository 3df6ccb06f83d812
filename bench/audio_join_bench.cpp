// Joining a long text's audio as the pieces arrive in memory: 60 WAV pieces
// of 1 MiB of samples each (a 60 MiB result), and 60 MP3 pieces of about
// 1 MiB of frames each, through AudioJoiner into an AtomicFile committed
// under its final name, against writing the same piece bytes into one file
// with plain write() calls, flushed with fsync() as the joiner's commit is,
// and without the flush. Prints the median of several rounds of each and
// the joiner against the peers as ratios (a plain program: each round is
// one whole 60 MiB file, not a repetition of a small operation).
//
//   audio_join_bench [FOLDER] [ROUNDS]
//
// FOLDER (the system's temporary directory by default) should be on the
// disk the program writes to; a memory file system makes fsync() free.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "audio/audio_join.h"
#include "platform/bytes.h"
#include "platform/files/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using shengxia::platform::AtomicFile;
using shengxia::platform::Bytes;
using shengxia::audio::AudioFormat;
using shengxia::audio::AudioJoiner;
using Clock = std::chrono::steady_clock;

constexpr int kPieces = 60;
constexpr char kJoinedName[] = "audio_join_bench-joined.out";
constexpr char kPlainName[] = "audio_join_bench-plain.out";
constexpr std::size_t kPieceDataBytes = 1 << 20;

void Put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutText(Bytes& out, const char* text) {
  out.insert(out.end(), text, text + std::char_traits<char>::length(text));
}

// A 16 kHz mono 16-bit WAV piece as the service sends it: the canonical
// header, then `kPieceDataBytes` of samples.
Bytes WavPiece(int index) {
  Bytes piece;
  PutText(piece, "RIFF");
  Put32(piece, 36 + kPieceDataBytes);
  PutText(piece, "WAVEfmt ");
  Put32(piece, 16);
  Put16(piece, 1);
  Put16(piece, 1);
  Put32(piece, 16000);
  Put32(piece, 32000);
  Put16(piece, 2);
  Put16(piece, 16);
  PutText(piece, "data");
  Put32(piece, kPieceDataBytes);
  std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(index + 1);
  for (std::size_t i = 0; i < kPieceDataBytes; ++i) {
    state = state * 1664525u + 1013904223u;
    piece.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  return piece;
}

// An MP3 piece: a Xing header frame, then 128 kbps 44.1 kHz frames up to
// about `kPieceDataBytes` (417-byte frames whose bodies never hold 0xFF).
Bytes Mp3Piece(int index) {
  constexpr std::size_t kFrameBytes = 417;
  const auto frame = [index](std::size_t number) {
    Bytes bytes = {0xFF, 0xFB, 0x90, 0x00};
    for (std::size_t i = 4; i < kFrameBytes; ++i) {
      bytes.push_back(static_cast<std::uint8_t>((index * 131 + number * 17 + i * 7) % 0xF0));
    }
    return bytes;
  };
  Bytes piece = frame(0);
  std::copy_n("Info", 4, piece.begin() + 36);
  for (std::size_t number = 1; piece.size() + kFrameBytes <= kPieceDataBytes; ++number) {
    const Bytes next = frame(number);
    piece.insert(piece.end(), next.begin(), next.end());
  }
  return piece;
}

// Seconds one run of `run` took; nullopt when it failed.
std::optional<double> Timed(const std::function<bool()>& run) {
  const Clock::time_point start = Clock::now();
  if (!run()) return std::nullopt;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool JoinPieces(AudioFormat format, const std::vector<Bytes>& pieces, const fs::path& path) {
  std::optional<AtomicFile> file = AtomicFile::Create(path.parent_path());
  if (!file) return false;
  AudioJoiner joiner(format, 16000, *file);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (const auto appended = joiner.Append(i + 1, pieces[i]); !appended) {
      std::fprintf(stderr, "%s\n", appended.failure().message.c_str());
      return false;
    }
  }
  return joiner.Finish().ok() && file->Commit(path);
}

bool WriteAll(int descriptor, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool PlainWrites(const std::vector<Bytes>& pieces, const fs::path& path, bool flush) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  bool written = std::all_of(pieces.begin(), pieces.end(), [descriptor](const Bytes& piece) {
    return WriteAll(descriptor, piece);
  });
  if (flush) written = written && ::fsync(descriptor) == 0;
  return ::close(descriptor) == 0 && written;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Runner {
  const char* name;
  std::function<bool()> run;
  std::vector<double> seconds;
};

// Runs every runner `rounds` times, rotating their order so that none is
// always first after the previous file's removal. False on a failure.
bool Measure(std::vector<Runner>& runners, int rounds, const fs::path& folder) {
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < runners.size(); ++k) {
      Runner& runner = runners[(k + static_cast<std::size_t>(round)) % runners.size()];
      const std::optional<double> seconds = Timed(runner.run);
      if (!seconds) {
        std::fprintf(stderr, "%s failed in %s\n", runner.name, folder.c_str());
        return false;
      }
      runner.seconds.push_back(*seconds);
      std::error_code ignored;
      for (const char* name : {kJoinedName, kPlainName}) fs::remove(folder / name, ignored);
    }
  }
  return true;
}

bool Report(const char* title, AudioFormat format, const std::vector<Bytes>& pieces,
            const fs::path& folder, int rounds) {
  std::size_t bytes = 0;
  for (const Bytes& piece : pieces) bytes += piece.size();
  std::vector<Runner> runners = {
      {"AudioJoiner + AtomicFile",
       [&] { return JoinPieces(format, pieces, folder / kJoinedName); },
       {}},
      {"plain write() + fsync", [&] { return PlainWrites(pieces, folder / kPlainName, true); }, {}},
      {"plain write(), no fsync",
       [&] { return PlainWrites(pieces, folder / kPlainName, false); },
       {}},
  };
  if (!Measure(runners, rounds, folder)) return false;
  std::printf("%s: %zu pieces, %.1f MiB in, median of %d rounds\n", title, pieces.size(),
              bytes / 1048576.0, rounds);
  for (const Runner& runner : runners) {
    const double median = Median(runner.seconds);
    std::printf("  %-26s %8.1f ms  %7.0f MiB/s\n", runner.name, median * 1e3,
                bytes / 1048576.0 / median);
  }
  const double joined = Median(runners[0].seconds);
  std::printf("  joiner / plain+fsync %.2f x, joiner / plain without fsync %.2f x\n",
              joined / Median(runners[1].seconds), joined / Median(runners[2].seconds));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  std::vector<Bytes> wav;
  std::vector<Bytes> mp3;
  for (int i = 0; i < kPieces; ++i) {
    wav.push_back(WavPiece(i));
    mp3.push_back(Mp3Piece(i));
  }
  std::printf("folder %s\n", folder.c_str());
  const bool reported = Report("WAV", AudioFormat::kWav, wav, folder, rounds) &&
                        Report("MP3", AudioFormat::kMp3, mp3, folder, rounds);
  return reported ? 0 : 1;
}
