#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/service/tts_request.h"

// The messages between the gateway and its synthesis worker, a process of
// its own on the other end of a stream socket. The worker says once whether
// its engine started; then each request is answered by one reply, in turn.
// All integers are little-endian. Pure encoders and blocking readers:
// thread-safe as long as one thread uses a descriptor at a time.
namespace shengxia::gateway {

// The worker's first byte: its engine started, or it did not (and the
// worker ends).
inline constexpr char kWorkerReady = 'R';
inline constexpr char kWorkerEngineFailed = 'F';

// The largest audio a reply may announce; more means the worker is broken.
inline constexpr std::size_t kMaxWorkerAudio = 256 * 1024 * 1024;

using Deadline = std::chrono::steady_clock::time_point;

// The request's text, engine voice, volume, rates, format and sample rate
// (the voice id as sent is not needed to synthesize and not carried).
std::string EncodeWorkerRequest(const TtsRequest& request);

// The reply for a synthesis result: the audio, or the failure.
std::string EncodeWorkerReply(const std::optional<std::string>& audio);

// Writes all of `bytes` to the socket `fd`; false when it broke.
bool WriteAll(int fd, std::string_view bytes);

// Reads the next request from `fd`, waiting as long as it takes. nullopt at
// the end of the stream, on a read error or on a malformed request.
std::optional<TtsRequest> ReadWorkerRequest(int fd);

// What a reply read by the gateway held.
struct WorkerReply {
  enum class Outcome {
    kAudio,     // `audio` holds the synthesized audio
    kFailed,    // the worker could not synthesize this request
    kBroken,    // the stream ended, broke or held no reply: the worker is gone
    kTimedOut,  // no whole reply by the deadline
  };
  Outcome outcome = Outcome::kBroken;
  std::string audio;
};

// Reads one reply from `fd` by `deadline`.
WorkerReply ReadWorkerReply(int fd, Deadline deadline);

// Reads the worker's first byte by `deadline`: kWorkerReady, kWorkerEngineFailed,
// or nullopt when the stream ended or the time ran out.
std::optional<char> ReadWorkerGreeting(int fd, Deadline deadline);

}  // namespace shengxia::gateway
