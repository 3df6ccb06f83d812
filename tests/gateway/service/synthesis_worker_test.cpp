/*
 * Tests SynthesisWorker, the gateway's handle on a separate synthesis process, against
 * scripted_worker, whose reply is chosen by each request's text. ScriptedWorker wraps one
 * SynthesisWorker and keeps every report line it emits in a list guarded by a mutex, so tests can
 * check both that endings are reported and that quiet cases are not. Process ids, fetched with the
 * "pid" script, show whether a request ran in the same process or in a replacement, and
 * ProcessIsGone checks that an old process has ended and been reaped.
 */
#include "gateway/service/synthesis_worker.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/scoped_temp_dir.h"

// The gateway's side of the synthesis worker, against a scripted worker
// process (scripted_worker.cpp) that runs the real worker loop.
namespace shengxia::gateway {
namespace {

using namespace std::chrono_literals;

// Long enough for any healthy worker under the sanitizers; only a broken
// test waits this long.
constexpr std::chrono::milliseconds kPatience = 20s;

// A SynthesisWorker running the scripted worker with `arguments`; its
// reports are kept.
class ScriptedWorker {
 public:
  // time_limit defaults to kPatience, so only tests that mean to hit the limit pass a shorter one;
  // program may name a path that does not exist.
  explicit ScriptedWorker(std::vector<std::string> arguments = {},
                          std::chrono::milliseconds time_limit = kPatience,
                          std::string program = SHENGXIA_SCRIPTED_WORKER)
      : worker_(std::move(program), WithName(std::move(arguments)), time_limit,
                [this](const std::string& line) {
                  // The lock lets the report callback run on any thread while Reports copies the
                  // list.
                  const std::lock_guard lock(mutex_);
                  reports_.push_back(line);
                }) {}

  SynthesisWorker& get() { return worker_; }

  // Only the text is set; the other request fields keep their defaults.
  std::optional<std::string> Say(const std::string& text) {
    TtsRequest request;
    request.text = text;
    return worker_.Synthesize(request);
  }

  // The worker process's id, as the worker itself tells it.
  pid_t Pid() { return std::stoi(Say("pid").value_or("-1")); }

  std::vector<std::string> Reports() {
    const std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  // Puts the program's name first, as argv[0], so the given arguments start at argv[1], where
  // scripted_worker's parser begins.
  static std::vector<std::string> WithName(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "scripted_worker");
    return arguments;
  }

  std::mutex mutex_;
  std::vector<std::string> reports_;
  SynthesisWorker worker_;  // last: its reports go into the members above
};

// Signal 0 only checks for the process; ESRCH means no process has that id, and for a child this
// also means it was reaped, since an unreaped zombie still answers kill.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Every field crosses the process boundary as bytes: the NUL, 0xFF, CR LF and '|' in the third
// case come back verbatim, while voice is set but is absent from every expected reply.
TEST(SynthesisWorkerTest, RequestsReachTheWorkerWholeAndAnswersComeBackWhole) {
  ScriptedWorker worker;
  const std::string long_text = [] {
    std::string text;
    // 300 times 4 bytes gives 1200 bytes of text.
    for (int i = 0; i < 300; ++i) text += "\xF0\x9F\x98\x80";  // 300 four-byte characters
    return text;
  }();
  const auto request = [](std::string text, std::string language, std::string variant,
                          speech::AudioFormat format, int sample_rate, int volume, int speech_rate,
                          int pitch_rate) {
    TtsRequest made;
    made.text = std::move(text);
    made.voice = "not sent";
    made.engine_voice = {.language = std::move(language), .variant = std::move(variant)};
    made.format = format;
    made.sample_rate = sample_rate;
    made.volume = volume;
    made.speech_rate = speech_rate;
    made.pitch_rate = pitch_rate;
    return made;
  };
  using speech::AudioFormat;
  const struct {
    const char* name;
    TtsRequest request;
    std::string reply;
  } cases[] = {
      {"every field", request("你好", "cmn", "f3", AudioFormat::kWav, 8000, 0, -500, 500),
       "你好|cmn|f3|0|-500|500|wav|8000"},
      {"no variant", request("hi", "en-gb", "", AudioFormat::kMp3, 16000, 100, 500, -500),
       "hi|en-gb||100|500|-500|mp3|16000"},
      {"bytes that are not text",
       request(std::string("a\0b\xFF\r\n|", 7), "yue", "m1", AudioFormat::kPcm, 16000, 50, 0, 0),
       std::string("a\0b\xFF\r\n|", 7) + "|yue|m1|50|0|0|pcm|16000"},
      {"the longest text", request(long_text, "cmn", "", AudioFormat::kPcm, 16000, 50, 0, 0),
       long_text + "|cmn||50|0|0|pcm|16000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> reply = worker.get().Synthesize(c.request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, c.reply);
  }

  // Audio far larger than a socket's buffer comes whole and in order.
  const std::optional<std::string> large = worker.Say("bytes:5000000");
  ASSERT_TRUE(large);
  ASSERT_EQ(large->size(), 5000000u);
  for (std::size_t index = 0; index < large->size(); index += 4093) {
    ASSERT_EQ(static_cast<unsigned char>((*large)[index]), index % 251) << index;
  }
  // None of these requests ends a worker, so nothing is reported.
  EXPECT_TRUE(worker.Reports().empty());
}

// For each ending, the failing request returns nothing, its process is gone, the next request runs
// in a new process, and the newest report names the ending but not the request's text. "half"
// exits with status 0, so a truncated reply counts as an ending even after a clean exit.
TEST(SynthesisWorkerTest, AWorkerThatEndsCostsOneRequestAndIsReplaced) {
  const struct {
    const char* text;
    const char* ending;  // as the report tells it
  } cases[] = {
      {"crash", "(signal 6"},
      {"quit", "(exit status 3)"},
      {"half", "(exit status 0)"},
  };
  ScriptedWorker worker;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const pid_t before = worker.Pid();
    ASSERT_GT(before, 0);
    EXPECT_FALSE(worker.Say(c.text));
    EXPECT_TRUE(ProcessIsGone(before));

    const pid_t after = worker.Pid();
    EXPECT_GT(after, 0);
    EXPECT_NE(after, before);
    const std::vector<std::string> reports = worker.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().find("synthesis worker ended"), std::string::npos) << reports.back();
    EXPECT_NE(reports.back().find(c.ending), std::string::npos) << reports.back();
    EXPECT_EQ(reports.back().find(c.text), std::string::npos) << reports.back();
  }
  // Exactly one report per ending: the pid requests that started each replacement report nothing.
  EXPECT_EQ(worker.Reports().size(), std::size(cases));
}

// "fail" gives no audio, but the process stays: same pid and no report.
TEST(SynthesisWorkerTest, AFailedSynthesisKeepsTheWorker) {
  ScriptedWorker worker;
  const pid_t before = worker.Pid();
  EXPECT_FALSE(worker.Say("fail"));
  EXPECT_EQ(worker.Pid(), before);
  EXPECT_TRUE(worker.Reports().empty());
}

// With a 500 ms limit, "hang" is stopped, its process ends, one report names the limit in
// milliseconds, and the next request runs in a fresh process.
TEST(SynthesisWorkerTest, AStuckSynthesisIsStoppedAtTheTimeLimit) {
  ScriptedWorker worker({}, 500ms);
  const pid_t stuck = worker.Pid();
  EXPECT_FALSE(worker.Say("hang"));
  EXPECT_TRUE(ProcessIsGone(stuck));
  const std::vector<std::string> reports = worker.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("took longer than 500 ms"), std::string::npos) << reports[0];

  const pid_t next = worker.Pid();
  EXPECT_GT(next, 0);
  EXPECT_NE(next, stuck);
}

// In each case Start fails, a later request fails too, and the first report names the cause; the
// never-ready worker is ended by signal 9, and the missing program shows exit status 127.
TEST(SynthesisWorkerTest, AWorkerThatCannotStartIsReported) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string program;
    const char* report;  // nullptr: none expected
  } cases[] = {
      {"engine fails", {"--engine-fails"}, SHENGXIA_SCRIPTED_WORKER,
       "the speech engine could not start (exit status 1)"},
      {"never ready", {"--never-ready"}, SHENGXIA_SCRIPTED_WORKER, "did not start (signal 9"},
      {"no program", {}, "/nonexistent/scripted_worker", "did not start (exit status 127)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWorker worker(c.arguments, 500ms, c.program);
    EXPECT_FALSE(worker.get().Start());
    EXPECT_FALSE(worker.Say("hello"));
    const std::vector<std::string> reports = worker.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
  }
}

TEST(SynthesisWorkerTest, AbandonEndsASynthesisUnderWayAndStartsNoOther) {
  const testing::ScopedTempDir folder;
  const std::filesystem::path mark = folder.path() / "hanging";
  // The worker creates the mark file just before it blocks, so the test knows the synthesis is
  // under way before it abandons it.
  ScriptedWorker worker({"--mark-hang", mark.string()});
  const pid_t pid = worker.Pid();
  std::future<std::optional<std::string>> hanging =
      std::async(std::launch::async, [&worker] { return worker.Say("hang"); });
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  // Polls every 10 ms, up to kPatience, for the mark to appear.
  while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(mark));

  worker.get().Abandon();
  // Abandon must unblock the pending Say, which returns nothing, and the worker then refuses both
  // new requests and Start.
  ASSERT_EQ(hanging.wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(hanging.get());
  EXPECT_TRUE(ProcessIsGone(pid));
  EXPECT_FALSE(worker.Say("hello"));
  EXPECT_FALSE(worker.get().Start());
  // An abandoned worker was ended on purpose: nothing to report.
  EXPECT_TRUE(worker.Reports().empty());
}

// Leaving the scope destroys the worker, and its process must be gone by then.
TEST(SynthesisWorkerTest, ItsProcessEndsWithIt) {
  pid_t pid = -1;
  {
    ScriptedWorker worker;
    pid = worker.Pid();
    ASSERT_GT(pid, 0);
  }
  EXPECT_TRUE(ProcessIsGone(pid));
}

}  // namespace
}  // namespace shengxia::gateway
