#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "settings/credentials_file.h"
#include "synthesis/lexicon.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace shengxia::app {

// 角色与读音: edits the roles of info.json and the pronunciation list
// (lexicon.txt) in two tables.
//
// 角色 has the columns 名称, 发音, 音量 (0 to 100), 语速 and 语调 (-500 to
// 500); an empty number cell leaves the parameter unset. A 发音 cell is
// edited with a list of the catalogue's voices; it keeps the voice as
// info.json wrote it (a display name, an id in any letter case, a voice
// the catalogue does not know) until another one is chosen. 读音表 has
// the columns 原文 and 读法.
//
// 确定 checks both tables first: a role needs a name no other role has and a
// voice, numbers must lie in their ranges, a list entry needs an 原文
// (without "=", not starting with "#") that no other entry has. The first
// problem is shown in the dialog, its cell is selected and nothing is
// written. Then each file whose content the tables changed is rewritten;
// an unchanged one is left as it is. A write that fails is shown and the
// dialog stays open. 取消 writes nothing.
//
// A list file that cannot be read is named in the dialog and the table
// starts empty; the file is only replaced when entries are added to it and
// 确定 is pressed.
class RolesDialog : public QDialog {
  Q_OBJECT

 public:
  RolesDialog(settings::CredentialsFile& credentials, std::filesystem::path lexicon_path,
              std::function<void(const settings::RoleSetting&)> audition,
              QWidget* parent = nullptr);

 private:
  void BuildControls();
  void ConnectHandlers();
  void ShowRoles(const std::vector<settings::RoleSetting>& roles);
  void ShowLexicon();

  void AddRoleRow(const settings::RoleSetting& role);
  void AddLexiconRow(const synthesis::LexiconEntry& entry);
  void UpdateButtons();

  void OnAddRole();
  void OnAddEntry();
  void OnAudition();
  void OnOk();

  // The role of a row as far as its cells say; nullopt (the problem shown)
  // when a number cell holds no number of its range.
  std::optional<settings::RoleSetting> RoleInRow(int row);
  // The tables' contents once every check passes; nullopt (the first
  // problem shown) otherwise.
  std::optional<std::vector<settings::RoleSetting>> CheckedRoles();
  std::optional<std::vector<synthesis::LexiconEntry>> CheckedEntries();
  bool SaveRoles(const std::vector<settings::RoleSetting>& roles);
  bool SaveEntries(const std::vector<synthesis::LexiconEntry>& entries);

  // Shows `utf8` below the tables and selects the cell it is about.
  void ShowProblem(QTableWidget* table, int row, int column, const std::string& utf8);
  void ShowProblem(const std::string& utf8);

  settings::CredentialsFile& credentials_;
  const std::filesystem::path lexicon_path_;
  const std::function<void(const settings::RoleSetting&)> audition_;
  // What the files hold now, as the tables would show it.
  std::vector<settings::RoleSetting> saved_roles_;
  std::vector<synthesis::LexiconEntry> saved_entries_;

  QLabel* 标签_角色;
  QTableWidget* 表格_角色;
  QPushButton* 按钮_添加角色;
  QPushButton* 按钮_删除角色;
  QPushButton* 按钮_试听;
  QLabel* 标签_读音表;
  QLabel* 标签_读音表问题;
  QTableWidget* 表格_读音;
  QPushButton* 按钮_添加读音;
  QPushButton* 按钮_删除读音;
  QLabel* 标签_提示;
  QPushButton* 按钮_确定;
  QPushButton* 按钮_取消;
};

}  // namespace shengxia::app
