/*
 * Exercises PlayerObject's by-name channel and MediaPlayer cloning against RecordingObject
 * controls, which log every call they receive. NamedWrapper makes the protected by-name calls
 * public so the tests can call them directly. The fixture's responder answers by dispatch id, so
 * each test can check which id a name resolved to, the call kind, and the order in which arguments
 * arrive. Failures, whether from an unknown name, a failing call or no attached object, must come
 * back as empty values. The clone tests check that a clone shares the window, widget and control
 * but advises its own event sink, and that destroying it leaves the original working.
 */
#include "player/player_object.h"

#include <cstdint>
#include <string>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "player/media_player.h"
#include "player/player_controls.h"
#include "recording_object.h"

namespace shengxia::player {
namespace {

using platform::AutomationObject;
using platform::ComRef;
using platform::MemberName;
using platform::Status;
using platform::Variant;
using platform::VariantType;
using testing::MakeRecordingObject;
using testing::RecordedCall;
namespace call_kind = platform::call_kind;

// Dispatch ids the fixture's recording object gives its four member names; the responder decides
// its answer from these ids alone.
constexpr std::int32_t kControlsId = 100;
constexpr std::int32_t kAvailableId = 101;
constexpr std::int32_t kNewMediaId = 102;
constexpr std::int32_t kCurrentMediaId = 103;
// Id of the one event that the clone test's control declares.
constexpr std::int32_t kStateChange = 5101;

// A wrapper that opens the by-name channel to the test.
class NamedWrapper : public PlayerObject {
 public:
  using PlayerObject::CallByName;
  using PlayerObject::CallForBool;
  using PlayerObject::CallForObject;
  using PlayerObject::ReadWrapper;
};

class ByNameChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With `fail` set, every call returns kTypeMismatch. Otherwise controls and newMedia answer
    // with the child, isAvailable answers true, and any other id succeeds with no result.
    object->respond = [this](const RecordedCall& call, Variant* result) {
      if (fail) return Status::kTypeMismatch;
      if (call.dispatch_id == kControlsId || call.dispatch_id == kNewMediaId) {
        *result = Variant(ComRef<AutomationObject>(child));
      }
      if (call.dispatch_id == kAvailableId) *result = Variant(true);
      return Status::kOk;
    };
    wrapper.AttachComObject(object);
  }

  // The test reads u"Controls" and expects a call on kControlsId, so looking up this table must
  // find the name registered here as u"controls".
  ComRef<testing::RecordingObject> object = MakeRecordingObject({
      {u"controls", kControlsId},
      {u"isAvailable", kAvailableId},
      {u"newMedia", kNewMediaId},
      {u"currentMedia", kCurrentMediaId},
  });
  // Has no names, so a call that reaches the child must come by dispatch id.
  ComRef<testing::RecordingObject> child = MakeRecordingObject();
  bool fail = false;
  // Declared last, so it is destroyed first and drops its reference before `object` and `child`
  // go.
  NamedWrapper wrapper;
};

TEST_F(ByNameChannelTest, ReadsMakeWrappersAndBooleans) {
  PlayerControls controls = wrapper.ReadWrapper<PlayerControls>(u"Controls");
  EXPECT_TRUE(controls.GetComObject() == ComRef<AutomationObject>(child));
  EXPECT_TRUE(wrapper.CallForBool(u"isAvailable", call_kind::kPropertyGet));
  // One property get for ReadWrapper and one for CallForBool; nothing else may reach the parent.
  ASSERT_EQ(object->calls.size(), 2u);
  EXPECT_EQ(object->calls[0].dispatch_id, kControlsId);
  EXPECT_EQ(object->calls[0].call_kind, call_kind::kPropertyGet);

  // The wrapper's own host reaches the child by dispatch id.
  EXPECT_EQ(controls.Play(), PlayerValue(std::int32_t{0}));
  // Play went to the child, not the parent, with the id the test expects.
  ASSERT_EQ(child->calls.size(), 1u);
  EXPECT_EQ(child->calls[0].dispatch_id, 51);
  controls.Destroy();
  // Once Destroy drops the controls' reference, only the fixture's own `child` handle is left.
  EXPECT_EQ(child->RefCount(), 1u);
}

// Arguments given as a, b must be recorded as b, a; a put with one argument is passed unchanged.
TEST_F(ByNameChannelTest, MethodsAndWritesPassTheirArgumentsReversed) {
  const ComRef<AutomationObject> media =
      wrapper.CallForObject(u"newMedia", call_kind::kMethod, {Variant(u"a"), Variant(u"b")});
  EXPECT_TRUE(media == ComRef<AutomationObject>(child));
  wrapper.CallByName(u"currentMedia", call_kind::kPropertyPut,
                     {Variant(ComRef<AutomationObject>(child))});

  ASSERT_EQ(object->calls.size(), 2u);
  const RecordedCall& method = object->calls[0];
  EXPECT_EQ(method.call_kind, call_kind::kMethod);
  ASSERT_EQ(method.arguments.size(), 2u);
  EXPECT_EQ(method.arguments[0].AsText(), u"b");
  EXPECT_EQ(method.arguments[1].AsText(), u"a");
  const RecordedCall& write = object->calls[1];
  EXPECT_EQ(write.dispatch_id, kCurrentMediaId);
  EXPECT_EQ(write.call_kind, call_kind::kPropertyPut);
  ASSERT_EQ(write.arguments.size(), 1u);
  EXPECT_TRUE(write.arguments[0].AsObject() == ComRef<AutomationObject>(child));
}

TEST_F(ByNameChannelTest, FailuresGiveEmptyValues) {
  const struct {
    const char* name;
    std::u16string member;
    bool fail;
    bool detach;
  } cases[] = {
      {"unknown name", u"noSuchMember", false, false},
      {"failing call", u"controls", true, false},
      {"no object", u"controls", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fail = c.fail;
    // A fresh wrapper in each case, so an attachment from an earlier case cannot carry over.
    NamedWrapper subject;
    if (!c.detach) subject.AttachComObject(object);
    PlayerControls controls = subject.ReadWrapper<PlayerControls>(c.member);
    EXPECT_FALSE(controls.GetComObject());
    // A wrapper with no control gives monostate from Play, not an integer result.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(controls.Play()));
    EXPECT_FALSE(subject.CallForObject(c.member, call_kind::kMethod));
    // In the failing case it asks for isAvailable, which otherwise answers true, so a false result
    // here comes from the error and not from an unknown name.
    EXPECT_FALSE(subject.CallForBool(c.fail ? u"isAvailable" : c.member, call_kind::kPropertyGet));
  }
  // No case may get as far as the child.
  EXPECT_TRUE(child->calls.empty());
}

TEST(MediaPlayerCloneTest, ACloneSharesTheControlButHasItsOwnEvents) {
  QWidget label;
  MediaPlayer player;
  // Create must return a nonzero window before a control can be attached.
  ASSERT_NE(player.Create(&label, 0, 0, 200, 40, 0), 0);
  // RecordingObject::Advise returns 0 when no events are declared, so this one event is what lets
  // the sinks connect.
  const ComRef<testing::RecordingObject> control = MakeRecordingObject(
      {}, {{kStateChange, u"PlayStateChange", {VariantType::kInt32}, VariantType::kEmpty}});
  player.AttachComObject(control);

  MediaPlayer clone = player.Clone();
  EXPECT_EQ(clone.host_window(), player.host_window());
  EXPECT_EQ(clone.host_widget(), player.host_widget());
  EXPECT_TRUE(clone.GetComObject() == player.GetComObject());
  // One sink for the original and a second one advised by the clone.
  EXPECT_EQ(control->SinkCount(), 2u);

  std::vector<std::string> heard;
  const auto listener = [&heard](std::string who) {
    return [&heard, who](std::int32_t, std::vector<PlayerValue>&) {
      heard.push_back(who);
      return PlayerValue();
    };
  };
  // At this point only the original's host has a handler, so the first Fire is heard once.
  ASSERT_TRUE(player.host().SetEventHandler(kStateChange, listener("player"), 0));
  control->Fire(kStateChange, {Variant(std::int32_t{3})});
  EXPECT_EQ(heard, std::vector<std::string>{"player"});
  ASSERT_TRUE(clone.host().SetEventHandler(kStateChange, listener("clone"), 0));

  // The clone writes through the shared control, which records it as a property put.
  clone.SetURL("/tmp/a.wav");
  ASSERT_EQ(control->calls.size(), 1u);
  EXPECT_EQ(control->calls[0].call_kind, call_kind::kPropertyPut);

  // Destroying the clone unadvises only its own sink. The next Fire therefore reaches the
  // original's handler alone, and "clone" is never heard.
  clone.Destroy();
  EXPECT_EQ(control->SinkCount(), 1u);
  control->Fire(kStateChange, {Variant(std::int32_t{1})});
  EXPECT_EQ(heard, (std::vector<std::string>{"player", "player"}));
  // The original keeps using the control after its clone is gone.
  player.SetURL("/tmp/b.wav");
  EXPECT_EQ(control->calls.size(), 2u);
  player.Destroy();
  // Both players have released the control; the count left is the test's own `control` handle.
  EXPECT_EQ(control->RefCount(), 1u);
}

// A player that was never created has no window or control, and its clone must be just as empty,
// with nothing connected and empty controls.
TEST(MediaPlayerCloneTest, AnInertPlayerClonesInert) {
  MediaPlayer player;
  MediaPlayer clone = player.Clone();
  EXPECT_EQ(clone.host_window(), 0);
  EXPECT_FALSE(clone.GetComObject());
  EXPECT_FALSE(clone.host().IsConnected());
  EXPECT_FALSE(clone.GetControls().GetComObject());
}

}  // namespace
}  // namespace shengxia::player
