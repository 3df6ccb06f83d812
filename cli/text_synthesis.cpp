#include "cli/text_synthesis.h"

#include <array>
#include <fstream>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/locations.h"
#include "synthesis/audio_join.h"
#include "synthesis/request_url.h"

namespace shengxia::cli {
namespace {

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

synthesis::AudioFormat FormatOf(const synthesis::SynthesisParameters& parameters) {
  return synthesis::AudioFormatNamed(parameters.format).value_or(synthesis::AudioFormat::kPcm);
}

// The temporary file, listed while it exists.
class ListedFile {
 public:
  ListedFile(platform::AtomicFile file, TemporaryFiles& temporaries)
      : file_(std::move(file)), temporaries_(temporaries), path_(file_.temporary_path()) {
    temporaries_.Add(path_);
  }
  ListedFile(const ListedFile&) = delete;
  ListedFile& operator=(const ListedFile&) = delete;
  ~ListedFile() { temporaries_.Remove(path_); }
  platform::AtomicFile& file() { return file_; }

 private:
  platform::AtomicFile file_;
  TemporaryFiles& temporaries_;
  std::filesystem::path path_;
};

// Synthesizes `text` into `listed`: the outcome, the file complete on
// kWritten.
TextOutcome Fill(std::string_view text, const TextRequest& request, platform::AtomicFile& file,
                 const synthesis::PieceProgress& progress) {
  const synthesis::SynthesisParameters& parameters = request.parameters;
  if (!synthesis::IsLongText(text, request.connection.piece_limit)) {
    synthesis::SynthesisResult result = synthesis::RequestSynthesisAt(
        synthesis::BuildRequestUrlForUtf8Text(parameters, text, request.connection.gateway),
        request.connection);
    if (!result.audio) return SynthesisFailed(std::move(result.failure));
    if (!file.Append(*result.audio)) return WriteFailed("写入音频失败");
    TextOutcome outcome;
    outcome.seconds = synthesis::AudioSeconds(FormatOf(parameters), *result.audio,
                                              synthesis::SampleRateOf(parameters.sample_rate));
    return outcome;
  }
  synthesis::AudioJoiner joiner(FormatOf(parameters), file);
  synthesis::LongTextOutcome joined = synthesis::SynthesizeLongText(
      parameters, text, request.connection, joiner, progress, request.in_flight);
  if (joined.failure) return SynthesisFailed(std::move(*joined.failure));
  if (std::optional<std::string> refused = joiner.Finish()) return WriteFailed(*refused);
  TextOutcome outcome;
  outcome.seconds = joined.seconds;
  return outcome;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

TextOutcome SynthesizeToFile(std::string_view text, const TextRequest& request,
                             const std::filesystem::path& path, TemporaryFiles& temporaries,
                             const synthesis::PieceProgress& progress) {
  std::optional<platform::AtomicFile> created = platform::AtomicFile::Create(FolderOf(path));
  if (!created) return WriteFailed("无法在 " + FolderOf(path).string() + " 中创建文件");
  ListedFile listed(std::move(*created), temporaries);
  TextOutcome outcome = Fill(text, request, listed.file(), progress);
  if (outcome.kind != Kind::kWritten) {
    listed.file().Discard();
    return outcome;
  }
  if (!listed.file().Commit(path)) return WriteFailed("无法写入 " + path.string());
  return outcome;
}

TextOutcome SynthesizeToStream(std::string_view text, const TextRequest& request, std::FILE* out,
                               TemporaryFiles& temporaries,
                               const synthesis::PieceProgress& progress) {
  const std::filesystem::path folder = platform::TempDirectory();
  std::optional<platform::AtomicFile> created =
      platform::AtomicFile::Create(folder.empty() ? std::filesystem::path(".") : folder);
  if (!created) return WriteFailed("无法创建临时文件");
  ListedFile listed(std::move(*created), temporaries);
  TextOutcome outcome = Fill(text, request, listed.file(), progress);
  if (outcome.kind == Kind::kWritten) {
    std::ifstream joined(listed.file().temporary_path(), std::ios::binary);
    std::array<char, 64 * 1024> chunk{};
    while (joined) {
      joined.read(chunk.data(), chunk.size());
      const auto count = static_cast<std::size_t>(joined.gcount());
      if (count > 0 && std::fwrite(chunk.data(), 1, count, out) != count) {
        outcome = WriteFailed("写入标准输出失败");
        break;
      }
    }
    if (outcome.kind == Kind::kWritten && std::fflush(out) != 0) {
      outcome = WriteFailed("写入标准输出失败");
    }
  }
  listed.file().Discard();
  return outcome;
}

}  // namespace shengxia::cli
