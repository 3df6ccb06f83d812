#include "gateway/speech/audio_encoding.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include <lame/lame.h>

namespace shengxia::gateway::speech {
namespace {

struct LameCloser {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using LameHandle = std::unique_ptr<lame_global_flags, LameCloser>;

// Samples handed to the encoder per call, which bounds its output buffer.
constexpr std::size_t kChunkSamples = 8192;
// The encoder's own worst case for a call: 1.25 bytes per sample + 7200.
constexpr std::size_t kChunkOutputBytes = kChunkSamples * 5 / 4 + 7200;
// The rates MPEG audio layer III defines (versions 1, 2 and 2.5); the
// encoder would quietly resample any other rate to one of these.
constexpr std::array<int, 9> kMp3SampleRates = {8000,  11025, 12000, 16000, 22050,
                                                24000, 32000, 44100, 48000};
// Quality 0 (best) to 9 (fastest); 5 is the encoder's own default trade-off.
constexpr int kEncoderQuality = 5;

LameHandle OpenEncoder(int sample_rate) {
  LameHandle encoder(lame_init());
  if (!encoder) return nullptr;
  lame_global_flags* const flags = encoder.get();
  const bool configured =
      lame_set_num_channels(flags, 1) == 0 && lame_set_mode(flags, MONO) == 0 &&
      lame_set_in_samplerate(flags, sample_rate) == 0 &&
      lame_set_out_samplerate(flags, sample_rate) == 0 && lame_set_VBR(flags, vbr_off) == 0 &&
      // Two bits per sample: 32 kbps at 16000 Hz, 16 kbps at 8000 Hz.
      lame_set_brate(flags, std::max(8, sample_rate / 500)) == 0 &&
      lame_set_quality(flags, kEncoderQuality) == 0 && lame_init_params(flags) == 0;
  if (!configured) return nullptr;
  return encoder;
}

// Appends the bytes the encoder wrote into `buffer`; false when it reported
// an error (a negative count).
bool Append(std::string& mp3, const std::vector<unsigned char>& buffer, int written) {
  if (written < 0) return false;
  mp3.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(written));
  return true;
}

}  // namespace

std::optional<std::string> EncodeMp3(std::span<const std::int16_t> samples, int sample_rate) {
  if (std::ranges::find(kMp3SampleRates, sample_rate) == kMp3SampleRates.end()) {
    return std::nullopt;
  }
  const LameHandle encoder = OpenEncoder(sample_rate);
  if (!encoder) return std::nullopt;

  std::string mp3;
  std::vector<unsigned char> buffer(kChunkOutputBytes);
  for (std::size_t start = 0; start < samples.size(); start += kChunkSamples) {
    const std::span<const std::int16_t> chunk =
        samples.subspan(start, std::min(kChunkSamples, samples.size() - start));
    // Mono: the encoder reads the first channel only.
    const int written = lame_encode_buffer(encoder.get(), chunk.data(), chunk.data(),
                                           static_cast<int>(chunk.size()), buffer.data(),
                                           static_cast<int>(buffer.size()));
    if (!Append(mp3, buffer, written)) return std::nullopt;
  }
  const int flushed =
      lame_encode_flush(encoder.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (!Append(mp3, buffer, flushed)) return std::nullopt;

  // The first frame was left blank for the tag that tells players the
  // encoder's delay and padding (for an exact length); it is known only now.
  const std::size_t tag_size = lame_get_lametag_frame(encoder.get(), buffer.data(), buffer.size());
  if (tag_size > 0 && tag_size <= mp3.size()) {
    std::copy_n(buffer.data(), tag_size, mp3.begin());
  }
  return mp3;
}

}  // namespace shengxia::gateway::speech
