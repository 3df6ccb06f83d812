#pragma once

#include <memory>

#include "platform/automation/automation_object.h"

// The control's `controls` object: play, stop, pause, the playback position
// and which of these can be used now (isAvailable).
// Dispatch ids are in audio_control_ids.h.
namespace shengxia::platform {

class AudioControlCore;

class AudioControlsObject final : public AutomationObject {
 public:
  explicit AudioControlsObject(std::shared_ptr<AudioControlCore> core);

  Status Invoke(std::int32_t dispatch_id, int call_kind, std::vector<Variant> arguments,
                Variant* result) override;
  std::optional<std::int32_t> MemberId(std::u16string_view name) const override;

 private:
  ~AudioControlsObject() override;

  std::shared_ptr<AudioControlCore> core_;
};

}  // namespace shengxia::platform
