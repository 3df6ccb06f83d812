#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "platform/bytes.h"

namespace shengxia::app {

// A value behind a lock.
template <typename T>
class Guarded {
 public:
  T get() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    const std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // The value, leaving it empty: a value stored meanwhile is not lost.
  T take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(value_, T{});
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The values the window's handlers and the workflows share. Texts are code
// page 936. Thread-safe: texts behind a lock, the parameters atomic.
struct ProgramState {
  Guarded<std::string> selected_scene;
  Guarded<std::string> selected_type;
  Guarded<std::string> selected_voice;  // the voice id sent to the service
  Guarded<std::string> current_appkey;
  Guarded<std::string> current_token;
  Guarded<std::string> pending_play_path;
  Guarded<platform::Bytes> last_audio;

  // Empties the texts and bytes (at exit, before the global objects go).
  void ClearTexts() {
    for (Guarded<std::string>* text : {&selected_scene, &selected_type, &selected_voice,
                                       &current_appkey, &current_token, &pending_play_path}) {
      text->set({});
    }
    last_audio.set({});
  }

  // The last accepted values of the parameter controls.
  std::atomic<std::int32_t> volume{50};
  std::atomic<std::int32_t> speech_rate{0};
  std::atomic<std::int32_t> pitch_rate{0};
};

}  // namespace shengxia::app
