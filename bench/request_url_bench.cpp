// The cost of building a request URL for a 300-character Chinese text; it
// should be negligible next to a network round trip (milliseconds).

#include <string>

#include <benchmark/benchmark.h>

#include "platform/text/cp936_codec.h"
#include "synthesis/request_url.h"

namespace {

void BuildRequestUrl_300ChineseCharacters(benchmark::State& state) {
  std::u16string characters;
  for (int i = 0; i < 300; ++i) characters += static_cast<char16_t>(u'\u4E00' + i * 37 % 5000);
  const shengxia::synthesis::SynthesisParameters parameters{
      .appkey = "appkey0123456789",
      .token = "token0123456789abcdef0123456789ab",
      .text = shengxia::platform::Utf16ToCp936(characters),
      .format = "mp3",
      .sample_rate = "16000",
      .voice = "Xiaoyun",
      .volume = 50,
      .speech_rate = -120,
      .pitch_rate = 0};
  for (auto _ : state) {
    std::string url = shengxia::synthesis::BuildRequestUrl(parameters, "tts.gateway.test");
    benchmark::DoNotOptimize(url.data());
  }
}

BENCHMARK(BuildRequestUrl_300ChineseCharacters);

}  // namespace
