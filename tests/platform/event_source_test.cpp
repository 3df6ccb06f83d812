/*
 * Checks EventSource. Advise registers an EventSink and returns a cookie, Unadvise removes a sink
 * by its cookie, and Fire calls the sinks with a dispatch id and arguments and returns a Variant
 * result. It also checks FindMemberId's lookup in a MemberName table. RecordingSink logs every
 * call, can put an answer into the result and can unadvise another sink from inside a firing.
 */
#include "platform/automation/event_source.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/member_name.h"

namespace shengxia::platform {
namespace {

// Records the events it gets; optionally unadvises a cookie when called.
class RecordingSink final : public EventSink {
 public:
  Status OnEvent(std::int32_t dispatch_id, const std::vector<Variant>& arguments,
                 Variant* result) override {
    ids.push_back(dispatch_id);
    argument_counts.push_back(arguments.size());
    if (answer) *result = Variant(*answer);
    // Removing a sink from inside OnEvent lets a test see how Fire copes with the list changing
    // mid-delivery.
    if (source != nullptr && cookie_to_drop != 0) source->Unadvise(cookie_to_drop);
    return Status::kOk;
  }

  std::vector<std::int32_t> ids;
  std::vector<std::size_t> argument_counts;
  std::optional<std::int32_t> answer;
  EventSource* source = nullptr;
  std::uint32_t cookie_to_drop = 0;
};

TEST(EventSourceTest, DeliversToEveryAdvisedSinkUntilUnadvised) {
  EventSource source;
  RecordingSink first;
  RecordingSink second;
  // Cookies are nonzero and distinct, and a null sink gets cookie 0 instead of being registered.
  const std::uint32_t first_cookie = source.Advise(&first);
  const std::uint32_t second_cookie = source.Advise(&second);
  EXPECT_NE(first_cookie, 0u);
  EXPECT_NE(second_cookie, first_cookie);
  EXPECT_EQ(source.Advise(nullptr), 0u);

  source.Fire(5001, {Variant(std::int32_t{8})});
  EXPECT_TRUE(source.Unadvise(first_cookie));
  // A cookie already removed is refused the second time.
  EXPECT_FALSE(source.Unadvise(first_cookie));
  source.Fire(5101, {Variant(std::int32_t{3}), Variant(1.0)});

  EXPECT_EQ(first.ids, (std::vector<std::int32_t>{5001}));
  EXPECT_EQ(second.ids, (std::vector<std::int32_t>{5001, 5101}));
  EXPECT_EQ(second.argument_counts, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(source.SinkCount(), 1u);
}

TEST(EventSourceTest, ASinkUnadvisedDuringAFiringIsNotCalled) {
  EventSource source;
  RecordingSink dropper;
  RecordingSink dropped;
  dropper.source = &source;
  source.Advise(&dropper);
  // The dropper is advised first and removes the dropped sink during its call, so the firing must
  // skip it.
  dropper.cookie_to_drop = source.Advise(&dropped);

  source.Fire(5202, {});
  EXPECT_EQ(dropper.ids.size(), 1u);
  EXPECT_TRUE(dropped.ids.empty());
}

TEST(EventSourceTest, TheResultIsWhatASinkAnswered) {
  EventSource source;
  RecordingSink silent;
  RecordingSink answering;
  answering.answer = 5;
  source.Advise(&silent);
  // With no sink answering, the result stays empty; once the answering sink is added, its 5 comes
  // back.
  EXPECT_TRUE(source.Fire(1, {}).IsEmpty());
  source.Advise(&answering);
  EXPECT_EQ(source.Fire(1, {}).AsInt32(), 5);
}

TEST(MemberNameTest, FindsNamesWithoutRegardToCase) {
  constexpr std::array kTable = {MemberName{u"URL", 1}, MemberName{u"playState", 10}};
  // Matches must be whole names, so a prefix, an empty name or a longer name finds nothing.
  const struct {
    std::u16string_view name;
    std::optional<std::int32_t> id;
  } cases[] = {
      {u"URL", 1}, {u"url", 1}, {u"PLAYSTATE", 10}, {u"playstate", 10},
      {u"play", std::nullopt}, {u"", std::nullopt}, {u"URLs", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindMemberId(kTable, c.name), c.id);
  }
}

}  // namespace
}  // namespace shengxia::platform
