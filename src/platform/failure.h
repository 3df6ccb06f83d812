#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// How the code beyond the described classes reports what went wrong: one
// value with the kind of failure, the sentence the user is shown and the
// line that goes to the log, carried by Result<T> beside the value a
// successful call gives. Plain values: thread-safe to copy and pass on.
namespace shengxia::platform {

enum class FailureKind {
  kConnection,    // no HTTP answer came (refused, time-out, TLS, proxy...)
  kServiceError,  // the service answered with an error
  kServiceBusy,   // the service stayed busy through the retries
  kNotAudio,      // an answer that is not audio of the format asked for
  kAudio,         // audio that cannot be joined or read
  kWrite,         // a file or stream could not be written
  kRead,          // an input could not be read
  kInput,         // what the user gave cannot be used (a NUL, an unknown voice...)
  kSettings,      // a settings file could not be used
  kGatewayStart,  // the local gateway could not be started
  kCancelled,     // the run was stopped before it ended
};

struct Failure {
  FailureKind kind = FailureKind::kInput;
  // What the user is told: one or a few Chinese sentences, UTF-8.
  std::string message;
  // One line for the log: never a credential, the user's text or an
  // answer's body. UTF-8.
  std::string summary;
  // Where it happened, for the log: the service's host and port, a file's
  // path; empty when nowhere in particular.
  std::string where;

  friend bool operator==(const Failure&, const Failure&) = default;
};

// A failure whose log line says the same as its message.
inline Failure MakeFailure(FailureKind kind, std::string message, std::string where = {}) {
  std::string summary = message;
  return Failure{kind, std::move(message), std::move(summary), std::move(where)};
}

// The failure of work that was stopped before it ended.
inline Failure CancelledFailure() { return MakeFailure(FailureKind::kCancelled, "已取消"); }

// The value of a call that succeeded, or why it failed. Converts to true on
// success, like a pointer to the value.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure; only when !ok().
  const Failure& failure() const& { return std::get<1>(state_); }
  Failure&& failure() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Failure> state_;
};

// The outcome of a call that gives no value.
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};
using Outcome = Result<Done>;

}  // namespace shengxia::platform
