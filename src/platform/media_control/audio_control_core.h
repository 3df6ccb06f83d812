#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>

#include "platform/automation/event_member.h"
#include "platform/automation/event_source.h"

// The state and the playback engine of one audio player control, shared by
// the control's automation objects and its widget (each holds a shared_ptr,
// so the engine lives as long as either). It turns the engine's signals into
// the control's open and play states and fires the control's events.
//
// Errors never escape as failures: a file that cannot be opened or played,
// or a machine without an audio output, sets the error text (a sentence for
// the user, in Chinese) and fires MediaError. GUI thread only.
namespace shengxia::platform {

class AudioControlCore : public QObject, public std::enable_shared_from_this<AudioControlCore> {
  Q_OBJECT

 public:
  static std::shared_ptr<AudioControlCore> Create();
  ~AudioControlCore() override;

  // Loads `url`: a local path or an address with a scheme. Loading does not
  // start playback. An empty text unloads. Drops a name given by SetName.
  void SetUrl(const std::u16string& url);
  const std::u16string& Url() const { return url_; }
  // Stops and unloads; the open state becomes "no media".
  void Close();

  // The name given by SetName since the URL last changed; otherwise the last
  // segment of the URL's path without its last extension ("" without media).
  std::u16string Name() const;
  void SetName(std::u16string name) { name_ = std::move(name); }

  void Play();
  void Pause();
  void Stop();

  // Seconds; 0 without media.
  double Position() const;
  // Seeks (negative values to 0) and fires PositionChange.
  void SetPosition(double seconds);
  double Duration() const;

  std::int32_t Volume() const;
  // Clamped to 0..100.
  void SetVolume(std::int32_t volume);
  bool Muted() const;
  void SetMuted(bool muted);
  // Playback speed as a factor, 1 normal; it stays when the media changes.
  double Rate() const { return rate_; }
  // Refuses (returns false, changes nothing) a rate that is not finite or
  // not in (0, audio_control::kMaxRate].
  bool SetRate(double rate);

  std::int32_t OpenState() const { return open_state_; }
  std::int32_t PlayState() const { return play_state_; }
  // The reason of the last error since the media was loaded, worded for the
  // user: no audio output, a local file that is missing or cannot be read
  // (named), a format the engine cannot play (named), or the engine's own
  // words after a lead sentence. Empty if none.
  const std::u16string& ErrorText() const { return error_text_; }

  std::vector<EventMember> EventInterface() const;
  std::uint32_t Advise(EventSink* sink) { return events_.Advise(sink); }
  bool Unadvise(std::uint32_t cookie) { return events_.Unadvise(cookie); }

 signals:
  // Something the widget shows changed: a state, the position, the duration
  // or the error text.
  void Changed();

 private:
  AudioControlCore();
  void ConnectEngine();
  void OnMediaStatus(QMediaPlayer::MediaStatus status);
  void OnPlaybackState(QMediaPlayer::PlaybackState state);
  void EndOfMedia();
  void SetOpenState(std::int32_t state);
  void SetPlayState(std::int32_t state);
  // Why the current media cannot be played whatever the output: its local
  // file cannot be read, or the engine has found it invalid. nullopt when
  // neither is known.
  std::optional<std::u16string> MediaFault() const;
  // The error text for an error the engine reported with `engine_text`.
  std::u16string EngineErrorText(QMediaPlayer::Error error, const QString& engine_text) const;
  void ReportError(const std::u16string& text);
  // Fires an event while holding this object alive: a sink may drop the last
  // reference to the control from inside its handler.
  void Fire(std::int32_t dispatch_id, const std::vector<Variant>& arguments);

  QAudioOutput output_;
  QMediaPlayer player_;
  EventSource events_;
  std::u16string url_;
  std::u16string error_text_;
  std::optional<std::u16string> name_;
  // A position asked for while the engine could not seek yet (it is still
  // preparing the media); applied as soon as it can.
  std::optional<qint64> pending_position_ms_;
  double rate_ = 1.0;
  std::int32_t open_state_;
  std::int32_t play_state_;
};

}  // namespace shengxia::platform
