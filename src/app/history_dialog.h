#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "settings/history_file.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace shengxia::app {

// 历史记录: the files 生成 made, newest first, read from history.json when
// the dialog opens.
//
// The list has the columns 时间 ("2026-12-13 08:15:02", the stored time
// without its offset), 发音 (the voice's display name, its id when the
// catalogue does not know it), 时长 (m:ss, or "文件已不在" once the audio
// file is gone) and 文本 (the first line of the text). The filter keeps the
// entries whose text, voice id or voice name contains what is typed,
// letter case aside.
//
// The buttons act on the selected entry: 播放, 打开所在文件夹, 使用这些设置,
// 删除记录 (from history.json; the files stay) and 删除文件 (the audio and
// its subtitles, after asking; the record stays). For an entry whose file is
// gone only 使用这些设置 and 删除记录 are enabled. On the list, Enter plays
// and Delete removes the record after asking. What fails is shown in the
// dialog.
class HistoryDialog : public QDialog {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(const std::string& path)> play;
    std::function<void(const settings::HistoryEntry&)> use_settings;
    // Empty: the desktop's file manager opens the folder.
    std::function<void(const std::filesystem::path& folder)> open_folder;
    // Asks a yes/no question; true for yes. Empty: a message box asks.
    std::function<bool(const QString& question)> confirm;
  };

  HistoryDialog(settings::HistoryFile& history, Actions actions, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // An entry as the list shows and filters it.
  struct Record {
    settings::HistoryEntry entry;
    QString text;
    QString voice_name;
    bool file_present = false;
  };

  void BuildControls();
  void ConnectHandlers();
  void ReadHistory();

  // Fills the list with the records the filter keeps and selects `wanted`,
  // or the row at `fallback_row` (clamped) when `wanted` is not shown.
  void ShowRecords(std::optional<std::size_t> wanted, int fallback_row = 0);
  void ShowState(QTreeWidgetItem& item, const Record& record) const;
  void UpdateButtons();

  // The selected record's index, its file's presence checked again.
  std::optional<std::size_t> Selected();

  void OnPlay();
  void OnOpenFolder();
  void OnUseSettings();
  void OnRemoveRecord(bool ask);
  void OnDeleteFile();

  bool Confirm(const QString& question);
  void ShowProblem(const std::string& utf8);

  settings::HistoryFile& history_;
  const Actions actions_;
  std::vector<Record> records_;  // newest first

  QLabel* 标签_说明;
  QLineEdit* 编辑框_筛选;
  QTreeWidget* 列表_历史;
  QPushButton* 按钮_播放;
  QPushButton* 按钮_打开所在文件夹;
  QPushButton* 按钮_使用这些设置;
  QPushButton* 按钮_删除记录;
  QPushButton* 按钮_删除文件;
  QLabel* 标签_提示;
  QPushButton* 按钮_关闭;
};

}  // namespace shengxia::app
