#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "app/cue_follower.h"
#include "app/program_state.h"
#include "json/json_document.h"
#include "settings/credentials_file.h"
#include "settings/history_file.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QStatusBar;
class QTextEdit;
class QTimer;

namespace shengxia::app {

class NumericBox;
class Workflows;

// The program's one window, 主窗口. Controls keep their Chinese names as
// members and as Qt object names. Geometry is in pixels of the client area
// (or of the containing group box): the client area is 1078 x 432, which a
// standard frame (8 pixels at the sides and the bottom, a 31-pixel title
// bar) makes the 1094 x 471 outer size. That is for the usual 12-pixel
// desktop font; a larger one scales the window, every place and the fonts
// alike, so that the arrangement stays and no caption is cut.
//
// All handlers run on the window thread.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 1078;
  static constexpr int kClientHeight = 432;

  MainWindow(ProgramState& state, json::JsonDocument& catalogue, settings::CredentialsFile& credentials,
             QWidget* parent = nullptr);

  // The start-up work of the window's creation: the saved credentials into
  // their boxes and the program state (info.json is only read), then the
  // voice catalogue and the scene list. An info.json that is there but
  // cannot be read is named in a timed box, once the event loop runs.
  void RunStartUp();

  // The scene list's items, as built at start-up.
  void FillSceneList();

  // What a synthesis run reads from the window, at the click: the text as
  // typed (UTF-8) with CR LF line breaks, the format in lower case, the
  // sample rate without "Hz", the two credential boxes (code page 936, as
  // info.json keeps them), the file name box as typed (UTF-8), the
  // subtitle format when 同时生成字幕 is checked ("srt", "vtt" or "lrc";
  // empty when not), the roles info.json declares and where the
  // pronunciation list is. Window thread only.
  struct RequestInputs {
    std::string text;
    std::string format;
    std::string sample_rate;
    std::string appkey;
    std::string token;
    std::string file_name;
    std::string subtitles;
    std::vector<settings::RoleSetting> roles;
    std::filesystem::path lexicon_path;
  };
  RequestInputs ReadRequestInputs() const;

  // Shows `utf8` in 状态条1. Window thread only.
  void ShowStatus(std::string_view utf8);

  // The voice and the settings the controls show, as a preset holds them
  // (its name empty); and setting the controls to them (a voice the
  // catalogue does not know leaves the voice lists as they are).
  settings::Preset CurrentSettings() const;
  void ApplySettings(const settings::Preset& settings);
  // 使用这些设置 of the history: the entry's text and settings.
  void ApplyHistoryEntry(const settings::HistoryEntry& entry);
  // Saves the controls' settings as the preset `name` in info.json; one of
  // that name is replaced when `confirm_replace` agrees to the question.
  void SavePreset(const std::string& name,
                  const std::function<bool(const QString&)>& confirm_replace);

  // Where 历史记录 reads; none: the button does nothing.
  void SetHistory(settings::HistoryFile* history);

  // The label the player control covers.
  QWidget* PlayerLabel() const;
  // Puts the controls in the window's Tab order (again once the player's
  // control is in its label).
  void ArrangeTabOrder();

  // The buttons start runs of these workflows.
  void SetWorkflows(Workflows* workflows);
  // Called by the timer's tick with the path to play; none: nothing plays.
  void SetPlayer(std::function<void(const std::string&)> play);
  // Stops the player (Esc); none: Esc does nothing.
  void SetStopPlayback(std::function<void()> stop);
  // Where the player is while it plays, for following a test play's cues.
  void SetPlaybackPosition(PlaybackPosition position);
  // The cues of the test-play file at `path` (as pending_play_path holds
  // it): once the tick hands that file to the player, the status bar and
  // the text box follow them.
  void SetTestPlayCues(std::string path, std::vector<FollowedCue> cues);

 private:
  void BuildControls();
  // Scales the controls' places by scale_.
  void FollowTheFontSize();
  void ConnectHandlers();
  // The keyboard: the Tab order, the shortcuts and the labels' Alt keys;
  // and the names and descriptions a screen reader speaks.
  void SetUpKeyboard();
  void NameForScreenReaders();

  // Parameter controls.
  void OnVolumeTextChanged(const QString& text);
  void OnRateTextChanged(NumericBox* box, QSlider* slider, std::atomic<std::int32_t>& field,
                         const char* message_utf8, const QString& text);
  void OnFormatChanged();

  void OnTestTimerTick();

  // Credential boxes: each change is kept for the run and saved to info.json.
  void OnAppkeyChanged(const QString& text);
  void OnTokenChanged(const QString& text);
  // Tells the user, once per run, that info.json refuses the changes.
  void NoteCredentialsSave(settings::SaveResult result);
  // 同时生成字幕: the choice goes to info.json's "subtitles".
  void OnSubtitlesToggled(bool checked);
  // The subtitle format info.json names, "srt" when it names none.
  std::string SubtitleFormatChosen() const;

  // 角色与读音…: the dialog that edits the roles and the list.
  void OnRolesClicked();
  // 历史记录: the history panel.
  void OnHistoryClicked();
  // 常用设置 and 保存为常用设置….
  void FillPresetList();
  void OnPresetChosen(int index);
  void OnSavePresetClicked();

  // Cascading voice selection.
  void OnSceneSelected();
  void OnTypeSelected();
  void OnVoiceSelected();

  ProgramState& state_;
  // The desktop's font over the 12-pixel one the places are designed for.
  double scale_ = 1.0;
  json::JsonDocument& catalogue_;
  settings::CredentialsFile& credentials_;
  Workflows* workflows_ = nullptr;
  std::function<void(const std::string&)> play_;
  std::function<void()> stop_playback_;
  PlaybackPosition playback_position_;
  std::string test_play_cues_path_;
  std::vector<FollowedCue> test_play_cues_;
  CueFollower* cue_follower_ = nullptr;
  settings::HistoryFile* history_ = nullptr;
  bool read_only_notice_shown_ = false;

  // The controls, by their names in the window (also their object names).
  QGroupBox* 分组框1;
  QTextEdit* 编辑框_文本;
  QGroupBox* 分组框3;
  QLabel* 标签3;
  QListWidget* 列表框_音频编码;
  QLabel* 标签4;
  QListWidget* 列表框_音频采样率;
  QGroupBox* 分组框4;
  QLabel* 标签7;
  QListWidget* 列表框_场景;
  QLabel* 标签8;
  QListWidget* 列表框_类型;
  QLabel* 标签9;
  QListWidget* 列表框_发音;
  QGroupBox* 分组框2;
  QLabel* 标签1;
  QLineEdit* 编辑框_appkey;
  QLabel* 标签2;
  QLineEdit* 编辑框_token;
  QGroupBox* 分组框5;
  QLabel* 标签5;
  QSlider* 滑块条_音量;
  NumericBox* 编辑框_音量;
  QLabel* 标签6;
  QSlider* 滑块条_语速;
  NumericBox* 编辑框_语速;
  QLabel* 标签10;
  QSlider* 滑块条_语调;
  NumericBox* 编辑框_语调;
  QLabel* 标签11;
  QLineEdit* 编辑框_文件名;
  QCheckBox* 复选框_字幕;
  QPushButton* 按钮_角色与读音;
  QPushButton* 按钮_历史记录;
  QComboBox* 下拉框_常用设置;
  QPushButton* 按钮_保存常用设置;
  QPushButton* 按钮_测试;
  QPushButton* 按钮_生成;
  QLabel* 标签_播放器;
  QStatusBar* 状态条1;
  QTimer* 时钟_测试;
};

}  // namespace shengxia::app
