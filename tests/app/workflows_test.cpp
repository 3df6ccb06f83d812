// The generate and test-play runs against a loopback service, with the
// message boxes answered through the test hooks.

#include "app/workflows.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/timed_message_box.h"
#include "app/window_notices.h"
#include "platform/files/whole_file.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/silent_listener.h"

namespace shengxia::app {
namespace {

struct Message {
  std::string text;   // UTF-8
  std::string title;  // UTF-8
  friend bool operator==(const Message&, const Message&) = default;
};

std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << message.title << ": " << message.text;
}

class WorkflowsTest : public ::testing::Test {
 protected:
  WorkflowsTest() : credentials_(temp_.path() / "info.json") {}

  void SetUp() override {
    // Test-play files go to the temporary directory, which is this test's.
    const char* previous = std::getenv("TMPDIR");
    saved_tmpdir_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
    server_.server().Get("/stream/v1/tts", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
      {
        const std::lock_guard lock(mutex_);
        queries_.push_back(request.target);
      }
      const std::string voice = request.get_param_value("voice");
      if (voice == "Error") {
        response.status = 400;
        response.set_content("{\"message\":\"发音人错误\"}", "application/json; charset=utf-8");
      } else if (voice == "Charset") {
        response.set_content("not quite", "audio/mpeg; charset=utf-8");
      } else if (voice == "Upper") {
        response.set_content("not quite", "Audio/MPEG");
      } else if (voice == "Empty") {
        response.set_content("", "audio/mpeg");
      } else {
        response.set_content("RIFF" + voice, "audio/mpeg");
      }
    });
    ASSERT_TRUE(server_.Start());
    const auto record = [this](QMessageBox& box) {
      {
        const std::lock_guard lock(mutex_);
        messages_.push_back({box.text().toStdString(), box.windowTitle().toStdString()});
      }
      box.button(QMessageBox::Ok)->click();
    };
    SetStandardMessageHookForTesting(record);
    SetTimedMessageHookForTesting(record);
    window_ = std::make_unique<MainWindow>(state_, catalogue_, credentials_);
    window_->RunStartUp();
  }

  void TearDown() override {
    SetStandardMessageHookForTesting({});
    SetTimedMessageHookForTesting({});
    saved_tmpdir_ ? ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1) : ::unsetenv("TMPDIR");
  }

  Workflows MakeWorkflows(const std::string& gateway) {
    return Workflows(*window_, state_, temp_.path(), gateway);
  }

  void Select(const char* scene, const char* type, const char* voice) {
    state_.selected_scene.set(Text(scene));
    state_.selected_type.set(Text(type));
    state_.selected_voice.set(voice);
  }

  // Runs `run` on a worker while this (the window) thread keeps serving
  // events, as the program's event loop would.
  template <typename Run>
  void OnWorker(Run run) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      run();
      done = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < give_up) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
  }

  std::vector<Message> Messages() {
    const std::lock_guard lock(mutex_);
    return messages_;
  }

  testing::ScopedTempDir temp_;
  testing::LoopbackServer server_;
  ProgramState state_;
  json::JsonDocument catalogue_;
  settings::CredentialsFile credentials_;
  std::unique_ptr<MainWindow> window_;
  std::mutex mutex_;
  std::vector<Message> messages_;
  std::vector<std::string> queries_;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(WorkflowsTest, ReportsTheFirstMissingSelection) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  struct Case {
    const char* scene;
    const char* type;
    const char* voice;
    const char* message;
  } const cases[] = {
      {"", "", "", "场景未选择.请先选择"},
      {"", "类型", "Xiaoyun", "场景未选择.请先选择"},
      {"场景", "", "Xiaoyun", "类型未选择.请先选择"},
      {"场景", "类型", "", "发音未选择.请先选择"},
  };
  for (const auto& c : cases) {
    Select(c.scene, c.type, c.voice);
    OnWorker([&] { workflows.Generate(); });
  }
  const std::vector<Message> expected = {{cases[0].message, "提示"}, {cases[1].message, "提示"},
                                         {cases[2].message, "提示"}, {cases[3].message, "提示"}};
  EXPECT_EQ(Messages(), expected);
  EXPECT_TRUE(queries_.empty()) << "nothing is sent";
}

TEST_F(WorkflowsTest, SavesTheAudioUnderTheTypedName) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  Select("通用场景", "标准女声", "Xiaoyun");
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("abc");
  OnWorker([&] { workflows.Generate(); });
  EXPECT_EQ(Messages(), std::vector<Message>({{"生成成功.已保存到 wav 目录下abc.wav文件", "成功"}}));
  const auto saved = platform::ReadWholeFile(temp_.path() / "wav" / "abc.wav");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(std::string(saved->begin(), saved->end()), "RIFFXiaoyun");
  ASSERT_EQ(queries_.size(), 1u);
  EXPECT_NE(queries_[0].find("&format=wav&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0"
                             "&pitch_rate=0"),
            std::string::npos)
      << queries_[0];
}

TEST_F(WorkflowsTest, ShowsEverythingButExactAudioAsAnError) {
  struct Case {
    const char* voice;
    Message message;
  } const cases[] = {
      {"Error", {"{\"message\":\"发音人错误\"}", "生成错误"}},
      {"Charset", {"not quite", "生成错误"}},
      {"Upper", {"not quite", "生成错误"}},
  };
  Workflows workflows = MakeWorkflows(server_.Url(""));
  for (const auto& c : cases) {
    Select("场景", "类型", c.voice);
    OnWorker([&] { workflows.Generate(); });
    EXPECT_EQ(Messages().back(), c.message) << c.voice;
  }
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "wav"));
}

TEST_F(WorkflowsTest, AnEmptyAudioBodyGivesAnEmptyFile) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  Select("场景", "类型", "Empty");
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("empty");
  OnWorker([&] { workflows.Generate(); });
  EXPECT_EQ(Messages().back().title, "成功");
  EXPECT_EQ(platform::ReadWholeFile(temp_.path() / "wav" / "empty.wav"), platform::Bytes{});
}

TEST_F(WorkflowsTest, ARefusedConnectionShowsAnEmptyError) {
  const int port = testing::UnusedLoopbackPort();
  Workflows workflows = MakeWorkflows("http://127.0.0.1:" + std::to_string(port));
  Select("场景", "类型", "Xiaoyun");
  OnWorker([&] { workflows.Generate(); });
  EXPECT_EQ(Messages(), std::vector<Message>({{"", "生成错误"}}));
}

TEST_F(WorkflowsTest, AFolderThatIsAPlainFileGivesAWriteFailure) {
  std::ofstream(temp_.path() / "wav") << "in the way";
  Workflows workflows = MakeWorkflows(server_.Url(""));
  Select("场景", "类型", "Xiaoyun");
  OnWorker([&] { workflows.Generate(); });
  EXPECT_EQ(Messages(), std::vector<Message>({{"写入文件失败", "错误"}}));
}

TEST_F(WorkflowsTest, TestPlayHandsTheLatestPathToThePlayerOnce) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  window_->SetWorkflows(&workflows);
  std::vector<std::string> played;
  window_->SetPlayer([&played](const std::string& path) { played.push_back(path); });
  Select("场景", "类型", "First");
  OnWorker([&] { workflows.TestPlay(); });
  Select("场景", "类型", "Second");
  window_->findChild<QPushButton*>(QString::fromUtf8("按钮_测试"))->click();
  auto* timer = window_->findChild<QTimer*>(QString::fromUtf8("时钟_测试"));
  EXPECT_TRUE(timer->isActive());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (played.empty() && std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  while (Workflows::RunningWorkers() > 0 && std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(played.size(), 1u);
  EXPECT_FALSE(timer->isActive()) << "the tick that played stops the timer";
  EXPECT_EQ(state_.pending_play_path.get(), "");
  const auto audio = platform::ReadWholeFile(played[0]);
  ASSERT_TRUE(audio.has_value());
  EXPECT_EQ(std::string(audio->begin(), audio->end()).substr(0, 4), "RIFF");
  EXPECT_EQ(std::filesystem::path(played[0]).parent_path(), temp_.path());
}

TEST_F(WorkflowsTest, AFailedTestRunLeavesTheTimerRunning) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  window_->SetWorkflows(&workflows);
  Select("场景", "类型", "Error");
  window_->findChild<QPushButton*>(QString::fromUtf8("按钮_测试"))->click();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((Messages().empty() || Workflows::RunningWorkers() > 0) &&
         std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(Messages().back().title, "生成错误");
  EXPECT_TRUE(window_->findChild<QTimer*>(QString::fromUtf8("时钟_测试"))->isActive());
}

}  // namespace
}  // namespace shengxia::app
