/*
 * Conversions between Bytes and std::string that copy each byte in order, and a stopwatch that
 * starts when it is constructed, for use by the HTTP engine tests.
 */
#pragma once

#include <chrono>
#include <string>

#include "platform/bytes.h"

// Small helpers shared by the HTTP engine tests.
namespace shengxia::platform::testing_http {

inline std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Milliseconds since construction.
class Stopwatch {
 public:
  long long ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  // A steady clock, so a change to the wall clock never makes the elapsed time jump or go
  // negative.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace shengxia::platform::testing_http
