// shengxia-cli with the roles of info.json and a pronunciation list: each
// request's voice follows its paragraph, its text carries the list's
// words, and the subtitles keep the words as written.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run_fixture.h"

namespace shengxia::cli {
namespace {

using testing::FileText;
using testing::Ran;
using testing::RunSetting;

// Runs the copy of the program from CliOwnSettingsTest, so the info.json and lexicon.txt a test
// writes beside it are the ones read.
class CliScriptTest : public testing::CliOwnSettingsTest {
 protected:
  // with_service stays true, so the fake service's gateway and credentials come before
  // `arguments`.
  Ran RunOwn(const std::vector<std::string>& arguments) {
    RunSetting setting;
    setting.program = program_;
    return Run(arguments, setting);
  }

  // The voice, speech rate and text of each request, in the order asked.
  std::vector<std::string> Asked() {
    // Each entry is "voice speech_rate text" with the text still percent-encoded. For example,
    // "…&voice=Siqi&volume=…&speech_rate=-100&…" gives "Siqi -100 …".
    std::vector<std::string> asked;
    for (const std::string& target : Targets()) {
      const auto value = [&target](const std::string& name) {
        // The lookup needs a leading "&", so it only works for parameters that are never first in
        // the query, such as voice and speech_rate.
        const std::size_t start = target.find("&" + name + "=") + name.size() + 2;
        return target.substr(start, target.find('&', start) - start);
      };
      const std::size_t text = target.find("text=") + 5;
      asked.push_back(value("voice") + " " + value("speech_rate") + " " +
                      target.substr(text, target.find('&', text) - text));
    }
    return asked;
  }
};

TEST_F(CliScriptTest, RolesSpeakTheirParagraphsAndTheListChangesWhatIsSent) {
  // A role maps either to a bare voice name or to an object with a voice and a speech rate. The
  // lowercase "xiaogang" and the Chinese-named voice are both expected back in the list's
  // spelling.
  std::ofstream(InfoJson()) << R"({"roles":{"旁白":"xiaogang","小明":{"voice":"思琪","speech_rate":-100}}})";
  std::ofstream(SettingsFolder() / "lexicon.txt") << "重庆=崇庆\n";
  // With -j 1 the requests keep the paragraph order that Asked() is compared against.
  const Ran ran = RunOwn({"--subtitles", "srt", "-j", "1", "-o", "out.wav",
                          "旁白：我在重庆。\n小明：重庆好！\n完。"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // 崇庆 is %E5%B4%87%E5%BA%86; the names and colons are not sent.
  EXPECT_EQ(Asked(), (std::vector<std::string>{
                         "Xiaogang 0 %E6%88%91%E5%9C%A8%E5%B4%87%E5%BA%86%E3%80%82",
                         "Siqi -100 %E5%B4%87%E5%BA%86%E5%A5%BD%EF%BC%81",
                         "Xiaoyun 0 %E5%AE%8C%E3%80%82"}));
  const std::string srt = FileText(folder() / "out.srt");
  // The subtitles carry the text as written, not the list's reading that went to the service.
  EXPECT_NE(srt.find("\n我在重庆\n"), std::string::npos) << srt;
  EXPECT_NE(srt.find("\n重庆好！\n"), std::string::npos) << srt;
  EXPECT_EQ(srt.find("旁白"), std::string::npos) << srt;
}

TEST_F(CliScriptTest, TheListCanBeAnotherOrNoneAndItsBadLinesAreOneWarning) {
  std::ofstream(SettingsFolder() / "lexicon.txt") << "重庆=崇庆\n没有等号\n=空\n";
  std::ofstream(folder() / "other.txt") << "重庆=虫庆\n";

  const Ran usual = RunOwn({"-q", "-o", "a.wav", "重庆"});
  ASSERT_EQ(usual.status, 0) << usual.err;
  // -q hides progress but not this warning, and the warning names the list by its full path.
  EXPECT_EQ(usual.err, "shengxia-cli: 警告：读音表 " + (SettingsFolder() / "lexicon.txt").string() +
                           " 的第 2、3 行没有“=”或“=”左边为空，已跳过。每行应写作“原文=读法”。\n");
  const Ran other = RunOwn({"-q", "--lexicon", "other.txt", "-o", "b.wav", "重庆"});
  ASSERT_EQ(other.status, 0) << other.err;
  // A list given with --lexicon replaces the one beside the program, so the default list's bad
  // lines give no warning here.
  EXPECT_EQ(other.err, "");
  const Ran none = RunOwn({"-q", "--no-lexicon", "-o", "c.wav", "重庆"});
  ASSERT_EQ(none.status, 0) << none.err;
  // 崇庆, 虫庆 (%E8%99%AB%E5%BA%86), then 重庆 as written.
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Xiaoyun 0 %E5%B4%87%E5%BA%86",
                                               "Xiaoyun 0 %E8%99%AB%E5%BA%86",
                                               "Xiaoyun 0 %E9%87%8D%E5%BA%86"}));
}

TEST_F(CliScriptTest, AnUnknownRoleVoiceOrAMissingListIsAUsageError) {
  // The role's voice is checked when info.json is read, so the run ends with status 2 before any
  // text is sent.
  std::ofstream(InfoJson()) << R"({"roles":{"机器人":"Robot9"}})";
  const Ran unknown = RunOwn({"-o", "a.wav", "你好"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("角色“机器人”的发音人“Robot9”不在发音人列表中"), std::string::npos)
      << unknown.err;

  // Removing info.json makes the second run fail only on the missing list.
  std::filesystem::remove(InfoJson());
  const Ran missing = RunOwn({"--lexicon", "nowhere.txt", "-o", "a.wav", "你好"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("找不到读音表 nowhere.txt"), std::string::npos) << missing.err;
  // Both runs are covered, since Targets() accumulates across them.
  EXPECT_TRUE(Targets().empty()) << "nothing is sent";
  EXPECT_FALSE(std::filesystem::exists(folder() / "a.wav"));
}

TEST_F(CliScriptTest, APresetSetsWhatTheCommandLineLeavesOpen) {
  std::ofstream(InfoJson())
      << R"({"presets":[{"name":"慢速","voice":"Xiaogang","format":"mp3","sample_rate":8000,)"
         R"("volume":60,"speech_rate":-200,"pitch_rate":10},{"name":"明亮","voice":"Siqi",)"
         R"("format":"wav","sample_rate":16000,"volume":80,"speech_rate":100,"pitch_rate":50}]})";
  // The preset supplies every parameter, including mp3 and 8000.
  const Ran preset = RunOwn({"--preset", "慢速", "-o", "a.mp3", "你好"});
  ASSERT_EQ(preset.status, 0) << preset.err;
  const Ran overridden =
      RunOwn({"--preset", "慢速", "--volume", "90", "-v", "siqi", "-o", "b.mp3", "你好"});
  ASSERT_EQ(overridden.status, 0) << overridden.err;
  const std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_NE(targets[0].find("&format=mp3&sample_rate=8000&voice=Xiaogang&volume=60&speech_rate=-200"
                            "&pitch_rate=10"),
            std::string::npos)
      << targets[0];
  EXPECT_NE(targets[1].find("&format=mp3&sample_rate=8000&voice=Siqi&volume=90&speech_rate=-200"
                            "&pitch_rate=10"),
            std::string::npos)
      << targets[1];

  const Ran unknown = RunOwn({"--preset", "快速", "-o", "c.wav", "你好"});
  EXPECT_EQ(unknown.status, 2);
  // The known names are listed in the order info.json gives them.
  EXPECT_NE(unknown.err.find("未知的常用设置 \"快速\"；已有：慢速、明亮"), std::string::npos)
      << unknown.err;
  EXPECT_EQ(Targets().size(), 2u) << "nothing more is sent";
}

}  // namespace
}  // namespace shengxia::cli
