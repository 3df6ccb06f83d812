/*
 * Tests ShowTimedMessage, a Qt message box that closes itself after a timeout, and
 * FindProcessWindow, which looks for a visible top-level window to own the box. A hook installed
 * with SetTimedMessageHookForTesting runs while the box is open. The hook from WatchBox copies the
 * box's title, text, icon, buttons, parent, modality and its named timer into seen_. It then
 * clicks a button so the call returns, or it leaves the box to expire. TearDown clears the hook so
 * that no later test calls into a fixture that is gone. The cases fix the style numbers, the
 * result codes, the default owner and the failure paths.
 */
#include "app/timed_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/cp936_codec.h"

namespace shengxia::app {
namespace {

using platform::Utf8ToCp936;

// What a test saw of the box while it was open.
struct SeenBox {
  // Counts the hook's runs: tests expecting a box check for exactly one, and the off-thread test
  // checks for none.
  int calls = 0;
  bool visible = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QPointer<QWidget> parent;
  Qt::WindowModality modality = Qt::NonModal;
  // Stays -1 unless the box's named timer is found, so a box without that timer fails the interval
  // checks instead of matching by chance.
  int timer_interval = -1;
  bool timer_active = false;
};

class TimedMessageBoxTest : public ::testing::Test {
 protected:
  // Clears the hook after each test, because the hook captures this fixture's seen_ and must not
  // run once the fixture is destroyed.
  void TearDown() override { SetTimedMessageHookForTesting({}); }

  // Records the box, then presses `press` (nothing: let it time out).
  void WatchBox(std::optional<QMessageBox::StandardButton> press) {
    // Runs while the box is already shown, which seen_.visible confirms, so the click below
    // answers the box as a user would.
    SetTimedMessageHookForTesting([this, press](QMessageBox& box) {
      ++seen_.calls;
      seen_.visible = box.isVisible();
      seen_.title = box.windowTitle();
      seen_.text = box.text();
      seen_.icon = box.icon();
      seen_.buttons = box.standardButtons();
      seen_.parent = box.parentWidget();
      seen_.modality = box.windowModality();
      // The timer is looked up by the object name the header exports, not by type, so no other
      // QTimer child is taken for the timeout.
      if (const auto* timer = box.findChild<QTimer*>(kTimedMessageTimerName)) {
        seen_.timer_interval = timer->interval();
        seen_.timer_active = timer->isActive();
      }
      // With no button given, nothing is clicked, and the call returns only once the box's timer
      // fires.
      if (press) {
        QAbstractButton* const button = box.button(*press);
        // If the style's buttons lack the one asked for, nothing is clicked and the box is left to
        // its timer.
        if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
      }
    });
  }

  SeenBox seen_;
};

TEST_F(TimedMessageBoxTest, ExpiresAfterItsTimeout) {
  WatchBox(std::nullopt);
  QElapsedTimer clock;
  clock.start();
  // A 50 ms timeout: the box must stay open about that long (45 ms allows for timer slack) and
  // close well within the 4 s bound. 31999 is the expired result, the same value the header names
  // kTimedMessageExpired.
  EXPECT_EQ(ShowTimedMessage(Utf8ToCp936("写入文件失败"), 16, Utf8ToCp936("错误"), nullptr, 50),
            31999);
  EXPECT_EQ(kTimedMessageExpired, 31999);
  EXPECT_GE(clock.elapsed(), 45);
  EXPECT_LT(clock.elapsed(), 4000);
  EXPECT_EQ(seen_.calls, 1);
  EXPECT_TRUE(seen_.visible);
  EXPECT_EQ(seen_.timer_interval, 50);
}

TEST_F(TimedMessageBoxTest, DefaultsToFiveSecondsAndTheFriendlyReminderTitle) {
  WatchBox(QMessageBox::Ok);
  // std::nullopt for the style and the title selects the defaults: a 5000 ms timer, the 友情提醒
  // title, no icon and a single OK button.
  EXPECT_EQ(ShowTimedMessage(Utf8ToCp936("生成成功"), std::nullopt, std::nullopt, nullptr), 0);
  EXPECT_EQ(seen_.timer_interval, 5000);
  EXPECT_TRUE(seen_.timer_active);
  EXPECT_EQ(seen_.title, QStringLiteral("友情提醒"));
  EXPECT_EQ(seen_.text, QStringLiteral("生成成功"));
  EXPECT_EQ(seen_.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen_.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST_F(TimedMessageBoxTest, ShowsTheGivenChineseTitleAndText) {
  struct Case {
    const char* title;  // UTF-8
    const char* text;   // UTF-8
  };
  const std::vector<Case> cases = {
      {"错误", "写入文件失败"},
      {"成功", "生成成功.已保存到 mp3 目录下测试.mp3文件"},
      {"", "ASCII text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Reset so that each case starts from fresh values and a call count of zero.
    seen_ = {};
    WatchBox(QMessageBox::Ok);
    // Title and text go in as code page 936 bytes and must come out as the same Chinese text. The
    // empty-title case shows that an empty title, when given, is shown empty and not replaced by
    // the default.
    EXPECT_EQ(ShowTimedMessage(Utf8ToCp936(c.text), 0, Utf8ToCp936(c.title), nullptr), 0);
    EXPECT_EQ(seen_.title, QString::fromUtf8(c.title));
    EXPECT_EQ(seen_.text, QString::fromUtf8(c.text));
  }
}

TEST_F(TimedMessageBoxTest, IconAndButtonsFollowTheStyle) {
  struct Case {
    int style;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
  };
  // Icons are multiples of 16 and button sets are the small values, so a case ORs one of each. For
  // example, 3 | 32 is Yes/No/Cancel with a question mark, and 6 gives OK only.
  const std::vector<Case> cases = {
      {0, QMessageBox::NoIcon, QMessageBox::Ok},
      {16, QMessageBox::Critical, QMessageBox::Ok},
      {32, QMessageBox::Question, QMessageBox::Ok},
      {48, QMessageBox::Warning, QMessageBox::Ok},
      {64, QMessageBox::Information, QMessageBox::Ok},
      {1, QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel},
      {2, QMessageBox::NoIcon, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
      {3 | 32, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
      {4 | 16, QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No},
      {5 | 48, QMessageBox::Warning, QMessageBox::Retry | QMessageBox::Cancel},
      {6 | 64, QMessageBox::Information, QMessageBox::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    seen_ = {};
    WatchBox(std::nullopt);
    // A 20 ms timeout with no click keeps each case short and shows that every style can expire.
    EXPECT_EQ(ShowTimedMessage("x", c.style, "t", nullptr, 20), kTimedMessageExpired);
    EXPECT_EQ(seen_.icon, c.icon);
    EXPECT_EQ(seen_.buttons, c.buttons);
  }
}

TEST_F(TimedMessageBoxTest, ReturnsTheResultCodeOfThePressedButtonMinusOne) {
  struct Case {
    int style;
    QMessageBox::StandardButton press;
    int result;
  };
  // The code follows the button, not the style: Cancel is 1 under both style 1 and style 3, and
  // the icon bits of 4 | 32 leave No at 6.
  const std::vector<Case> cases = {
      {0, QMessageBox::Ok, 0},     {1, QMessageBox::Ok, 0},      {1, QMessageBox::Cancel, 1},
      {2, QMessageBox::Abort, 2},  {2, QMessageBox::Retry, 3},   {2, QMessageBox::Ignore, 4},
      {3, QMessageBox::Yes, 5},    {3, QMessageBox::No, 6},      {3, QMessageBox::Cancel, 1},
      {4, QMessageBox::Yes, 5},    {4 | 32, QMessageBox::No, 6}, {5, QMessageBox::Retry, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << c.style << " button " << c.press);
    WatchBox(c.press);
    EXPECT_EQ(ShowTimedMessage("x", c.style, "t", nullptr), c.result);
  }
}

TEST_F(TimedMessageBoxTest, IsModalToTheFirstVisibleWindowByDefault) {
  // A hidden top-level widget created first must be skipped; only the shown window becomes the
  // parent.
  QWidget hidden;
  QWidget window;
  window.resize(200, 100);
  window.show();
  WatchBox(QMessageBox::Ok);
  // Called with the text alone, the owner defaults to the first visible window, and the box is
  // window-modal to it.
  EXPECT_EQ(ShowTimedMessage("x"), 0);
  EXPECT_EQ(seen_.parent, &window);
  EXPECT_EQ(seen_.modality, Qt::WindowModal);
}

TEST_F(TimedMessageBoxTest, IsModalToTheWindowOfAGivenOwner) {
  QWidget window;
  auto* const child = new QWidget(&window);
  window.show();
  WatchBox(QMessageBox::Ok);
  // Given a child widget, the box is parented to that child's top-level window, not to the child
  // itself.
  EXPECT_EQ(ShowTimedMessage("x", 0, "t", child), 0);
  EXPECT_EQ(seen_.parent, &window);
  EXPECT_EQ(seen_.modality, Qt::WindowModal);
}

TEST_F(TimedMessageBoxTest, IsOwnerlessWhenGivenNoOwner) {
  QWidget window;
  window.show();
  WatchBox(QMessageBox::Ok);
  // An explicit nullptr owner is not replaced by the visible window: the box has no parent and
  // blocks the whole application.
  EXPECT_EQ(ShowTimedMessage("x", 0, "t", nullptr), 0);
  EXPECT_EQ(seen_.parent, nullptr);
  EXPECT_EQ(seen_.modality, Qt::ApplicationModal);
}

TEST_F(TimedMessageBoxTest, IsOwnerlessAfterASecondWithoutVisibleWindows) {
  QWidget hidden;
  WatchBox(QMessageBox::Ok);
  QElapsedTimer clock;
  clock.start();
  // With no visible window, the default owner search waits about a second before giving up, and
  // the box then opens without a parent.
  EXPECT_EQ(ShowTimedMessage("x"), 0);
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_LT(clock.elapsed(), 4000);
  EXPECT_EQ(seen_.calls, 1);
  EXPECT_EQ(seen_.parent, nullptr);
}

TEST_F(TimedMessageBoxTest, ShowsNothingOffTheGuiThread) {
  WatchBox(QMessageBox::Ok);
  int result = 0;
  // A worker thread is not the GUI thread, so the call must return kTimedMessageFailed without
  // ever running the hook.
  std::thread worker([&result] { result = ShowTimedMessage("x", 0, "t", nullptr, 50); });
  worker.join();
  EXPECT_EQ(result, kTimedMessageFailed);
  EXPECT_EQ(seen_.calls, 0);
}

TEST_F(TimedMessageBoxTest, FailsWhenTheOwnerIsDestroyedWhileTheBoxIsOpen) {
  auto window = std::make_unique<QWidget>();
  window->show();
  QWidget* const owner = window.get();
  // Destroyed from an event of its own, as a window closing itself would be.
  SetTimedMessageHookForTesting([&window](QMessageBox&) {
    // Deferred through a zero-delay timer, so the owner is destroyed from inside the box's event
    // loop while the box is open, not from within the hook.
    QTimer::singleShot(0, qApp, [&window] { window.reset(); });
  });
  // 3000 ms is long enough that an expiry result would mean the owner's destruction went
  // unnoticed; the failure code is expected instead, and the window really was deleted.
  EXPECT_EQ(ShowTimedMessage("x", 0, "t", owner, 3000), kTimedMessageFailed);
  EXPECT_EQ(window, nullptr);
}

TEST(FindProcessWindowTest, ReturnsTheVisibleTopLevelWindow) {
  QWidget hidden_before;
  QWidget window;
  // The child has a parent, so it is not a top-level widget even once it is shown.
  auto* const child = new QWidget(&window);
  QWidget hidden_after;
  window.show();
  child->show();
  // Neither the hidden windows nor the visible child: the visible window.
  EXPECT_EQ(FindProcessWindow(1000), &window);
}

TEST(FindProcessWindowTest, ReturnsNullAfterTheLimitWhenNoWindowIsVisible) {
  QWidget hidden;
  // A limit of 0 checks the immediate answer; each limit must be waited out in full, with less
  // than 1.5 s of overshoot.
  for (const int limit : {0, 200, 500}) {
    SCOPED_TRACE(limit);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(FindProcessWindow(limit), nullptr);
    EXPECT_GE(clock.elapsed(), limit);
    EXPECT_LT(clock.elapsed(), limit + 1500);
  }
}

TEST(FindProcessWindowTest, FindsAWindowShownWhileItWaits) {
  QWidget window;
  // The window is shown 100 ms into the wait. A single-shot timer fires only while this thread
  // serves events, so FindProcessWindow must keep processing events as it polls.
  QTimer::singleShot(100, &window, [&window] { window.show(); });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(FindProcessWindow(5000), &window);
  EXPECT_GE(clock.elapsed(), 90);
  EXPECT_LT(clock.elapsed(), 4000);
}

}  // namespace
}  // namespace shengxia::app
