/*
 * Tests SpeechEngine on its own, before any resampling or encoding. The fixture opens one engine
 * per test, and each synthesized buffer is measured with Rms, Seconds and MedianPitchHz at the
 * engine's native sample rate. Open succeeds for only one engine at a time, so a test must reset
 * the fixture's engine before it can open another. Opening without voice data and retrying
 * afterwards is checked in a separate process, because the underlying library starts only once per
 * process.
 */
#include "gateway/speech/speech_engine.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "audio_probe.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::gateway::speech {
namespace {

using testing::MedianPitchHz;
using testing::Rms;
using testing::Seconds;

// Ten characters.
constexpr const char* kChineseText = "今天天气很好我们出去";
// RMS level that separates audible speech from silence or near-silence in every check below.
constexpr double kAudibleRms = 300;

SpeechSettings MandarinSettings() {
  // Mandarin with variant f3, the variant the empty-text test relies on for its echo.
  return {.voice = {.language = "cmn", .variant = "f3"}};
}

class SpeechEngineTest : public ::testing::Test {
 protected:
  // Fails every fixture test early if Open returned null, for example when another engine is still
  // open or no voice data is found.
  void SetUp() override { ASSERT_NE(engine_, nullptr); }

  // Records a failure on nullopt but returns an empty buffer, so the measurements that follow
  // report their own failures instead of crashing.
  std::vector<std::int16_t> Speak(const char* text, const SpeechSettings& settings) {
    std::optional<std::vector<std::int16_t>> samples = engine_->Synthesize(text, settings);
    EXPECT_TRUE(samples.has_value());
    return samples.value_or(std::vector<std::int16_t>{});
  }

  double SecondsOf(const std::vector<std::int16_t>& samples) const {
    // Durations use the engine's native rate because the samples here come straight from
    // Synthesize.
    return Seconds(samples, engine_->native_sample_rate());
  }

  // Opened in the member initializer, before SetUp runs, so SetUp only has to check the result.
  std::unique_ptr<SpeechEngine> engine_ = SpeechEngine::Open();
};

TEST_F(SpeechEngineTest, AllowsOneEngineAtATime) {
  // The fixture's engine is still open here, so a second Open must fail. Once it is reset, Open
  // must succeed again and still produce speech.
  EXPECT_EQ(SpeechEngine::Open(), nullptr);
  engine_.reset();
  engine_ = SpeechEngine::Open();
  ASSERT_NE(engine_, nullptr);
  EXPECT_GT(Rms(Speak(kChineseText, MandarinSettings())), kAudibleRms);
}

// Exit code 0 when Open fails while the voice data folder is empty, then
// works once it is not.
int OpenWithoutThenWithVoiceData() {
  {
    const shengxia::testing::ScopedTempDir empty_data;
    // Each failing step returns its own exit code from 1 to 4, so a failed death test shows which
    // step went wrong.
    if (empty_data.path().empty()) return 1;
    ::setenv("ESPEAK_DATA_PATH", empty_data.path().c_str(), 1);
    // Open must fail while ESPEAK_DATA_PATH points to an empty folder. The variable is then unset
    // so the next Open uses the normal voice data.
    if (SpeechEngine::Open() != nullptr) return 2;
    ::unsetenv("ESPEAK_DATA_PATH");
  }
  const std::unique_ptr<SpeechEngine> engine = SpeechEngine::Open();
  if (engine == nullptr) return 3;
  const std::optional<std::vector<std::int16_t>> samples =
      engine->Synthesize(kChineseText, MandarinSettings());
  return samples && Rms(*samples) > kAudibleRms ? 0 : 4;
}

// The library starts once per process, so this runs in a fresh process of
// its own where nothing has started it yet.
TEST(SpeechEngineDeathTest, DoesNotOpenWithoutVoiceDataAndTriesAgainLater) {
  // The threadsafe style re-runs the test binary for the death test, so the child process starts
  // with the library not yet started.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit turns the helper's return value into the exit status, and only 0 passes.
  EXPECT_EXIT(std::exit(OpenWithoutThenWithVoiceData()), ::testing::ExitedWithCode(0), "");
}

TEST_F(SpeechEngineTest, SpeaksChineseTextAtAPlausibleLength) {
  const std::vector<std::int16_t> samples = Speak(kChineseText, MandarinSettings());
  EXPECT_GT(Rms(samples), kAudibleRms);
  // Ten characters should take between 1 and 6 seconds to speak.
  EXPECT_GT(SecondsOf(samples), 1.0);
  EXPECT_LT(SecondsOf(samples), 6.0);
}

TEST_F(SpeechEngineTest, GivesLongerAudioForLongerText) {
  const double short_text = SecondsOf(Speak("你好", MandarinSettings()));
  const double long_text =
      SecondsOf(Speak("你好，欢迎使用语音合成，祝你今天愉快。", MandarinSettings()));
  // The long text has many times the characters of the two-character text, so more than twice the
  // duration is a loose bound.
  EXPECT_GT(long_text, 2 * short_text);
}

TEST_F(SpeechEngineTest, SpeaksFasterAtAHigherSpeechRate) {
  SpeechSettings settings = MandarinSettings();
  // speech_rate runs from -500 to 500 with 0 as normal. Each step up must cut the duration below
  // three quarters of the previous one.
  settings.speech_rate = -500;
  const double slow = SecondsOf(Speak(kChineseText, settings));
  settings.speech_rate = 0;
  const double normal = SecondsOf(Speak(kChineseText, settings));
  settings.speech_rate = 500;
  const double fast = SecondsOf(Speak(kChineseText, settings));
  EXPECT_LT(fast, 0.75 * normal);
  EXPECT_LT(normal, 0.75 * slow);
}

TEST_F(SpeechEngineTest, SpeaksLouderAtAHigherVolume) {
  SpeechSettings settings = MandarinSettings();
  // Volume 50 is the neutral setting, and the loud run at 100 must measure over 1.5 times its RMS.
  settings.volume = 50;
  const double normal = Rms(Speak(kChineseText, settings));
  settings.volume = 100;
  const double loud = Rms(Speak(kChineseText, settings));
  settings.volume = 0;
  const std::vector<std::int16_t> silent = Speak(kChineseText, settings);
  EXPECT_GT(normal, kAudibleRms);
  EXPECT_GT(loud, 1.5 * normal);
  // Silence lasts as long as the speech would, and not even the echo of the
  // loud text before it sounds in it.
  EXPECT_GT(SecondsOf(silent), 1.0);
  // Exactly zero, so volume 0 must produce no sound at all, not even a quiet one.
  EXPECT_EQ(Rms(silent), 0);
}

TEST_F(SpeechEngineTest, SpeaksHigherAtAHigherPitchRate) {
  SpeechSettings settings = MandarinSettings();
  // The two ends of the pitch setting. The higher one must raise the median voiced pitch by at
  // least 30%.
  settings.pitch_rate = -500;
  const std::optional<double> low =
      MedianPitchHz(Speak(kChineseText, settings), engine_->native_sample_rate());
  settings.pitch_rate = 500;
  const std::optional<double> high =
      MedianPitchHz(Speak(kChineseText, settings), engine_->native_sample_rate());
  ASSERT_TRUE(low.has_value());
  ASSERT_TRUE(high.has_value());
  EXPECT_GT(*high, 1.3 * *low);
}

TEST_F(SpeechEngineTest, RefusesVoicesThatAreNotInstalled) {
  // An unknown language, an empty language, an unknown variant and a variant written as a relative
  // path. Each one must make Synthesize return nullopt.
  const EspeakVoice voices[] = {
      {.language = "xx-nowhere", .variant = ""},
      {.language = "", .variant = "f1"},
      {.language = "cmn", .variant = "no-such-variant"},
      {.language = "cmn", .variant = "../f1"},
  };
  for (const EspeakVoice& voice : voices) {
    SCOPED_TRACE(voice.language + "+" + voice.variant);
    EXPECT_EQ(engine_->Synthesize(kChineseText, {.voice = voice}), std::nullopt);
  }
  // A refused voice leaves the engine working.
  EXPECT_GT(Rms(Speak(kChineseText, MandarinSettings())), kAudibleRms);
}

TEST_F(SpeechEngineTest, GivesSilenceForAnEmptyTextAfterSpeech) {
  // The variant f3 has an echo, which must not reach the next text.
  ASSERT_GT(Rms(Speak(kChineseText, MandarinSettings())), kAudibleRms);
  // An empty text spoken right after a real one must give under 0.2 s of samples that are all
  // zero.
  const std::vector<std::int16_t> samples = Speak("", MandarinSettings());
  EXPECT_LT(SecondsOf(samples), 0.2);
  EXPECT_EQ(Rms(samples), 0);
}

}  // namespace
}  // namespace shengxia::gateway::speech
