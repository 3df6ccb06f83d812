/*
 * Tests the lookups behind choosing a scene, a type and a voice in the built-in catalogue, which
 * SetUp rebuilds for each test. VoicesOf pairs each voice's "name:language" text with its position
 * under the type, and VoiceIdAt maps such a position back to the voice id. The fixture's helpers
 * pass arguments in code page 936 and return texts in UTF-8.
 */
#include "catalogue/voice_selection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/voice_catalogue.h"
#include "catalogue/voice_table.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::catalogue {
namespace {

using platform::Cp936ToUtf8;
using platform::Utf8ToCp936;

class VoiceSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildVoiceCatalogue(catalogue_, ParseVoiceTable(VoiceTable())); }

  std::vector<std::string> Types(const std::string& scene) const {
    std::vector<std::string> types;
    for (const auto& type : VoiceTypesOf(catalogue_, Utf8ToCp936(scene))) {
      types.push_back(Cp936ToUtf8(type));
    }
    return types;
  }

  std::vector<VoiceItem> Voices(const std::string& scene, const std::string& type) const {
    std::vector<VoiceItem> voices = VoicesOf(catalogue_, Utf8ToCp936(scene), Utf8ToCp936(type));
    for (auto& voice : voices) voice.text = Cp936ToUtf8(voice.text);
    return voices;
  }

  std::string VoiceId(const std::string& scene, const std::string& type, int position) const {
    return VoiceIdAt(catalogue_, Utf8ToCp936(scene), Utf8ToCp936(type), position);
  }

  json::JsonDocument catalogue_;
};

TEST_F(VoiceSelectionTest, ListsTheTypesOfAScene) {
  EXPECT_EQ(Types("通用场景"), (std::vector<std::string>{"标准女声", "标准男声", "温柔女声"}));
  // A scene missing from the catalogue gives an empty list rather than a failure.
  EXPECT_TRUE(Types("文学场景").empty());
}

TEST_F(VoiceSelectionTest, ListsTheVoicesWithTheirPositions) {
  EXPECT_EQ(Voices("通用场景", "标准女声"),
            (std::vector<VoiceItem>{{"小云:中文及中英文混合场景", 0},
                                    {"思佳:中文及中英文混合场景", 1},
                                    {"艾佳:中文及中英文混合场景", 2},
                                    {"宁儿:纯中文场景", 3},
                                    {"瑞琳:纯中文场景", 4}}));
  // A type that exists only under another scene gives no voices here.
  EXPECT_TRUE(Voices("通用场景", "英音男声").empty());
}

TEST_F(VoiceSelectionTest, FindsTheVoiceIdByPosition) {
  // An id comes back only when the type exists under the given scene and the position is within
  // its voices. Otherwise the result is empty: 客服场景.温柔女声 has fewer than three voices, 童声场景 has no
  // 温柔女声, and -1 or 5 fall outside the five 标准女声 voices.
  struct Case {
    std::string scene;
    std::string type;
    int position;
    std::string voice_id;
  } const cases[] = {
      {"通用场景", "标准女声", 3, "Ninger"},
      {"英文场景", "英中双语女声", 0, "Lydia"},
      // A stale voice list: the old type's items looked up under a new scene.
      {"客服场景", "温柔女声", 0, "Siyue"},
      {"客服场景", "温柔女声", 2, ""},
      {"童声场景", "温柔女声", 0, ""},
      {"通用场景", "标准女声", -1, ""},
      {"通用场景", "标准女声", 5, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VoiceId(c.scene, c.type, c.position), c.voice_id)
        << c.scene << "." << c.type << "[" << c.position << "]";
  }
}

}  // namespace
}  // namespace shengxia::catalogue
