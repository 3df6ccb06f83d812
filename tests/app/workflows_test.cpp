// The generate and test-play runs against a loopback service, with the
// message boxes answered through the test hooks.

#include "app/workflows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sstream>
#include <cstdlib>
#include <optional>
#include <regex>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/timed_message_box.h"
#include "app/window_notices.h"
#include "platform/files/whole_file.h"
#include "settings/history_file.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/request_url.h"
#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_environment.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/self_signed_certificate.h"
#include "test_support/silent_listener.h"

namespace shengxia::app {
namespace {

// A message box as the hooks saw it, compared by text and title so that a test can state the exact
// boxes a run shows, in order.
struct Message {
  std::string text;   // UTF-8
  std::string title;  // UTF-8
  friend bool operator==(const Message&, const Message&) = default;
};

// Lets gtest print a Message in failed comparisons as "title: text".
std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << message.title << ": " << message.text;
}

// Caps the size of the files this process writes, as a full disk would,
// for root too; a write past the cap fails instead of ending the process
// with SIGXFSZ. Everything is put back on destruction.
class ScopedFileSizeLimit {
 public:
  // SIGXFSZ is ignored first, so a write past the cap returns an error instead of ending the
  // process. If getrlimit fails, the limit is left alone and applied() stays false.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    rlimit limited = saved_;
    // Only the soft limit is lowered, and it cannot exceed the hard limit, so the request is
    // clamped to rlim_max; 20000 stays 20000 under an unlimited hard limit.
    limited.rlim_cur = std::min<rlim_t>(bytes, saved_.rlim_max);
    applied_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  // Not copyable: each copy would restore the saved limit and handler again on destruction.
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  ~ScopedFileSizeLimit() {
    // The limit is restored only if it was set here, but the handler is restored in every case,
    // since the constructor always replaced it.
    if (applied_) ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }

  // Tests assert this; otherwise a test expecting a write failure would pass or fail on the
  // machine's own limits.
  bool applied() const { return applied_; }

 private:
  rlimit saved_{};
  bool applied_ = false;
  void (*previous_handler_)(int) = SIG_DFL;
};

class WorkflowsTest : public ::testing::Test {
 protected:
  // credentials_ names info.json inside temp_, which is declared earlier in the class and so is
  // constructed first.
  WorkflowsTest() : credentials_(temp_.path() / "info.json") {}

  void SetUp() override {
    // Test-play files go to the temporary directory, which is this test's.
    const char* previous = std::getenv("TMPDIR");
    // Saved so that TearDown can restore TMPDIR, or unset it when getenv returned null.
    saved_tmpdir_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
    // One handler serves every request, and the voice parameter picks the answer, so each test
    // chooses a behaviour through the voice it selects. Each target is recorded under mutex_
    // because the server's threads run this handler.
    server_.server().Get("/stream/v1/tts", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
      {
        const std::lock_guard lock(mutex_);
        queries_.push_back(request.target);
      }
      const std::string voice = request.get_param_value("voice");
      // A 400 with a JSON body, which the run is expected to show exactly as it came.
      if (voice == "Error") {
        response.status = 400;
        response.set_content("{\"message\":\"发音人错误\"}", "application/json; charset=utf-8");
      } else if (voice == "Charset") {
        // Charset and Upper check that a content type with parameters, or in another case, still
        // counts as audio/mpeg.
        response.set_content(AudioAnswer(request, "not quite"), "audio/mpeg; charset=utf-8");
      } else if (voice == "Upper") {
        response.set_content(AudioAnswer(request, "not quite"), "Audio/MPEG");
      } else if (voice == "Empty") {
        // An empty body under an audio type must still be refused as not being audio.
        response.set_content("", "audio/mpeg");
      } else if (voice == "Unavailable") {
        // Busy for good; asked again at once, so that the tries take no time.
        response.status = 503;
        // Retry-After 0 lets the client retry at once, so the five tries the box reports take no
        // noticeable time.
        response.set_header("Retry-After", "0");
      } else if (voice == "Binary") {
        response.status = 500;
        // Ten bytes of binary data typed image/png, for an error body that cannot be shown as
        // text.
        response.set_content(std::string("\x89PNG\r\n\x1A\n\0\0", 10), "image/png");
      } else if (voice == "Huge") {
        response.status = 502;
        // An 8 MiB page behind a 502, to check that the error box cuts it short and the window
        // stays responsive.
        response.set_content(HugeErrorPage(), "text/html");
      } else if (voice == "Unbroken") {
        response.status = 500;
        response.set_content(std::string(10000, 'x'), "text/plain");
      } else if (voice == "Cut") {
        // Promises 1000 bytes but sends four and then drops the connection, so the client sees a
        // transfer cut off midway.
        response.set_content_provider(
            1000, "audio/mpeg", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              // Returning false from the provider ends the response with the promised length
              // unmet.
              if (offset > 0) return false;  // drops the connection
              sink.write("RIFF", 4);
              return true;
            });
      } else if (voice == "Wav" || voice == "WavFailThird") {
        const std::string text = request.get_param_value("text");
        // With two sentences a piece, the fifth sentence falls in the third piece, so WavFailThird
        // fails exactly piece 3 of a ten-sentence text.
        if (voice == "WavFailThird" && text.find("第05句") != std::string::npos) {
          response.status = 400;
          response.set_content(R"({"status":40000002,"message":"这一段不行"})",
                               "application/json; charset=utf-8");
          return;
        }
        // The pieces before the failing one come back late, after it.
        if (voice == "WavFailThird") std::this_thread::sleep_for(std::chrono::milliseconds(800));
        // Served as audio/mpeg like the other audio answers, though the body is a WAV built from
        // the text.
        response.set_content(SpeechLikeWav(text), "audio/mpeg");
      } else if (voice == "Loop") {
        // Redirects to its own target, so the client keeps following it until its redirect limit;
        // the expected box says more than 10.
        response.set_redirect(request.target);
      } else {
        // Any other voice gets audio carrying the voice name itself, so a saved file shows which
        // voice was asked for.
        response.set_content(AudioAnswer(request, voice), "audio/mpeg");
      }
    });
    // Every case needs the loopback server, so setup stops here if it cannot listen.
    ASSERT_TRUE(server_.Start());
    // Records each box under mutex_ and answers OK, so the run goes on without a user.
    const auto record = [this](QMessageBox& box) {
      {
        const std::lock_guard lock(mutex_);
        messages_.push_back({box.text().toStdString(), box.windowTitle().toStdString()});
      }
      box.button(QMessageBox::Ok)->click();
    };
    // Both hooks share the recorder, so Messages() lists standard and timed boxes in the order
    // they appeared.
    SetStandardMessageHookForTesting(record);
    SetTimedMessageHookForTesting(record);
    // Built after the hooks are set, so any box shown during RunStartUp is recorded and answered
    // as well.
    window_ = std::make_unique<MainWindow>(state_, catalogue_, credentials_);
    window_->RunStartUp();
  }

  void TearDown() override {
    SetStandardMessageHookForTesting({});
    SetTimedMessageHookForTesting({});
    // Puts back TMPDIR as it was before SetUp, or removes it if it was unset.
    saved_tmpdir_ ? ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1) : ::unsetenv("TMPDIR");
  }

  Workflows MakeWorkflows(const std::string& gateway,
                          std::optional<std::chrono::milliseconds> time_limit = {}) {
    synthesis::ServiceConnection connection;
    connection.gateway = gateway;
    connection.time_limit = time_limit;
    // A fresh Workflows for each call, with temp_ as the run directory so that wav/ and other
    // outputs land in the test's own directory; an empty time_limit keeps the connection's
    // default.
    return Workflows(*window_, state_, temp_.path(), connection);
  }

  // Like MakeWorkflows, with another piece limit and, when given, another
  // run directory.
  Workflows MakeWorkflowsCuttingAt(std::size_t piece_limit,
                                   std::filesystem::path run_directory = {}) {
    synthesis::ServiceConnection connection;
    connection.gateway = server_.Url("");
    connection.piece_limit = piece_limit;
    // An empty run_directory means the test's own temporary directory.
    return Workflows(*window_, state_, run_directory.empty() ? temp_.path() : run_directory,
                     connection);
  }

  // Audio of the format and rate `request` asks for, carrying `text`.
  static std::string AudioAnswer(const httplib::Request& request, std::string_view text) {
    // Any sample rate other than 8000 is answered as 16000.
    return testing::AudioCarrying(text, request.get_param_value("format"),
                                  request.get_param_value("sample_rate") == "8000" ? 8000 : 16000);
  }

  // A 16-bit mono 16000 Hz WAV of 0.05 s per character of `text`, with the
  // character count in its samples so that pieces can be told apart.
  static std::string SpeechLikeWav(const std::string& text) {
    std::size_t characters = 0;
    // Counts UTF-8 characters as the bytes that are not continuation bytes (10xxxxxx). For
    // example, 第01句。 is 11 bytes but counts as 5 characters.
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // 800 samples of 2 bytes per character, which is 0.05 s at 16000 Hz; 5 characters give 8000
    // data bytes.
    const std::uint32_t data = static_cast<std::uint32_t>(characters * 800 * 2);
    const auto le32 = [](std::uint32_t v) {
      return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const auto le16 = [](std::uint16_t v) {
      return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    // A 44-byte header: the RIFF size is 36 plus the data, then PCM format 1, one channel, 16000
    // Hz, 32000 bytes a second, block align 2 and 16 bits. Every sample byte holds the character
    // count, truncated to a char.
    return "RIFF" + le32(36 + data) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(16000) +
           le32(32000) + le16(2) + le16(16) + "data" + le32(data) +
           std::string(data, static_cast<char>(characters));
  }

  // Every text 状态条1 shows from now on, in order.
  void RecordStatus() {
    // Found by its object name, so renaming the bar in the window breaks every status test.
    auto* bar = window_->findChild<QStatusBar*>(QString::fromUtf8("状态条1"));
    ASSERT_NE(bar, nullptr);
    QObject::connect(bar, &QStatusBar::messageChanged, [this](const QString& text) {
      // An empty message means the bar was cleared, not that a text was shown, so it is dropped to
      // keep the expected lists short.
      if (!text.isEmpty()) status_.push_back(text.toStdString());
    });
  }

  // Lets the window thread show what the workers posted.
  static void SettleEvents() {
    // Five short rounds of event processing let posts still queued by worker threads reach the
    // status bar after RunToEnd returns.
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // "第01句。第02句。…": sentences of five characters.
  static std::string Sentences(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
      // Two-digit numbers keep every sentence at five characters, so a piece limit of 10 holds
      // exactly two sentences.
      text += "第" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "句。";
    }
    return text;
  }

  void TypeText(const std::string& utf8) {
    // Sets the text box directly; the run reads it from there when it starts.
    window_->findChild<QTextEdit*>(QString::fromUtf8("编辑框_文本"))->setPlainText(
        QString::fromStdString(utf8));
  }

  // The status bar texts that RecordStatus saw, in order.
  std::vector<std::string> status_;

  // An HTML error page of 8 MiB, as a misconfigured proxy might send.
  static const std::string& HugeErrorPage() {
    // Built once and cached, so the server and the assertion compare the same 8 MiB string without
    // rebuilding it.
    static const std::string page = [] {
      std::string text = "<html><body><h1>Bad Gateway</h1>\n";
      while (text.size() < (8u << 20)) text += "<p>upstream went away</p>\n";
      return text + "</body></html>\n";
    }();
    return page;
  }

  void Select(const char* scene, const char* type, const char* voice) {
    // Scene and type go through Text, and the voice is stored as given; an empty string stands for
    // no selection in the missing-selection test.
    state_.selected_scene.set(Text(scene));
    state_.selected_type.set(Text(type));
    state_.selected_voice.set(voice);
  }

  // Starts a run as a click does and serves events on this (the window)
  // thread, as the program's event loop would, until its outcome is shown.
  static void RunToEnd(Workflows& workflows, void (Workflows::*start)()) {
    (workflows.*start)();
    // A 20 s bound, so a run that never ends fails the expectation below instead of hanging the
    // suite.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Workers post their results to this thread, so the count drops only while events are served
    // here.
    while (workflows.RunsUnderWay() > 0 && std::chrono::steady_clock::now() < give_up) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(workflows.RunsUnderWay(), 0u) << "the run did not end";
  }

  std::vector<Message> Messages() {
    // Copies under the lock because the server threads and the hooks append to these vectors.
    const std::lock_guard lock(mutex_);
    return messages_;
  }

  testing::ScopedTempDir temp_;
  testing::LoopbackServer server_;
  ProgramState state_;
  json::JsonDocument catalogue_;
  settings::CredentialsFile credentials_;
  // Declared after state_, catalogue_ and credentials_, which it is given, so it is destroyed
  // before them.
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
  // Each case runs a full generate. Scene is checked before type, and type before voice, so only
  // the first empty one is reported.
  for (const auto& c : cases) {
    Select(c.scene, c.type, c.voice);
    RunToEnd(workflows, &Workflows::StartGenerate);
  }
  const std::vector<Message> expected = {{cases[0].message, "提示"}, {cases[1].message, "提示"},
                                         {cases[2].message, "提示"}, {cases[3].message, "提示"}};
  EXPECT_EQ(Messages(), expected);
  EXPECT_TRUE(queries_.empty()) << "nothing is sent";
}

TEST_F(WorkflowsTest, SavesTheAudioUnderTheTypedName) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  Select("通用场景", "标准女声", "Xiaoyun");
  // A name without an extension; the expected box and file show .wav added and the file placed
  // under wav/.
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("abc");
  RunToEnd(workflows, &Workflows::StartGenerate);
  EXPECT_EQ(Messages(), std::vector<Message>({{"生成成功.已保存到 wav 目录下abc.wav文件", "成功"}}));
  const auto saved = platform::ReadWholeFile(temp_.path() / "wav" / "abc.wav");
  ASSERT_TRUE(saved.has_value());
  // The default handler puts the voice name into the audio, so the file also shows that Xiaoyun
  // was sent; wav and 16000 are the window's starting selections.
  EXPECT_EQ(std::string(saved->begin(), saved->end()),
            testing::AudioCarrying("Xiaoyun", "wav", 16000));
  ASSERT_EQ(queries_.size(), 1u);
  // The parameter order and the defaults (volume 50, rates 0) are part of the expected URL.
  EXPECT_NE(queries_[0].find("&format=wav&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0"
                             "&pitch_rate=0"),
            std::string::npos)
      << queries_[0];
}

TEST_F(WorkflowsTest, ShowsTheServiceErrorTextAsItCame) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  Select("场景", "类型", "Error");
  RunToEnd(workflows, &Workflows::StartGenerate);
  // The service's body is shown verbatim, JSON braces and all, under the 生成错误 title.
  EXPECT_EQ(Messages(), std::vector<Message>({{"{\"message\":\"发音人错误\"}", "生成错误"}}));
  // No wav folder at all: the folder is not made for a run that gets no audio.
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "wav"));
}

TEST_F(WorkflowsTest, AudioMpegInAnyCaseOrWithParametersIsSaved) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  for (const char* voice : {"Charset", "Upper"}) {
    Select("场景", "类型", voice);
    window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText(voice);
    RunToEnd(workflows, &Workflows::StartGenerate);
    // back() looks only at this voice's box, since the earlier run in the loop added one too.
    EXPECT_EQ(Messages().back().title, "成功") << voice;
    const auto saved =
        platform::ReadWholeFile(temp_.path() / "wav" / (std::string(voice) + ".wav"));
    ASSERT_TRUE(saved.has_value()) << voice;
    EXPECT_EQ(std::string(saved->begin(), saved->end()),
              testing::AudioCarrying("not quite", "wav", 16000))
        << voice;
  }
}

TEST_F(WorkflowsTest, AnEmptyAudioBodyIsAnErrorAndSavesNothing) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  Select("场景", "类型", "Empty");
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("empty");
  RunToEnd(workflows, &Workflows::StartGenerate);
  // The box names the service's host and port and the expected WAV format, and it says the body
  // held 0 bytes.
  EXPECT_EQ(Messages(),
            std::vector<Message>({{"语音服务 127.0.0.1:" + std::to_string(server_.port()) +
                                       " 说它返回的是音频，但内容不是 WAV 音频，而是没有任何内容（0 "
                                       "字节）。请检查 info.json 中的 gateway 设置是否指向了语音服务，"
                                       "或稍后再试。",
                                   "生成错误"}}));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "wav"));
}

// Every way a request can fail without audio: the box says what happened
// and where, a line on standard error says it too (without the
// credentials or the text), and nothing is saved.
TEST_F(WorkflowsTest, FailuresExplainThemselvesAndSaveNothing) {
  // A listener that never answers, for the timeout case.
  testing::SilentListener silent;
  ASSERT_TRUE(silent.listening());
  const auto certificate = testing::WriteSelfSignedCertificate(temp_.path());
  ASSERT_TRUE(certificate.has_value());
  testing::LoopbackServer tls(certificate->certificate, certificate->private_key);
  ASSERT_TRUE(tls.Start());
  const testing::ScopedEnvironmentVariable system_authorities("SSL_CERT_FILE", std::nullopt);
  // A loopback port nothing listens on, for the refused connection.
  const int unused = testing::UnusedLoopbackPort();
  // host:port as the boxes write it, without the scheme.
  const std::string service = "127.0.0.1:" + std::to_string(server_.port());

  struct Case {
    const char* name;
    std::string gateway;
    const char* voice;
    std::string box;  // the box's whole text, or its start when `start_only`
    bool start_only;
    // Short only where the case waits for it: a loaded machine may take
    // longer than that for a TLS handshake.
    std::chrono::milliseconds time_limit = std::chrono::seconds(20);
  } const cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(unused), "Xiaoyun",
       "无法连接到语音服务 127.0.0.1:" + std::to_string(unused) +
           "（连接被拒绝）。请检查 info.json 中的 gateway 设置，或确认本机网关已经启动。",
       false},
      {"never answers", "http://127.0.0.1:" + std::to_string(silent.port()), "Xiaoyun",
       "语音服务 127.0.0.1:" + std::to_string(silent.port()) +
           " 在 0.4 秒内没有应答（请求超时）。请检查网络连接，或稍后再试。",
       false, std::chrono::milliseconds(400)},
      {"cut off", server_.Url(""), "Cut",
       "与语音服务 " + service + " 的连接在传输中途断开，没有收到完整的应答。", true},
      {"self-signed certificate", tls.Url(""), "Xiaoyun",
       "语音服务 127.0.0.1:" + std::to_string(tls.port()) +
           " 的证书未被接受（证书是自签名的，不受信任）",
       true},
      {"redirect loop", server_.Url(""), "Loop",
       "语音服务 " + service + " 的重定向次数过多（超过 10 次），可能陷入了循环。", true},
      {"busy (503) without a body", server_.Url(""), "Unavailable",
       "语音服务 " + service + " 正忙（HTTP 503），已尝试 5 次仍未成功。请稍后再试。", false},
      {"binary error body", server_.Url(""), "Binary",
       "语音服务返回了无法显示的内容（10 字节，类型 image/png）", false},
  };
  // Each case gets its own Workflows, because the gateway and the time limit are set at
  // construction.
  for (const Case& c : cases) {
    Workflows workflows = MakeWorkflows(c.gateway, c.time_limit);
    Select("场景", "类型", c.voice);
    // Credentials and text get recognisable values so that the log can be checked not to contain
    // them.
    window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_appkey"))->setText("my-appkey");
    window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_token"))->setText("my-token");
    window_->findChild<QTextEdit*>(QString::fromUtf8("编辑框_文本"))->setPlainText("secret words");
    // Counted before the run, since boxes from earlier cases stay in messages_.
    const std::size_t before = Messages().size();
    ::testing::internal::CaptureStderr();
    RunToEnd(workflows, &Workflows::StartGenerate);
    // stderr is captured around the run only, so the log holds what this failure wrote.
    const std::string log = ::testing::internal::GetCapturedStderr();

    const std::vector<Message> shown = Messages();
    ASSERT_EQ(shown.size(), before + 1) << c.name;
    EXPECT_EQ(shown.back().title, "生成错误") << c.name;
    if (c.start_only) {
      EXPECT_EQ(shown.back().text.substr(0, c.box.size()), c.box) << c.name;
    } else {
      EXPECT_EQ(shown.back().text, c.box) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(temp_.path() / "wav")) << c.name;

    // Qt may write notes of its own there; the failure is one line of them.
    std::istringstream lines(log);
    int failure_lines = 0;
    for (std::string line; std::getline(lines, line);) {
      // A failure line is recognised by " 生成 " with a space on each side, and exactly one must
      // appear among whatever else was logged.
      failure_lines += line.find(" 生成 ") != std::string::npos;
    }
    EXPECT_EQ(failure_lines, 1) << c.name << ": " << log;
    // The gateway without its scheme must appear in the log, so the line says where the request
    // went.
    const std::string host = c.gateway.substr(c.gateway.find("://") + 3);
    EXPECT_NE(log.find(host), std::string::npos) << c.name << ": " << log;
    // "secret" also covers the typed "secret words".
    for (const char* secret : {"my-appkey", "my-token", "secret"}) {
      EXPECT_EQ(log.find(secret), std::string::npos) << c.name << ": " << log;
    }
  }
  // The server saw exactly five Unavailable requests, matching the count the box reports.
  EXPECT_EQ(std::count_if(queries_.begin(), queries_.end(),
                          [](const std::string& query) {
                            return query.find("voice=Unavailable") != std::string::npos;
                          }),
            5)
      << "the busy service is asked as often as the box says";
}

TEST_F(WorkflowsTest, AHugeErrorPageIsShownPromptlyAsPlainTextOnTheScreen) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  Select("场景", "类型", "Huge");
  struct Shown {
    Qt::TextFormat format = Qt::AutoText;
    QRect box;
    QRect button;
    QRect screen;
  };
  std::optional<Shown> shown;
  SetStandardMessageHookForTesting([&](QMessageBox& box) {
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    // The OK button's rectangle is mapped into the box's coordinates so that it can be checked
    // against the box's own size.
    shown = Shown{box.textFormat(), box.frameGeometry(),
                  QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size()),
                  box.screen()->availableGeometry()};
    const std::lock_guard lock(mutex_);
    messages_.push_back({box.text().toStdString(), box.windowTitle().toStdString()});
    ok->click();
  });
  // The window thread keeps answering: a timer on it fires throughout.
  QTimer heartbeat;
  auto last_beat = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest_gap{};
  // Keeps the longest gap between ticks; a 20 ms timer that goes 2 s without firing would mean the
  // window thread was blocked by the huge reply.
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longest_gap = std::max(longest_gap, now - last_beat);
    last_beat = now;
  });
  heartbeat.start(20);
  RunToEnd(workflows, &Workflows::StartGenerate);
  heartbeat.stop();

  ASSERT_TRUE(shown.has_value()) << "the box did not appear";
  EXPECT_EQ(shown->format, Qt::PlainText);
  const std::string& page = HugeErrorPage();
  // The box keeps the first 2000 characters, then an ellipsis and the full byte count.
  EXPECT_EQ(Messages().back().text, page.substr(0, 2000) + "…（共 " + std::to_string(page.size()) +
                                        " 字节）");
  EXPECT_LE(shown->box.width(), shown->screen.width());
  EXPECT_LE(shown->box.height(), shown->screen.height());
  // The OK button must lie within the box, so the user can still reach it when the text is huge.
  EXPECT_TRUE(QRect(QPoint(0, 0), shown->box.size()).contains(shown->button))
      << "the OK button is inside the box";
  EXPECT_LT(longest_gap, std::chrono::seconds(2)) << "the window stalled";
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "wav"));

  // One line of 2,000 characters without a place to break it.
  Select("场景", "类型", "Unbroken");
  shown.reset();
  RunToEnd(workflows, &Workflows::StartGenerate);
  ASSERT_TRUE(shown.has_value());
  // 10000 bytes cut to 2000 x's, followed by the same ellipsis and byte count.
  EXPECT_EQ(Messages().back().text, std::string(2000, 'x') + "…（共 10000 字节）");
  EXPECT_LE(shown->box.width(), shown->screen.width());
  EXPECT_LE(shown->box.height(), shown->screen.height());
  EXPECT_TRUE(QRect(QPoint(0, 0), shown->box.size()).contains(shown->button));
}

TEST_F(WorkflowsTest, AFolderThatIsAPlainFileGivesAWriteFailure) {
  // A plain file named wav blocks making the folder, so the save fails after the audio has
  // arrived.
  std::ofstream(temp_.path() / "wav") << "in the way";
  Workflows workflows = MakeWorkflows(server_.Url(""));
  Select("场景", "类型", "Xiaoyun");
  RunToEnd(workflows, &Workflows::StartGenerate);
  // A write failure gets the timed 写入文件失败 box titled 错误, not the 生成错误 title used for service
  // errors.
  EXPECT_EQ(Messages(), std::vector<Message>({{"写入文件失败", "错误"}}));
}

// A NUL character would cut the text short on its way to the service: both
// runs stop before anything is sent and say where the character is.
TEST_F(WorkflowsTest, ATextHoldingANulCharacterIsRefusedBeforeAnythingIsSent) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  RecordStatus();
  Select("场景", "类型", "Xiaoyun");
  window_->findChild<QTextEdit*>(QString::fromUtf8("编辑框_文本"))
      ->setPlainText(QString::fromUtf8("前") + QChar(0) + QString::fromUtf8("后"));
  RunToEnd(workflows, &Workflows::StartGenerate);
  RunToEnd(workflows, &Workflows::StartTestPlay);
  // Settles the posted status updates before status_ is compared.
  SettleEvents();

  const Message refused{"文本的第 2 个字符是空字符（NUL），无法合成。请删除它后再试。", "生成错误"};
  EXPECT_EQ(Messages(), std::vector<Message>({refused, refused}));
  EXPECT_TRUE(queries_.empty()) << "nothing is sent";
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "wav"));
  // The second run repeats the message, which the status bar does not
  // announce again.
  EXPECT_EQ(status_, (std::vector<std::string>{"合成失败"}))
      << "nothing is synthesized, and the status bar says so";
}

TEST_F(WorkflowsTest, TestPlayHandsTheLatestPathToThePlayerOnce) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  // Hands the workflows to the window, so its 按钮_测试 button starts test plays through them.
  window_->SetWorkflows(&workflows);
  std::vector<std::string> played;
  // Replaces the real player with a recorder of the paths handed to it.
  window_->SetPlayer([&played](const std::string& path) { played.push_back(path); });
  Select("场景", "类型", "First");
  // The first run leaves a pending path before any timer runs; the click below starts a second
  // run, yet the player must receive only one path.
  RunToEnd(workflows, &Workflows::StartTestPlay);
  Select("场景", "类型", "Second");
  window_->findChild<QPushButton*>(QString::fromUtf8("按钮_测试"))->click();
  auto* timer = window_->findChild<QTimer*>(QString::fromUtf8("时钟_测试"));
  // The click also starts 时钟_测试, the timer that later hands the pending path to the player.
  EXPECT_TRUE(timer->isActive());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits first for the player and then for the end of the run, both under one 10 s limit.
  while (played.empty() && std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  while (workflows.RunsUnderWay() > 0 && std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(played.size(), 1u);
  EXPECT_FALSE(timer->isActive()) << "the tick that played stops the timer";
  // The pending path is cleared once it is handed over, so a later tick cannot play it again.
  EXPECT_EQ(state_.pending_play_path.get(), "");
  const auto audio = platform::ReadWholeFile(played[0]);
  ASSERT_TRUE(audio.has_value());
  EXPECT_EQ(std::string(audio->begin(), audio->end()).substr(0, 4), "RIFF");
  // Test-play files go to TMPDIR, which SetUp pointed at temp_.
  EXPECT_EQ(std::filesystem::path(played[0]).parent_path(), temp_.path());
}

TEST_F(WorkflowsTest, AFailedTestRunLeavesTheTimerRunning) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  window_->SetWorkflows(&workflows);
  Select("场景", "类型", "Error");
  // The click starts both the run and the timer, and the run fails because of the Error voice.
  window_->findChild<QPushButton*>(QString::fromUtf8("按钮_测试"))->click();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits for both the box and the end of the run, since either one may come first.
  while ((Messages().empty() || workflows.RunsUnderWay() > 0) &&
         std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(Messages().back().title, "生成错误");
  // Nothing was handed to the player, so the timer is still running.
  EXPECT_TRUE(window_->findChild<QTimer*>(QString::fromUtf8("时钟_测试"))->isActive());
}

TEST_F(WorkflowsTest, AShortTextIsOneRequestWithTheUsualUrl) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  RecordStatus();
  Select("场景", "类型", "Wav");
  TypeText("你好");
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("short");
  RunToEnd(workflows, &Workflows::StartGenerate);
  SettleEvents();

  ASSERT_EQ(queries_.size(), 1u);
  // Values matching the window's defaults (wav, 16000, volume 50, rates 0, empty credentials), so
  // a one-piece run must send exactly the single-request URL.
  const synthesis::SynthesisParameters expected{.appkey = "",
                                                .token = "",
                                                .text = Text("你好"),
                                                .format = "wav",
                                                .sample_rate = "16000",
                                                .voice = "Wav",
                                                .volume = 50,
                                                .speech_rate = 0,
                                                .pitch_rate = 0};
  const std::string url = synthesis::BuildRequestUrl(expected, server_.Url(""));
  // Compared from the path on, because the server records the request target without the scheme
  // and host.
  EXPECT_EQ(queries_[0], url.substr(url.find("/stream/v1/tts")));
  // 你好 is two characters, or 0.1 s of audio, which rounds to 0:00.
  EXPECT_EQ(status_, (std::vector<std::string>{"正在合成…", "已保存 wav/short.wav，时长 0:00"}));
}

// The text box goes out as typed: a text that code page 936 can hold
// gives the usual URL byte for byte, and characters it cannot hold (emoji,
// 𠮷) arrive as themselves, not as "?". The file name box likewise.
TEST_F(WorkflowsTest, TheTextAndTheFileNameGoOutAsTyped) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  RecordStatus();
  Select("场景", "类型", "Wav");
  synthesis::SynthesisParameters parameters{.appkey = "",
                                            .token = "",
                                            .text = "",
                                            .format = "wav",
                                            .sample_rate = "16000",
                                            .voice = "Wav",
                                            .volume = 50,
                                            .speech_rate = 0,
                                            .pitch_rate = 0};
  // Cuts a URL down to the part the server records, from /stream/ on.
  const auto query_of = [](const std::string& url) { return url.substr(url.find("/stream/")); };
  struct Case {
    const char* text;
    const char* file_name;
    bool cp936;  // code page 936 holds the text
  } const cases[] = {
      {"你好，世界！\n第二行：“引号”…", "段落", true},
      {"配音😀和𠮷野家", "片段😀𠮷", false},
  };
  for (const Case& c : cases) {
    queries_.clear();
    messages_.clear();
    TypeText(c.text);
    window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText(
        QString::fromUtf8(c.file_name));
    RunToEnd(workflows, &Workflows::StartGenerate);

    std::string typed = c.text;  // the box's line breaks go out as CR LF
    // Each \n becomes \r\n, and the search resumes two bytes later so that the inserted \n is not
    // found again.
    for (std::size_t at = typed.find('\n'); at != std::string::npos; at = typed.find('\n', at + 2)) {
      typed.replace(at, 1, "\r\n");
    }
    ASSERT_EQ(queries_.size(), 1u) << c.text;
    if (c.cp936) {
      // Text that code page 936 can hold is encoded into it before the URL is built, matching what
      // BuildRequestUrl takes.
      parameters.text = platform::Utf8ToCp936(typed);
      EXPECT_EQ(queries_[0], query_of(synthesis::BuildRequestUrl(parameters, server_.Url(""))));
    } else {
      // Text outside code page 936 goes through the UTF-8 builder, so emoji and 𠮷 keep their own
      // UTF-8 percent codes.
      EXPECT_EQ(queries_[0], query_of(synthesis::BuildRequestUrlForUtf8Text(parameters, typed,
                                                                             server_.Url(""))));
      EXPECT_NE(queries_[0].find("%F0%9F%98%80"), std::string::npos) << "😀 arrives as itself";
    }
    const std::string saved = std::string(c.file_name) + ".wav";
    // The file name with emoji and 𠮷 must be saved as typed too.
    EXPECT_TRUE(std::filesystem::exists(temp_.path() / "wav" / saved)) << saved;
    EXPECT_EQ(Messages(),
              std::vector<Message>({{"生成成功.已保存到 wav 目录下" + saved + "文件", "成功"}}));
    // Only the part before the full-width comma is compared; the duration after it depends on the
    // text's length.
    EXPECT_EQ(status_.back().substr(0, status_.back().find("，")), "已保存 wav/" + saved);
  }
}

// A box that reports a run's outcome finds the status bar saying it
// already, whether the run succeeded or failed.
TEST_F(WorkflowsTest, TheStatusBarIsCurrentWhenTheBoxAppears) {
  // The bar is read inside the box hook, so it gives whatever the bar showed when the box opened.
  auto* bar = window_->findChild<QStatusBar*>(QString::fromUtf8("状态条1"));
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> status_at_box;
  SetStandardMessageHookForTesting([&](QMessageBox& box) {
    status_at_box.push_back(bar->currentMessage().toStdString());
    box.button(QMessageBox::Ok)->click();
  });
  // A piece limit of 10 with five-character sentences: six sentences make three pieces, and ten
  // make five.
  Workflows workflows = MakeWorkflowsCuttingAt(10);
  TypeText(Sentences(6));  // three pieces
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("long");
  Select("场景", "类型", "Wav");
  RunToEnd(workflows, &Workflows::StartGenerate);
  Select("场景", "类型", "WavFailThird");
  TypeText(Sentences(10));
  RunToEnd(workflows, &Workflows::StartGenerate);
  // Thirty characters at 0.05 s give 1.5 s, shown rounded as 0:02; the failed run's box finds 合成失败
  // already shown.
  EXPECT_EQ(status_at_box, (std::vector<std::string>{"已保存 wav/long.wav，时长 0:02", "合成失败"}));
}

// With 同时生成字幕 checked, 生 成 writes the subtitles beside the audio,
// one request per cue, pauses in their places, and the box names both.
TEST_F(WorkflowsTest, SubtitlesAreWrittenBesideTheAudioWhenTheBoxIsChecked) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  // Checking the box turns subtitles on; this test later finds that choice saved as srt in
  // info.json.
  window_->findChild<QCheckBox*>(QString::fromUtf8("复选框_字幕"))->setChecked(true);
  Select("场景", "类型", "Wav");
  // The pause mark is not sent: it becomes one second of silence between the two cues.
  TypeText("第一句。[停顿 1 秒]第二句！");
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("clip");
  RunToEnd(workflows, &Workflows::StartGenerate);

  EXPECT_EQ(Messages(), std::vector<Message>(
                            {{"生成成功.已保存到 wav 目录下clip.wav文件和clip.srt文件", "成功"}}));
  // 0.05 s a character, the pause's second between the two cues.
  const auto srt = platform::ReadWholeFile(temp_.path() / "wav" / "clip.srt");
  ASSERT_TRUE(srt.has_value());
  // 第一句。 is 4 characters, so its cue runs from 0 to 0.2 s; the pause fills 0.2 s to 1.2 s, and the
  // second cue lasts another 0.2 s. The cue text drops the final 。 but keeps ！.
  EXPECT_EQ(std::string(srt->begin(), srt->end()),
            "1\n00:00:00,000 --> 00:00:00,200\n第一句\n\n"
            "2\n00:00:01,200 --> 00:00:01,400\n第二句！\n\n");
  EXPECT_EQ(queries_.size(), 2u) << "one request a cue, the mark not sent";
  const auto info = platform::ReadWholeFile(temp_.path() / "info.json");
  ASSERT_TRUE(info.has_value());
  // The checked box is stored in info.json as "subtitles":"srt".
  EXPECT_NE(std::string(info->begin(), info->end()).find("\"subtitles\":\"srt\""),
            std::string::npos);
}

// The box shows info.json's "subtitles"; unchecking empties it, checking
// names "srt" unless another format is named.
TEST_F(WorkflowsTest, TheSubtitleChoiceLivesInInfoJson) {
  struct Case {
    const char* file;
    bool checked;
    // The case list shows that known formats are lower-cased (LRC becomes lrc), while an unknown
    // one such as ass, an empty one and a missing key all leave the box unchecked.
    const char* format;  // what a run would write
  } const cases[] = {
      {R"({"appkey":"a","token":"t","subtitles":"vtt"})", true, "vtt"},
      {R"({"appkey":"a","token":"t","subtitles":"LRC"})", true, "lrc"},
      {R"({"appkey":"a","token":"t","subtitles":""})", false, ""},
      {R"({"appkey":"a","token":"t","subtitles":"ass"})", false, ""},
      {R"({"appkey":"a","token":"t"})", false, ""},
  };
  // Each case loads its own file into a fresh state and window, so no choice carries over between
  // cases.
  for (const Case& c : cases) {
    const std::filesystem::path path = temp_.path() / "choice.json";
    std::ofstream(path, std::ios::trunc) << c.file;
    settings::CredentialsFile file(path);
    ProgramState state;
    MainWindow window(state, catalogue_, file);
    window.RunStartUp();
    auto* box = window.findChild<QCheckBox*>(QString::fromUtf8("复选框_字幕"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), c.checked) << c.file;
    EXPECT_EQ(window.ReadRequestInputs().subtitles, c.format) << c.file;
  }
  const std::filesystem::path path = temp_.path() / "choice.json";
  std::ofstream(path, std::ios::trunc) << R"({"appkey":"a","subtitles":"vtt","token":"t"})";
  settings::CredentialsFile file(path);
  ProgramState state;
  MainWindow window(state, catalogue_, file);
  window.RunStartUp();
  auto* box = window.findChild<QCheckBox*>(QString::fromUtf8("复选框_字幕"));
  const auto text = [&path] {
    const auto bytes = platform::ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  };
  box->setChecked(false);
  // Unchecking rewrites the file with subtitles emptied and the other keys kept.
  EXPECT_EQ(text(), R"({"appkey":"a","subtitles":"","token":"t"})");
  box->setChecked(true);
  // Checking again writes srt, not the vtt the file first held, because unchecking cleared it.
  EXPECT_EQ(text(), R"({"appkey":"a","subtitles":"srt","token":"t"})");
}

// A test play of a text with pauses follows its sentences: while the
// player plays, the status bar shows the cue being spoken and the text box
// highlights it; in a pause nothing is highlighted, and once the player
// stops the highlight is gone.
TEST_F(WorkflowsTest, TestPlayFollowsItsCuesWhileThePlayerPlays) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  window_->SetWorkflows(&workflows);
  std::vector<std::string> played;
  window_->SetPlayer([&played](const std::string& path) { played.push_back(path); });
  std::optional<double> position;
  // The window reads the playback position from here, and nullopt means the player is not playing.
  window_->SetPlaybackPosition([&position] { return position; });
  Select("场景", "类型", "Wav");
  // The line break after the mark moves the second sentence's position in the box.
  TypeText("第一句。[停顿 1 秒]\n第二句！");
  window_->findChild<QPushButton*>(QString::fromUtf8("按钮_测试"))->click();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits for both the hand-over to the player and the end of the run.
  while ((played.empty() || workflows.RunsUnderWay() > 0) &&
         std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(queries_.size(), 2u) << "one request a cue";

  auto* text_box = window_->findChild<QTextEdit*>(QString::fromUtf8("编辑框_文本"));
  auto* bar = window_->findChild<QStatusBar*>(QString::fromUtf8("状态条1"));
  // The highlighted range of the box, or {-1, -1} for none.
  const auto highlighted = [text_box] {
    const QList<QTextEdit::ExtraSelection> selections = text_box->extraSelections();
    if (selections.isEmpty()) return std::pair{-1, -1};
    return std::pair{selections.front().cursor.selectionStart(),
                     selections.front().cursor.selectionEnd()};
  };
  // Sets the reported position, then serves events for 300 ms so that the window has time to pick
  // it up.
  const auto play_at = [&](std::optional<double> seconds) {
    position = seconds;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  };
  // "第一句。" plays from 0 to 0.2 s, the pause to 1.2 s, then "第二句！",
  // which stands after the mark and the line break, at 13 in the box.
  play_at(0.1);
  EXPECT_EQ(bar->currentMessage().toStdString(), "第一句");
  // The highlight covers 第一句。 with its 。 (positions 0 to 4), while the status bar shows the cue
  // text without it.
  EXPECT_EQ(highlighted(), (std::pair{0, 4}));
  play_at(0.7);
  EXPECT_EQ(highlighted(), (std::pair{-1, -1})) << "nothing is spoken in a pause";
  play_at(1.3);
  EXPECT_EQ(bar->currentMessage().toStdString(), "第二句！");
  EXPECT_EQ(highlighted(), (std::pair{13, 17}));
  play_at(std::nullopt);
  EXPECT_EQ(highlighted(), (std::pair{-1, -1})) << "the player stopped";
}

// The voice, the speech rate and the text of each request, in sorted order
// (requests side by side may arrive in any order).
std::vector<std::string> VoicesAndTexts(const std::vector<std::string>& queries) {
  std::vector<std::string> asked;
  for (const std::string& query : queries) {
    const auto value = [&query](const std::string& name) {
      // A value runs from after "name=" to the next &, or to the end for the last parameter, since
      // npos minus start still reaches it.
      const std::size_t start = query.find(name + "=") + name.size() + 1;
      return query.substr(start, query.find('&', start) - start);
    };
    asked.push_back(value("voice") + " " + value("speech_rate") + " " + value("text"));
  }
  // Sorted because the paragraphs' requests run side by side and can reach the server in any
  // order.
  std::sort(asked.begin(), asked.end());
  return asked;
}

// A dialogue with the roles of info.json and the list beside it: each
// request speaks its paragraph's role with the list's words, the subtitles
// keep the words as written, and the list's bad lines are told once.
TEST_F(WorkflowsTest, RolesSpeakTheirParagraphsWithTheListApplied) {
  // A role maps a name either to a voice or to an object with a voice and a speech_rate; 思琪 is a
  // display name, and the expected request sends it as Siqi.
  std::ofstream(temp_.path() / "info.json")
      << R"({"roles":{"旁白":"xiaogang","小明":{"voice":"思琪","speech_rate":-100}}})";
  // Reloaded so the credentials object sees the roles just written.
  ASSERT_TRUE(credentials_.Load());
  // The second line has no =, so it is the one bad line reported.
  std::ofstream(temp_.path() / "lexicon.txt") << "重庆=崇庆\n没有等号\n";
  std::vector<Message> timed;
  // Replaces the fixture's timed hook, so Messages() keeps only standard boxes while timed
  // collects the rest.
  SetTimedMessageHookForTesting([&timed](QMessageBox& box) {
    timed.push_back({box.text().toStdString(), box.windowTitle().toStdString()});
    box.button(QMessageBox::Ok)->click();
  });
  Workflows workflows = MakeWorkflows(server_.Url(""));
  window_->findChild<QCheckBox*>(QString::fromUtf8("复选框_字幕"))->setChecked(true);
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("dialogue");
  Select("场景", "类型", "Wav");
  // Paragraphs with a known role name speak in that role's voice, and 完。 has none, so it uses the
  // selected voice, Wav.
  TypeText("旁白：我在重庆。\n小明：重庆好！\n完。");
  RunToEnd(workflows, &Workflows::StartGenerate);

  // 崇庆 is %E5%B4%87%E5%BA%86; names and colons are not sent.
  EXPECT_EQ(VoicesAndTexts(queries_),
            (std::vector<std::string>{"Siqi -100 %E5%B4%87%E5%BA%86%E5%A5%BD%EF%BC%81",
                                      "Wav 0 %E5%AE%8C%E3%80%82",
                                      "Xiaogang 0 %E6%88%91%E5%9C%A8%E5%B4%87%E5%BA%86%E3%80%82"}));
  const auto srt = platform::ReadWholeFile(temp_.path() / "wav" / "dialogue.srt");
  ASSERT_TRUE(srt.has_value());
  const std::string subtitles(srt->begin(), srt->end());
  // The subtitles keep 重庆 as written; only the request text carries the list's 崇庆.
  EXPECT_NE(subtitles.find("\n我在重庆\n"), std::string::npos) << subtitles;
  EXPECT_NE(subtitles.find("\n重庆好！\n"), std::string::npos) << subtitles;
  // Told once, in a timed box titled 读音表 that names the file's path and the line number.
  EXPECT_EQ(timed, (std::vector<Message>{{"读音表 " + (temp_.path() / "lexicon.txt").string() +
                                              " 的第 2 行没有“=”或“=”左边为空，已跳过。"
                                              "每行应写作“原文=读法”。",
                                          "读音表"}}));
}

TEST_F(WorkflowsTest, ARoleWithAnUnknownVoiceStopsTheRunBeforeAnyRequest) {
  // Robot9 is not in the voice list, so neither run may make a request.
  std::ofstream(temp_.path() / "info.json") << R"({"roles":{"机器人":"Robot9"}})";
  ASSERT_TRUE(credentials_.Load());
  Workflows workflows = MakeWorkflows(server_.Url(""));
  Select("场景", "类型", "Wav");
  TypeText("你好");
  // Generate and test play must both refuse the run with the same message.
  for (void (Workflows::*start)() : {&Workflows::StartGenerate, &Workflows::StartTestPlay}) {
    RunToEnd(workflows, start);
  }
  const Message refused{"角色“机器人”的发音人“Robot9”不在发音人列表中。请在 info.json 的 \"roles\" "
                        "中改用列表中的发音人（id 或显示名）。",
                        "生成错误"};
  EXPECT_EQ(Messages(), (std::vector<Message>{refused, refused}));
  EXPECT_TRUE(queries_.empty());
}

// 试听 plays a sample in the role's voice through the test-play hand-over.
TEST_F(WorkflowsTest, AnAuditionPlaysASampleInTheRolesVoice) {
  Workflows workflows = MakeWorkflows(server_.Url(""));
  window_->SetWorkflows(&workflows);
  std::vector<std::string> played;
  window_->SetPlayer([&played](const std::string& path) { played.push_back(path); });
  // An audition does not read the text box: it sends a sample with the role's voice and rate, and
  // the unset volume goes out as 50.
  workflows.StartAudition(
      {.name = "小明", .voice = "思琪", .volume = {}, .speech_rate = 30, .pitch_rate = {}});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the run has ended and a path is pending for the test-play timer.
  while ((workflows.RunsUnderWay() > 0 || state_.pending_play_path.get().empty()) &&
         std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(queries_.size(), 1u);
  EXPECT_NE(queries_[0].find("&voice=Siqi&volume=50&speech_rate=30&"), std::string::npos)
      << queries_[0];
  EXPECT_FALSE(state_.pending_play_path.get().empty()) << "handed to the test-play timer";
}

// Every 生 成 that saves a file adds one entry to the history, with every
// member of it; test play adds none.
TEST_F(WorkflowsTest, AGenerationIsRecordedInTheHistory) {
  // The history lives under a data folder that does not exist yet.
  settings::HistoryFile history(temp_.path() / "data" / "history.json");
  Workflows workflows = MakeWorkflows(server_.Url(""));
  workflows.SetHistory(&history);
  window_->findChild<QCheckBox*>(QString::fromUtf8("复选框_字幕"))->setChecked(true);
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("clip");
  // Row 0 of the rate list is 8000 Hz, as the recorded sample_rate below shows.
  window_->findChild<QListWidget*>(QString::fromUtf8("列表框_音频采样率"))->setCurrentRow(0);
  Select("场景", "类型", "Wav");
  state_.volume = 70;
  state_.speech_rate = -20;
  state_.pitch_rate = 30;
  TypeText("第一句。\n第二句！");
  RunToEnd(workflows, &Workflows::StartGenerate);
  // A test play after the generate must not add an entry.
  RunToEnd(workflows, &Workflows::StartTestPlay);

  const settings::HistoryRead read = history.Read();
  ASSERT_EQ(read.entries.size(), 1u) << "test play is not recorded";
  const settings::HistoryEntry& entry = read.entries.front();
  // The time is local ISO 8601 to the second, with a numeric UTC offset.
  EXPECT_TRUE(std::regex_match(entry.time,
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << entry.time;
  EXPECT_EQ(entry.file, (temp_.path() / "wav" / "clip.wav").string());
  EXPECT_EQ(entry.subtitles, (temp_.path() / "wav" / "clip.srt").string());
  // The text is kept as typed, with \n, not the \r\n that was sent to the service.
  EXPECT_EQ(entry.text, "第一句。\n第二句！");
  EXPECT_EQ(entry.voice, "Wav");
  EXPECT_EQ(entry.format, "wav");
  EXPECT_EQ(entry.sample_rate, 8000);
  EXPECT_EQ(entry.volume, 70);
  EXPECT_EQ(entry.speech_rate, -20);
  EXPECT_EQ(entry.pitch_rate, 30);
  // Eight characters at 0.05 s.
  EXPECT_DOUBLE_EQ(entry.seconds, 0.4);
}

TEST_F(WorkflowsTest, ACorruptHistoryIsKeptAsideAndTheUserTold) {
  std::filesystem::create_directories(temp_.path() / "data");
  // An unterminated JSON array, so the history cannot be read.
  std::ofstream(temp_.path() / "data" / "history.json") << "[{\"broken\":";
  settings::HistoryFile history(temp_.path() / "data" / "history.json");
  std::vector<Message> timed;
  // This local hook replaces the fixture's timed hook for this test.
  SetTimedMessageHookForTesting([&timed](QMessageBox& box) {
    timed.push_back({box.text().toStdString(), box.windowTitle().toStdString()});
    box.button(QMessageBox::Ok)->click();
  });
  Workflows workflows = MakeWorkflows(server_.Url(""));
  workflows.SetHistory(&history);
  Select("场景", "类型", "Wav");
  TypeText("你好");
  RunToEnd(workflows, &Workflows::StartGenerate);
  const std::filesystem::path aside = temp_.path() / "data" / "history.json.bad";
  // The unreadable file is kept as history.json.bad, the user is told once, and the new entry
  // starts a fresh history.
  EXPECT_EQ(timed, (std::vector<Message>{{"历史记录 " + history.path().string() +
                                              " 无法读取，已另存为 " + aside.string() +
                                              "，从现在起重新记录。",
                                          "历史记录"}}));
  EXPECT_TRUE(std::filesystem::exists(aside));
  EXPECT_EQ(history.Read().entries.size(), 1u);
}

// 使用这些设置 and a chosen preset set the window's controls; saving a
// preset keeps the controls' values and asks before replacing one.
TEST_F(WorkflowsTest, PresetsAndHistoryEntriesSetTheControls) {
  const auto selected = [this](const char* list) {
    const QList<QListWidgetItem*> items =
        window_->findChild<QListWidget*>(QString::fromUtf8(list))->selectedItems();
    return items.isEmpty() ? std::string() : items.front()->text().toStdString();
  };
  // Applying an entry selects the scene and the type that list its voice, along with its format,
  // rate and levels.
  window_->ApplyHistoryEntry({.time = "t",
                              .file = "/f.mp3",
                              .text = "历史里的文本",
                              .voice = "Xiaogang",
                              .format = "mp3",
                              .sample_rate = 8000,
                              .volume = 80,
                              .speech_rate = -100,
                              .pitch_rate = 40,
                              .seconds = 1,
                              .subtitles = {}});
  EXPECT_EQ(window_->findChild<QTextEdit*>(QString::fromUtf8("编辑框_文本"))->toPlainText(),
            QString::fromUtf8("历史里的文本"));
  EXPECT_EQ(selected("列表框_场景"), "通用场景");
  EXPECT_EQ(selected("列表框_类型"), "标准男声");
  EXPECT_EQ(state_.selected_voice.get(), "Xiaogang");
  EXPECT_EQ(selected("列表框_音频编码"), "MP3");
  EXPECT_EQ(selected("列表框_音频采样率"), "8000Hz");
  EXPECT_EQ(state_.volume.load(), 80);
  EXPECT_EQ(state_.speech_rate.load(), -100);
  EXPECT_EQ(state_.pitch_rate.load(), 40);

  // Saved as a preset, then replaced only when the user agrees.
  std::vector<std::string> asked;
  // The first save under a name asks nothing: the callback runs only when a preset of that name
  // exists.
  window_->SavePreset("男声慢", [&asked](const QString& question) {
    asked.push_back(question.toStdString());
    return false;
  });
  EXPECT_TRUE(asked.empty());
  const settings::Preset saved{.name = "男声慢", .voice = "Xiaogang", .format = "mp3",
                               .sample_rate = 8000, .volume = 80, .speech_rate = -100,
                               .pitch_rate = 40};
  EXPECT_EQ(credentials_.Presets(), std::vector<settings::Preset>{saved});
  // Changes the controls so that a replaced preset would differ from the saved one.
  window_->ApplySettings({.name = {}, .voice = "Siqi", .format = "wav", .sample_rate = 16000,
                          .volume = 30, .speech_rate = 0, .pitch_rate = 0});
  window_->SavePreset("男声慢", [&asked](const QString& question) {
    asked.push_back(question.toStdString());
    return false;
  });
  EXPECT_EQ(asked, std::vector<std::string>{"已有名为“男声慢”的常用设置，要替换它吗？"});
  EXPECT_EQ(credentials_.Presets(), std::vector<settings::Preset>{saved}) << "refused: kept";

  // Choosing the preset from the drop-down puts its values back.
  auto* presets = window_->findChild<QComboBox*>(QString::fromUtf8("下拉框_常用设置"));
  ASSERT_EQ(presets->count(), 1);
  EXPECT_EQ(state_.selected_voice.get(), "Siqi");
  // activated is emitted directly, as choosing an item from the drop-down would emit it.
  presets->activated(0);
  EXPECT_EQ(state_.selected_voice.get(), "Xiaogang");
  EXPECT_EQ(state_.volume.load(), 80);
  EXPECT_EQ(selected("列表框_音频编码"), "MP3");
}

TEST_F(WorkflowsTest, ALongTextIsJoinedIntoOneFileWithProgressShown) {
  // A piece limit of 10: six five-character sentences make three pieces of two sentences each.
  Workflows workflows = MakeWorkflowsCuttingAt(10);
  RecordStatus();
  Select("场景", "类型", "Wav");
  TypeText(Sentences(6));  // three pieces of two sentences
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("long");
  RunToEnd(workflows, &Workflows::StartGenerate);
  SettleEvents();

  EXPECT_EQ(queries_.size(), 3u);
  EXPECT_EQ(Messages(), std::vector<Message>({{"生成成功.已保存到 wav 目录下long.wav文件", "成功"}}));
  const auto saved = platform::ReadWholeFile(temp_.path() / "wav" / "long.wav");
  ASSERT_TRUE(saved.has_value());
  // The 44-byte header plus 3 pieces × 10 characters × 1600 bytes per character.
  ASSERT_EQ(saved->size(), 44u + 3 * 10 * 1600);
  const std::string bytes(saved->begin(), saved->end());
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(36, 4), "data");
  const auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  // The RIFF size is the file length minus its first 8 bytes, and the data size at offset 40
  // covers all three pieces, so the header was rewritten for the joined file.
  EXPECT_EQ(le32(4), bytes.size() - 8);
  EXPECT_EQ(le32(40), 3u * 10 * 1600);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.path() / "wav"),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left beside it";
  // Progress starts at 第 2 段, since the first piece shows the plain 正在合成… text.
  EXPECT_EQ(status_, (std::vector<std::string>{"正在合成…", "正在合成 第 2/3 段…",
                                               "正在合成 第 3/3 段…",
                                               "已保存 wav/long.wav，时长 0:02"}));
}

// The joined file of a long text refused by the disk is the user's
// trouble, not the service's: the timed write-failure box, no "生成错误".
TEST_F(WorkflowsTest, ALongTextWhoseFileCannotBeWrittenGivesTheWriteFailureBox) {
  // A plain file that serves as a run directory's parent below, so no wav/ can be made there.
  std::ofstream(temp_.path() / "a-file") << "not a folder";
  struct Case {
    const char* name;
    std::filesystem::path run_directory;
    std::optional<rlim_t> file_size_limit;
  } const cases[] = {
      // Its wav/ folder cannot be made below a plain file, root or not.
      {"no folder", temp_.path() / "a-file" / "run", std::nullopt},
      // The header and the first of three pieces of 16,000 bytes fit; the
      // second piece does not.
      {"disk full", temp_.path(), 20000},
  };
  std::vector<Message> timed;
  // Replaces the fixture's timed hook, so Messages() below holds only standard boxes.
  SetTimedMessageHookForTesting([&timed](QMessageBox& box) {
    timed.push_back({box.text().toStdString(), box.windowTitle().toStdString()});
    box.button(QMessageBox::Ok)->click();
  });
  Select("场景", "类型", "Wav");
  TypeText(Sentences(6));  // three pieces of two sentences
  for (const Case& c : cases) {
    Workflows workflows = MakeWorkflowsCuttingAt(10, c.run_directory);
    timed.clear();
    {
      std::optional<ScopedFileSizeLimit> limit;
      if (c.file_size_limit) {
        // The cap lasts only for this run and is lifted when limit leaves the block, before the
        // checks.
        limit.emplace(*c.file_size_limit);
        ASSERT_TRUE(limit->applied()) << c.name;
      }
      RunToEnd(workflows, &Workflows::StartGenerate);
    }
    // Exactly the timed write-failure box, and no service error.
    EXPECT_EQ(timed, std::vector<Message>({{"写入文件失败", "错误"}})) << c.name;
    EXPECT_EQ(Messages(), std::vector<Message>()) << c.name << ": no other box";
    std::error_code error;
    const std::filesystem::path folder = c.run_directory / "wav";
    // A missing folder and an empty one both pass; a partly written file must not remain.
    EXPECT_TRUE(!std::filesystem::exists(folder, error) || std::filesystem::is_empty(folder))
        << c.name << ": nothing is left behind";
  }
}

TEST_F(WorkflowsTest, AFailedPieceLeavesNoFileAndSaysWhichPiece) {
  Workflows workflows = MakeWorkflowsCuttingAt(10);
  RecordStatus();
  Select("场景", "类型", "WavFailThird");
  TypeText(Sentences(10));  // five pieces; the third fails
  window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框_文件名"))->setText("broken");
  RunToEnd(workflows, &Workflows::StartGenerate);
  SettleEvents();

  EXPECT_EQ(Messages(),
            std::vector<Message>(
                {{"第 3/5 段：{\"status\":40000002,\"message\":\"这一段不行\"}", "生成错误"}}));
  EXPECT_EQ(queries_.size(), 3u) << "no piece after the failure is sent";
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path() / "wav")) << "nothing is left behind";
  // Pieces 1 and 2 are joined before piece 3's failure is met.
  EXPECT_EQ(status_, (std::vector<std::string>{"正在合成…", "正在合成 第 2/5 段…",
                                               "正在合成 第 3/5 段…", "合成失败"}));
}

TEST_F(WorkflowsTest, TestPlayJoinsALongTextAndPlaysTheJoinedFile) {
  Workflows workflows = MakeWorkflowsCuttingAt(10);
  RecordStatus();
  Select("场景", "类型", "Wav");
  TypeText(Sentences(4));  // two pieces
  RunToEnd(workflows, &Workflows::StartTestPlay);
  SettleEvents();

  const std::string path = state_.pending_play_path.get();
  ASSERT_FALSE(path.empty());
  // Like other test-play files, it goes to TMPDIR.
  EXPECT_EQ(std::filesystem::path(path).parent_path(), temp_.path());
  const auto joined = platform::ReadWholeFile(path);
  ASSERT_TRUE(joined.has_value());
  // Two pieces of 10 characters, joined behind one 44-byte header.
  EXPECT_EQ(joined->size(), 44u + 2 * 10 * 1600);
  ASSERT_EQ(status_.size(), 3u);
  EXPECT_EQ(status_[1], "正在合成 第 2/2 段…");
  // 20 characters at 0.05 s make 1 s, shown as 0:01; the status names the file only, not its
  // folder.
  EXPECT_EQ(status_[2], "正在播放 " + std::filesystem::path(path).filename().string() + "，时长 0:01");
}

}  // namespace
}  // namespace shengxia::app
