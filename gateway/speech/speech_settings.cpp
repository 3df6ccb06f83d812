#include "gateway/speech/speech_settings.h"

#include <algorithm>
#include <cmath>

namespace shengxia::gateway::speech {
namespace {

constexpr int kMaxVolume = 100;
constexpr int kMaxRate = 500;

constexpr int kNormalAmplitude = 100;
constexpr int kNormalWordsPerMinute = 175;
constexpr int kNormalPitch = 50;
constexpr int kMaxPitch = 99;

}  // namespace

int EspeakAmplitude(int volume) {
  return std::clamp(volume, 0, kMaxVolume) * kNormalAmplitude * 2 / kMaxVolume;
}

int EspeakWordsPerMinute(int speech_rate) {
  const double doublings = static_cast<double>(std::clamp(speech_rate, -kMaxRate, kMaxRate)) /
                           kMaxRate;
  return static_cast<int>(std::lround(kNormalWordsPerMinute * std::exp2(doublings)));
}

int EspeakPitch(int pitch_rate) {
  const int rate = std::clamp(pitch_rate, -kMaxRate, kMaxRate);
  // The two halves have different spans (50 below normal, 49 above), so
  // each is scaled on its own to reach both ends exactly.
  const int span = rate < 0 ? kNormalPitch : kMaxPitch - kNormalPitch;
  return kNormalPitch + static_cast<int>(std::lround(static_cast<double>(rate) * span / kMaxRate));
}

}  // namespace shengxia::gateway::speech
