#pragma once

#include <string>

#include "synthesis/request_url.h"

namespace shengxia::testing {

// A request as the window makes one: appkey "key", token "tok", voice
// Xiaoyun at 16000 Hz with the default parameters, `text` (code page 936)
// in `format`.
inline synthesis::SynthesisParameters SampleRequest(std::string format = "wav",
                                                    std::string text = "hi") {
  return {.appkey = "key",
          .token = "tok",
          .text = std::move(text),
          .format = std::move(format),
          .sample_rate = "16000",
          .voice = "Xiaoyun",
          .volume = 50,
          .speech_rate = 0,
          .pitch_rate = 0};
}

}  // namespace shengxia::testing
