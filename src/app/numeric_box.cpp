/*
 * Wraps a QLineEdit and two arrow buttons into one number box that filters typed characters and
 * steps its value with wrap-around. The edit's textChanged handler does two jobs: it hands each
 * new text to TypedTextFilter as the base for the next validation, and it forwards the text only
 * when it differs from reported_text_. setText() marks its text as accepted before setting it, so
 * the filter passes it untouched. The arrow buttons call StepUp and StepDown, which read the value
 * with ReadValue and show the result through ShowStepResult.
 */
#include "app/numeric_box.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace shengxia::app {
namespace {

bool IsTypable(QChar c) { return c == u'-' || (c >= u'0' && c <= u'9'); }

QToolButton* MakeSpinnerButton(QWidget* parent, Qt::ArrowType arrow) {
  auto* const button = new QToolButton(parent);
  button->setArrowType(arrow);
  // Auto-repeat turns a held button into a stream of clicks, so holding it steps the value over
  // and over.
  button->setAutoRepeat(true);
  // With no focus of its own, a click leaves the keyboard focus in the line edit.
  button->setFocusPolicy(Qt::NoFocus);
  // Ignored: the buttons share the box's height, however small the style
  // would like them to be.
  button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  return button;
}

}  // namespace

// Drops the characters the user may not type. Only text added since the
// last accepted text is filtered, so text that came from code keeps its
// characters when the user edits around them.
class NumericBox::TypedTextFilter final : public QValidator {
 public:
  using QValidator::QValidator;

  void Accept(const QString& text) { accepted_ = text; }

  State validate(QString& input, int& pos) const override {
    // Only the part between the shared head and the shared tail is filtered. For example, with
    // "12" accepted, input "1a2" and pos 2: prefix 1, suffix 1, the middle "a" is dropped, and the
    // result is "12" with pos 1.
    const qsizetype common = std::min(input.size(), accepted_.size());
    qsizetype prefix = 0;
    while (prefix < common && input[prefix] == accepted_[prefix]) ++prefix;
    qsizetype suffix = 0;
    // The bound common - prefix keeps the tail from overlapping the head inside the shorter
    // string, so no character counts twice.
    while (suffix < common - prefix &&
           input[input.size() - 1 - suffix] == accepted_[accepted_.size() - 1 - suffix]) {
      ++suffix;
    }
    QString filtered = input.left(prefix);
    int filtered_pos = pos;
    for (qsizetype i = prefix; i < input.size() - suffix; ++i) {
      if (IsTypable(input[i])) {
        filtered += input[i];
      } else if (i < pos) {
        --filtered_pos;
      }
    }
    filtered += input.right(suffix);
    input = filtered;
    pos = filtered_pos;
    // Always Acceptable: the input is corrected in place rather than rejected.
    return Acceptable;
  }

 private:
  QString accepted_;
};

NumericBox::NumericBox(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      filter_(new TypedTextFilter(edit_)),
      up_(nullptr),
      down_(nullptr) {
  // The filter is parented to the edit, so it is deleted along with it.
  edit_->setValidator(filter_);
  edit_->setAlignment(Qt::AlignCenter);

  auto* const spinner = new QWidget(this);
  spinner->setFixedWidth(kSpinnerWidth);
  spinner->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  up_ = MakeSpinnerButton(spinner, Qt::UpArrow);
  down_ = MakeSpinnerButton(spinner, Qt::DownArrow);
  auto* const arrows = new QVBoxLayout(spinner);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  arrows->addWidget(up_);
  arrows->addWidget(down_);

  auto* const row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(edit_);
  row->addWidget(spinner);

  // Layouts and focus treat the box like its edit. Focusing the box focuses the edit, which is how
  // Tab orders and buddies that name the box reach the text.
  setSizePolicy(edit_->sizePolicy());
  setFocusProxy(edit_);

  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Every text the edit now holds, typed or set, becomes the base that the next validation
    // compares against.
    filter_->Accept(text);
    if (text == reported_text_) return;
    reported_text_ = text;
    emit textChanged(text);
  });
  connect(up_, &QToolButton::clicked, this, &NumericBox::StepUp);
  connect(down_, &QToolButton::clicked, this, &NumericBox::StepDown);
  connect(this, &QObject::objectNameChanged, this, &NumericBox::NameParts);
  // Called once here, while the name is still empty, so the parts start as "_edit", "_up" and
  // "_down"; each later rename renames them again.
  NameParts();
}

QString NumericBox::text() const { return edit_->text(); }

void NumericBox::setText(const QString& text) {
  // Accepted beforehand, so the typing filter leaves it as it is.
  filter_->Accept(text);
  edit_->setText(text);
}

void NumericBox::StepUp() {
  // Computed in 64 bits so that ReadValue's INT_MAX + 1 cannot overflow. The range check wraps:
  // 100 steps up to 0, and so does -5, since its next value -4 lies outside the range.
  const std::int64_t next = std::int64_t{ReadValue(text())} + 1;
  ShowStepResult(next >= kMinimum && next <= kMaximum ? static_cast<int>(next) : kMinimum);
}

void NumericBox::StepDown() {
  const std::int64_t next = std::int64_t{ReadValue(text())} - 1;
  // 0 steps down to 100, and any value above 101 does too, because v - 1 then lies outside [0,
  // 100].
  ShowStepResult(next >= kMinimum && next <= kMaximum ? static_cast<int>(next) : kMaximum);
}

int NumericBox::ReadValue(const QString& text) {
  QString half_width;
  half_width.reserve(text.size());
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (unit >= 0xFF01 && unit <= 0xFF5E) {
      // Subtracting 0xFEE0 maps U+FF01..U+FF5E onto U+0021..U+007E, so a full-width "１" reads as
      // "1".
      half_width += QChar(static_cast<char16_t>(unit - 0xFEE0));
    } else if (unit == 0x3000) {
      half_width += u' ';
    } else {
      half_width += c;
    }
  }

  qsizetype i = 0;
  while (i < half_width.size() && half_width[i].isSpace()) ++i;
  bool negative = false;
  if (i < half_width.size() && (half_width[i] == u'+' || half_width[i] == u'-')) {
    negative = half_width[i] == u'-';
    ++i;
  }
  // Kept within one past INT_MAX, enough to saturate either way.
  constexpr std::int64_t kCap = std::int64_t{INT_MAX} + 1;
  std::int64_t magnitude = 0;
  for (; i < half_width.size() && half_width[i] >= u'0' && half_width[i] <= u'9'; ++i) {
    magnitude = std::min(kCap, magnitude * 10 + (half_width[i].unicode() - u'0'));
  }
  if (negative) return static_cast<int>(std::max<std::int64_t>(-magnitude, INT_MIN));
  return static_cast<int>(std::min<std::int64_t>(magnitude, INT_MAX));
}

void NumericBox::NameParts() {
  const QString name = objectName();
  edit_->setObjectName(name + QStringLiteral("_edit"));
  up_->setObjectName(name + QStringLiteral("_up"));
  down_->setObjectName(name + QStringLiteral("_down"));
}

void NumericBox::ShowStepResult(int value) {
  // Goes through setText, so the filter has accepted the number before the edit shows it.
  setText(QString::number(value));
  // With all the text selected, typing replaces the stepped value.
  edit_->selectAll();
  edit_->setFocus(Qt::OtherFocusReason);
}

}  // namespace shengxia::app
