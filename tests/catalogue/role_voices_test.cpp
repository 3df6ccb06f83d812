// The roles of info.json find their voices in the catalogue.

#include "catalogue/role_voices.h"

#include <gtest/gtest.h>

namespace shengxia::catalogue {
namespace {

// Any volume, speech rate or pitch rate that a role leaves empty is taken from this base voice.
const synthesis::SegmentVoice kBase{.voice = "Xiaoyun", .volume = 50, .speech_rate = 20,
                                    .pitch_rate = -30};

TEST(RoleVoices, FindEachVoiceByIdOrNameAndFillTheParameters) {
  // A voice is matched by id regardless of case ("XIAOYUN") or by display name ("小刚" gives
  // Xiaogang). The second role keeps its volume 80 and speech rate -100 and takes only the pitch
  // rate -30 from kBase.
  const platform::Result<std::vector<synthesis::ScriptRole>> roles = ResolveRoles(
      {{.name = "旁白", .voice = "XIAOYUN", .volume = {}, .speech_rate = {}, .pitch_rate = {}},
       {.name = "小明", .voice = "小刚", .volume = 80, .speech_rate = -100, .pitch_rate = {}}},
      kBase);
  ASSERT_TRUE(roles.ok()) << roles.failure().message;
  ASSERT_EQ(roles->size(), 2u);
  EXPECT_EQ((*roles)[0].name, "旁白");
  EXPECT_EQ((*roles)[0].voice, kBase);
  EXPECT_EQ((*roles)[1].voice, (synthesis::SegmentVoice{.voice = "Xiaogang",
                                                        .volume = 80,
                                                        .speech_rate = -100,
                                                        .pitch_rate = -30}));
}

TEST(RoleVoices, AnUnknownVoiceNamesTheRoleAndTheVoice) {
  const platform::Result<std::vector<synthesis::ScriptRole>> roles = ResolveRoles(
      {{.name = "旁白", .voice = "Xiaoyun", .volume = {}, .speech_rate = {}, .pitch_rate = {}},
       {.name = "机器人", .voice = "Robot9", .volume = {}, .speech_rate = {}, .pitch_rate = {}}},
      kBase);
  ASSERT_FALSE(roles.ok());
  // An unknown voice is an input failure, not an internal one, and the message quotes the role and
  // the voice.
  EXPECT_EQ(roles.failure().kind, platform::FailureKind::kInput);
  EXPECT_NE(roles.failure().message.find("角色“机器人”的发音人“Robot9”不在发音人列表中"),
            std::string::npos)
      << roles.failure().message;
}

}  // namespace
}  // namespace shengxia::catalogue
