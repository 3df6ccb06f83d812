#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// A name an automation object answers to and its dispatch id. Objects keep a
// constant table of these and look names up with FindMemberId.
namespace shengxia::platform {

struct MemberName {
  std::u16string_view name;
  std::int32_t dispatch_id = 0;
};

// The dispatch id of `name` in `table`; names compare without regard to ASCII
// case, as automation names do. nullopt when the table has no such name.
std::optional<std::int32_t> FindMemberId(std::span<const MemberName> table,
                                         std::u16string_view name);

}  // namespace shengxia::platform
