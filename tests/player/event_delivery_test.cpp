/*
 * Checks how a ControlHost hands events fired by the attached object to callbacks set with
 * SetEventHandler. Events() describes the object's event interface, and Record registers a
 * callback that stores the context and the converted arguments in deliveries, lets an optional
 * function change the arguments, and returns a fixed answer. The arguments as the callback leaves
 * them, and its answer, go back to the firing side converted to the types the interface declares.
 * Registrations need an attached object, one for an id replaces the previous one, and attaching
 * again drops them all.
 */
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "player/control_host.h"
#include "player/player_value.h"
#include "recording_object.h"

namespace shengxia::player {
namespace {

using platform::EventMember;
using platform::Variant;
using platform::VariantType;
using testing::MakeRecordingObject;

// kNotInTheInterface is absent from Events(), so the host does not know that id.
constexpr std::int32_t kStateChange = 5101;
constexpr std::int32_t kCancelable = 6600;
constexpr std::int32_t kDescribed = 6601;
constexpr std::int32_t kNotInTheInterface = 7000;

// Each entry gives the dispatch id, the name, the parameter types in declared order and the result
// type.
std::vector<EventMember> Events() {
  return {
      {kStateChange, u"PlayStateChange", {VariantType::kInt32}, VariantType::kEmpty},
      // A cancel flag passed by reference, and a boolean answer.
      {kCancelable,
       u"Cancelable",
       {VariantType::kVariantRef, VariantType::kInt32Ref},
       VariantType::kBool},
      {kDescribed,
       u"Described",
       {VariantType::kText, VariantType::kDouble, VariantType::kBool},
       VariantType::kInt32},
  };
}

// One callback invocation: the context it was given and the arguments as it received them.
struct Delivery {
  std::int32_t context = 0;
  std::vector<PlayerValue> arguments;
};

class EventDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override { host.Attach(object); }

  // Registers a callback for `dispatch_id` that records each delivery and
  // answers `answer`, after `change` had its say on the arguments.
  bool Record(std::int32_t dispatch_id, std::int32_t context, PlayerValue answer = {},
              std::function<void(std::vector<PlayerValue>&)> change = nullptr) {
    // Returns SetEventHandler's answer, which the tests show is false for an id outside the
    // interface or when no object is attached.
    return host.SetEventHandler(
        dispatch_id,
        [this, answer, change](std::int32_t given, std::vector<PlayerValue>& arguments) {
          // The arguments are stored before change runs, so deliveries hold what the callback was
          // given.
          deliveries.push_back({given, arguments});
          if (change) change(arguments);
          return answer;
        },
        context);
  }

  // The recording object is built with Events(), so it can fire these events through the host's
  // sink.
  platform::ComRef<testing::RecordingObject> object = MakeRecordingObject({}, Events());
  ControlHost host;
  std::vector<Delivery> deliveries;
};

TEST_F(EventDeliveryTest, AnEventWithoutCallbackIsOnlyAcknowledged) {
  ASSERT_TRUE(host.IsConnected());
  // With no callback the event still returns an empty result, and so does an id outside the
  // interface.
  EXPECT_TRUE(object->Fire(kStateChange, {Variant(std::int32_t{3})}).IsEmpty());
  EXPECT_TRUE(object->Fire(kNotInTheInterface, {}).IsEmpty());
  EXPECT_TRUE(deliveries.empty());
}

TEST_F(EventDeliveryTest, CallbacksGetTheContextAndTheArgumentsInDeclaredOrder) {
  // The answer 9 is returned as the event's declared kInt32 result; 77 is the context passed back
  // to the callback.
  ASSERT_TRUE(Record(kDescribed, 77, std::int32_t{9}));
  // "声音" reaches the callback as code page 936; a boolean as 1.
  const Variant result = object->Fire(kDescribed, {Variant(u"声音"), Variant(0.25), Variant(true)});

  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].context, 77);
  // Text arrives as code page 936 bytes, the double unchanged and true as int32 1, in the declared
  // parameter order.
  const std::vector<PlayerValue> expected = {std::string("\xC9\xF9\xD2\xF4"), 0.25,
                                             std::int32_t{1}};
  EXPECT_EQ(deliveries[0].arguments, expected);
  EXPECT_EQ(result.type(), VariantType::kInt32);
  EXPECT_EQ(result.AsInt32(), 9);
}

TEST_F(EventDeliveryTest, ByReferenceArgumentsGoBackAsTheCallbackLeftThem) {
  const struct {
    const char* name;
    std::int32_t flag_written;
    std::int32_t count_written;
    bool flag_after;
    std::int32_t count_after;
  } cases[] = {
      {"set", 1, 5, true, 5},
      {"any non-zero is true", -7, 0, true, 0},
      {"cleared", 0, -3, false, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deliveries.clear();
    // The callback overwrites both by-reference arguments with plain integers.
    ASSERT_TRUE(Record(kCancelable, 0, std::int32_t{2}, [&c](std::vector<PlayerValue>& arguments) {
      arguments.at(0) = c.flag_written;
      arguments.at(1) = c.count_written;
    }));
    // The flag starts opposite to its expected final value, so a missing write-back would show.
    Variant flag(!c.flag_after);
    std::int32_t count = 100;
    const Variant result =
        object->Fire(kCancelable, {Variant::VariantRef(&flag), Variant::Int32Ref(&count)});
    ASSERT_EQ(deliveries.size(), 1u);
    // The callback sees the referenced flag as int32 0 or 1, and the count as 100.
    const std::vector<PlayerValue> seen = {std::int32_t{c.flag_after ? 0 : 1}, std::int32_t{100}};
    EXPECT_EQ(deliveries[0].arguments, seen);
    // The int32 written to the flag goes back as a bool, as the interface declares: -7 gives true,
    // 0 gives false.
    EXPECT_EQ(flag.type(), VariantType::kBool);
    EXPECT_EQ(flag.AsBool(), c.flag_after);
    // The count is written back to the caller's int32 as it was left.
    EXPECT_EQ(count, c.count_after);
    // The answer 2 becomes the boolean result true.
    EXPECT_EQ(result.type(), VariantType::kBool);
    EXPECT_EQ(result.AsBool(), true);
  }
}

TEST_F(EventDeliveryTest, ARegistrationReplacesTheLastAndAnEmptyOneClearsIt) {
  ASSERT_TRUE(Record(kStateChange, 1));
  // Registering the same id again replaces the first callback, so only context 2 is delivered.
  ASSERT_TRUE(Record(kStateChange, 2));
  object->Fire(kStateChange, {Variant(std::int32_t{3})});
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].context, 2);
  EXPECT_EQ(deliveries[0].arguments, std::vector<PlayerValue>{std::int32_t{3}});

  // A null callback clears the registration, and the call still reports success.
  ASSERT_TRUE(host.SetEventHandler(kStateChange, nullptr, 0));
  object->Fire(kStateChange, {Variant(std::int32_t{4})});
  EXPECT_EQ(deliveries.size(), 1u);
  // Even clearing is refused for an id outside the interface.
  EXPECT_FALSE(host.SetEventHandler(kNotInTheInterface, nullptr, 0));
}

TEST_F(EventDeliveryTest, RegistrationsTakeEffectOnlyAfterTheObjectIsAttached) {
  ControlHost late;
  // late has no object yet, so the registration is refused and not kept.
  EXPECT_FALSE(late.SetEventHandler(
      kStateChange, [](auto, auto&) { return PlayerValue(); }, 0));
  late.Attach(object);
  // Two sinks: one from the fixture's host and one from late.
  EXPECT_EQ(object->SinkCount(), 2u);
  object->Fire(kStateChange, {Variant(std::int32_t{1})});
  // late's refused registration did not survive the attach, so nothing is delivered.
  EXPECT_TRUE(deliveries.empty());

  // Attaching again rebuilds the table: earlier callbacks are gone.
  ASSERT_TRUE(Record(kStateChange, 5));
  // Attaching the same object again rebuilds the table, so the callback just registered is gone.
  host.Attach(object);
  object->Fire(kStateChange, {Variant(std::int32_t{1})});
  EXPECT_TRUE(deliveries.empty());

  host.Detach();
  late.Detach();
  // Each Detach removed its sink and released its reference, leaving only the fixture's.
  EXPECT_EQ(object->SinkCount(), 0u);
  EXPECT_EQ(object->RefCount(), 1u);
}

TEST_F(EventDeliveryTest, ACallbackMayDetachItsOwnHost) {
  ASSERT_TRUE(host.SetEventHandler(
      kStateChange,
      [this](std::int32_t, std::vector<PlayerValue>&) {
        // The host is detached while its object is still delivering this event; Fire has to return
        // normally and the sink must be gone after.
        host.Detach();
        return PlayerValue();
      },
      0));
  object->Fire(kStateChange, {Variant(std::int32_t{1})});
  EXPECT_FALSE(host.IsConnected());
  EXPECT_EQ(object->SinkCount(), 0u);
}

}  // namespace
}  // namespace shengxia::player
