/*
 * Looks a name up by scanning the table in order, comparing UTF-16 units with only A to Z folded
 * to lower case, so the first matching entry wins and a later duplicate is never found.
 */
#include "platform/automation/member_name.h"

namespace shengxia::platform {
namespace {

char16_t LowerAscii(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int32_t> FindMemberId(std::span<const MemberName> table,
                                         std::u16string_view name) {
  for (const MemberName& member : table) {
    if (SameName(member.name, name)) return member.dispatch_id;
  }
  return std::nullopt;
}

}  // namespace shengxia::platform
