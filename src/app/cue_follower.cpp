/*
 * A polling timer drives the following: Follow stores the cues and the position source and ticks
 * at once. Each Tick highlights the first cue whose [start, end) holds the player's time.
 * Highlight remembers the cue on show, and Stop clears it.
 */
#include "app/cue_follower.h"

#include <utility>

#include <QList>
#include <QPalette>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextEdit>

namespace shengxia::app {

CueFollower::CueFollower(QTextEdit& text_box, QStatusBar& status, QObject* parent)
    : QObject(parent), text_box_(text_box), status_(status) {
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &CueFollower::Tick);
}

void CueFollower::Follow(std::vector<FollowedCue> cues, PlaybackPosition position) {
  Stop();
  cues_ = std::move(cues);
  position_ = std::move(position);
  started_ = false;
  waited_ms_ = 0;
  if (cues_.empty() || !position_) return;
  timer_.start();
  Tick();
}

void CueFollower::Stop() {
  timer_.stop();
  // The highlight is dropped before the cues are cleared, so shown_ never points into a vector
  // that no longer holds them.
  Highlight(nullptr);
  cues_.clear();
}

void CueFollower::Tick() {
  const std::optional<double> at = position_();
  if (!at) {
    // Not playing: not yet, or no more.
    waited_ms_ += kIntervalMs;
    // Before the first position the player gets 5000 ms, that is 50 ticks of 100 ms; once it has
    // played, the first missing position ends the following.
    if (started_ || waited_ms_ >= kStartLimitMs) Stop();
    return;
  }
  started_ = true;
  const FollowedCue* playing = nullptr;
  for (const FollowedCue& cue : cues_) {
    if (*at >= cue.start && *at < cue.end) {
      playing = &cue;
      break;
    }
  }
  Highlight(playing);
}

void CueFollower::Highlight(const FollowedCue* cue) {
  // Repeated ticks on one cue return here and leave the box and the status bar alone.
  if (cue == shown_) return;
  shown_ = cue;
  QList<QTextEdit::ExtraSelection> selections;
  if (cue != nullptr) {
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(text_box_.document());
    selection.cursor.setPosition(cue->begin);
    selection.cursor.setPosition(cue->end_position, QTextCursor::KeepAnchor);
    selection.format.setBackground(text_box_.palette().brush(QPalette::Highlight));
    selection.format.setForeground(text_box_.palette().brush(QPalette::HighlightedText));
    selections.append(selection);
    status_.showMessage(cue->shown);
  }
  text_box_.setExtraSelections(selections);
}

}  // namespace shengxia::app
