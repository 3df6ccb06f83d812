/*
 * Checks CredentialsFile, which loads a JSON settings file and writes the whole file again on each
 * edit. Every edit rewrites it compactly but keeps the bytes and order of other members, the
 * file's encoding (code page 936, UTF-8, or UTF-8 with a byte-order mark) and any symbolic links,
 * and leaves the real file at mode 0600. Load never writes. A file that cannot be parsed, read, or
 * fits over kMaxFileBytes is left as it is until the first edit moves it aside to the first free
 * info.json.bad name. Folders, FIFOs, devices and files the owner may not write are never
 * replaced. LoadProblem and LoadProblemSentence report why a file that is there was not read. Each
 * test works in its own ScopedTempDir; IdentityOf taken before and after shows whether a step
 * replaced the file.
 */
#include "settings/credentials_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/files/whole_file.h"
#include "platform/text/cp936_codec.h"
#include "test_support/file_inspection.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::settings {
namespace {

namespace fs = std::filesystem;
using testing::IdentityOf;
using testing::NamesIn;
using platform::Utf8ToCp936;

// The UTF-8 byte-order mark.
constexpr char kBom[] = "\xEF\xBB\xBF";

void WriteFileAt(const fs::path& path, const std::string& content) {
  // Binary mode writes the bytes unchanged, and the temporary stream is flushed and closed at the
  // end of the statement.
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFileAt(const fs::path& path) {
  const auto bytes = platform::ReadWholeFile(path);
  // "<missing>" tells an absent file apart from an empty one.
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

// The names in `folder`, to see that no temporary was left behind.

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  // stat follows links, so this is the mode of the final target; a failed stat gives 0, which
  // never equals 0600.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class CredentialsFileTest : public ::testing::Test {
 protected:
  fs::path Path() const { return temp_.path() / "info.json"; }

  void WriteFile(const std::string& content) { WriteFileAt(Path(), content); }

  std::string FileText() const { return ReadFileAt(Path()); }

  // The user typing both loaded values into their boxes again.
  static void EditBoth(CredentialsFile& file) {
    const std::string appkey = file.Appkey();
    const std::string token = file.Token();
    file.SetAppkey(appkey);
    file.SetToken(token);
  }

  testing::ScopedTempDir temp_;
};

TEST_F(CredentialsFileTest, TypingWithoutAFileWritesItAfterEveryCharacter) {
  CredentialsFile file(Path());
  // Without a file, Load fails and writes nothing; after that, each setter writes a whole file
  // holding just the members set so far.
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(FileText(), "<missing>");
  EXPECT_EQ(file.SetAppkey("a"), SaveResult::kWritten);
  EXPECT_EQ(FileText(), R"({"appkey":"a"})");
  EXPECT_EQ(file.SetAppkey("ab"), SaveResult::kWritten);
  EXPECT_EQ(FileText(), R"({"appkey":"ab"})");
}

// Members the file lacks are added at the end, in the order they were first set.
TEST_F(CredentialsFileTest, MemberOrderFollowsTheFirstEdits) {
  CredentialsFile file(Path());
  file.Load();
  file.SetToken("t");
  file.SetAppkey("k");
  EXPECT_EQ(FileText(), R"({"token":"t","appkey":"k"})");
  EXPECT_EQ(file.Appkey(), "k");
  EXPECT_EQ(file.Token(), "t");
}

TEST_F(CredentialsFileTest, LoadingWritesNothingAndAnEditRewritesCompactly) {
  struct Case {
    const char* name;
    std::string content;
    std::string appkey;
    std::string token;
    std::string rewritten;
  } const cases[] = {
      {"both members", R"({"appkey":"x","token":"y"})", "x", "y", R"({"appkey":"x","token":"y"})"},
      {"appkey only", R"({"appkey":"x"})", "x", "", R"({"appkey":"x","token":""})"},
      {"other members in place", R"({"n":1.50,"appkey":"x","gateway":"h","token":"y","z":[1]})",
       "x", "y", R"({"n":1.50,"appkey":"x","gateway":"h","token":"y","z":[1]})"},
      {"pretty-printed", "{\r\n\t\"appkey\": \"x\",\r\n\t\"token\": \"y\"\r\n}\r\n", "x", "y",
       R"({"appkey":"x","token":"y"})"},
      {"escaped slash", R"({"appkey":"a\/b","token":"c/d"})", "a/b", "c/d",
       R"({"appkey":"a\/b","token":"c\/d"})"},
      {"up to the first zero byte", std::string("{\"appkey\":\"x\"}\0garbage", 23), "x", "",
       R"({"appkey":"x","token":""})"},
      {"Chinese in code page 936", Utf8ToCp936(R"({"appkey":"密钥","token":"令牌"})"),
       Utf8ToCp936("密钥"), Utf8ToCp936("令牌"), Utf8ToCp936(R"({"appkey":"密钥","token":"令牌"})")},
  };
  for (const auto& c : cases) {
    WriteFile(c.content);
    const auto before = IdentityOf(Path());
    CredentialsFile file(Path());
    ASSERT_TRUE(file.Load()) << c.name;
    EXPECT_EQ(file.Appkey(), c.appkey) << c.name;
    EXPECT_EQ(file.Token(), c.token) << c.name;
    // A file that is pure ASCII counts as code page 936.
    EXPECT_EQ(file.encoding(), FileEncoding::kCp936) << c.name;
    EXPECT_EQ(FileText(), c.content) << c.name;
    // Same identity: Load neither replaced nor touched the file.
    EXPECT_EQ(IdentityOf(Path()), before) << c.name;
    EditBoth(file);
    EXPECT_EQ(FileText(), c.rewritten) << c.name;
  }
}

// Load leaves the broken file alone. The first edit finds info.json.bad taken, so it moves the
// file to info.json.bad.1 and writes a new one. The second edit sees a valid file, so nothing else
// is moved.
TEST_F(CredentialsFileTest, LeavesAnUnparsableFileAloneUntilTheFirstEditMovesItAside) {
  WriteFile("{\"appkey\":\"x\",");
  WriteFileAt(temp_.path() / "info.json.bad", "an older one");
  CredentialsFile file(Path());
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(file.Appkey(), "");
  EXPECT_EQ(FileText(), "{\"appkey\":\"x\",");
  file.SetToken("t");
  EXPECT_EQ(FileText(), R"({"token":"t"})");
  EXPECT_EQ(ReadFileAt(temp_.path() / "info.json.bad"), "an older one");
  EXPECT_EQ(ReadFileAt(temp_.path() / "info.json.bad.1"), "{\"appkey\":\"x\",")
      << "what the user wrote is kept";
  file.SetAppkey("a");
  EXPECT_EQ(FileText(), R"({"token":"t","appkey":"a"})");
  EXPECT_EQ(NamesIn(temp_.path()),
            (std::set<std::string>{"info.json", "info.json.bad", "info.json.bad.1"}))
      << "only the file that could not be read is moved aside, once";
}

// An empty file fails to load, but it holds nothing worth keeping, so no .bad copy is made.
TEST_F(CredentialsFileTest, AnEmptyFileIsNotMovedAside) {
  WriteFile("");
  CredentialsFile file(Path());
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(file.SetToken("t"), SaveResult::kWritten);
  EXPECT_EQ(NamesIn(temp_.path()), std::set<std::string>{"info.json"});
}

// Start-up must not wait on a FIFO or read /dev/zero for ever, and an edit
// must never replace a FIFO or a device with a file. (A Load that blocked
// would fail by hanging past the test's time-out.)
TEST_F(CredentialsFileTest, OnlyARegularFileWithinTheLimitIsReadOrReplaced) {
  // A FIFO: Load must not block on it, and SetAppkey fails rather than replacing it with a regular
  // file.
  ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
  CredentialsFile fifo(Path());
  EXPECT_FALSE(fifo.Load());
  EXPECT_EQ(fifo.Appkey(), "");
  EXPECT_EQ(fifo.SetAppkey("a"), SaveResult::kFailed);
  EXPECT_TRUE(fs::is_fifo(Path())) << "the FIFO is still there";
  fs::remove(Path());

  // A link to a character device: it is not read, and the link survives the failed edit.
  fs::create_symlink("/dev/zero", Path());
  CredentialsFile zero(Path());
  EXPECT_FALSE(zero.Load());
  EXPECT_EQ(zero.SetAppkey("a"), SaveResult::kFailed);
  EXPECT_TRUE(fs::is_symlink(Path()));
  EXPECT_TRUE(fs::is_character_file("/dev/zero"));
  fs::remove(Path());

  // Valid JSON, but over the limit: read as a file that cannot be parsed.
  const std::string large = R"({"appkey":"x","pad":")" +
                            std::string(CredentialsFile::kMaxFileBytes, ' ') + "\"}";
  WriteFile(large);
  CredentialsFile over(Path());
  EXPECT_FALSE(over.Load());
  EXPECT_EQ(over.Appkey(), "");
  EXPECT_EQ(over.SetToken("t"), SaveResult::kWritten);
  EXPECT_EQ(FileText(), R"({"token":"t"})");
  EXPECT_EQ(ReadFileAt(temp_.path() / "info.json.bad"), large);

  // The fixed text {"appkey":"x","pad":" plus "} comes to 23 bytes, so this padding makes the file
  // exactly kMaxFileBytes long, which still loads.
  const std::string at_limit = R"({"appkey":"x","pad":")" +
                               std::string(CredentialsFile::kMaxFileBytes - 23, ' ') + "\"}";
  ASSERT_EQ(at_limit.size(), CredentialsFile::kMaxFileBytes);
  WriteFile(at_limit);
  CredentialsFile within(Path());
  EXPECT_TRUE(within.Load());
  EXPECT_EQ(within.Appkey(), "x");
}

// max_answer_mib must be an integer in 1..4096 and request_timeout_s an integer in 1..3600. Zero,
// values past the top, strings and fractions give nullopt, not a clamped value, and Load still
// succeeds.
TEST_F(CredentialsFileTest, TheAnswerAndTimeLimitsAreIntegersWithinTheirRanges) {
  struct Case {
    const char* content;
    std::optional<std::int64_t> mebibytes;
    std::optional<std::int64_t> seconds;
  } const cases[] = {
      {R"({"max_answer_mib":64,"request_timeout_s":120})", 64, 120},
      {R"({"max_answer_mib":1,"request_timeout_s":1})", 1, 1},
      {R"({"max_answer_mib":4096,"request_timeout_s":3600})", 4096, 3600},
      {R"({"max_answer_mib":0,"request_timeout_s":0})", std::nullopt, std::nullopt},
      {R"({"max_answer_mib":4097,"request_timeout_s":3601})", std::nullopt, std::nullopt},
      {R"({"max_answer_mib":"64","request_timeout_s":12.5})", std::nullopt, std::nullopt},
      {R"({"appkey":"x"})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    WriteFile(c.content);
    CredentialsFile file(Path());
    ASSERT_TRUE(file.Load()) << c.content;
    EXPECT_EQ(file.MaxAnswerMib(), c.mebibytes) << c.content;
    EXPECT_EQ(file.RequestTimeoutSeconds(), c.seconds) << c.content;
  }
}

// A missing file gives an empty gateway, not an error.
TEST_F(CredentialsFileTest, ReadsTheConfiguredGateway) {
  WriteFile(R"({"appkey":"x","token":"y","gateway":"http://127.0.0.1:9"})");
  CredentialsFile file(Path());
  ASSERT_TRUE(file.Load());
  EXPECT_EQ(file.Gateway(), "http://127.0.0.1:9");
  CredentialsFile without(temp_.path() / "other.json");
  without.Load();
  EXPECT_EQ(without.Gateway(), "");
}

// Only the JSON literal true counts; the string "true", 1, null and [true] all leave checks on.
TEST_F(CredentialsFileTest, OnlyTheJsonBooleanTrueTurnsCertificateChecksOff) {
  struct Case {
    const char* content;
    bool insecure;
  } const cases[] = {
      {R"({"appkey":"x","insecure_tls":true})", true},
      {R"({"insecure_tls":false})", false},
      {R"({"insecure_tls":"true"})", false},
      {R"({"insecure_tls":1})", false},
      {R"({"insecure_tls":null})", false},
      {R"({"insecure_tls":[true]})", false},
      {R"({"appkey":"x"})", false},
  };
  for (const auto& c : cases) {
    WriteFile(c.content);
    CredentialsFile file(Path());
    ASSERT_TRUE(file.Load()) << c.content;
    EXPECT_EQ(file.InsecureTls(), c.insecure) << c.content;
  }
}

// max_text_chars must be an integer in 1..100000; anything else, including a value far too large
// to fit, gives nullopt.
TEST_F(CredentialsFileTest, ThePieceLimitIsAnIntegerWithinItsRange) {
  struct Case {
    const char* content;
    std::optional<std::size_t> limit;
  } const cases[] = {
      {R"({"max_text_chars":120})", 120},
      {R"({"max_text_chars":1})", 1},
      {R"({"max_text_chars":100000})", 100000},
      {R"({"max_text_chars":0})", std::nullopt},
      {R"({"max_text_chars":100001})", std::nullopt},
      {R"({"max_text_chars":-5})", std::nullopt},
      {R"({"max_text_chars":120.5})", std::nullopt},
      {R"({"max_text_chars":"120"})", std::nullopt},
      {R"({"max_text_chars":99999999999999})", std::nullopt},
      {R"({"appkey":"x"})", std::nullopt},
  };
  for (const auto& c : cases) {
    WriteFile(c.content);
    CredentialsFile file(Path());
    ASSERT_TRUE(file.Load()) << c.content;
    EXPECT_EQ(file.MaxTextChars(), c.limit) << c.content;
  }
}

// insecure_tls keeps its place between appkey and token when the token is rewritten.
TEST_F(CredentialsFileTest, TheRewriteKeepsTheCertificateSettingInPlace) {
  WriteFile(R"({"appkey":"x","insecure_tls":true,"token":"y"})");
  CredentialsFile file(Path());
  ASSERT_TRUE(file.Load());
  EXPECT_TRUE(file.InsecureTls());
  file.SetToken("z");
  EXPECT_EQ(FileText(), R"({"appkey":"x","insecure_tls":true,"token":"z"})");
}

// The file starts at 0644 and must be 0600 after the edit, with only info.json left in the folder.
TEST_F(CredentialsFileTest, ReplacesTheFileAtomicallyAndKeepsItPrivate) {
  WriteFile(R"({"appkey":"old"})");
  ::chmod(Path().c_str(), 0644);
  CredentialsFile file(Path());
  ASSERT_TRUE(file.Load());
  ASSERT_EQ(file.SetAppkey("new"), SaveResult::kWritten);
  struct stat info {};
  ASSERT_EQ(::stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp_.path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file left behind";
}

// The write fails because the folder does not exist, yet the new value stays in memory for the
// box.
TEST_F(CredentialsFileTest, AFailedWriteKeepsTheNewValueInMemory) {
  CredentialsFile file(temp_.path() / "missing-folder" / "info.json");
  file.Load();
  EXPECT_EQ(file.SetAppkey("kept"), SaveResult::kFailed);
  EXPECT_EQ(file.Appkey(), "kept");
}

// A non-string appkey is shown as its source text (12345, 1.50, true), or as empty for null,
// arrays and objects. Editing the token leaves the appkey member's bytes alone, while a token that
// was not a string is replaced by the new text.
TEST_F(CredentialsFileTest, OtherTypesStayAsTheyAreUntilTheirMemberIsEdited) {
  struct Case {
    const char* content;
    const char* appkey;        // what the box shows
    const char* after_token;   // after an edit of the token
  } const cases[] = {
      {R"({"appkey":12345})", "12345", R"({"appkey":12345,"token":"t"})"},
      {R"({"appkey":1.50,"token":"y"})", "1.50", R"({"appkey":1.50,"token":"t"})"},
      {R"({"appkey":true})", "true", R"({"appkey":true,"token":"t"})"},
      {R"({"appkey":null})", "", R"({"appkey":null,"token":"t"})"},
      {R"({"appkey":["k"],"token":{"a":1}})", "", R"({"appkey":["k"],"token":"t"})"},
  };
  for (const auto& c : cases) {
    WriteFile(c.content);
    const auto before = IdentityOf(Path());
    CredentialsFile file(Path());
    ASSERT_TRUE(file.Load()) << c.content;
    EXPECT_EQ(file.Appkey(), c.appkey) << c.content;
    EXPECT_EQ(IdentityOf(Path()), before) << c.content;
    ASSERT_EQ(file.SetToken("t"), SaveResult::kWritten) << c.content;
    EXPECT_EQ(FileText(), c.after_token) << c.content;
    EXPECT_EQ(file.Appkey(), c.appkey) << c.content;
  }
  // Editing the appkey box itself makes the member a text.
  WriteFile(R"({"appkey":12345,"token":"y"})");
  CredentialsFile file(Path());
  ASSERT_TRUE(file.Load());
  // Only setting the appkey itself replaces the number with a string.
  ASSERT_EQ(file.SetAppkey("123456"), SaveResult::kWritten);
  EXPECT_EQ(FileText(), R"({"appkey":"123456","token":"y"})");
}

TEST_F(CredentialsFileTest, WritesThroughSymbolicLinksAndKeepsThem) {
  // The link is <case>/conf/info.json; the file it leads to is in <case>/data.
  struct Case {
    const char* name;
    // The link's target: absolute when it starts with '/', else as written.
    std::string target;
    bool chain;  // a second link in between, <case>/conf/middle
  } const cases[] = {
      {"relative", "../data/real.json", false},
      {"absolute", "/data/real.json", false},
      {"chain of relative links", "../data/real.json", true},
  };
  for (const auto& c : cases) {
    const fs::path root = temp_.path() / c.name;
    fs::create_directories(root / "conf");
    fs::create_directories(root / "data");
    const fs::path link = root / "conf" / "info.json";
    const fs::path real = root / "data" / "real.json";
    WriteFileAt(real, R"({"appkey":"old","token":"y"})");
    // An "absolute" target is put under this case's root so that it stays inside the temp folder.
    const fs::path target = c.target.starts_with('/') ? fs::path(root.native() + c.target)
                                                      : fs::path(c.target);
    if (c.chain) {
      fs::create_symlink(target, root / "conf" / "middle");
      fs::create_symlink("middle", link);
    } else {
      fs::create_symlink(target, link);
    }
    // Saved so the test can check that the edit kept the link's own text unchanged.
    const fs::path link_target = fs::read_symlink(link);

    CredentialsFile file(link);
    ASSERT_TRUE(file.Load()) << c.name;
    EXPECT_EQ(file.Appkey(), "old") << c.name;
    ASSERT_EQ(file.SetAppkey("new"), SaveResult::kWritten) << c.name;

    // The link stays a link with the same target, the real file holds the new text at mode 0600,
    // and neither folder gains a temporary.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << c.name;
    EXPECT_EQ(fs::read_symlink(link), link_target) << c.name;
    EXPECT_EQ(ReadFileAt(real), R"({"appkey":"new","token":"y"})") << c.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real))) << c.name;
    EXPECT_EQ(ModeOf(real), 0600u) << c.name;
    const std::set<std::string> conf_names =
        c.chain ? std::set<std::string>{"info.json", "middle"} : std::set<std::string>{"info.json"};
    EXPECT_EQ(NamesIn(root / "conf"), conf_names) << c.name;
    EXPECT_EQ(NamesIn(root / "data"), std::set<std::string>{"real.json"}) << c.name;
  }
}

// A link to a file not yet there fails to load, but the first edit creates the target through the
// link when its folder exists.
TEST_F(CredentialsFileTest, ADanglingLinkCreatesItsTargetWhenItsFolderExists) {
  fs::create_directory(temp_.path() / "data");
  fs::create_symlink("data/real.json", Path());
  CredentialsFile file(Path());
  EXPECT_FALSE(file.Load());
  ASSERT_EQ(file.SetToken("t"), SaveResult::kWritten);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path())));
  EXPECT_EQ(ReadFileAt(temp_.path() / "data" / "real.json"), R"({"token":"t"})");

  // A target in a folder that does not exist is a failed write; the link
  // stays as it was and no folder appears.
  const fs::path other = temp_.path() / "other.json";
  // Its target folder is missing: the write fails, the value is kept in memory, and neither the
  // link nor the folders change.
  fs::create_symlink("missing/real.json", other);
  CredentialsFile dangling(other);
  EXPECT_FALSE(dangling.Load());
  EXPECT_EQ(dangling.SetToken("t"), SaveResult::kFailed);
  EXPECT_EQ(dangling.Token(), "t");
  EXPECT_EQ(fs::read_symlink(other), "missing/real.json");
  EXPECT_FALSE(fs::exists(temp_.path() / "missing"));
}

// Two links pointing at each other: Load and the edit both fail, and no file or temporary appears.
TEST_F(CredentialsFileTest, ALinkLoopIsAFailedWrite) {
  fs::create_symlink("second.json", Path());
  fs::create_symlink("info.json", temp_.path() / "second.json");
  CredentialsFile file(Path());
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(file.SetAppkey("k"), SaveResult::kFailed);
  EXPECT_EQ(NamesIn(temp_.path()), (std::set<std::string>{"info.json", "second.json"}));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path())));
}

TEST_F(CredentialsFileTest, AFileWithoutTheOwnersWriteBitIsNeverReplaced) {
  const std::string content = R"({"appkey":"k","token":"t"})";
  // Without the owner's write bit, every edit answers kReadOnly, even with execute set (0500). The
  // values stay in memory, and the file is neither rewritten, replaced nor moved aside.
  for (const mode_t mode : {0400, 0444, 0500}) {
    WriteFile(content);
    ASSERT_EQ(::chmod(Path().c_str(), mode), 0);
    const auto before = IdentityOf(Path());
    CredentialsFile file(Path());
    ASSERT_TRUE(file.Load()) << mode;
    EXPECT_EQ(file.SetAppkey("k2"), SaveResult::kReadOnly) << mode;
    EXPECT_EQ(file.SetToken("t2"), SaveResult::kReadOnly) << mode;
    EXPECT_EQ(file.Appkey(), "k2") << mode;
    EXPECT_EQ(file.Token(), "t2") << mode;
    EXPECT_EQ(FileText(), content) << mode;
    EXPECT_EQ(IdentityOf(Path()), before) << mode;
    EXPECT_EQ(NamesIn(temp_.path()), std::set<std::string>{"info.json"}) << mode;
    // Writable again so that the next case's WriteFile can replace the file.
    ASSERT_EQ(::chmod(Path().c_str(), 0600), 0);
  }
}

// The mode is checked again at each edit, through the link. Once the target is writable, the next
// edit saves the appkey refused earlier as well as the new token.
TEST_F(CredentialsFileTest, TheModeIsReadAtEachEditAndThroughLinks) {
  fs::create_directory(temp_.path() / "data");
  const fs::path real = temp_.path() / "data" / "real.json";
  WriteFileAt(real, R"({"appkey":"k"})");
  ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
  fs::create_symlink("data/real.json", Path());
  CredentialsFile file(Path());
  ASSERT_TRUE(file.Load());
  EXPECT_EQ(file.SetAppkey("k2"), SaveResult::kReadOnly);
  EXPECT_EQ(ReadFileAt(real), R"({"appkey":"k"})");
  // Once the owner may write again, the next edit saves every change.
  ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
  EXPECT_EQ(file.SetToken("t"), SaveResult::kWritten);
  EXPECT_EQ(ReadFileAt(real), R"({"appkey":"k2","token":"t"})");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path())));
}

TEST_F(CredentialsFileTest, KeepsTheFilesEncoding) {
  // Characters code page 936 has no form for: they must come through a
  // UTF-8 file's rewrite all the same.
  const std::string foreign = "😀 한국어";
  // The round trip loses these characters, which shows that code page 936 really cannot hold them.
  ASSERT_NE(platform::Cp936ToUtf8(Utf8ToCp936(foreign)), foreign);
  struct Case {
    const char* name;
    std::string content;
    FileEncoding encoding;
    std::string appkey;  // code page 936, as Appkey() gives it
    std::string after;   // after the token box is set to "令牌2"
  } const cases[] = {
      {"UTF-8", R"({"appkey":"密钥","token":"令牌"})", FileEncoding::kUtf8, Utf8ToCp936("密钥"),
       R"({"appkey":"密钥","token":"令牌2"})"},
      {"UTF-8 with a byte-order mark", kBom + std::string(R"({"appkey":"密钥","token":"令牌"})"),
       FileEncoding::kUtf8WithBom, Utf8ToCp936("密钥"),
       kBom + std::string(R"({"appkey":"密钥","token":"令牌2"})")},
      {"ASCII with a byte-order mark", kBom + std::string(R"({"appkey":"k"})"),
       FileEncoding::kUtf8WithBom, "k", kBom + std::string(R"({"appkey":"k","token":"令牌2"})")},
      {"UTF-8 with characters code page 936 lacks",
       R"({"appkey":"k","gateway":"😀.example.com","备注":")" + foreign + R"(","token":"t"})",
       FileEncoding::kUtf8, "k",
       R"({"appkey":"k","gateway":"😀.example.com","备注":")" + foreign + R"(","token":"令牌2"})"},
      {"code page 936", Utf8ToCp936(R"({"appkey":"密钥","token":"令牌"})"), FileEncoding::kCp936,
       Utf8ToCp936("密钥"), Utf8ToCp936(R"({"appkey":"密钥","token":"令牌2"})")},
      {"ASCII", R"({"appkey":"k"})", FileEncoding::kCp936, "k",
       Utf8ToCp936(R"({"appkey":"k","token":"令牌2"})")},
      // UTF-8 after the text's end decides nothing.
      {"ASCII up to the first zero byte", R"({"appkey":"k"})" + std::string("\0\xE4\xB8\xAD", 4),
       FileEncoding::kCp936, "k", Utf8ToCp936(R"({"appkey":"k","token":"令牌2"})")},
  };
  for (const auto& c : cases) {
    WriteFile(c.content);
    const auto before = IdentityOf(Path());
    CredentialsFile file(Path());
    ASSERT_TRUE(file.Load()) << c.name;
    EXPECT_EQ(file.encoding(), c.encoding) << c.name;
    EXPECT_EQ(file.Appkey(), c.appkey) << c.name;
    EXPECT_EQ(FileText(), c.content) << c.name;
    EXPECT_EQ(IdentityOf(Path()), before) << c.name;
    // The setters take code page 936 text whatever the file's encoding; the file converts it on
    // writing.
    ASSERT_EQ(file.SetToken(Utf8ToCp936("令牌2")), SaveResult::kWritten) << c.name;
    EXPECT_EQ(FileText(), c.after) << c.name;
    EXPECT_EQ(file.Appkey(), c.appkey) << c.name;
    // A second edit keeps the encoding too.
    EditBoth(file);
    EXPECT_EQ(FileText(), c.after) << c.name;
  }
}

// Places are 1-based line and column counted in characters, and a CR LF or a lone CR ends one
// line. For example, in {"appkey":"k","token":tru} the t of tru is the 23rd character. In the
// emoji case, {"备注":"😀","token":tru}, the emoji counts as one column, so tru starts at column 19.
// A missing closing brace points just past the last character of the last line that holds text,
// not at the end of the file.
TEST_F(CredentialsFileTest, SaysWhereAnUnparsableFileGoesWrong) {
  struct Case {
    const char* name;
    std::string content;
    TextPlace place;
  } const cases[] = {
      {"LF line ends", "{\n  \"appkey\": \"k\",\n  \"token\": tru\n}\n", {3, 12}},
      {"CR LF line ends", "{\r\n  \"appkey\": \"k\",\r\n  \"token\": tru\r\n}\r\n", {3, 12}},
      {"lone CR line ends", "{\r\"appkey\":\"k\",\r\"token\":tru}", {3, 9}},
      {"a byte-order mark, not counted", kBom + std::string(R"({"appkey":"k","token":tru})"),
       {1, 23}},
      {"code page 936 text before the error",
       Utf8ToCp936("{\"备注\":\"中文\",\n\"appkey\":\"密钥\",\"token\":tru}"), {2, 23}},
      {"UTF-8 text before the error", "{\"备注\":\"中文\",\n\"appkey\":\"密钥\",\"token\":tru}",
       {2, 23}},
      {"a character beyond the basic plane", R"({"备注":"😀","token":tru})", {1, 19}},
      {"a missing value", R"({"appkey":,"token":"t"})", {1, 11}},
      {"a missing closing brace: just after the last character",
       "{\"appkey\":\"k\",\n\"token\":\"t\"\n\n", {2, 12}},
      {"a quote left open", "{\"appkey\":\"k\",\n \"token\":\"t}\n", {2, 3}},
      {"no JSON at all", "appkey=k\ntoken=t\n", {1, 1}},
  };
  for (const auto& c : cases) {
    WriteFile(c.content);
    CredentialsFile file(Path());
    EXPECT_FALSE(file.Load()) << c.name;
    const std::optional<SettingsFileProblem> problem = file.LoadProblem();
    ASSERT_TRUE(problem.has_value()) << c.name;
    EXPECT_EQ(problem->kind, SettingsFileProblemKind::kUnparsable) << c.name;
    EXPECT_EQ(problem->place, c.place) << c.name;
    EXPECT_EQ(problem->path, Path()) << c.name;
    // Not read-only, so the sentence can promise that the file will be moved aside, and `aside`
    // already names info.json.bad.
    EXPECT_FALSE(problem->read_only) << c.name;
    EXPECT_EQ(problem->aside, temp_.path() / "info.json.bad") << c.name;
    EXPECT_EQ(FileText(), c.content) << c.name;
  }
}

// Only a file that is there and holds something is worth a word.
TEST_F(CredentialsFileTest, TellsWhyAFileThatIsThereWasNotRead) {
  using Make = std::function<void(const fs::path&)>;
  const auto write = [](std::string content) {
    return Make([content](const fs::path& path) { WriteFileAt(path, content); });
  };
  struct Case {
    const char* name;
    Make make;
    std::optional<SettingsFileProblemKind> kind;  // none: nothing to say
    bool moved_aside;                             // else never written over
  } const cases[] = {
      {"a folder", [](const fs::path& path) { fs::create_directory(path); },
       SettingsFileProblemKind::kNotRegular, false},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       SettingsFileProblemKind::kNotRegular, false},
      {"a link to the zero device",
       [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
       SettingsFileProblemKind::kNotRegular, false},
      {"larger than the limit",
       write(R"({"appkey":"x","pad":")" + std::string(CredentialsFile::kMaxFileBytes, ' ') + "\"}"),
       SettingsFileProblemKind::kTooLarge, true},
      {"missing", [](const fs::path&) {}, std::nullopt, false},
      {"a dangling link", [](const fs::path& path) { fs::create_symlink("nowhere.json", path); },
       std::nullopt, false},
      {"empty", write(""), std::nullopt, false},
      {"only blanks", write(" \r\n\t\n"), std::nullopt, false},
      {"a byte-order mark alone", write(kBom), std::nullopt, false},
      {"a zero byte first", write(std::string("\0{\"appkey\":", 11)), std::nullopt, false},
      {"valid", write(R"({"appkey":"x"})"), std::nullopt, false},
  };
  for (const auto& c : cases) {
    const fs::path folder = temp_.path() / c.name;
    fs::create_directory(folder);
    const fs::path path = folder / "info.json";
    c.make(path);
    CredentialsFile file(path);
    file.Load();
    const std::optional<SettingsFileProblem> problem = file.LoadProblem();
    EXPECT_EQ(problem.has_value(), c.kind.has_value()) << c.name;
    EXPECT_EQ(file.LoadProblemSentence().has_value(), c.kind.has_value()) << c.name;
    if (!problem || !c.kind) continue;
    EXPECT_EQ(problem->kind, *c.kind) << c.name;
    EXPECT_EQ(problem->path, path) << c.name;
    // These kinds have no place in the text to point at.
    EXPECT_EQ(problem->place, std::nullopt) << c.name;
    EXPECT_EQ(problem->aside, c.moved_aside ? folder / "info.json.bad" : fs::path()) << c.name;
  }
}

// The sentence promises what the first edit does with the file; each
// promise is held to here.
TEST_F(CredentialsFileTest, TheFirstEditDoesWhatTheSentenceSays) {
  // 14 bytes, so the parse error is reported at column 15, just past the end.
  const std::string broken = "{\"appkey\":\"x\",";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string outcome;          // the sentence's end
    SaveResult saved;             // of the first edit
    const char* kept_in;          // where the broken bytes are after it
  } const cases[] = {
      {"no older copy",
       [&](const fs::path& path) { WriteFileAt(path, broken); },
       "第 1 行第 15 列不是有效的 JSON。文件保持原样；修改 appkey 或 token 时，它会先被另存为 "
       "info.json.bad。",
       SaveResult::kWritten, "info.json.bad"},
      {"an older copy aside",
       [&](const fs::path& path) {
         WriteFileAt(path, broken);
         WriteFileAt(path.parent_path() / "info.json.bad", "older");
       },
       "第 1 行第 15 列不是有效的 JSON。文件保持原样；修改 appkey 或 token 时，它会先被另存为 "
       "info.json.bad.1。",
       SaveResult::kWritten, "info.json.bad.1"},
      {"read-only",
       [&](const fs::path& path) {
         WriteFileAt(path, broken);
         ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
       },
       "第 1 行第 15 列不是有效的 JSON。文件保持原样；它是只读文件，程序不会改写它。",
       SaveResult::kReadOnly, "info.json"},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "它不是普通文件（可能是文件夹、管道或设备）。程序不会改写它。", SaveResult::kFailed,
       nullptr},
  };
  // Each case checks that the sentence names what will happen, then that the first edit does it.
  // The broken bytes go to the aside name the sentence gave, a read-only file keeps them where
  // they are, and a FIFO is left a FIFO.
  for (const auto& c : cases) {
    const fs::path folder = temp_.path() / c.name;
    fs::create_directory(folder);
    const fs::path path = folder / "info.json";
    c.make(path);
    CredentialsFile file(path);
    file.Load();
    std::string expected = "无法读取设置文件 ";
    expected.append(path.string()).append("：").append(c.outcome);
    EXPECT_EQ(file.LoadProblemSentence(), expected) << c.name;

    EXPECT_EQ(file.SetToken("t"), c.saved) << c.name;
    // For the FIFO there are no broken bytes to look for.
    if (c.kept_in != nullptr) {
      EXPECT_EQ(ReadFileAt(folder / c.kept_in), broken) << c.name;
    }
    if (c.saved == SaveResult::kWritten) {
      EXPECT_EQ(ReadFileAt(path), R"({"token":"t"})") << c.name;
    }
    if (c.saved == SaveResult::kFailed) {
      EXPECT_TRUE(fs::is_fifo(path)) << c.name;
    }
  }
}

// A later successful Load clears the problem, so the next edit writes the file normally and moves
// nothing aside.
TEST_F(CredentialsFileTest, ALaterGoodLoadForgetsTheProblem) {
  WriteFile("{\"appkey\":");
  CredentialsFile file(Path());
  EXPECT_FALSE(file.Load());
  EXPECT_TRUE(file.LoadProblem().has_value());
  WriteFile(R"({"appkey":"x"})");
  EXPECT_TRUE(file.Load());
  EXPECT_EQ(file.LoadProblem(), std::nullopt);
  EXPECT_EQ(file.LoadProblemSentence(), std::nullopt);
  EXPECT_EQ(file.SetToken("t"), SaveResult::kWritten);
  EXPECT_EQ(NamesIn(temp_.path()), std::set<std::string>{"info.json"}) << "nothing moved aside";
}

// Mode 0200 lets the owner write but not read. Load reports kUnreadable, and the sentence still
// promises to move the file aside.
TEST_F(CredentialsFileTest, AFileThatCannotBeOpenedIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads a file whatever its mode";
  WriteFile(R"({"appkey":"x"})");
  ASSERT_EQ(::chmod(Path().c_str(), 0200), 0);
  CredentialsFile file(Path());
  EXPECT_FALSE(file.Load());
  const std::optional<SettingsFileProblem> problem = file.LoadProblem();
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, SettingsFileProblemKind::kUnreadable);
  EXPECT_EQ(problem->aside, temp_.path() / "info.json.bad");
  std::string expected = "无法读取设置文件 ";
  expected.append(Path().string())
      .append("：打开或读取它时出错，请检查文件的权限。文件保持原样；修改 appkey 或 token 时，"
              "它会先被另存为 info.json.bad。");
  EXPECT_EQ(file.LoadProblemSentence(), expected);
}

}  // namespace
}  // namespace shengxia::settings

namespace shengxia::settings {
namespace {

class CredentialsFileRolesTest : public ::testing::Test {
 protected:
  fs::path Path() const { return temp_.path() / "info.json"; }
  testing::ScopedTempDir temp_;
};

// A role is either a voice string or an object with a voice and optional volume, speech_rate and
// pitch_rate, kept in the file's order. An empty voice, a number, and an object without a voice
// ("空", "怪", "半") are dropped.
TEST_F(CredentialsFileRolesTest, ReadsTheRolesOfTheirTwoShapesInTheFilesOrder) {
  WriteFileAt(Path(),
              R"({"appkey":"a","roles":{"旁白":"xiaoyun","小明":{"voice":"小刚","speech_rate":-100},)"
              R"("空":"","怪":42,"半":{"volume":3},"满":{"voice":"Siqi","volume":80,"speech_rate":1,)"
              R"("pitch_rate":-2}}})");
  CredentialsFile file(Path());
  ASSERT_TRUE(file.Load());
  EXPECT_EQ(file.Roles(),
            (std::vector<RoleSetting>{
                {.name = "旁白", .voice = "xiaoyun", .volume = {}, .speech_rate = {}, .pitch_rate = {}},
                {.name = "小明", .voice = "小刚", .volume = {}, .speech_rate = -100, .pitch_rate = {}},
                {.name = "满", .voice = "Siqi", .volume = 80, .speech_rate = 1, .pitch_rate = -2}}));

  // A "roles" member that is not an object gives no roles, but Load still succeeds.
  WriteFileAt(Path(), R"({"roles":["not","an","object"]})");
  ASSERT_TRUE(file.Load());
  EXPECT_TRUE(file.Roles().empty());
}

// The roles are replaced in their place; the other members keep their bytes.
TEST_F(CredentialsFileRolesTest, WritingTheRolesKeepsEverythingElse) {
  WriteFileAt(Path(), R"({"appkey":"a","roles":{"old":"x"},"token":"t","gateway":"h:1"})");
  CredentialsFile file(Path());
  ASSERT_TRUE(file.Load());
  // A role with only a voice is written as a string; any other role is written as an object
  // holding only the fields that are set.
  EXPECT_EQ(file.SetRoles({{.name = "旁白", .voice = "Xiaoyun", .volume = {}, .speech_rate = {},
                            .pitch_rate = {}},
                           {.name = "小明", .voice = "小刚", .volume = 70, .speech_rate = {},
                            .pitch_rate = -50}}),
            SaveResult::kWritten);
  // An ASCII file is code page 936, and stays so while that holds it all.
  EXPECT_EQ(ReadFileAt(Path()),
            platform::Utf8ToCp936(
                R"({"appkey":"a","roles":{"旁白":"Xiaoyun","小明":{"voice":"小刚","volume":70,)"
                R"("pitch_rate":-50}},"token":"t","gateway":"h:1"})"));
  // Reading the written file gives the same roles back.
  CredentialsFile again(Path());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.Roles(), file.Roles());

  // Without a "roles" member it comes at the end; no roles leaves it empty.
  WriteFileAt(Path(), R"({"appkey":"a"})");
  ASSERT_TRUE(file.Load());
  // With no "roles" member, one is added at the end; an empty list writes {}.
  EXPECT_EQ(file.SetRoles({}), SaveResult::kWritten);
  EXPECT_EQ(ReadFileAt(Path()), R"({"appkey":"a","roles":{}})");

  // A name code page 936 cannot hold turns the file into UTF-8 rather than
  // losing it.
  EXPECT_EQ(file.SetRoles({{.name = "机器人🤖", .voice = "Siqi", .volume = {}, .speech_rate = {},
                            .pitch_rate = {}}}),
            SaveResult::kWritten);
  // The written file is now UTF-8, with no byte-order mark.
  EXPECT_EQ(ReadFileAt(Path()), R"({"appkey":"a","roles":{"机器人🤖":"Siqi"}})");
  CredentialsFile reread(Path());
  ASSERT_TRUE(reread.Load());
  EXPECT_EQ(reread.Roles().at(0).name, "机器人🤖");
}

}  // namespace
}  // namespace shengxia::settings

namespace shengxia::settings {
namespace {

TEST(CredentialsFilePresetsTest, AreReadAndWrittenInTheirOrderKeepingTheRest) {
  testing::ScopedTempDir folder;
  const fs::path path = folder.path() / "info.json";
  // The second entry lacks members and the third is not an object; both are dropped on reading.
  WriteFileAt(path,
              R"({"appkey":"a","presets":[{"name":"旁白慢","voice":"Xiaogang","format":"mp3",)"
              R"("sample_rate":8000,"volume":60,"speech_rate":-200,"pitch_rate":0},)"
              R"({"name":"缺成员","voice":"Xiaoyun"},"不是对象"],"token":"t"})");
  CredentialsFile file(path);
  ASSERT_TRUE(file.Load());
  const Preset slow{.name = "旁白慢", .voice = "Xiaogang", .format = "mp3", .sample_rate = 8000,
                    .volume = 60, .speech_rate = -200, .pitch_rate = 0};
  EXPECT_EQ(file.Presets(), std::vector<Preset>{slow});

  const Preset bright{.name = "明亮", .voice = "Siqi", .format = "wav", .sample_rate = 16000,
                      .volume = 80, .speech_rate = 100, .pitch_rate = 50};
  // Each preset is written with all seven members in this order, and the list replaces "presets"
  // in place, between appkey and token.
  EXPECT_EQ(file.SetPresets({slow, bright}), SaveResult::kWritten);
  EXPECT_EQ(ReadFileAt(path),
            R"({"appkey":"a","presets":[{"name":"旁白慢","voice":"Xiaogang","format":"mp3",)"
            R"("sample_rate":8000,"volume":60,"speech_rate":-200,"pitch_rate":0},)"
            R"({"name":"明亮","voice":"Siqi","format":"wav","sample_rate":16000,"volume":80,)"
            R"("speech_rate":100,"pitch_rate":50}],"token":"t"})");
  CredentialsFile again(path);
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.Presets(), (std::vector<Preset>{slow, bright}));
}

}  // namespace
}  // namespace shengxia::settings
