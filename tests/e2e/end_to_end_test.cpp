// The whole job against the real local gateway: the program is assembled as
// its entry assembles it, driven through its widgets with mouse clicks and
// key presses (offscreen), and the files it saves are checked as audio.

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "app/timed_message_box.h"
#include "app/window_notices.h"
#include "app/workflows.h"
#include "audio_inspection.h"
#include "platform/files/whole_file.h"
#include "player/player_value.h"
#include "test_support/child_process.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/silent_listener.h"

namespace shengxia::app {
namespace {

using namespace std::chrono_literals;

// The suite's gateway is started insisting on this token, and StartProgram writes it into
// info.json unless a test passes another; that is how AWrongTokenShowsTheGatewaysMessage gets a
// refusal.
constexpr char kToken[] = "e2e-token";
// The event id the play-state handler is registered for; the handler records the first argument of
// each such event as an int32.
constexpr std::int32_t kPlayStateChange = 5101;
// The recorded state the test-play loop waits for.
constexpr std::int32_t kPlaying = 3;
// The same sentence for the Chinese and the English voices; either takes
// a second and a half at the very least to say, and no more than ten.
constexpr char kChineseText[] = "今天天气很好，我们一起去公园散步吧";
constexpr char kEnglishText[] = "The weather is lovely today, let us take a walk in the park.";

// One answered message box, as the hook set in SetUp records it; WaitForMessage hands them out in
// the order they were recorded.
struct Message {
  std::string title;  // UTF-8
  std::string text;   // UTF-8
};

// One gateway for the whole suite, on a free port, insisting on kToken.
class Gateway {
 public:
  // A function-local static, so the gateway process starts on the first call only and serves every
  // test in this binary until static destruction.
  static Gateway& Get() {
    static Gateway gateway;
    return gateway;
  }
  const std::string& address() const { return address_; }
  testing::ChildProcess& process() { return process_; }

 private:
  // Port 0 lets the system choose a free port; the real address is learnt from the child's
  // "listening on " line.
  Gateway() : process_({SHENGXIA_GATEWAY_PROGRAM, "--listen", "127.0.0.1:0", "--token", kToken}) {
    const std::optional<std::string> line = process_.WaitForLine("listening on ", 30s);
    if (line) address_ = line->substr(line->find("http://"));
  }

  testing::ChildProcess process_;
  std::string address_;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Gateway::Get().address().empty()) << "the gateway did not start:\n"
                                                   << Gateway::Get().process().Output();
    // TMPDIR is pointed at the test's own directory, so temporary files land where the closing
    // test can look for them; TearDown restores the previous value or unsets it.
    const char* previous = std::getenv("TMPDIR");
    saved_tmpdir_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
    // Records the box under mutex_ and then clicks Ok, so the box is answered without a person and
    // the program carries on.
    const auto record = [this](QMessageBox& box) {
      {
        const std::lock_guard lock(mutex_);
        messages_.push_back({box.windowTitle().toStdString(), box.text().toStdString()});
      }
      box.button(QMessageBox::Ok)->click();
    };
    // Standard and timed boxes go to the same record, so WaitForMessage sees either kind.
    SetStandardMessageHookForTesting(record);
    SetTimedMessageHookForTesting(record);
  }

  void TearDown() override {
    // Serves events for at most 20 s while runs are under way, so the program is not destroyed in
    // the middle of one; it is reset before the hooks are cleared, so any box shown on the way
    // down is still answered.
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (program_ && program_->workflows().RunsUnderWay() > 0 &&
           std::chrono::steady_clock::now() < give_up) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    program_.reset();
    SetStandardMessageHookForTesting({});
    SetTimedMessageHookForTesting({});
    saved_tmpdir_ ? ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1) : ::unsetenv("TMPDIR");
  }

  // Starts the program with an info.json naming `token` and the gateway, or
  // `service` instead.
  void StartProgram(const std::string& token, std::optional<std::string> service = {}) {
    std::ofstream(temp_.path() / "info.json")
        << R"({"appkey":"e2e-appkey","token":")" << token << R"(","gateway":")"
        << service.value_or(Gateway::Get().address()) << R"("})";
    program_ = std::make_unique<Program>(temp_.path() / "info.json", temp_.path());
    program_->window().show();
    // Clicks are only sent once the window is exposed, so they land on laid-out widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&program_->window()));
  }

  template <typename Widget>
  Widget* Find(const char* name) {
    // Widgets are found by object name; a missing one is recorded as a failure and null is
    // returned, which each caller then asserts against.
    auto* widget = program_->window().findChild<Widget*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Clicks the item of list `list` whose text starts with `text`.
  void ClickItem(const char* list, const std::string& text) {
    QListWidget* widget = Find<QListWidget>(list);
    ASSERT_NE(widget, nullptr);
    for (int row = 0; row < widget->count(); ++row) {
      QListWidgetItem* item = widget->item(row);
      // A prefix match, so "小云" finds an item whose text goes on after the name; the first
      // matching row wins.
      if (!item->text().startsWith(QString::fromStdString(text))) continue;
      // Scrolling first keeps visualItemRect inside the viewport, so the click hits the item; the
      // assertion then checks the click selected it.
      widget->scrollToItem(item);
      QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                        widget->visualItemRect(item).center());
      ASSERT_EQ(widget->currentItem(), item) << text;
      return;
    }
    FAIL() << "no item " << text << " in " << list;
  }

  // ASCII as key presses; Chinese as an input method delivers it, one
  // committed string.
  void TypeInto(QWidget* widget, const std::string& text) {
    widget->setFocus();
    const QString typed = QString::fromStdString(text);
    // Text made only of characters below 0x80 is sent as key clicks. Anything else, such as
    // kChineseText, arrives whole as one QInputMethodEvent commit string.
    if (std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 0x80; })) {
      QTest::keyClicks(widget, typed);
      return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(typed);
    QApplication::sendEvent(widget, &commit);
  }

  void Click(const char* button) {
    auto* widget = Find<QPushButton>(button);
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
  }

  // Serves events until a message box has been answered.
  std::optional<Message> WaitForMessage() {
    // Events are served in 10 ms slices for up to 60 s; the box hooks run inside this processing.
    // The earliest recorded message is removed and returned, or nullopt on timeout.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < give_up) {
      {
        const std::lock_guard lock(mutex_);
        if (!messages_.empty()) {
          Message message = messages_.front();
          messages_.erase(messages_.begin());
          return message;
        }
      }
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return std::nullopt;
  }

  testing::ScopedTempDir temp_;
  std::unique_ptr<Program> program_;
  std::mutex mutex_;
  std::vector<Message> messages_;
  std::optional<std::string> saved_tmpdir_;
};

struct JobCase {
  const char* scene;
  const char* type;
  const char* voice;   // start of the voice item's text
  const char* format;  // as listed
  const char* rate;    // as listed
  const char* text;
};

TEST_F(EndToEndTest, GeneratesAndPlaysForEachSceneFormatAndRate) {
  // Six jobs: each format appears once at 16000 Hz and once at 8000 Hz, and every scene appears at
  // least once.
  const JobCase cases[] = {
      {"通用场景", "标准女声", "小云", "WAV", "16000Hz", kChineseText},
      {"客服场景", "甜美女声", "艾美", "MP3", "16000Hz", kChineseText},
      {"童声场景", "儿童音", "思彤", "PCM", "16000Hz", kChineseText},
      {"英文场景", "美音女声", "Abby", "WAV", "8000Hz", kEnglishText},
      {"方言场景", "粤语女声", "姗姗", "MP3", "8000Hz", kChineseText},
      {"通用场景", "标准男声", "小刚", "PCM", "8000Hz", kChineseText},
  };
  StartProgram(kToken);
  std::vector<std::int32_t> play_states;
  // Registered before the first job, so state changes from every test play are caught.
  ASSERT_TRUE(program_->player().host().SetEventHandler(
      kPlayStateChange,
      [&play_states](std::int32_t, std::vector<player::PlayerValue>& arguments) {
        play_states.push_back(std::get<std::int32_t>(arguments.at(0)));
        return player::PlayerValue();
      },
      0));
  QTextEdit* text = Find<QTextEdit>("编辑框_文本");
  int job = 0;
  for (const JobCase& c : cases) {
    SCOPED_TRACE(std::string(c.voice) + " " + c.format + " " + c.rate);
    // The widgets keep the previous job's values, so the text and file name are cleared before
    // typing.
    text->clear();
    TypeInto(text, c.text);
    ClickItem("列表框_场景", c.scene);
    ClickItem("列表框_类型", c.type);
    ClickItem("列表框_发音", c.voice);
    ClickItem("列表框_音频编码", c.format);
    ClickItem("列表框_音频采样率", c.rate);
    // job1 to job6, distinct names, so no job's file replaces an earlier one.
    const std::string name = "job" + std::to_string(++job);
    QLineEdit* file_name = Find<QLineEdit>("编辑框_文件名");
    file_name->clear();
    TypeInto(file_name, name);

    Click("按钮_生成");
    const std::optional<Message> message = WaitForMessage();
    ASSERT_TRUE(message);
    ASSERT_EQ(message->title, "成功") << message->text;

    std::string extension = QString::fromUtf8(c.format).toLower().toStdString();
    // The format names both the folder and the extension: for "MP3" and job2 the path is
    // <temp>/mp3/job2.mp3.
    const std::filesystem::path saved = temp_.path() / extension / (name + "." + extension);
    const auto bytes = platform::ReadWholeFile(saved);
    ASSERT_TRUE(bytes) << saved;
    const std::string audio(bytes->begin(), bytes->end());
    // atoi stops at the first non-digit, so "16000Hz" gives 16000.
    const int rate = std::atoi(c.rate);
    const std::optional<AudioFacts> facts = Inspect(audio, extension, rate);
    ASSERT_TRUE(facts) << "not a valid " << extension << " file";
    EXPECT_EQ(facts->sample_rate, rate);
    // Bounds taken from the stated least and greatest speaking time of the sentences.
    EXPECT_GT(facts->seconds, 1.5);
    EXPECT_LT(facts->seconds, 10.0);

    if (extension == "pcm") continue;  // test play is off for PCM
    // Cleared so that only states from this job's test play count.
    play_states.clear();
    Click("按钮_测试");
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::find(play_states.begin(), play_states.end(), kPlaying) == play_states.end() &&
           std::chrono::steady_clock::now() < give_up) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_NE(std::find(play_states.begin(), play_states.end(), kPlaying), play_states.end())
        << "the test play did not reach the playing state";
    std::lock_guard lock(mutex_);
    // The test play must not have produced any message box.
    EXPECT_TRUE(messages_.empty()) << messages_.front().title << ": " << messages_.front().text;
  }
}

TEST_F(EndToEndTest, AWrongTokenShowsTheGatewaysMessage) {
  StartProgram("not-the-token");
  TypeInto(Find<QTextEdit>("编辑框_文本"), "你好");
  ClickItem("列表框_场景", "通用场景");
  ClickItem("列表框_类型", "标准女声");
  ClickItem("列表框_发音", "小云");
  Click("按钮_生成");
  const std::optional<Message> message = WaitForMessage();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->title, "生成错误");
  EXPECT_NE(message->text.find("token 无效或已过期"), std::string::npos) << message->text;
  // The refused run must leave no wav folder behind.
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "wav"));
}

// Closing the window while runs wait for their answers ends them: the
// program is down within two seconds, no box appears, and no file is left
// behind, temporary or final.
TEST_F(EndToEndTest, ClosingTheWindowDuringRunsEndsThemAndLeavesNothing) {
  // Points the program at a listener that is never answered, so both runs stay waiting for an
  // answer.
  testing::SilentListener silent;
  ASSERT_TRUE(silent.listening());
  StartProgram(kToken, "http://127.0.0.1:" + std::to_string(silent.port()));
  TypeInto(Find<QTextEdit>("编辑框_文本"), kChineseText);
  ClickItem("列表框_场景", "通用场景");
  ClickItem("列表框_类型", "标准女声");
  ClickItem("列表框_发音", "小云");
  TypeInto(Find<QLineEdit>("编辑框_文件名"), "never");
  Click("按钮_生成");
  Click("按钮_测试");
  // Both clicks start their runs at once, so two are under way before any event is served.
  ASSERT_EQ(program_->workflows().RunsUnderWay(), 2u);
  QTest::qWait(500);  // both requests are sent and wait for an answer
  ASSERT_EQ(program_->workflows().RunsUnderWay(), 2u);

  const auto closing = std::chrono::steady_clock::now();
  program_->window().close();
  program_.reset();  // what the program's entry does once the window has closed
  // The two-second limit covers both the close and the destruction of the program.
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);

  // One more round of events, so a box queued by an ending run would be recorded before the check.
  QApplication::processEvents(QEventLoop::AllEvents, 100);
  {
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(messages_.empty()) << messages_.front().title << ": " << messages_.front().text;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path())) {
    // Folders are skipped, so empty ones may remain; every file other than info.json counts as
    // left behind.
    if (entry.is_directory()) continue;
    EXPECT_EQ(entry.path(), temp_.path() / "info.json") << "left behind";
  }
}

TEST(GatewayProcessTest, EndsCleanlyOnSigterm) {
  // A separate gateway with no token argument, started only for this test.
  testing::ChildProcess gateway({SHENGXIA_GATEWAY_PROGRAM, "--listen", "127.0.0.1:0"});
  ASSERT_TRUE(gateway.WaitForLine("listening on ", 30s)) << gateway.Output();
  const std::optional<int> status = gateway.StopWith(SIGTERM, 10s);
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // Besides exiting with 0 within 10 s, the gateway must have written "stopped" to its output.
  EXPECT_NE(gateway.Output().find("stopped"), std::string::npos) << gateway.Output();
}

}  // namespace
}  // namespace shengxia::app
