#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/automation/event_member.h"
#include "platform/automation/event_sink.h"
#include "platform/automation/ref_counted.h"
#include "platform/automation/status.h"
#include "platform/automation/variant.h"

// An object that is driven through automation calls: members are reached by
// dispatch id (or by name through MemberId), with a call kind, arguments and
// a result, and the object may fire events at advised sinks. Objects are
// counted (hold them in ComRef) and used on one thread, the GUI thread.
namespace shengxia::platform {

// Call kinds, combinable as automation callers do: a caller that cannot tell
// a method from a property read passes kMethod | kPropertyGet.
namespace call_kind {
inline constexpr int kMethod = 1;
inline constexpr int kPropertyGet = 2;
inline constexpr int kPropertyPut = 4;
}  // namespace call_kind

class AutomationObject : public RefCounted {
 public:
  // Calls member `dispatch_id`. `arguments` are in reverse order (the last
  // parameter first); a property put takes the new value as its only
  // argument. `result` may be null when the caller wants no result.
  // Fails with kMemberNotFound (no such member, or not for this call kind),
  // kBadArgumentCount or kTypeMismatch, leaving `result` as it was.
  virtual Status Invoke(std::int32_t dispatch_id, int call_kind, std::vector<Variant> arguments,
                        Variant* result) = 0;

  // The dispatch id of the member called `name` (ASCII case ignored).
  virtual std::optional<std::int32_t> MemberId(std::u16string_view name) const = 0;

  // The object's default event interface; empty for an object without events.
  virtual std::vector<EventMember> EventInterface() const;
  // Connects `sink` to the object's events. Returns the cookie for Unadvise,
  // 0 when the object has no events or `sink` is null. The sink is not owned
  // and must be unadvised before it goes away.
  virtual std::uint32_t Advise(EventSink* sink);
  // False when no sink is advised under `cookie`.
  virtual bool Unadvise(std::uint32_t cookie);

  // MemberId then Invoke; kMemberNotFound for an unknown name.
  Status InvokeByName(std::u16string_view name, int call_kind, std::vector<Variant> arguments,
                      Variant* result);

 protected:
  AutomationObject() = default;
  ~AutomationObject() override = default;
};

}  // namespace shengxia::platform
