/*
 * A dialog over the saved history: the constructor reads the history into records_, and the tree
 * shows the records that match the filter. Each row carries its record's index under kRecordRole,
 * so a selection maps back to records_ even while the list is filtered. Selected rechecks the
 * chosen record's audio file on every use, and UpdateButtons enables the file actions only while
 * that file exists. Actions go through the Actions callbacks when they are set, with Qt's folder
 * opener and message box as fallbacks. Removing a record changes the history file first and then
 * refills the list.
 */
#include "app/history_dialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/dialog_parts.h"
#include "app/qt_text.h"
#include "app/run_status.h"
#include "catalogue/voice_lookup.h"

namespace shengxia::app {
namespace {

namespace fs = std::filesystem;

// Column indices in the order the header labels are given in BuildControls.
constexpr int kTimeColumn = 0;
constexpr int kVoiceColumn = 1;
constexpr int kLengthColumn = 2;
constexpr int kTextColumn = 3;
// Where a row keeps the index of its record.
constexpr int kRecordRole = Qt::UserRole;
// A longer text is cut short in the 文本 cell's tool tip.
constexpr qsizetype kTipLength = 300;

// "2026-12-13T08:15:02+08:00" as "2026-12-13 08:15:02"; a time of another
// form as it is stored.
QString ShownTime(const std::string& time) {
  constexpr std::size_t kDateLength = 10;
  constexpr std::size_t kClockLength = 8;
  // 19 is 10 date characters, the 'T' and 8 clock characters: a shorter string, or one without 'T'
  // at index 10, is shown raw, and anything after the clock (the zone) is dropped.
  if (time.size() < kDateLength + 1 + kClockLength || time[kDateLength] != 'T') return FromUtf8(time);
  return FromUtf8(time.substr(0, kDateLength) + " " + time.substr(kDateLength + 1, kClockLength));
}

// The first line of `text` that holds more than blanks, trimmed.
QString FirstLine(const QString& text) {
  // Splits on '\n' only; a '\r' left by CRLF text goes with trimmed().
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  // An empty or all-blank text gives an empty cell.
  return {};
}

QString VoiceName(const std::string& voice) {
  // The catalogue's name is used only for a non-empty id; an unknown id is shown as stored.
  if (const auto found = catalogue::FindVoice(voice); found && !voice.empty()) {
    return FromUtf8(found->display_name);
  }
  return FromUtf8(voice);
}

bool FileExists(const std::string& path) {
  std::error_code error;
  // With the error_code overload an unreadable path does not throw, and any error counts as
  // absent.
  return fs::exists(fs::path(path), error);
}

}  // namespace

HistoryDialog::HistoryDialog(settings::HistoryFile& history, Actions actions, QWidget* parent)
    : QDialog(parent), history_(history), actions_(std::move(actions)) {
  setObjectName(QString::fromUtf8("对话框_历史记录"));
  setWindowTitle(QString::fromUtf8("历史记录"));
  // Controls must exist before handlers are connected and records are read and shown.
  setFont(ChineseFont({}, 12));
  BuildControls();
  ConnectHandlers();
  ReadHistory();
  ShowRecords(std::nullopt);
  resize(720, 480);
  列表_历史->setFocus();
}

void HistoryDialog::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  标签_说明 = MessageLabel(this, "标签_说明", false);
  layout->addWidget(标签_说明);

  编辑框_筛选 = new QLineEdit(this);
  编辑框_筛选->setObjectName(QString::fromUtf8("编辑框_筛选"));
  编辑框_筛选->setPlaceholderText(QString::fromUtf8("筛选"));
  编辑框_筛选->setAccessibleName(QString::fromUtf8("筛选"));
  编辑框_筛选->setAccessibleDescription(
      QString::fromUtf8("只列出文本、发音名称或发音代号含有所输入文字的记录"));
  编辑框_筛选->setClearButtonEnabled(true);
  // The filter box and the list both pass their keys through eventFilter first, for Enter and
  // Delete.
  编辑框_筛选->installEventFilter(this);
  layout->addWidget(编辑框_筛选);

  列表_历史 = new QTreeWidget(this);
  列表_历史->setObjectName(QString::fromUtf8("列表_历史"));
  列表_历史->setAccessibleName(QString::fromUtf8("历史记录"));
  列表_历史->setAccessibleDescription(QString::fromUtf8("回车播放，Delete 键删除记录"));
  列表_历史->setHeaderLabels({QString::fromUtf8("时间"), QString::fromUtf8("发音"),
                              QString::fromUtf8("时长"), QString::fromUtf8("文本")});
  列表_历史->setRootIsDecorated(false);
  列表_历史->setUniformRowHeights(true);
  列表_历史->setAllColumnsShowFocus(true);
  列表_历史->setSelectionMode(QAbstractItemView::SingleSelection);
  列表_历史->setSelectionBehavior(QAbstractItemView::SelectRows);
  列表_历史->setColumnWidth(kTimeColumn, 140);
  列表_历史->setColumnWidth(kVoiceColumn, 90);
  列表_历史->setColumnWidth(kLengthColumn, 80);
  列表_历史->header()->setStretchLastSection(true);
  列表_历史->installEventFilter(this);
  layout->addWidget(列表_历史, 1);

  按钮_播放 = DescribedButton(this, "按钮_播放", "播放", "播放选中记录的音频文件");
  按钮_打开所在文件夹 =
      DescribedButton(this, "按钮_打开所在文件夹", "打开所在文件夹", "打开选中记录的音频文件所在的文件夹");
  按钮_使用这些设置 = DescribedButton(this, "按钮_使用这些设置", "使用这些设置",
                             "把选中记录的文本、发音和参数填回主窗口");
  按钮_删除记录 =
      DescribedButton(this, "按钮_删除记录", "删除记录", "从历史记录中删除选中的记录，音频文件保留");
  按钮_删除文件 = DescribedButton(this, "按钮_删除文件", "删除文件",
                         "删除选中记录的音频文件和字幕文件，记录保留");
  auto* entry_buttons = new QHBoxLayout();
  for (QPushButton* button :
       {按钮_播放, 按钮_打开所在文件夹, 按钮_使用这些设置, 按钮_删除记录, 按钮_删除文件}) {
    entry_buttons->addWidget(button);
  }
  entry_buttons->addStretch();
  layout->addLayout(entry_buttons);

  标签_提示 = MessageLabel(this, "标签_提示", true);
  layout->addWidget(标签_提示);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  按钮_关闭 = buttons->button(QDialogButtonBox::Close);
  按钮_关闭->setObjectName(QString::fromUtf8("按钮_关闭"));
  按钮_关闭->setText(QString::fromUtf8("关闭"));
  按钮_关闭->setAccessibleName(按钮_关闭->text());
  layout->addWidget(buttons);
  // Close reaches the dialog as rejected, so it closes through reject.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void HistoryDialog::ConnectHandlers() {
  // The selection is taken before the refill, so the same record stays selected if the new filter
  // still shows it.
  connect(编辑框_筛选, &QLineEdit::textChanged, this, [this] {
    const std::optional<std::size_t> selected = Selected();
    ShowRecords(selected);
  });
  connect(列表_历史, &QTreeWidget::itemSelectionChanged, this, &HistoryDialog::UpdateButtons);
  connect(列表_历史, &QTreeWidget::itemDoubleClicked, this, &HistoryDialog::OnPlay);
  connect(按钮_播放, &QPushButton::clicked, this, &HistoryDialog::OnPlay);
  connect(按钮_打开所在文件夹, &QPushButton::clicked, this, &HistoryDialog::OnOpenFolder);
  connect(按钮_使用这些设置, &QPushButton::clicked, this, &HistoryDialog::OnUseSettings);
  connect(按钮_删除记录, &QPushButton::clicked, this, [this] { OnRemoveRecord(false); });
  connect(按钮_删除文件, &QPushButton::clicked, this, &HistoryDialog::OnDeleteFile);
}

void HistoryDialog::ReadHistory() {
  settings::HistoryRead read = history_.Read();
  // A notice that came with the read is shown above the filter.
  if (read.notice) ShowIn(标签_说明, FromUtf8(*read.notice));
  records_.clear();
  records_.reserve(read.entries.size());
  // Entries are walked from the back and moved out, so records_ holds them in the file's reverse
  // order. The voice name and the file's presence are worked out once here.
  for (auto entry = read.entries.rbegin(); entry != read.entries.rend(); ++entry) {
    Record record;
    record.entry = std::move(*entry);
    record.text = FromUtf8(record.entry.text);
    record.voice_name = VoiceName(record.entry.voice);
    record.file_present = FileExists(record.entry.file);
    records_.push_back(std::move(record));
  }
}

void HistoryDialog::ShowRecords(std::optional<std::size_t> wanted, int fallback_row) {
  const QString filter = 编辑框_筛选->text().trimmed();
  const auto contains = [&filter](const QString& text) {
    return text.contains(filter, Qt::CaseInsensitive);
  };
  // Blocking stops itemSelectionChanged from running UpdateButtons while rows are half built; it
  // runs once after unblock.
  QSignalBlocker quiet(列表_历史);
  列表_历史->clear();
  QTreeWidgetItem* chosen = nullptr;
  for (std::size_t index = 0; index < records_.size(); ++index) {
    const Record& record = records_[index];
    // With a filter, a record stays when its text, voice id or voice name holds it, in any case;
    // an empty filter keeps every record.
    if (!filter.isEmpty() && !contains(record.text) && !contains(FromUtf8(record.entry.voice)) &&
        !contains(record.voice_name)) {
      continue;
    }
    auto* item = new QTreeWidgetItem(列表_历史);
    // The index into records_ is stored, not the row, since filtering leaves gaps between them.
    item->setData(kTimeColumn, kRecordRole, static_cast<qulonglong>(index));
    item->setText(kTimeColumn, ShownTime(record.entry.time));
    item->setText(kVoiceColumn, record.voice_name);
    item->setText(kTextColumn, FirstLine(record.text));
    // A 500-character text gets its first 300 characters and an ellipsis as its tip.
    item->setToolTip(kTextColumn, record.text.size() > kTipLength
                                      ? record.text.left(kTipLength) + QString::fromUtf8("…")
                                      : record.text);
    for (const int column : {kTimeColumn, kVoiceColumn, kLengthColumn}) {
      item->setToolTip(column, FromUtf8(record.entry.file));
    }
    ShowState(*item, record);
    // This is true only when wanted holds exactly this index.
    if (wanted == index) chosen = item;
  }
  const int rows = 列表_历史->topLevelItemCount();
  if (chosen == nullptr && rows > 0) {
    // Clamping keeps the row in range: removing the last of five rows passes row 4, and with four
    // rows left the new last one, row 3, is chosen.
    chosen = 列表_历史->topLevelItem(std::clamp(fallback_row, 0, rows - 1));
  }
  if (chosen != nullptr) 列表_历史->setCurrentItem(chosen);
  quiet.unblock();
  UpdateButtons();
}

void HistoryDialog::ShowState(QTreeWidgetItem& item, const Record& record) const {
  // The length column doubles as the file state: the stored duration while the audio exists, a
  // note when it is gone.
  item.setText(kLengthColumn, record.file_present ? FromUtf8(MinutesAndSeconds(record.entry.seconds))
                                                  : QString::fromUtf8("文件已不在"));
}

std::optional<std::size_t> HistoryDialog::Selected() {
  const QList<QTreeWidgetItem*> selected = 列表_历史->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  QTreeWidgetItem& item = *selected.front();
  const auto index = static_cast<std::size_t>(item.data(kTimeColumn, kRecordRole).toULongLong());
  // The file may have gone, or come back, since the list was filled.
  Record& record = records_[index];
  record.file_present = FileExists(record.entry.file);
  ShowState(item, record);
  return index;
}

void HistoryDialog::UpdateButtons() {
  const std::optional<std::size_t> selected = Selected();
  // Play, open folder and delete file need the audio; using the settings and removing the record
  // need only a selection.
  const bool present = selected && records_[*selected].file_present;
  按钮_播放->setEnabled(present);
  按钮_打开所在文件夹->setEnabled(present);
  按钮_删除文件->setEnabled(present);
  按钮_使用这些设置->setEnabled(selected.has_value());
  按钮_删除记录->setEnabled(selected.has_value());
}

// The keys are taken here rather than left to the dialog, which would press
// its default button on Enter.
bool HistoryDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // Keypad Enter carries KeypadModifier, so that modifier is masked out and the key still counts
  // as plain.
  const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // Enter in the filter box moves to the list instead of pressing a button.
  if (plain && enter && watched == 编辑框_筛选) {
    列表_历史->setFocus();
    return true;
  }
  if (plain && enter && watched == 列表_历史) {
    OnPlay();
    return true;
  }
  if (plain && key->key() == Qt::Key_Delete && watched == 列表_历史) {
    OnRemoveRecord(true);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void HistoryDialog::OnPlay() {
  // Each action first clears the last problem; the empty text hides the label.
  ShowProblem({});
  const std::optional<std::size_t> selected = Selected();
  if (!selected) return;
  const settings::HistoryEntry& entry = records_[*selected].entry;
  // Selected has just rechecked the file, so one deleted outside the dialog is caught here and the
  // buttons are disabled.
  if (!records_[*selected].file_present) {
    ShowProblem("音频文件 " + entry.file + " 已不在。");
    UpdateButtons();
    return;
  }
  // Without a play callback the action does nothing.
  if (actions_.play) actions_.play(entry.file);
}

void HistoryDialog::OnOpenFolder() {
  ShowProblem({});
  const std::optional<std::size_t> selected = Selected();
  if (!selected) return;
  const fs::path folder = fs::path(records_[*selected].entry.file).parent_path();
  // An open_folder callback takes precedence; otherwise the desktop's handler opens the folder.
  if (actions_.open_folder) {
    actions_.open_folder(folder);
  } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FromUtf8(folder.string())))) {
    ShowProblem("无法打开文件夹 " + folder.string() + "。");
  }
}

void HistoryDialog::OnUseSettings() {
  ShowProblem({});
  const std::optional<std::size_t> selected = Selected();
  if (selected && actions_.use_settings) actions_.use_settings(records_[*selected].entry);
}

void HistoryDialog::OnRemoveRecord(bool ask) {
  ShowProblem({});
  const std::optional<std::size_t> selected = Selected();
  if (!selected) return;
  // A copy, not a reference, because the erase below removes the record a reference would point
  // into.
  const settings::HistoryEntry entry = records_[*selected].entry;
  // Only the Delete key asks first; the button removes the record without asking.
  if (ask && !Confirm(QString::fromUtf8("删除 %1 的这条历史记录？音频文件保留。")
                          .arg(ShownTime(entry.time)))) {
    return;
  }
  // On failure records_ is left unchanged, so the list still matches the file.
  if (const platform::Outcome removed = history_.Remove(entry); !removed) {
    ShowProblem(removed.failure().message + "。这条记录没有删除。");
    return;
  }
  // The current row is taken before the refill, so the row now at that position can be selected.
  const int row = 列表_历史->indexOfTopLevelItem(列表_历史->currentItem());
  // history.json loses every entry equal to this one, and so does the list.
  std::erase_if(records_, [&entry](const Record& record) { return record.entry == entry; });
  ShowRecords(std::nullopt, row);
}

void HistoryDialog::OnDeleteFile() {
  ShowProblem({});
  const std::optional<std::size_t> selected = Selected();
  if (!selected) return;
  const settings::HistoryEntry& entry = records_[*selected].entry;
  // Subtitles are offered for deletion only when they are recorded and still on disk.
  const bool with_subtitles = entry.subtitles && FileExists(*entry.subtitles);
  std::string question = "删除音频文件 " + entry.file;
  if (with_subtitles) question += " 和字幕文件 " + *entry.subtitles;
  question += "？";
  if (!Confirm(FromUtf8(question))) return;

  std::vector<std::string> files{entry.file};
  if (with_subtitles) files.push_back(*entry.subtitles);
  for (const std::string& file : files) {
    std::error_code error;
    // A file that is already gone gives false with no error, so it is not reported.
    fs::remove(fs::path(file), error);
    // Subtitles without their audio are of no use, so a failure stops here.
    if (error) {
      ShowProblem("无法删除 " + file + "：" + error.message() + "。");
      break;
    }
  }
  // The record stays; Selected, through UpdateButtons, rechecks the file and marks its row as
  // missing.
  UpdateButtons();
}

bool HistoryDialog::Confirm(const QString& question) {
  // A confirm callback replaces the message box, which defaults to No.
  if (actions_.confirm) return actions_.confirm(question);
  return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

// An empty message hides the label.
void HistoryDialog::ShowProblem(const std::string& utf8) { ShowIn(标签_提示, FromUtf8(utf8)); }

}  // namespace shengxia::app
