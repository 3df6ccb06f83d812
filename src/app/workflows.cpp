#include "app/workflows.h"

#include <chrono>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QString>

#include "app/run_status.h"
#include "catalogue/role_voices.h"
#include "app/window_notices.h"
#include "platform/files/locations.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/audio_destination.h"
#include "synthesis/audio_saving.h"
#include "synthesis/failure_log.h"
#include "synthesis/lexicon.h"
#include "synthesis/pause_marks.h"
#include "synthesis/segment.h"
#include "synthesis/subtitled_destination.h"
#include "synthesis/subtitles.h"
#include "synthesis/text_splitting.h"

namespace shengxia::app {
namespace {

constexpr int kInformationStyle = 64;

// The three selection checks, in order; false after the first failing one
// has been reported.
bool SelectionComplete(const ProgramState& state, synthesis::NoticeSink& notices) {
  const char* missing = nullptr;
  if (state.selected_scene.get().empty()) {
    missing = "场景未选择.请先选择";
  } else if (state.selected_type.get().empty()) {
    missing = "类型未选择.请先选择";
  } else if (state.selected_voice.get().empty()) {
    missing = "发音未选择.请先选择";
  }
  if (missing != nullptr) {
    notices.ShowStandard(missing, "提示", kInformationStyle);
    return false;
  }
  return true;
}

// A NUL character would end the text early on its way to the service, so
// the rest would be lost without a word: such a text is refused whole. The
// failure naming the character's place, or Done.
platform::Outcome TextAccepted(std::string_view utf8_text) {
  const std::size_t nul = utf8_text.find('\0');
  if (nul == std::string_view::npos) return platform::Done{};
  const std::size_t position = synthesis::CountCodePoints(utf8_text.substr(0, nul)) + 1;
  return platform::MakeFailure(platform::FailureKind::kInput,
                               "文本的第 " + std::to_string(position) +
                                   " 个字符是空字符（NUL），无法合成。请删除它后再试。");
}

// Where a test play's cues stand in the text box: `utf8_offset` bytes into
// `text` (line breaks as CR LF) as a position of the box, which counts
// UTF-16 units and a line break as one.
int BoxPosition(std::string_view text, std::size_t utf8_offset) {
  std::string before(text.substr(0, utf8_offset));
  std::erase(before, '\r');
  return static_cast<int>(QString::fromStdString(before).size());
}

}  // namespace

// Everything a run works with, taken at the click: the run's thread owns it
// and reads nothing else until the run ends.
struct Workflows::Job {
  std::vector<synthesis::Segment> segments;
  synthesis::RunSettings settings;
  std::unique_ptr<synthesis::AudioDestination> audio;
  std::unique_ptr<synthesis::SubtitledDestination> subtitled;  // with subtitles on
  bool cues = false;  // a segment per cue
  // Where a saved file is recorded (生 成 only), and what recording it
  // has to tell.
  settings::HistoryFile* history = nullptr;
  std::optional<std::string> history_notice;

  synthesis::AudioDestination& destination() {
    return subtitled ? *subtitled : *audio;
  }
};

Workflows::Workflows(MainWindow& window, ProgramState& state, std::filesystem::path run_directory,
                     synthesis::ServiceConnection connection, bool name_folder_in_full,
                     std::size_t cue_limit)
    : window_(window), state_(state), run_directory_(std::move(run_directory)),
      connection_(std::move(connection)), name_folder_in_full_(name_folder_in_full),
      cue_limit_(cue_limit) {}

Workflows::~Workflows() {
  // Every run is told first, so that they all wind down at once.
  for (Run& run : runs_) run.thread.request_stop();
  runs_.clear();
}

void Workflows::StartGenerate() { Start(Kind::kGenerate); }

void Workflows::StartTestPlay() { Start(Kind::kTestPlay); }

void Workflows::StartAudition(const settings::RoleSetting& role) {
  WindowNotices notices;
  const platform::Result<std::vector<synthesis::ScriptRole>> resolved =
      catalogue::ResolveRoles({role}, WindowVoice());
  if (!resolved) {
    notices.ShowStandard(resolved.failure().message, "生成错误", kInformationStyle);
    return;
  }
  Start(Kind::kAudition, "你好，这是角色“" + role.name + "”的声音。", resolved->front().voice);
}

synthesis::SegmentVoice Workflows::WindowVoice() const {
  return {.voice = platform::Cp936ToUtf8(state_.selected_voice.get()),
          .volume = state_.volume,
          .speech_rate = state_.speech_rate,
          .pitch_rate = state_.pitch_rate};
}

void Workflows::Start(Kind kind, std::optional<std::string> inputs_text,
                      std::optional<synthesis::SegmentVoice> voice) {
  WindowNotices notices;
  // An audition names its own voice: the window's choice plays no part.
  if (kind != Kind::kAudition && !SelectionComplete(state_, notices)) return;
  auto inputs = std::make_shared<MainWindow::RequestInputs>(window_.ReadRequestInputs());
  if (inputs_text) {
    inputs->text = std::move(*inputs_text);
    inputs->roles.clear();
    inputs->subtitles.clear();
  }
  if (kind != Kind::kGenerate) {
    // Test play sends what the credential boxes last held, as kept for it.
    inputs->appkey = state_.current_appkey.get();
    inputs->token = state_.current_token.get();
  }
  if (const platform::Outcome accepted = TextAccepted(inputs->text); !accepted) {
    window_.ShowStatus(kStatusFailed);
    notices.ShowStandard(accepted.failure().message, "生成错误", kInformationStyle);
    return;
  }
  // The list as the file holds it now; one that cannot be used is told
  // once the run is under way.
  platform::Result<synthesis::Lexicon> lexicon = synthesis::ReadLexiconFile(inputs->lexicon_path);
  std::optional<std::string> lexicon_notice;
  if (!lexicon) {
    lexicon_notice = lexicon.failure().message;
    lexicon = synthesis::Lexicon{};
  } else {
    lexicon_notice = synthesis::SkippedLinesSentence(inputs->lexicon_path, *lexicon);
  }
  platform::Result<std::shared_ptr<Job>> made =
      MakeJob(kind, *inputs, voice.value_or(WindowVoice()), *lexicon);
  if (!made) {
    window_.ShowStatus(kStatusFailed);
    notices.ShowStandard(made.failure().message, "生成错误", kInformationStyle);
    return;
  }
  window_.ShowStatus(kStatusSynthesizing);
  std::shared_ptr<Job> job = std::move(*made);

  const std::uint64_t id = next_run_++;
  QObject* window_thread = &window_thread_;
  // The queued calls below run on the window thread, and only while this
  // object lives: its destructor waits for the thread, and queued calls to
  // a destroyed receiver are dropped.
  runs_.push_back({id, std::jthread([this, id, kind, inputs, window_thread, job](
                                        std::stop_token stop) {
                     job->settings.stop = std::move(stop);
                     const auto progress = [this, window_thread](std::size_t done,
                                                                 std::size_t total) {
                       if (done >= total) return;
                       QMetaObject::invokeMethod(
                           window_thread,
                           [this, text = PieceStatus(done + 1, total)] { window_.ShowStatus(text); },
                           Qt::QueuedConnection);
                     };
                     auto result = std::make_shared<const platform::Result<synthesis::RunResult>>(
                         synthesis::SynthesizeRun(job->segments, job->settings, job->destination(),
                                                  progress));
                     if (*result && job->history != nullptr) {
                       job->history_notice = Record(*job->history, **result, *inputs, *job);
                     }
                     QMetaObject::invokeMethod(
                         window_thread,
                         [this, id, kind, inputs, job, result] {
                           Finish(id, kind, *inputs, *job, *result);
                         },
                         Qt::QueuedConnection);
                   })});
  if (lexicon_notice) notices.ShowTimed(*lexicon_notice, "读音表", kInformationStyle);
}

platform::Result<std::shared_ptr<Workflows::Job>> Workflows::MakeJob(
    Kind kind, const MainWindow::RequestInputs& inputs, const synthesis::SegmentVoice& voice,
    const synthesis::Lexicon& lexicon) const {
  auto job = std::make_shared<Job>();
  platform::Result<std::vector<synthesis::ScriptRole>> roles =
      catalogue::ResolveRoles(inputs.roles, voice);
  if (!roles) return std::move(roles).failure();
  const std::optional<synthesis::SubtitleFormat> subtitles =
      synthesis::SubtitleFormatNamed(inputs.subtitles);
  // A test play follows its sentences when they are cues: with subtitles
  // on, or with pauses written into the text.
  job->cues = subtitles.has_value() ||
              (kind == Kind::kTestPlay && !synthesis::FindPauseMarks(inputs.text).empty());
  platform::Result<std::vector<synthesis::Segment>> segments = synthesis::ScriptSegments(
      inputs.text, voice,
      {.cues = job->cues, .cue_limit = cue_limit_, .roles = *roles, .lexicon = &lexicon});
  if (!segments) return std::move(segments).failure();
  job->segments = std::move(*segments);
  job->settings.request = {.appkey = inputs.appkey,
                           .token = inputs.token,
                           .text = {},  // the segments carry it
                           .format = inputs.format,
                           .sample_rate = inputs.sample_rate,
                           .voice = platform::Utf8ToCp936(voice.voice),
                           .volume = voice.volume,
                           .speech_rate = voice.speech_rate,
                           .pitch_rate = voice.pitch_rate};
  job->settings.connection = connection_;
  // A run tries to start the local gateway once, whatever it asks.
  job->settings.connection.gateway_start = std::make_shared<synthesis::GatewayStartAttempt>();
  if (kind == Kind::kGenerate) {
    job->history = history_;
    job->audio = std::make_unique<synthesis::GeneratedAudioDestination>(
        inputs.format, run_directory_, inputs.file_name);
    if (subtitles) {
      job->subtitled =
          std::make_unique<synthesis::SubtitledDestination>(*job->audio, job->segments, *subtitles);
    }
  } else {
    job->audio =
        std::make_unique<synthesis::TestPlayDestination>(inputs.format, platform::TempDirectory());
  }
  return job;
}

void Workflows::Finish(std::uint64_t id, Kind kind, const MainWindow::RequestInputs& inputs,
                       const Job& job, const platform::Result<synthesis::RunResult>& result) {
  // The run's thread has nothing left to do but end; the boxes below may
  // run event loops of their own, in which other runs finish.
  runs_.remove_if([id](const Run& run) { return run.id == id; });
  if (!result) {
    ReportFailure(result.failure(), kind);
  } else if (kind == Kind::kGenerate) {
    ShowGenerated(*result, inputs, job);
  } else {
    ShowTestPlay(*result, inputs, job);
  }
}

// A write failure gets the timed box, anything else the "生成错误" box; the
// status bar says the run failed before either appears.
void Workflows::ReportFailure(const platform::Failure& failure, Kind kind) {
  window_.ShowStatus(kStatusFailed);
  WindowNotices notices;
  if (failure.kind == platform::FailureKind::kWrite) {
    synthesis::ReportWriteFailure(failure.where, notices);
    return;
  }
  synthesis::LogFailure(kind == Kind::kGenerate ? "生成" : "测试播放", failure.where,
                        failure.summary);
  notices.ShowStandard(failure.message, "生成错误", kInformationStyle);
}

void Workflows::ShowGenerated(const synthesis::RunResult& result,
                              const MainWindow::RequestInputs& inputs, const Job& job) {
  WindowNotices notices;
  const synthesis::GenerateOutput output{.run_directory = run_directory_,
                                         .read_file_name = [&inputs] { return inputs.file_name; },
                                         .notices = notices,
                                         .name_folder_in_full = name_folder_in_full_};
  window_.ShowStatus(
      SavedStatus(synthesis::FolderShown(result.file, inputs.format, name_folder_in_full_),
                  result.file.filename().string(), result.seconds));
  synthesis::ReportGenerated(result.file, inputs.format, output,
                             job.subtitled ? std::optional(job.subtitled->subtitle_path())
                                           : std::nullopt);
  if (job.history_notice) notices.ShowTimed(*job.history_notice, "历史记录", kInformationStyle);
}

std::optional<std::string> Workflows::Record(settings::HistoryFile& history,
                                             const synthesis::RunResult& result,
                                             const MainWindow::RequestInputs& inputs,
                                             const Job& job) {
  std::error_code error;
  const auto absolute = [&error](const std::filesystem::path& path) {
    const std::filesystem::path made = std::filesystem::absolute(path, error);
    return (error ? path : made).lexically_normal().string();
  };
  std::string text = inputs.text;  // as typed: the box breaks its lines with LF
  std::erase(text, '\r');
  const synthesis::RunSettings& settings = job.settings;
  settings::HistoryEntry entry{
      .time = settings::LocalTimeText(std::chrono::system_clock::now()),
      .file = absolute(result.file),
      .text = std::move(text),
      .voice = platform::Cp936ToUtf8(settings.request.voice),
      .format = inputs.format,
      .sample_rate = synthesis::SampleRateOf(inputs.sample_rate),
      .volume = settings.request.volume,
      .speech_rate = settings.request.speech_rate,
      .pitch_rate = settings.request.pitch_rate,
      .seconds = result.seconds,
      .subtitles = job.subtitled ? std::optional(absolute(job.subtitled->subtitle_path()))
                                 : std::nullopt};
  platform::Result<std::optional<std::string>> recorded = history.Append(entry);
  if (!recorded) return recorded.failure().message;
  return std::move(*recorded);
}

void Workflows::ShowTestPlay(const synthesis::RunResult& result,
                             const MainWindow::RequestInputs& inputs, const Job& job) {
  // Each run keeps the answer it received (a text of one request); the
  // latest saved path is played by the next tick of the test timer, which
  // then follows its cues.
  if (result.answer) state_.last_audio.set(*result.answer);
  const std::string path = platform::TextFromPath(result.file);
  std::vector<FollowedCue> cues;
  if (job.cues) {
    for (std::size_t i = 0; i < job.segments.size() && i < result.segments.size(); ++i) {
      const synthesis::Segment& segment = job.segments[i];
      const audio::AudioSpan& place = result.segments[i];
      cues.push_back({.start = place.start,
                      .end = place.start + place.seconds,
                      .shown = QString::fromStdString(synthesis::ShownCueText(segment.written)),
                      .begin = BoxPosition(inputs.text, segment.offset),
                      .end_position =
                          BoxPosition(inputs.text, segment.offset + segment.written.size())});
    }
  }
  window_.SetTestPlayCues(path, std::move(cues));
  state_.pending_play_path.set(path);
  window_.ShowStatus(PlayingStatus(result.file.filename().string(), result.seconds));
}

}  // namespace shengxia::app
