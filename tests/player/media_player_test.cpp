/*
 * Checks MediaPlayer and the wrappers it hands out. Create builds a QFrame host widget under the
 * given parent, styled by a border style number, and hosts an automation control in it; Destroy, a
 * failed Create or no Create at all leave a player whose calls and wrappers do nothing and yield
 * empty monostate values. SetURL takes code page 936 text and the control stores it as UTF-16, and
 * event handlers take effect only once a control exists. AttachComObject points a wrapper at
 * another player's control. A last table checks ResultValue, the conversion of a call's status and
 * result into a PlayerValue.
 */
#include "player/media_player.h"

#include <string>
#include <variant>
#include <vector>

#include <QFrame>

#include <gtest/gtest.h>

#include "platform/automation/automation_object.h"
#include "player/frame_look.h"
#include "player/player_controls.h"
#include "player/player_value.h"

namespace shengxia::player {
namespace {

using platform::AutomationObject;
using platform::ComRef;
using platform::Variant;
namespace call_kind = platform::call_kind;

// Dispatch id of the URL property, read directly in ReadUrl.
constexpr std::int32_t kUrlId = 1;
constexpr std::int32_t kOpenStateChange = 5001;
// Open state expected first after a new URL is set.
constexpr std::int32_t kMediaChanging = 8;

// Reads the URL property straight from the control, not through the wrapper, so the test sees what
// the control stores; "?" stands for a result that is not text.
std::u16string ReadUrl(const ComRef<AutomationObject>& control) {
  Variant url;
  EXPECT_EQ(control->Invoke(kUrlId, call_kind::kPropertyGet, {}, &url), platform::Status::kOk);
  return url.AsText().value_or(u"?");
}

TEST(MediaPlayerTest, APlayerWithoutAControlDoesNothing) {
  // Three ways to have no control: never creating one, Create with a null parent, which returns 0,
  // and Destroy after a successful Create.
  const struct {
    const char* name;
    bool create_without_parent;
    bool destroy_first;
  } cases[] = {
      {"never created", false, false},
      {"creation failed", true, false},
      {"destroyed", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaPlayer player;
    if (c.create_without_parent) {
      EXPECT_EQ(player.Create(nullptr, 0, 0, 100, 30, 0), 0);
    }
    if (c.destroy_first) player.Destroy();
    // SetURL with no control must do nothing.
    player.SetURL("C:\\sound.wav");
    EXPECT_FALSE(player.GetComObject());
    EXPECT_EQ(player.host_widget(), nullptr);
    PlayerControls controls = player.GetControls();
    EXPECT_FALSE(controls.GetComObject());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(controls.Play()));
    // Without a control the host refuses event registrations.
    EXPECT_FALSE(player.host().SetEventHandler(kOpenStateChange, [](auto, auto&) {
      return PlayerValue();
    }, 0));
    // Destroy is allowed on wrappers and players that hold nothing.
    controls.Destroy();
    player.Destroy();
  }
}

TEST(MediaPlayerTest, CreateHostsTheControlAndSetUrlWritesCp936TextAsUnicode) {
  QWidget label;
  label.resize(320, 48);
  MediaPlayer player;
  // A nonzero handle means Create succeeded; the host widget is placed at the given rectangle in
  // label.
  const int handle = player.Create(&label, 0, 0, 320, 48, 0);
  EXPECT_NE(handle, 0);
  ASSERT_NE(player.host_widget(), nullptr);
  EXPECT_EQ(player.host_widget()->parentWidget(), &label);
  EXPECT_EQ(player.host_widget()->geometry(), QRect(0, 0, 320, 48));
  const ComRef<AutomationObject> control = player.GetComObject();
  ASSERT_TRUE(control);
  EXPECT_TRUE(player.host().IsConnected());

  std::vector<std::int32_t> open_states;
  // The context 7 given here comes back as the callback's first argument.
  ASSERT_TRUE(player.host().SetEventHandler(
      kOpenStateChange,
      [&open_states](std::int32_t context, const std::vector<PlayerValue>& arguments) {
        EXPECT_EQ(context, 7);
        open_states.push_back(std::get<std::int32_t>(arguments.at(0)));
        return PlayerValue();
      },
      7));

  // "/tmp/声音.wav" in code page 936.
  player.SetURL("/tmp/\xC9\xF9\xD2\xF4.wav");
  EXPECT_EQ(ReadUrl(control), u"/tmp/声音.wav");
  ASSERT_FALSE(open_states.empty());
  // Setting a URL fires open-state changes, the first being kMediaChanging (8).
  EXPECT_EQ(open_states.front(), kMediaChanging);

  PlayerControls controls = player.GetControls();
  ASSERT_TRUE(controls.GetComObject());
  // The controls wrapper holds an object of its own, distinct from the player's control.
  EXPECT_FALSE(controls.GetComObject() == control);
  // The file does not exist: play is still accepted (0), the failure comes
  // as an event.
  EXPECT_EQ(std::get<std::int32_t>(controls.Play()), 0);
  controls.Destroy();
  // After controls.Destroy the wrapper is empty and Play yields monostate.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(controls.Play()));

  // A second Create replaces the control; the first is let go.
  const int second = player.Create(&label, 0, 0, 320, 48, 0);
  EXPECT_NE(second, 0);
  // The second Create gives a new handle as well as a new control.
  EXPECT_NE(second, handle);
  EXPECT_FALSE(player.GetComObject() == control);
  // Only the local ComRef still holds the first control: the player released it.
  EXPECT_EQ(control->RefCount(), 1u);

  player.Destroy();
  EXPECT_FALSE(player.GetComObject());
  player.SetURL("/tmp/other.wav");  // nothing left to write to
}

TEST(MediaPlayerTest, BorderStylesGiveTheirFrames) {
  // Styles 0 to 5 each give a frame shape, shadow and line width; 6 and -1 fall back to no frame.
  const struct {
    int style;
    QFrame::Shape shape;
    QFrame::Shadow shadow;
    int line_width;
  } cases[] = {
      {0, QFrame::NoFrame, QFrame::Plain, 0},  {1, QFrame::Panel, QFrame::Sunken, 2},
      {2, QFrame::Panel, QFrame::Raised, 2},   {3, QFrame::Panel, QFrame::Sunken, 1},
      {4, QFrame::Box, QFrame::Raised, 1},     {5, QFrame::Box, QFrame::Plain, 1},
      {6, QFrame::NoFrame, QFrame::Plain, 0},  {-1, QFrame::NoFrame, QFrame::Plain, 0},
  };
  QWidget parent;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    MediaPlayer player;
    ASSERT_NE(player.Create(&parent, 2, 3, 200, 40, c.style), 0);
    // The host widget is a QFrame, so its frame settings can be read.
    const auto* frame = qobject_cast<QFrame*>(player.host_widget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameShape(), c.shape);
    EXPECT_EQ(frame->frameShadow(), c.shadow);
    EXPECT_EQ(frame->lineWidth(), c.line_width);
    player.Destroy();
  }
}

TEST(MediaPlayerTest, AttachComObjectSwitchesTheWrapperToAnotherControl) {
  QWidget parent;
  MediaPlayer first;
  MediaPlayer second;
  ASSERT_NE(first.Create(&parent, 0, 0, 100, 30, 0), 0);
  ASSERT_NE(second.Create(&parent, 0, 40, 100, 30, 0), 0);

  // second's wrapper now drives first's control, so SetURL through second shows up in first's URL.
  second.AttachComObject(first.GetComObject());
  EXPECT_TRUE(second.GetComObject() == first.GetComObject());
  second.SetURL("/tmp/shared.wav");
  EXPECT_EQ(ReadUrl(first.GetComObject()), u"/tmp/shared.wav");

  // An empty object leaves the by-name reference but empties the host.
  second.AttachComObject({});
  // GetComObject still returns first's control, yet SetURL through second no longer reaches it.
  EXPECT_TRUE(second.GetComObject() == first.GetComObject());
  second.SetURL("/tmp/ignored.wav");
  EXPECT_EQ(ReadUrl(first.GetComObject()), u"/tmp/shared.wav");
}

TEST(MediaPlayerTest, WrappersOverNothingAreInertAtEveryDepth) {
  QWidget label;
  MediaPlayer hosting;
  ASSERT_NE(hosting.Create(&label, 0, 0, 100, 30, 0), 0);
  MediaPlayer never_created;
  // The control has no network, playlist or drive objects: their wrappers
  // are as inert as those of a player that never got a control.
  for (MediaPlayer* player : {&never_created, &hosting}) {
    SCOPED_TRACE(player == &hosting ? "hosting" : "never created");
    const auto empty = [](const PlayerValue& value) {
      return std::holds_alternative<std::monostate>(value);
    };
    // Each wrapper got from an empty one is empty too, down to the final value, however deep the
    // chain.
    EXPECT_TRUE(empty(player->GetCdromCollection().Item(0).GetPlaylist().GetItem(1).GetName()));
    EXPECT_TRUE(empty(player->GetCdromCollection().GetByDriveSpecifier("D:").Eject()));
    EXPECT_TRUE(empty(player->GetCurrentPlaylist().GetItem(0).GetDuration()));
    EXPECT_TRUE(empty(player->GetNetwork().GetBandWidth()));
    std::int32_t untouched = 5;
    // No call is made, so the by-reference argument keeps its value.
    EXPECT_TRUE(empty(player->GetCurrentPlaylist().GetIsIdentical(untouched)));
    EXPECT_EQ(untouched, 5);
    // Comparing with an empty PlayerMedia gives false, not an empty value.
    EXPECT_FALSE(player->GetCurrentPlaylist().GetItem(0).GetIsIdentical(PlayerMedia()));
  }
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      never_created.GetControls().GetCurrentItem().GetSourceURL()));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(never_created.GetSettings().GetVolume()));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(never_created.NewMedia("x").GetName()));
  // The hosting player's own objects are there.
  PlayerSettings settings = hosting.GetSettings();
  // A volume set on the hosting player's settings reads back as int32 40.
  settings.SetVolume(40);
  EXPECT_EQ(settings.GetVolume(), PlayerValue(std::int32_t{40}));
}

TEST(MediaPlayerTest, EventRegistrationsCountOnlyAfterCreate) {
  QWidget label;
  MediaPlayer player;
  int early = 0;
  int late = 0;
  // Registered before Create, so it never fires, even though SetURL below fires open-state events.
  player.SetOpenStateChangeHandler([&early](std::int32_t, std::vector<PlayerValue>&) {
    ++early;
    return PlayerValue();
  });
  ASSERT_NE(player.Create(&label, 0, 0, 100, 30, 0), 0);
  player.SetURL("/tmp/first.wav");
  EXPECT_EQ(early, 0) << "registered before the control existed";

  // Registered after Create without a context, so the callback gets 0.
  player.SetOpenStateChangeHandler([&late](std::int32_t context, std::vector<PlayerValue>&) {
    EXPECT_EQ(context, 0);
    ++late;
    return PlayerValue();
  });
  player.SetURL("/tmp/second.wav");
  EXPECT_GT(late, 0);
  EXPECT_EQ(early, 0);
}

// Each row pairs a status and result with the PlayerValue expected: an empty result gives 0 on
// success or the status code on failure, bools become int32 0 or 1, text becomes code page 936
// bytes and references are read through to their values.
TEST(PlayerValueTest, ResultsConvertByTheirType) {
  std::int32_t referenced = 12;
  Variant target(u"ref");
  const struct {
    const char* name;
    platform::Status status;
    Variant result;
    PlayerValue expected;
  } cases[] = {
      {"nothing, success", platform::Status::kOk, Variant(), std::int32_t{0}},
      {"nothing, failure", platform::Status::kMemberNotFound, Variant(),
       static_cast<std::int32_t>(platform::Status::kMemberNotFound)},
      {"text to code page 936", platform::Status::kOk, Variant(u"声音"),
       std::string("\xC9\xF9\xD2\xF4")},
      {"true", platform::Status::kOk, Variant(true), std::int32_t{1}},
      {"false", platform::Status::kOk, Variant(false), std::int32_t{0}},
      {"integer", platform::Status::kOk, Variant(std::int32_t{-5}), std::int32_t{-5}},
      {"double", platform::Status::kOk, Variant(2.5), 2.5},
      {"by-reference integer", platform::Status::kOk, Variant::Int32Ref(&referenced),
       std::int32_t{12}},
      {"by-reference variant", platform::Status::kOk, Variant::VariantRef(&target),
       std::string("ref")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResultValue(c.status, c.result), c.expected);
  }
}

}  // namespace
}  // namespace shengxia::player
