#include "player/player_object.h"

#include <utility>

namespace shengxia::player {

using platform::AutomationObject;
using platform::ComRef;

PlayerObject::PlayerObject() : control_host_(std::make_unique<ControlHost>()) {}

PlayerObject::PlayerObject(PlayerObject&&) noexcept = default;
PlayerObject& PlayerObject::operator=(PlayerObject&&) noexcept = default;

PlayerObject::~PlayerObject() = default;

void PlayerObject::Destroy() {
  // A moved-from wrapper has no host left.
  if (control_host_) control_host_->Detach();
  com_object_.reset();
}

ComRef<AutomationObject> PlayerObject::GetComObject() const { return com_object_; }

void PlayerObject::AttachComObject(const ComRef<AutomationObject>& object) {
  if (object) com_object_ = object;
  host().Attach(object);
}

ControlHost& PlayerObject::host() {
  if (!control_host_) control_host_ = std::make_unique<ControlHost>();
  return *control_host_;
}

ComRef<AutomationObject> PlayerObject::ReadObject(std::u16string_view name) const {
  if (!com_object_) return {};
  platform::Variant result;
  const platform::Status status =
      com_object_->InvokeByName(name, platform::call_kind::kPropertyGet, {}, &result);
  if (status != platform::Status::kOk) return {};
  return result.AsObject().value_or(ComRef<AutomationObject>());
}

}  // namespace shengxia::player
