/*
 * Exercises NumericBox, a line edit with up and down tool buttons beside it, in two ways: through
 * its static ReadValue parser and through real key and mouse events in a shown window. The
 * ReadValue table fixes how text becomes a number: surrounding blanks, signs, full-width
 * characters and int overflow. The fixture puts an ordinary QLineEdit before the box so that focus
 * starts outside it. It then finds the box's parts under names built from the box's object name.
 * The widget tests cover the spinner's geometry, the typing and paste filter, text set from code,
 * stepping with wrap-around, focus and selection after a step, and textChanged emission.
 */
#include "app/numeric_box.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <vector>

#include <gtest/gtest.h>

namespace shengxia::app {
namespace {

// ReadValue skips leading whitespace, including the ideographic space U+3000, takes at most one
// sign, then reads digits up to the first non-digit. Full-width digits and signs count like ASCII
// ones, so "－５" gives -5. "+-3" gives 0 because a second sign ends the number before any digit.
// Values beyond int clamp: "2147483648" gives INT_MAX. Empty text, and text that does not start
// with a number, give 0.
TEST(NumericBoxReadValueTest, ReadsTheNumberAtTheStart) {
  struct Case {
    QString text;
    int value;
  };
  const std::vector<Case> cases = {
      {QString(), 0},
      {QStringLiteral("0"), 0},
      {QStringLiteral("42"), 42},
      {QStringLiteral("  -12x"), -12},
      {QStringLiteral("\t\n 8"), 8},
      {QStringLiteral("+7"), 7},
      {QStringLiteral("-"), 0},
      {QStringLiteral("+-3"), 0},
      {QStringLiteral("12 34"), 12},
      {QStringLiteral("abc"), 0},
      {QStringLiteral("x12"), 0},
      {QStringLiteral("００７"), 7},
      {QStringLiteral("５０"), 50},
      {QStringLiteral("－５"), -5},
      {QStringLiteral("\u3000＋９ｋ"), 9},
      {QStringLiteral("2147483647"), INT_MAX},
      {QStringLiteral("2147483648"), INT_MAX},
      {QStringLiteral("99999999999"), INT_MAX},
      {QStringLiteral("-2147483648"), INT_MIN},
      {QStringLiteral("-99999999999999999999999"), INT_MIN},
  };
  for (const Case& c : cases) {
    // The text is printed in quotes so that a failure caused by whitespace alone is visible in the
    // message.
    EXPECT_EQ(NumericBox::ReadValue(c.text), c.value) << '"' << c.text.toStdString() << '"';
  }
}

// Each test gets a fresh window that owns a plain line edit and the box under test, so every child
// is deleted along with window_.
class NumericBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* const layout = new QVBoxLayout(&window_);
    other_ = new QLineEdit(&window_);
    box_ = new NumericBox(&window_);
    box_->setObjectName(QStringLiteral("volume"));
    layout->addWidget(other_);
    layout->addWidget(box_);
    // Focus assertions need an active window; if the platform cannot activate it, the ASSERT stops
    // the setup here.
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    // Focus starts in other_ so that a later test can prove that a step moves focus into the box.
    other_->setFocus();
    // The parts are found as "<box name>_edit", "_up" and "_down", which is why the box is named
    // "volume" before these lookups.
    edit_ = window_.findChild<QLineEdit*>(QStringLiteral("volume_edit"));
    up_ = window_.findChild<QToolButton*>(QStringLiteral("volume_up"));
    down_ = window_.findChild<QToolButton*>(QStringLiteral("volume_down"));
    ASSERT_NE(edit_, nullptr);
    ASSERT_NE(up_, nullptr);
    ASSERT_NE(down_, nullptr);
  }

  QWidget window_;
  QLineEdit* other_ = nullptr;
  NumericBox* box_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
};

// Renaming the box after construction renames its parts too: the same three pointers are found
// under the "speed" prefix.
TEST_F(NumericBoxTest, PartsFollowTheBoxName) {
  box_->setObjectName(QStringLiteral("speed"));
  EXPECT_EQ(window_.findChild<QLineEdit*>(QStringLiteral("speed_edit")), edit_);
  EXPECT_EQ(window_.findChild<QToolButton*>(QStringLiteral("speed_up")), up_);
  EXPECT_EQ(window_.findChild<QToolButton*>(QStringLiteral("speed_down")), down_);
}

TEST_F(NumericBoxTest, SpinnerSitsAtTheRightEdgeAsHighAsTheBox) {
  box_->resize(120, box_->height());
  // Waiting with zero time processes pending events, so the layout from the resize is applied
  // before any geometry is read.
  QTest::qWait(0);
  // Every rectangle is mapped into the box's own coordinates, so its edges can be compared
  // directly with the box's width and height.
  const QRect edit = QRect(edit_->mapTo(box_, QPoint(0, 0)), edit_->size());
  const QRect up = QRect(up_->mapTo(box_, QPoint(0, 0)), up_->size());
  const QRect down = QRect(down_->mapTo(box_, QPoint(0, 0)), down_->size());
  EXPECT_EQ(edit.left(), 0);
  EXPECT_EQ(edit.height(), box_->height());
  // Together with the width check below, this pins kSpinnerWidth to 18: at width 120 the edit
  // spans x 0 to 101 and both buttons span 102 to 119.
  EXPECT_EQ(edit.right() + 1, box_->width() - NumericBox::kSpinnerWidth);
  for (const QRect& button : {up, down}) {
    EXPECT_EQ(button.left(), edit.right() + 1);
    EXPECT_EQ(button.width(), 18);
    EXPECT_EQ(button.right() + 1, box_->width());
  }
  EXPECT_EQ(up.top(), 0);
  // The two buttons split the full height with no gap: down starts one pixel below up's bottom and
  // ends at the box's bottom.
  EXPECT_EQ(down.top(), up.bottom() + 1);
  EXPECT_EQ(down.bottom() + 1, box_->height());
  // Only the horizontal bits are compared, so any vertical alignment flag on the edit is ignored.
  EXPECT_EQ(edit_->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// Every typed character other than a digit or '-' is dropped, and '-' is kept anywhere in the
// text, not only at its start. "12.5e3" keeps 1, 2, 5, 3 and becomes "1253"; "+-7 " loses the plus
// and the space.
TEST_F(NumericBoxTest, TypingKeepsOnlyMinusAndDigits) {
  struct Case {
    const char* typed;
    QString text;
  };
  const std::vector<Case> cases = {
      {"a5-b0", QStringLiteral("5-0")},
      {"12.5e3", QStringLiteral("1253")},
      {"+-7 ", QStringLiteral("-7")},
      {"xyz", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    box_->setText(QString());
    QTest::keyClicks(edit_, c.typed);
    EXPECT_EQ(box_->text(), c.text);
  }
}

// The filter must let editing keys and Ctrl shortcuts through. Trace: "123", Backspace gives "12",
// Home then Delete gives "2", Right then "5" gives "25", select all and copy, End, paste gives
// "2525".
TEST_F(NumericBoxTest, EditingKeysStillWork) {
  QTest::keyClicks(edit_, "123");
  QTest::keyClick(edit_, Qt::Key_Backspace);
  EXPECT_EQ(box_->text(), QStringLiteral("12"));
  QTest::keyClick(edit_, Qt::Key_Home);
  QTest::keyClick(edit_, Qt::Key_Delete);
  EXPECT_EQ(box_->text(), QStringLiteral("2"));
  QTest::keyClick(edit_, Qt::Key_Right);
  QTest::keyClicks(edit_, "5");
  EXPECT_EQ(box_->text(), QStringLiteral("25"));
  QTest::keyClick(edit_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(edit_->selectedText(), QStringLiteral("25"));
  QTest::keyClick(edit_, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(edit_, Qt::Key_End);
  QTest::keyClick(edit_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box_->text(), QStringLiteral("2525"));
}

// Pasted text passes through the same filter as typing. From "1x2 -3５" only 1, 2, - and 3 survive;
// the full-width ５ is dropped here even though ReadValue accepts it. The result is inserted at
// position 0 before "9", which leaves the cursor after the four inserted characters.
TEST_F(NumericBoxTest, PastingDropsTheOtherCharacters) {
  QClipboard* const clipboard = QApplication::clipboard();
  clipboard->setText(QStringLiteral("1x2 -3５"));
  box_->setText(QStringLiteral("9"));
  edit_->setCursorPosition(0);
  QTest::keyClick(edit_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box_->text(), QStringLiteral("12-39"));
  EXPECT_EQ(edit_->cursorPosition(), 4);
}

// setText bypasses the filter, so " 12x" is kept as it is. Typing afterwards is still filtered:
// "a" is dropped and "3" lands at position 4.
TEST_F(NumericBoxTest, TextSetByCodeIsKeptAsItIs) {
  box_->setText(QStringLiteral(" 12x"));
  EXPECT_EQ(box_->text(), QStringLiteral(" 12x"));
  edit_->setCursorPosition(4);
  QTest::keyClicks(edit_, "a3");
  EXPECT_EQ(box_->text(), QStringLiteral(" 12x3"));
}

// A step reads the text the way ReadValue does: "５０" steps up to 51, and "abc" counts as 0 and
// gives 1. Up from 100 or from any negative value gives 0. Down from 0 or below gives 100, and so
// does down from anything above 100. INT_MAX and INT_MIN wrap like any other out-of-range value,
// with no overflow.
TEST_F(NumericBoxTest, SpinnerStepsWithinZeroToHundredAndWrapsAround) {
  struct Case {
    QString start;
    bool up;
    QString result;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("100"), true, QStringLiteral("0")},
      {QStringLiteral("-3"), true, QStringLiteral("0")},
      {QStringLiteral("-1"), true, QStringLiteral("0")},
      {QStringLiteral("99"), true, QStringLiteral("100")},
      {QStringLiteral("7"), true, QStringLiteral("8")},
      {QStringLiteral("abc"), true, QStringLiteral("1")},
      {QStringLiteral("５０"), true, QStringLiteral("51")},
      {QStringLiteral("2147483647"), true, QStringLiteral("0")},
      {QStringLiteral("0"), false, QStringLiteral("100")},
      {QStringLiteral(""), false, QStringLiteral("100")},
      {QStringLiteral("50"), false, QStringLiteral("49")},
      {QStringLiteral("101"), false, QStringLiteral("100")},
      {QStringLiteral("250"), false, QStringLiteral("100")},
      {QStringLiteral("1"), false, QStringLiteral("0")},
      {QStringLiteral("-2147483648"), false, QStringLiteral("100")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start.toStdString() << (c.up ? " up" : " down"));
    box_->setText(c.start);
    QTest::mouseClick(c.up ? up_ : down_, Qt::LeftButton);
    EXPECT_EQ(box_->text(), c.result);
  }
}

// A step moves focus into the edit and selects the whole new value, so the next keystroke replaces
// it: "9" turns the selected "41" into "9".
TEST_F(NumericBoxTest, AStepSelectsTheTextAndFocusesTheBox) {
  box_->setText(QStringLiteral("41"));
  ASSERT_TRUE(other_->hasFocus());
  QTest::mouseClick(up_, Qt::LeftButton);
  EXPECT_EQ(box_->text(), QStringLiteral("42"));
  EXPECT_EQ(edit_->selectedText(), QStringLiteral("42"));
  EXPECT_TRUE(edit_->hasFocus());

  other_->setFocus();
  QTest::mouseClick(down_, Qt::LeftButton);
  EXPECT_EQ(edit_->selectedText(), QStringLiteral("41"));
  EXPECT_TRUE(edit_->hasFocus());
  // Typing replaces the selected value.
  QTest::keyClicks(edit_, "9");
  EXPECT_EQ(box_->text(), QStringLiteral("9"));
}

// textChanged carries the new text for each kind of change: setText, typing, and a step. Down from
// "427" gives "100" because the value is above the range.
TEST_F(NumericBoxTest, RaisesTextChangedForEveryChange) {
  QSignalSpy spy(box_, &NumericBox::textChanged);
  box_->setText(QStringLiteral("42"));
  QTest::keyClicks(edit_, "7");
  QTest::mouseClick(down_, Qt::LeftButton);
  box_->setText(QStringLiteral("abc"));
  const QStringList expected = {QStringLiteral("42"), QStringLiteral("427"),
                                QStringLiteral("100"), QStringLiteral("abc")};
  ASSERT_EQ(spy.count(), expected.size());
  for (qsizetype i = 0; i < spy.count(); ++i) {
    EXPECT_EQ(spy.at(i).at(0).toString(), expected[i]);
  }
}

// Keys the filter drops leave the text as it was and emit no signal at all.
TEST_F(NumericBoxTest, IgnoredKeysRaiseNoTextChanged) {
  box_->setText(QStringLiteral("5"));
  QSignalSpy spy(box_, &NumericBox::textChanged);
  QTest::keyClicks(edit_, "ab.");
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(box_->text(), QStringLiteral("5"));
}

}  // namespace
}  // namespace shengxia::app
