/*
 * Tests ParseCommandLine, which takes the gateway's arguments without the program name and returns
 * a Result holding either GatewayOptions or ShowUsage, or a failure. The first test reads values
 * given after an equals sign. The second checks that each bad argument list fails with kind kInput
 * and an exact Chinese message. The third checks that any help flag yields ShowUsage.
 */
#include "gateway/service/command_line.h"

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace shengxia::gateway {
namespace {

TEST(GatewayCommandLine, TakesValuesAfterAnEqualsSign) {
  const platform::Result<GatewayCommand> parsed =
      ParseCommandLine({"--listen=[::1]:0", "--queue=8", "--exit-when-idle=30", "--token="});
  ASSERT_TRUE(parsed) << parsed.failure().message;
  ASSERT_TRUE(std::holds_alternative<GatewayOptions>(*parsed));
  const GatewayOptions& options = std::get<GatewayOptions>(*parsed);
  // The brackets around an IPv6 host are dropped: "[::1]:0" gives host "::1" and port 0.
  EXPECT_EQ(options.host, "::1");
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.queue_capacity, 8u);
  EXPECT_EQ(options.exit_when_idle, std::chrono::seconds(30));
  EXPECT_EQ(options.credentials.token, "");
}

TEST(GatewayCommandLine, SaysInChineseWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } const cases[] = {
      {{"--verbose"}, "未知的选项 --verbose"},
      {{"-v"}, "未知的选项 -v"},
      {{"serve"}, "多余的参数：\"serve\""},
      {{"--token"}, "--token 需要一个值"},
      {{"--help=yes"}, "--help 不带值"},
      {{"--listen", "localhost"}, "--listen 需要 HOST:PORT 形式的地址，而不是 \"localhost\""},
      {{"--listen=h:65536"}, "--listen 需要 HOST:PORT 形式的地址，而不是 \"h:65536\""},
      {{"--queue", "1001"}, "--queue 需要 1 到 1000 之间的整数，而不是 \"1001\""},
      {{"--exit-when-idle", "0"}, "--exit-when-idle 需要 1 到 86400 之间的整数，而不是 \"0\""},
      {{"--exit-when-idle", "86401"},
       "--exit-when-idle 需要 1 到 86400 之间的整数，而不是 \"86401\""},
      // What comes before --help is read, and refused.
      {{"--queue", "x", "--help"}, "--queue 需要 1 到 1000 之间的整数，而不是 \"x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const platform::Result<GatewayCommand> parsed = ParseCommandLine(c.arguments);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.failure().kind, platform::FailureKind::kInput);
    EXPECT_EQ(parsed.failure().message, c.message);
  }
}

TEST(GatewayCommandLine, HelpShowsTheUsageWhateverFollows) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help", "--verbose"}, {"--queue", "2", "-h", "extra"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const platform::Result<GatewayCommand> parsed = ParseCommandLine(arguments);
    ASSERT_TRUE(parsed) << parsed.failure().message;
    EXPECT_TRUE(std::holds_alternative<ShowUsage>(*parsed));
  }
}

}  // namespace
}  // namespace shengxia::gateway
