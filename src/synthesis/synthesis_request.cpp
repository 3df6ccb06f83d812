/*
 * Sends text-to-speech GET requests and turns each answer into audio bytes or a Failure the user
 * can read. Each public entry point builds the URL and an Expected record (the format asked for
 * and the character count), then passes a request object to Request. Request may first make sure a
 * local gateway is running. It then loops: SendOnce makes one transfer, and an audio Content-Type
 * is checked against the format asked for. A busy status waits as BusyRetryWait decides and tries
 * again; any other answer becomes a Refused failure. The pooled overload borrows its request
 * object from a RequestPool, whose cancellation can cut a busy wait short; the other overloads
 * create a fresh object on each call.
 */
#include "synthesis/synthesis_request.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>

#include "audio/audio_check.h"
#include "audio/audio_format.h"
#include "http/http_request.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/busy_retry.h"
#include "synthesis/connection_failure.h"
#include "synthesis/request_pool.h"
#include "synthesis/request_proxy.h"
#include "synthesis/service_address.h"
#include "synthesis/service_answer.h"

namespace shengxia::synthesis {
namespace {

// What the caller asked for, to judge the answer by.
struct Expected {
  audio::AudioFormat format = audio::AudioFormat::kWav;
  std::size_t text_characters = 0;
};

// Clamps to [0, INT32_MAX] so the request object's 32-bit timeouts cannot overflow: a negative
// limit becomes 0, and a limit of days becomes 2147483647.
std::int32_t Milliseconds(std::chrono::milliseconds limit) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(limit.count(), 0, std::numeric_limits<std::int32_t>::max()));
}

std::string Seconds(std::chrono::milliseconds duration) {
  // Rounds up to whole seconds for messages: 1 ms gives "1", 1000 gives "1", 1001 gives "2" and 0
  // gives "0".
  return std::to_string((duration.count() + 999) / 1000);
}

using platform::Failure;
using platform::FailureKind;

Failure FromTransfer(const platform::TransferFailure& failure, std::string endpoint) {
  return {.kind = FailureKind::kConnection,
          .message = ConnectionFailureText(failure, endpoint),
          .summary = ConnectionFailureSummary(failure),
          .where = std::move(endpoint)};
}

// One answer as it came: what it says about itself and its body, shared
// with the request object.
struct Answer {
  std::int32_t status = 0;
  std::string status_text;   // UTF-8
  std::string content_type;  // UTF-8
  std::string retry_after;   // UTF-8
  // May be null; AsError and Request both treat a null body as an empty span.
  std::shared_ptr<const platform::Bytes> body;

  // The returned body span points into *body, so the ErrorAnswer is only usable while that buffer
  // is alive.
  ErrorAnswer AsError() const {
    return {.status = status,
            .status_text = status_text,
            .content_type = content_type,
            .body = body ? std::span<const std::uint8_t>(*body) : std::span<const std::uint8_t>()};
  }
};

// One try: the answer, or why none came.
struct Exchange {
  std::optional<Answer> answer;
  // Carries meaning only when `answer` is empty; after a received answer it is left
  // default-constructed.
  platform::TransferFailure failure;
};

// Sends one GET on `request`, a fresh request object or one a run keeps for
// its next requests (it keeps its connection alive in between).
Exchange SendOnce(http::HttpRequest& request, const std::string& url,
                  const ServiceConnection& connection) {
  // Reset runs before every try because a pooled object arrives still holding an earlier request's
  // settings, so everything below is applied again each time.
  request.Reset();
  // Reset lets every certificate through; this request carries the
  // credentials, so the checks come back on unless the user chose otherwise.
  request.SetIgnoreCertificateErrors(connection.insecure_tls);
  // Without a configured limit, the request object's own per-step limits are left as they are.
  if (connection.time_limit) {
    const std::int32_t limit = Milliseconds(*connection.time_limit);
    // No separate budget for resolving: connecting's covers it.
    request.SetTimeouts(0, limit, limit, limit);
  }
  request.SetTotalTimeout(Milliseconds(connection.total_time_limit));
  request.SetMaxResponseSize(connection.max_answer_bytes);
  ApplyProxy(request, connection);
  request.SetAutoHeaders(false);
  request.Open("GET", url);
  request.Send();
  // Any transfer failure means no status was read; Request reports it at once and does not retry.
  if (platform::TransferFailure failure = request.LastFailure();
      failure.kind != platform::TransferFailureKind::kNone) {
    return {.answer = std::nullopt, .failure = std::move(failure)};
  }
  // The status text and headers are converted from code page 936 to UTF-8 so they fit into the
  // UTF-8 messages built here.
  return {.answer = Answer{.status = request.Status(),
                           .status_text = platform::Cp936ToUtf8(request.StatusText()),
                           .content_type = platform::Cp936ToUtf8(request.ResponseHeader("Content-Type")),
                           .retry_after = platform::Cp936ToUtf8(request.ResponseHeader("Retry-After")),
                           .body = request.SharedResponseBody()},
          .failure = {}};
}

Failure NotAudio(const Answer& answer, const Expected& expected, const audio::NotAudio& found,
                 std::string endpoint) {
  const std::string format(audio::FormatDisplayName(expected.format));
  std::string problem = found.what;
  // A readable text may be the service's own explanation.
  if (found.readable_text) problem.append("：").append(ErrorAnswerText(answer.AsError()));
  // The summary reports the body's byte count, which is 0 when there is no body.
  const std::size_t size = answer.body ? answer.body->size() : 0;
  std::string message = "语音服务 " + endpoint + " 说它返回的是音频，但内容不是 " + format;
  message.append(" 音频，而是").append(problem);
  message.append("。请检查 info.json 中的 gateway 设置是否指向了语音服务，或稍后再试。");
  return {.kind = FailureKind::kNotAudio,
          .message = std::move(message),
          .summary = "应答不是 " + format + " 音频（" + std::to_string(size) + " 字节）",
          .where = std::move(endpoint)};
}

Failure Busy(const Answer& answer, int tries, std::optional<std::chrono::milliseconds> retry_after,
             std::string endpoint) {
  const ErrorAnswer error = answer.AsError();
  std::string message = "语音服务 " + endpoint + " 正忙（HTTP " + std::to_string(answer.status) + "），";
  // When tries remain and a Retry-After was given, the message names the requested wait against
  // kMostBusyWaiting; otherwise it reports how many tries were made.
  if (tries < kMostBusyTries && retry_after) {
    message.append("要求 ").append(Seconds(*retry_after));
    message.append(" 秒后再试，超过了每个请求最多等待的 ").append(Seconds(kMostBusyWaiting));
    message.append(" 秒。");
  } else {
    message.append("已尝试 ").append(std::to_string(tries)).append(" 次仍未成功。");
  }
  message += "请稍后再试。";
  if (!error.body.empty()) message.append("\n").append(ErrorAnswerText(error));
  return {.kind = FailureKind::kServiceBusy,
          .message = std::move(message),
          .summary = ErrorAnswerSummary(error) + "，已尝试 " + std::to_string(tries) + " 次",
          .where = std::move(endpoint)};
}

Failure Refused(const Answer& answer, const Expected& expected, const ServiceConnection& connection,
                std::string endpoint) {
  const ErrorAnswer error = answer.AsError();
  Failure failure{.kind = FailureKind::kServiceError,
                  .message = ErrorAnswerText(error),
                  .summary = ErrorAnswerSummary(error),
                  .where = std::move(endpoint)};
  // A service refuses a text longer than it takes; a limit raised past
  // that in the settings is the likely cause.
  if (answer.status >= 400 && answer.status < 500 &&
      expected.text_characters > kDefaultPieceLimit) {
    failure.message += "\n这段文本有 " + std::to_string(expected.text_characters) +
                       " 个字符，超过了语音服务通常接受的 " + std::to_string(kDefaultPieceLimit) +
                       " 个字符。如果是文本过长，请把 info.json 中的 \"max_text_chars\"（现为 " +
                       std::to_string(connection.piece_limit) + "）调低到服务接受的长度。";
  }
  return failure;
}

double Jitter() {
  // Each thread seeds its own engine once, so concurrent requests never share generator state.
  thread_local std::minstd_rand random(std::random_device{}());
  return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

// `pool`, when the request is one of a run's, may be cancelled while a busy
// service is waited for.
AudioResult Request(http::HttpRequest& request, const std::string& url, const Expected& expected,
                    const ServiceConnection& connection, RequestPool* pool) {
  // Starts as Done so that, when no gateway start is needed, `!gateway` stays false and a
  // connection failure is reported on its own.
  platform::Outcome gateway = platform::Done{};
  if (connection.start_local_gateway && IsDefaultGateway(connection.gateway)) {
    const auto cancelled = [pool] { return pool != nullptr && pool->cancelled(); };
    // Uses the run's shared start record when present; without one, EnsureLocalGateway is called
    // directly.
    gateway = connection.gateway_start
                  ? connection.gateway_start->Ensure(connection.gateway_program, cancelled)
                  : EnsureLocalGateway(connection.gateway_program, cancelled);
    // Only cancellation ends the request here. Any other start failure is kept and only attached
    // to a later connection failure, because the service may answer anyway.
    if (!gateway && gateway.failure().kind == platform::FailureKind::kCancelled) {
      return gateway.failure();
    }
  }
  std::string endpoint = ServiceEndpoint(connection.gateway);
  std::chrono::milliseconds waited{0};
  // `tries` counts from 1, and the loop is left only through a return.
  for (int tries = 1;; ++tries) {
    const Exchange exchange = SendOnce(request, url, connection);
    if (!exchange.answer) {
      Failure described = FromTransfer(exchange.failure, std::move(endpoint));
      if (!gateway) {
        // Why nothing answered: the local gateway could not be started.
        described.message.append("\n").append(gateway.failure().message);
        described.summary.append("; ").append(gateway.failure().summary);
      }
      return described;
    }
    const Answer& answer = *exchange.answer;
    // An answer labelled audio is judged by its body whatever its status code; only then do status
    // codes decide.
    if (IsAudioMediaType(answer.content_type)) {
      const std::span<const std::uint8_t> body =
          answer.body ? std::span<const std::uint8_t>(*answer.body) : std::span<const std::uint8_t>();
      if (const std::optional<audio::NotAudio> found = audio::FindNotAudio(expected.format, body)) {
        return NotAudio(answer, expected, *found, std::move(endpoint));
      }
      return answer.body;
    }
    if (!IsBusyStatus(answer.status)) {
      return Refused(answer, expected, connection, std::move(endpoint));
    }
    const std::optional<std::chrono::milliseconds> retry_after =
        ParseRetryAfter(answer.retry_after, std::chrono::system_clock::now());
    const std::optional<std::chrono::milliseconds> wait =
        BusyRetryWait(tries, retry_after, waited, Jitter());
    if (!wait) {
      return Busy(answer, tries, retry_after, std::move(endpoint));
    }
    if (pool != nullptr) {
      // Pause returns false when the pool is cancelled during the wait, and the request then ends
      // as kCancelled. Without a pool the thread simply sleeps, and nothing can interrupt it.
      if (!pool->Pause(*wait)) return platform::MakeFailure(FailureKind::kCancelled, "已取消");
    } else {
      std::this_thread::sleep_for(*wait);
    }
    waited += *wait;
  }
}

http::HttpRequest NewRequest() {
  http::HttpRequest request;
  request.Initialize();
  return request;
}

Expected ExpectedOf(const SynthesisParameters& parameters, std::string_view utf8_text) {
  // An unknown format name falls back to WAV; characters are UTF-8 code points, so "你好" counts 2.
  return {.format = audio::AudioFormatNamed(parameters.format).value_or(audio::AudioFormat::kWav),
          .text_characters = CountCodePoints(utf8_text)};
}

}  // namespace

std::string ServiceEndpoint(std::string_view gateway) {
  const std::string base = ServiceBaseAddress(gateway);
  std::string_view address = base;
  address.remove_prefix(std::min(address.size(), address.find("://") + 3));
  return std::string(address.substr(0, address.find('/')));
}

AudioResult RequestSynthesis(const SynthesisParameters& parameters,
                             const ServiceConnection& connection) {
  http::HttpRequest request = NewRequest();
  // The code page 936 text is converted only to count its characters; the URL is built from the
  // parameters as they are.
  return Request(request, BuildRequestUrl(parameters, connection.gateway),
                 ExpectedOf(parameters, platform::Cp936ToUtf8(parameters.text)), connection,
                 nullptr);
}

AudioResult RequestSynthesisOfUtf8Text(const SynthesisParameters& parameters,
                                       std::string_view utf8_text,
                                       const ServiceConnection& connection) {
  http::HttpRequest request = NewRequest();
  return Request(request, BuildRequestUrlForUtf8Text(parameters, utf8_text, connection.gateway),
                 ExpectedOf(parameters, utf8_text), connection, nullptr);
}

AudioResult RequestSynthesisOfUtf8Text(const SynthesisParameters& parameters,
                                       std::string_view utf8_text,
                                       const ServiceConnection& connection, RequestPool& pool) {
  // The lease keeps the pooled request object, with its live connection, for the whole call, busy
  // waits included.
  RequestPool::Lease lease = pool.Acquire();
  return Request(lease.request(),
                 BuildRequestUrlForUtf8Text(parameters, utf8_text, connection.gateway),
                 ExpectedOf(parameters, utf8_text), connection, &pool);
}

}  // namespace shengxia::synthesis
