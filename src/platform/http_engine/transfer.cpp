#include "platform/http_engine/transfer.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "platform/http_engine/transfer_error.h"

namespace shengxia::platform::http_engine_internal {
namespace {

using Clock = std::chrono::steady_clock;

// A Content-Length above this is not trusted for reserving memory up
// front; such a body still arrives, growing its buffer as it comes.
constexpr curl_off_t kMaxReservation = curl_off_t{256} * 1024 * 1024;

// When no idle limit is near, the loop still looks at its state this often.
constexpr int kLongestWaitMs = 1000;

Transfer& Self(void* self) { return *static_cast<Transfer*>(self); }

TransferResult Failed(TransferFailure failure) {
  return TransferResult{.ok = false, .failure = std::move(failure), .headers = {}, .body = {}};
}

}  // namespace

Transfer::Transfer() {
  if (!EnsureCurlGlobalInit()) {
    setup_error_ = "libcurl could not be initialised";
    return;
  }
  multi_.reset(curl_multi_init());
  easy_.reset(curl_easy_init());
  if (!multi_ || !easy_ || !cookies_.valid()) {
    setup_error_ = "libcurl could not create a transfer handle";
    easy_.reset();
    return;
  }
  CURL* const easy = easy_.get();
  // Options that hold for every transfer of this handle.
  const CURLcode results[] = {
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer_.data()),
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader),
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, this),
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody),
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, this),
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L),
      curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress),
      curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this),
      curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::OnRequestStarting),
      curl_easy_setopt(easy, CURLOPT_PREREQDATA, this),
      // The in-memory cookie engine: this handle's responses set cookies
      // for its later requests, redirects included; nothing is read or
      // written on disk.
      curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""),
      cookies_.Attach(easy) ? CURLE_OK : CURLE_FAILED_INIT,
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"),
      curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
      // The answer of a proxy to CONNECT is not the server's response.
      curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
  };
  if (std::any_of(std::begin(results), std::end(results),
                  [](CURLcode result) { return result != CURLE_OK; })) {
    setup_error_ = "libcurl refused the options every transfer needs";
    easy_.reset();
  }
}

void Transfer::Abort() {
  watch_.RequestAbort();
  if (multi_) {
    curl_multi_wakeup(multi_.get());
  }
}

void Transfer::Cancel() {
  cancelled_.store(true, std::memory_order_relaxed);
  Abort();
}

TransferResult Transfer::Run(const TransferPlan& plan) {
  if (!easy_) {
    return Failed(FailureBeforeTransfer(setup_error_));
  }
  error_buffer_[0] = '\0';
  headers_.Clear();
  body_ = Bytes();
  body_reserved_ = false;
  max_body_bytes_ = plan.max_body_bytes;
  body_too_large_ = false;
  status_seen_ = false;
  headers_complete_ = false;
  watch_.Start(plan.idle, plan.body_size);
  watch_.LimitTotal(plan.total_timeout, Clock::now());
  if (!cookies_.BeginTransfer(easy_.get(), plan.caller_cookie_header)) {
    return Failed(FailureBeforeTransfer("out of memory while preparing the cookies"));
  }

  if (const CURLMcode added = curl_multi_add_handle(multi_.get(), easy_.get()); added != CURLM_OK) {
    cookies_.EndTransfer(easy_.get());
    return Failed(FailureBeforeTransfer(std::string("the transfer could not be started: ") +
                                        curl_multi_strerror(added)));
  }
  CURLcode code = CURLE_OK;
  StopReason stop = StopReason::kNone;
  bool done = false;
  while (!done) {
    int running = 0;
    CURLMcode step = curl_multi_perform(multi_.get(), &running);
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
        code = message->data.result;
        done = true;
      }
    }
    if (done) {
      break;
    }
    // The progress callback stops the transfer itself whenever libcurl calls
    // it; this check covers the states in which libcurl does not.
    const Clock::time_point now = Clock::now();
    stop = watch_.Check(now);
    if (stop != StopReason::kNone) {
      break;
    }
    if (step == CURLM_OK) {
      int wait_ms = kLongestWaitMs;
      if (const auto next = watch_.TimeToNextDeadline(now)) {
        wait_ms = static_cast<int>(std::clamp<std::int64_t>(next->count() + 1, 1, kLongestWaitMs));
      }
      step = curl_multi_poll(multi_.get(), nullptr, 0, wait_ms, nullptr);
    }
    if (step != CURLM_OK) {
      curl_multi_remove_handle(multi_.get(), easy_.get());
      cookies_.EndTransfer(easy_.get());
      return Failed(MakeTransferFailure(
          TransferFailureKind::kOther,
          std::string("the transfer failed inside libcurl: ") + curl_multi_strerror(step)));
    }
  }
  // Removing the handle also cancels a transfer stopped from here.
  curl_multi_remove_handle(multi_.get(), easy_.get());
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    stop = watch_.Check(Clock::now());
  }
  TransferResult result = Finish(code, stop, plan);
  cookies_.EndTransfer(easy_.get());
  return result;
}

TransferResult Transfer::Finish(CURLcode code, StopReason stop, const TransferPlan& plan) {
  TransferResult result;
  if (code == CURLE_OK && stop == StopReason::kNone) {
    result.ok = true;
    result.headers = std::move(headers_);
    result.body = std::move(body_);
    headers_.Clear();
    body_ = Bytes();
    return result;
  }
  FailureContext context;
  const char* url = nullptr;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
    context.url = url;
  }
  curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &context.os_errno);
  curl_easy_getinfo(easy_.get(), CURLINFO_SSL_VERIFYRESULT, &context.certificate_verdict);
  context.connect_timeout = plan.connect_timeout;
  context.idle = plan.idle;
  context.total_timeout = plan.total_timeout;
  context.max_redirects = plan.max_redirects;
  context.max_body_bytes = plan.max_body_bytes;
  context.body_too_large = body_too_large_;
  context.https = plan.https;
  context.inside_headers = status_seen_ && !headers_complete_;
  curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_CONNECTCODE, &context.connect_code);
  context.proxy = ProxyForUrl(plan.proxy, context.url);
  result.failure = ClassifyTransferFailure(code, stop, error_buffer_.data(), context);
  headers_.Clear();
  body_ = Bytes();
  return result;
}

bool Transfer::ReserveBody() {
  body_reserved_ = true;
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length <= 0) {
    // A body of unknown length may grow up to the limit. Room for all of it
    // is only address space until written, and spares the growing buffer's
    // copies, which would hold the old and the new buffer at once.
    if (max_body_bytes_ > 0) {
      body_.reserve(static_cast<std::size_t>(
          std::min<std::uint64_t>(max_body_bytes_, static_cast<std::uint64_t>(kMaxReservation))));
    }
    return true;
  }
  if (max_body_bytes_ > 0 && static_cast<std::uint64_t>(length) > max_body_bytes_) {
    return false;
  }
  body_.reserve(static_cast<std::size_t>(std::min(length, kMaxReservation)));
  return true;
}

bool Transfer::BodyFits(std::size_t more) const {
  return max_body_bytes_ == 0 ||
         (body_.size() <= max_body_bytes_ && more <= max_body_bytes_ - body_.size());
}

std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  Transfer& transfer = Self(self);
  const std::size_t bytes = size * count;
  transfer.watch_.OnReceived(Clock::now());
  try {
    const std::string_view line(data, bytes);
    transfer.cookies_.OnHeaderLine(line);
    if (transfer.headers_.AddLine(line)) {
      // A new response begins; whatever body came before was not its own.
      transfer.body_ = Bytes();
      transfer.body_reserved_ = false;
      transfer.status_seen_ = true;
      transfer.headers_complete_ = false;
    } else if (line == "\r\n" || line == "\n") {
      transfer.headers_complete_ = true;
    }
  } catch (const std::bad_alloc&) {
    return 0;  // libcurl ends the transfer with a write error
  }
  return bytes;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  Transfer& transfer = Self(self);
  const std::size_t bytes = size * count;
  transfer.watch_.OnReceived(Clock::now());
  try {
    if ((!transfer.body_reserved_ && !transfer.ReserveBody()) || !transfer.BodyFits(bytes)) {
      // Nothing more is stored: returning short ends the transfer.
      transfer.body_too_large_ = true;
      return 0;
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    transfer.body_.insert(transfer.body_.end(), first, first + bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
  return bytes;
}

int Transfer::OnProgress(void* self, curl_off_t /*download_total*/, curl_off_t download_now,
                         curl_off_t upload_total, curl_off_t upload_now) {
  Transfer& transfer = Self(self);
  const Clock::time_point now = Clock::now();
  transfer.watch_.OnProgress(now, upload_total, upload_now, download_now);
  return transfer.watch_.Check(now) == StopReason::kNone ? 0 : 1;
}

int Transfer::OnRequestStarting(void* self, char* /*primary_ip*/, char* /*local_ip*/,
                                int /*primary_port*/, int /*local_port*/) {
  Self(self).watch_.OnRequestStarting(Clock::now());
  return CURL_PREREQFUNC_OK;
}

}  // namespace shengxia::platform::http_engine_internal
