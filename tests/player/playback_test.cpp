// The wrappers on the real audio control while a WAV file plays. Run under
// a sound server with a null output, so that playback really happens on a
// machine without a sound card.

#include <QTest>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "player/media_player.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/sine_wav.h"

namespace shengxia::player {
namespace {

constexpr std::int32_t kPlaying = 3;

double AsDouble(const PlayerValue& value) {
  if (const auto* number = std::get_if<double>(&value)) return *number;
  if (const auto* number = std::get_if<std::int32_t>(&value)) return *number;
  return -1;
}

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Long enough to be still playing through every check below.
    ASSERT_TRUE(testing::WriteSineWav(temp_.path() / "tone.wav", 20.0));
    ASSERT_NE(player_.Create(&label_, 0, 0, 312, 65, 0), 0);
    player_.SetPlayStateChangeHandler([this](std::int32_t, std::vector<PlayerValue>& arguments) {
      play_states_.push_back(std::get<std::int32_t>(arguments.at(0)));
      return PlayerValue();
    });
    player_.SetMediaErrorHandler([this](std::int32_t, std::vector<PlayerValue>&) {
      ++errors_;
      return PlayerValue();
    });
  }
  void TearDown() override { player_.Destroy(); }

  // Loads the tone and plays it until the control says it is playing.
  void PlayTone() {
    player_.SetURL((temp_.path() / "tone.wav").string());
    PlayerControls controls = player_.GetControls();
    controls.Play();
    controls.Destroy();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
          return errors_ > 0 || std::find(play_states_.begin(), play_states_.end(), kPlaying) !=
                                    play_states_.end();
        },
        10000));
    ASSERT_EQ(errors_, 0) << "no playback: is a sound output there?";
  }

  testing::ScopedTempDir temp_;
  QWidget label_;
  MediaPlayer player_;
  std::vector<std::int32_t> play_states_;
  int errors_ = 0;
};

TEST_F(PlaybackTest, PlayingReportsTheStateAndTheMediasDuration) {
  PlayTone();
  EXPECT_EQ(player_.GetPlayState(), PlayerValue(kPlaying));
  PlayerMedia media = player_.GetCurrentMedia();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return std::abs(AsDouble(media.GetDuration()) - 20.0) < 0.05; }, 5000))
      << AsDouble(media.GetDuration());
  EXPECT_EQ(media.GetDurationString(), PlayerValue(std::string("00:20")));
  const PlayerValue url = player_.GetURL();
  const auto* source = std::get_if<std::string>(&url);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(media.GetSourceURL(), PlayerValue(*source));
}

TEST_F(PlaybackTest, PositionVolumeAndRateRoundTrip) {
  PlayTone();
  PlayerControls controls = player_.GetControls();
  // Right after playback starts: the engine may not be able to seek yet,
  // and the control must still get there.
  controls.SetCurrentPosition(12.0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return AsDouble(controls.GetCurrentPosition()) >= 12.0; }, 3000))
      << AsDouble(controls.GetCurrentPosition());
  EXPECT_EQ(controls.GetCurrentPositionString(), PlayerValue(std::string("00:12")));

  PlayerSettings settings = player_.GetSettings();
  for (const std::int32_t volume : {0, 30, 100}) {
    settings.SetVolume(volume);
    EXPECT_EQ(settings.GetVolume(), PlayerValue(volume));
  }
  settings.SetMute(true);
  EXPECT_EQ(settings.GetMute(), PlayerValue(std::int32_t{1}));
  settings.SetMute(false);
  EXPECT_EQ(settings.GetMute(), PlayerValue(std::int32_t{0}));

  settings.SetRate(1.5);
  EXPECT_EQ(settings.GetRate(), PlayerValue(1.5));
  EXPECT_EQ(player_.GetCurrentMedia().GetName(), PlayerValue(std::string("tone")));
  EXPECT_EQ(controls.GetIsAvailable("pause"), PlayerValue(std::int32_t{1}));
  EXPECT_EQ(controls.GetIsAvailable("play"), PlayerValue(std::int32_t{0}));

  controls.Pause();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return player_.GetPlayState() != PlayerValue(kPlaying); }, 3000));
}

}  // namespace
}  // namespace shengxia::player
