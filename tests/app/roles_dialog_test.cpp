// 角色与读音 on the offscreen platform: what it shows of info.json's roles
// and lexicon.txt, what 确定 writes, what it refuses and what 取消 keeps.

#include "app/roles_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/voice_lookup.h"
#include "platform/files/whole_file.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/lexicon.h"
#include "test_support/file_inspection.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::app {
namespace {

namespace fs = std::filesystem;
using settings::RoleSetting;
using testing::IdentityOf;

// The saved roles take three shapes: a bare voice string in lower case, an object whose voice is a
// Chinese label with a speech rate, and an object with a voice id missing from the catalogue plus
// a volume of 0 and a pitch rate. The surrounding "appkey" and "token" keys let the tests check
// that the rest of the file is kept in place.
constexpr char kSavedRoles[] =
    R"({"appkey":"a","roles":{"旁白":"xiaoyun","小明":{"voice":"小刚","speech_rate":-100},)"
    R"("怪人":{"voice":"Robot9","volume":0,"pitch_rate":500}},"token":"t"})";
constexpr char kSavedEntries[] = "重庆=崇庆\nAI=人工智能\n";

// A file that cannot be read yields "<missing>", so an absent file compares unequal to an empty
// one.
std::string ReadFileAt(const fs::path& path) {
  const auto bytes = platform::ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

// Binary mode writes the bytes exactly, with no newline translation.
void WriteFileAt(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Types `text` as key presses that carry its characters, as an input
// method's direct commit does; QTest::keyClicks takes Latin-1 alone.
void Type(QWidget* widget, const char* utf8) {
  // A failing ASSERT here returns from this helper alone; the calling test goes on running.
  ASSERT_NE(widget, nullptr);
  // Each character goes out as its own key event with Key_unknown and the character as its text,
  // which reaches a line edit or combo box as typed input.
  for (const QChar c : Q(utf8)) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// A role row's cells as typed.
struct RoleTexts {
  // Cells in column order; an empty number text leaves that setting unset.
  const char* name;
  const char* voice_id;  // "" chooses none
  const char* volume;
  const char* speech_rate;
  const char* pitch_rate;
};

struct EntryTexts {
  const char* written;
  const char* spoken;
};

// What a file holds and which file it is: a rewrite gives another inode
// even when the bytes are the same.
struct FileState {
  std::string bytes;
  // Empty when the file has no identity to read, for example when it does not exist.
  std::optional<testing::FileIdentity> identity;
  friend bool operator==(const FileState&, const FileState&) = default;
};

// Each test writes info.json and lexicon.txt into its own temporary directory and opens the dialog
// over a CredentialsFile loaded from them. Every audition the dialog requests is recorded in
// auditions_.
class RolesDialogTest : public ::testing::Test {
 protected:
  fs::path InfoJson() const { return temp_.path() / "info.json"; }
  fs::path Lexicon() const { return temp_.path() / "lexicon.txt"; }
  FileState StateOf(const fs::path& path) const { return {ReadFileAt(path), IdentityOf(path)}; }

  RolesDialog& Open() { return Open(Lexicon()); }
  RolesDialog& Open(const fs::path& lexicon) {
    // The old dialog is destroyed before the CredentialsFile passed to it is replaced. Reloading
    // means a second Open sees whatever the first dialog wrote.
    dialog_.reset();
    credentials_.emplace(InfoJson());
    credentials_->Load();
    dialog_ = std::make_unique<RolesDialog>(
        *credentials_, lexicon, [this](const RoleSetting& role) { auditions_.push_back(role); });
    dialog_->show();
    return *dialog_;
  }

  template <typename Widget>
  Widget* Find(const char* name) {
    auto* widget = dialog_->findChild<Widget*>(Q(name));
    // EXPECT rather than ASSERT, so a missing widget is reported and null is returned for the
    // caller to check.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QTableWidget* Roles() { return Find<QTableWidget>("表格_角色"); }
  QTableWidget* Entries() { return Find<QTableWidget>("表格_读音"); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  std::string Problem() { return Find<QLabel>("标签_提示")->text().toStdString(); }
  std::string Cell(QTableWidget* table, int row, int column) {
    return table->item(row, column)->text().toStdString();
  }
  std::string VoiceOf(int row) {
    // The voice as stored lives in column 1's UserRole data, apart from its display text: row 0
    // shows the Xiaoyun label but holds "xiaoyun".
    return Roles()->item(row, 1)->data(Qt::UserRole).toString().toStdString();
  }

  // The editor open on a cell.
  template <typename Editor>
  Editor* EditorOf(QTableWidget* table, int row, int column) {
    // Cell editors are index widgets. qobject_cast returns null when no editor is open or when it
    // is of another type, and the EXPECT reports that.
    auto* editor = qobject_cast<Editor*>(table->indexWidget(table->model()->index(row, column)));
    EXPECT_NE(editor, nullptr) << "no editor open at " << row << ", " << column;
    return editor;
  }

  // Chooses the voice in the row's list, then leaves the cell, as a click
  // elsewhere does.
  void ChooseVoice(int row, const char* voice_id) {
    QTableWidget* table = Roles();
    table->setCurrentCell(row, 1);
    table->editItem(table->item(row, 1));
    auto* box = EditorOf<QComboBox>(table, row, 1);
    ASSERT_NE(box, nullptr);
    // The list follows the catalogue's order.
    const std::vector<catalogue::VoiceEntry>& voices = catalogue::BuiltInVoices();
    const auto found = std::find_if(voices.begin(), voices.end(), [voice_id](const auto& voice) {
      return voice.voice_id == voice_id;
    });
    ASSERT_NE(found, voices.end()) << voice_id;
    box->setCurrentIndex(static_cast<int>(found - voices.begin()));
    // Moving the current cell to column 0 closes the combo editor and commits the chosen voice.
    table->setCurrentCell(row, 0);
  }

  // 添加 appends the new row at the end. The name and number texts are set straight on the items
  // without going through editors, and the voice is chosen last through its combo; an empty
  // voice_id leaves the row with no voice.
  void AddRole(const RoleTexts& role) {
    Button("按钮_添加角色")->click();
    QTableWidget* table = Roles();
    const int row = table->rowCount() - 1;
    table->item(row, 0)->setText(Q(role.name));
    table->item(row, 2)->setText(Q(role.volume));
    table->item(row, 3)->setText(Q(role.speech_rate));
    table->item(row, 4)->setText(Q(role.pitch_rate));
    if (*role.voice_id != '\0') ChooseVoice(row, role.voice_id);
  }

  void AddEntry(const EntryTexts& entry) {
    Button("按钮_添加读音")->click();
    QTableWidget* table = Entries();
    const int row = table->rowCount() - 1;
    table->item(row, 0)->setText(Q(entry.written));
    table->item(row, 1)->setText(Q(entry.spoken));
  }

  // The delete buttons act on the selected row, so the row is selected first.
  void Remove(QTableWidget* table, const char* button, int row) {
    table->selectRow(row);
    Button(button)->click();
  }

  // Checks both that the dialog closed and that it closed by accepting.
  bool Accepted() const { return !dialog_->isVisible() && dialog_->result() == QDialog::Accepted; }

  // Members are destroyed in reverse order, so the dialog goes before credentials_, and both go
  // before the temporary directory is removed.
  testing::ScopedTempDir temp_;
  std::optional<settings::CredentialsFile> credentials_;
  std::unique_ptr<RolesDialog> dialog_;
  std::vector<RoleSetting> auditions_;
};

// The main path by keyboard: 添加 opens the name for typing, Tab walks the
// cells, the voice is found by typing its name, Enter ends an edit without
// pressing 确定.
TEST_F(RolesDialogTest, AddingARoleAndAnEntryWritesBothFiles) {
  // info.json has no roles and lexicon.txt does not exist, so both tables start empty.
  WriteFileAt(InfoJson(), R"({"appkey":"a","token":"t"})");
  Open();
  EXPECT_EQ(Roles()->rowCount(), 0);
  EXPECT_EQ(Entries()->rowCount(), 0);

  Button("按钮_添加角色")->click();
  QTableWidget* roles = Roles();
  ASSERT_EQ(roles->rowCount(), 1);
  Type(EditorOf<QLineEdit>(roles, 0, 0), "旁白");
  QTest::keyClick(EditorOf<QLineEdit>(roles, 0, 0), Qt::Key_Tab);
  auto* box = EditorOf<QComboBox>(roles, 0, 1);
  ASSERT_NE(box, nullptr);
  // A new role's combo lists every catalogue voice with none selected.
  EXPECT_EQ(box->count(), static_cast<int>(catalogue::BuiltInVoices().size()));
  EXPECT_EQ(box->currentIndex(), -1) << "a new role has no voice yet";
  // Typing into the combo moves to the first item whose label starts with the text, so "小刚"
  // selects the Xiaogang entry.
  Type(box, "小刚");
  EXPECT_EQ(box->currentText(), Q("小刚（标准男声，Xiaogang）"));
  QTest::keyClick(box, Qt::Key_Tab);
  // Tab passes over the volume cell without typing, so the volume stays unset and is left out of
  // the JSON.
  QTest::keyClick(EditorOf<QLineEdit>(roles, 0, 2), Qt::Key_Tab);
  QLineEdit* rate = EditorOf<QLineEdit>(roles, 0, 3);
  Type(rate, "-100");
  QTest::keyClick(rate, Qt::Key_Return);
  // Processing events lets the closed editor commit its text before the cells are read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog_->isVisible()) << "Enter in a cell only ends its edit";
  EXPECT_EQ(Cell(roles, 0, 1), "小刚（标准男声，Xiaogang）");
  EXPECT_EQ(Cell(roles, 0, 3), "-100");

  Button("按钮_添加读音")->click();
  QTableWidget* entries = Entries();
  Type(EditorOf<QLineEdit>(entries, 0, 0), "重庆");
  QTest::keyClick(EditorOf<QLineEdit>(entries, 0, 0), Qt::Key_Tab);
  QLineEdit* spoken = EditorOf<QLineEdit>(entries, 0, 1);
  Type(spoken, "崇庆");
  QTest::keyClick(spoken, Qt::Key_Return);
  QCoreApplication::processEvents();

  Button("按钮_确定")->click();
  EXPECT_EQ(Problem(), "");
  EXPECT_TRUE(Accepted());
  // The new roles key is added after the existing keys. A role with a speech rate is written as an
  // object, its voice written as the catalogue id "Xiaogang". The original file was plain ASCII,
  // and the bytes written are the CP936 encoding.
  EXPECT_EQ(ReadFileAt(InfoJson()),
            platform::Utf8ToCp936(R"({"appkey":"a","token":"t","roles":{"旁白":)"
                                  R"({"voice":"Xiaogang","speech_rate":-100}}})"));
  // Each entry is written as written=spoken followed by "\n".
  EXPECT_EQ(ReadFileAt(Lexicon()), "重庆=崇庆\n");
}

TEST_F(RolesDialogTest, ShowsTheSavedRolesAndEntries) {
  WriteFileAt(InfoJson(), kSavedRoles);
  WriteFileAt(Lexicon(), kSavedEntries);
  Open();

  QTableWidget* roles = Roles();
  // The voice column shows the catalogue label; an id missing from the catalogue gets "（未知发音）"
  // after it. Unset numbers show as empty cells, and volume 0 shows as "0".
  const std::vector<std::vector<std::string>> expected_roles = {
      {"旁白", "小云（标准女声，Xiaoyun）", "", "", ""},
      {"小明", "小刚（标准男声，Xiaogang）", "", "-100", ""},
      {"怪人", "Robot9（未知发音）", "0", "", "500"},
  };
  ASSERT_EQ(roles->rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 5; ++column) {
      EXPECT_EQ(Cell(roles, row, column), expected_roles[row][column]) << row << ", " << column;
    }
  }
  EXPECT_EQ(VoiceOf(0), "xiaoyun") << "kept as written";
  EXPECT_EQ(VoiceOf(1), "小刚");

  QTableWidget* entries = Entries();
  ASSERT_EQ(entries->rowCount(), 2);
  EXPECT_EQ(Cell(entries, 0, 0), "重庆");
  EXPECT_EQ(Cell(entries, 0, 1), "崇庆");
  EXPECT_EQ(Cell(entries, 1, 0), "AI");
  EXPECT_EQ(Cell(entries, 1, 1), "人工智能");
  EXPECT_FALSE(Find<QLabel>("标签_读音表问题")->isVisible());

  // The list offers every catalogue voice, and an unknown one besides.
  roles->setCurrentCell(2, 1);
  roles->editItem(roles->item(2, 1));
  auto* box = EditorOf<QComboBox>(roles, 2, 1);
  ASSERT_NE(box, nullptr);
  const int known = static_cast<int>(catalogue::BuiltInVoices().size());
  // For a voice missing from the catalogue the combo has one extra item, placed last and selected,
  // whose data is the id as written.
  ASSERT_EQ(box->count(), known + 1);
  EXPECT_EQ(box->currentIndex(), known);
  EXPECT_EQ(box->currentData().toString(), "Robot9");
  EXPECT_EQ(box->itemText(box->findData("Harry")), Q("Harry（英音男声）"));
}

TEST_F(RolesDialogTest, AnUneditedOkRewritesNothing) {
  WriteFileAt(InfoJson(), kSavedRoles);
  // The comment line and the spaces around "=" would not survive a rewrite, so identical bytes and
  // inode prove the list was left alone.
  WriteFileAt(Lexicon(), "# 地名\n重庆 = 崇庆\n");
  const FileState info = StateOf(InfoJson());
  const FileState lexicon = StateOf(Lexicon());
  Open();
  // Opening a voice list and leaving it as it was is no edit either.
  ChooseVoice(0, "Xiaoyun");
  ChooseVoice(1, "Xiaogang");
  Button("按钮_确定")->click();
  EXPECT_TRUE(Accepted());
  EXPECT_EQ(StateOf(InfoJson()), info);
  EXPECT_EQ(StateOf(Lexicon()), lexicon) << "the comment stays";
}

// Adding to each table writes the rows that were there as they were read:
// voices as written, unset numbers left out.
TEST_F(RolesDialogTest, TheRowsThatWereThereAreWrittenBackAsTheyWere) {
  WriteFileAt(InfoJson(), kSavedRoles);
  WriteFileAt(Lexicon(), kSavedEntries);
  Open();
  AddRole({"新人", "Siqi", "", "", ""});
  AddEntry({"CPU", "处理器"});
  Button("按钮_确定")->click();
  EXPECT_TRUE(Accepted());
  // A file with UTF-8 text stays UTF-8.
  EXPECT_EQ(ReadFileAt(InfoJson()),
            R"({"appkey":"a","roles":{"旁白":"xiaoyun","小明":{"voice":"小刚","speech_rate":-100},)"
            R"("怪人":{"voice":"Robot9","volume":0,"pitch_rate":500},"新人":"Siqi"},"token":"t"})");
  EXPECT_EQ(ReadFileAt(Lexicon()), std::string(kSavedEntries) + "CPU=处理器\n");
}

TEST_F(RolesDialogTest, NumbersAtTheEndsOfTheirRangesAndInFullWidthAreTaken) {
  WriteFileAt(InfoJson(), "{}");
  Open();
  // The ranges are inclusive at both ends: volume 0 to 100, speech and pitch rate -500 to 500.
  AddRole({"甲", "Xiaoyun", "0", "-500", "500"});
  // Full-width digits and signs are read as numbers: "５００" is written as 500 and "－５００" as -500.
  AddRole({"乙", "Xiaoyun", "100", "５００", "－５００"});
  // Surrounding spaces and a leading "+" are accepted; the empty pitch rate is left out.
  AddRole({"丙", "Xiaoyun", " 7 ", "+3", ""});
  Button("按钮_确定")->click();
  EXPECT_EQ(Problem(), "");
  EXPECT_TRUE(Accepted());
  EXPECT_EQ(
      ReadFileAt(InfoJson()),
      platform::Utf8ToCp936(
          R"({"roles":{"甲":{"voice":"Xiaoyun","volume":0,"speech_rate":-500,"pitch_rate":500},)"
          R"("乙":{"voice":"Xiaoyun","volume":100,"speech_rate":500,"pitch_rate":-500},)"
          R"("丙":{"voice":"Xiaoyun","volume":7,"speech_rate":3}}})"));
  EXPECT_EQ(ReadFileAt(Lexicon()), "<missing>") << "an unchanged empty list is not written";
}

TEST_F(RolesDialogTest, CancelWritesNothingWhateverWasEdited) {
  WriteFileAt(InfoJson(), kSavedRoles);
  WriteFileAt(Lexicon(), kSavedEntries);
  const FileState info = StateOf(InfoJson());
  const FileState lexicon = StateOf(Lexicon());
  Open();
  // A snapshot of the roles in memory before any edit, to show that cancelling does not change
  // them either.
  const std::vector<RoleSetting> roles = credentials_->Roles();
  AddRole({"新人", "Siqi", "50", "", ""});
  ChooseVoice(0, "Aida");
  Roles()->item(1, 2)->setText("80");
  Remove(Entries(), "按钮_删除读音", 0);
  AddEntry({"CPU", "处理器"});

  Button("按钮_取消")->click();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_EQ(StateOf(InfoJson()), info);
  EXPECT_EQ(StateOf(Lexicon()), lexicon);
  EXPECT_EQ(credentials_->Roles(), roles);
}

TEST_F(RolesDialogTest, RemovedRowsAreLeftOutOfWhatIsWritten) {
  WriteFileAt(InfoJson(), kSavedRoles);
  WriteFileAt(Lexicon(), kSavedEntries);
  Open();
  Remove(Roles(), "按钮_删除角色", 1);
  Remove(Entries(), "按钮_删除读音", 0);
  EXPECT_EQ(Roles()->rowCount(), 2);
  EXPECT_EQ(Entries()->rowCount(), 1);
  Button("按钮_确定")->click();
  EXPECT_TRUE(Accepted());
  // The remaining rows keep their file order and original form; only 小明 is gone.
  EXPECT_EQ(ReadFileAt(InfoJson()),
            R"({"appkey":"a","roles":{"旁白":"xiaoyun",)"
            R"("怪人":{"voice":"Robot9","volume":0,"pitch_rate":500}},"token":"t"})");
  EXPECT_EQ(ReadFileAt(Lexicon()), "AI=人工智能\n");

  // Down to nothing: both files keep an empty list.
  Open();
  while (Roles()->rowCount() > 0) Remove(Roles(), "按钮_删除角色", 0);
  Remove(Entries(), "按钮_删除读音", 0);
  Button("按钮_确定")->click();
  EXPECT_TRUE(Accepted());
  // With no rows left, the roles key stays as an empty object, and the list is written as an empty
  // file rather than removed.
  EXPECT_EQ(ReadFileAt(InfoJson()), R"({"appkey":"a","roles":{},"token":"t"})");
  EXPECT_EQ(ReadFileAt(Lexicon()), "");
}

TEST_F(RolesDialogTest, TheDeleteButtonsNeedASelectedRow) {
  WriteFileAt(InfoJson(), kSavedRoles);
  WriteFileAt(Lexicon(), kSavedEntries);
  Open();
  EXPECT_FALSE(Button("按钮_删除角色")->isEnabled());
  EXPECT_FALSE(Button("按钮_删除读音")->isEnabled());
  // Selecting a row in each table enables that table's delete button.
  Roles()->selectRow(2);
  Entries()->selectRow(1);
  EXPECT_TRUE(Button("按钮_删除角色")->isEnabled());
  EXPECT_TRUE(Button("按钮_删除读音")->isEnabled());
  Button("按钮_删除角色")->click();
  EXPECT_EQ(Roles()->rowCount(), 2);
  // Deleting row 2 (怪人) leaves 旁白 and 小明, with 小明 still in row 1.
  EXPECT_EQ(Cell(Roles(), 1, 0), "小明") << "the selected row went, not another";
}

// One refused-input case. row and column are zero-based cell positions, while the message counts
// rows from 1, so row 1 appears as "第 2 行".
struct InvalidInput {
  const char* label;
  std::vector<RoleTexts> roles;     // added after the saved role 旁白
  std::vector<EntryTexts> entries;  // added after the saved entry 重庆
  const char* message;              // UTF-8
  const char* table;                // the table whose cell is selected
  int row;
  int column;
};

// Lets gtest print a case by its label instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const InvalidInput& input) {
  return out << input.label;
}

class RolesDialogInvalidInputTest : public RolesDialogTest,
                                    public ::testing::WithParamInterface<InvalidInput> {};

// 确定 names the first problem, selects its cell and writes nothing; once
// the row is gone it goes through.
TEST_P(RolesDialogInvalidInputTest, KeepsTheDialogOpenAndWritesNothing) {
  const InvalidInput& input = GetParam();
  WriteFileAt(InfoJson(), R"({"roles":{"旁白":"Xiaoyun"}})");
  WriteFileAt(Lexicon(), "重庆=崇庆\n");
  const FileState info = StateOf(InfoJson());
  const FileState lexicon = StateOf(Lexicon());
  Open();
  // The saved role and entry take row 0, so the first added row is row 1 in each table.
  for (const RoleTexts& role : input.roles) AddRole(role);
  for (const EntryTexts& entry : input.entries) AddEntry(entry);

  Button("按钮_确定")->click();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(Problem(), input.message);
  EXPECT_TRUE(Find<QLabel>("标签_提示")->isVisible());
  auto* table = Find<QTableWidget>(input.table);
  EXPECT_EQ(table->currentRow(), input.row);
  EXPECT_EQ(table->currentColumn(), input.column);
  EXPECT_EQ(StateOf(InfoJson()), info);
  EXPECT_EQ(StateOf(Lexicon()), lexicon);

  // Deleting the named row leaves only valid rows. In the trimming case row 2 goes and the first
  // 小明 stays, so the second 确定 is accepted.
  Remove(table, table == Roles() ? "按钮_删除角色" : "按钮_删除读音", input.row);
  Button("按钮_确定")->click();
  EXPECT_EQ(Problem(), "");
  EXPECT_TRUE(Accepted());
}

// Names are trimmed, including U+3000, before the empty and duplicate checks. Numbers must be
// whole and in range, and a value beyond int is quoted as typed. Written texts must be non-empty,
// contain no "=", not start with "#", and be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, RolesDialogInvalidInputTest,
    ::testing::Values(
        InvalidInput{"EmptyName", {{"", "Xiaogang", "", "", ""}}, {},
                     "角色表第 2 行没有名称。", "表格_角色", 1, 0},
        InvalidInput{"BlankName", {{" \u3000 ", "Xiaogang", "", "", ""}}, {},
                     "角色表第 2 行没有名称。", "表格_角色", 1, 0},
        InvalidInput{"DuplicateName", {{"旁白", "Xiaogang", "", "", ""}}, {},
                     "角色表第 2 行的名称“旁白”与第 1 行重复。", "表格_角色", 1, 0},
        InvalidInput{"DuplicateNameAfterTrimming", {{"小明", "Xiaogang", "", "", ""},
                                                    {" 小明 ", "Siqi", "", "", ""}}, {},
                     "角色表第 3 行的名称“小明”与第 2 行重复。", "表格_角色", 2, 0},
        InvalidInput{"NoVoice", {{"小明", "", "", "", ""}}, {},
                     "角色表第 2 行的角色“小明”没有选择发音。", "表格_角色", 1, 1},
        InvalidInput{"VolumeAbove", {{"小明", "Xiaogang", "101", "", ""}}, {},
                     "角色表第 2 行的音量“101”不是 0 到 100 之间的整数；不设时请留空。", "表格_角色",
                     1, 2},
        InvalidInput{"VolumeBelow", {{"小明", "Xiaogang", "-1", "", ""}}, {},
                     "角色表第 2 行的音量“-1”不是 0 到 100 之间的整数；不设时请留空。", "表格_角色",
                     1, 2},
        InvalidInput{"SpeechRateNotANumber", {{"小明", "Xiaogang", "", "快", ""}}, {},
                     "角色表第 2 行的语速“快”不是 -500 到 500 之间的整数；不设时请留空。",
                     "表格_角色", 1, 3},
        InvalidInput{"SpeechRateWithAFraction", {{"小明", "Xiaogang", "", "1.5", ""}}, {},
                     "角色表第 2 行的语速“1.5”不是 -500 到 500 之间的整数；不设时请留空。",
                     "表格_角色", 1, 3},
        InvalidInput{"PitchRateAbove", {{"小明", "Xiaogang", "", "", "501"}}, {},
                     "角色表第 2 行的语调“501”不是 -500 到 500 之间的整数；不设时请留空。",
                     "表格_角色", 1, 4},
        InvalidInput{"PitchRateBeyondInt", {{"小明", "Xiaogang", "", "", "-99999999999"}}, {},
                     "角色表第 2 行的语调“-99999999999”不是 -500 到 500 之间的整数；不设时请留空。",
                     "表格_角色", 1, 4},
        InvalidInput{"EmptyWritten", {}, {{"", "什么"}}, "读音表第 2 行的原文为空。", "表格_读音", 1, 0},
        InvalidInput{"WrittenWithEquals", {}, {{"1=1", "一等于一"}},
                     "读音表第 2 行的原文“1=1”含有“=”，读音表写不下它。", "表格_读音", 1, 0},
        InvalidInput{"WrittenLikeAComment", {}, {{"#号", "井号"}},
                     "读音表第 2 行的原文“#号”以“#”开头，读音表会把这一行当作注释。", "表格_读音",
                     1, 0},
        InvalidInput{"DuplicateWritten", {}, {{"重庆", "重庆"}},
                     "读音表第 2 行的原文“重庆”与第 1 行重复。", "表格_读音", 1, 0}),
    [](const ::testing::TestParamInfo<InvalidInput>& info) { return info.param.label; });

// The audition button is enabled only when the selected row has a voice. The callback receives the
// voice as stored ("小刚", not the catalogue id), and unset numbers as empty optionals.
TEST_F(RolesDialogTest, AuditionPlaysTheSelectedRole) {
  WriteFileAt(InfoJson(), kSavedRoles);
  Open();
  QPushButton* audition = Button("按钮_试听");
  EXPECT_FALSE(audition->isEnabled()) << "no row selected";

  Roles()->selectRow(1);
  ASSERT_TRUE(audition->isEnabled());
  audition->click();
  Roles()->selectRow(2);
  audition->click();
  EXPECT_EQ(auditions_,
            (std::vector<RoleSetting>{
                {.name = "小明", .voice = "小刚", .volume = {}, .speech_rate = -100, .pitch_rate = {}},
                {.name = "怪人", .voice = "Robot9", .volume = 0, .speech_rate = {},
                 .pitch_rate = 500}}));

  // A new role can be heard once it has a voice, with the numbers as typed
  // and without a name yet.
  auditions_.clear();
  // The new role is appended as row 3, after the three saved ones.
  Button("按钮_添加角色")->click();
  Roles()->selectRow(3);
  EXPECT_FALSE(audition->isEnabled()) << "no voice chosen";
  ChooseVoice(3, "Aida");
  Roles()->item(3, 2)->setText("70");
  // The row is selected again once the voice is chosen and the volume set, and the button is then
  // expected to be enabled.
  Roles()->selectRow(3);
  ASSERT_TRUE(audition->isEnabled());
  audition->click();
  EXPECT_EQ(auditions_, (std::vector<RoleSetting>{{.name = "", .voice = "Aida", .volume = 70,
                                                    .speech_rate = {}, .pitch_rate = {}}}));

  // A number out of range is named instead.
  auditions_.clear();
  // A volume outside 0 to 100 blocks the audition, and the problem label shows the same message
  // that 确定's check gives.
  Roles()->item(3, 2)->setText("700");
  audition->click();
  EXPECT_TRUE(auditions_.empty());
  EXPECT_EQ(Problem(), "角色表第 4 行的音量“700”不是 0 到 100 之间的整数；不设时请留空。");
}

TEST_F(RolesDialogTest, AnUnreadableListIsNamedAndOnlyReplacedWhenEntriesAreAdded) {
  WriteFileAt(InfoJson(), kSavedRoles);
  WriteFileAt(Lexicon(), "\xFF\xFE=\xB3\xC2\n");
  const FileState lexicon = StateOf(Lexicon());
  // The file is read with the same reader the dialog uses, so the expected notice is built from
  // its exact failure message.
  const platform::Result<synthesis::Lexicon> read = synthesis::ReadLexiconFile(Lexicon());
  ASSERT_FALSE(read.ok());

  Open();
  // An unreadable list shows no rows at all.
  EXPECT_EQ(Entries()->rowCount(), 0);
  auto* notice = Find<QLabel>("标签_读音表问题");
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text().toStdString(),
            read.failure().message +
                "在下表中添加读音并按“确定”时，该文件会被新内容替换；否则它保持原样。");
  AddRole({"新人", "Siqi", "", "", ""});
  Button("按钮_确定")->click();
  EXPECT_TRUE(Accepted());
  // Only the new role is checked here, by searching the written text.
  EXPECT_NE(ReadFileAt(InfoJson()).find(R"("新人":"Siqi")"), std::string::npos);
  // The lexicon keeps both its bytes and its inode because no entry was added.
  EXPECT_EQ(StateOf(Lexicon()), lexicon);

  Open();
  AddEntry({"重庆", "崇庆"});
  Button("按钮_确定")->click();
  EXPECT_TRUE(Accepted());
  EXPECT_EQ(ReadFileAt(Lexicon()), "重庆=崇庆\n");
}

TEST_F(RolesDialogTest, SkippedLinesOfTheListAreNamed) {
  // The last two lines have no "=" or an empty written part, so only the first becomes a row.
  WriteFileAt(Lexicon(), "重庆=崇庆\n没有等号\n=无原文\n");
  Open();
  ASSERT_EQ(Entries()->rowCount(), 1);
  const platform::Result<synthesis::Lexicon> read = synthesis::ReadLexiconFile(Lexicon());
  ASSERT_TRUE(read.ok());
  // The expected notice is built from SkippedLinesSentence, then the sentence about the skipped
  // lines being lost after an edit.
  const std::optional<std::string> skipped = synthesis::SkippedLinesSentence(Lexicon(), *read);
  ASSERT_TRUE(skipped.has_value());
  auto* notice = Find<QLabel>("标签_读音表问题");
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text().toStdString(), *skipped + "修改读音表并按“确定”后，这些行不再保留。");
}

// info.json refuses the roles: nothing else is written, the dialog stays,
// and the refused roles are not kept in memory for a later save to write.
TEST_F(RolesDialogTest, ARefusedRolesWriteKeepsTheDialogOpen) {
  WriteFileAt(InfoJson(), kSavedRoles);
  WriteFileAt(Lexicon(), kSavedEntries);
  // Read-only permission makes the roles write fail. The lexicon, although valid, is not written
  // either, so the roles are saved first and a refusal stops the save.
  ASSERT_EQ(::chmod(InfoJson().c_str(), 0400), 0);
  const FileState info = StateOf(InfoJson());
  const FileState lexicon = StateOf(Lexicon());
  Open();
  const std::vector<RoleSetting> saved = credentials_->Roles();
  AddRole({"新人", "Siqi", "", "", ""});
  AddEntry({"CPU", "处理器"});

  Button("按钮_确定")->click();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(Problem(), InfoJson().string() + " 是只读文件，角色没有保存。");
  EXPECT_EQ(StateOf(InfoJson()), info);
  EXPECT_EQ(StateOf(Lexicon()), lexicon);

  Button("按钮_取消")->click();
  EXPECT_EQ(credentials_->Roles(), saved);
  // Write permission is restored so that SetToken can save. That save writes the roles held in
  // memory, and rereading the file shows they are still the saved ones.
  ASSERT_EQ(::chmod(InfoJson().c_str(), 0600), 0);
  ASSERT_EQ(credentials_->SetToken("u"), settings::SaveResult::kWritten);
  settings::CredentialsFile reread(InfoJson());
  ASSERT_TRUE(reread.Load());
  EXPECT_EQ(reread.Roles(), saved);
}

// The list cannot be written: the roles are (they were fine), the dialog
// stays, and a second 确定 writes the list alone.
TEST_F(RolesDialogTest, AFailedListWriteKeepsTheDialogOpen) {
  WriteFileAt(InfoJson(), R"({"appkey":"a"})");
  const fs::path folder = temp_.path() / "later";
  // The folder does not exist yet, so writing the list fails while info.json can still be written.
  const fs::path lexicon = folder / "lexicon.txt";
  Open(lexicon);
  AddRole({"新人", "Siqi", "", "", ""});
  AddEntry({"CPU", "处理器"});

  Button("按钮_确定")->click();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(Problem(), "无法写入读音表 " + lexicon.string() + "，读音没有保存。");
  const FileState info = StateOf(InfoJson());
  // The roles were saved by the first 确定, in CP936 because the original file was plain ASCII.
  EXPECT_EQ(info.bytes, platform::Utf8ToCp936(R"({"appkey":"a","roles":{"新人":"Siqi"}})"));

  // Once the folder exists the list can be written; the second 确定 then writes only the list and
  // leaves info.json's state as it was after the first.
  fs::create_directory(folder);
  Button("按钮_确定")->click();
  EXPECT_TRUE(Accepted());
  EXPECT_EQ(ReadFileAt(lexicon), "CPU=处理器\n");
  EXPECT_EQ(StateOf(InfoJson()), info) << "the roles were not written again";
}

TEST_F(RolesDialogTest, ControlsCarryTheirNamesForTestsAndScreenReaders) {
  Open();
  EXPECT_EQ(dialog_->windowTitle(), Q("角色与读音"));
  const std::pair<const char*, const char*> buttons[] = {
      {"按钮_添加角色", "添加"}, {"按钮_删除角色", "删除"}, {"按钮_试听", "试听"},
      {"按钮_添加读音", "添加"}, {"按钮_删除读音", "删除"}, {"按钮_确定", "确定"},
      {"按钮_取消", "取消"},
  };
  // Each button's accessible name matches its visible text.
  for (const auto& [name, text] : buttons) {
    QPushButton* button = Button(name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), Q(text)) << name;
    EXPECT_EQ(button->accessibleName(), Q(text)) << name;
  }
  // 确定 is the default button, yet Enter pressed inside an open cell editor only ends that edit, as
  // the first test shows.
  EXPECT_TRUE(Button("按钮_确定")->isDefault());
  EXPECT_EQ(Roles()->accessibleName(), Q("角色"));
  EXPECT_EQ(Entries()->accessibleName(), Q("读音表"));
  QStringList role_headers;
  for (int column = 0; column < Roles()->columnCount(); ++column) {
    role_headers << Roles()->horizontalHeaderItem(column)->text();
  }
  EXPECT_EQ(role_headers, (QStringList{Q("名称"), Q("发音"), Q("音量"), Q("语速"), Q("语调")}));
  EXPECT_EQ(Entries()->horizontalHeaderItem(0)->text(), Q("原文"));
  EXPECT_EQ(Entries()->horizontalHeaderItem(1)->text(), Q("读法"));
}

}  // namespace
}  // namespace shengxia::app
