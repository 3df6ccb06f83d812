#include "cli/text_synthesis.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <span>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "cli/write_failure.h"
#include "platform/files/atomic_file.h"
#include "platform/files/locations.h"
#include "platform/files/write_target.h"
#include "audio/audio_duration.h"
#include "audio/audio_join.h"

namespace shengxia::cli {
namespace {

namespace fs = std::filesystem;
using Kind = TextOutcome::Kind;

TextOutcome WriteFailed(std::string why) {
  TextOutcome outcome;
  outcome.kind = Kind::kWriteFailed;
  outcome.write_error = std::move(why);
  return outcome;
}

TextOutcome SynthesisFailed(synthesis::SynthesisFailure failure) {
  TextOutcome outcome;
  outcome.kind = Kind::kSynthesisFailed;
  outcome.failure = std::move(failure);
  return outcome;
}

audio::AudioFormat FormatOf(const synthesis::SynthesisParameters& parameters) {
  return audio::AudioFormatNamed(parameters.format).value_or(audio::AudioFormat::kPcm);
}

synthesis::SynthesisResult RequestOne(std::string_view text, const TextRequest& request) {
  return synthesis::RequestSynthesisOfUtf8Text(request.parameters, text, request.connection);
}

std::optional<double> SecondsOf(const platform::Bytes& audio, const TextRequest& request) {
  return audio::AudioSeconds(FormatOf(request.parameters), audio,
                                 synthesis::SampleRateOf(request.parameters.sample_rate));
}

// Synthesizes `text` into `file`, called `where` in the sentences: the
// outcome, the file complete on kWritten.
TextOutcome Fill(std::string_view text, const TextRequest& request, platform::AtomicFile& file,
                 std::string_view where, const synthesis::PieceProgress& progress) {
  if (!synthesis::IsLongText(text, request.connection.piece_limit)) {
    synthesis::SynthesisResult result = RequestOne(text, request);
    if (!result.audio) return SynthesisFailed(std::move(result.failure));
    if (!file.Append(*result.audio)) return WriteFailed(WriteFailureSentence(where, errno));
    TextOutcome outcome;
    outcome.seconds = SecondsOf(*result.audio, request);
    return outcome;
  }
  audio::AudioJoiner joiner(FormatOf(request.parameters),
                            synthesis::SampleRateOf(request.parameters.sample_rate), file);
  synthesis::LongTextOutcome joined = synthesis::SynthesizeLongText(
      request.parameters, text, request.connection, joiner, progress, request.in_flight);
  // The joiner's writes happen among other calls, so no error number says
  // why the file refused them.
  if (joined.write_failed) return WriteFailed(WriteFailureSentence(where, 0));
  if (joined.failure) return SynthesisFailed(std::move(*joined.failure));
  if (const platform::Outcome finished = joiner.Finish(); !finished) {
    return WriteFailed(finished.failure().kind == platform::FailureKind::kWrite
                           ? WriteFailureSentence(where, 0)
                           : finished.failure().message);
  }
  TextOutcome outcome;
  outcome.seconds = joined.seconds;
  return outcome;
}

// Writes all of `bytes` to `out` and flushes it; false (errno set) when
// that failed.
bool WriteAll(std::FILE* out, std::span<const std::uint8_t> bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
}

// Copies the file at `path` to `out`, called `name`.
TextOutcome CopyTo(const fs::path& path, std::FILE* out, std::string_view name) {
  std::ifstream joined(path, std::ios::binary);
  if (!joined) return WriteFailed("无法读回临时文件 " + path.string());
  std::array<char, 64 * 1024> chunk{};
  while (joined) {
    joined.read(chunk.data(), chunk.size());
    const auto count = static_cast<std::size_t>(joined.gcount());
    if (count > 0 && std::fwrite(chunk.data(), 1, count, out) != count) {
      return WriteFailed(WriteFailureSentence(name, errno));
    }
  }
  if (joined.bad()) return WriteFailed("无法读回临时文件 " + path.string());
  if (std::fflush(out) != 0) return WriteFailed(WriteFailureSentence(name, errno));
  return {};
}

// Writes into the existing non-regular file at `path` (a device, a FIFO).
TextOutcome SynthesizeToDevice(std::string_view text, const TextRequest& request,
                               const fs::path& path, TemporaryFiles& temporaries,
                               const synthesis::PieceProgress& progress) {
  // No O_CREAT or O_TRUNC: the file exists and is no regular one.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return WriteFailed(WriteFailureSentence(path.string(), errno));
  std::FILE* out = ::fdopen(descriptor, "wb");
  if (out == nullptr) {
    const int error = errno;
    ::close(descriptor);
    return WriteFailed(WriteFailureSentence(path.string(), error));
  }
  TextOutcome outcome =
      SynthesizeToStream(text, request, out, path.string(), temporaries, progress);
  // The closing may report a late write error.
  if (std::fclose(out) != 0 && outcome.kind == Kind::kWritten) {
    outcome = WriteFailed(WriteFailureSentence(path.string(), errno));
  }
  return outcome;
}

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

}  // namespace

TextOutcome SynthesizeToFile(std::string_view text, const TextRequest& request,
                             const fs::path& path, TemporaryFiles& temporaries,
                             const synthesis::PieceProgress& progress) {
  const std::string where = path.string();
  std::error_code error;
  const fs::file_status status = fs::status(path, error);  // through any links
  if (fs::is_directory(status)) return WriteFailed(WriteFailureSentence(where, EISDIR));
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return SynthesizeToDevice(text, request, path, temporaries, progress);
  }
  const std::optional<fs::path> target = platform::WriteTarget(path);
  if (!target) return WriteFailed("无法写入 " + where + "：符号链接无法读取或构成了循环");
  std::optional<TemporaryFile> temporary = temporaries.Create(FolderOf(*target));
  if (!temporary) return WriteFailed(WriteFailureSentence(where, errno));
  TextOutcome outcome = Fill(text, request, temporary->file(), where, progress);
  if (outcome.kind != Kind::kWritten) return outcome;  // the temporary goes with `temporary`
  if (!temporary->Commit(*target)) return WriteFailed(WriteFailureSentence(where, errno));
  return outcome;
}

TextOutcome SynthesizeToStream(std::string_view text, const TextRequest& request, std::FILE* out,
                               std::string_view name, TemporaryFiles& temporaries,
                               const synthesis::PieceProgress& progress) {
  if (!synthesis::IsLongText(text, request.connection.piece_limit)) {
    synthesis::SynthesisResult result = RequestOne(text, request);
    if (!result.audio) return SynthesisFailed(std::move(result.failure));
    if (!WriteAll(out, *result.audio)) return WriteFailed(WriteFailureSentence(name, errno));
    TextOutcome outcome;
    outcome.seconds = SecondsOf(*result.audio, request);
    return outcome;
  }
  const fs::path temp = platform::TempDirectory();
  const fs::path folder = temp.empty() ? fs::path(".") : temp;
  const std::string where = "临时文件夹 " + folder.string();
  std::optional<TemporaryFile> temporary = temporaries.Create(folder);
  if (!temporary) return WriteFailed(WriteFailureSentence(where, errno));
  TextOutcome outcome = Fill(text, request, temporary->file(), where, progress);
  if (outcome.kind != Kind::kWritten) return outcome;
  TextOutcome copied = CopyTo(temporary->file().temporary_path(), out, name);
  if (copied.kind != Kind::kWritten) return copied;
  return outcome;
}

}  // namespace shengxia::cli
