#pragma once

#include <memory>

#include "platform/automation/automation_object.h"

// The control's `currentMedia` object: the loaded media's address, duration
// (0 and "00:00" while nothing is loaded) and name.
// Dispatch ids are in audio_control_ids.h.
namespace shengxia::platform {

class AudioControlCore;

class AudioMediaObject final : public AutomationObject {
 public:
  explicit AudioMediaObject(std::shared_ptr<AudioControlCore> core);

  Status Invoke(std::int32_t dispatch_id, int call_kind, std::vector<Variant> arguments,
                Variant* result) override;
  std::optional<std::int32_t> MemberId(std::u16string_view name) const override;

 private:
  ~AudioMediaObject() override;

  std::shared_ptr<AudioControlCore> core_;
};

}  // namespace shengxia::platform
