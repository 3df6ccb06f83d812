#pragma once

#include <memory>

#include "platform/automation/automation_object.h"

// The audio player control's own automation object: URL, openState, close,
// playState and the controls / settings / currentMedia sub-objects (each read
// gives a new object sharing this control's state), plus the control's
// events. Dispatch ids are in audio_control_ids.h.
namespace shengxia::platform {

class AudioControlCore;

class AudioControlObject final : public AutomationObject {
 public:
  explicit AudioControlObject(std::shared_ptr<AudioControlCore> core);

  Status Invoke(std::int32_t dispatch_id, int call_kind, std::vector<Variant> arguments,
                Variant* result) override;
  std::optional<std::int32_t> MemberId(std::u16string_view name) const override;
  std::vector<EventMember> EventInterface() const override;
  std::uint32_t Advise(EventSink* sink) override;
  bool Unadvise(std::uint32_t cookie) override;

 private:
  ~AudioControlObject() override;

  std::shared_ptr<AudioControlCore> core_;
};

}  // namespace shengxia::platform
