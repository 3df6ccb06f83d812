/*
 * Checks ComRef, a counted reference to a RefCounted object. MakeComRef starts the count at one,
 * copies and raw-pointer wraps add a reference, reset and destruction release one, a move hands it
 * over, and Detach gives the reference to the caller. Counted records each destruction in an int
 * the test owns, so a test can see exactly when the last release deletes the object.
 */
#include "platform/automation/com_ref.h"

#include <utility>

#include <gtest/gtest.h>

#include "platform/automation/ref_counted.h"

namespace shengxia::platform {
namespace {

// Counts its own destructions into a counter the test owns.
class Counted : public RefCounted {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}

 protected:
  // Protected, so the tests never delete a Counted directly; each destruction bumps the test's
  // counter.
  ~Counted() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Used to check that a derived reference converts to a ComRef of the base.
class DerivedCounted final : public Counted {
 public:
  using Counted::Counted;
};

TEST(ComRefTest, FirstReferenceCountsOneAndLastReleaseDeletes) {
  int destroyed = 0;
  {
    ComRef<Counted> first = MakeComRef<Counted>(&destroyed);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->RefCount(), 1u);
  }
  EXPECT_EQ(destroyed, 1);
}

// Each step acts on a pair of references to one object and states the count
// afterwards and whether the object still exists.
TEST(ComRefTest, CopyMoveAndResetAdjustTheCount) {
  struct Step {
    const char* what;
    void (*act)(ComRef<Counted>& a, ComRef<Counted>& b);
    std::uint32_t count_after;  // as seen through whichever reference is set
    bool a_set;
    bool b_set;
  };
  // Steps run in order on one object, starting with a holding it at count 1 and b empty. The last
  // step wraps b's raw pointer, giving count 3, then the assignment releases what a held before,
  // leaving 2.
  const Step steps[] = {
      {"copy adds", [](auto& a, auto& b) { b = a; }, 2, true, true},
      {"self copy keeps", [](auto& a, auto&) { a = *&a; }, 2, true, true},
      {"reset releases", [](auto&, auto& b) { b.reset(); }, 1, true, false},
      {"reset of empty is harmless", [](auto&, auto& b) { b.reset(); }, 1, true, false},
      {"move hands over", [](auto& a, auto& b) { b = std::move(a); }, 1, false, true},
      {"copy construct adds", [](auto& a, auto& b) { a = ComRef<Counted>(b); }, 2, true, true},
      {"raw pointer adds", [](auto& a, auto& b) { a = ComRef<Counted>(b.get()); }, 2, true, true},
  };
  int destroyed = 0;
  ComRef<Counted> a = MakeComRef<Counted>(&destroyed);
  ComRef<Counted> b;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(a, b);
    EXPECT_EQ(static_cast<bool>(a), step.a_set);
    EXPECT_EQ(static_cast<bool>(b), step.b_set);
    const ComRef<Counted>& any = a ? a : b;
    EXPECT_EQ(any->RefCount(), step.count_after);
    EXPECT_EQ(destroyed, 0);
  }
  a.reset();
  EXPECT_EQ(destroyed, 0);
  b.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(ComRefTest, ConvertsToABaseReferenceAndDetachKeepsTheReference) {
  int destroyed = 0;
  ComRef<DerivedCounted> derived = MakeComRef<DerivedCounted>(&destroyed);
  ComRef<Counted> base = derived;
  EXPECT_EQ(base.get(), derived.get());
  EXPECT_EQ(base->RefCount(), 2u);

  // Detach empties base without releasing, so the count stays 2 and raw now owns one reference;
  // after derived lets go, raw's Release brings it to 0 and deletes.
  Counted* raw = base.Detach();
  EXPECT_FALSE(base);
  EXPECT_EQ(raw->RefCount(), 2u);
  derived.reset();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(ComRefTest, EqualityComparesTheObject) {
  int destroyed = 0;
  const ComRef<Counted> one = MakeComRef<Counted>(&destroyed);
  const ComRef<Counted> same = one;
  const ComRef<Counted> other = MakeComRef<Counted>(&destroyed);
  EXPECT_TRUE(one == same);
  EXPECT_FALSE(one == other);
  EXPECT_TRUE(ComRef<Counted>() == ComRef<Counted>(nullptr));
}

}  // namespace
}  // namespace shengxia::platform
