#pragma once

#include <memory>

#include "platform/automation/automation_object.h"

// The control's `settings` object: volume (0..100), mute, playback rate and
// which settings the control supports (isAvailable).
// Dispatch ids are in audio_control_ids.h.
namespace shengxia::platform {

class AudioControlCore;

class AudioSettingsObject final : public AutomationObject {
 public:
  explicit AudioSettingsObject(std::shared_ptr<AudioControlCore> core);

  Status Invoke(std::int32_t dispatch_id, int call_kind, std::vector<Variant> arguments,
                Variant* result) override;
  std::optional<std::int32_t> MemberId(std::u16string_view name) const override;

 private:
  ~AudioSettingsObject() override;

  std::shared_ptr<AudioControlCore> core_;
};

}  // namespace shengxia::platform
