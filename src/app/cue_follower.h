#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

class QStatusBar;
class QTextEdit;

namespace shengxia::app {

// A cue of a test play: when it plays, what it shows, and where its text
// stands in the text box (UTF-16 positions, as the box counts them).
struct FollowedCue {
  double start = 0;
  double end = 0;
  QString shown;
  int begin = 0;
  int end_position = 0;
};

// Where the player is in what it plays, in seconds; nullopt once it stopped
// (or ended, or never started).
using PlaybackPosition = std::function<std::optional<double>()>;

// Follows the test play of a text with cues: while the player plays it, the
// status bar shows the cue being spoken and the text box highlights its
// text; once the player stops, the highlight goes. Window thread only.
class CueFollower : public QObject {
 public:
  CueFollower(QTextEdit& text_box, QStatusBar& status, QObject* parent);

  // Starts following `cues` at the player's `position` (a previous
  // following ends).
  void Follow(std::vector<FollowedCue> cues, PlaybackPosition position);
  // Ends the following and takes the highlight away.
  void Stop();
  bool following() const { return timer_.isActive(); }

  // How often the player's position is looked at.
  static constexpr int kIntervalMs = 100;
  // How long the player may take to start before the following gives up.
  static constexpr int kStartLimitMs = 5000;

 private:
  void Tick();
  void Highlight(const FollowedCue* cue);

  QTextEdit& text_box_;
  QStatusBar& status_;
  QTimer timer_;
  std::vector<FollowedCue> cues_;
  PlaybackPosition position_;
  const FollowedCue* shown_ = nullptr;
  bool started_ = false;
  int waited_ms_ = 0;
};

}  // namespace shengxia::app
