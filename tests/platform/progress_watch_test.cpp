#include "platform/http_engine/progress_watch.h"

#include <chrono>

#include <gtest/gtest.h>

namespace shengxia::platform::http_engine_internal {
namespace {

using std::chrono::milliseconds;
using TimePoint = ProgressWatch::TimePoint;

const TimePoint t0 = TimePoint() + std::chrono::hours(1);

TimePoint At(int ms) { return t0 + milliseconds(ms); }

TEST(ProgressWatch, WaitingForTheAnswerEndsAfterTheReceiveLimit) {
  ProgressWatch watch;
  watch.Start({.send = milliseconds(0), .receive = milliseconds(300)}, 0);
  EXPECT_EQ(watch.Check(At(100000)), StopReason::kNone) << "connecting is libcurl's to limit";

  watch.OnRequestStarting(At(0));
  watch.OnProgress(At(1), 0, 0, 0);
  EXPECT_EQ(watch.TimeToNextDeadline(At(101)), milliseconds(200));
  EXPECT_EQ(watch.Check(At(300)), StopReason::kNone);
  EXPECT_EQ(watch.Check(At(301)), StopReason::kReceiveIdle);
  EXPECT_EQ(watch.Check(At(302)), StopReason::kReceiveIdle) << "the verdict stays";
}

TEST(ProgressWatch, ArrivingBytesRestartTheReceiveLimit) {
  ProgressWatch watch;
  watch.Start({.send = milliseconds(0), .receive = milliseconds(300)}, 0);
  watch.OnRequestStarting(At(0));
  watch.OnProgress(At(0), 0, 0, 0);
  watch.OnReceived(At(250));  // a header line
  EXPECT_EQ(watch.Check(At(500)), StopReason::kNone);
  watch.OnProgress(At(540), 0, 0, 4096);  // body bytes
  EXPECT_EQ(watch.Check(At(830)), StopReason::kNone);
  watch.OnProgress(At(830), 0, 0, 4096);  // the same count is no progress
  EXPECT_EQ(watch.Check(At(840)), StopReason::kReceiveIdle);
}

TEST(ProgressWatch, AStalledUploadEndsAfterTheSendLimit) {
  ProgressWatch watch;
  watch.Start({.send = milliseconds(300), .receive = milliseconds(0)}, 1000);
  watch.OnRequestStarting(At(0));
  // libcurl may report before it knows the upload size.
  watch.OnProgress(At(5), 0, 0, 0);
  EXPECT_EQ(watch.Check(At(200)), StopReason::kNone);
  watch.OnProgress(At(200), 1000, 400, 0);
  EXPECT_EQ(watch.Check(At(499)), StopReason::kNone);
  EXPECT_EQ(watch.TimeToNextDeadline(At(450)), milliseconds(50));
  EXPECT_EQ(watch.Check(At(500)), StopReason::kSendIdle);
}

TEST(ProgressWatch, TheReceiveLimitStartsOnceTheUploadIsDone) {
  ProgressWatch watch;
  watch.Start({.send = milliseconds(300), .receive = milliseconds(1000)}, 1000);
  watch.OnRequestStarting(At(0));
  watch.OnProgress(At(250), 1000, 500, 0);
  watch.OnProgress(At(500), 1000, 1000, 0);
  EXPECT_EQ(watch.Check(At(1400)), StopReason::kNone) << "no send limit once sent";
  EXPECT_EQ(watch.Check(At(1500)), StopReason::kReceiveIdle);
}

TEST(ProgressWatch, NoLimitsMeansNoDeadline) {
  ProgressWatch watch;
  watch.Start({}, 0);
  watch.OnRequestStarting(At(0));
  watch.OnProgress(At(0), 0, 0, 0);
  EXPECT_EQ(watch.TimeToNextDeadline(At(0)), std::nullopt);
  EXPECT_EQ(watch.Check(At(3600000)), StopReason::kNone);
}

TEST(ProgressWatch, TheTotalLimitRunsFromTheStartWhateverTheProgress) {
  ProgressWatch watch;
  watch.Start({.send = milliseconds(0), .receive = milliseconds(300)}, 0);
  watch.LimitTotal(milliseconds(1000), At(0));
  EXPECT_EQ(watch.TimeToNextDeadline(At(0)), milliseconds(1000)) << "even while connecting";
  watch.OnRequestStarting(At(100));
  watch.OnProgress(At(100), 0, 0, 0);
  for (int ms = 200; ms < 1000; ms += 200) {
    watch.OnReceived(At(ms));  // a byte now and then keeps the idle limit away
    EXPECT_EQ(watch.Check(At(ms)), StopReason::kNone) << ms;
  }
  EXPECT_EQ(watch.TimeToNextDeadline(At(900)), milliseconds(100)) << "the nearer deadline";
  EXPECT_EQ(watch.Check(At(1000)), StopReason::kTotalTime);

  watch.Start({}, 0);
  EXPECT_EQ(watch.Check(At(5000)), StopReason::kNone) << "a new transfer forgets the old limit";
  watch.LimitTotal(milliseconds(0), At(5000));
  EXPECT_EQ(watch.TimeToNextDeadline(At(5000)), std::nullopt) << "zero means none";
}

TEST(ProgressWatch, AnAbortStopsAtAnyTimeUntilCleared) {
  ProgressWatch watch;
  watch.Start({}, 0);
  watch.RequestAbort();
  EXPECT_EQ(watch.Check(At(0)), StopReason::kAborted) << "even before a request starts";

  watch.RequestAbort();
  watch.Start({}, 0);
  EXPECT_EQ(watch.Check(At(0)), StopReason::kAborted) << "an abort asked early is not lost";

  watch.ClearAbort();
  watch.Start({}, 0);
  EXPECT_EQ(watch.Check(At(0)), StopReason::kNone);
}

TEST(ProgressWatch, EachRequestOfARedirectChainStartsAfresh) {
  ProgressWatch watch;
  watch.Start({.send = milliseconds(0), .receive = milliseconds(300)}, 50);
  watch.OnRequestStarting(At(0));
  watch.OnProgress(At(10), 50, 50, 0);
  watch.OnRequestStarting(At(200));  // the redirected request, without a body
  watch.OnProgress(At(200), 0, 0, 0);
  EXPECT_EQ(watch.Check(At(450)), StopReason::kNone);
  EXPECT_EQ(watch.Check(At(500)), StopReason::kReceiveIdle);
}

}  // namespace
}  // namespace shengxia::platform::http_engine_internal
