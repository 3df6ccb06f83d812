/*
 * Checks the platform Variant: the type tag each constructor gives, what the AsInt32, AsDouble,
 * AsBool, AsText and AsObject conversions return for each kind of content, and how by-reference
 * variants read through a pointer into the caller's storage. Dereferenced turns a reference into a
 * plain value, and a variant that refers to itself comes out empty instead of looping. A copy of
 * an object variant shares the object and adds one reference, and the references are released when
 * the variants go. Plain is a bare AutomationObject whose only use is to be held in a variant.
 */
#include "platform/automation/variant.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/automation/automation_object.h"

namespace shengxia::platform {
namespace {

// A member-less object, to have something to put in a variant.
class Plain final : public AutomationObject {
 public:
  // Every invocation fails with kMemberNotFound, so Plain has no callable member.
  Status Invoke(std::int32_t, int, std::vector<Variant>, Variant*) override {
    return Status::kMemberNotFound;
  }
  // No name maps to a member id, so lookups by name find nothing.
  std::optional<std::int32_t> MemberId(std::u16string_view) const override { return {}; }
};

// One row of the conversion table; a nullopt field means that conversion is expected to fail and
// yield an empty optional.
struct ConversionCase {
  const char* name;
  Variant value;
  VariantType type;
  std::optional<std::int32_t> as_int;
  std::optional<double> as_double;
  std::optional<bool> as_bool;
  std::optional<std::u16string> as_text;
};

TEST(VariantTest, ConvertsBetweenTypes) {
  // Doubles go to int by rounding half to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. 3e10 lies
  // outside the int32 range and NaN has no integer, so both give nullopt. Text converts to a
  // number only when all of it parses: "17" gives int and double, "0.5" only a double, "12x"
  // nothing. "TRUE" converts only to bool. An object converts to nothing, not even to text.
  const ConversionCase cases[] = {
      {"empty", Variant(), VariantType::kEmpty, 0, 0.0, false, u""},
      {"int", Variant(std::int32_t{-42}), VariantType::kInt32, -42, -42.0, true, u"-42"},
      {"zero int", Variant(std::int32_t{0}), VariantType::kInt32, 0, 0.0, false, u"0"},
      {"double", Variant(1.25), VariantType::kDouble, 1, 1.25, true, u"1.25"},
      {"half rounds to even (down)", Variant(2.5), VariantType::kDouble, 2, 2.5, true, u"2.5"},
      {"half rounds to even (up)", Variant(3.5), VariantType::kDouble, 4, 3.5, true, u"3.5"},
      {"negative half", Variant(-2.5), VariantType::kDouble, -2, -2.5, true, u"-2.5"},
      {"double too large for int", Variant(3e10), VariantType::kDouble, std::nullopt, 3e10, true,
       u"3e+10"},
      {"nan", Variant(std::nan("")), VariantType::kDouble, std::nullopt,
       std::numeric_limits<double>::quiet_NaN(), true, u"nan"},
      {"true", Variant(true), VariantType::kBool, 1, 1.0, true, u"true"},
      {"false", Variant(false), VariantType::kBool, 0, 0.0, false, u"false"},
      {"number text", Variant(u"17"), VariantType::kText, 17, 17.0, true, u"17"},
      {"decimal text", Variant(u"0.5"), VariantType::kText, std::nullopt, 0.5, true, u"0.5"},
      {"bool text", Variant(u"TRUE"), VariantType::kText, std::nullopt, std::nullopt, true,
       u"TRUE"},
      {"word text", Variant(u"abc"), VariantType::kText, std::nullopt, std::nullopt,
       std::nullopt, u"abc"},
      {"number with tail", Variant(u"12x"), VariantType::kText, std::nullopt, std::nullopt,
       std::nullopt, u"12x"},
      {"chinese text", Variant(u"声匣"), VariantType::kText, std::nullopt, std::nullopt,
       std::nullopt, u"声匣"},
      {"empty text", Variant(u""), VariantType::kText, std::nullopt, std::nullopt, std::nullopt,
       u""},
      {"object", Variant(ComRef<AutomationObject>(MakeComRef<Plain>())), VariantType::kObject,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const ConversionCase& c : cases) {
    // One loop checks every row, so the row name is attached to any failure message to show which
    // case broke.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.type(), c.type);
    EXPECT_EQ(c.value.AsInt32(), c.as_int);
    // NaN compares unequal to itself, so comparing the optionals would fail; this branch checks
    // presence and isnan instead.
    if (c.as_double && std::isnan(*c.as_double)) {
      ASSERT_TRUE(c.value.AsDouble().has_value());
      EXPECT_TRUE(std::isnan(*c.value.AsDouble()));
    } else {
      EXPECT_EQ(c.value.AsDouble(), c.as_double);
    }
    EXPECT_EQ(c.value.AsBool(), c.as_bool);
    EXPECT_EQ(c.value.AsText(), c.as_text);
    // Only a variant of type kObject yields an object; every other row must give an empty
    // optional.
    EXPECT_EQ(c.value.AsObject().has_value(), c.type == VariantType::kObject);
  }
}

TEST(VariantTest, ByReferenceValuesReadThroughToTheCallersVariable) {
  std::int32_t number = 7;
  const Variant int_ref = Variant::Int32Ref(&number);
  EXPECT_EQ(int_ref.type(), VariantType::kInt32Ref);
  EXPECT_EQ(int_ref.int32_ref(), &number);
  EXPECT_EQ(int_ref.AsInt32(), 7);
  number = 9;  // the variant refers, it does not copy
  EXPECT_EQ(int_ref.AsText(), u"9");
  // Dereferenced yields a plain kInt32 value, not another reference.
  EXPECT_EQ(int_ref.Dereferenced().type(), VariantType::kInt32);

  Variant target(u"x");
  const Variant variant_ref = Variant::VariantRef(&target);
  EXPECT_EQ(variant_ref.type(), VariantType::kVariantRef);
  EXPECT_EQ(variant_ref.variant_ref(), &target);
  EXPECT_EQ(variant_ref.AsText(), u"x");
  // variant_ref holds &target, so assigning a new value to target changes what variant_ref reads,
  // type included.
  target = Variant(2.0);
  EXPECT_EQ(variant_ref.AsInt32(), 2);
  EXPECT_EQ(variant_ref.Dereferenced().type(), VariantType::kDouble);

  // A null pointer does not make a reference variant; the result is empty.
  EXPECT_TRUE(Variant::Int32Ref(nullptr).IsEmpty());
  EXPECT_TRUE(Variant::VariantRef(nullptr).IsEmpty());
}

TEST(VariantTest, AVariantThatRefersToItselfEndsEmpty) {
  Variant self;
  // Reading through self leads back to self; Dereferenced has to stop there and give empty, and
  // AsInt32 then gives 0 like the "empty" row.
  self = Variant::VariantRef(&self);
  EXPECT_TRUE(self.Dereferenced().IsEmpty());
  EXPECT_EQ(self.AsInt32(), 0);
}

TEST(VariantTest, CopiesShareTheObjectAndAddAReference) {
  const ComRef<AutomationObject> object(MakeComRef<Plain>());
  {
    const Variant first(object);
    const Variant second = first;
    // Three references: the local ComRef, first and second. The copy shares the object instead of
    // cloning it.
    EXPECT_EQ(object->RefCount(), 3u);
    EXPECT_EQ(second.AsObject()->get(), object.get());
  }
  // Both variants released their references on leaving the scope, leaving only the local one.
  EXPECT_EQ(object->RefCount(), 1u);
}

}  // namespace
}  // namespace shengxia::platform
