#include "gateway/speech/speech_engine.h"

#include <atomic>
#include <string>
#include <utility>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace shengxia::gateway::speech {
namespace {

static_assert(sizeof(short) == sizeof(std::int16_t));

std::atomic<bool> engine_alive{false};

// Receives each piece of a synthesis; the samples go to the vector that
// Synthesize passes as user data.
int CollectSamples(short* samples, int count, espeak_EVENT* events) {
  if (samples != nullptr && count > 0) {
    auto& collected = *static_cast<std::vector<std::int16_t>*>(events->user_data);
    collected.insert(collected.end(), samples, samples + count);
  }
  return 0;  // go on
}

// Starts the library for synchronous synthesis. The older one-call start
// either exits the process when the voice data is missing or carries on as
// if it had worked; these calls report the failure.
bool StartLibrary() {
  espeak_ng_InitializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  espeak_ng_ClearErrorContext(&context);
  return status == ENS_OK &&
         espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) == ENS_OK;
}

}  // namespace

std::unique_ptr<SpeechEngine> SpeechEngine::Open() {
  if (engine_alive.exchange(true)) return nullptr;
  // Only the thread that set engine_alive gets here, so the library's
  // start-up runs once at a time.
  static int started_sample_rate = 0;
  if (started_sample_rate == 0) {
    if (!StartLibrary()) {
      engine_alive = false;
      return nullptr;
    }
    espeak_SetSynthCallback(CollectSamples);
    started_sample_rate = espeak_ng_GetSampleRate();
  }
  return std::make_unique<SpeechEngine>(PassKey{}, started_sample_rate, InstalledVoices::List());
}

SpeechEngine::SpeechEngine(PassKey, int native_sample_rate, InstalledVoices voices)
    : native_sample_rate_(native_sample_rate), voices_(std::move(voices)) {}

SpeechEngine::~SpeechEngine() { engine_alive = false; }

std::optional<std::vector<std::int16_t>> SpeechEngine::Synthesize(std::string_view utf8_text,
                                                                  const SpeechSettings& settings) {
  if (!LoadVoice(settings.voice) || !ApplyParameters(settings)) return std::nullopt;

  const std::string text(utf8_text);  // the engine reads up to a NUL
  std::vector<std::int16_t> samples;
  const espeak_ng_STATUS status =
      espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                           nullptr, &samples);
  if (status != ENS_OK || espeak_ng_Synchronize() != ENS_OK) return std::nullopt;
  return samples;
}

// Loaded for every text, even when it is the voice already loaded: loading
// clears the echo that voices with one would carry from the end of the last
// text into the start of this one.
bool SpeechEngine::LoadVoice(const EspeakVoice& voice) {
  const std::optional<std::string> name = voices_.VoiceNameFor(voice);
  return name && espeak_ng_SetVoiceByName(name->c_str()) == ENS_OK;
}

bool SpeechEngine::ApplyParameters(const SpeechSettings& settings) {
  return espeak_ng_SetParameter(espeakRATE, EspeakWordsPerMinute(settings.speech_rate), 0) ==
             ENS_OK &&
         espeak_ng_SetParameter(espeakVOLUME, EspeakAmplitude(settings.volume), 0) == ENS_OK &&
         espeak_ng_SetParameter(espeakPITCH, EspeakPitch(settings.pitch_rate), 0) == ENS_OK;
}

}  // namespace shengxia::gateway::speech
