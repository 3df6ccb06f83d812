/*
 * Tests the synthesis queue with a synthesizer that can hold the job named "held" at a Gate, so
 * each test can pin the queue with one job under way and then submit, refuse, cancel or stop the
 * others. Journal records under one mutex the texts the synthesizer got and the strings each
 * completion received, so order can be checked across the queue's thread and the test's. In every
 * test OpenAtExit is declared after the queue, so it is destroyed first and opens the gate before
 * the queue's destructor runs. Every wait is bounded by kPatience, so a broken queue fails a test
 * instead of hanging it.
 */
#include "gateway/service/synthesis_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace shengxia::gateway {
namespace {

// Long enough for any healthy run; only a broken queue waits this long.
constexpr std::chrono::seconds kPatience(10);

// Only the text matters to these synthesizers; every other field keeps its default.
TtsRequest WithText(std::string text) {
  TtsRequest request;
  request.text = std::move(text);
  return request;
}

// Holds the jobs that reach it until it is opened, and tells the test how
// many have reached it.
class Gate {
 public:
  // Notifying all wakes both a job held in Pass and a test blocked in WaitForArrivals, since they
  // share one condition variable.
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

  // Called by a job: waits (boundedly) until the gate is open.
  void Pass() {
    // The arrival is counted and announced before waiting, so a test in WaitForArrivals learns
    // that the job reached the gate; if the gate never opens, the job gives up after kPatience and
    // goes on.
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait_for(lock, kPatience, [this] { return open_; });
  }

  // False when fewer than count jobs arrived within kPatience; the tests assert on it, so a job
  // that never starts fails the test rather than blocking it.
  bool WaitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Once set, it is never cleared, so a second Open changes nothing.
  bool open_ = false;
  // Counts calls to Pass, whether or not the gate was open at the time.
  int arrived_ = 0;
};

// Opens the gate when the test ends, however it ends, so that the queue's
// destructor never waits for a held job.
class OpenAtExit {
 public:
  // Holds a reference, so the gate must be declared before this object to outlive it.
  explicit OpenAtExit(Gate& gate) : gate_(gate) {}
  OpenAtExit(const OpenAtExit&) = delete;
  OpenAtExit& operator=(const OpenAtExit&) = delete;
  ~OpenAtExit() { gate_.Open(); }

 private:
  Gate& gate_;
};

// What the synthesizer was given and what the completions received, in
// order, from whichever thread.
class Journal {
 public:
  // Answering "audio " plus the text lets a completion such as "b -> audio b" show that the result
  // came from this synthesizer for that very request.
  SynthesisQueue::Result Synthesize(const TtsRequest& request) {
    const std::lock_guard lock(mutex_);
    synthesized_.push_back(request.text);
    return "audio " + request.text;
  }

  // The name is captured by value and the journal by pointer, so the journal must outlive every
  // completion the queue may still call. A result with no value is written as " -> nothing", which
  // is how jobs answered by Stop appear.
  SynthesisQueue::Completion CompletionFor(std::string name) {
    return [this, name = std::move(name)](SynthesisQueue::Result result) {
      {
        const std::lock_guard lock(mutex_);
        completed_.push_back(name + (result ? " -> " + *result : " -> nothing"));
      }
      // Notifies after the lock is released, so a woken waiter can take it at once.
      changed_.notify_all();
    };
  }

  bool WaitForCompletions(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return completed_.size() >= count; });
  }

  // Returns a copy taken under the lock, so the test compares it without racing the queue's
  // thread.
  std::vector<std::string> synthesized() const {
    const std::lock_guard lock(mutex_);
    return synthesized_;
  }

  std::vector<std::string> completed() const {
    const std::lock_guard lock(mutex_);
    return completed_;
  }

 private:
  // Mutable so the const accessors can still lock.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> synthesized_;
  std::vector<std::string> completed_;
};

using Texts = std::vector<std::string>;

// A synthesizer that holds the job named "held" at `gate`.
SynthesisQueue::Synthesizer HoldingAt(Gate& gate, Journal& journal) {
  // Both are captured by reference; each test declares the gate and journal before the queue, so
  // they outlive the thread that runs this.
  return [&gate, &journal](const TtsRequest& request) {
    if (request.text == "held") gate.Pass();
    return journal.Synthesize(request);
  };
}

// With capacity 16, the held job occupies the queue while b, c and d wait; running and
// most_running record the peak number of synthesizer calls in flight, which must stay at 1.
TEST(SynthesisQueueTest, RunsJobsOneAtATimeInTheOrderGiven) {
  Gate gate;
  Journal journal;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  SynthesisQueue queue(
      [&](const TtsRequest& request) {
        // Each call raises running on entry and lowers it on exit, so with jobs strictly one at a
        // time the peak seen is 1.
        const int now = ++running;
        most_running = std::max(most_running.load(), now);
        if (request.text == "held") gate.Pass();
        auto result = journal.Synthesize(request);
        --running;
        return result;
      },
      16);
  const OpenAtExit open_at_exit(gate);

  ASSERT_TRUE(queue.Submit(WithText("held"), journal.CompletionFor("held")));
  // Waiting until the held job is at the gate makes sure the next three are queued rather than
  // running, so waiting() reads exactly 3.
  ASSERT_TRUE(gate.WaitForArrivals(1));
  for (const char* text : {"b", "c", "d"}) {
    ASSERT_TRUE(queue.Submit(WithText(text), journal.CompletionFor(text)));
  }
  EXPECT_EQ(queue.waiting(), 3u);
  gate.Open();

  ASSERT_TRUE(journal.WaitForCompletions(4));
  EXPECT_EQ(journal.synthesized(), (Texts{"held", "b", "c", "d"}));
  EXPECT_EQ(journal.completed(),
            (Texts{"held -> audio held", "b -> audio b", "c -> audio c", "d -> audio d"}));
  EXPECT_EQ(most_running.load(), 1);
  EXPECT_EQ(queue.waiting(), 0u);
}

// Capacity 2 counts only waiting jobs: held is under way, 1 and 2 fill both places, and 3 is
// refused.
TEST(SynthesisQueueTest, RefusesBeyondCapacityAndAnswersWaitingJobsOnStop) {
  Gate gate;
  Journal journal;
  SynthesisQueue queue(HoldingAt(gate, journal), 2);
  const OpenAtExit open_at_exit(gate);

  ASSERT_TRUE(queue.Submit(WithText("held"), journal.CompletionFor("held")));
  ASSERT_TRUE(gate.WaitForArrivals(1));
  ASSERT_TRUE(queue.Submit(WithText("1"), journal.CompletionFor("1")));
  ASSERT_TRUE(queue.Submit(WithText("2"), journal.CompletionFor("2")));
  EXPECT_EQ(queue.waiting(), 2u);
  EXPECT_FALSE(queue.Submit(WithText("3"), journal.CompletionFor("3")));

  // The waiting jobs are answered on this thread, before Stop returns.
  queue.Stop();
  // Only 1 and 2 appear, since held is still at the gate, and the completions come in the order
  // the jobs were submitted.
  EXPECT_EQ(journal.completed(), (Texts{"1 -> nothing", "2 -> nothing"}));
  EXPECT_EQ(queue.waiting(), 0u);
  // A stopped queue refuses new work; the second Stop must neither fail nor answer anyone twice.
  EXPECT_FALSE(queue.Submit(WithText("after stop"), journal.CompletionFor("after stop")));
  queue.Stop();

  // Held was already under way when Stop ran, so it still finishes with real audio, as the third
  // completion.
  gate.Open();
  ASSERT_TRUE(journal.WaitForCompletions(3));
  ASSERT_TRUE(queue.WaitUntilIdle(kPatience));
  EXPECT_EQ(journal.completed(), (Texts{"1 -> nothing", "2 -> nothing", "held -> audio held"}));
  EXPECT_EQ(journal.synthesized(), (Texts{"held"}));
}

// Cancel must free a waiting place: after first is cancelled, third fits into capacity 2 where
// refused did not.
TEST(SynthesisQueueTest, CancelledWaitingJobIsDroppedAndFreesItsPlace) {
  Gate gate;
  Journal journal;
  SynthesisQueue queue(HoldingAt(gate, journal), 2);
  const OpenAtExit open_at_exit(gate);

  ASSERT_TRUE(queue.Submit(WithText("held"), journal.CompletionFor("held")));
  ASSERT_TRUE(gate.WaitForArrivals(1));
  const auto first = queue.Submit(WithText("first"), journal.CompletionFor("first"));
  const auto second = queue.Submit(WithText("second"), journal.CompletionFor("second"));
  ASSERT_TRUE(first && second);
  // Each accepted submission gets its own id, which Cancel takes.
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(queue.Submit(WithText("refused"), journal.CompletionFor("refused")));

  EXPECT_TRUE(queue.Cancel(*first));
  // A second Cancel of the same id finds nothing to drop.
  EXPECT_FALSE(queue.Cancel(*first));
  EXPECT_EQ(queue.waiting(), 1u);
  ASSERT_TRUE(queue.Submit(WithText("third"), journal.CompletionFor("third")));

  gate.Open();
  ASSERT_TRUE(journal.WaitForCompletions(3));
  ASSERT_TRUE(queue.WaitUntilIdle(kPatience));
  // The cancelled job never reaches the synthesizer, and its completion is never called.
  EXPECT_EQ(journal.synthesized(), (Texts{"held", "second", "third"}));
  EXPECT_EQ(journal.completed(),
            (Texts{"held -> audio held", "second -> audio second", "third -> audio third"}));
  EXPECT_FALSE(queue.Cancel(*second));  // already done
}

// With capacity 1, only waiting jobs can be cancelled; a job already running, or an id never
// handed out, gives false.
TEST(SynthesisQueueTest, JobUnderWayCannotBeCancelledAndStillCompletes) {
  Gate gate;
  Journal journal;
  SynthesisQueue queue(HoldingAt(gate, journal), 1);
  const OpenAtExit open_at_exit(gate);

  const auto held = queue.Submit(WithText("held"), journal.CompletionFor("held"));
  ASSERT_TRUE(held);
  ASSERT_TRUE(gate.WaitForArrivals(1));
  EXPECT_FALSE(queue.Cancel(*held));
  EXPECT_FALSE(queue.Cancel(*held + 1000));  // never submitted

  gate.Open();
  ASSERT_TRUE(journal.WaitForCompletions(1));
  EXPECT_EQ(journal.completed(), (Texts{"held -> audio held"}));
}

// Idle means nothing waiting and nothing under way: an empty queue is idle even with a zero
// timeout, while a held job keeps it busy for the whole 20 ms.
TEST(SynthesisQueueTest, IsIdleOnlyOnceTheJobUnderWayFinishes) {
  Gate gate;
  Journal journal;
  SynthesisQueue queue(HoldingAt(gate, journal), 1);
  const OpenAtExit open_at_exit(gate);
  EXPECT_TRUE(queue.WaitUntilIdle(std::chrono::milliseconds(0)));

  ASSERT_TRUE(queue.Submit(WithText("held"), journal.CompletionFor("held")));
  ASSERT_TRUE(gate.WaitForArrivals(1));
  EXPECT_FALSE(queue.WaitUntilIdle(std::chrono::milliseconds(20)));

  gate.Open();
  EXPECT_TRUE(queue.WaitUntilIdle(kPatience));
  EXPECT_EQ(journal.completed(), (Texts{"held -> audio held"}));
}

}  // namespace
}  // namespace shengxia::gateway
