#pragma once

#include <cstdint>
#include <string_view>

// The audio player control's public numbers: its class id text, the dispatch
// ids of its members and events, and the values of its open and play states.
// Callers written against the control use these numbers directly, so they
// never change.
namespace shengxia::platform::audio_control {

inline constexpr std::u16string_view kClassId = u"{6BF52A52-394A-11d3-B153-00C04F79FAA6}";

// The control itself.
namespace member {
inline constexpr std::int32_t kUrl = 1;           // text, read and write
inline constexpr std::int32_t kOpenState = 2;     // integer, read only
inline constexpr std::int32_t kClose = 3;         // method
inline constexpr std::int32_t kControls = 4;      // object, read only
inline constexpr std::int32_t kSettings = 5;      // object, read only
inline constexpr std::int32_t kCurrentMedia = 6;  // object, read only
inline constexpr std::int32_t kPlayState = 10;    // integer, read only
}  // namespace member

// The `controls` object.
namespace controls_member {
inline constexpr std::int32_t kPlay = 51;
inline constexpr std::int32_t kStop = 52;
inline constexpr std::int32_t kPause = 53;
inline constexpr std::int32_t kCurrentPosition = 56;        // seconds, read and write
inline constexpr std::int32_t kCurrentPositionString = 57;  // "mm:ss", read only
// Boolean, read with one argument: the name of an action ("play", "pause",
// "stop", "currentPosition"; any other name is never available).
inline constexpr std::int32_t kIsAvailable = 62;
}  // namespace controls_member

// The `settings` object.
namespace settings_member {
inline constexpr std::int32_t kMute = 104;    // boolean, read and write
// Playback speed as a factor, 1 normal; read and write. A write that is not
// a finite number in (0, kMaxRate] is refused with a type mismatch.
inline constexpr std::int32_t kRate = 106;
inline constexpr std::int32_t kVolume = 107;  // 0..100, read and write
// Boolean, read with one argument: the name of a setting (true for "volume",
// "mute" and "rate").
inline constexpr std::int32_t kIsAvailable = 113;
}  // namespace settings_member

// The fastest playback rate settings_member::kRate accepts.
inline constexpr double kMaxRate = 16.0;

// The `currentMedia` object.
namespace media_member {
inline constexpr std::int32_t kSourceUrl = 751;       // text, read only
inline constexpr std::int32_t kDuration = 757;        // seconds, read only
inline constexpr std::int32_t kDurationString = 758;  // "mm:ss", read only
// Text, read and write: the file name of the URL without its folder and its
// last extension ("" without media) until a written name replaces it; a new
// URL drops the written name.
inline constexpr std::int32_t kName = 764;
}  // namespace media_member

// Events of the control, with their parameters in declared order.
namespace event {
inline constexpr std::int32_t kOpenStateChange = 5001;  // (new open state)
inline constexpr std::int32_t kPlayStateChange = 5101;  // (new play state)
inline constexpr std::int32_t kPositionChange = 5202;   // (old seconds, new seconds)
inline constexpr std::int32_t kMediaError = 5821;       // (the media object)
}  // namespace event

namespace open_state {
inline constexpr std::int32_t kUndefined = 0;
inline constexpr std::int32_t kNoMedia = 6;  // after close
inline constexpr std::int32_t kMediaChanging = 8;
inline constexpr std::int32_t kMediaOpening = 12;
inline constexpr std::int32_t kMediaOpen = 13;
}  // namespace open_state

namespace play_state {
inline constexpr std::int32_t kUndefined = 0;
inline constexpr std::int32_t kStopped = 1;
inline constexpr std::int32_t kPaused = 2;
inline constexpr std::int32_t kPlaying = 3;
inline constexpr std::int32_t kMediaEnded = 8;
inline constexpr std::int32_t kReady = 10;
}  // namespace play_state

}  // namespace shengxia::platform::audio_control
