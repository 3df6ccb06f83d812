#include "platform/media_control/audio_control_core.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QUrl>

#include "platform/automation/com_ref.h"
#include "platform/media_control/audio_control_ids.h"
#include "platform/media_control/audio_media_object.h"

namespace shengxia::platform {
namespace {

// The reasons the control gives when it cannot play, shown to the user as
// they are. Those that end in a colon are followed by the file name or by
// the engine's own words.
constexpr std::u16string_view kNoOutputText = u"没有可用的音频输出设备，无法播放。";
constexpr std::u16string_view kUnreadableFileLead = u"找不到音频文件或无法读取：";
constexpr std::u16string_view kUnplayableFormatLead = u"无法播放这种格式的音频：";
constexpr std::u16string_view kEngineErrorLead = u"播放音频时出错：";
constexpr std::u16string_view kEngineErrorWithoutText = u"播放音频时出错。";

// A text with a scheme ("file:", "http:") is an address; anything else,
// including a drive-letter path written the other platform's way, is a path.
QUrl SourceFor(const std::u16string& text) {
  const QString string = QString::fromStdU16String(text);
  const QUrl address(string);
  if (address.isValid() && address.scheme().size() > 1 && string.contains(QStringLiteral(":/"))) {
    return address;
  }
  return QUrl::fromLocalFile(string);
}

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

// The last segment of the source's path. A backslash separates folders too:
// callers may pass the other platform's paths, which would otherwise give
// the whole path as the file name.
QString FileNameFromUrl(const std::u16string& url) {
  const QString path = SourceFor(url).path();
  return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

// The file name an error message names the source by; the whole URL when
// its path ends in a separator.
std::u16string FileNameForMessage(const std::u16string& url) {
  const QString file = FileNameFromUrl(url);
  return file.isEmpty() ? url : ToU16(file);
}

// The last segment of the source's path without its last extension.
std::u16string NameFromUrl(const std::u16string& url) {
  const QString file = FileNameFromUrl(url);
  // A leading dot marks a hidden file, not an extension.
  const qsizetype dot = file.lastIndexOf(u'.');
  return ToU16(dot > 0 ? file.left(dot) : file);
}

// A source on this machine that is not a regular file this process may
// read: missing, a folder, a dangling link, or without read permission.
// Checked here because the engine's words for it differ between versions.
bool IsUnreadableLocalFile(const QUrl& source) {
  if (!source.isLocalFile()) return false;
  const QFileInfo file(source.toLocalFile());
  return !file.isFile() || !file.isReadable();
}

}  // namespace

std::shared_ptr<AudioControlCore> AudioControlCore::Create() {
  // The constructor is private so that every core is owned by a shared_ptr,
  // which Fire relies on.
  std::shared_ptr<AudioControlCore> core(new AudioControlCore());
  core->ConnectEngine();
  return core;
}

AudioControlCore::AudioControlCore()
    : open_state_(audio_control::open_state::kUndefined),
      play_state_(audio_control::play_state::kUndefined) {
  player_.setAudioOutput(&output_);
}

AudioControlCore::~AudioControlCore() {
  // The engine may still signal while it is torn down; nobody must hear it.
  QObject::disconnect(&player_, nullptr, this, nullptr);
}

void AudioControlCore::ConnectEngine() {
  connect(&player_, &QMediaPlayer::mediaStatusChanged, this, &AudioControlCore::OnMediaStatus);
  connect(&player_, &QMediaPlayer::playbackStateChanged, this,
          &AudioControlCore::OnPlaybackState);
  connect(&player_, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error error, const QString& text) {
            ReportError(EngineErrorText(error, text));
          });
  connect(&player_, &QMediaPlayer::positionChanged, this, &AudioControlCore::Changed);
  connect(&player_, &QMediaPlayer::durationChanged, this, &AudioControlCore::Changed);
  connect(&player_, &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
    if (!seekable || !pending_position_ms_) return;
    player_.setPosition(*std::exchange(pending_position_ms_, std::nullopt));
  });
}

std::vector<EventMember> AudioControlCore::EventInterface() const {
  using audio_control::event::kMediaError;
  using audio_control::event::kOpenStateChange;
  using audio_control::event::kPlayStateChange;
  using audio_control::event::kPositionChange;
  return {
      {kOpenStateChange, u"OpenStateChange", {VariantType::kInt32}, VariantType::kEmpty},
      {kPlayStateChange, u"PlayStateChange", {VariantType::kInt32}, VariantType::kEmpty},
      {kPositionChange,
       u"PositionChange",
       {VariantType::kDouble, VariantType::kDouble},
       VariantType::kEmpty},
      {kMediaError, u"MediaError", {VariantType::kObject}, VariantType::kEmpty},
  };
}

void AudioControlCore::SetUrl(const std::u16string& url) {
  const bool was_active = play_state_ == audio_control::play_state::kPlaying ||
                          play_state_ == audio_control::play_state::kPaused;
  url_ = url;
  error_text_.clear();
  name_.reset();
  pending_position_ms_.reset();
  player_.stop();
  if (was_active) SetPlayState(audio_control::play_state::kStopped);
  SetOpenState(audio_control::open_state::kMediaChanging);
  if (url_.empty()) {
    player_.setSource(QUrl());
    SetOpenState(audio_control::open_state::kNoMedia);
  } else {
    player_.setSource(SourceFor(url_));
    // An engine may start each new source at its normal rate.
    player_.setPlaybackRate(rate_);
  }
  emit Changed();
}

void AudioControlCore::Close() {
  url_.clear();
  error_text_.clear();
  name_.reset();
  player_.stop();
  player_.setSource(QUrl());
  if (play_state_ != audio_control::play_state::kUndefined) {
    SetPlayState(audio_control::play_state::kStopped);
  }
  SetOpenState(audio_control::open_state::kNoMedia);
  emit Changed();
}

void AudioControlCore::Play() {
  if (url_.empty()) return;
  // Without an output the engine may fail silently or play into nothing;
  // the control says so instead. A file that cannot be read or played is
  // named rather than the output, since an output would not help with it.
  if (QMediaDevices::audioOutputs().isEmpty()) {
    ReportError(MediaFault().value_or(std::u16string(kNoOutputText)));
    return;
  }
  player_.play();
}

void AudioControlCore::Pause() {
  if (play_state_ == audio_control::play_state::kPlaying) player_.pause();
}

void AudioControlCore::Stop() {
  player_.stop();
  if (play_state_ == audio_control::play_state::kPlaying ||
      play_state_ == audio_control::play_state::kPaused) {
    SetPlayState(audio_control::play_state::kStopped);
  }
}

double AudioControlCore::Position() const {
  return url_.empty() ? 0.0 : static_cast<double>(player_.position()) / 1000.0;
}

void AudioControlCore::SetPosition(double seconds) {
  const double old_position = Position();
  const double wanted = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  const auto wanted_ms = static_cast<qint64>(std::llround(wanted * 1000.0));
  // An engine that cannot seek yet drops the request; keep it until it can.
  if (player_.isSeekable()) {
    pending_position_ms_.reset();
  } else {
    pending_position_ms_ = wanted_ms;
  }
  player_.setPosition(wanted_ms);
  // The engine may move later; the event tells where the position was sent.
  const double new_position = url_.empty() ? 0.0 : wanted;
  Fire(audio_control::event::kPositionChange, {Variant(new_position), Variant(old_position)});
  emit Changed();
}

double AudioControlCore::Duration() const {
  return url_.empty() ? 0.0 : static_cast<double>(player_.duration()) / 1000.0;
}

std::int32_t AudioControlCore::Volume() const {
  return static_cast<std::int32_t>(std::lround(output_.volume() * 100.0f));
}

void AudioControlCore::SetVolume(std::int32_t volume) {
  output_.setVolume(static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f);
}

bool AudioControlCore::Muted() const { return output_.isMuted(); }

void AudioControlCore::SetMuted(bool muted) { output_.setMuted(muted); }

bool AudioControlCore::SetRate(double rate) {
  if (!std::isfinite(rate) || rate <= 0.0 || rate > audio_control::kMaxRate) return false;
  rate_ = rate;
  player_.setPlaybackRate(rate_);
  return true;
}

std::u16string AudioControlCore::Name() const {
  if (name_) return *name_;
  return url_.empty() ? std::u16string() : NameFromUrl(url_);
}

void AudioControlCore::OnMediaStatus(QMediaPlayer::MediaStatus status) {
  switch (status) {
    case QMediaPlayer::LoadingMedia:
      SetOpenState(audio_control::open_state::kMediaOpening);
      break;
    case QMediaPlayer::LoadedMedia:
      SetOpenState(audio_control::open_state::kMediaOpen);
      if (play_state_ == audio_control::play_state::kUndefined ||
          play_state_ == audio_control::play_state::kStopped) {
        SetPlayState(audio_control::play_state::kReady);
      }
      break;
    case QMediaPlayer::EndOfMedia:
      EndOfMedia();
      break;
    case QMediaPlayer::InvalidMedia:
      ReportError(EngineErrorText(QMediaPlayer::FormatError, QString()));
      break;
    default:
      break;
  }
  emit Changed();
}

void AudioControlCore::OnPlaybackState(QMediaPlayer::PlaybackState state) {
  switch (state) {
    case QMediaPlayer::PlayingState:
      SetOpenState(audio_control::open_state::kMediaOpen);
      SetPlayState(audio_control::play_state::kPlaying);
      break;
    case QMediaPlayer::PausedState:
      SetPlayState(audio_control::play_state::kPaused);
      break;
    case QMediaPlayer::StoppedState:
      if (player_.mediaStatus() == QMediaPlayer::EndOfMedia) {
        EndOfMedia();
      } else if (play_state_ == audio_control::play_state::kPlaying ||
                 play_state_ == audio_control::play_state::kPaused) {
        SetPlayState(audio_control::play_state::kStopped);
      }
      break;
  }
  emit Changed();
}

void AudioControlCore::EndOfMedia() {
  // The engine reports the end twice (playback stopped, media at its end);
  // only the first report counts.
  if (play_state_ != audio_control::play_state::kPlaying &&
      play_state_ != audio_control::play_state::kPaused) {
    return;
  }
  SetPlayState(audio_control::play_state::kMediaEnded);
  SetPlayState(audio_control::play_state::kStopped);
}

void AudioControlCore::SetOpenState(std::int32_t state) {
  if (state == open_state_) return;
  open_state_ = state;
  Fire(audio_control::event::kOpenStateChange, {Variant(state)});
}

void AudioControlCore::SetPlayState(std::int32_t state) {
  if (state == play_state_) return;
  play_state_ = state;
  Fire(audio_control::event::kPlayStateChange, {Variant(state)});
}

std::optional<std::u16string> AudioControlCore::MediaFault() const {
  if (url_.empty()) return std::nullopt;
  if (IsUnreadableLocalFile(SourceFor(url_))) {
    return std::u16string(kUnreadableFileLead) + FileNameForMessage(url_);
  }
  // The status stays "invalid" until the source changes, so every later
  // report about this media names the format too.
  if (player_.mediaStatus() == QMediaPlayer::InvalidMedia) {
    return std::u16string(kUnplayableFormatLead) + FileNameForMessage(url_);
  }
  return std::nullopt;
}

std::u16string AudioControlCore::EngineErrorText(QMediaPlayer::Error error,
                                                 const QString& engine_text) const {
  if (std::optional<std::u16string> fault = MediaFault()) return std::move(*fault);
  if (error == QMediaPlayer::FormatError) {
    return std::u16string(kUnplayableFormatLead) + FileNameForMessage(url_);
  }
  if (engine_text.isEmpty()) return std::u16string(kEngineErrorWithoutText);
  return std::u16string(kEngineErrorLead) + ToU16(engine_text);
}

void AudioControlCore::ReportError(const std::u16string& text) {
  error_text_ = text;
  if (play_state_ == audio_control::play_state::kPlaying ||
      play_state_ == audio_control::play_state::kPaused) {
    player_.stop();
    SetPlayState(audio_control::play_state::kStopped);
  }
  const std::shared_ptr<AudioControlCore> self = weak_from_this().lock();
  if (self) {
    Fire(audio_control::event::kMediaError,
         {Variant(ComRef<AutomationObject>(MakeComRef<AudioMediaObject>(self)))});
  }
  emit Changed();
}

void AudioControlCore::Fire(std::int32_t dispatch_id, const std::vector<Variant>& arguments) {
  // Null while the core is being constructed or destroyed; nothing listens
  // then.
  const std::shared_ptr<AudioControlCore> keep_alive = weak_from_this().lock();
  if (!keep_alive) return;
  events_.Fire(dispatch_id, arguments);
}

}  // namespace shengxia::platform
