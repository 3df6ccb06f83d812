#include "gateway/service/gateway_server.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>
#include <variant>

#include "gateway/service/query_string.h"
#include "synthesis/service_path.h"

namespace shengxia::gateway {
namespace {

using Clock = std::chrono::steady_clock;

// When the request being handled on this thread arrived: set before routing,
// read by the logger, which runs on the same thread after the handler.
thread_local Clock::time_point request_started;
// What the log line says about the synthesis request handled on this thread.
thread_local std::string request_summary;

constexpr int kTimeoutSeconds = 30;

std::string_view FormatName(speech::AudioFormat format) {
  switch (format) {
    case speech::AudioFormat::kWav: return "wav";
    case speech::AudioFormat::kMp3: return "mp3";
    case speech::AudioFormat::kPcm: return "pcm";
  }
  return "?";
}

void SendError(httplib::Response& response, const GatewayError& error) {
  response.status = error.http_status;
  response.set_content(ErrorBody(error), kErrorContentType);
}

// The error sent for a status that no handler filled in (httplib's own
// refusals and unknown paths).
GatewayError ErrorForStatus(int status, const std::string& path) {
  switch (status) {
    case 404: return {404, error_code::kNotFound, "找不到请求的路径 " + path};
    case 405: return {405, error_code::kMethodNotAllowed, "只支持 GET 请求"};
    case 414: return {414, error_code::kRequestTooLong, "请求地址过长"};
    default:
      return {status, error_code::kInvalidParameter,
              "无法处理的请求（HTTP " + std::to_string(status) + "）"};
  }
}

std::size_t CountCharacters(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string UtcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

struct GatewayServer::Impl {
  Impl(GatewayOptions given_options, SynthesisQueue::Synthesizer synthesize, LogSink given_log)
      : options(std::move(given_options)),
        queue(std::move(synthesize), options.queue_capacity),
        log(given_log ? std::move(given_log) : [](const std::string& line) {
          std::fputs((line + "\n").c_str(), stderr);
        }) {
    server.set_read_timeout(kTimeoutSeconds);
    server.set_write_timeout(kTimeoutSeconds);
    server.set_payload_max_length(0);
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      request_started = Clock::now();
      request_summary.clear();
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      if (request.path != synthesis::kSynthesisPath) {
        SendError(response, ErrorForStatus(404, request.path));
        return;
      }
      HandleTts(request, response);
    });
    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
      if (!response.body.empty()) return;
      SendError(response, ErrorForStatus(response.status, request.path));
    });
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
      Log(request, response);
    });
  }

  void HandleTts(const httplib::Request& request, httplib::Response& response) {
    const std::size_t mark = request.target.find('?');
    const std::string_view query = mark == std::string::npos
                                       ? std::string_view()
                                       : std::string_view(request.target).substr(mark + 1);
    std::variant<TtsRequest, GatewayError> read =
        ReadTtsRequest(ParseQuery(query), options.credentials);
    if (const auto* error = std::get_if<GatewayError>(&read)) {
      SendError(response, *error);
      return;
    }
    TtsRequest& tts = std::get<TtsRequest>(read);
    const std::string summary = "voice=" + tts.voice +
                                " format=" + std::string(FormatName(tts.format)) +
                                " sample_rate=" + std::to_string(tts.sample_rate) +
                                " chars=" + std::to_string(CountCharacters(tts.text));
    request_summary = summary;
    std::optional<std::future<SynthesisQueue::Result>> pending = queue.Submit(std::move(tts));
    if (!pending) {
      SendError(response, {503, error_code::kBusy, "服务繁忙，请稍后再试"});
      return;
    }
    const SynthesisQueue::Result audio = pending->get();
    if (!audio) {
      SendError(response, {500, error_code::kSynthesisFailed, "语音合成失败"});
      return;
    }
    response.status = 200;
    response.set_content(*audio, kAudioContentType);
  }

  void Log(const httplib::Request& request, const httplib::Response& response) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - request_started);
    std::string line = UtcTimestamp() + " " + request.remote_addr + " " + request.method + " " +
                       request.path + " " + std::to_string(response.status) + " " +
                       std::to_string(response.body.size()) + "B " +
                       std::to_string(elapsed.count()) + "ms";
    if (!request_summary.empty()) line += " " + request_summary;
    log(line);
  }

  GatewayOptions options;
  SynthesisQueue queue;
  LogSink log;
  httplib::Server server;
  bool bound = false;
};

GatewayServer::GatewayServer(GatewayOptions options, SynthesisQueue::Synthesizer synthesize,
                             LogSink log)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(synthesize), std::move(log))) {}

GatewayServer::~GatewayServer() { Stop(); }

std::optional<int> GatewayServer::Bind() {
  if (impl_->options.port == 0) {
    const int port = impl_->server.bind_to_any_port(impl_->options.host);
    if (port <= 0) return std::nullopt;
    impl_->bound = true;
    return port;
  }
  if (!impl_->server.bind_to_port(impl_->options.host, impl_->options.port)) return std::nullopt;
  impl_->bound = true;
  return impl_->options.port;
}

bool GatewayServer::Serve() {
  if (!impl_->bound) return false;
  return impl_->server.listen_after_bind();
}

void GatewayServer::Stop() {
  impl_->queue.Stop();
  impl_->server.stop();
}

}  // namespace shengxia::gateway
