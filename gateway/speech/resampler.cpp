#include "gateway/speech/resampler.h"

#include <cstddef>

#include <soxr.h>

namespace shengxia::gateway::speech {

std::vector<std::int16_t> Resample(std::span<const std::int16_t> samples, int from_rate,
                                   int to_rate) {
  if (samples.empty() || from_rate <= 0 || to_rate <= 0) return {};
  if (from_rate == to_rate) return {samples.begin(), samples.end()};

  // Room for the exact ratio and a few samples of rounding.
  const auto capacity = static_cast<std::size_t>(static_cast<double>(samples.size()) * to_rate /
                                                 from_rate) + 16;
  std::vector<std::int16_t> output(capacity);

  soxr_io_spec_t io_spec = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  // Speech from the engine is already 16-bit: no dither, so silence stays
  // silent.
  io_spec.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no worker threads

  std::size_t consumed = 0;
  std::size_t produced = 0;
  const soxr_error_t error =
      soxr_oneshot(from_rate, to_rate, 1, samples.data(), samples.size(), &consumed,
                   output.data(), output.size(), &produced, &io_spec, &quality, &runtime);
  if (error != nullptr) return {};
  output.resize(produced);
  return output;
}

}  // namespace shengxia::gateway::speech
