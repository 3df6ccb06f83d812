/*
 * Builds the main window's controls at fixed places designed for a 12-pixel font, scales them to
 * the desktop font, and wires handlers that keep ProgramState and info.json in step with what the
 * user edits. Each volume, speech-rate and pitch-rate value has a slider and a numeric box that
 * mirror each other, and both write the same state field. The scene, type and voice lists form a
 * cascade that reads the voice catalogue, narrowing the choice one step at a time. The test-play
 * button starts a one-second timer that waits for a file path, then hands it to the player and
 * optionally follows its subtitle cues. RunStartUp has to run after construction, because only it
 * loads the credentials and the catalogue.
 */
#include "app/main_window.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include "app/dialog_parts.h"
#include "app/numeric_box.h"
#include "app/qt_text.h"
#include "app/timed_message_box.h"
#include "app/workflows.h"
#include "catalogue/voice_catalogue.h"
#include "catalogue/voice_selection.h"
#include "catalogue/voice_table.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/lexicon.h"
#include "synthesis/subtitles.h"

namespace shengxia::app {
namespace {

constexpr int kInformationStyle = 64;
constexpr int kWarningStyle = 48;

// Shows every character of a password box as "*".
class AsteriskPasswordStyle : public QProxyStyle {
 public:
  // Hands back the character code of '*' for the password-character hint and leaves every other
  // hint to the wrapped style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// The property that keeps a control's place as designed, for a 12-pixel
// font; FollowTheFontSize scales it.
constexpr char kDesignedPlace[] = "shengxia_designed_place";

// The designed rectangle is stored beside the geometry, so FollowTheFontSize always scales from
// the original place rather than from an already scaled one.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(left, top, width, height);
  widget->setProperty(kDesignedPlace, QRect(left, top, width, height));
  return widget;
}

// How much larger than the 12-pixel font the window is designed for the
// desktop's font is; never below 1.
double FontScale() {
  // A 16-pixel desktop font gives 16 / 12 = 1.333; a 10-pixel font would give 0.83, which is
  // clamped to 1 so that the layout never shrinks below its design.
  return std::max(1.0, QFontInfo(QApplication::font()).pixelSize() / 12.0);
}

// Rounds to the nearest pixel, so 75 pixels at scale 1.333 become 100.
int Scaled(int length, double scale) { return static_cast<int>(std::lround(length * scale)); }

QGroupBox* GroupBox(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width, int height) {
  return Place(new QGroupBox(QString::fromUtf8(caption), parent), name, left, top, width, height);
}

QLabel* Label(QWidget* parent, const char* name, const char* text, int left, int top, int width,
              int height) {
  return Place(new QLabel(QString::fromUtf8(text), parent), name, left, top, width, height);
}

QListWidget* ListBox(QWidget* parent, const char* name, std::initializer_list<const char*> items,
                     int left, int top, int width, int height) {
  auto* list = Place(new QListWidget(parent), name, left, top, width, height);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const char* item : items) list->addItem(QString::fromUtf8(item));
  return list;
}

// Every slider gets the same 184 x 24 place; the arrow keys move it by 1 and Page Up and Page Down
// by 5.
QSlider* Slider(QWidget* parent, const char* name, int minimum, int maximum, int position, int left,
                int top) {
  auto* slider = Place(new QSlider(Qt::Horizontal, parent), name, left, top, 184, 24);
  slider->setRange(minimum, maximum);
  slider->setSingleStep(1);
  slider->setPageStep(5);
  slider->setValue(position);
  return slider;
}

NumericBox* Numeric(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* box = Place(new NumericBox(parent), name, left, top, 48, 24);
  box->setText(QString::fromUtf8(text));
  return box;
}

// The palette's Text colour is the colour of the item text in the list.
void SetItemColor(QListWidget* list, const QColor& color) {
  QPalette palette = list->palette();
  palette.setColor(QPalette::Text, color);
  list->setPalette(palette);
}

// An empty string means nothing is selected; the selection handlers treat that as "no choice" and
// stop early.
QString SelectedText(const QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? QString() : selected.front()->text();
}

}  // namespace

MainWindow::MainWindow(ProgramState& state, json::JsonDocument& catalogue,
                       settings::CredentialsFile& credentials, QWidget* parent)
    : QWidget(parent), state_(state), catalogue_(catalogue), credentials_(credentials) {
  setObjectName(QString::fromUtf8("主窗口"));
  setWindowTitle(QString::fromUtf8("声匣语音合成(青岚:墨川)"));
  // The layout is in pixels for a 12-pixel system font, as the window's
  // positions assume; a larger desktop font scales all of it.
  scale_ = FontScale();
  // At scale 1.333 the client area becomes 1437 x 576.
  setFixedSize(Scaled(kClientWidth, scale_), Scaled(kClientHeight, scale_));
  setFont(ChineseFont({}, Scaled(12, scale_)));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // The controls are built before the handlers are connected, so the default rows chosen while
  // building (WAV, 16000Hz, 通用场景) trigger no handler.
  BuildControls();
  FollowTheFontSize();
  ConnectHandlers();
  SetUpKeyboard();
  NameForScreenReaders();
}

void MainWindow::FollowTheFontSize() {
  // At scale 1 every widget already sits where Place put it.
  if (scale_ == 1.0) return;
  for (QWidget* widget : findChildren<QWidget*>()) {
    const QVariant designed = widget->property(kDesignedPlace);
    // Widgets not created through Place have no designed place and keep their geometry.
    if (!designed.isValid()) continue;
    const QRect place = designed.toRect();
    int width = Scaled(place.width(), scale_);
    // A caption a little wider than its designed room ("appkey：") is not
    // cut at the larger size: the label takes what its letters need.
    if (const auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label != 标签_播放器) {
      // With a designed width of 40 at scale 1.5 the label gets 60 pixels, or more if its text
      // needs them, plus 2 pixels of room.
      width = std::max(width, label->fontMetrics().tightBoundingRect(label->text()).right() + 2);
    }
    widget->setGeometry(Scaled(place.left(), scale_), Scaled(place.top(), scale_), width,
                        Scaled(place.height(), scale_));
  }
}

void MainWindow::BuildControls() {
  分组框1 = GroupBox(this, "分组框1", "文本", 8, 16, 432, 400);
  编辑框_文本 = Place(new QTextEdit(分组框1), "编辑框_文本", 8, 16, 416, 376);
  // Pasted text stays plain, so no formatting enters the text that is synthesised.
  编辑框_文本->setAcceptRichText(false);
  编辑框_文本->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  编辑框_文本->setFont(
      ChineseFont({QString::fromUtf8("微软雅黑"), "Microsoft YaHei"}, Scaled(16, scale_)));

  分组框3 = GroupBox(this, "分组框3", "音频", 448, 16, 280, 88);
  标签3 = Label(分组框3, "标签3", "音频编码：", 8, 32, 56, 24);
  // WAV is selected by default, which leaves 测试播放 enabled from the start.
  列表框_音频编码 = ListBox(分组框3, "列表框_音频编码", {"WAV", "MP3", "PCM"}, 64, 24, 56, 44);
  列表框_音频编码->setCurrentRow(0);
  标签4 = Label(分组框3, "标签4", "音频采样率：", 128, 32, 72, 24);
  列表框_音频采样率 = ListBox(分组框3, "列表框_音频采样率", {"8000Hz", "16000Hz"}, 200, 24, 56, 40);
  列表框_音频采样率->setCurrentRow(1);
  // Below the two lists: the presets of voice and settings.
  下拉框_常用设置 = Place(new QComboBox(分组框3), "下拉框_常用设置", 8, 68, 120, 18);
  下拉框_常用设置->setAccessibleName(QString::fromUtf8("常用设置"));
  // The placeholder shows while no preset is chosen.
  下拉框_常用设置->setPlaceholderText(QString::fromUtf8("常用设置"));
  按钮_保存常用设置 = Place(new QPushButton(QString::fromUtf8("保存为常用设置…"), 分组框3),
                            "按钮_保存常用设置", 132, 68, 140, 18);
  按钮_保存常用设置->setStyleSheet(QStringLiteral("padding: 0px 1px;"));

  分组框4 = GroupBox(this, "分组框4", "声音", 448, 112, 280, 304);
  const QFont list_font = ChineseFont({}, Scaled(16, scale_));
  标签7 = Label(分组框4, "标签7", "场景：", 8, 62, 32, 24);
  列表框_场景 = ListBox(分组框4, "列表框_场景",
                        {"通用场景", "客服场景", "文学场景", "童声场景", "英文场景", "方言场景"}, 40,
                        22, 80, 112);
  列表框_场景->setCurrentRow(0);
  标签8 = Label(分组框4, "标签8", "类型：", 128, 62, 32, 24);
  列表框_类型 = ListBox(分组框4, "列表框_类型", {}, 160, 22, 112, 112);
  标签9 = Label(分组框4, "标签9", "发音：", 8, 188, 32, 24);
  列表框_发音 = ListBox(分组框4, "列表框_发音", {}, 40, 140, 232, 152);
  for (QListWidget* list : {列表框_场景, 列表框_类型, 列表框_发音}) list->setFont(list_font);
  SetItemColor(列表框_场景, Qt::darkGreen);
  SetItemColor(列表框_类型, Qt::red);
  SetItemColor(列表框_发音, Qt::blue);

  分组框2 = GroupBox(this, "分组框2", "配置", 736, 16, 272, 88);
  标签1 = Label(分组框2, "标签1", "appkey：", 8, 20, 40, 24);
  编辑框_appkey = Place(new QLineEdit(分组框2), "编辑框_appkey", 56, 20, 208, 24);
  标签2 = Label(分组框2, "标签2", " token：", 8, 52, 40, 24);
  编辑框_token = Place(new QLineEdit(分组框2), "编辑框_token", 56, 52, 208, 24);
  for (QLineEdit* box : {编辑框_appkey, 编辑框_token}) {
    // Each box gets its own style, parented to the box so that it is deleted together with it.
    auto* style = new AsteriskPasswordStyle();
    style->setParent(box);
    box->setStyle(style);
    // Password echo hides the characters, and the style makes each one show as '*'.
    box->setEchoMode(QLineEdit::Password);
  }

  分组框5 = GroupBox(this, "分组框5", "生成", 736, 112, 312, 232);
  标签5 = Label(分组框5, "标签5", "音量：", 16, 24, 32, 24);
  // Volume maps one to one onto a slider from 1 to 100. Speech rate and pitch rate use sliders
  // from 0 to 1000, offset by 500, so the middle position 500 stands for a rate of 0.
  滑块条_音量 = Slider(分组框5, "滑块条_音量", 1, 100, 50, 46, 24);
  编辑框_音量 = Numeric(分组框5, "编辑框_音量", "50", 232, 24);
  标签6 = Label(分组框5, "标签6", "语速：", 16, 60, 32, 24);
  滑块条_语速 = Slider(分组框5, "滑块条_语速", 0, 1000, 500, 46, 60);
  编辑框_语速 = Numeric(分组框5, "编辑框_语速", "0", 232, 60);
  标签10 = Label(分组框5, "标签10", "语调：", 16, 96, 32, 24);
  滑块条_语调 = Slider(分组框5, "滑块条_语调", 0, 1000, 500, 46, 96);
  编辑框_语调 = Numeric(分组框5, "编辑框_语调", "0", 232, 96);
  标签11 = Label(分组框5, "标签11", "保存文件名(不含后缀名)：", 16, 136, 136, 24);
  编辑框_文件名 = Place(new QLineEdit(分组框5), "编辑框_文件名", 160, 136, 136, 24);
  // In the gap between the pitch row and the file name row.
  复选框_字幕 = Place(new QCheckBox(QString::fromUtf8("同时生成字幕"), 分组框5), "复选框_字幕", 16,
                      119, 200, 16);
  // In the gap between the two buttons, with the narrow padding it needs.
  按钮_角色与读音 = Place(new QPushButton(QString::fromUtf8("角色与读音…"), 分组框5),
                          "按钮_角色与读音", 122, 168, 76, 24);
  按钮_角色与读音->setStyleSheet(QStringLiteral("padding: 0px 1px;"));
  按钮_历史记录 = Place(new QPushButton(QString::fromUtf8("历史记录"), 分组框5), "按钮_历史记录", 122,
                        194, 76, 22);
  按钮_测试 = Place(new QPushButton(QString::fromUtf8("测试播放"), 分组框5), "按钮_测试", 48, 168, 72, 48);
  按钮_生成 = Place(new QPushButton(QString::fromUtf8("生 成"), 分组框5), "按钮_生成", 200, 168, 72, 48);

  标签_播放器 = Label(this, "标签_播放器", "标签", 736, 351, 312, 65);
  // The status bar runs along the bottom 20 pixels of the whole client width.
  状态条1 = Place(new QStatusBar(this), "状态条1", 0, kClientHeight - 20, kClientWidth, 20);
  时钟_测试 = new QTimer(this);
  时钟_测试->setObjectName(QString::fromUtf8("时钟_测试"));
  // The cue follower shows a playing file's cues in the text box and the status bar.
  cue_follower_ = new CueFollower(*编辑框_文本, *状态条1, this);
}

void MainWindow::ConnectHandlers() {
  connect(编辑框_音量, &NumericBox::textChanged, this, &MainWindow::OnVolumeTextChanged);
  // Both rate boxes share one handler, which is given its slider, its state field and its error
  // message.
  connect(编辑框_语速, &NumericBox::textChanged, this, [this](const QString& text) {
    OnRateTextChanged(编辑框_语速, 滑块条_语速, state_.speech_rate, "输入错误值.语速范围 -500 - 500 ",
                      text);
  });
  connect(编辑框_语调, &NumericBox::textChanged, this, [this](const QString& text) {
    OnRateTextChanged(编辑框_语调, 滑块条_语调, state_.pitch_rate, "输入错误值.语调范围 -500 - 500 ",
                      text);
  });
  // A slider moved by the user sets its field and its box; the box's own
  // handler then runs and accepts the value.
  connect(滑块条_音量, &QSlider::valueChanged, this, [this](int position) {
    state_.volume = position;
    编辑框_音量->setText(QString::number(position));
  });
  connect(滑块条_语速, &QSlider::valueChanged, this, [this](int position) {
    // A slider at 700 sets the rate to 200 and the box text to "200".
    state_.speech_rate = position - 500;
    编辑框_语速->setText(QString::number(position - 500));
  });
  connect(滑块条_语调, &QSlider::valueChanged, this, [this](int position) {
    state_.pitch_rate = position - 500;
    编辑框_语调->setText(QString::number(position - 500));
  });
  connect(列表框_音频编码, &QListWidget::itemSelectionChanged, this, &MainWindow::OnFormatChanged);

  connect(列表框_场景, &QListWidget::itemSelectionChanged, this, &MainWindow::OnSceneSelected);
  connect(列表框_类型, &QListWidget::itemSelectionChanged, this, &MainWindow::OnTypeSelected);
  connect(列表框_发音, &QListWidget::itemSelectionChanged, this, &MainWindow::OnVoiceSelected);

  // Until SetWorkflows has run, workflows_ is null and the click does nothing.
  connect(按钮_生成, &QPushButton::clicked, this, [this] {
    if (workflows_) workflows_->StartGenerate();
  });
  connect(按钮_测试, &QPushButton::clicked, this, [this] {
    // The timer starts before the workflow does; each tick checks whether a path to play has
    // arrived.
    时钟_测试->start(1000);
    if (workflows_) workflows_->StartTestPlay();
  });
  connect(时钟_测试, &QTimer::timeout, this, &MainWindow::OnTestTimerTick);
  connect(编辑框_appkey, &QLineEdit::textChanged, this, &MainWindow::OnAppkeyChanged);
  connect(编辑框_token, &QLineEdit::textChanged, this, &MainWindow::OnTokenChanged);
  connect(复选框_字幕, &QCheckBox::toggled, this, &MainWindow::OnSubtitlesToggled);
  connect(按钮_角色与读音, &QPushButton::clicked, this, &MainWindow::OnRolesClicked);
  connect(按钮_历史记录, &QPushButton::clicked, this, &MainWindow::OnHistoryClicked);
  connect(下拉框_常用设置, &QComboBox::activated, this, &MainWindow::OnPresetChosen);
  connect(按钮_保存常用设置, &QPushButton::clicked, this, &MainWindow::OnSavePresetClicked);
}

std::string MainWindow::SubtitleFormatChosen() const {
  const std::optional<synthesis::SubtitleFormat> named =
      synthesis::SubtitleFormatNamed(credentials_.Subtitles());
  // An info.json that names no format, or one that is not recognised, gives "srt".
  return std::string(synthesis::SubtitleFormatName(named.value_or(synthesis::SubtitleFormat::kSrt)));
}

void MainWindow::OnSubtitlesToggled(bool checked) {
  // Unchecking stores an empty name; checking stores the format chosen in info.json, or "srt" when
  // it names none.
  NoteCredentialsSave(credentials_.SetSubtitles(checked ? SubtitleFormatChosen() : ""));
}

void MainWindow::OnAppkeyChanged(const QString& text) {
  const std::string appkey = FromQString(text);
  state_.current_appkey.set(appkey);
  NoteCredentialsSave(credentials_.SetAppkey(appkey));
}

void MainWindow::OnTokenChanged(const QString& text) {
  const std::string token = FromQString(text);
  state_.current_token.set(token);
  NoteCredentialsSave(credentials_.SetToken(token));
}

void MainWindow::NoteCredentialsSave(settings::SaveResult result) {
  // Any result other than read-only is not reported, and the read-only notice appears at most once
  // during the window's lifetime.
  if (result != settings::SaveResult::kReadOnly || read_only_notice_shown_) return;
  // Set before the box opens: its event loop may deliver further edits.
  read_only_notice_shown_ = true;
  ShowTimedMessage(
      Text("info.json 是只读文件，修改后的 appkey 和 token 只在本次运行中有效。"),
      kInformationStyle, Text("提示"));
}

void MainWindow::OnVolumeTextChanged(const QString& text) {
  const int value = NumericBox::ReadValue(text);
  // Any text containing a minus sign is refused, even when the value read from it is in range. A
  // refused value leaves the state and the slider unchanged, and the box keeps what was typed.
  if (value < 0 || value > 100 || text.contains('-')) {
    ShowTimedMessage(Text("输入错误值.音量范围 0 - 100 "), kInformationStyle, Text("提示"));
    return;
  }
  state_.volume = value;
  // The blocker keeps the slider from emitting valueChanged, which would set the box's text again
  // and re-enter this handler.
  const QSignalBlocker quiet(滑块条_音量);
  滑块条_音量->setValue(value);
}

void MainWindow::OnRateTextChanged(NumericBox*, QSlider* slider, std::atomic<std::int32_t>& field,
                                   const char* message_utf8, const QString& text) {
  const int value = NumericBox::ReadValue(text);
  if (value < -500 || value > 500) {
    ShowTimedMessage(Text(message_utf8), kInformationStyle, Text("提示"));
    return;
  }
  // A box holding "-120" sets the field to -120 and moves the slider to 380.
  field = value;
  const QSignalBlocker quiet(slider);
  slider->setValue(value + 500);
}

void MainWindow::OnFormatChanged() {
  // Only PCM disables test playback; an empty selection leaves the button enabled.
  按钮_测试->setEnabled(SelectedText(列表框_音频编码) != "PCM");
}

void MainWindow::OnSceneSelected() {
  // The chosen voice is cleared first, so a voice from the old scene is never kept after the scene
  // changes.
  state_.selected_voice.set({});
  const std::string scene = FromQString(SelectedText(列表框_场景));
  state_.selected_scene.set(scene);
  // When the selection has been cleared, the type list keeps its items.
  if (scene.empty()) return;
  // Refilling a list from code selects nothing and raises no selection event.
  const QSignalBlocker quiet(列表框_类型);
  列表框_类型->clear();
  for (const std::string& type : catalogue::VoiceTypesOf(catalogue_, scene)) {
    列表框_类型->addItem(ToQString(type));
  }
}

void MainWindow::OnTypeSelected() {
  state_.selected_voice.set({});
  const std::string type = FromQString(SelectedText(列表框_类型));
  state_.selected_type.set(type);
  if (type.empty()) return;
  const QSignalBlocker quiet(列表框_发音);
  列表框_发音->clear();
  for (const catalogue::VoiceItem& voice :
       catalogue::VoicesOf(catalogue_, state_.selected_scene.get(), type)) {
    auto* item = new QListWidgetItem(ToQString(voice.text), 列表框_发音);
    // The item stores the voice's position in the catalogue, which OnVoiceSelected uses to look up
    // the voice's id.
    item->setData(Qt::UserRole, voice.position);
    // A screen reader speaks the voice's name with its type, "小云，标准女声",
    // rather than the item's "小云:中文及中英文混合场景".
    item->setData(Qt::AccessibleTextRole, ToQString(voice.text).section(QLatin1Char(':'), 0, 0) +
                                              QString::fromUtf8("，") + ToQString(type));
  }
}

void MainWindow::OnVoiceSelected() {
  const QList<QListWidgetItem*> selected = 列表框_发音->selectedItems();
  // A position of -1 is passed when no voice is selected.
  const int position = selected.isEmpty() ? -1 : selected.front()->data(Qt::UserRole).toInt();
  state_.selected_voice.set(catalogue::VoiceIdAt(catalogue_, state_.selected_scene.get(),
                                                 state_.selected_type.get(), position));
}

MainWindow::RequestInputs MainWindow::ReadRequestInputs() const {
  QString text = 编辑框_文本->toPlainText();
  // "a\nb" becomes "a\r\nb". The text and the file name are converted with toStdString (UTF-8),
  // while the other inputs go through FromQString.
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  QString sample_rate = SelectedText(列表框_音频采样率);
  // "16000Hz" becomes "16000".
  sample_rate.remove(QStringLiteral("Hz"), Qt::CaseSensitive);
  return {.text = text.toStdString(),
          .format = FromQString(SelectedText(列表框_音频编码).toLower()),
          .sample_rate = FromQString(sample_rate),
          .appkey = FromQString(编辑框_appkey->text()),
          .token = FromQString(编辑框_token->text()),
          .file_name = 编辑框_文件名->text().toStdString(),
          .subtitles = 复选框_字幕->isChecked() ? SubtitleFormatChosen() : std::string(),
          .roles = credentials_.Roles(),
          .lexicon_path = credentials_.path().parent_path() / synthesis::kLexiconFileName};
}

void MainWindow::ShowStatus(std::string_view utf8) {
  状态条1->showMessage(FromUtf8(utf8));
}

QWidget* MainWindow::PlayerLabel() const { return 标签_播放器; }

void MainWindow::SetWorkflows(Workflows* workflows) { workflows_ = workflows; }

void MainWindow::SetPlayer(std::function<void(const std::string&)> play) { play_ = std::move(play); }

void MainWindow::SetStopPlayback(std::function<void()> stop) { stop_playback_ = std::move(stop); }

void MainWindow::SetPlaybackPosition(PlaybackPosition position) {
  playback_position_ = std::move(position);
}

void MainWindow::SetTestPlayCues(std::string path, std::vector<FollowedCue> cues) {
  test_play_cues_path_ = std::move(path);
  test_play_cues_ = std::move(cues);
}

void MainWindow::OnTestTimerTick() {
  const std::string path = state_.pending_play_path.take();
  // With no path yet the timer keeps running, and the next tick checks again.
  if (path.empty()) return;
  if (play_) play_(path);
  时钟_测试->stop();
  // The cues apply only when the path is the one SetTestPlayCues registered. They are moved out
  // and the path is cleared, so they are used once; playing any other file stops the following.
  if (path == test_play_cues_path_) {
    cue_follower_->Follow(std::move(test_play_cues_), playback_position_);
    test_play_cues_path_.clear();
  } else {
    cue_follower_->Stop();
  }
}

void MainWindow::FillSceneList() {
  // Refilling the list raises no selection handler, and it replaces the built-in scene names with
  // the catalogue's, leaving nothing selected.
  const QSignalBlocker quiet(列表框_场景);
  列表框_场景->clear();
  for (const std::string& scene : catalogue::SceneNames(catalogue_)) {
    列表框_场景->addItem(ToQString(scene));
  }
}

void MainWindow::RunStartUp() {
  // When loading fails, the boxes stay empty and the state is not set from them.
  if (credentials_.Load()) {
    // Restoring is no edit: the handlers stay silent, so info.json is not
    // rewritten, and the state is set here from what the boxes now hold.
    {
      const QSignalBlocker quiet_appkey(编辑框_appkey);
      const QSignalBlocker quiet_token(编辑框_token);
      编辑框_appkey->setText(ToQString(credentials_.Appkey()));
      编辑框_token->setText(ToQString(credentials_.Token()));
    }
    // The state is taken from the boxes, that is, from the text the boxes now show.
    state_.current_appkey.set(FromQString(编辑框_appkey->text()));
    state_.current_token.set(FromQString(编辑框_token->text()));
    const QSignalBlocker quiet_subtitles(复选框_字幕);
    // The box is checked when info.json names a format that is recognised.
    复选框_字幕->setChecked(synthesis::SubtitleFormatNamed(credentials_.Subtitles()).has_value());
  }
  // The preset list is filled whether or not the credentials loaded.
  FillPresetList();
  if (const std::optional<std::string> problem = credentials_.LoadProblemSentence()) {
    // Queued: start-up goes on, and the box opens over the window once the
    // event loop runs.
    QMetaObject::invokeMethod(
        this,
        [this, text = Text(*problem)] {
          ShowTimedMessage(text, kWarningStyle, Text("设置文件"), this);
        },
        Qt::QueuedConnection);
  }
  const std::vector<std::string> fields = catalogue::ParseVoiceTable(catalogue::VoiceTable());
  // The catalogue is built only from a table that parses into whole records; otherwise the scene
  // list keeps the names set in BuildControls.
  if (catalogue::HasWholeRecords(fields)) {
    catalogue::BuildVoiceCatalogue(catalogue_, fields);
    FillSceneList();
  }
}

}  // namespace shengxia::app
