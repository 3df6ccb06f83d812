#include "gateway/service/log_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "gateway/service/unique_fd.h"
#include "platform/text/utf_codec.h"

namespace shengxia::gateway {
namespace {

// A pipe whose reading end the test holds, as a log reader that may stop
// reading.
class LogPipe {
 public:
  LogPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      read_end_.Reset(ends[0]);
      write_end_.Reset(ends[1]);
    }
  }
  int write_end() const { return write_end_.get(); }

  // Everything the pipe holds now.
  std::string Drain() {
    std::string text;
    char buffer[4096];
    for (pollfd readable{read_end_.get(), POLLIN, 0}; ::poll(&readable, 1, 0) == 1;) {
      const ssize_t got = ::read(read_end_.get(), buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  UniqueFd read_end_;
  UniqueFd write_end_;
};

TEST(LogOutputTest, WritesEachLineWholeAndCutsOverlongOnesBetweenCharacters) {
  LogPipe pipe;
  LogOutput log(pipe.write_end());
  // 682 three-byte characters and one more: the cut falls after 2046 bytes.
  std::string overlong;
  for (int i = 0; i < 700; ++i) overlong += "声";
  log.Write("first");
  log.Write(overlong);
  log.Write("");
  const std::string text = pipe.Drain();
  const std::string expected_cut = overlong.substr(0, 2046);
  EXPECT_EQ(text, "first\n" + expected_cut + "\n\n");
  EXPECT_TRUE(platform::IsValidUtf8(text));
}

TEST(LogOutputTest, ALogNobodyReadsDropsLinesAndLaterSaysHowMany) {
  LogPipe pipe;
  LogOutput log(pipe.write_end());
  // Far more than a pipe holds (64 KiB by default): were Write to wait for
  // the reader, the test would stop here.
  constexpr std::size_t kLines = 5000;
  const std::string line(99, 'x');  // 100 bytes with its line break
  for (std::size_t i = 0; i < kLines; ++i) log.Write(line);

  const std::string kept = pipe.Drain();
  ASSERT_FALSE(kept.empty());
  ASSERT_EQ(kept.size() % 100, 0u) << "a line was cut: " << kept.size();
  const std::size_t written = kept.size() / 100;
  ASSERT_LT(written, kLines);
  for (std::size_t i = 0; i < written; ++i) {
    ASSERT_EQ(kept.substr(i * 100, 100), line + "\n") << i;
  }

  log.Write("read again");
  EXPECT_EQ(pipe.Drain(), "(" + std::to_string(kLines - written) +
                              " log lines dropped: the log was not read)\nread again\n");
  log.Write("and on");
  EXPECT_EQ(pipe.Drain(), "and on\n");
}

}  // namespace
}  // namespace shengxia::gateway
