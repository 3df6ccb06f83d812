// The main window on the offscreen platform: its controls, the parameter
// controls, start-up and the cascading voice selection.

#include "app/main_window.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/numeric_box.h"
#include "app/qt_text.h"
#include "app/timed_message_box.h"
#include "platform/files/whole_file.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::app {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : credentials_(temp_.path() / "info.json") {}

  void SetUp() override {
    SetTimedMessageHookForTesting([this](QMessageBox& box) {
      messages_.push_back(box.text().toStdString());
      box.button(QMessageBox::Ok)->click();
    });
  }
  void TearDown() override { SetTimedMessageHookForTesting({}); }

  MainWindow& Window() {
    if (!window_) window_ = std::make_unique<MainWindow>(state_, catalogue_, credentials_);
    return *window_;
  }
  template <typename Widget>
  Widget* Find(const char* name) {
    auto* widget = Window().findChild<Widget*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* BoxEdit(const char* name) {
    return Find<QLineEdit>((std::string(name) + "_edit").c_str());
  }
  void TypeInto(const char* box, const char* keys) {
    QLineEdit* edit = BoxEdit(box);
    edit->setFocus();
    QTest::keyClicks(edit, QString::fromUtf8(keys));
  }
  void Select(const char* list, const char* text) {
    QListWidget* widget = Find<QListWidget>(list);
    const auto items = widget->findItems(QString::fromUtf8(text), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text;
    widget->setCurrentItem(items.front());
  }
  std::string FileText() const {
    const auto bytes = platform::ReadWholeFile(temp_.path() / "info.json");
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
  }

  testing::ScopedTempDir temp_;
  ProgramState state_;
  json::JsonDocument catalogue_;
  settings::CredentialsFile credentials_;
  std::unique_ptr<MainWindow> window_;
  std::vector<std::string> messages_;  // UTF-8
};

TEST_F(MainWindowTest, OpensWithTheDescribedControls) {
  MainWindow& window = Window();
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("声匣语音合成(青岚:墨川)"));
  EXPECT_EQ(window.size(), QSize(1078, 432));
  EXPECT_EQ(window.objectName(), QString::fromUtf8("主窗口"));

  struct Geometry {
    const char* name;
    QRect rect;
  } const geometry[] = {
      {"分组框1", {8, 16, 432, 400}},        {"编辑框_文本", {8, 16, 416, 376}},
      {"列表框_音频编码", {64, 24, 56, 44}}, {"列表框_场景", {40, 22, 80, 112}},
      {"列表框_发音", {40, 140, 232, 152}},  {"编辑框_appkey", {56, 20, 208, 24}},
      {"滑块条_音量", {46, 24, 184, 24}},    {"编辑框_语调", {232, 96, 48, 24}},
      {"按钮_生成", {200, 168, 72, 48}},     {"标签_播放器", {736, 351, 312, 65}},
  };
  for (const auto& g : geometry) {
    EXPECT_EQ(Find<QWidget>(g.name)->geometry(), g.rect) << g.name;
  }

  EXPECT_EQ(Find<QListWidget>("列表框_音频编码")->currentItem()->text(), "WAV");
  EXPECT_EQ(Find<QListWidget>("列表框_音频采样率")->currentItem()->text(), "16000Hz");
  EXPECT_EQ(Find<QListWidget>("列表框_场景")->count(), 6);
  EXPECT_EQ(Find<QListWidget>("列表框_类型")->count(), 0);
  EXPECT_TRUE(Find<QPushButton>("按钮_测试")->isEnabled());
  EXPECT_EQ(Find<QPushButton>("按钮_生成")->text(), QString::fromUtf8("生 成"));
  EXPECT_EQ(Find<QSlider>("滑块条_语速")->value(), 500);
  EXPECT_EQ(BoxEdit("编辑框_音量")->text(), "50");
  EXPECT_EQ(state_.volume.load(), 50);
  EXPECT_EQ(state_.speech_rate.load(), 0);

  QLineEdit* appkey = Find<QLineEdit>("编辑框_appkey");
  EXPECT_EQ(appkey->echoMode(), QLineEdit::Password);
  EXPECT_EQ(appkey->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, appkey),
            '*');
}

TEST_F(MainWindowTest, RejectsVolumeEntriesWithAMinusSign) {
  Window();
  BoxEdit("编辑框_音量")->clear();
  messages_.clear();
  TypeInto("编辑框_音量", "-5");
  EXPECT_EQ(messages_.front(), "输入错误值.音量范围 0 - 100 ");
  EXPECT_EQ(state_.volume.load(), 0) << "the cleared box was accepted as 0 before";
  EXPECT_EQ(BoxEdit("编辑框_音量")->text(), "-5");
  EXPECT_EQ(messages_.size(), 2u) << "-5 is rejected as well";

  BoxEdit("编辑框_音量")->clear();
  TypeInto("编辑框_音量", "0");
  EXPECT_EQ(state_.volume.load(), 0);
  EXPECT_EQ(Find<QSlider>("滑块条_音量")->value(), 1) << "the slider's range starts at 1";
}

TEST_F(MainWindowTest, AcceptsRatesUntilTheyLeaveTheirRange) {
  Window();
  BoxEdit("编辑框_语速")->clear();
  EXPECT_EQ(Find<QSlider>("滑块条_语速")->value(), 500) << "an empty box reads as 0";
  messages_.clear();
  TypeInto("编辑框_语速", "600");
  EXPECT_EQ(state_.speech_rate.load(), 60);
  EXPECT_EQ(Find<QSlider>("滑块条_语速")->value(), 560);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_.front(), "输入错误值.语速范围 -500 - 500 ");

  Find<QSlider>("滑块条_语调")->setValue(0);
  EXPECT_EQ(state_.pitch_rate.load(), -500);
  EXPECT_EQ(BoxEdit("编辑框_语调")->text(), "-500");
}

TEST_F(MainWindowTest, SlidersStepByOneAndByFive) {
  Window();
  QSlider* volume = Find<QSlider>("滑块条_音量");
  volume->setFocus();
  QTest::keyClick(volume, Qt::Key_Right);
  EXPECT_EQ(state_.volume.load(), 51);
  EXPECT_EQ(BoxEdit("编辑框_音量")->text(), "51");
  QTest::keyClick(volume, Qt::Key_PageUp);
  EXPECT_EQ(state_.volume.load(), 56);
  EXPECT_EQ(BoxEdit("编辑框_音量")->text(), "56");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowTest, SpinnersWrapAroundAndFeedTheHandlers) {
  Window().show();
  BoxEdit("编辑框_语速")->setText("-3");
  EXPECT_EQ(state_.speech_rate.load(), -3);
  QTest::mouseClick(Find<QWidget>("编辑框_语速_up"), Qt::LeftButton);
  EXPECT_EQ(BoxEdit("编辑框_语速")->text(), "0");
  EXPECT_EQ(state_.speech_rate.load(), 0);
  QTest::mouseClick(Find<QWidget>("编辑框_语速_down"), Qt::LeftButton);
  EXPECT_EQ(BoxEdit("编辑框_语速")->text(), "100");
  EXPECT_EQ(state_.speech_rate.load(), 100);
  EXPECT_EQ(Find<QSlider>("滑块条_语速")->value(), 600);

  BoxEdit("编辑框_音量")->setText("100");
  QTest::mouseClick(Find<QWidget>("编辑框_音量_up"), Qt::LeftButton);
  EXPECT_EQ(state_.volume.load(), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowTest, PcmDisablesTestPlay) {
  Window();
  Select("列表框_音频编码", "PCM");
  EXPECT_FALSE(Find<QPushButton>("按钮_测试")->isEnabled());
  Select("列表框_音频编码", "MP3");
  EXPECT_TRUE(Find<QPushButton>("按钮_测试")->isEnabled());
}

TEST_F(MainWindowTest, StartUpWithoutInfoJsonLeavesTheBoxesEmpty) {
  Window().RunStartUp();
  EXPECT_EQ(Find<QLineEdit>("编辑框_appkey")->text(), "");
  EXPECT_EQ(FileText(), "<missing>");
  QListWidget* scenes = Find<QListWidget>("列表框_场景");
  ASSERT_EQ(scenes->count(), 5);
  EXPECT_EQ(scenes->item(0)->text(), QString::fromUtf8("通用场景"));
  EXPECT_TRUE(scenes->findItems(QString::fromUtf8("文学场景"), Qt::MatchExactly).isEmpty());
  EXPECT_TRUE(scenes->selectedItems().isEmpty());
  EXPECT_EQ(state_.selected_scene.get(), "");
}

TEST_F(MainWindowTest, StartUpRestoresTheCredentialsAndRewritesTheFile) {
  std::ofstream(temp_.path() / "info.json") << "{ \"appkey\": \"k1\" }";
  Window().RunStartUp();
  EXPECT_EQ(Find<QLineEdit>("编辑框_appkey")->text(), "k1");
  EXPECT_EQ(state_.current_appkey.get(), "k1");
  EXPECT_EQ(FileText(), R"({"appkey":"k1","token":""})");

  QTest::keyClicks(Find<QLineEdit>("编辑框_token"), "t");
  EXPECT_EQ(FileText(), R"({"appkey":"k1","token":"t"})");
  EXPECT_EQ(state_.current_token.get(), "t");
}

TEST_F(MainWindowTest, StartUpLeavesAnUnparsableFileAlone) {
  std::ofstream(temp_.path() / "info.json") << "{\"appkey\":";
  Window().RunStartUp();
  EXPECT_EQ(Find<QLineEdit>("编辑框_appkey")->text(), "");
  EXPECT_EQ(FileText(), "{\"appkey\":");
}

TEST_F(MainWindowTest, SelectsSceneTypeAndVoice) {
  Window().RunStartUp();
  Select("列表框_场景", "通用场景");
  QListWidget* types = Find<QListWidget>("列表框_类型");
  ASSERT_EQ(types->count(), 3);
  EXPECT_EQ(types->item(2)->text(), QString::fromUtf8("温柔女声"));
  Select("列表框_类型", "标准女声");
  QListWidget* voices = Find<QListWidget>("列表框_发音");
  ASSERT_EQ(voices->count(), 5);
  EXPECT_EQ(voices->item(3)->text(), QString::fromUtf8("宁儿:纯中文场景"));
  EXPECT_EQ(voices->item(3)->data(Qt::UserRole).toInt(), 3);
  Select("列表框_发音", "宁儿:纯中文场景");
  EXPECT_EQ(state_.selected_voice.get(), "Ninger");

  // A new scene keeps the old type and voice list; the old items are looked
  // up under the new scene.
  Select("列表框_类型", "温柔女声");
  Select("列表框_场景", "客服场景");
  EXPECT_EQ(state_.selected_voice.get(), "");
  EXPECT_EQ(state_.selected_type.get(), Text("温柔女声"));
  Select("列表框_发音", "若兮:中文及中英文混合场景");
  EXPECT_EQ(state_.selected_voice.get(), "Siyue");
  Select("列表框_发音", "艾琪:中文及中英文混合场景");
  EXPECT_EQ(state_.selected_voice.get(), "");
}

}  // namespace
}  // namespace shengxia::app
