#include "settings/credentials_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/whole_file.h"
#include "platform/text/cp936_codec.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::settings {
namespace {

namespace fs = std::filesystem;
using platform::Utf8ToCp936;

class CredentialsFileTest : public ::testing::Test {
 protected:
  fs::path Path() const { return temp_.path() / "info.json"; }

  void WriteFile(const std::string& content) {
    std::ofstream(Path(), std::ios::binary) << content;
  }

  std::string FileText() const {
    const auto bytes = platform::ReadWholeFile(Path());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
  }

  // What start-up does: load, then put both values into their boxes, which
  // runs both text-changed handlers.
  bool StartUp(CredentialsFile& file) {
    if (!file.Load()) return false;
    const std::string appkey = file.Appkey();
    const std::string token = file.Token();
    file.SetAppkey(appkey);
    file.SetToken(token);
    return true;
  }

  testing::ScopedTempDir temp_;
};

TEST_F(CredentialsFileTest, TypingWithoutAFileWritesItAfterEveryCharacter) {
  CredentialsFile file(Path());
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(FileText(), "<missing>");
  EXPECT_TRUE(file.SetAppkey("a"));
  EXPECT_EQ(FileText(), R"({"appkey":"a"})");
  EXPECT_TRUE(file.SetAppkey("ab"));
  EXPECT_EQ(FileText(), R"({"appkey":"ab"})");
}

TEST_F(CredentialsFileTest, MemberOrderFollowsTheFirstEdits) {
  CredentialsFile file(Path());
  file.Load();
  file.SetToken("t");
  file.SetAppkey("k");
  EXPECT_EQ(FileText(), R"({"token":"t","appkey":"k"})");
  EXPECT_EQ(file.Appkey(), "k");
  EXPECT_EQ(file.Token(), "t");
}

TEST_F(CredentialsFileTest, StartUpRewritesFilesCompactlyKeepingOtherMembers) {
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
    CredentialsFile file(Path());
    ASSERT_TRUE(StartUp(file)) << c.name;
    EXPECT_EQ(file.Appkey(), c.appkey) << c.name;
    EXPECT_EQ(file.Token(), c.token) << c.name;
    EXPECT_EQ(FileText(), c.rewritten) << c.name;
  }
}

TEST_F(CredentialsFileTest, LeavesAnUnparsableFileAloneUntilTheFirstEdit) {
  WriteFile("{\"appkey\":\"x\",");
  CredentialsFile file(Path());
  EXPECT_FALSE(StartUp(file));
  EXPECT_EQ(file.Appkey(), "");
  EXPECT_EQ(FileText(), "{\"appkey\":\"x\",");
  file.SetToken("t");
  EXPECT_EQ(FileText(), R"({"token":"t"})");
}

TEST_F(CredentialsFileTest, ReadsTheConfiguredGateway) {
  WriteFile(R"({"appkey":"x","token":"y","gateway":"http://127.0.0.1:9"})");
  CredentialsFile file(Path());
  ASSERT_TRUE(file.Load());
  EXPECT_EQ(file.Gateway(), "http://127.0.0.1:9");
  CredentialsFile without(temp_.path() / "other.json");
  without.Load();
  EXPECT_EQ(without.Gateway(), "");
}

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

TEST_F(CredentialsFileTest, TheRewriteKeepsTheCertificateSettingInPlace) {
  WriteFile(R"({"appkey":"x","insecure_tls":true,"token":"y"})");
  CredentialsFile file(Path());
  ASSERT_TRUE(StartUp(file));
  EXPECT_TRUE(file.InsecureTls());
  file.SetToken("z");
  EXPECT_EQ(FileText(), R"({"appkey":"x","insecure_tls":true,"token":"z"})");
}

TEST_F(CredentialsFileTest, ReplacesTheFileAtomicallyAndKeepsItPrivate) {
  WriteFile(R"({"appkey":"old"})");
  ::chmod(Path().c_str(), 0644);
  CredentialsFile file(Path());
  ASSERT_TRUE(file.Load());
  ASSERT_TRUE(file.SetAppkey("new"));
  struct stat info {};
  ASSERT_EQ(::stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp_.path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file left behind";
}

TEST_F(CredentialsFileTest, AFailedWriteKeepsTheNewValueInMemory) {
  CredentialsFile file(temp_.path() / "missing-folder" / "info.json");
  file.Load();
  EXPECT_FALSE(file.SetAppkey("kept"));
  EXPECT_EQ(file.Appkey(), "kept");
}

}  // namespace
}  // namespace shengxia::settings
