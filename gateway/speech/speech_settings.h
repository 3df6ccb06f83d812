#pragma once

#include "gateway/speech/voice_map.h"

namespace shengxia::gateway::speech {

// How a text is to be spoken, in the client's terms. The caller validates
// the ranges; the engine clamps values outside them.
struct SpeechSettings {
  EspeakVoice voice;
  int volume = 50;       // 0..100
  int speech_rate = 0;   // -500..500: half to double the normal speed
  int pitch_rate = 0;    // -500..500: lowest to highest pitch
};

// The engine's values for the settings. Each rises with its setting, and the
// neutral settings (volume 50, rates 0) give the engine's normal values.

// Amplitude 0..200 (100 normal): twice the volume.
int EspeakAmplitude(int volume);
// Words per minute 88..350 (175 normal): the speed doubles every 500 steps.
int EspeakWordsPerMinute(int speech_rate);
// Base pitch 0..99 (50 normal).
int EspeakPitch(int pitch_rate);

}  // namespace shengxia::gateway::speech
