#pragma once

#include <memory>
#include <string_view>

#include "platform/automation/automation_object.h"
#include "platform/automation/com_ref.h"
#include "player/control_host.h"

// What every player wrapper has: a reference to an automation object, used
// for the by-name members, and a ControlHost attached to the same object for
// the dispatch-id members and the events. A wrapper over no object is inert:
// every member does nothing and returns an empty value.
//
// Movable, not copyable. GUI thread only.
namespace shengxia::player {

class PlayerObject {
 public:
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
  // Reads property `name` of the wrapped object as an object; empty when the
  // wrapper is inert or the read fails or gives no object.
  platform::ComRef<platform::AutomationObject> ReadObject(std::u16string_view name) const;

 private:
  // On the heap so that moving a wrapper keeps the sink address the object
  // was advised with.
  std::unique_ptr<ControlHost> control_host_;
  platform::ComRef<platform::AutomationObject> com_object_;
};

}  // namespace shengxia::player
