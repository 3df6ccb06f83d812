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
// with real message boxes; tests record the calls. Texts are UTF-8.
class NoticeSink {
 public:
  virtual ~NoticeSink() = default;

  // The standard box: no owner, no time-out.
  virtual void ShowStandard(std::string_view text, std::string_view title, int style) = 0;

  // The timed box with its default owner and time-out.
  virtual void ShowTimed(std::string_view text, std::string_view title, int style) = 0;
};

}  // namespace shengxia::synthesis
