// The main window on the offscreen platform: its controls, the parameter
// controls, start-up, the credential boxes and the cascading voice selection.

#include "app/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/numeric_box.h"
#include "app/qt_text.h"
#include "app/timed_message_box.h"
#include "platform/files/whole_file.h"
#include "platform/text/cp936_codec.h"
#include "test_support/file_inspection.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::app {
namespace {

namespace fs = std::filesystem;
using testing::IdentityOf;
using testing::NamesIn;

// The UTF-8 byte-order mark, put in front of file contents where a case needs it.
constexpr char kBom[] = "\xEF\xBB\xBF";
// The one message expected when info.json is read-only, however many edits follow.
constexpr char kReadOnlyNotice[] =
    "info.json 是只读文件，修改后的 appkey 和 token 只在本次运行中有效。";

// Gives "<missing>" when the file cannot be read, so a missing file compares like any other
// content.
std::string ReadFileAt(const fs::path& path) {
  const auto bytes = platform::ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

void WriteFileAt(const fs::path& path, const std::string& content) {
  // Binary mode, so \r\n and a BOM reach the file byte for byte.
  std::ofstream(path, std::ios::binary) << content;
}

class MainWindowTest : public ::testing::Test {
 protected:
  // temp_ is declared before credentials_, so it is constructed first and its path is ready for
  // info.json.
  MainWindowTest() : credentials_(temp_.path() / "info.json") {}

  void SetUp() override {
    // Timed message boxes are answered at once: the text is recorded and OK is clicked, so no test
    // waits on a box.
    SetTimedMessageHookForTesting([this](QMessageBox& box) {
      messages_.push_back(box.text().toStdString());
      box.button(QMessageBox::Ok)->click();
    });
  }
  // Clears the hook so it no longer refers to this fixture once the fixture is gone.
  void TearDown() override { SetTimedMessageHookForTesting({}); }

  MainWindow& Window() {
    // Built on first use, so a test can prepare state or files first; later calls return the same
    // window.
    if (!window_) window_ = std::make_unique<MainWindow>(state_, catalogue_, credentials_);
    return *window_;
  }
  template <typename Widget>
  Widget* Find(const char* name) {
    auto* widget = Window().findChild<Widget*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* BoxEdit(const char* name) {
    // A number box's line edit carries the box's name with _edit appended.
    return Find<QLineEdit>((std::string(name) + "_edit").c_str());
  }
  // Focus first, then one keystroke at a time, so each partial entry goes through the box's
  // checks.
  void TypeInto(const char* box, const char* keys) {
    QLineEdit* edit = BoxEdit(box);
    edit->setFocus();
    QTest::keyClicks(edit, QString::fromUtf8(keys));
  }
  void Select(const char* list, const char* text) {
    QListWidget* widget = Find<QListWidget>(list);
    const auto items = widget->findItems(QString::fromUtf8(text), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text;
    // Exactly one item must carry the text; making it current drives the window's selection
    // handlers.
    widget->setCurrentItem(items.front());
  }
  fs::path InfoJson() const { return temp_.path() / "info.json"; }
  std::string FileText() const { return ReadFileAt(InfoJson()); }

  testing::ScopedTempDir temp_;
  ProgramState state_;
  json::JsonDocument catalogue_;
  settings::CredentialsFile credentials_;
  std::unique_ptr<MainWindow> window_;
  std::vector<std::string> messages_;  // UTF-8
};

TEST_F(MainWindowTest, OpensWithTheDescribedControls) {
  MainWindow& window = Window();
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("声匣语音合成(青岚:墨川)"));
  EXPECT_EQ(window.size(), QSize(1078, 432));
  // Object names are the keys that every Find below looks up.
  EXPECT_EQ(window.objectName(), QString::fromUtf8("主窗口"));

  // Expected rectangles are relative to each control's parent, as QWidget::geometry is.
  struct Geometry {
    const char* name;
    QRect rect;
  } const geometry[] = {
      {"分组框1", {8, 16, 432, 400}},        {"编辑框_文本", {8, 16, 416, 376}},
      {"列表框_音频编码", {64, 24, 56, 44}}, {"列表框_场景", {40, 22, 80, 112}},
      {"列表框_发音", {40, 140, 232, 152}},  {"编辑框_appkey", {56, 20, 208, 24}},
      {"滑块条_音量", {46, 24, 184, 24}},    {"编辑框_语调", {232, 96, 48, 24}},
      {"按钮_生成", {200, 168, 72, 48}},     {"标签_播放器", {736, 351, 312, 65}},
  };
  for (const auto& g : geometry) {
    EXPECT_EQ(Find<QWidget>(g.name)->geometry(), g.rect) << g.name;
  }

  // Before start-up the scene list holds 6 items and there are no types; after RunStartUp the
  // start-up tests expect 5 scenes.
  EXPECT_EQ(Find<QListWidget>("列表框_音频编码")->currentItem()->text(), "WAV");
  EXPECT_EQ(Find<QListWidget>("列表框_音频采样率")->currentItem()->text(), "16000Hz");
  EXPECT_EQ(Find<QListWidget>("列表框_场景")->count(), 6);
  EXPECT_EQ(Find<QListWidget>("列表框_类型")->count(), 0);
  EXPECT_TRUE(Find<QPushButton>("按钮_测试")->isEnabled());
  EXPECT_EQ(Find<QPushButton>("按钮_生成")->text(), QString::fromUtf8("生 成"));
  // The speech-rate slider is offset by 500, so rate 0 sits at 500.
  EXPECT_EQ(Find<QSlider>("滑块条_语速")->value(), 500);
  EXPECT_EQ(BoxEdit("编辑框_音量")->text(), "50");
  EXPECT_EQ(state_.volume.load(), 50);
  EXPECT_EQ(state_.speech_rate.load(), 0);

  QLineEdit* appkey = Find<QLineEdit>("编辑框_appkey");
  // Credentials are masked with '*' as the password character.
  EXPECT_EQ(appkey->echoMode(), QLineEdit::Password);
  EXPECT_EQ(appkey->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, appkey),
            '*');
}

TEST_F(MainWindowTest, RejectsVolumeEntriesWithAMinusSign) {
  Window();
  BoxEdit("编辑框_音量")->clear();
  messages_.clear();
  // Typing "-" alone already brings a message, and "-5" brings a second. The box keeps the text,
  // while the state keeps the last value it accepted.
  TypeInto("编辑框_音量", "-5");
  EXPECT_EQ(messages_.front(), "输入错误值.音量范围 0 - 100 ");
  EXPECT_EQ(state_.volume.load(), 0) << "the cleared box was accepted as 0 before";
  EXPECT_EQ(BoxEdit("编辑框_音量")->text(), "-5");
  EXPECT_EQ(messages_.size(), 2u) << "-5 is rejected as well";

  BoxEdit("编辑框_音量")->clear();
  TypeInto("编辑框_音量", "0");
  EXPECT_EQ(state_.volume.load(), 0);
  EXPECT_EQ(Find<QSlider>("滑块条_音量")->value(), 1) << "the slider's range starts at 1";
}

TEST_F(MainWindowTest, AcceptsRatesUntilTheyLeaveTheirRange) {
  Window();
  BoxEdit("编辑框_语速")->clear();
  EXPECT_EQ(Find<QSlider>("滑块条_语速")->value(), 500) << "an empty box reads as 0";
  messages_.clear();
  // "6" and "60" are accepted. "600" leaves -500..500 and brings one message, so the state keeps
  // 60 and the slider shows 60 + 500 = 560.
  TypeInto("编辑框_语速", "600");
  EXPECT_EQ(state_.speech_rate.load(), 60);
  EXPECT_EQ(Find<QSlider>("滑块条_语速")->value(), 560);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_.front(), "输入错误值.语速范围 -500 - 500 ");

  // The pitch slider has the same offset: slider 0 gives pitch -500 in both the state and the box.
  Find<QSlider>("滑块条_语调")->setValue(0);
  EXPECT_EQ(state_.pitch_rate.load(), -500);
  EXPECT_EQ(BoxEdit("编辑框_语调")->text(), "-500");
}

TEST_F(MainWindowTest, SlidersStepByOneAndByFive) {
  Window();
  QSlider* volume = Find<QSlider>("滑块条_音量");
  volume->setFocus();
  // Right steps by one (50 to 51) and PageUp by five (51 to 56); each step updates the box without
  // a message.
  QTest::keyClick(volume, Qt::Key_Right);
  EXPECT_EQ(state_.volume.load(), 51);
  EXPECT_EQ(BoxEdit("编辑框_音量")->text(), "51");
  QTest::keyClick(volume, Qt::Key_PageUp);
  EXPECT_EQ(state_.volume.load(), 56);
  EXPECT_EQ(BoxEdit("编辑框_音量")->text(), "56");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowTest, SpinnersWrapAroundAndFeedTheHandlers) {
  Window().show();
  // setText feeds the handler just as typing does, so the state reads -3 at once.
  BoxEdit("编辑框_语速")->setText("-3");
  EXPECT_EQ(state_.speech_rate.load(), -3);
  // The test expects these exact results from the arrows: up from -3 gives 0, down from 0 gives
  // 100 (slider 600), and up from volume 100 gives 0, all without messages.
  QTest::mouseClick(Find<QWidget>("编辑框_语速_up"), Qt::LeftButton);
  EXPECT_EQ(BoxEdit("编辑框_语速")->text(), "0");
  EXPECT_EQ(state_.speech_rate.load(), 0);
  QTest::mouseClick(Find<QWidget>("编辑框_语速_down"), Qt::LeftButton);
  EXPECT_EQ(BoxEdit("编辑框_语速")->text(), "100");
  EXPECT_EQ(state_.speech_rate.load(), 100);
  EXPECT_EQ(Find<QSlider>("滑块条_语速")->value(), 600);

  BoxEdit("编辑框_音量")->setText("100");
  QTest::mouseClick(Find<QWidget>("编辑框_音量_up"), Qt::LeftButton);
  EXPECT_EQ(state_.volume.load(), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowTest, PcmDisablesTestPlay) {
  Window();
  // PCM turns 按钮_测试 off; another encoding turns it back on.
  Select("列表框_音频编码", "PCM");
  EXPECT_FALSE(Find<QPushButton>("按钮_测试")->isEnabled());
  Select("列表框_音频编码", "MP3");
  EXPECT_TRUE(Find<QPushButton>("按钮_测试")->isEnabled());
}

TEST_F(MainWindowTest, StartUpWithoutInfoJsonLeavesTheBoxesEmpty) {
  // Without info.json, start-up creates no file, lists five scenes with 通用场景 first, and leaves
  // none selected.
  Window().RunStartUp();
  EXPECT_EQ(Find<QLineEdit>("编辑框_appkey")->text(), "");
  EXPECT_EQ(FileText(), "<missing>");
  QListWidget* scenes = Find<QListWidget>("列表框_场景");
  ASSERT_EQ(scenes->count(), 5);
  EXPECT_EQ(scenes->item(0)->text(), QString::fromUtf8("通用场景"));
  EXPECT_TRUE(scenes->findItems(QString::fromUtf8("文学场景"), Qt::MatchExactly).isEmpty());
  EXPECT_TRUE(scenes->selectedItems().isEmpty());
  EXPECT_EQ(state_.selected_scene.get(), "");
}

TEST_F(MainWindowTest, StartUpRestoresTheCredentialsWithoutWriting) {
  // Start-up reads the spaced file without rewriting it; the first edit writes it compactly with
  // both keys.
  std::ofstream(InfoJson()) << "{ \"appkey\": \"k1\" }";
  Window().RunStartUp();
  EXPECT_EQ(Find<QLineEdit>("编辑框_appkey")->text(), "k1");
  EXPECT_EQ(state_.current_appkey.get(), "k1");
  EXPECT_EQ(FileText(), "{ \"appkey\": \"k1\" }");

  QTest::keyClicks(Find<QLineEdit>("编辑框_token"), "t");
  EXPECT_EQ(FileText(), R"({"appkey":"k1","token":"t"})");
  EXPECT_EQ(state_.current_token.get(), "t");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowTest, StartUpLeavesEveryFileAsItIs) {
  // Each case gives the content and mode, and the appkey and token expected in both the boxes and
  // the state after start-up.
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no info.json
    mode_t mode;
    const char* appkey;  // what the box and the state hold after start-up
    const char* token;
  } const cases[] = {
      {"a normal file", R"({"appkey":"k1","token":"t1"})", 0600, "k1", "t1"},
      {"a shared, pretty-printed file",
       "{\r\n\t\"appkey\": \"k1\",\r\n\t\"token\": \"t1\"\r\n}\r\n", 0644, "k1", "t1"},
      {"a number-valued appkey", R"({"appkey":12345})", 0600, "12345", ""},
      {"a UTF-8 file", kBom + std::string(R"({"appkey":"密钥","token":"令牌"})"), 0600, "密钥",
       "令牌"},
      {"a read-only file", R"({"appkey":"k1","token":"t1"})", 0400, "k1", "t1"},
      {"no file", std::nullopt, 0, "", ""},
  };
  for (const auto& c : cases) {
    const fs::path folder = temp_.path() / c.name;
    fs::create_directory(folder);
    const fs::path path = folder / "info.json";
    if (c.content) {
      WriteFileAt(path, *c.content);
      // The mode is set after writing, so a read-only file is created writable first.
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0) << c.name;
    }
    // Taken before start-up and compared after it, together with the bytes and the folder's names,
    // so neither a rewrite nor a leftover temporary file goes unnoticed.
    const auto before = IdentityOf(path);

    ProgramState state;
    json::JsonDocument catalogue;
    settings::CredentialsFile credentials(path);
    // Each case gets its own state, credentials and window, so cases share nothing.
    MainWindow window(state, catalogue, credentials);
    window.RunStartUp();

    const auto* appkey = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框_appkey"));
    const auto* token = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框_token"));
    ASSERT_TRUE(appkey && token);
    EXPECT_EQ(appkey->text(), QString::fromUtf8(c.appkey)) << c.name;
    EXPECT_EQ(token->text(), QString::fromUtf8(c.token)) << c.name;
    EXPECT_EQ(state.current_appkey.get(), Text(c.appkey)) << c.name;
    EXPECT_EQ(state.current_token.get(), Text(c.token)) << c.name;
    EXPECT_EQ(ReadFileAt(path), c.content.value_or("<missing>")) << c.name;
    EXPECT_EQ(IdentityOf(path), before) << c.name;
    EXPECT_EQ(NamesIn(folder),
              c.content ? std::set<std::string>{"info.json"} : std::set<std::string>{})
        << c.name;
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowTest, EditingTheTokenLeavesANumberValuedAppkeyAlone) {
  // A number-valued appkey is shown as text. Editing only the token keeps the appkey a number,
  // while editing the appkey writes it back as a string.
  WriteFileAt(InfoJson(), R"({"appkey":12345})");
  Window().RunStartUp();
  EXPECT_EQ(Find<QLineEdit>("编辑框_appkey")->text(), "12345");
  QTest::keyClicks(Find<QLineEdit>("编辑框_token"), "ab");
  EXPECT_EQ(FileText(), R"({"appkey":12345,"token":"ab"})");
  EXPECT_EQ(state_.current_appkey.get(), "12345");
  EXPECT_EQ(state_.current_token.get(), "ab");
  QTest::keyClicks(Find<QLineEdit>("编辑框_appkey"), "6");
  EXPECT_EQ(FileText(), R"({"appkey":"123456","token":"ab"})");
}

TEST_F(MainWindowTest, EditsGoThroughALinkToTheFileItNames) {
  struct Case {
    const char* name;
    bool absolute;
  } const cases[] = {{"relative", false}, {"absolute", true}};
  for (const auto& c : cases) {
    const fs::path root = temp_.path() / c.name;
    fs::create_directories(root / "program");
    fs::create_directories(root / "secrets");
    const fs::path link = root / "program" / "info.json";
    const fs::path real = root / "secrets" / "credentials.json";
    WriteFileAt(real, R"({"appkey":"k1","token":"t1"})");
    // A relative target must come back unchanged from read_symlink after the edit.
    const fs::path target = c.absolute ? real : fs::path("../secrets/credentials.json");
    fs::create_symlink(target, link);

    ProgramState state;
    json::JsonDocument catalogue;
    settings::CredentialsFile credentials(link);
    MainWindow window(state, catalogue, credentials);
    window.RunStartUp();
    auto* token = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框_token"));
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->text(), "t1") << c.name;
    // The edit is written to credentials.json through the link; the link itself stays, and neither
    // folder gains a file.
    QTest::keyClicks(token, "x");

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << c.name;
    EXPECT_EQ(fs::read_symlink(link), target) << c.name;
    EXPECT_EQ(ReadFileAt(real), R"({"appkey":"k1","token":"t1x"})") << c.name;
    EXPECT_EQ(NamesIn(root / "program"), std::set<std::string>{"info.json"}) << c.name;
    EXPECT_EQ(NamesIn(root / "secrets"), std::set<std::string>{"credentials.json"}) << c.name;
    EXPECT_EQ(state.current_token.get(), "t1x") << c.name;
  }
}

TEST_F(MainWindowTest, AReadOnlyFileIsKeptAndTheUserToldOnce) {
  const std::string content = R"({"appkey":"k1","token":"t1"})";
  // 0400 is read-only for the owner alone, 0444 for everyone.
  for (const mode_t mode : {0400, 0444}) {
    const fs::path folder = temp_.path() / std::to_string(mode);
    fs::create_directory(folder);
    const fs::path path = folder / "info.json";
    WriteFileAt(path, content);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const auto before = IdentityOf(path);

    ProgramState state;
    json::JsonDocument catalogue;
    settings::CredentialsFile credentials(path);
    MainWindow window(state, catalogue, credentials);
    window.RunStartUp();
    // Start-up's messages are dropped, so the count covers only the edits.
    messages_.clear();
    auto* appkey = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框_appkey"));
    auto* token = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框_token"));
    ASSERT_TRUE(appkey && token);
    // Three edits, one of them clearing the token, bring a single notice. The state and
    // ReadRequestInputs follow the edits, while the file and its identity stay as they were.
    QTest::keyClicks(appkey, "ab");
    QTest::keyClicks(token, "c");
    token->clear();

    ASSERT_EQ(messages_.size(), 1u) << mode;
    EXPECT_EQ(messages_.front(), kReadOnlyNotice) << mode;
    EXPECT_EQ(state.current_appkey.get(), "k1ab") << mode;
    EXPECT_EQ(state.current_token.get(), "") << mode;
    EXPECT_EQ(window.ReadRequestInputs().appkey, "k1ab") << mode;
    EXPECT_EQ(ReadFileAt(path), content) << mode;
    EXPECT_EQ(IdentityOf(path), before) << mode;
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"info.json"}) << mode;
  }
}

TEST_F(MainWindowTest, AnEditKeepsTheFilesEncoding) {
  // Each encoding survives an edit: a BOM stays, an emoji in another value is untouched, and a
  // code page 936 file is written back in code page 936.
  struct Case {
    const char* name;
    std::string content;
    std::string after;  // after "2" is typed at the end of the token box
  } const cases[] = {
      {"UTF-8", R"({"appkey":"密钥","token":"令牌"})", R"({"appkey":"密钥","token":"令牌2"})"},
      {"UTF-8 with a byte-order mark", kBom + std::string(R"({"appkey":"密钥","token":"令牌"})"),
       kBom + std::string(R"({"appkey":"密钥","token":"令牌2"})")},
      {"UTF-8 with an emoji", R"({"appkey":"k","token":"令牌","备注":"😀"})",
       R"({"appkey":"k","token":"令牌2","备注":"😀"})"},
      {"code page 936", platform::Utf8ToCp936(R"({"appkey":"密钥","token":"令牌"})"),
       platform::Utf8ToCp936(R"({"appkey":"密钥","token":"令牌2"})")},
  };
  for (const auto& c : cases) {
    const fs::path folder = temp_.path() / c.name;
    fs::create_directory(folder);
    const fs::path path = folder / "info.json";
    WriteFileAt(path, c.content);

    ProgramState state;
    json::JsonDocument catalogue;
    settings::CredentialsFile credentials(path);
    MainWindow window(state, catalogue, credentials);
    window.RunStartUp();
    // Start-up alone leaves every encoding's bytes unchanged.
    EXPECT_EQ(ReadFileAt(path), c.content) << c.name;
    auto* token = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框_token"));
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->text(), QString::fromUtf8("令牌")) << c.name;
    QTest::keyClicks(token, "2");
    EXPECT_EQ(ReadFileAt(path), c.after) << c.name;
    EXPECT_EQ(state.current_token.get(), Text("令牌2")) << c.name;
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowTest, StartUpLeavesAnUnparsableFileAlone) {
  // A truncated object: start-up fills no box and leaves the file as it is.
  std::ofstream(temp_.path() / "info.json") << "{\"appkey\":";
  Window().RunStartUp();
  EXPECT_EQ(Find<QLineEdit>("编辑框_appkey")->text(), "");
  EXPECT_EQ(FileText(), "{\"appkey\":");
}

TEST_F(MainWindowTest, AnUnreadableInfoJsonIsNamedOnceAndKeptAsideByTheFirstEdit) {
  struct Box {
    std::string title;
    std::string text;
    QMessageBox::Icon icon;
  };
  std::vector<Box> boxes;
  // A hook of this test's own, so the title and icon can be checked as well as the text.
  SetTimedMessageHookForTesting([&boxes](QMessageBox& box) {
    boxes.push_back({box.windowTitle().toStdString(), box.text().toStdString(), box.icon()});
    box.button(QMessageBox::Ok)->click();
  });
  const std::string broken = "{\r\n  \"appkey\": \"k1\",\r\n  \"token\": t1\r\n}\r\n";
  WriteFileAt(InfoJson(), broken);

  Window().RunStartUp();
  // The warning is posted to the event loop, so start-up finishes first and processEvents then
  // shows it.
  EXPECT_TRUE(boxes.empty()) << "start-up does not wait for the box";
  EXPECT_EQ(Find<QListWidget>("列表框_场景")->count(), 5) << "start-up went on";
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u) << "the event loop opens it";
  EXPECT_EQ(boxes.front().title, "设置文件");
  std::string sentence = "无法读取设置文件 ";
  sentence.append(InfoJson().string())
      .append("：第 3 行第 12 列不是有效的 JSON。文件保持原样；"
              "修改 appkey 或 token 时，它会先被另存为 info.json.bad。");
  EXPECT_EQ(boxes.front().text, sentence);
  EXPECT_EQ(boxes.front().icon, QMessageBox::Warning);
  EXPECT_EQ(Find<QLineEdit>("编辑框_appkey")->text(), "");
  EXPECT_EQ(Find<QLineEdit>("编辑框_token")->text(), "");
  EXPECT_EQ(FileText(), broken);

  // The first edit keeps the broken bytes as info.json.bad, then writes a new file holding the
  // keys in the order they were edited, token before appkey.
  QTest::keyClicks(Find<QLineEdit>("编辑框_token"), "t2");
  QTest::keyClicks(Find<QLineEdit>("编辑框_appkey"), "k");
  QCoreApplication::processEvents();
  EXPECT_EQ(ReadFileAt(temp_.path() / "info.json.bad"), broken) << "what the user wrote is kept";
  EXPECT_EQ(FileText(), R"({"token":"t2","appkey":"k"})");
  // Only these two names remain, so no temporary file is left behind.
  EXPECT_EQ(NamesIn(temp_.path()), (std::set<std::string>{"info.json", "info.json.bad"}));
  EXPECT_EQ(state_.current_token.get(), "t2");
  EXPECT_EQ(boxes.size(), 1u) << "edits do not repeat the notice";
  EXPECT_TRUE(messages_.empty());
}

// Start-up must not wait for a writer to a FIFO nor read /dev/zero until
// memory runs out (either would hang this test past its time-out), and
// typing a credential must not replace either with a file.
TEST_F(MainWindowTest, StartUpReadsOnlyARegularInfoJson) {
  struct Case {
    const char* name;
    bool fifo;  // else a link to /dev/zero
  } const cases[] = {{"a FIFO", true}, {"a link to the zero device", false}};
  for (const Case& c : cases) {
    const fs::path folder = temp_.path() / c.name;
    fs::create_directory(folder);
    const fs::path path = folder / "info.json";
    // mkfifo makes a named pipe with no writer; the other case links to /dev/zero, which never
    // ends.
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", path);
    }
    ProgramState state;
    json::JsonDocument catalogue;
    settings::CredentialsFile credentials(path);
    MainWindow window(state, catalogue, credentials);
    window.RunStartUp();
    auto* appkey = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框_appkey"));
    ASSERT_NE(appkey, nullptr);
    EXPECT_EQ(appkey->text(), "") << c.name;
    EXPECT_EQ(window.findChild<QListWidget*>(QString::fromUtf8("列表框_场景"))->count(), 5)
        << c.name << ": start-up went on";
    QTest::keyClicks(appkey, "k");
    EXPECT_EQ(state.current_appkey.get(), "k") << c.name;
    // Typing a credential updates the state but leaves the FIFO or the link in place.
    EXPECT_EQ(c.fifo ? fs::is_fifo(path) : fs::is_symlink(path), true) << c.name;
  }
}

TEST_F(MainWindowTest, SelectsSceneTypeAndVoice) {
  Window().RunStartUp();
  // Choosing a scene fills the types, and choosing a type fills the voices; each voice item's
  // UserRole holds a number, 3 for the fourth item here.
  Select("列表框_场景", "通用场景");
  QListWidget* types = Find<QListWidget>("列表框_类型");
  ASSERT_EQ(types->count(), 3);
  EXPECT_EQ(types->item(2)->text(), QString::fromUtf8("温柔女声"));
  Select("列表框_类型", "标准女声");
  QListWidget* voices = Find<QListWidget>("列表框_发音");
  ASSERT_EQ(voices->count(), 5);
  EXPECT_EQ(voices->item(3)->text(), QString::fromUtf8("宁儿:纯中文场景"));
  EXPECT_EQ(voices->item(3)->data(Qt::UserRole).toInt(), 3);
  Select("列表框_发音", "宁儿:纯中文场景");
  EXPECT_EQ(state_.selected_voice.get(), "Ninger");

  // A new scene keeps the old type and voice list; the old items are looked
  // up under the new scene.
  Select("列表框_类型", "温柔女声");
  // Switching to 客服场景 clears the voice but keeps the type 温柔女声. The same voice items then resolve
  // under the new scene: 若兮 gives Siyue, and 艾琪 gives an empty selection.
  Select("列表框_场景", "客服场景");
  EXPECT_EQ(state_.selected_voice.get(), "");
  EXPECT_EQ(state_.selected_type.get(), Text("温柔女声"));
  Select("列表框_发音", "若兮:中文及中英文混合场景");
  EXPECT_EQ(state_.selected_voice.get(), "Siyue");
  Select("列表框_发音", "艾琪:中文及中英文混合场景");
  EXPECT_EQ(state_.selected_voice.get(), "");
}

// Tab visits every control once, in reading order, from the text box and
// back to it; Tab in the text box moves on instead of typing a tab.
TEST_F(MainWindowTest, TabVisitsEveryControlInReadingOrder) {
  MainWindow& window = Window();
  window.RunStartUp();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* text = Find<QTextEdit>("编辑框_文本");
  text->setFocus();
  std::vector<std::string> visited;
  // 23 steps: the 22 controls, then the return to 编辑框_文本.
  for (int step = 0; step < 23; ++step) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // A number box's edit stands for its box.
    const QString name = focused->objectName().endsWith("_edit")
                             ? focused->parentWidget()->objectName()
                             : focused->objectName();
    visited.push_back(name.toStdString());
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{
                         "编辑框_文本", "列表框_音频编码", "列表框_音频采样率", "编辑框_appkey",
                         "编辑框_token", "列表框_场景", "列表框_类型", "列表框_发音", "滑块条_音量",
                         "编辑框_音量", "滑块条_语速", "编辑框_语速", "滑块条_语调", "编辑框_语调",
                         "编辑框_文件名", "按钮_测试", "按钮_生成", "复选框_字幕",
                         "下拉框_常用设置", "按钮_保存常用设置", "按钮_历史记录",
                         "按钮_角色与读音", "编辑框_文本"}));
  EXPECT_FALSE(text->toPlainText().contains('\t'));
}

TEST_F(MainWindowTest, ShortcutsReachTheButtonsThePlayerAndTheLabelledControls) {
  MainWindow& window = Window();
  window.RunStartUp();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int generated = 0;
  int tested = 0;
  int stopped = 0;
  QObject::connect(Find<QPushButton>("按钮_生成"), &QPushButton::clicked, [&] { ++generated; });
  QObject::connect(Find<QPushButton>("按钮_测试"), &QPushButton::clicked, [&] { ++tested; });
  // Escape is counted through the callback given to SetStopPlayback.
  window.SetStopPlayback([&] { ++stopped; });
  Find<QTextEdit>("编辑框_文本")->setFocus();
  // Ctrl+Return clicks 生成, F5 clicks 测试 and Escape stops playback, each sent while focus is in the
  // text box.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(generated, 1);
  EXPECT_EQ(tested, 1);
  EXPECT_EQ(stopped, 1);
  EXPECT_TRUE(Find<QPushButton>("按钮_生成")->toolTip().contains("Ctrl+Enter"));
  EXPECT_TRUE(Find<QPushButton>("按钮_测试")->toolTip().contains("F5"));

  struct Mnemonic {
    Qt::Key key;
    const char* focused;
  } const mnemonics[] = {{Qt::Key_B, "列表框_音频编码"}, {Qt::Key_F, "列表框_发音"},
                         {Qt::Key_S, "滑块条_语速"},     {Qt::Key_N, "编辑框_文件名"},
                         {Qt::Key_W, "编辑框_文本"}};
  // Each Alt mnemonic moves focus to its control from wherever the previous step left focus.
  for (const Mnemonic& m : mnemonics) {
    QTest::keyClick(QApplication::focusWidget(), m.key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), m.focused);
  }
}

// What a screen reader reads: every control that takes focus has a name,
// the voice lists speak the voice with its type, and the status bar's text
// is its name as it changes.
TEST_F(MainWindowTest, ScreenReadersFindANameForEveryControl) {
  MainWindow& window = Window();
  window.RunStartUp();
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    // Only enabled controls that Tab can reach are checked.
    if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled()) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr) << widget->objectName().toStdString();
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
        << widget->objectName().toStdString();
  }
  // The three voice lists are named by their captions.
  for (const auto& [list, name] : {std::pair{"列表框_场景", "场景"}, std::pair{"列表框_类型", "类型"},
                                   std::pair{"列表框_发音", "发音"}}) {
    EXPECT_EQ(Find<QListWidget>(list)->accessibleName().toStdString(), name);
  }
  EXPECT_FALSE(Find<QSlider>("滑块条_语速")->accessibleDescription().isEmpty());
  Select("列表框_场景", "通用场景");
  Select("列表框_类型", "标准女声");
  QListWidget* voices = Find<QListWidget>("列表框_发音");
  // A voice item's accessible text is the part before the colon, a Chinese comma, then the type;
  // for the item 宁儿:纯中文场景 under 标准女声 that gives 宁儿，标准女声.
  EXPECT_EQ(voices->item(0)->data(Qt::AccessibleTextRole).toString().toStdString(),
            voices->item(0)->text().section(':', 0, 0).toStdString() + "，标准女声");

  auto* status = Find<QStatusBar>("状态条1");
  // ShowStatus sets the status bar's accessible name to the same text.
  window.ShowStatus("正在合成…");
  EXPECT_EQ(status->accessibleName().toStdString(), "正在合成…");
}

// With a desktop font half as large again, the window keeps its
// arrangement at one and a half times the size, and every caption fits.
TEST_F(MainWindowTest, ALargerDesktopFontGrowsTheWindowAndCutsNoText) {
  const QFont usual = QApplication::font();
  QFont larger = usual;
  larger.setPointSizeF(usual.pointSizeF() * 1.5);
  // The larger font is in force only while the window is built and is restored at once; the window
  // keeps the size it took.
  QApplication::setFont(larger);
  MainWindow window(state_, catalogue_, credentials_);
  QApplication::setFont(usual);
  window.RunStartUp();

  // Every figure is the usual one times 1.5: 1078 x 432 becomes 1617 x 648, 生成 at (200, 168, 72,
  // 48) becomes (300, 252, 108, 72), and the voice list at (40, 140, 232, 152) becomes (60, 210,
  // 348, 228).
  EXPECT_EQ(window.size(), QSize(1617, 648));
  EXPECT_EQ(window.findChild<QWidget*>(QString::fromUtf8("按钮_生成"))->geometry(),
            QRect(300, 252, 108, 72));
  EXPECT_EQ(window.findChild<QWidget*>(QString::fromUtf8("列表框_发音"))->geometry(),
            QRect(60, 210, 348, 228));
  // A caption is cut when it needs more room than its control gives it: a
  // label its letters' ink, a button or a check box the whole text.
  const auto fits = [](const QWidget* widget, const QString& text, int room) {
    return widget->fontMetrics().horizontalAdvance(text) <= room;
  };
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty() || label->objectName() == "标签_播放器") continue;
    EXPECT_LT(label->fontMetrics().tightBoundingRect(label->text()).right(), label->width())
        << label->text().toStdString();
  }
  for (const QPushButton* button : window.findChildren<QPushButton*>()) {
    // Four pixels of a button's width are not counted as room for its text.
    EXPECT_TRUE(fits(button, button->text(), button->width() - 4)) << button->text().toStdString();
  }
  const auto* subtitles = window.findChild<QCheckBox*>(QString::fromUtf8("复选框_字幕"));
  // For the check box, 24 pixels of its width are not counted as room.
  EXPECT_TRUE(fits(subtitles, subtitles->text(), subtitles->width() - 24));
  // The text box's font is set in pixels and stays at 24 under the larger desktop font.
  EXPECT_EQ(window.findChild<QTextEdit*>(QString::fromUtf8("编辑框_文本"))->font().pixelSize(), 24);
}

}  // namespace
}  // namespace shengxia::app
