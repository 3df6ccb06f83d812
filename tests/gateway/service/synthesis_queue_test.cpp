#include "gateway/service/synthesis_queue.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace shengxia::gateway {
namespace {

TtsRequest WithText(std::string text) {
  TtsRequest request;
  request.text = std::move(text);
  return request;
}

TEST(SynthesisQueueTest, RunsJobsOneAtATimeInTheOrderGiven) {
  std::mutex mutex;
  std::vector<std::string> order;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  SynthesisQueue queue(
      [&](const TtsRequest& request) {
        const int now = ++running;
        most_running = std::max(most_running.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
          const std::lock_guard lock(mutex);
          order.push_back(request.text);
        }
        --running;
        return SynthesisQueue::Result("audio " + request.text);
      },
      16);
  std::vector<std::future<SynthesisQueue::Result>> results;
  for (const char* text : {"a", "b", "c", "d"}) {
    auto submitted = queue.Submit(WithText(text));
    ASSERT_TRUE(submitted);
    results.push_back(std::move(*submitted));
  }
  EXPECT_EQ(results[2].get(), "audio c");
  EXPECT_EQ(results[0].get(), "audio a");
  EXPECT_EQ(results[3].get(), "audio d");
  EXPECT_EQ(results[1].get(), "audio b");
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(most_running.load(), 1);
}

TEST(SynthesisQueueTest, RefusesBeyondCapacityAndAnswersWaitingJobsOnStop) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  SynthesisQueue queue(
      [&](const TtsRequest&) {
        started.set_value();
        released.wait();
        return SynthesisQueue::Result("done");
      },
      2);
  auto running = queue.Submit(WithText("running"));
  ASSERT_TRUE(running);
  started.get_future().wait();
  auto waiting_one = queue.Submit(WithText("1"));
  auto waiting_two = queue.Submit(WithText("2"));
  ASSERT_TRUE(waiting_one && waiting_two);
  EXPECT_EQ(queue.waiting(), 2u);
  EXPECT_FALSE(queue.Submit(WithText("3")));

  queue.Stop();
  EXPECT_EQ(waiting_one->get(), std::nullopt);
  EXPECT_EQ(waiting_two->get(), std::nullopt);
  EXPECT_FALSE(queue.Submit(WithText("after stop")));
  release.set_value();
  EXPECT_EQ(running->get(), "done");
}

}  // namespace
}  // namespace shengxia::gateway
