#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/automation/event_sink.h"
#include "platform/automation/variant.h"

// The advised sinks of an object that fires events, and the firing itself.
// Sinks are not owned: a sink unadvises itself before it goes away. A sink
// may advise or unadvise (itself or another) from inside OnEvent; a sink
// unadvised during a firing is not called for the rest of it.
// Not thread-safe: used on the thread that owns the firing object.
namespace shengxia::platform {

class EventSource {
 public:
  // The cookie that Unadvise takes, never 0; 0 for a null sink.
  std::uint32_t Advise(EventSink* sink);
  // False when no sink is advised under `cookie`.
  bool Unadvise(std::uint32_t cookie);
  std::size_t SinkCount() const { return sinks_.size(); }

  // Calls every advised sink; `arguments` in reverse order. The result is the
  // last one a sink wrote (or empty).
  Variant Fire(std::int32_t dispatch_id, const std::vector<Variant>& arguments);

 private:
  EventSink* Find(std::uint32_t cookie) const;

  std::vector<std::pair<std::uint32_t, EventSink*>> sinks_;
  std::uint32_t next_cookie_ = 1;
};

}  // namespace shengxia::platform
