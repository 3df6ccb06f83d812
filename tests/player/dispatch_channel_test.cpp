/*
 * Checks CallMember, which sends a call described by a DispatchMember (dispatch id, call kind,
 * signature) through a ControlHost to the attached object. The static_asserts fix at compile time
 * which C++ argument types each signature accepts. At run time a RecordingObject stores every call
 * it gets, and its respond hook can answer a call or write to by-reference arguments. The tests
 * show arguments reach the object in reverse order and converted, by-reference integers carry the
 * control's writes back, results come back as PlayerValue, and a detached host makes no call.
 */
#include "player/dispatch_member.h"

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

using platform::AutomationObject;
using platform::ComRef;
using platform::Status;
using platform::Variant;
using platform::VariantType;
using testing::MakeRecordingObject;
using testing::RecordedCall;
namespace call_kind = platform::call_kind;

// What the signatures let through, checked by the compiler.
static_assert(FitsSignature<"">);
// An empty signature takes no arguments, so one extra argument is rejected.
static_assert(!FitsSignature<"", std::int32_t>);
static_assert(FitsSignature<"0T", const char (&)[3]>);
static_assert(FitsSignature<"0T", std::string&>);
static_assert(!FitsSignature<"0T", std::int32_t>);
static_assert(!FitsSignature<"0I", const char*>);
static_assert(!FitsSignature<"0I", double>);
static_assert(FitsSignature<"0b", bool>);
// A bool slot accepts an int32 as well; a later call shows -1 arriving as true.
static_assert(FitsSignature<"0b", std::int32_t>);
// A double slot does not accept an int32.
static_assert(!FitsSignature<"0D", std::int32_t>);
static_assert(FitsSignature<"1I", std::int32_t&>);
static_assert(!FitsSignature<"1I", std::int32_t>);
// A by-reference slot needs a mutable int32 lvalue, so the control's write has somewhere to go.
static_assert(!FitsSignature<"1I", const std::int32_t&>);
static_assert(FitsSignature<"0T0T0I", const char*, std::string, std::int32_t>);
// The number of arguments must match the signature, and so must their order.
static_assert(!FitsSignature<"0T0T", const char*>);
static_assert(!FitsSignature<"0T0I", std::int32_t, const char*>);

// Turns each recorded argument into text such as "int 7", in the order the object received them,
// so whole calls compare as string lists.
std::vector<std::string> Received(const RecordedCall& call) {
  std::vector<std::string> described;
  for (const Variant& argument : call.arguments)
    described.push_back(testing::DescribeArgument(argument));
  return described;
}

class DispatchChannelTest : public ::testing::Test {
 protected:
  // Attaching before each test lets every CallMember reach the recording object.
  void SetUp() override { host.Attach(object); }

  ComRef<testing::RecordingObject> object = MakeRecordingObject();
  ControlHost host;
};

TEST_F(DispatchChannelTest, ArgumentsReachTheControlReversedAndConverted) {
  static constexpr DispatchMember kNoArguments{3, call_kind::kMethod, ""};
  // The members are constexpr because CallMember takes the member as a template argument.
  static constexpr DispatchMember kTwoTexts{41, call_kind::kMethod, "0T0T"};
  static constexpr DispatchMember kThree{42, call_kind::kMethod, "0T0T0I"};
  static constexpr DispatchMember kTwoIntegers{43, call_kind::kMethod, "0I0I"};
  static constexpr DispatchMember kTextAndFlag{44, call_kind::kMethod, "0T0b"};
  static constexpr DispatchMember kTextAndInteger{45, call_kind::kPropertyGet, "0T0I"};
  static constexpr DispatchMember kReal{46, call_kind::kPropertyPut, "0D"};
  static constexpr DispatchMember kWriteText{1, call_kind::kPropertyPut, "0T"};
  static constexpr DispatchMember kFlag{19, call_kind::kPropertyPut, "0b"};

  CallMember<kNoArguments>(host);
  // "声音" in code page 936 arrives as UTF-16.
  CallMember<kTwoTexts>(host, "a", std::string("\xC9\xF9\xD2\xF4"));
  CallMember<kThree>(host, "x", "y", std::int32_t{7});
  CallMember<kTwoIntegers>(host, std::int32_t{1}, std::int32_t{-2});
  // The int32 5 in a bool slot arrives as true, as the expected list shows.
  CallMember<kTextAndFlag>(host, "t", std::int32_t{5});
  CallMember<kTextAndFlag>(host, "f", false);
  CallMember<kTextAndInteger>(host, "n", std::int32_t{9});
  CallMember<kReal>(host, 2.5);
  // An empty string is still sent as a text argument, seen as "text ".
  CallMember<kWriteText>(host, "");
  CallMember<kFlag>(host, std::int32_t{-1});

  // Expected calls in order. Each argument list is reversed against the call site: for kThree,
  // called with "x", "y", 7, the object sees 7, "y", "x".
  const struct {
    std::int32_t dispatch_id;
    int call_kind;
    std::vector<std::string> arguments;
  } expected[] = {
      {3, call_kind::kMethod, {}},
      {41, call_kind::kMethod, {"text \xC9\xF9\xD2\xF4", "text a"}},
      {42, call_kind::kMethod, {"int 7", "text y", "text x"}},
      {43, call_kind::kMethod, {"int -2", "int 1"}},
      {44, call_kind::kMethod, {"bool true", "text t"}},
      {44, call_kind::kMethod, {"bool false", "text f"}},
      {45, call_kind::kPropertyGet, {"int 9", "text n"}},
      {46, call_kind::kPropertyPut, {"double 2.500000"}},
      {1, call_kind::kPropertyPut, {"text "}},
      {19, call_kind::kPropertyPut, {"bool true"}},
  };
  // Asserting the count first keeps the indexing in the loop within both arrays.
  ASSERT_EQ(object->calls.size(), std::size(expected));
  for (std::size_t index = 0; index < std::size(expected); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(object->calls[index].dispatch_id, expected[index].dispatch_id);
    EXPECT_EQ(object->calls[index].call_kind, expected[index].call_kind);
    EXPECT_EQ(Received(object->calls[index]), expected[index].arguments);
  }
}

TEST_F(DispatchChannelTest, ByReferenceIntegersComeBackWithWhatTheControlWrote) {
  static constexpr DispatchMember kIsMemberOf{60, call_kind::kMethod, "0T0T0I"};
  static constexpr DispatchMember kIdentical{61, call_kind::kPropertyGet, "1I"};
  std::int32_t seen_by_control = 0;
  // Only calls to id 61 are answered: the hook reads the referenced integer, writes back its
  // negation and returns true. Any other call just succeeds.
  object->respond = [&seen_by_control](const RecordedCall& call, Variant* result) {
    if (call.dispatch_id != kIdentical.dispatch_id) return Status::kOk;
    std::int32_t* variable = call.arguments.at(0).int32_ref();
    // An argument that is not an integer reference gives a type mismatch instead of a null
    // dereference.
    if (variable == nullptr) return Status::kTypeMismatch;
    seen_by_control = *variable;
    *variable = -seen_by_control;
    *result = Variant(true);
    return Status::kOk;
  };

  std::int32_t value = 41;
  // The boolean result true comes back as int32 1, and 41 is negated to -41 in the caller's
  // variable.
  EXPECT_EQ(CallMember<kIdentical>(host, value), PlayerValue(std::int32_t{1}));
  EXPECT_EQ(seen_by_control, 41);
  EXPECT_EQ(value, -41);
  // A by-value integer is a copy: the control cannot change the caller's.
  CallMember<kIsMemberOf>(host, "a", "b", value);
  EXPECT_EQ(value, -41);
}

TEST_F(DispatchChannelTest, ResultsComeBackConvertedAndObjectsAsReferences) {
  static constexpr DispatchMember kRead{10, call_kind::kPropertyGet, ""};
  const ComRef<AutomationObject> returned = MakeRecordingObject();
  Variant answer;
  Status status = Status::kOk;
  // answer and status are captured by reference, so each case below sets them before its call.
  object->respond = [&](const RecordedCall&, Variant* result) {
    *result = answer;
    return status;
  };

  answer = Variant(returned);
  // An object result comes back as a PlayerValue holding the same object.
  EXPECT_EQ(CallMember<kRead>(host), PlayerValue(returned));
  answer = Variant(u"声音");
  // UTF-16 text in the result is converted to code page 936 bytes.
  EXPECT_EQ(CallMember<kRead>(host), PlayerValue(std::string("\xC9\xF9\xD2\xF4")));
  answer = Variant();
  status = Status::kMemberNotFound;
  // An empty result with a failing status yields the status as an int32.
  EXPECT_EQ(CallMember<kRead>(host),
            PlayerValue(static_cast<std::int32_t>(Status::kMemberNotFound)));
}

TEST_F(DispatchChannelTest, AnEmptyHostCallsNothing) {
  static constexpr DispatchMember kPlay{51, call_kind::kMethod, ""};
  host.Detach();
  std::int32_t untouched = 3;
  static constexpr DispatchMember kByReference{61, call_kind::kMethod, "1I"};
  // With no object attached, every call yields an empty monostate value.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(CallMember<kPlay>(host)));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(CallMember<kByReference>(host, untouched)));
  // No call was made, so the by-reference variable keeps its value.
  EXPECT_EQ(untouched, 3);
  EXPECT_TRUE(object->calls.empty());
  // A count of 1 is the fixture's own reference: Detach released the host's.
  EXPECT_EQ(object->RefCount(), 1u);
}

}  // namespace
}  // namespace shengxia::player
