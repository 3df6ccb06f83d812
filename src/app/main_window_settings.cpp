// The window's settings as a whole: presets, the history's 使用这些设置,
// and the dialogs that edit the history and the roles.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimer>

#include "app/history_dialog.h"
#include "app/main_window.h"
#include "app/numeric_box.h"
#include "app/roles_dialog.h"
#include "app/workflows.h"
#include "catalogue/voice_lookup.h"
#include "catalogue/voice_selection.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/lexicon.h"

namespace shengxia::app {

settings::Preset MainWindow::CurrentSettings() const {
  const auto selected = [](const QListWidget* list) {
    // A list with no selection gives an empty text. For the sample rate that empty text gives
    // toInt() = 0.
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? QString() : items.front()->text();
  };
  // For example, "16000Hz" becomes "16000" and then the rate 16000. The format text is
  // lower-cased, so "MP3" is stored as "mp3".
  const QString rate = selected(列表框_音频采样率).remove(QStringLiteral("Hz"));
  return {.name = {},
          .voice = platform::Cp936ToUtf8(state_.selected_voice.get()),
          .format = selected(列表框_音频编码).toLower().toStdString(),
          .sample_rate = rate.toInt(),
          .volume = state_.volume,
          .speech_rate = state_.speech_rate,
          .pitch_rate = state_.pitch_rate};
}

void MainWindow::ApplySettings(const settings::Preset& settings) {
  // An unknown voice leaves the scene, type and voice lists as they are; the format, rate and
  // parameters below are still applied.
  if (const std::optional<catalogue::VoiceEntry> voice = catalogue::FindVoice(settings.voice)) {
    const auto choose = [](QListWidget* list, const QString& text) {
      const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
      if (!found.isEmpty()) list->setCurrentItem(found.front());
    };
    choose(列表框_场景, QString::fromStdString(voice->scene));
    choose(列表框_类型, QString::fromStdString(voice->type));
    // The wanted id is converted to code page 936 to match what VoiceIdAt returns.
    const std::string wanted = platform::Utf8ToCp936(voice->voice_id);
    for (int row = 0; row < 列表框_发音->count(); ++row) {
      QListWidgetItem* item = 列表框_发音->item(row);
      // Each 发音 item's UserRole data is an index that VoiceIdAt turns into an id, under the scene
      // and type held in state_.
      if (catalogue::VoiceIdAt(catalogue_, state_.selected_scene.get(), state_.selected_type.get(),
                               item->data(Qt::UserRole).toInt()) == wanted) {
        列表框_发音->setCurrentItem(item);
        break;
      }
    }
  }
  const auto choose_text = [](QListWidget* list, const QString& text) {
    // MatchFixedString ignores case, so the stored "mp3" finds the "MP3" item.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchFixedString);
    if (!found.isEmpty()) list->setCurrentItem(found.front());
  };
  choose_text(列表框_音频编码, QString::fromStdString(settings.format));
  // For example, 16000 becomes "16000Hz". A value with no matching item leaves the current
  // selection as it is.
  choose_text(列表框_音频采样率, QString::number(settings.sample_rate) + QStringLiteral("Hz"));
  // Through the boxes, so that their checks and the sliders follow.
  编辑框_音量->setText(QString::number(settings.volume));
  编辑框_语速->setText(QString::number(settings.speech_rate));
  编辑框_语调->setText(QString::number(settings.pitch_rate));
}

void MainWindow::ApplyHistoryEntry(const settings::HistoryEntry& entry) {
  // The text is replaced before the settings are applied; both come from the same history entry.
  编辑框_文本->setPlainText(QString::fromStdString(entry.text));
  ApplySettings({.name = {},
                 .voice = entry.voice,
                 .format = entry.format,
                 .sample_rate = static_cast<std::int32_t>(entry.sample_rate),
                 .volume = entry.volume,
                 .speech_rate = entry.speech_rate,
                 .pitch_rate = entry.pitch_rate});
}

// A null pointer turns the history button into a no-op, which is what Program does at shutdown.
void MainWindow::SetHistory(settings::HistoryFile* history) { history_ = history; }

void MainWindow::OnHistoryClicked() {
  if (history_ == nullptr) return;
  HistoryDialog dialog(
      *history_,
      {.play = [this](const std::string& path) { if (play_) play_(platform::Utf8ToCp936(path)); },
       .use_settings = [this](const settings::HistoryEntry& entry) { ApplyHistoryEntry(entry); },
       .open_folder = {},
       .confirm =
           [this](const QString& question) {
             return QMessageBox::question(this, QString::fromUtf8("历史记录"), question) ==
                    QMessageBox::Yes;
           }},
      this);
  // The dialog is modal and edits *history_ directly while it runs.
  dialog.exec();
}

void MainWindow::FillPresetList() {
  // All of the combo box's signals are blocked while it is emptied, refilled and left with nothing
  // chosen.
  const QSignalBlocker quiet(下拉框_常用设置);
  下拉框_常用设置->clear();
  for (const settings::Preset& preset : credentials_.Presets()) {
    下拉框_常用设置->addItem(QString::fromStdString(preset.name));
  }
  // Index -1 shows no preset as chosen, even when presets exist.
  下拉框_常用设置->setCurrentIndex(-1);
}

void MainWindow::OnPresetChosen(int index) {
  // The presets are read afresh, and an index outside them, including -1, is ignored.
  const std::vector<settings::Preset> presets = credentials_.Presets();
  if (index < 0 || static_cast<std::size_t>(index) >= presets.size()) return;
  ApplySettings(presets[static_cast<std::size_t>(index)]);
}

void MainWindow::OnSavePresetClicked() {
  bool accepted = false;
  // The suggested name is the currently shown preset's name, so accepting it unchanged leads to
  // the replace question.
  const QString name = QInputDialog::getText(this, QString::fromUtf8("保存为常用设置"),
                                             QString::fromUtf8("名称："), QLineEdit::Normal,
                                             下拉框_常用设置->currentText(), &accepted)
                           .trimmed();
  // Cancel, or a name that is only spaces, saves nothing.
  if (!accepted || name.isEmpty()) return;
  SavePreset(name.toStdString(), [this](const QString& question) {
    return QMessageBox::question(this, QString::fromUtf8("保存为常用设置"), question) ==
           QMessageBox::Yes;
  });
}

void MainWindow::SavePreset(const std::string& name,
                            const std::function<bool(const QString&)>& confirm_replace) {
  // The preset is built from the controls as they stand, and its name is the one given.
  std::vector<settings::Preset> presets = credentials_.Presets();
  settings::Preset preset = CurrentSettings();
  preset.name = name;
  const auto same = std::find_if(presets.begin(), presets.end(),
                                 [&](const settings::Preset& p) { return p.name == name; });
  if (same != presets.end()) {
    // Refusing the replacement leaves both the file and the list untouched.
    if (!confirm_replace(QString::fromUtf8("已有名为“%1”的常用设置，要替换它吗？")
                             .arg(QString::fromStdString(name)))) {
      return;
    }
    *same = preset;
  } else {
    presets.push_back(preset);
  }
  // The whole list is written back in one call, so a replacement keeps its place and a new preset
  // goes last.
  NoteCredentialsSave(credentials_.SetPresets(presets));
  FillPresetList();
  // After the refill, the saved preset is chosen by name.
  下拉框_常用设置->setCurrentIndex(下拉框_常用设置->findText(QString::fromStdString(name)));
}

void MainWindow::OnRolesClicked() {
  RolesDialog dialog(
      credentials_, credentials_.path().parent_path() / synthesis::kLexiconFileName,
      [this](const settings::RoleSetting& role) {
        // Without workflows, an audition does nothing, and the timer is not started either.
        if (!workflows_) return;
        // The timer is started at 1000 ms just before the audition begins.
        时钟_测试->start(1000);
        workflows_->StartAudition(role);
      },
      this);
  dialog.exec();
}

}  // namespace shengxia::app
