/*
 * Shows a dialog that edits the roles stored in the credentials file and the lexicon file, each in
 * its own table. The constructor fills the role table from credentials.Roles() and the lexicon
 * table from the file, and keeps both lists as the saved baseline. Role voices are held in each
 * cell's kVoiceRole data, while the cell text is a readable label; VoiceDelegate edits these cells
 * through a combo box. OK checks every role row and then every lexicon row, and writes each list
 * only if it differs from its baseline. On the first problem the dialog stays open, shows the
 * message in 标签_提示 and moves the focus to the offending cell.
 */
#include "app/roles_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/dialog_parts.h"
#include "app/qt_text.h"
#include "catalogue/voice_lookup.h"
#include "platform/bytes.h"
#include "platform/files/whole_file.h"

namespace shengxia::app {
namespace {

constexpr int kNameColumn = 0;
constexpr int kVoiceColumn = 1;
// These are the lexicon table's columns. They share numbers with the role table's columns but
// index a separate table.
constexpr int kWrittenColumn = 0;
constexpr int kSpokenColumn = 1;
// Where a 发音 cell keeps the voice as written; its text is for reading.
constexpr int kVoiceRole = Qt::UserRole;

struct ParameterColumn {
  int column;
  const char* caption;  // UTF-8
  std::int32_t low;
  std::int32_t high;
  // A pointer to member, so one loop can fill, read and write each parameter in turn.
  std::optional<std::int32_t> settings::RoleSetting::*field;
};

// Columns 2 to 4 follow 名称 and 发音. Each range feeds both its header's tooltip and the check in
// RoleInRow.
constexpr std::array<ParameterColumn, 3> kParameterColumns{{
    {2, "音量", 0, 100, &settings::RoleSetting::volume},
    {3, "语速", -500, 500, &settings::RoleSetting::speech_rate},
    {4, "语调", -500, 500, &settings::RoleSetting::pitch_rate},
}};

// A table row as its header numbers it.
std::string RowNumber(int row) { return std::to_string(row + 1); }

// Full-width digits and signs, as a Chinese input method types them, read
// as their ASCII forms.
QString HalfWidth(QString text) {
  for (QChar& c : text) {
    // Only the U+FF01..U+FF5E block is mapped; a full-width space U+3000 stays as it is and is not
    // removed by trimmed().
    if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) c = QChar(c.unicode() - 0xFEE0);
  }
  return text;
}

QString CellText(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  // A cell with no item reads as empty, which for a parameter column means not set.
  return item ? item->text().trimmed() : QString();
}

// The voice of a role row as info.json writes it; empty when none is chosen.
QString VoiceInRow(const QTableWidget* table, int row) {
  const QTableWidgetItem* item = table->item(row, kVoiceColumn);
  // Reads the stored voice, not the shown label, so a label's wording never reaches info.json.
  return item ? item->data(kVoiceRole).toString() : QString();
}

std::optional<int> SelectedRow(const QTableWidget* table) {
  const QModelIndexList rows = table->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  // The table selects whole rows, one at a time, so the first selected row is the only one.
  return rows.front().row();
}

// "小刚（标准男声，Xiaogang）"; "Harry（英音男声）" when name and id agree.
QString VoiceLabel(const catalogue::VoiceEntry& voice) {
  if (voice.display_name == voice.voice_id) {
    return FromUtf8(voice.display_name + "（" + voice.type + "）");
  }
  return FromUtf8(voice.display_name + "（" + voice.type + "，" + voice.voice_id + "）");
}

QString UnknownVoiceLabel(const std::string& voice) { return FromUtf8(voice + "（未知发音）"); }

QString VoiceLabel(const std::string& voice) {
  // No voice gives an empty label, so a new role's 发音 cell stays blank.
  if (voice.empty()) return {};
  if (const auto found = catalogue::FindVoice(voice)) return VoiceLabel(*found);
  return UnknownVoiceLabel(voice);
}

// Lists every catalogue voice in `box` and chooses `voice`. The chosen
// entry gives back `voice` as it is written, so that keeping the choice
// changes nothing; an unknown voice gets an entry of its own.
void FillVoiceBox(QComboBox& box, const std::string& voice) {
  box.clear();
  const std::vector<catalogue::VoiceEntry>& voices = catalogue::BuiltInVoices();
  for (const catalogue::VoiceEntry& entry : voices) {
    box.addItem(VoiceLabel(entry), FromUtf8(entry.voice_id));
  }
  int chosen = -1;
  if (const auto found = catalogue::FindVoice(voice); found && !voice.empty()) {
    chosen = box.findData(FromUtf8(found->voice_id));
    // The catalogue entry's data becomes the voice as the caller wrote it, so setModelData sees no
    // difference when the user keeps that entry.
    box.setItemData(chosen, FromUtf8(voice));
  } else if (!voice.empty()) {
    box.addItem(UnknownVoiceLabel(voice), FromUtf8(voice));
    chosen = box.count() - 1;
  }
  // For an empty voice chosen stays -1, so no entry is current and the placeholder shows.
  box.setCurrentIndex(chosen);
}

// Edits 发音 cells with a list of the voices.
class VoiceDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8("下拉框_发音"));
    box->setAccessibleName(QString::fromUtf8("发音"));
    box->setPlaceholderText(QString::fromUtf8("请选择发音"));
    // A choice shows in the cell at once, not only when the cell is left.
    connect(box, &QComboBox::activated, this, &VoiceDelegate::CommitChoice);
    return box;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      FillVoiceBox(*box, index.data(kVoiceRole).toString().toStdString());
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    const auto* box = qobject_cast<QComboBox*>(editor);
    // With nothing chosen the cell keeps what it had.
    if (box == nullptr || box->currentIndex() < 0) return;
    // Choosing the same voice again sets nothing, so no itemChanged is raised.
    if (box->currentData() == index.data(kVoiceRole)) return;
    // The data is set before the label, so by the time an itemChanged for the text arrives, the
    // voice read by UpdateButtons is already the new one.
    model->setData(index, box->currentData(), kVoiceRole);
    model->setData(index, box->currentText(), Qt::DisplayRole);
  }

 private:
  void CommitChoice() {
    // sender() is the combo box that raised activated; committing it runs setModelData at once.
    if (auto* box = qobject_cast<QComboBox*>(sender())) emit commitData(box);
  }
};

QLabel* Caption(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  return label;
}

// A row just added: its first cell is edited at once.
void EditFirstCellOfLastRow(QTableWidget* table) {
  // Expects at least one row; both callers add a row just before calling this.
  const int row = table->rowCount() - 1;
  table->setCurrentCell(row, 0);
  table->setFocus();
  table->editItem(table->item(row, 0));
}

QTableWidget* Table(QWidget* parent, const char* name, const char* accessible_name,
                    std::initializer_list<const char*> headers) {
  // Starts with no rows and one column per header.
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  table->setObjectName(QString::fromUtf8(name));
  table->setAccessibleName(QString::fromUtf8(accessible_name));
  QStringList labels;
  for (const char* header : headers) labels << QString::fromUtf8(header);
  table->setHorizontalHeaderLabels(labels);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Adds a click on an already selected cell to the default ways of starting an edit.
  table->setEditTriggers(table->editTriggers() | QAbstractItemView::SelectedClicked);
  return table;
}

QTableWidgetItem* NumberItem(const std::optional<std::int32_t>& value) {
  // A value that is not set becomes an empty cell, which RoleInRow reads back as not set.
  auto* item = new QTableWidgetItem(value ? QString::number(*value) : QString());
  item->setTextAlignment(Qt::AlignCenter);
  return item;
}

}  // namespace

RolesDialog::RolesDialog(settings::CredentialsFile& credentials, std::filesystem::path lexicon_path,
                         std::function<void(const settings::RoleSetting&)> audition,
                         QWidget* parent)
    : QDialog(parent),
      credentials_(credentials),
      lexicon_path_(std::move(lexicon_path)),
      audition_(std::move(audition)),
      saved_roles_(credentials.Roles()) {
  setObjectName(QString::fromUtf8("对话框_角色与读音"));
  setWindowTitle(QString::fromUtf8("角色与读音"));
  setFont(ChineseFont({}, 12));
  BuildControls();
  ConnectHandlers();
  // Rows are added after the handlers are connected. UpdateButtons then runs once more over the
  // full tables to set the buttons' starting state.
  ShowRoles(saved_roles_);
  ShowLexicon();
  UpdateButtons();
  resize(640, 540);
  表格_角色->setFocus();
}

void RolesDialog::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  标签_角色 = Caption(this, "标签_角色", "角色");
  表格_角色 = Table(this, "表格_角色", "角色", {"名称", "发音", "音量", "语速", "语调"});
  表格_角色->setItemDelegateForColumn(kVoiceColumn, new VoiceDelegate(表格_角色));
  表格_角色->horizontalHeader()->setSectionResizeMode(kVoiceColumn, QHeaderView::Stretch);
  表格_角色->setColumnWidth(kNameColumn, 120);
  for (const ParameterColumn& parameter : kParameterColumns) {
    表格_角色->setColumnWidth(parameter.column, 56);
    // For example, the 音量 header gets the tooltip "音量：0 到 100 的整数，留空为不设".
    表格_角色->horizontalHeaderItem(parameter.column)
        ->setToolTip(QString::fromUtf8("%1：%2 到 %3 的整数，留空为不设")
                         .arg(QString::fromUtf8(parameter.caption))
                         .arg(parameter.low)
                         .arg(parameter.high));
  }
  标签_角色->setBuddy(表格_角色);
  按钮_添加角色 = DescribedButton(this, "按钮_添加角色", "添加", "在角色表末尾添加一个角色");
  按钮_删除角色 = DescribedButton(this, "按钮_删除角色", "删除", "删除角色表中选中的角色");
  按钮_试听 = DescribedButton(this, "按钮_试听", "试听", "用选中角色的发音和参数试听");
  auto* role_buttons = new QHBoxLayout();
  role_buttons->addWidget(按钮_添加角色);
  role_buttons->addWidget(按钮_删除角色);
  role_buttons->addWidget(按钮_试听);
  role_buttons->addStretch();
  layout->addWidget(标签_角色);
  layout->addWidget(表格_角色, 3);
  layout->addLayout(role_buttons);

  标签_读音表 = Caption(this, "标签_读音表", "读音表");
  标签_读音表问题 = MessageLabel(this, "标签_读音表问题", true);
  表格_读音 = Table(this, "表格_读音", "读音表", {"原文", "读法"});
  表格_读音->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  标签_读音表->setBuddy(表格_读音);
  按钮_添加读音 = DescribedButton(this, "按钮_添加读音", "添加", "在读音表末尾添加一行");
  按钮_删除读音 = DescribedButton(this, "按钮_删除读音", "删除", "删除读音表中选中的一行");
  auto* lexicon_buttons = new QHBoxLayout();
  lexicon_buttons->addWidget(按钮_添加读音);
  lexicon_buttons->addWidget(按钮_删除读音);
  lexicon_buttons->addStretch();
  layout->addWidget(标签_读音表);
  layout->addWidget(标签_读音表问题);
  layout->addWidget(表格_读音, 2);
  layout->addLayout(lexicon_buttons);

  标签_提示 = MessageLabel(this, "标签_提示", true);
  layout->addWidget(标签_提示);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  按钮_确定 = buttons->button(QDialogButtonBox::Ok);
  按钮_取消 = buttons->button(QDialogButtonBox::Cancel);
  for (const auto& [button, name, text] :
       {std::tuple{按钮_确定, "按钮_确定", "确定"}, std::tuple{按钮_取消, "按钮_取消", "取消"}}) {
    button->setObjectName(QString::fromUtf8(name));
    button->setText(QString::fromUtf8(text));
    button->setAccessibleName(button->text());
  }
  按钮_确定->setDefault(true);
  layout->addWidget(buttons);
  // OK goes to OnOk instead of straight to accept, so a failed check or save keeps the dialog
  // open.
  connect(buttons, &QDialogButtonBox::accepted, this, &RolesDialog::OnOk);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RolesDialog::ConnectHandlers() {
  connect(按钮_添加角色, &QPushButton::clicked, this, &RolesDialog::OnAddRole);
  connect(按钮_添加读音, &QPushButton::clicked, this, &RolesDialog::OnAddEntry);
  connect(按钮_试听, &QPushButton::clicked, this, &RolesDialog::OnAudition);
  for (QTableWidget* table : {表格_角色, 表格_读音}) {
    connect(table, &QTableWidget::itemSelectionChanged, this, &RolesDialog::UpdateButtons);
    // A voice chosen for the selected role can make it playable.
    connect(table, &QTableWidget::itemChanged, this, &RolesDialog::UpdateButtons);
  }
  for (const auto& [button, table] :
       {std::pair{按钮_删除角色, 表格_角色}, std::pair{按钮_删除读音, 表格_读音}}) {
    connect(button, &QPushButton::clicked, this, [this, table] {
      // Removing a row only changes the table; nothing is written until OK succeeds.
      if (const std::optional<int> row = SelectedRow(table)) table->removeRow(*row);
      UpdateButtons();
    });
  }
}

void RolesDialog::ShowRoles(const std::vector<settings::RoleSetting>& roles) {
  for (const settings::RoleSetting& role : roles) AddRoleRow(role);
}

void RolesDialog::ShowLexicon() {
  platform::Result<synthesis::Lexicon> lexicon = synthesis::ReadLexiconFile(lexicon_path_);
  // After a failed read, saved_entries_ stays empty. If the table is still empty at OK,
  // SaveEntries finds no change and leaves the file untouched.
  if (!lexicon) {
    ShowIn(标签_读音表问题,
           FromUtf8(lexicon.failure().message +
                "在下表中添加读音并按“确定”时，该文件会被新内容替换；否则它保持原样。"));
    return;
  }
  saved_entries_ = lexicon->entries;
  for (const synthesis::LexiconEntry& entry : saved_entries_) AddLexiconRow(entry);
  // The entries that were read are shown. Because SaveEntries rewrites the file only from the
  // table, a changed table drops the skipped lines.
  if (const auto skipped = synthesis::SkippedLinesSentence(lexicon_path_, *lexicon)) {
    ShowIn(标签_读音表问题, FromUtf8(*skipped + "修改读音表并按“确定”后，这些行不再保留。"));
  }
}

void RolesDialog::AddRoleRow(const settings::RoleSetting& role) {
  const int row = 表格_角色->rowCount();
  表格_角色->insertRow(row);
  表格_角色->setItem(row, kNameColumn, new QTableWidgetItem(FromUtf8(role.name)));
  // The cell shows the label and keeps the voice as written in kVoiceRole; an unknown voice is
  // labelled 未知发音 but kept.
  auto* voice = new QTableWidgetItem(VoiceLabel(role.voice));
  voice->setData(kVoiceRole, FromUtf8(role.voice));
  voice->setToolTip(QString::fromUtf8("双击或按 F2 选择发音"));
  表格_角色->setItem(row, kVoiceColumn, voice);
  for (const ParameterColumn& parameter : kParameterColumns) {
    表格_角色->setItem(row, parameter.column, NumberItem(role.*parameter.field));
  }
}

void RolesDialog::AddLexiconRow(const synthesis::LexiconEntry& entry) {
  const int row = 表格_读音->rowCount();
  表格_读音->insertRow(row);
  表格_读音->setItem(row, kWrittenColumn, new QTableWidgetItem(FromUtf8(entry.written)));
  表格_读音->setItem(row, kSpokenColumn, new QTableWidgetItem(FromUtf8(entry.spoken)));
}

void RolesDialog::UpdateButtons() {
  const std::optional<int> role = SelectedRow(表格_角色);
  按钮_删除角色->setEnabled(role.has_value());
  // Audition needs a callback, a selected row and a voice in that row; an empty name does not
  // block it.
  按钮_试听->setEnabled(audition_ && role && !VoiceInRow(表格_角色, *role).isEmpty());
  按钮_删除读音->setEnabled(SelectedRow(表格_读音).has_value());
}

void RolesDialog::OnAddRole() {
  AddRoleRow({});
  EditFirstCellOfLastRow(表格_角色);
}

void RolesDialog::OnAddEntry() {
  AddLexiconRow({});
  EditFirstCellOfLastRow(表格_读音);
}

void RolesDialog::OnAudition() {
  const std::optional<int> row = SelectedRow(表格_角色);
  if (!row || !audition_) return;
  // Clears any earlier message first, because RoleInRow may post a new one and return nothing.
  ShowProblem("");
  const std::optional<settings::RoleSetting> role = RoleInRow(*row);
  if (role && !role->voice.empty()) audition_(*role);
}

void RolesDialog::OnOk() {
  ShowProblem("");
  const std::optional<std::vector<settings::RoleSetting>> roles = CheckedRoles();
  // Roles are checked before entries, so only the first problem found is shown, and nothing is
  // saved until both lists pass.
  if (!roles) return;
  const std::optional<std::vector<synthesis::LexiconEntry>> entries = CheckedEntries();
  if (!entries) return;
  // Roles are saved first. If writing the lexicon then fails, the roles stay written and
  // saved_roles_ already matches them, so a later OK does not write them again.
  if (!SaveRoles(*roles) || !SaveEntries(*entries)) return;
  accept();
}

std::optional<settings::RoleSetting> RolesDialog::RoleInRow(int row) {
  settings::RoleSetting role;
  role.name = CellText(表格_角色, row, kNameColumn).toStdString();
  role.voice = VoiceInRow(表格_角色, row).toStdString();
  for (const ParameterColumn& parameter : kParameterColumns) {
    const QString text = CellText(表格_角色, row, parameter.column);
    // An empty cell leaves the parameter as the default-constructed role has it.
    if (text.isEmpty()) continue;
    bool is_number = false;
    // For example, "１２０" typed in 音量 becomes "120", which is a number but above 100, so the row is
    // reported and the check stops.
    const int value = HalfWidth(text).toInt(&is_number);
    if (!is_number || value < parameter.low || value > parameter.high) {
      ShowProblem(表格_角色, row, parameter.column,
                  "角色表第 " + RowNumber(row) + " 行的" + parameter.caption + "“" + text.toStdString() +
                      "”不是 " + std::to_string(parameter.low) + " 到 " +
                      std::to_string(parameter.high) + " 之间的整数；不设时请留空。");
      return std::nullopt;
    }
    role.*parameter.field = value;
  }
  return role;
}

std::optional<std::vector<settings::RoleSetting>> RolesDialog::CheckedRoles() {
  std::vector<settings::RoleSetting> roles;
  // Maps each name to the first row that used it, so a duplicate in row 3 of a name from row 1 is
  // reported as "与第 1 行重复".
  std::map<std::string, int> row_of_name;
  for (int row = 0; row < 表格_角色->rowCount(); ++row) {
    std::optional<settings::RoleSetting> role = RoleInRow(row);
    if (!role) return std::nullopt;
    if (role->name.empty()) {
      ShowProblem(表格_角色, row, kNameColumn, "角色表第 " + RowNumber(row) + " 行没有名称。");
      return std::nullopt;
    }
    // The name goes into the map only after RoleInRow and the empty check have passed for this
    // row.
    if (const auto [earlier, added] = row_of_name.emplace(role->name, row); !added) {
      ShowProblem(表格_角色, row, kNameColumn,
                  "角色表第 " + RowNumber(row) + " 行的名称“" + role->name + "”与第 " +
                      RowNumber(earlier->second) + " 行重复。");
      return std::nullopt;
    }
    if (role->voice.empty()) {
      ShowProblem(表格_角色, row, kVoiceColumn,
                  "角色表第 " + RowNumber(row) + " 行的角色“" + role->name + "”没有选择发音。");
      return std::nullopt;
    }
    roles.push_back(*std::move(role));
  }
  return roles;
}

std::optional<std::vector<synthesis::LexiconEntry>> RolesDialog::CheckedEntries() {
  std::vector<synthesis::LexiconEntry> entries;
  std::map<std::string, int> row_of_word;
  for (int row = 0; row < 表格_读音->rowCount(); ++row) {
    // The file keeps each entry on a line, split at its first "=", and
    // reads a line starting with "#" as a comment.
    synthesis::LexiconEntry entry{CellText(表格_读音, row, kWrittenColumn).toStdString(),
                                  CellText(表格_读音, row, kSpokenColumn).toStdString()};
    const std::string prefix = "读音表第 " + RowNumber(row) + " 行的原文";
    std::optional<std::string> problem;
    // The checks run in order: empty, then "=", then "#", then duplicate. A word reaches the
    // duplicate map only if it passed the first three.
    if (entry.written.empty()) {
      problem = prefix + "为空。";
    } else if (entry.written.find('=') != std::string::npos) {
      problem = prefix + "“" + entry.written + "”含有“=”，读音表写不下它。";
    } else if (entry.written.starts_with('#')) {
      problem = prefix + "“" + entry.written + "”以“#”开头，读音表会把这一行当作注释。";
    } else if (const auto [earlier, added] = row_of_word.emplace(entry.written, row); !added) {
      problem = prefix + "“" + entry.written + "”与第 " + RowNumber(earlier->second) + " 行重复。";
    }
    if (problem) {
      ShowProblem(表格_读音, row, kWrittenColumn, *problem);
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool RolesDialog::SaveRoles(const std::vector<settings::RoleSetting>& roles) {
  // Unchanged roles are not written, so a read-only file causes no error when only the lexicon
  // changed.
  if (roles == saved_roles_) return true;
  const settings::SaveResult result = credentials_.SetRoles(roles);
  // Only kWritten counts as saved; every other result falls through to the failure path.
  if (result == settings::SaveResult::kWritten) {
    saved_roles_ = roles;
    return true;
  }
  // The file keeps its roles: so must the memory, or the next change of
  // anything else in info.json would write these after all.
  static_cast<void>(credentials_.SetRoles(saved_roles_));
  const std::string file = credentials_.path().string();
  // A read-only file gets its own message; any other failure is reported as unable to write.
  ShowProblem(result == settings::SaveResult::kReadOnly
                  ? file + " 是只读文件，角色没有保存。"
                  : "无法写入 " + file + "，角色没有保存。");
  return false;
}

bool RolesDialog::SaveEntries(const std::vector<synthesis::LexiconEntry>& entries) {
  // Compared with what was read or last saved; equal lists leave the file as it is, including any
  // skipped lines.
  if (entries == saved_entries_) return true;
  const std::string text = synthesis::LexiconFileText(entries);
  // The whole file is replaced with text built from the table's entries.
  if (!platform::WriteWholeFile(lexicon_path_, platform::AsBytes(text))) {
    ShowProblem("无法写入读音表 " + lexicon_path_.string() + "，读音没有保存。");
    return false;
  }
  saved_entries_ = entries;
  return true;
}

void RolesDialog::ShowProblem(QTableWidget* table, int row, int column, const std::string& utf8) {
  ShowProblem(utf8);
  // After the message, the offending cell becomes current, scrolls into view and takes the focus.
  table->setCurrentCell(row, column);
  table->scrollToItem(table->item(row, column));
  table->setFocus();
}

void RolesDialog::ShowProblem(const std::string& utf8) { ShowIn(标签_提示, FromUtf8(utf8)); }

}  // namespace shengxia::app
