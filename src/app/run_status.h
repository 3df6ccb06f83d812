#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What 状态条1 says about a synthesis run. Texts are UTF-8. Pure: any thread.
namespace shengxia::app {

inline constexpr std::string_view kStatusSynthesizing = "正在合成…";
inline constexpr std::string_view kStatusFailed = "合成失败";

// "正在合成 第 k/n 段…"
std::string PieceStatus(std::size_t piece, std::size_t total);

// "已保存 <folder>/<file name>，时长 m:ss"; the duration is left out when
// unknown.
std::string SavedStatus(std::string_view folder, std::string_view file_name,
                        std::optional<double> seconds);

// "正在播放 <file name>，时长 m:ss"; the duration is left out when unknown.
std::string PlayingStatus(std::string_view file_name, std::optional<double> seconds);

// "m:ss", rounded to the second ("0:00", "1:05", "75:00").
std::string MinutesAndSeconds(double seconds);

}  // namespace shengxia::app
