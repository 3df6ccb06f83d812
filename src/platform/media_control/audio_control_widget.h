#pragma once

#include <memory>

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

// The audio player control's face: a transport bar with a play/pause button
// ("play_pause"), a position slider ("position") and an elapsed / total time
// label ("time"), all driving and following one AudioControlCore. When the
// control reports an error the label shows its reason in place of the time
// and the slider, cut to that room, with the whole reason as its tooltip.
namespace shengxia::platform {

class AudioControlCore;

class AudioControlWidget : public QWidget {
  Q_OBJECT

 public:
  AudioControlWidget(std::shared_ptr<AudioControlCore> core, QWidget* parent);
  ~AudioControlWidget() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The keys of the button and the position slider: Left and Right seek
  // kSeekStep, Space plays or pauses.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static constexpr double kSeekStep = 5.0;  // seconds

  void Refresh();
  // The width a reason may take: the row without the play button.
  int ReasonRoom() const;
  void TogglePlay();

  std::shared_ptr<AudioControlCore> core_;
  QToolButton* play_pause_;  // owned by this widget
  QSlider* position_;        // owned by this widget
  QLabel* time_;             // owned by this widget
};

}  // namespace shengxia::platform
