/*
 * Builds the TextRequest one run shares from the CLI options and the resolved service settings.
 * Absent options take defaults: sample rate "16000", volume 50, speech and pitch rates 0.
 * parameters.text stays empty, because each text's wording reaches the service through its
 * segments, with `voice` holding the same voice and rates.
 */
#include "cli/text_request.h"

#include <chrono>
#include <cstddef>

#include "platform/files/locations.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/local_gateway.h"

namespace shengxia::cli {

TextRequest MakeTextRequest(const CliOptions& options, const ServiceSettings& service,
                            std::string_view voice_id, const std::string& format) {
  TextRequest request;
  request.parameters = {.appkey = service.appkey,
                        .token = service.token,
                        .text = "",
                        .format = format,
                        .sample_rate = options.sample_rate.value_or("16000"),
                        .voice = platform::Utf8ToCp936(voice_id),
                        .volume = options.volume.value_or(50),
                        .speech_rate = options.speech_rate.value_or(0),
                        .pitch_rate = options.pitch_rate.value_or(0)};
  request.voice = {.voice = std::string(voice_id),
                   .volume = request.parameters.volume,
                   .speech_rate = request.parameters.speech_rate,
                   .pitch_rate = request.parameters.pitch_rate};
  request.connection = service.connection;
  // --timeout replaces only the total time limit; every other connection setting stays as the
  // settings gave it.
  if (options.timeout_seconds) {
    request.connection.total_time_limit = std::chrono::seconds(*options.timeout_seconds);
  }
  request.connection.start_local_gateway = true;
  // The local gateway is always requested, and its program is looked up in the folder the program
  // runs from.
  request.connection.gateway_program = synthesis::FindGatewayProgram(platform::RunDirectory());
  request.in_flight = static_cast<std::size_t>(options.jobs);
  if (options.subtitles) request.subtitles = synthesis::SubtitleFormatNamed(*options.subtitles);
  request.cue_limit = service.cue_limit;
  return request;
}

}  // namespace shengxia::cli
