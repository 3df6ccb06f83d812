/*
 * Supplies the defaults for an object without events, and a by-name call that resolves the name
 * before it forwards to Invoke.
 */
#include "platform/automation/automation_object.h"

#include <utility>

namespace shengxia::platform {

std::vector<EventMember> AutomationObject::EventInterface() const { return {}; }

std::uint32_t AutomationObject::Advise(EventSink*) { return 0; }

bool AutomationObject::Unadvise(std::uint32_t) { return false; }

Status AutomationObject::InvokeByName(std::u16string_view name, int call_kind,
                                      std::vector<Variant> arguments, Variant* result) {
  const std::optional<std::int32_t> id = MemberId(name);
  // An unknown name returns here, before Invoke, so result is left untouched.
  if (!id) return Status::kMemberNotFound;
  return Invoke(*id, call_kind, std::move(arguments), result);
}

}  // namespace shengxia::platform
