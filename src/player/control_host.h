#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/automation/automation_object.h"
#include "platform/automation/com_ref.h"
#include "platform/automation/event_sink.h"
#include "player/player_value.h"

// Hosts one automation object for a player wrapper: keeps the reference,
// listens to the object's events (it is the advised sink) and makes the
// wrapper's dispatch-id calls. An empty host makes no calls and answers
// every call with an empty PlayerValue.
//
// The event table has one binding per event of the object's event
// interface; a binding without a callback acknowledges its event and does
// nothing else. GUI thread only; not copyable (the object holds its address
// as a sink).
namespace shengxia::player {

class ControlHost final : public platform::EventSink {
 public:
  // Receives the binding's context value and the event's arguments in
  // declared order; its answer becomes the event's result, if it has one.
  // An argument the control passed by reference goes back to the control as
  // the callback leaves it (a boolean as "not zero").
  using EventCallback =
      std::function<PlayerValue(std::int32_t context, std::vector<PlayerValue>& arguments)>;

  ControlHost() = default;
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;
  ~ControlHost();

  // Detaches from the current object, then holds `object` (may be empty)
  // and connects to its events, if it has any.
  void Attach(platform::ComRef<platform::AutomationObject> object);
  // Disconnects from the object's events and releases it.
  void Detach();

  const platform::ComRef<platform::AutomationObject>& object() const { return object_; }
  bool IsConnected() const { return cookie_ != 0; }

  // Calls member `dispatch_id` with `arguments` in declared order (they are
  // handed to the object reversed; a property put's only argument is the new
  // value). Empty PlayerValue without an object, otherwise ResultValue of
  // the call. Wrappers call through CallMember, which makes the arguments.
  PlayerValue Call(std::int32_t dispatch_id, int call_kind,
                   std::vector<platform::Variant> arguments);

  // Sets (or with an empty callback clears) the callback of event
  // `dispatch_id`. False when the event table has no such event.
  bool SetEventHandler(std::int32_t dispatch_id, EventCallback callback, std::int32_t context);

  platform::Status OnEvent(std::int32_t dispatch_id,
                           const std::vector<platform::Variant>& arguments,
                           platform::Variant* result) override;

 private:
  struct EventBinding {
    std::int32_t dispatch_id = 0;
    EventCallback callback;
    std::int32_t context = 0;
    platform::VariantType result_type = platform::VariantType::kEmpty;
  };

  platform::ComRef<platform::AutomationObject> object_;
  std::uint32_t cookie_ = 0;
  std::vector<EventBinding> bindings_;
};

}  // namespace shengxia::player
