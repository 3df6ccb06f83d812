// The gateway's speech pipeline on a 100-character Chinese text at 16000 Hz:
// synthesis, resampling and encoding together, as a request runs them. The
// "rtf" counter is the real-time factor, wall time spent per second of audio
// produced; the gateway wants it at 0.1 or below. EngineAlone times synthesis
// alone at the engine's own rate, to show what the rest costs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/speech/speech_engine.h"
#include "gateway/speech/speech_pipeline.h"
#include "gateway/speech/voice_map.h"

namespace {

namespace speech = shengxia::gateway::speech;

constexpr const char* kText =
    "声匣语音合成是一款桌面语音合成工具，它把文字转换成自然流畅的语音。"
    "用户可以选择不同的发音人、语速、语调和音量，并把结果保存为音频文件。"
    "本地网关让程序在没有网络的时候也能正常工作，随时为用户们提供服务。";
constexpr int kSampleRate = 16000;

using Clock = std::chrono::steady_clock;

// One engine for the whole process, as in the gateway.
speech::SpeechEngine* Engine() {
  static const std::unique_ptr<speech::SpeechEngine> engine = speech::SpeechEngine::Open();
  return engine.get();
}

speech::SpeechSettings Settings() { return {.voice = *speech::EspeakVoiceFor("Xiaoyun")}; }

// Wall seconds spent per second of audio, over all the runs since `start`.
double RealTimeFactor(const benchmark::State& state, Clock::time_point start,
                      double audio_seconds_per_run) {
  const std::chrono::duration<double> spent = Clock::now() - start;
  return spent.count() / (audio_seconds_per_run * static_cast<double>(state.iterations()));
}

void SynthesizeAudio(benchmark::State& state, speech::AudioFormat format) {
  speech::SpeechEngine* const engine = Engine();
  const std::optional<std::string> pcm =
      engine ? speech::SynthesizeAudio(*engine, kText, Settings(), speech::AudioFormat::kPcm,
                                       kSampleRate)
             : std::nullopt;
  if (!pcm) {
    state.SkipWithError("the speech engine does not work");
    return;
  }
  const double audio_seconds = static_cast<double>(pcm->size() / 2) / kSampleRate;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const std::optional<std::string> audio =
        speech::SynthesizeAudio(*engine, kText, Settings(), format, kSampleRate);
    benchmark::DoNotOptimize(audio);
  }
  state.counters["audio_s"] = audio_seconds;
  state.counters["rtf"] = RealTimeFactor(state, start, audio_seconds);
}

void EngineAlone(benchmark::State& state) {
  speech::SpeechEngine* const engine = Engine();
  const std::optional<std::vector<std::int16_t>> samples =
      engine ? engine->Synthesize(kText, Settings()) : std::nullopt;
  if (!samples) {
    state.SkipWithError("the speech engine does not work");
    return;
  }
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const std::optional<std::vector<std::int16_t>> spoken = engine->Synthesize(kText, Settings());
    benchmark::DoNotOptimize(spoken);
  }
  state.counters["rtf"] = RealTimeFactor(
      state, start, static_cast<double>(samples->size()) / engine->native_sample_rate());
}

BENCHMARK_CAPTURE(SynthesizeAudio, Wav, speech::AudioFormat::kWav)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SynthesizeAudio, Mp3, speech::AudioFormat::kMp3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(EngineAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
