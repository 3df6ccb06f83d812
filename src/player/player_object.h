#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/automation_object.h"
#include "platform/automation/com_ref.h"
#include "player/control_host.h"
#include "player/dispatch_member.h"
#include "player/player_value.h"

// What every player wrapper has: a reference to an automation object, used
// for the by-name members, and a ControlHost attached to the same object for
// the dispatch-id members and the events. A wrapper over no object is inert:
// every member does nothing and returns an empty value.
//
// The wrappers derived from it carry one member per member of their object,
// each one line: a dispatch-id member names its dispatch id and argument
// signature (Call), a by-name member its name and the wrapper it makes.
//
// Movable, not copyable. GUI thread only.
namespace shengxia::player {

class PlayerObject {
 public:
  using EventCallback = ControlHost::EventCallback;

  PlayerObject();
  PlayerObject(PlayerObject&&) noexcept;
  PlayerObject& operator=(PlayerObject&&) noexcept;
  virtual ~PlayerObject();

  // Disconnects from the object's events and releases both references; the
  // wrapper is inert afterwards.
  virtual void Destroy();
  // A new reference to the wrapped object (empty for an inert wrapper).
  platform::ComRef<platform::AutomationObject> GetComObject() const;
  // Makes the wrapper refer to `object`. An empty `object` leaves the
  // by-name reference as it was but empties the host.
  void AttachComObject(const platform::ComRef<platform::AutomationObject>& object);

  // The host, for event registrations and calls by dispatch id.
  ControlHost& host();

 protected:
  // A dispatch-id member, through the host (empty result when inert).
  template <DispatchMember kMember, typename... Args>
    requires FitsSignature<kMember.signature, Args...>
  PlayerValue Call(Args&&... arguments) {
    return CallMember<kMember>(host(), std::forward<Args>(arguments)...);
  }

  // The by-name channel: member `name` of the wrapped object, looked up by
  // name and called with `call_kind` and `arguments` (in argument order).
  // The result is read as an object (empty when the wrapper is inert, the
  // lookup or call fails, or the result is no object), as a boolean (false
  // in those cases) or not at all.
  platform::ComRef<platform::AutomationObject> CallForObject(
      std::u16string_view name, int call_kind, std::vector<platform::Variant> arguments = {}) const;
  bool CallForBool(std::u16string_view name, int call_kind,
                   std::vector<platform::Variant> arguments = {}) const;
  void CallByName(std::u16string_view name, int call_kind,
                  std::vector<platform::Variant> arguments) const;
  // Writes property `name` with the object `wrapper` wraps.
  void WriteByName(std::u16string_view name, const PlayerObject& wrapper) const;

  // Property `name` read by name (method `name` called by name) as an
  // object, wrapped in a new `Wrapper` that the caller owns; an inert
  // wrapper when there is no object.
  template <typename Wrapper>
  Wrapper ReadWrapper(std::u16string_view name, std::vector<platform::Variant> arguments = {}) const {
    return Wrap<Wrapper>(CallForObject(name, platform::call_kind::kPropertyGet, std::move(arguments)));
  }
  template <typename Wrapper>
  Wrapper CallWrapper(std::u16string_view name, std::vector<platform::Variant> arguments) const {
    return Wrap<Wrapper>(CallForObject(name, platform::call_kind::kMethod, std::move(arguments)));
  }
  template <typename Wrapper>
  static Wrapper Wrap(const platform::ComRef<platform::AutomationObject>& object) {
    Wrapper wrapper;
    wrapper.AttachComObject(object);
    return wrapper;
  }

  // By-name arguments: the object a wrapper wraps, a code page 936 text.
  static platform::Variant ObjectOf(const PlayerObject& wrapper);
  static platform::Variant TextOf(std::string_view text);

  // A new wrapper of the same class on the same object (see
  // ShareObjectsWith).
  template <typename Wrapper>
  Wrapper CloneAs() const {
    Wrapper copy;
    ShareObjectsWith(copy);
    return copy;
  }
  // Makes `copy` refer to what this wrapper refers to: the same by-name
  // object and a host of its own attached to this host's object, with its
  // own event connection and no callbacks.
  void ShareObjectsWith(PlayerObject& copy) const;

  // Registers `callback` for event `event_id` with context 0; nothing
  // happens when the host's event table has no such event.
  void SetHandler(std::int32_t event_id, EventCallback callback);

 private:
  // On the heap so that moving a wrapper keeps the sink address the object
  // was advised with.
  std::unique_ptr<ControlHost> control_host_;
  platform::ComRef<platform::AutomationObject> com_object_;
};

}  // namespace shengxia::player
