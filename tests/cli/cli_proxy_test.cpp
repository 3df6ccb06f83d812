// shengxia-cli through proxies, run as a process: --proxy, the
// environment's proxy variables and info.json's "proxy", which wins over
// which, and what a script is told when the proxy fails. The service is
// named by a host that does not resolve (tts.invalid), so that only a
// proxy can reach it; the test proxy sends its requests on to the fake
// service.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run_fixture.h"
#include "test_support/forwarding_proxy.h"
#include "test_support/proxy_variables.h"
#include "test_support/silent_listener.h"

namespace shengxia::cli {
namespace {

using testing::Quoted;
using testing::Ran;
using testing::RunSetting;
using testing::TextOfAudioFile;

constexpr char kService[] = "http://tts.invalid:18080";
constexpr char kNotFound[] = "找不到语音服务的主机 tts.invalid（域名无法解析）";

class CliProxyTest : public testing::CliRunTest {
 protected:
  void SetUp() override {
    CliRunTest::SetUp();
    const std::string service = service_.Address();
    proxy_.Route("tts.invalid:18080", service.substr(service.find("://") + 3));
    ASSERT_TRUE(proxy_.Start());
    const int port = shengxia::testing::UnusedLoopbackPort();
    ASSERT_NE(port, 0);
    dead_proxy_ = "http://127.0.0.1:" + std::to_string(port);
    dead_port_ = std::to_string(port);
  }

  // Runs shengxia-cli for "你好" into out.wav, asking the unresolvable
  // service; `environment` holds the proxy variables of the run (the
  // machine's own are unset), `arguments` come after the service's.
  Ran RunProxied(const std::vector<std::string>& arguments, const std::string& environment = "") {
    RunSetting setting;
    setting.with_service = false;
    setting.environment = shengxia::testing::UnsetProxyVariablesForEnv() + environment;
    std::vector<std::string> all = {"--gateway", kService, "--appkey", "key", "--token", "tok",
                                    "-o",        "out.wav"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back("你好");
    return Run(all, setting);
  }

  // The request went through the proxy to the service, and its audio is
  // the file.
  void ExpectThroughTheProxy(const Ran& ran) {
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(TextOfAudioFile(folder_.path() / "out.wav", "wav"), "你好");
    const std::vector<std::string> targets = proxy_.Targets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_TRUE(targets[0].starts_with(std::string(kService) + "/stream/v1/tts?appkey=key&token=tok"))
        << targets[0];
    EXPECT_EQ(Targets().size(), 1u) << "the service got it from the proxy";
  }

  // The request went direct and failed on the unresolvable name.
  void ExpectDirect(const Ran& ran) {
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find(kNotFound), std::string::npos) << ran.err;
    EXPECT_TRUE(proxy_.Targets().empty());
  }

  shengxia::testing::ForwardingProxy proxy_;
  std::string dead_proxy_;
  std::string dead_port_;
};

TEST_F(CliProxyTest, TheProxyOptionCarriesTheRequest) {
  ExpectThroughTheProxy(RunProxied({"--proxy", proxy_.Url()}));
}

TEST_F(CliProxyTest, HttpProxyInTheEnvironmentCarriesTheRequest) {
  ExpectThroughTheProxy(RunProxied({}, "http_proxy=" + Quoted(proxy_.Url())));
}

TEST_F(CliProxyTest, AllProxyInTheEnvironmentCarriesTheRequest) {
  ExpectThroughTheProxy(RunProxied({}, "ALL_PROXY=" + Quoted(proxy_.Url())));
}

TEST_F(CliProxyTest, AnEmptyProxyOptionGoesDirectWhateverTheEnvironmentSays) {
  ExpectDirect(RunProxied({"--proxy", ""}, "http_proxy=" + Quoted(proxy_.Url()) +
                                               " all_proxy=" + Quoted(proxy_.Url())));
  ExpectDirect(RunProxied({"--proxy="}, "http_proxy=" + Quoted(proxy_.Url())));
}

TEST_F(CliProxyTest, NoProxyCoveringTheServiceGoesDirect) {
  ExpectDirect(RunProxied({}, "http_proxy=" + Quoted(proxy_.Url()) + " no_proxy=.invalid"));
}

TEST_F(CliProxyTest, TheProxyOptionOverridesTheEnvironment) {
  ExpectThroughTheProxy(RunProxied(
      {"--proxy", proxy_.Url()}, "http_proxy=" + Quoted(dead_proxy_) + " no_proxy=tts.invalid"));
}

TEST_F(CliProxyTest, ARefusingProxyIsNamedRatherThanTheService) {
  for (const bool from_option : {true, false}) {
    const Ran ran = from_option ? RunProxied({"--proxy", dead_proxy_})
                                : RunProxied({}, "http_proxy=" + Quoted(dead_proxy_));
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("无法连接到代理服务器 127.0.0.1:" + dead_port_ + "（连接被拒绝）。"),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(ran.err.find("语音服务 tts.invalid"), std::string::npos) << ran.err;
  }
}

TEST_F(CliProxyTest, TheHelpNamesTheOption) {
  const Ran help = Run({"--help"}, "", false);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--proxy URL"), std::string::npos) << help.out;
}

// info.json lies beside the program in portable use: these runs use a
// copy of the program in a folder of the test's own, with the service's
// address and credentials from SHENGXIA_GATEWAY, SHENGXIA_APPKEY and
// SHENGXIA_TOKEN.
class CliProxyInfoJsonTest : public CliProxyTest {
 protected:
  void SetUp() override {
    CliProxyTest::SetUp();
    std::filesystem::create_directory(program_folder_);
    std::filesystem::copy_file(SHENGXIA_CLI_PROGRAM, program_folder_ / "shengxia-cli");
  }

  Ran RunWithInfoJson(const std::string& info_json, const std::vector<std::string>& arguments,
                      const std::string& environment = "") {
    std::ofstream(program_folder_ / "info.json", std::ios::trunc) << info_json;
    std::string command = "cd " + Quoted(folder_.path().string()) + " && env " +
                          shengxia::testing::UnsetProxyVariablesForEnv() +
                          "SHENGXIA_GATEWAY=" + kService +
                          " SHENGXIA_APPKEY=key SHENGXIA_TOKEN=tok " + environment + " " +
                          Quoted((program_folder_ / "shengxia-cli").string()) + " -o out.wav";
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    command += " 你好 < /dev/null > stdout 2> stderr";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            testing::FileText(folder_.path() / "stdout"),
            testing::FileText(folder_.path() / "stderr")};
  }

  const std::filesystem::path program_folder_ = folder_.path() / "program";
};

TEST_F(CliProxyInfoJsonTest, InfoJsonsProxyCarriesTheRequest) {
  ExpectThroughTheProxy(RunWithInfoJson(R"({"proxy":")" + proxy_.Url() + "\"}", {},
                                        "http_proxy=" + Quoted(dead_proxy_)));
}

TEST_F(CliProxyInfoJsonTest, AnEmptyProxyInInfoJsonGoesDirectWhateverTheEnvironmentSays) {
  ExpectDirect(RunWithInfoJson(R"({"proxy":""})", {}, "http_proxy=" + Quoted(proxy_.Url())));
}

TEST_F(CliProxyInfoJsonTest, WithoutAProxyInInfoJsonTheEnvironmentDecides) {
  ExpectThroughTheProxy(
      RunWithInfoJson(R"({"proxy":8080})", {}, "http_proxy=" + Quoted(proxy_.Url())));
}

TEST_F(CliProxyInfoJsonTest, TheProxyOptionOverridesInfoJson) {
  ExpectThroughTheProxy(
      RunWithInfoJson(R"({"proxy":")" + dead_proxy_ + "\"}", {"--proxy", proxy_.Url()}));
}

TEST_F(CliProxyInfoJsonTest, AnEmptyProxyOptionOverridesInfoJson) {
  ExpectDirect(RunWithInfoJson(R"({"proxy":")" + proxy_.Url() + "\"}", {"--proxy", ""}));
}

}  // namespace
}  // namespace shengxia::cli
