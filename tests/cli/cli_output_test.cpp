// Where shengxia-cli's audio goes: through symbolic links, into devices
// and FIFOs, onto a standard output that is closed or that nobody reads,
// onto a full disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run_fixture.h"
#include "test_support/file_inspection.h"

namespace shengxia::cli {
namespace {

namespace fs = std::filesystem;
using testing::FileText;
using testing::Quoted;
using testing::Ran;
using testing::RunSetting;
using testing::TextCarriedBy;
using testing::TextOfAudioFile;

// 720 characters: three requests, joined.
std::string LongText() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "这是一个相当长的句子，用来测试分段。";
  return text;
}

class CliOutputTest : public testing::CliRunTest {
 protected:
  // A temporary directory of the run's own, whose leftovers a test can see.
  fs::path TempFolder() {
    const fs::path temp = folder() / "temp";
    fs::create_directories(temp);
    return temp;
  }
  std::string TempEnvironment() { return "TMPDIR=" + Quoted(TempFolder().string() + "/"); }
};

TEST_F(CliOutputTest, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
  fs::create_directory(folder() / "real");
  std::ofstream(folder() / "real" / "target.wav") << "old";
  struct Case {
    const char* name;
    std::vector<std::pair<fs::path, fs::path>> links;  // link, what it points to
    fs::path output;
    fs::path target;
  };
  const Case cases[] = {
      {"relative", {{"one.wav", "real/target.wav"}}, "one.wav", "real/target.wav"},
      {"absolute", {{"two.wav", folder() / "real" / "target.wav"}}, "two.wav", "real/target.wav"},
      {"a chain", {{"three.wav", "chain/four.wav"}, {"chain/four.wav", "../real/target.wav"}},
       "three.wav", "real/target.wav"},
      {"dangling", {{"five.wav", "real/created.wav"}}, "five.wav", "real/created.wav"},
  };
  fs::create_directory(folder() / "chain");
  for (const Case& c : cases) {
    for (const auto& [link, points_to] : c.links) fs::create_symlink(points_to, folder() / link);
    const std::optional<shengxia::testing::FileIdentity> before =
        shengxia::testing::IdentityOf(folder() / c.target);
    const std::string text = std::string("写到链接的目标：") + c.name;
    const Ran ran = Run({"-o", c.output.string(), text});
    EXPECT_EQ(ran.status, 0) << c.name << ": " << ran.err;
    EXPECT_EQ(ran.out, c.output.string() + "\n") << c.name;
    EXPECT_EQ(TextOfAudioFile(folder() / c.target, "wav"), text) << c.name;
    for (const auto& [link, points_to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder() / link))) << c.name << ": " << link;
      EXPECT_EQ(fs::read_symlink(folder() / link), points_to) << c.name;
    }
    if (before) {
      EXPECT_NE(shengxia::testing::IdentityOf(folder() / c.target)->inode, before->inode)
          << c.name << ": replaced by a rename, not written over";
    }
  }
  EXPECT_EQ(shengxia::testing::NamesIn(folder() / "real"),
            (std::set<std::string>{"created.wav", "target.wav"}))
      << "no temporary left beside the target";
}

TEST_F(CliOutputTest, TheTemporaryIsMadeBesideTheTargetOnItsOwnFileSystem) {
  // A rename cannot cross file systems: had the temporary been made beside
  // the link, the run would fail.
  struct stat here {}, shared_memory {};
  if (::stat(folder().c_str(), &here) != 0 || ::stat("/dev/shm", &shared_memory) != 0 ||
      here.st_dev == shared_memory.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "needs a writable /dev/shm on another file system than " << folder();
  }
  struct Elsewhere {
    explicit Elsewhere(const fs::path& name) : path(fs::path("/dev/shm") / name) {
      fs::create_directory(path);
    }
    ~Elsewhere() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
    fs::path path;
  } const elsewhere(folder().filename());  // unique, as the test's folder is
  fs::create_symlink(elsewhere.path / "far.wav", folder() / "near.wav");
  const Ran ran = Run({"-o", "near.wav", "远处的文件"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(TextOfAudioFile(elsewhere.path / "far.wav", "wav"), "远处的文件");
  EXPECT_EQ(shengxia::testing::NamesIn(elsewhere.path), std::set<std::string>{"far.wav"});
}

TEST_F(CliOutputTest, ALinkThatCannotBeFollowedFailsBeforeAnyRequest) {
  fs::create_symlink("loop-b.wav", folder() / "loop-a.wav");
  fs::create_symlink("loop-a.wav", folder() / "loop-b.wav");
  fs::create_directory(folder() / "folder.wav");
  for (const std::string output : {"loop-a.wav", "folder.wav"}) {
    const Ran ran = Run({"-o", output, "文本"});
    EXPECT_EQ(ran.status, 3) << output;
    EXPECT_NE(ran.err.find("无法写入 " + output + "："), std::string::npos) << ran.err;
  }
  EXPECT_TRUE(Targets().empty());
  EXPECT_TRUE(Written().empty());
}

TEST_F(CliOutputTest, DevicesAreWrittenIntoWithoutATemporaryBesideThem) {
  // Any user may write to /dev/null but only root may create files in
  // /dev: run as an ordinary user when the tests run as root.
  RunSetting setting;
  setting.environment = TempEnvironment();
  if (::geteuid() == 0) {
    fs::permissions(folder(), fs::perms::all);
    fs::permissions(TempFolder(), fs::perms::all);
    setting.wrapper = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  fs::create_symlink("/dev/null", folder() / "quiet.wav");
  for (const std::string& text : {std::string("短的文本"), LongText()}) {
    for (const std::string output : {"/dev/null", "quiet.wav"}) {
      const Ran ran = Run({"-o", output, text}, setting);
      EXPECT_EQ(ran.status, 0) << output << ": " << ran.err;
      EXPECT_EQ(ran.out, output + "\n");
    }
  }
  EXPECT_EQ(fs::read_symlink(folder() / "quiet.wav"), "/dev/null") << "the link stays";
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(shengxia::testing::NamesIn(TempFolder()).empty()) << "the long text's temporary";
}

TEST_F(CliOutputTest, ADeviceThatRefusesTheAudioIsAWriteFailure) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string& text : {std::string("短的文本"), LongText()}) {
    const Ran ran = Run({"-o", "/dev/full", text}, "", true, TempEnvironment());
    EXPECT_EQ(ran.status, 3) << ran.err;
    EXPECT_NE(ran.err.find("无法写入 /dev/full：磁盘已满"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out, "");
  }
  EXPECT_TRUE(shengxia::testing::NamesIn(TempFolder()).empty()) << "the long text's temporary";
}

TEST_F(CliOutputTest, AFifoGetsTheAudioAsItIs) {
  ASSERT_EQ(::mkfifo((folder() / "pipe").c_str(), 0600), 0);
  for (const std::string format : {"wav", "mp3"}) {
    for (const std::string& text : {std::string("流进管道"), LongText()}) {
      RunSetting setting;
      setting.environment = TempEnvironment();
      // The reader gives up after a while should the program never open the
      // FIFO.
      setting.wrapper = "sh -c '(timeout 20 cat pipe > got &); exec \"$0\" \"$@\"'";
      const Ran ran = Run({"-f", format, "-o", "pipe", text}, setting);
      EXPECT_EQ(ran.status, 0) << ran.err;
      // cat ends when the program closes the FIFO; wait for its last write.
      std::string got;
      for (int i = 0; i < 200 && (got = FileText(folder() / "got")) != "<missing>" &&
                      TextCarriedBy(got, format) != text;
           ++i) {
        ::usleep(20'000);
      }
      EXPECT_EQ(TextCarriedBy(got, format), text) << format;
      EXPECT_EQ(fs::status(folder() / "pipe").type(), fs::file_type::fifo);
      fs::remove(folder() / "got");
    }
  }
  EXPECT_TRUE(shengxia::testing::NamesIn(TempFolder()).empty());
}

TEST_F(CliOutputTest, AClosedStandardOutputTakesNoAudioAndBreaksNoFile) {
  RunSetting closed;
  closed.output_redirection = ">&-";
  const Ran to_stdout = Run({"-o", "-", "文本"}, closed);
  EXPECT_EQ(to_stdout.status, 3);
  EXPECT_NE(to_stdout.err.find("无法写入标准输出：标准输出已关闭"), std::string::npos)
      << to_stdout.err;
  EXPECT_TRUE(Targets().empty()) << "nothing asked for audio that cannot go anywhere";

  // The first file the program opens must not become its standard output,
  // where the written path would land in the audio.
  const Ran to_file = Run({"-o", "kept.wav", "文本"}, closed);
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.err, "");
  EXPECT_EQ(TextOfAudioFile(folder() / "kept.wav", "wav"), "文本");

  // While the slow first line's file is open, the other lines print their
  // paths: more bytes than its audio holds.
  std::ofstream lines(folder() / "lines.txt");
  lines << "慢\n";
  for (int line = 2; line <= 13; ++line) lines << "第 " << line << " 行\n";
  lines.close();
  const Ran batch = Run({"--batch", "lines.txt", "-o", "out", "-j", "2"}, closed);
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(TextOfAudioFile(folder() / "out" / "01.wav", "wav"), "慢");
  for (int line = 2; line <= 13; ++line) {
    const std::string name = (line < 10 ? "0" : "") + std::to_string(line) + ".wav";
    EXPECT_EQ(TextOfAudioFile(folder() / "out" / name, "wav"),
              "第 " + std::to_string(line) + " 行");
  }
}

TEST_F(CliOutputTest, AStandardOutputNobodyReadsIsAWriteFailure) {
  // A pipe whose reading end is closed before the program starts.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  RunSetting setting;
  setting.environment = TempEnvironment();
  setting.output_redirection = ">&" + std::to_string(ends[1]);
  // As a shell starts it: SIGPIPE not ignored, whatever this process does
  // with it.
  setting.wrapper = "env --default-signal=PIPE";
  for (const std::string& text : {std::string("没人听"), LongText()}) {
    const Ran ran = Run({"-o", "-", text}, setting);
    EXPECT_EQ(ran.status, 3) << "a write failure, not death by SIGPIPE: " << ran.err;
    EXPECT_NE(ran.err.find("无法写入标准输出：读取的一方已经关闭"), std::string::npos) << ran.err;
  }
  // The written path is printed once the file is complete; its loss does
  // not undo the file.
  const Ran to_file = Run({"-o", "heard.wav", "有文件"}, setting);
  ::close(ends[1]);
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(TextOfAudioFile(folder() / "heard.wav", "wav"), "有文件");
  EXPECT_TRUE(shengxia::testing::NamesIn(TempFolder()).empty());
}

// A file system that fills up: a small tmpfs mounted for the run in a mount
// namespace of its own.
class CliFullDiskTest : public CliOutputTest {
 protected:
  // How the run gets its namespace: as an unprivileged user (user and mount
  // namespace) or as root (mount namespace); empty when neither works.
  std::string NamespaceCommand() {
    fs::create_directory(folder() / "probe");
    for (const std::string unshare : {"unshare -rm", "unshare -m"}) {
      const std::string probe = "cd " + Quoted(folder().string()) + " && " + unshare +
                                " sh -c 'mount -t tmpfs -o size=64k tmpfs probe' 2>/dev/null";
      if (std::system(probe.c_str()) == 0) return unshare;
    }
    return {};
  }
};

TEST_F(CliFullDiskTest, AFullDiskIsAWriteFailureThatLeavesNothingHalfWritten) {
  const std::string unshare = NamespaceCommand();
  if (unshare.empty()) {
    GTEST_SKIP() << "cannot mount a tmpfs here: neither a user and mount namespace "
                    "(unshare -rm) nor, as root, a mount namespace (unshare -m)";
  }
  // 256 KiB, of which the filler and the old file leave 13 pages (52 KiB):
  // a short text's 128 KiB audio fails midway, as does the second of a long
  // text's three 32 KiB pieces, after the first was written.
  const std::string script =
      "mount -t tmpfs -o size=256k tmpfs full && head -c 204800 /dev/zero > full/filler && "
      "printf old > full/out.wav || exit 99; "
      "\"$0\" \"$@\"; status=$?; ls -A full > listing; cat full/out.wav > after; exit $status";
  fs::create_directory(folder() / "full");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t silence;
    bool temp_on_full_disk;
    const char* reason;
  };
  const Case cases[] = {
      {"a short text", {"-o", "full/out.wav", "短"}, 128 * 1024, false, "磁盘已满"},
      {"a long text", {"-o", "full/out.wav", LongText()}, 32 * 1024, false, ""},
      {"a long text onto standard output", {"-o", "-", LongText()}, 32 * 1024, true, ""},
  };
  for (const Case& c : cases) {
    testing::FakeSpeechService service({.silence_bytes = c.silence});
    ASSERT_TRUE(service.Start());
    RunSetting setting;
    setting.with_service = false;
    setting.wrapper = unshare + " sh -c " + Quoted(script);
    if (c.temp_on_full_disk) setting.environment = "TMPDIR=full/";
    std::vector<std::string> arguments = {"--gateway", service.Address(), "--appkey", "k",
                                          "--token", "t"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Ran ran = Run(arguments, setting);
    EXPECT_EQ(ran.status, 3) << c.name << ": " << ran.err;
    const std::string where = c.temp_on_full_disk ? "无法写入临时文件夹 full/："
                                                   : "无法写入 full/out.wav：";
    EXPECT_NE(ran.err.find(where + c.reason), std::string::npos) << c.name << ": " << ran.err;
    EXPECT_EQ(FileText(folder() / "listing"), "filler\nout.wav\n") << c.name << ": no temporary";
    EXPECT_EQ(FileText(folder() / "after"), "old") << c.name << ": the old file untouched";
  }
}

}  // namespace
}  // namespace shengxia::cli
