#pragma once

#include <functional>
#include <string_view>

#include "synthesis/notice_sink.h"

class QMessageBox;

namespace shengxia::app {

// The workflows' notices as real message boxes. Window thread only.
//
// The standard box is shown without an owner and not modal, so the main
// window stays usable, and the call returns at once: the box deletes
// itself when closed. The timed box is ShowTimedMessage, which returns when
// the box has closed or timed out.
class WindowNotices final : public synthesis::NoticeSink {
 public:
  void ShowStandard(std::string_view text, std::string_view title, int style) override;
  void ShowTimed(std::string_view text, std::string_view title, int style) override;
};

// Test hook: called on the window thread with each standard box right after
// it is shown, so a test can read and close it. Empty to remove.
void SetStandardMessageHookForTesting(std::function<void(QMessageBox&)> hook);

}  // namespace shengxia::app
