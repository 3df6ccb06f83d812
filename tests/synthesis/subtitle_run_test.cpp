// Subtitles and pauses through the one path, against a loopback service
// whose answers have a known length: every cue starts where the audio
// before it (pieces and pauses) ends, to the sample or to the MP3 frame,
// and the audio is the pieces and the silence in order.

#include "synthesis/subtitled_destination.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/files/whole_file.h"
#include "synthesis/script.h"
#include "synthesis/segment_run.h"
#include "synthesis/text_splitting.h"
#include "test_support/failure_text.h"
#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/sample_request.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::synthesis {
namespace {

using testing::Why;

constexpr int kRate = 16000;
constexpr std::size_t kSamplesPerCharacter = 800;  // 0.05 s

// Answers each text with 800 samples per character, every byte of them
// the text's character count, so that each cue's audio is told apart;
// a text holding "坏" is refused.
class CueService {
 public:
  CueService() {
    server_.server().Get("/stream/v1/tts", [](const httplib::Request& request,
                                              httplib::Response& response) {
      const std::string text = request.get_param_value("text");
      if (text.find("坏") != std::string::npos) {
        response.status = 400;
        response.set_content(R"({"message":"这一句不行"})", "application/json; charset=utf-8");
        return;
      }
      const std::size_t characters = CountCodePoints(text);
      const std::string samples(characters * kSamplesPerCharacter * 2,
                                static_cast<char>(characters));
      response.set_content(testing::AudioOf(request.get_param_value("format"), kRate, samples),
                           "audio/mpeg");
    });
    started_ = server_.Start();
  }
  bool started() const { return started_; }
  std::string Url() const { return server_.Url(""); }

 private:
  testing::LoopbackServer server_;
  bool started_ = false;
};

// Cues of 2, 3, 4 and 5 characters, their "。" included (and left out of
// what they show), a pause between the first two, one before the last and
// one after it.
constexpr char kScript[] = "一。[停顿 1 秒]一二。一二三。[停顿 250 毫秒]一二三四。[pause 0.5s]";

struct ScriptRun {
  platform::Result<RunResult> result = platform::Failure{};
  std::string audio;
  std::string subtitles;
};

ScriptRun RunScript(const CueService& service, const std::filesystem::path& folder,
              const std::string& format, SubtitleFormat subtitle_format) {
  const SegmentVoice voice{.voice = "Xiaoyun", .volume = 50, .speech_rate = 0, .pitch_rate = 0};
  const platform::Result<std::vector<Segment>> segments =
      ScriptSegments(kScript, voice, {.cues = true, .cue_limit = 24});
  EXPECT_TRUE(segments.ok());
  RunSettings settings;
  settings.request = testing::SampleRequest(format, "");
  settings.connection.gateway = service.Url();
  const std::filesystem::path audio_path = folder / ("out." + format);
  FileDestination file(audio_path);
  SubtitledDestination destination(file, *segments, subtitle_format);
  ScriptRun run;
  run.result = SynthesizeRun(*segments, settings, destination);
  if (run.result.ok()) {
    EXPECT_EQ(destination.subtitle_path(),
              folder / ("out." + std::string(SubtitleFormatName(subtitle_format))));
    const auto audio = platform::ReadWholeFile(audio_path);
    const auto subtitles = platform::ReadWholeFile(destination.subtitle_path());
    if (audio) run.audio.assign(audio->begin(), audio->end());
    if (subtitles) run.subtitles.assign(subtitles->begin(), subtitles->end());
  }
  return run;
}

std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

// Samples are whole: 0.05 s a character, the pauses exactly as marked.
TEST(SubtitleRun, CuesStartWhereTheAudioBeforeThemEndsToTheSample) {
  CueService service;
  ASSERT_TRUE(service.started());
  const std::string expected_srt =
      "1\n00:00:00,000 --> 00:00:00,100\n一\n\n"
      "2\n00:00:01,100 --> 00:00:01,250\n一二\n\n"
      "3\n00:00:01,250 --> 00:00:01,450\n一二三\n\n"
      "4\n00:00:01,700 --> 00:00:01,950\n一二三四\n\n";
  for (const std::string format : {"wav", "pcm"}) {
    SCOPED_TRACE(format);
    testing::ScopedTempDir folder;
    const ScriptRun run = RunScript(service, folder.path(), format, SubtitleFormat::kSrt);
    ASSERT_TRUE(run.result.ok()) << Why(run.result);
    EXPECT_EQ(run.subtitles, expected_srt);
    EXPECT_DOUBLE_EQ(run.result->seconds, 2.45);
    EXPECT_EQ(FilesIn(folder.path()), 2u) << "the audio and its subtitles, no temporary";

    // The pieces and the silence, in order, sample for sample.
    std::string expected_samples;
    const auto add = [&](std::size_t samples, char value) {
      expected_samples.append(samples * 2, value);
    };
    add(1600, 2);
    add(16000, 0);
    add(2400, 3);
    add(3200, 4);
    add(4000, 0);
    add(4000, 5);
    add(8000, 0);
    const std::size_t header = format == "wav" ? 44 : 0;
    ASSERT_EQ(run.audio.size(), header + expected_samples.size());
    EXPECT_TRUE(run.audio.substr(header) == expected_samples) << "pieces and silence out of place";
  }
}

// MP3 pieces are whole frames of 576 samples (36 ms at 16 kHz): each cue
// starts after the frames before it, and a pause is the nearest whole
// number of silent frames with the pieces' own header.
TEST(SubtitleRun, Mp3CuesAreExactToTheFrameAndPausesAreSilentFrames) {
  CueService service;
  ASSERT_TRUE(service.started());
  testing::ScopedTempDir folder;
  const ScriptRun run = RunScript(service, folder.path(), "mp3", SubtitleFormat::kVtt);
  ASSERT_TRUE(run.result.ok()) << Why(run.result);

  // A piece of n characters holds n × 1600 bytes of samples, 275 a frame:
  // 12, 18, 24 and 30 frames. The pauses: 1 s is 27.8 frames, so 28;
  // 0.25 s is 6.9, so 7; 0.5 s is 13.9, so 14.
  // Each cue's start and length in frames, which must be whole.
  std::vector<std::pair<double, double>> frames;
  for (const audio::AudioSpan& span : run.result->segments) {
    frames.emplace_back(span.start * kRate / 576, span.seconds * kRate / 576);
  }
  const std::vector<std::pair<double, double>> expected = {{0, 12}, {40, 18}, {58, 24}, {89, 30}};
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(frames[i].first, expected[i].first, 1e-9) << "cue " << i + 1;
    EXPECT_NEAR(frames[i].second, expected[i].second, 1e-9) << "cue " << i + 1;
  }
  EXPECT_NEAR(run.result->seconds * kRate / 576, 133, 1e-9);
  EXPECT_EQ(run.subtitles,
            "WEBVTT\n"
            "\n00:00:00.000 --> 00:00:00.432\n一\n"
            "\n00:00:01.440 --> 00:00:02.088\n一二\n"
            "\n00:00:02.088 --> 00:00:02.952\n一二三\n"
            "\n00:00:03.204 --> 00:00:04.284\n一二三四\n");

  // Frame by frame: the pieces' frames, and silent frames where the pauses
  // go, each the pieces' header followed by nothing but zeros.
  const std::size_t frame = testing::fake_audio_detail::kMp3Frame16k.bytes;
  ASSERT_EQ(run.audio.size(), 133 * frame);
  const std::string header(reinterpret_cast<const char*>(testing::fake_audio_detail::kMp3Frame16k.header), 4);
  const std::string silent_frame = header + std::string(frame - 4, '\0');
  for (int index = 0; index < 133; ++index) {
    const std::string got = run.audio.substr(index * frame, frame);
    const bool pause = (index >= 12 && index < 40) || (index >= 82 && index < 89) || index >= 119;
    EXPECT_EQ(got.substr(0, 4), header) << "frame " << index;
    EXPECT_EQ(got == silent_frame, pause) << "frame " << index;
  }
}

TEST(SubtitleRun, AFailedCueLeavesNeitherFileNorTemporary) {
  CueService service;
  ASSERT_TRUE(service.started());
  testing::ScopedTempDir folder;
  const SegmentVoice voice{.voice = "Xiaoyun", .volume = 50, .speech_rate = 0, .pitch_rate = 0};
  const platform::Result<std::vector<Segment>> segments =
      ScriptSegments("第一句好。第二句坏。第三句好。", voice, {.cues = true});
  ASSERT_TRUE(segments.ok());
  RunSettings settings;
  settings.request = testing::SampleRequest("wav", "");
  settings.connection.gateway = service.Url();
  FileDestination file(folder.path() / "out.wav");
  SubtitledDestination destination(file, *segments, SubtitleFormat::kLrc);
  const platform::Result<RunResult> result = SynthesizeRun(*segments, settings, destination);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.failure().message.find("这一句不行"), std::string::npos) << Why(result);
  EXPECT_EQ(FilesIn(folder.path()), 0u);
}

// Subtitles that cannot be put in place fail the run, and the audio goes
// too: a subtitle file name taken by a folder.
TEST(SubtitleRun, SubtitlesThatCannotBeWrittenTakeTheAudioWithThem) {
  CueService service;
  ASSERT_TRUE(service.started());
  testing::ScopedTempDir folder;
  std::filesystem::create_directory(folder.path() / "out.srt");
  std::filesystem::create_directory(folder.path() / "out.srt" / "inside");
  const ScriptRun run = RunScript(service, folder.path(), "wav", SubtitleFormat::kSrt);
  ASSERT_FALSE(run.result.ok());
  EXPECT_EQ(run.result.failure().kind, platform::FailureKind::kWrite);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.wav"));
  EXPECT_EQ(FilesIn(folder.path()), 1u) << "only the folder in the way";
}

}  // namespace
}  // namespace shengxia::synthesis
