#pragma once

#include <functional>
#include <optional>
#include <string_view>

class QMessageBox;
class QWidget;

// The timed message box: a modal box that closes itself after a time-out.
//
// Must be called on the GUI thread (the thread of the QApplication); callers
// on worker threads marshal to it first. A call from any other thread, or
// before the QApplication exists, shows nothing and returns kTimedMessageFailed.
namespace shengxia::app {

// Result of a box that closed because its time-out passed.
inline constexpr int kTimedMessageExpired = 32000 - 1;
// Result when no box could be shown (wrong thread, no application), or when
// the box was destroyed together with its owner while it was open.
inline constexpr int kTimedMessageFailed = -1;

// Shows `text` (code page 936) in a modal box and returns when a button was
// pressed or `timeout_ms` passed.
//
// style: the standard message box flags. The low 4 bits choose the buttons
//   (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No,
//   5 Retry/Cancel, anything else OK); bits 4..7 the icon (16 error,
//   32 question, 48 warning, 64 information, anything else none).
//   Default 0.
// title: code page 936; default "友情提醒".
// owner: the window the box is modal to (the owner's top-level window);
//   nullptr for an ownerless, application-modal box. Default
//   FindProcessWindow(1000).
// timeout_ms: default 5000; zero or less means the box never expires.
//
// Returns the standard result code of the pressed button minus one:
// OK 0, Cancel 1, Abort 2, Retry 3, Ignore 4, Yes 5, No 6;
// kTimedMessageExpired when the time-out passed.
int ShowTimedMessage(std::string_view text, std::optional<int> style = {},
                     std::optional<std::string_view> title = {},
                     std::optional<QWidget*> owner = {}, std::optional<int> timeout_ms = {});

// The first visible top-level widget of the application, in
// QApplication::topLevelWidgets() order. While there is none, processes
// pending events and looks again, until `limit_ms` has passed; then nullptr.
// GUI thread only; from any other thread it returns nullptr at once.
QWidget* FindProcessWindow(int limit_ms);

// Test hook: when set, it is called with the box right after the box has
// been shown, inside the box's own event loop, so a test can inspect the box
// and press one of its buttons instead of waiting for the time-out. The
// box's time-out timer is its child named kTimedMessageTimerName. Pass an
// empty function to remove the hook. GUI thread only; not for production use.
using TimedMessageHook = std::function<void(QMessageBox&)>;
void SetTimedMessageHookForTesting(TimedMessageHook hook);

inline constexpr char kTimedMessageTimerName[] = "timed_message_timer";

}  // namespace shengxia::app
