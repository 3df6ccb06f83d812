/*
 * Builds the UTF-8 status-bar texts for a synthesis run. The saved and playing texts both go
 * through WithDuration, which appends the m:ss length from MinutesAndSeconds only when a duration
 * is given that is finite and not negative.
 */
#include "app/run_status.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace shengxia::app {
namespace {

std::string WithDuration(std::string text, std::optional<double> seconds) {
  if (seconds && std::isfinite(*seconds) && *seconds >= 0) {
    text += "，时长 ";
    text += MinutesAndSeconds(*seconds);
  }
  return text;
}

}  // namespace

std::string PieceStatus(std::size_t piece, std::size_t total) {
  return "正在合成 第 " + std::to_string(piece) + "/" + std::to_string(total) + " 段…";
}

std::string SavedStatus(std::string_view folder, std::string_view file_name,
                        std::optional<double> seconds) {
  return WithDuration("已保存 " + std::string(folder) + "/" + std::string(file_name), seconds);
}

std::string PlayingStatus(std::string_view file_name, std::optional<double> seconds) {
  return WithDuration("正在播放 " + std::string(file_name), seconds);
}

std::string MinutesAndSeconds(double seconds) {
  // Negative input is clamped to 0 before rounding to the nearest second, so 59.6 becomes 60 and
  // prints "1:00".
  const auto whole = static_cast<std::int64_t>(std::llround(std::max(0.0, seconds)));
  const std::int64_t rest = whole % 60;
  // Seconds under 10 get a leading zero, so the seconds part always has two digits.
  return std::to_string(whole / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace shengxia::app
