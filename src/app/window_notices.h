#pragma once

#include <functional>
#include <string_view>

#include "synthesis/notice_sink.h"

class QMessageBox;
class QWidget;

namespace shengxia::app {

// The workflows' notices as real message boxes, from any thread.
//
// The standard box is shown by the window thread without an owner and not
// modal, so the main window stays usable; the calling worker waits until
// the box is closed. The timed box is ShowTimedMessage on the window thread.
class WindowNotices final : public synthesis::NoticeSink {
 public:
  explicit WindowNotices(QWidget* window) : window_(window) {}

  void ShowStandard(std::string_view text, std::string_view title, int style) override;
  void ShowTimed(std::string_view text, std::string_view title, int style) override;

 private:
  QWidget* window_;
};

// Test hook: called on the window thread with each standard box right after
// it is shown, so a test can read and close it. Empty to remove.
void SetStandardMessageHookForTesting(std::function<void(QMessageBox&)> hook);

}  // namespace shengxia::app
