/*
 * Tests that FailureLogLine writes time, action, place and detail on one line ending in a newline.
 */
#include "synthesis/failure_log.h"

#include <gtest/gtest.h>

namespace shengxia::synthesis {
namespace {

TEST(FailureLogLine, IsOneLineWithTimeActionPlaceAndDetail) {
  const platform::LocalDateTime time{.year = 2026, .month = 3, .day = 7, .hour = 9, .minute = 5,
                                     .second = 4, .millisecond = 42};
  EXPECT_EQ(FailureLogLine(time, "生成", "127.0.0.1:18080", "连接被拒绝"),
            "2026-03-07 09:05:04.042 生成 127.0.0.1:18080: 连接被拒绝\n");
  EXPECT_EQ(FailureLogLine(time, "生成", "", "x"), "2026-03-07 09:05:04.042 生成: x\n");
  // An empty place drops its space. Newlines, carriage returns and ESC in any part become escapes
  // like \x0A, so no part can start a second line.
  EXPECT_EQ(FailureLogLine(time, "a\nb", "h\r", "forged\nline\x1B"),
            "2026-03-07 09:05:04.042 a\\x0Ab h\\x0D: forged\\x0Aline\\x1B\n");
}

}  // namespace
}  // namespace shengxia::synthesis
