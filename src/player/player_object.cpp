/*
 * Gives every wrapper its two channels: a by-name reference to the automation object and a
 * heap-allocated ControlHost for dispatch-id calls and events. By-name calls reverse their
 * arguments, invoke by name and read the result as an object, a boolean or nothing, with a failure
 * read as empty or false. Destroy, moves and ShareObjectsWith keep the host either present or
 * rebuilt on demand by host().
 */
#include "player/player_object.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/text/cp936_codec.h"

namespace shengxia::player {

using platform::AutomationObject;
using platform::ComRef;
using platform::Variant;

// The host lives on the heap so that a move carries the same host address along.
PlayerObject::PlayerObject() : control_host_(std::make_unique<ControlHost>()) {}

// A moved-from wrapper is left without a host; host() makes a fresh one if it is used again.
PlayerObject::PlayerObject(PlayerObject&&) noexcept = default;
PlayerObject& PlayerObject::operator=(PlayerObject&&) noexcept = default;

PlayerObject::~PlayerObject() = default;

void PlayerObject::Destroy() {
  // A moved-from wrapper has no host left.
  if (control_host_) control_host_->Detach();
  // After both are released, every member acts inert.
  com_object_.reset();
}

ComRef<AutomationObject> PlayerObject::GetComObject() const { return com_object_; }

void PlayerObject::AttachComObject(const ComRef<AutomationObject>& object) {
  // An empty object keeps the by-name reference, yet the host below is still attached to it and so
  // goes empty.
  if (object) com_object_ = object;
  host().Attach(object);
}

ControlHost& PlayerObject::host() {
  // Recreates a host after a move, so callers always get a usable one.
  if (!control_host_) control_host_ = std::make_unique<ControlHost>();
  return *control_host_;
}

namespace {

// The result of a by-name call; nothing when there is no object or the call
// fails.
std::optional<Variant> CallNamed(const ComRef<AutomationObject>& object, std::u16string_view name,
                                 int call_kind, std::vector<Variant> arguments) {
  if (!object) return std::nullopt;
  // Arguments arrive in argument order and are handed over last first: (a, b) goes as [b, a].
  std::reverse(arguments.begin(), arguments.end());
  Variant result;
  if (object->InvokeByName(name, call_kind, std::move(arguments), &result) !=
      platform::Status::kOk) {
    return std::nullopt;
  }
  return result;
}

}  // namespace

ComRef<AutomationObject> PlayerObject::CallForObject(std::u16string_view name, int call_kind,
                                                     std::vector<Variant> arguments) const {
  const std::optional<Variant> result = CallNamed(com_object_, name, call_kind, std::move(arguments));
  if (!result) return {};
  // A result that is no object gives an empty reference.
  return result->AsObject().value_or(ComRef<AutomationObject>());
}

bool PlayerObject::CallForBool(std::u16string_view name, int call_kind,
                               std::vector<Variant> arguments) const {
  const std::optional<Variant> result = CallNamed(com_object_, name, call_kind, std::move(arguments));
  // True only when the call succeeded and its result reads as true.
  return result && result->AsBool().value_or(false);
}

void PlayerObject::CallByName(std::u16string_view name, int call_kind,
                              std::vector<Variant> arguments) const {
  // The result, and whether the call failed, are both dropped.
  CallNamed(com_object_, name, call_kind, std::move(arguments));
}

void PlayerObject::WriteByName(std::u16string_view name, const PlayerObject& wrapper) const {
  CallNamed(com_object_, name, platform::call_kind::kPropertyPut, {ObjectOf(wrapper)});
}

// An inert wrapper gives an empty object reference.
Variant PlayerObject::ObjectOf(const PlayerObject& wrapper) { return Variant(wrapper.GetComObject()); }

// Converts from code page 936 to UTF-16 before wrapping.
Variant PlayerObject::TextOf(std::string_view text) { return Variant(platform::Cp936ToUtf16(text)); }

void PlayerObject::SetHandler(std::int32_t event_id, EventCallback callback) {
  host().SetEventHandler(event_id, std::move(callback), 0);
}

void PlayerObject::ShareObjectsWith(PlayerObject& copy) const {
  copy.com_object_ = com_object_;
  // The copy's host follows this host's object, not com_object_; these differ after
  // AttachComObject with an empty object, and a moved-from source gives the copy an empty host.
  copy.host().Attach(control_host_ ? control_host_->object() : ComRef<AutomationObject>());
}

}  // namespace shengxia::player
