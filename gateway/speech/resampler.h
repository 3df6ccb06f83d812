#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace shengxia::gateway::speech {

// `samples` (16-bit mono at `from_rate` Hz) converted to `to_rate` Hz with a
// high-quality band-limited resampler; the output has about
// samples.size() * to_rate / from_rate samples. The same rate gives a copy;
// no samples, or a rate that is not positive, give no samples.
std::vector<std::int16_t> Resample(std::span<const std::int16_t> samples, int from_rate,
                                   int to_rate);

}  // namespace shengxia::gateway::speech
