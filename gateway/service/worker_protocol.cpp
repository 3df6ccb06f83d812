/*
 * Frames the exchange between gateway and worker as binary fields in a fixed order: strings with a
 * 4-byte length, integers as 4 little-endian bytes, and the format as one byte. A reply is a
 * status byte followed, on success, by an 8-byte size and the audio. The encoders build whole
 * strings for WriteAll. The worker reads requests with BlockingReader, which waits indefinitely,
 * while the gateway reads replies and the greeting through ReadExactly with a deadline. Size
 * limits are checked before any buffer is allocated, so a stream out of step fails instead of
 * allocating a huge buffer.
 */
#include "gateway/service/worker_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

namespace shengxia::gateway {
namespace {

// Far above any request the gateway reads; a longer field means the stream
// is out of step.
constexpr std::uint32_t kMaxTextBytes = 64 * 1024;
// Bounds each of the language and variant fields.
constexpr std::uint32_t kMaxVoiceNameBytes = 256;

// Writes the low `bytes` bytes of value, least significant first: 0x01020304 with 4 gives 04 03 02
// 01; higher bytes are dropped.
void AppendUnsigned(std::string& out, std::uint64_t value, int bytes) {
  for (int index = 0; index < bytes; ++index) {
    out.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
  }
}

// A negative value converts to its two's complement: -500 becomes 0xFFFFFE0C, sent as 0C FE FF FF;
// Int32 on the reading side turns it back.
void AppendInt32(std::string& out, int value) {
  AppendUnsigned(out, static_cast<std::uint32_t>(value), 4);
}

void AppendField(std::string& out, std::string_view text) {
  AppendUnsigned(out, text.size(), 4);
  out.append(text);
}

// The numbering must match FormatOfByte; 0xFF only appears for a value outside the enum, and the
// reader refuses it.
std::uint8_t FormatByte(speech::AudioFormat format) {
  switch (format) {
    case speech::AudioFormat::kWav: return 0;
    case speech::AudioFormat::kMp3: return 1;
    case speech::AudioFormat::kPcm: return 2;
  }
  return 0xFF;
}

std::optional<speech::AudioFormat> FormatOfByte(std::uint8_t byte) {
  switch (byte) {
    case 0: return speech::AudioFormat::kWav;
    case 1: return speech::AudioFormat::kMp3;
    case 2: return speech::AudioFormat::kPcm;
    default: return std::nullopt;
  }
}

enum class ReadResult { kDone, kEnded, kTimedOut };

// Fills `out` from `fd`: without a deadline it waits as long as it takes.
ReadResult ReadExactly(int fd, char* out, std::size_t size, std::optional<Deadline> deadline) {
  for (std::size_t done = 0; done < size;) {
    if (deadline) {
      // Rounding up means a remainder of 0.3 ms still waits 1 ms, so kTimedOut is given only once
      // the deadline has truly passed.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return ReadResult::kTimedOut;
      pollfd readable{fd, POLLIN, 0};
      // poll takes its timeout as an int, so a far deadline is clamped.
      const auto wait = std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max());
      const int ready = ::poll(&readable, 1, static_cast<int>(wait));
      if (ready < 0 && errno != EINTR) return ReadResult::kEnded;
      // A poll timeout or EINTR loops back; the remaining time is then worked out again, and it
      // reports kTimedOut once it reaches zero.
      if (ready <= 0) continue;
    }
    // read may return fewer bytes than asked, so the loop adds them up; a return of 0 is the end
    // of the stream and gives kEnded.
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return ReadResult::kEnded;
  }
  return ReadResult::kDone;
}

// Reads the fields of a request one after the other, waiting as long as it
// takes. After the first failure every read gives an empty value and ok()
// stays false, so that a request is checked once, at its end.
class BlockingReader {
 public:
  explicit BlockingReader(int fd) : fd_(fd) {}

  bool ok() const { return ok_; }

  std::uint64_t Unsigned(int bytes) {
    unsigned char raw[8] = {};
    if (!Read(reinterpret_cast<char*>(raw), static_cast<std::size_t>(bytes))) return 0;
    std::uint64_t value = 0;
    // raw[bytes - 1] is the most significant byte, matching AppendUnsigned; after a failed read
    // the value is 0.
    for (int index = bytes - 1; index >= 0; --index) value = value << 8 | raw[index];
    return value;
  }

  int Int32() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Unsigned(4)));
  }

  std::string Field(std::uint32_t max_size) {
    const std::uint64_t size = Unsigned(4);
    // The size is checked before the string is allocated, so a bad length allocates nothing.
    if (size > max_size) ok_ = false;
    if (!ok_) return {};
    std::string text(size, '\0');
    if (!Read(text.data(), text.size())) return {};
    return text;
  }

 private:
  bool Read(char* out, std::size_t size) {
    // Once ok_ is false, the short circuit stops any further read from the descriptor.
    ok_ = ok_ && ReadExactly(fd_, out, size, std::nullopt) == ReadResult::kDone;
    return ok_;
  }

  int fd_;
  bool ok_ = true;
};

}  // namespace

// The field order must match ReadWorkerRequest exactly; any change goes on both sides.
std::string EncodeWorkerRequest(const TtsRequest& request) {
  std::string out;
  AppendField(out, request.text);
  AppendField(out, request.engine_voice.language);
  AppendField(out, request.engine_voice.variant);
  AppendInt32(out, request.volume);
  AppendInt32(out, request.speech_rate);
  AppendInt32(out, request.pitch_rate);
  AppendUnsigned(out, FormatByte(request.format), 1);
  AppendInt32(out, request.sample_rate);
  return out;
}

// Success is byte 1, an 8-byte size, then the audio; failure is the single byte 0.
std::string EncodeWorkerReply(const std::optional<std::string>& audio) {
  std::string out;
  AppendUnsigned(out, audio ? 1 : 0, 1);
  if (audio) {
    AppendUnsigned(out, audio->size(), 8);
    out += *audio;
  }
  return out;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error rather than a SIGPIPE that would end
    // the process; a send of 0 bytes also counts as broken.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::optional<TtsRequest> ReadWorkerRequest(int fd) {
  BlockingReader reader(fd);
  TtsRequest request;
  // Every field is read even after a failure, since the reader then returns empty values; the
  // single check comes at the end.
  request.text = reader.Field(kMaxTextBytes);
  request.engine_voice.language = reader.Field(kMaxVoiceNameBytes);
  request.engine_voice.variant = reader.Field(kMaxVoiceNameBytes);
  request.volume = reader.Int32();
  request.speech_rate = reader.Int32();
  request.pitch_rate = reader.Int32();
  const std::optional<speech::AudioFormat> format =
      FormatOfByte(static_cast<std::uint8_t>(reader.Unsigned(1)));
  request.sample_rate = reader.Int32();
  if (!reader.ok() || !format) return std::nullopt;
  request.format = *format;
  return request;
}

WorkerReply ReadWorkerReply(int fd, Deadline deadline) {
  WorkerReply reply;
  // Only a timeout changes the outcome here; any other failure leaves the default kBroken.
  const auto read = [&](char* out, std::size_t size) {
    const ReadResult result = ReadExactly(fd, out, size, deadline);
    if (result == ReadResult::kTimedOut) reply.outcome = WorkerReply::Outcome::kTimedOut;
    return result == ReadResult::kDone;
  };
  unsigned char status = 0;
  if (!read(reinterpret_cast<char*>(&status), 1)) return reply;
  // Status 0 is a failure the worker reported; any status other than 0 or 1 falls through to
  // kBroken.
  if (status == 0) {
    reply.outcome = WorkerReply::Outcome::kFailed;
    return reply;
  }
  unsigned char size_bytes[8] = {};
  if (status != 1 || !read(reinterpret_cast<char*>(size_bytes), sizeof size_bytes)) return reply;
  std::uint64_t size = 0;
  for (int index = 7; index >= 0; --index) size = size << 8 | size_bytes[index];
  // The announced size is checked before the buffer is allocated.
  if (size > kMaxWorkerAudio) return reply;
  std::string audio(size, '\0');
  if (!read(audio.data(), audio.size())) return reply;
  reply.outcome = WorkerReply::Outcome::kAudio;
  reply.audio = std::move(audio);
  return reply;
}

std::optional<char> ReadWorkerGreeting(int fd, Deadline deadline) {
  char greeting = 0;
  // The byte is returned as read, even when it is neither kWorkerReady nor kWorkerEngineFailed.
  if (ReadExactly(fd, &greeting, 1, deadline) != ReadResult::kDone) return std::nullopt;
  return greeting;
}

}  // namespace shengxia::gateway
