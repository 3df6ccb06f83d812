#include "platform/automation/event_source.h"

#include <algorithm>

namespace shengxia::platform {

std::uint32_t EventSource::Advise(EventSink* sink) {
  if (sink == nullptr) return 0;
  const std::uint32_t cookie = next_cookie_++;
  if (next_cookie_ == 0) next_cookie_ = 1;
  sinks_.emplace_back(cookie, sink);
  return cookie;
}

bool EventSource::Unadvise(std::uint32_t cookie) {
  const auto found = std::find_if(sinks_.begin(), sinks_.end(),
                                  [cookie](const auto& entry) { return entry.first == cookie; });
  if (found == sinks_.end()) return false;
  sinks_.erase(found);
  return true;
}

EventSink* EventSource::Find(std::uint32_t cookie) const {
  for (const auto& [entry_cookie, sink] : sinks_) {
    if (entry_cookie == cookie) return sink;
  }
  return nullptr;
}

Variant EventSource::Fire(std::int32_t dispatch_id, const std::vector<Variant>& arguments) {
  // Sinks may change the list while being called, so walk a snapshot of the
  // cookies and look each one up again before calling it.
  std::vector<std::uint32_t> cookies;
  cookies.reserve(sinks_.size());
  for (const auto& entry : sinks_) cookies.push_back(entry.first);

  Variant result;
  for (const std::uint32_t cookie : cookies) {
    if (EventSink* const sink = Find(cookie)) sink->OnEvent(dispatch_id, arguments, &result);
  }
  return result;
}

}  // namespace shengxia::platform
