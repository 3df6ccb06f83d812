// Code page 936 <-> UTF-16 throughput of our table codec against the C
// library's iconv, on 1 MiB of mixed Chinese and ASCII text.

#include <iconv.h>

#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/text/cp936_codec.h"

namespace {

using shengxia::platform::Cp936ToUtf16;
using shengxia::platform::Utf16ToCp936;

// About 1 MiB: runs of common Chinese characters (rows 0xB0..0xD6 of the
// GB2312 level-1 block, all mapped, two bytes each) alternating with ASCII words and punctuation, the mix of a
// typical text typed for synthesis. Fixed seed: the same text every run.
const std::string& MixedCp936Text() {
  static const std::string text = [] {
    std::mt19937 random(936);
    std::uniform_int_distribution<int> lead(0xB0, 0xD6), trail(0xA1, 0xFE), run(2, 24),
        letter('a', 'z');
    std::string result;
    while (result.size() < (1u << 20)) {
      for (int i = run(random); i > 0; --i) {
        result += static_cast<char>(lead(random));
        result += static_cast<char>(trail(random));
      }
      result += ' ';
      for (int i = run(random) / 3 + 1; i > 0; --i) result += static_cast<char>(letter(random));
      result += random() % 4 == 0 ? "\r\n" : ", ";
    }
    return result;
  }();
  return text;
}

const std::u16string& MixedUtf16Text() {
  static const std::u16string text = Cp936ToUtf16(MixedCp936Text());
  return text;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() { iconv_close(handle_); }

  // Converts into `output`, which must be large enough; returns bytes
  // written, or 0 when the input was not converted whole.
  std::size_t Convert(const void* input, std::size_t size, std::string& output) const {
    char* in = const_cast<char*>(static_cast<const char*>(input));
    char* out = output.data();
    std::size_t in_left = size;
    std::size_t out_left = output.size();
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
      return 0;
    }
    return output.size() - out_left;
  }

 private:
  iconv_t handle_;
};

void Cp936ToUtf16_Ours(benchmark::State& state) {
  const std::string& text = MixedCp936Text();
  for (auto _ : state) {
    std::u16string result = Cp936ToUtf16(text);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void Cp936ToUtf16_Iconv(benchmark::State& state) {
  const std::string& text = MixedCp936Text();
  const Iconv converter("UTF-16LE", "CP936");
  for (auto _ : state) {
    // Allocated per run, as our function returns a new string.
    std::string result(text.size() * 2, '\0');
    result.resize(converter.Convert(text.data(), text.size(), result));
    if (result.empty()) state.SkipWithError("iconv rejected the text");
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void Utf16ToCp936_Ours(benchmark::State& state) {
  const std::u16string& text = MixedUtf16Text();
  for (auto _ : state) {
    std::string result = Utf16ToCp936(text);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(MixedCp936Text().size()));
}

void Utf16ToCp936_Iconv(benchmark::State& state) {
  const std::u16string& text = MixedUtf16Text();
  const Iconv converter("CP936", "UTF-16LE");
  for (auto _ : state) {
    std::string result(text.size() * 2, '\0');
    result.resize(converter.Convert(text.data(), text.size() * 2, result));
    if (result.empty()) state.SkipWithError("iconv rejected the text");
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(MixedCp936Text().size()));
}

BENCHMARK(Cp936ToUtf16_Ours);
BENCHMARK(Cp936ToUtf16_Iconv);
BENCHMARK(Utf16ToCp936_Ours);
BENCHMARK(Utf16ToCp936_Iconv);

}  // namespace
