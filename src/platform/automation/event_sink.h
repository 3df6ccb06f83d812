#pragma once

#include <cstdint>
#include <vector>

#include "platform/automation/status.h"
#include "platform/automation/variant.h"

// The receiving end of an object's events. An object calls OnEvent on every
// sink advised to it, on the thread that fires the event, with the event's
// arguments in reverse order (as Invoke takes them) and a place for the
// event's result. The sink's answer is informational: a sink that does not
// handle the event answers kOk and leaves `result` alone.
namespace shengxia::platform {

class EventSink {
 public:
  virtual Status OnEvent(std::int32_t dispatch_id, const std::vector<Variant>& arguments,
                         Variant* result) = 0;

 protected:
  ~EventSink() = default;
};

}  // namespace shengxia::platform
