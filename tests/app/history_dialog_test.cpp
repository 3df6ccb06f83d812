// 历史记录 on the offscreen platform: what it lists of history.json, how the
// filter narrows it, what the buttons and keys hand on, and what deleting
// a record or a file leaves behind.

#include "app/history_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/scoped_temp_dir.h"

namespace shengxia::app {
namespace {

namespace fs = std::filesystem;
using settings::HistoryEntry;
using settings::HistoryFile;

// Object names and captions here are UTF-8 literals; fromUtf8 keeps the Chinese intact.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The five buttons that act on the selected entry, in the order EnabledButtons reports them; 按钮_关闭
// is not among them and is checked on its own.
constexpr std::array<const char*, 5> kEntryButtons{
    "按钮_播放", "按钮_打开所在文件夹", "按钮_使用这些设置", "按钮_删除记录", "按钮_删除文件"};
const std::vector<std::string> kAllEntryButtons(kEntryButtons.begin(), kEntryButtons.end());
// What stays enabled for an entry whose audio file no longer exists: the two actions that need
// only the record.
const std::vector<std::string> kButtonsForAGoneFile{"按钮_使用这些设置", "按钮_删除记录"};

// Builds an entry as mp3 at 16000 Hz, volume 50, with zero rates, so tests set only the fields
// they compare; callers change fields afterwards where a row must differ.
HistoryEntry Entry(const char* time, std::string file, const char* text, const char* voice,
                   double seconds, std::optional<std::string> subtitles = std::nullopt) {
  return {.time = time,
          .file = std::move(file),
          .text = text,
          .voice = voice,
          .format = "mp3",
          .sample_rate = 16000,
          .volume = 50,
          .speech_rate = 0,
          .pitch_rate = 0,
          .seconds = seconds,
          .subtitles = std::move(subtitles)};
}

class HistoryDialogTest : public ::testing::Test {
 protected:
  // Both folders must exist before MakeFile writes into 音频 and HistoryFile writes history.json
  // into data.
  void SetUp() override {
    fs::create_directory(Data());
    fs::create_directory(Audio());
  }

  fs::path Data() const { return temp_.path() / "data"; }
  fs::path HistoryJson() const { return Data() / "history.json"; }
  fs::path Audio() const { return temp_.path() / "音频"; }

  // A small file standing in for audio or subtitles.
  std::string MakeFile(const char* name) const {
    const fs::path path = Audio() / name;
    // These tests never read the content back; only whether the file exists matters to them.
    std::ofstream(path, std::ios::binary) << "RIFF";
    return path.string();
  }
  // The path a file would have in 音频, without creating it, for entries whose file is gone.
  std::string Absent(const char* name) const { return (Audio() / name).string(); }

  // Appends in the given order. A failed append stops this helper, because ASSERT in a void
  // function returns from it, and that fails the test.
  void Save(const std::vector<HistoryEntry>& entries) {
    HistoryFile file(HistoryJson());
    for (const HistoryEntry& entry : entries) ASSERT_TRUE(file.Append(entry).ok());
  }

  // Three entries, oldest first: one with its audio, one whose audio is
  // gone, and the newest with audio and subtitles.
  void SaveThree() {
    // 65.4 seconds is listed as 1:05 (1 minute, 5 seconds), and night_'s 0.4 as 0:00.
    morning_ = Entry("2026-12-13T08:15:02+08:00", MakeFile("早.mp3"), "第一行\n第二行", "Xiaoyun",
                     65.4);
    morning_.volume = 80;
    gone_ = Entry("2026-12-13T09:00:00+08:00", Absent("旧.mp3"), "Hello World", "Robot9", 3.0);
    // The lower-case id xiaogang is still shown as 小刚 and matched by the filter, and the subtitles
    // make 删除文件 name two files.
    night_ = Entry("2026-12-14T10:30:59+08:00", MakeFile("晚.wav"), "晚安", "xiaogang", 0.4,
                   MakeFile("晚.srt"));
    night_.format = "wav";
    night_.sample_rate = 24000;
    night_.speech_rate = -100;
    night_.pitch_rate = 20;
    Save({morning_, gone_, night_});
  }

  // Reads history.json back through a fresh HistoryFile, so tests compare what was written rather
  // than what the dialog holds; a notice means the file could not be read, which fails the test.
  std::vector<HistoryEntry> Saved() const {
    const settings::HistoryRead read = HistoryFile(HistoryJson()).Read();
    EXPECT_FALSE(read.notice.has_value());
    return read.entries;
  }

  // Each call builds a new dialog on a new HistoryFile, so a test can rewrite history.json and
  // open again. The actions only record their arguments, and confirm answers with whatever answer_
  // holds when it is asked.
  HistoryDialog& Open() {
    // The old dialog goes before emplace replaces the HistoryFile it was built on.
    dialog_.reset();
    history_.emplace(HistoryJson());
    HistoryDialog::Actions actions{
        .play = [this](const std::string& path) { played_.push_back(path); },
        .use_settings = [this](const HistoryEntry& entry) { used_.push_back(entry); },
        .open_folder = [this](const fs::path& folder) { opened_.push_back(folder); },
        .confirm =
            [this](const QString& question) {
              questions_.push_back(question.toStdString());
              return answer_;
            },
    };
    dialog_ = std::make_unique<HistoryDialog>(*history_, std::move(actions));
    dialog_->show();
    return *dialog_;
  }

  // EXPECT rather than ASSERT, because this helper returns a value; the failure message names the
  // object.
  template <typename Widget>
  Widget* Find(const char* name) {
    auto* widget = dialog_->findChild<Widget*>(Q(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QTreeWidget* List() { return Find<QTreeWidget>("列表_历史"); }
  QLineEdit* Filter() { return Find<QLineEdit>("编辑框_筛选"); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  std::string Problem() { return Find<QLabel>("标签_提示")->text().toStdString(); }

  // Row numbers count shown rows only, newest first, so they shift when the filter hides rows.
  void Select(int row) {
    ASSERT_LT(row, List()->topLevelItemCount());
    List()->setCurrentItem(List()->topLevelItem(row));
  }
  // Gives -1 when nothing is current, because indexOfTopLevelItem returns -1 for null.
  int CurrentRow() { return List()->indexOfTopLevelItem(List()->currentItem()); }

  std::vector<std::string> Row(int row) {
    std::vector<std::string> texts;
    const QTreeWidgetItem* item = List()->topLevelItem(row);
    for (int column = 0; column < List()->columnCount(); ++column) {
      texts.push_back(item->text(column).toStdString());
    }
    return texts;
  }
  std::vector<std::vector<std::string>> Rows() {
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < List()->topLevelItemCount(); ++row) rows.push_back(Row(row));
    return rows;
  }
  // The 文本 column, top to bottom.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const std::vector<std::string>& row : Rows()) texts.push_back(row[3]);
    return texts;
  }
  // Buttons are checked in kEntryButtons order, so the result compares equal to kAllEntryButtons
  // or kButtonsForAGoneFile.
  std::vector<std::string> EnabledButtons() {
    std::vector<std::string> names;
    for (const char* name : kEntryButtons) {
      if (Button(name)->isEnabled()) names.emplace_back(name);
    }
    return names;
  }

  // Members are destroyed in reverse order: dialog_ goes before history_, and temp_, the folder
  // everything lives in, goes last.
  testing::ScopedTempDir temp_;
  HistoryEntry morning_;
  HistoryEntry gone_;
  HistoryEntry night_;
  std::optional<HistoryFile> history_;
  std::unique_ptr<HistoryDialog> dialog_;
  std::vector<std::string> played_;
  std::vector<HistoryEntry> used_;
  std::vector<fs::path> opened_;
  std::vector<std::string> questions_;
  // What confirm returns; tests set it to false to check that a declined question changes nothing.
  bool answer_ = true;
};

// A stored time such as 2026-12-14T10:30:59+08:00 is shown as 2026-12-14 10:30:59. Rows come in
// the reverse of file order. A known id shows its catalogue name (Xiaoyun as 小云); an unknown one
// (Robot9) is shown as stored.
TEST_F(HistoryDialogTest, ListsTheNewestFirstAndMarksAGoneFile) {
  SaveThree();
  Open();
  QStringList headers;
  for (int column = 0; column < List()->columnCount(); ++column) {
    headers << List()->headerItem()->text(column);
  }
  EXPECT_EQ(headers, (QStringList{Q("时间"), Q("发音"), Q("时长"), Q("文本")}));
  EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{
                        {"2026-12-14 10:30:59", "小刚", "0:00", "晚安"},
                        {"2026-12-13 09:00:00", "Robot9", "文件已不在", "Hello World"},
                        {"2026-12-13 08:15:02", "小云", "1:05", "第一行"},
                    }));

  EXPECT_EQ(CurrentRow(), 0) << "the newest is selected at once";
  const std::pair<int, std::vector<std::string>> enabled[] = {
      {0, kAllEntryButtons}, {1, kButtonsForAGoneFile}, {2, kAllEntryButtons}};
  // Each row is selected in turn; only the gone file's row loses 播放, 打开所在文件夹 and 删除文件.
  for (const auto& [row, buttons] : enabled) {
    Select(row);
    EXPECT_EQ(EnabledButtons(), buttons) << "row " << row;
  }
  EXPECT_TRUE(Find<QPushButton>("按钮_关闭")->isEnabled());
  // 标签_说明 is shown only when history.json could not be read.
  EXPECT_FALSE(Find<QLabel>("标签_说明")->isVisible()) << "nothing to tell";
}

// A file that goes while the dialog is open is marked once its row is
// selected again.
TEST_F(HistoryDialogTest, AFileThatGoesLaterIsMarkedWhenSelected) {
  SaveThree();
  Open();
  ASSERT_EQ(Row(2)[2], "1:05");
  fs::remove(morning_.file);
  // Removing the file alone leaves the row as it was; selecting the row again makes the dialog
  // look for the file.
  Select(2);
  EXPECT_EQ(Row(2)[2], "文件已不在");
  EXPECT_EQ(EnabledButtons(), kButtonsForAGoneFile);
}

TEST_F(HistoryDialogTest, ValuesOfAnotherFormShowAsStored) {
  // Values not in the usual form are shown as stored: 昨天 as a time, and an empty voice. 3600
  // seconds is shown as 60:00, so minutes do not roll over into hours. The text column takes the
  // first line that is not blank, trimmed, here 正文.
  Save({Entry("昨天", MakeFile("a.mp3"), "\r\n  \r\n  正文  \r\n第二行", "", 0),
        Entry("2026-12-13", MakeFile("b.mp3"), "", "Unknown7", 3600)});
  Open();
  EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{
                        {"2026-12-13", "Unknown7", "60:00", ""},
                        {"昨天", "", "0:00", "正文"},
                    }));
}

TEST_F(HistoryDialogTest, TheFilterMatchesTextAndVoiceInAnyAsciiCase) {
  SaveThree();
  Open();
  struct Case {
    const char* filter;
    std::vector<std::string> texts;
  };
  // Each filter is trimmed, then matched against the whole text, the stored voice id and its
  // display name, ignoring ASCII letter case.
  const Case cases[] = {
      {"hello", {"Hello World"}},           // text, another letter case
      {"二行", {"第一行"}},                 // text beyond the first line
      {"ROBOT", {"Hello World"}},           // an id the catalogue does not know
      {"XIAOYUN", {"第一行"}},              // a known id
      {"Gang", {"晚安"}},                   // an id stored in lower case
      {"小刚", {"晚安"}},                   // a display name
      {"xiao", {"晚安", "第一行"}},         // several, still newest first
      {"  晚安 ", {"晚安"}},                // blanks around the filter
      {"小明", {}},
  };
  for (const Case& filter : cases) {
    SCOPED_TRACE(filter.filter);
    Filter()->setText(Q(filter.filter));
    EXPECT_EQ(Texts(), filter.texts);
    // With nothing shown, every entry button goes off; otherwise a shown row is current.
    EXPECT_EQ(EnabledButtons().empty(), filter.texts.empty())
        << "a shown row is selected; with none, the buttons are off";
  }

  Filter()->clear();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"晚安", "Hello World", "第一行"}));
}

TEST_F(HistoryDialogTest, TheSelectionStaysWhileItsRowIsShown) {
  SaveThree();
  Open();
  // Row 2 is morning_. Under XIAO only night_ and morning_ are shown, so the same entry becomes
  // row 1, and it is back at row 2 once the filter is cleared.
  Select(2);
  Filter()->setText(Q("XIAO"));
  ASSERT_EQ(Texts(), (std::vector<std::string>{"晚安", "第一行"}));
  EXPECT_EQ(CurrentRow(), 1);
  Filter()->clear();
  EXPECT_EQ(CurrentRow(), 2);
  Button("按钮_使用这些设置")->click();
  EXPECT_EQ(used_, std::vector<HistoryEntry>{morning_});
}

TEST_F(HistoryDialogTest, TheButtonsAndEnterHandOnTheSelectedEntry) {
  SaveThree();
  Open();
  Select(2);
  Button("按钮_使用这些设置")->click();
  EXPECT_EQ(used_, std::vector<HistoryEntry>{morning_});
  Button("按钮_播放")->click();
  Button("按钮_打开所在文件夹")->click();
  EXPECT_EQ(played_, std::vector<std::string>{morning_.file});
  EXPECT_EQ(opened_, std::vector<fs::path>{Audio()});

  played_.clear();
  used_.clear();
  Select(0);
  List()->setFocus();
  // Return and keypad Enter both play the current entry.
  QTest::keyClick(List(), Qt::Key_Return);
  QTest::keyClick(List(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(played_, (std::vector<std::string>{night_.file, night_.file}));
  EXPECT_TRUE(dialog_->isVisible()) << "Enter plays and does not close";
  Button("按钮_使用这些设置")->click();
  EXPECT_EQ(used_, std::vector<HistoryEntry>{night_}) << "subtitles and all";
}

// Enter in the filter box goes on to the list; it neither plays nor closes.
TEST_F(HistoryDialogTest, EnterInTheFilterMovesToTheList) {
  SaveThree();
  Open();
  Filter()->setFocus();
  Filter()->setText(Q("hello"));
  // Return in the filter moves focus to the list. The later Return on the list plays the entry
  // that filtering by 晚安 leaves selected.
  QTest::keyClick(Filter(), Qt::Key_Return);
  EXPECT_TRUE(played_.empty());
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(dialog_->focusWidget(), List());
  Filter()->setText(Q("晚安"));
  QTest::keyClick(List(), Qt::Key_Return);
  EXPECT_EQ(played_, std::vector<std::string>{night_.file});
}

TEST_F(HistoryDialogTest, EnterOnAGoneFileSaysSoAndPlaysNothing) {
  SaveThree();
  Open();
  Select(1);
  // Row 1 is gone_. Enter shows 音频文件 <path> 已不在。 in 标签_提示 instead of calling play.
  QTest::keyClick(List(), Qt::Key_Return);
  EXPECT_TRUE(played_.empty());
  EXPECT_EQ(Problem(), "音频文件 " + gone_.file + " 已不在。");
  Button("按钮_使用这些设置")->click();
  EXPECT_EQ(used_, std::vector<HistoryEntry>{gone_});
  EXPECT_EQ(Problem(), "") << "the next action clears it";
}

TEST_F(HistoryDialogTest, DeletingTheFilesAsksFirstAndKeepsTheRecord) {
  SaveThree();
  Open();
  ASSERT_EQ(CurrentRow(), 0);
  // With subtitles both recorded and present, the question names both files.
  const std::string question = "删除音频文件 " + night_.file + " 和字幕文件 " + *night_.subtitles + "？";

  // Declining leaves both files, the length column and the buttons as they were.
  answer_ = false;
  Button("按钮_删除文件")->click();
  EXPECT_EQ(questions_, std::vector<std::string>{question});
  EXPECT_TRUE(fs::exists(night_.file));
  EXPECT_TRUE(fs::exists(*night_.subtitles));
  EXPECT_EQ(Row(0)[2], "0:00");
  EXPECT_EQ(EnabledButtons(), kAllEntryButtons);

  // Accepting removes the audio and subtitles of the selected entry only. The row is marked gone,
  // and history.json still holds all three entries.
  answer_ = true;
  Button("按钮_删除文件")->click();
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_FALSE(fs::exists(night_.file));
  EXPECT_FALSE(fs::exists(*night_.subtitles));
  EXPECT_TRUE(fs::exists(morning_.file)) << "only the selected entry's files";
  EXPECT_EQ(Row(0)[2], "文件已不在");
  EXPECT_EQ(EnabledButtons(), kButtonsForAGoneFile);
  EXPECT_EQ(Problem(), "");
  EXPECT_EQ(Saved(), (std::vector<HistoryEntry>{morning_, gone_, night_}));
}

TEST_F(HistoryDialogTest, TheQuestionNamesOnlySubtitlesThatExist) {
  struct Case {
    const char* label;
    std::optional<std::string> subtitles;
  };
  // Subtitles that were never recorded and subtitles that are recorded but absent are both left
  // out of the question. history.json is removed first so that each case starts with one entry.
  const Case cases[] = {{"none recorded", std::nullopt}, {"already gone", Absent("a.srt")}};
  for (const Case& with : cases) {
    SCOPED_TRACE(with.label);
    fs::remove(HistoryJson());
    questions_.clear();
    const HistoryEntry entry =
        Entry("2026-12-13T08:15:02+08:00", MakeFile("a.mp3"), "文本", "Xiaoyun", 2, with.subtitles);
    Save({entry});
    Open();
    Button("按钮_删除文件")->click();
    EXPECT_EQ(questions_, std::vector<std::string>{"删除音频文件 " + entry.file + "？"});
    EXPECT_FALSE(fs::exists(entry.file));
    EXPECT_EQ(Row(0)[2], "文件已不在");
    EXPECT_EQ(Problem(), "");
  }
}

// A path that holds a folder with something in it cannot be removed, even
// by a user who may remove any file.
TEST_F(HistoryDialogTest, AFailedDeleteIsShownAndTheRowTellsWhatIsLeft) {
  struct Case {
    const char* label;
    bool audio_stuck;  // else the subtitles are
    const char* length;
    bool audio_left;
    bool subtitles_left;
  };
  // When the audio cannot be removed, the subtitles stay too, along with the length 0:02. When
  // only the subtitles fail, the audio is already gone.
  const Case cases[] = {
      {"audio", true, "0:02", true, true},  // subtitles stay with their audio
      {"subtitles", false, "文件已不在", false, true},
  };
  for (const Case& stuck : cases) {
    SCOPED_TRACE(stuck.label);
    // Each case starts from an empty 音频 and no history.json.
    fs::remove_all(Audio());
    fs::create_directory(Audio());
    fs::remove(HistoryJson());
    const std::string audio = stuck.audio_stuck ? Absent("a.mp3") : MakeFile("a.mp3");
    const std::string subtitles = stuck.audio_stuck ? MakeFile("a.srt") : Absent("a.srt");
    const std::string blocked = stuck.audio_stuck ? audio : subtitles;
    // Puts a folder holding a file at the path the entry names, so removing that path fails.
    fs::create_directory(blocked);
    std::ofstream(fs::path(blocked) / "inside") << "x";
    Save({Entry("2026-12-13T08:15:02+08:00", audio, "文本", "Xiaoyun", 2, subtitles)});
    Open();

    Button("按钮_删除文件")->click();
    // rfind(..., 0) == 0 checks that the message starts with 无法删除 <path>：; the reason after it
    // comes from the system.
    EXPECT_EQ(Problem().rfind("无法删除 " + blocked + "：", 0), 0u) << Problem();
    EXPECT_TRUE(Find<QLabel>("标签_提示")->isVisible());
    EXPECT_EQ(fs::exists(audio), stuck.audio_left);
    EXPECT_EQ(fs::exists(subtitles), stuck.subtitles_left);
    EXPECT_EQ(Row(0)[2], stuck.length);
    // 播放 follows whether the audio path still exists.
    EXPECT_EQ(Button("按钮_播放")->isEnabled(), stuck.audio_left);
  }
}

TEST_F(HistoryDialogTest, RemovingARecordLeavesTheFiles) {
  SaveThree();
  Open();
  Select(1);
  // Removing gone_ (row 1) leaves morning_ as the new row 1.
  Button("按钮_删除记录")->click();
  EXPECT_TRUE(questions_.empty()) << "the button removes at once";
  EXPECT_EQ(Saved(), (std::vector<HistoryEntry>{morning_, night_}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"晚安", "第一行"}));
  EXPECT_EQ(CurrentRow(), 1) << "the next row takes the place of the removed one";

  Select(1);
  Button("按钮_删除记录")->click();
  EXPECT_EQ(Saved(), std::vector<HistoryEntry>{night_});
  EXPECT_EQ(CurrentRow(), 0) << "the last row went: the one above is selected";
  EXPECT_TRUE(fs::exists(morning_.file));
}

TEST_F(HistoryDialogTest, TheDeleteKeyRemovesARecordAfterAsking) {
  SaveThree();
  Open();
  Select(0);
  List()->setFocus();

  answer_ = false;
  // The Delete key asks first and names the shown time. A declined question keeps the record in
  // both history.json and the list.
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(questions_,
            std::vector<std::string>{"删除 2026-12-14 10:30:59 的这条历史记录？音频文件保留。"});
  EXPECT_EQ(Saved().size(), 3u);
  EXPECT_EQ(List()->topLevelItemCount(), 3);

  answer_ = true;
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(questions_.size(), 2u);
  // Row 0 was night_; its record goes, but its audio and subtitles stay.
  EXPECT_EQ(Saved(), (std::vector<HistoryEntry>{morning_, gone_}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Hello World", "第一行"}));
  EXPECT_TRUE(fs::exists(night_.file));
  EXPECT_TRUE(fs::exists(*night_.subtitles));
}

// history.json drops every entry equal to the one removed; the list must
// not keep a twin that the file no longer has.
TEST_F(HistoryDialogTest, TwinEntriesLeaveTogether) {
  SaveThree();
  // Appends a second copy of morning_, equal to the first in every field, which becomes the newest
  // row.
  Save({morning_});
  Open();
  ASSERT_EQ(Texts(), (std::vector<std::string>{"第一行", "晚安", "Hello World", "第一行"}));
  Select(0);
  // Removing the newest copy takes the older copy too, in the file and in the list.
  Button("按钮_删除记录")->click();
  EXPECT_EQ(Saved(), (std::vector<HistoryEntry>{gone_, night_}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"晚安", "Hello World"}));
}

TEST_F(HistoryDialogTest, AFailedRemoveIsShownAndTheRowStays) {
  SaveThree();
  Open();
  const fs::path moved = temp_.path() / "moved";
  // Moving the data folder away makes writing history.json fail, while the dialog still holds the
  // entries it read.
  fs::rename(Data(), moved);
  Select(1);
  Button("按钮_删除记录")->click();
  const std::string problem = Problem();
  // The message starts with the path and ends by saying the record stayed; the middle comes from
  // the write failure.
  EXPECT_EQ(problem.rfind("无法写入历史记录 " + HistoryJson().string(), 0), 0u) << problem;
  EXPECT_TRUE(problem.ends_with("。这条记录没有删除。")) << problem;
  EXPECT_EQ(List()->topLevelItemCount(), 3);
  EXPECT_EQ(CurrentRow(), 1);

  // With the folder back, the same selection is removed and the message is cleared.
  fs::rename(moved, Data());
  Button("按钮_删除记录")->click();
  EXPECT_EQ(Problem(), "");
  EXPECT_EQ(Saved(), (std::vector<HistoryEntry>{morning_, night_}));
}

TEST_F(HistoryDialogTest, AnUnreadableHistoryIsNamedInTheDialog) {
  // A truncated array cannot be parsed, so the list is empty and the notice names the file and a
  // .bad copy.
  std::ofstream(HistoryJson(), std::ios::binary) << "[{\"time\":";
  Open();
  auto* notice = Find<QLabel>("标签_说明");
  EXPECT_TRUE(notice->isVisible());
  const std::string text = notice->text().toStdString();
  EXPECT_NE(text.find(HistoryJson().string()), std::string::npos) << text;
  EXPECT_NE(text.find(".bad"), std::string::npos) << text;
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_TRUE(EnabledButtons().empty());
}

TEST_F(HistoryDialogTest, ControlsCarryTheirNamesAndAreReachedInOrder) {
  SaveThree();
  Open();
  EXPECT_EQ(dialog_->windowTitle(), Q("历史记录"));
  const std::pair<const char*, const char*> buttons[] = {
      {"按钮_播放", "播放"},         {"按钮_打开所在文件夹", "打开所在文件夹"},
      {"按钮_使用这些设置", "使用这些设置"}, {"按钮_删除记录", "删除记录"},
      {"按钮_删除文件", "删除文件"}, {"按钮_关闭", "关闭"},
  };
  for (const auto& [name, text] : buttons) {
    QPushButton* button = Button(name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), Q(text)) << name;
    // The accessible name equals the caption, so a screen reader reads the same word that is
    // shown.
    EXPECT_EQ(button->accessibleName(), Q(text)) << name;
  }
  EXPECT_EQ(Filter()->placeholderText(), Q("筛选"));
  EXPECT_EQ(Filter()->accessibleName(), Q("筛选"));
  EXPECT_EQ(List()->accessibleName(), Q("历史记录"));
  EXPECT_EQ(dialog_->focusWidget(), List()) << "the list has the focus first";

  // The expected Tab order. The walk below follows nextInFocusChain from the filter until it comes
  // back, keeping only these widgets, so other widgets in the chain do not matter.
  const std::vector<QWidget*> order{Filter(),
                                    List(),
                                    Button("按钮_播放"),
                                    Button("按钮_打开所在文件夹"),
                                    Button("按钮_使用这些设置"),
                                    Button("按钮_删除记录"),
                                    Button("按钮_删除文件"),
                                    Button("按钮_关闭")};
  std::vector<QWidget*> reached;
  QWidget* widget = Filter();
  do {
    if (std::find(order.begin(), order.end(), widget) != order.end()) reached.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != Filter());
  EXPECT_EQ(reached, order);
}

}  // namespace
}  // namespace shengxia::app
