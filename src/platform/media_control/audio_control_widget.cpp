/*
 * Builds the control's on-screen transport bar and keeps it in step with an AudioControlCore. User
 * input on the button, the slider and the keys calls the core's Play, Pause and SetPosition. Every
 * Changed signal from the core, and every resize, redraws the whole bar through Refresh. Positions
 * are in seconds in the core and in milliseconds on the slider. When the core reports error text,
 * Refresh shows that text in place of the slider and time, cut to the width ReasonRoom gives.
 */
#include "platform/media_control/audio_control_widget.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include "platform/media_control/audio_control_core.h"
#include "platform/media_control/audio_control_ids.h"
#include "platform/media_control/clock_text.h"

namespace shengxia::platform {

AudioControlWidget::AudioControlWidget(std::shared_ptr<AudioControlCore> core, QWidget* parent)
    : QWidget(parent),
      core_(std::move(core)),
      play_pause_(new QToolButton(this)),
      position_(new QSlider(Qt::Horizontal, this)),
      time_(new QLabel(this)) {
  setObjectName(QStringLiteral("audio_control"));
  play_pause_->setObjectName(QStringLiteral("play_pause"));
  position_->setObjectName(QStringLiteral("position"));
  time_->setObjectName(QStringLiteral("time"));
  // The range stays empty until Refresh, which the constructor calls last, sets it in milliseconds
  // from the core's duration.
  position_->setRange(0, 0);
  position_->setAccessibleName(QString::fromUtf8("播放位置"));
  position_->setAccessibleDescription(QString::fromUtf8("左右方向键后退或前进 5 秒，空格播放或暂停"));
  // The filter sees key presses on both children before they handle them; see eventFilter.
  position_->installEventFilter(this);
  play_pause_->installEventFilter(this);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(play_pause_);
  layout->addWidget(position_, 1);
  layout->addWidget(time_);

  connect(play_pause_, &QToolButton::clicked, this, &AudioControlWidget::TogglePlay);
  // Seeks when the user lets go of the handle (or clicks the groove), not on
  // every pixel of a drag.
  connect(position_, &QSlider::sliderReleased, this,
          [this] { core_->SetPosition(position_->value() / 1000.0); });
  // Page steps seek at once. When actionTriggered fires, sliderPosition already holds the stepped
  // position but value has not been updated yet, so sliderPosition is the one to read.
  connect(position_, &QSlider::actionTriggered, this, [this](int action) {
    if (action == QAbstractSlider::SliderPageStepAdd ||
        action == QAbstractSlider::SliderPageStepSub) {
      core_->SetPosition(position_->sliderPosition() / 1000.0);
    }
  });
  // Any change in the core redraws the whole bar; Refresh reads all of its state afresh rather
  // than tracking which part changed.
  connect(core_.get(), &AudioControlCore::Changed, this, &AudioControlWidget::Refresh);
  Refresh();
}

AudioControlWidget::~AudioControlWidget() = default;

// Example: width 300, margins 2 and 2, a button hint of 24 and spacing 6 leave 300 - 2 - 2 - 24 -
// 6 = 266 pixels; a negative result becomes 0.
int AudioControlWidget::ReasonRoom() const {
  const QLayout* row = layout();
  const QMargins margins = row->contentsMargins();
  return std::max(0, width() - margins.left() - margins.right() -
                         play_pause_->sizeHint().width() - row->spacing());
}

void AudioControlWidget::resizeEvent(QResizeEvent* event) {
  // Refresh runs after the base handling so a shown reason is cut again to the new width.
  QWidget::resizeEvent(event);
  Refresh();
}

bool AudioControlWidget::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == position_ || watched == play_pause_) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The button plays and pauses with Space by itself.
    if (key->key() == Qt::Key_Space && watched == position_) {
      TogglePlay();
      return true;
    }
    if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
      // The step is taken from the core's position and clamped to the duration: at 3 s of 10, Left
      // gives clamp(-2, 0, 10) = 0; at 8 s, Right gives 10. Returning true keeps the slider from
      // making its own single step.
      const double step = key->key() == Qt::Key_Left ? -kSeekStep : kSeekStep;
      core_->SetPosition(std::clamp(core_->Position() + step, 0.0, core_->Duration()));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AudioControlWidget::TogglePlay() {
  // Any state other than playing, including paused, stopped and ended, asks the core to play.
  if (core_->PlayState() == audio_control::play_state::kPlaying) {
    core_->Pause();
  } else {
    core_->Play();
  }
}

void AudioControlWidget::Refresh() {
  const bool playing = core_->PlayState() == audio_control::play_state::kPlaying;
  play_pause_->setIcon(
      style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  const QString action = QString::fromUtf8(playing ? "暂停" : "播放");
  play_pause_->setToolTip(action + QString::fromUtf8("（空格）"));
  play_pause_->setAccessibleName(action);
  // With no URL there is nothing to play, so the button is disabled.
  play_pause_->setEnabled(!core_->Url().empty());

  const double duration = core_->Duration();
  const double position = core_->Position();
  position_->setEnabled(duration > 0);
  // While the user holds the handle, range and value are left alone, so a core update does not
  // pull the handle away mid-drag; the seek happens on release.
  if (!position_->isSliderDown()) {
    // Seconds become milliseconds rounded to the nearest: 12.3456 s gives 12346.
    position_->setRange(0, static_cast<int>(std::lround(duration * 1000.0)));
    position_->setValue(static_cast<int>(std::lround(position * 1000.0)));
  }

  const QString reason = QString::fromStdU16String(core_->ErrorText());
  // A reason takes the slider's room too (there is nothing to seek), cut to
  // that room so that it never widens the control; the tooltip holds it
  // whole.
  const bool failed = !reason.isEmpty();
  position_->setVisible(!failed);
  // With a reason the label takes stretch 1 and fills the slider's hidden room; without one the
  // slider keeps its stretch of 1 from the constructor and the label its natural width.
  if (auto* row = qobject_cast<QHBoxLayout*>(layout())) {
    row->setStretchFactor(time_, failed ? 1 : 0);
  }
  // While it shows a reason the label takes the room it is given, whatever
  // its text would like.
  time_->setSizePolicy(failed ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                       QSizePolicy::Preferred);
  if (!failed) {
    time_->setText(QString::fromStdU16String(ClockText(position) + u" / " + ClockText(duration)));
    time_->setToolTip(QString());
    return;
  }
  // elidedText cuts the reason to ReasonRoom pixels and ends it with an ellipsis when it does not
  // fit.
  time_->setText(time_->fontMetrics().elidedText(reason, Qt::ElideRight, ReasonRoom()));
  time_->setToolTip(reason);
}

}  // namespace shengxia::platform
