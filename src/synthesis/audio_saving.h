#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "platform/files/atomic_file.h"
#include "platform/failure.h"
#include "synthesis/audio_destination.h"
#include "synthesis/notice_sink.h"

// Storing the audio of a synthesis answer. Any thread; several savings may
// run at once.
namespace shengxia::synthesis {

// What the generate workflow's saving needs from its surroundings.
struct GenerateOutput {
  std::filesystem::path run_directory;
  // The file name box's text (UTF-8), asked for at the moment of saving.
  std::function<std::string()> read_file_name;
  NoticeSink& notices;
  const platform::Clock& clock = platform::SystemClock();
  // The success box names the folder by its format ("wav"), as beside the
  // program, or, when the folder is elsewhere (an installed program saves
  // in the music folder), by its whole path.
  bool name_folder_in_full = false;
};

// Where "生 成" saves: run directory/format/name.format, the name being the
// file name box's text (read now) exactly as read, spaces included, unless
// it holds nothing but spaces, in which case it is MakeDefaultFileName().
// The folder is created when missing.
std::filesystem::path GeneratedFilePath(std::string_view format, const GenerateOutput& output);

// The success box for the file saved at `path`: "生成成功.已保存到 <format>
// 目录下<name.format>文件", title "成功", plain style; with subtitles saved
// beside it, "和<name.srt>文件" follows.
void ReportGenerated(const std::filesystem::path& path, std::string_view format,
                     const GenerateOutput& output,
                     const std::optional<std::filesystem::path>& subtitles = std::nullopt);

// How the success box and the status bar name the folder of `path`: the
// format, or the folder's whole path.
std::string FolderShown(const std::filesystem::path& path, std::string_view format,
                        bool in_full);

// Saves `body` as run directory/format/name.format and reports the outcome.
// The name is the file name box's text exactly as read, spaces included,
// unless it holds nothing but spaces, in which case it is
// MakeDefaultFileName(). The folder is created when missing. An existing
// file is replaced (atomically); an empty body gives an empty file.
// Success: the standard box "生成成功.已保存到 <format> 目录下<name.format>文件",
// title "成功", plain style. Failure: the timed box "写入文件失败", title
// "错误", error style. Returns the path written, nullopt on failure.
std::optional<std::filesystem::path> SaveGeneratedAudio(std::span<const std::uint8_t> body,
                                                        std::string_view format,
                                                        const GenerateOutput& output);

// Moves the joined audio of a long text, written into `file` (a temporary
// in run directory/format, see GeneratedAudioFolder), under its name: the
// name is read and the outcome reported as SaveGeneratedAudio does. Returns
// the path, nullopt on failure (the temporary is removed then).
std::optional<std::filesystem::path> CommitGeneratedAudio(platform::AtomicFile& file,
                                                          std::string_view format,
                                                          const GenerateOutput& output);

// run directory/format, created when missing (a failure shows up when the
// file is written there).
std::filesystem::path GeneratedAudioFolder(const std::filesystem::path& run_directory,
                                           std::string_view format);

// Reports a generated file that could not be written: the timed box
// "写入文件失败" and a log line naming `path`.
void ReportWriteFailure(const std::filesystem::path& path, NoticeSink& notices);

// Saves `body` for test play as temp_directory + MakeDefaultFileName() +
// "." + format (`temp_directory` ends with "/", or is empty for the current
// directory). Silent; returns the path, or nullopt when the write failed.
std::optional<std::filesystem::path> SaveTestPlayAudio(
    std::span<const std::uint8_t> body, std::string_view format,
    const std::filesystem::path& temp_directory,
    const platform::Clock& clock = platform::SystemClock());

// Moves the joined audio of a long text, written into `file` (a temporary
// in `temp_directory`), to the test-play name SaveTestPlayAudio would use.
// Silent; the path, or nullopt when that failed.
std::optional<std::filesystem::path> CommitTestPlayAudio(
    platform::AtomicFile& file, std::string_view format,
    const std::filesystem::path& temp_directory,
    const platform::Clock& clock = platform::SystemClock());

// The window's "生 成" as a run's destination: the audio is joined in a
// temporary file in run directory/format (GeneratedAudioFolder) and, once
// complete, moved under the name GeneratedFilePath gives for `file_name`
// (UTF-8, as typed). Silent: the caller reports the outcome
// (ReportGenerated, ReportWriteFailure).
class GeneratedAudioDestination : public AudioDestination {
 public:
  GeneratedAudioDestination(std::string format, std::filesystem::path run_directory,
                            std::string file_name,
                            const platform::Clock& clock = platform::SystemClock());
  platform::Result<platform::AtomicFile*> Begin() override;
  platform::Result<std::filesystem::path> Complete() override;
  platform::Failure WriteFailed(int error) const override;

 private:
  std::string format_;
  std::filesystem::path run_directory_;
  std::string file_name_;
  const platform::Clock& clock_;
  std::filesystem::path folder_;
  std::optional<platform::AtomicFile> file_;
};

// The window's "测试播放" as a run's destination: the audio is joined in a
// temporary file in `temp_directory` and, once complete, moved to the
// test-play name as CommitTestPlayAudio does. Silent.
class TestPlayDestination : public AudioDestination {
 public:
  TestPlayDestination(std::string format, std::filesystem::path temp_directory,
                      const platform::Clock& clock = platform::SystemClock());
  platform::Result<platform::AtomicFile*> Begin() override;
  platform::Result<std::filesystem::path> Complete() override;
  platform::Failure WriteFailed(int error) const override;

 private:
  std::string format_;
  std::filesystem::path temp_directory_;
  const platform::Clock& clock_;
  std::optional<platform::AtomicFile> file_;
};

}  // namespace shengxia::synthesis
