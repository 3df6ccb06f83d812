/*
 * Tests SynthesizeAudio end to end. A table voice id is mapped through EspeakVoiceFor, the
 * fixture's engine speaks the text, and the result comes back at a client rate as PCM, WAV or MP3.
 * One parameterized test speaks a short text with each voice in the built-in table. Other tests
 * compare pitch across voice types and check the WAV header fields and the MP3 frame header
 * against the requested rate. A further test expects nullopt for a voice the engine lacks and for
 * a rate the encoder rejects.
 */
#include "gateway/speech/speech_pipeline.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_probe.h"
#include "mp3_probe.h"
#include "voice_table_records.h"

namespace shengxia::gateway::speech {
namespace {

using testing::FirstFrameHeader;
using testing::MedianPitchHz;
using testing::ReadLittleEndian32;
using testing::Rms;
using testing::SamplesOfPcm;
using testing::Seconds;
using testing::VoiceRecord;
using testing::VoiceRecords;

constexpr const char* kChineseText = "欢迎使用语音合成";
constexpr const char* kEnglishText = "Welcome to speech synthesis.";
// Client sample rate used unless a test sets its own.
constexpr int kRate = 16000;

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(engine_, nullptr); }

  // The samples of `text` spoken by `voice_id` at kRate.
  std::vector<std::int16_t> Speak(const std::string& voice_id, const char* text) {
    // An unknown id or a failed synthesis is recorded as a failure and gives an empty buffer. The
    // measurements after it then fail on their own rather than crash.
    const std::optional<EspeakVoice> voice = EspeakVoiceFor(voice_id);
    EXPECT_TRUE(voice.has_value()) << voice_id;
    if (!voice) return {};
    const std::optional<std::string> pcm =
        SynthesizeAudio(*engine_, text, {.voice = *voice}, AudioFormat::kPcm, kRate);
    EXPECT_TRUE(pcm.has_value()) << voice_id;
    return SamplesOfPcm(pcm.value_or(""));
  }

  std::unique_ptr<SpeechEngine> engine_ = SpeechEngine::Open();
};

class EveryVoiceTest : public PipelineTest, public ::testing::WithParamInterface<VoiceRecord> {};

TEST_P(EveryVoiceTest, SpeaksAShortTextInItsLanguage) {
  const VoiceRecord& record = GetParam();
  const std::vector<std::int16_t> samples =
      Speak(record.voice_id, record.scene == "英文场景" ? kEnglishText : kChineseText);
  EXPECT_GT(Rms(samples), 300);
  EXPECT_GT(Seconds(samples, kRate), 0.8);
  EXPECT_LT(Seconds(samples, kRate), 6.0);
}

// One test per table record, named by its voice id, so every id must be usable as a test name.
INSTANTIATE_TEST_SUITE_P(VoiceTable, EveryVoiceTest, ::testing::ValuesIn(VoiceRecords()),
                         [](const ::testing::TestParamInfo<VoiceRecord>& info) {
                           return info.param.voice_id;
                         });

TEST_F(PipelineTest, GivesChildVoicesTheHighestAndMaleVoicesTheLowestPitch) {
  const auto pitch = [this](const char* voice_id) {
    // Unvoiced output gives 0 instead of nullopt, which makes the comparisons below fail rather
    // than stop the test.
    return MedianPitchHz(Speak(voice_id, kChineseText), kRate).value_or(0);
  };
  const double child = pitch("Sitong");
  const double female = pitch("Xiaoyun");
  const double male = pitch("Xiaogang");
  // A chain of ratios. For example, a male median of 100 Hz needs the female voice above 130 Hz
  // and the child voice above 1.15 × 130 = 149.5 Hz.
  EXPECT_GT(male, 60);
  EXPECT_GT(female, 1.3 * male);
  EXPECT_GT(child, 1.15 * female);
}

TEST_F(PipelineTest, GivesVoicesOfOneTypeDifferentSounds) {
  // Both standard female voices.
  EXPECT_NE(Speak("Xiaoyun", kChineseText), Speak("Sijia", kChineseText));
}

TEST_F(PipelineTest, EncodesInEachFormatAtEachClientRate) {
  const SpeechSettings settings{.voice = *EspeakVoiceFor("Xiaoyun")};
  // 8000 and 16000 Hz are the client rates tested. As MPEG-2.5 and MPEG-2 layer III rates, they
  // also show up unchanged in the MP3 frame header.
  for (const int rate : {8000, 16000}) {
    SCOPED_TRACE(rate);
    const std::optional<std::string> pcm =
        SynthesizeAudio(*engine_, kChineseText, settings, AudioFormat::kPcm, rate);
    ASSERT_TRUE(pcm.has_value());
    const double seconds = Seconds(SamplesOfPcm(*pcm), rate);
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 6.0);

    const std::optional<std::string> wav =
        SynthesizeAudio(*engine_, kChineseText, settings, AudioFormat::kWav, rate);
    ASSERT_TRUE(wav.has_value());
    ASSERT_GT(wav->size(), 44u);
    // In the 44-byte WAV header, the sample rate is at byte 24 and the data chunk size is at byte
    // 40. The data size must equal every byte after the header.
    EXPECT_EQ(ReadLittleEndian32(*wav, 24), static_cast<std::uint32_t>(rate));
    EXPECT_EQ(ReadLittleEndian32(*wav, 40), wav->size() - 44);
    // The bytes after the header are read as raw PCM and must hold audible speech.
    EXPECT_GT(Rms(SamplesOfPcm(std::string_view(*wav).substr(44))), 300);

    const std::optional<std::string> mp3 =
        SynthesizeAudio(*engine_, kChineseText, settings, AudioFormat::kMp3, rate);
    ASSERT_TRUE(mp3.has_value());
    const std::optional<testing::Mp3FrameHeader> header = FirstFrameHeader(*mp3);
    ASSERT_TRUE(header.has_value());
    // The rate from the first frame header must equal the requested client rate.
    EXPECT_EQ(header->sample_rate, rate);
  }
}

TEST_F(PipelineTest, FailsForAVoiceTheEngineLacksOrARateTheEncoderRejects) {
  const SpeechSettings missing_voice{.voice = {.language = "cmn", .variant = "missing"}};
  EXPECT_EQ(SynthesizeAudio(*engine_, kChineseText, missing_voice, AudioFormat::kWav, kRate),
            std::nullopt);
  const SpeechSettings settings{.voice = *EspeakVoiceFor("Xiaoyun")};
  // 12345 Hz is no MP3 sample rate. A rate of 0 is expected to fail even for WAV.
  EXPECT_EQ(SynthesizeAudio(*engine_, kChineseText, settings, AudioFormat::kMp3, 12345),
            std::nullopt);
  EXPECT_EQ(SynthesizeAudio(*engine_, kChineseText, settings, AudioFormat::kWav, 0),
            std::nullopt);
}

}  // namespace
}  // namespace shengxia::gateway::speech
