#pragma once

#include <string_view>

namespace shengxia::synthesis {

// Message box styles, with the values of the standard message box flags.
namespace message_style {
inline constexpr int kPlain = 0;         // an OK button, no icon
inline constexpr int kError = 16;        // error icon
inline constexpr int kInformation = 64;  // information icon
}  // namespace message_style

// Where the synthesis steps report to the user. The window implements it
// with real message boxes; tests record the calls. Texts are code page 936.
// Implementations must accept calls from any thread.
class NoticeSink {
 public:
  virtual ~NoticeSink() = default;

  // The standard box: no owner, no time-out; returns when the user closed it.
  virtual void ShowStandard(std::string_view text, std::string_view title, int style) = 0;

  // The timed box with its default owner and time-out; returns when it was
  // closed or timed out.
  virtual void ShowTimed(std::string_view text, std::string_view title, int style) = 0;
};

}  // namespace shengxia::synthesis
