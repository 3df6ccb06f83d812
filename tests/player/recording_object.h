#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/automation_object.h"
#include "platform/automation/com_ref.h"
#include "platform/automation/event_source.h"
#include "platform/automation/member_name.h"
#include "platform/text/cp936_codec.h"

// An automation object that records every call made on it, so that tests can
// see exactly what a wrapper hands to its control: dispatch id, call kind and
// the arguments in the order the object receives them (reversed). Its answer
// to a call comes from `respond`, which may also write into by-reference
// arguments; by default every call succeeds with no result.
namespace shengxia::player::testing {

struct RecordedCall {
  std::int32_t dispatch_id = 0;
  int call_kind = 0;
  std::vector<platform::Variant> arguments;  // as received: last argument first
};

class RecordingObject final : public platform::AutomationObject {
 public:
  using Responder =
      std::function<platform::Status(const RecordedCall& call, platform::Variant* result)>;

  RecordingObject() = default;
  RecordingObject(std::vector<platform::MemberName> names,
                  std::vector<platform::EventMember> events)
      : names_(std::move(names)), events_(std::move(events)) {}

  platform::Status Invoke(std::int32_t dispatch_id, int call_kind,
                          std::vector<platform::Variant> arguments,
                          platform::Variant* result) override {
    calls.push_back({dispatch_id, call_kind, std::move(arguments)});
    if (!respond) return platform::Status::kOk;
    return respond(calls.back(), result);
  }

  std::optional<std::int32_t> MemberId(std::u16string_view name) const override {
    return platform::FindMemberId(names_, name);
  }

  std::vector<platform::EventMember> EventInterface() const override { return events_; }
  std::uint32_t Advise(platform::EventSink* sink) override {
    return events_.empty() ? 0 : source_.Advise(sink);
  }
  bool Unadvise(std::uint32_t cookie) override { return source_.Unadvise(cookie); }

  // Fires event `dispatch_id` at the advised sinks; `arguments` in declared
  // order.
  platform::Variant Fire(std::int32_t dispatch_id, std::vector<platform::Variant> arguments) {
    std::reverse(arguments.begin(), arguments.end());
    return source_.Fire(dispatch_id, arguments);
  }
  std::size_t SinkCount() const { return source_.SinkCount(); }

  std::vector<RecordedCall> calls;
  Responder respond;

 private:
  std::vector<platform::MemberName> names_;
  std::vector<platform::EventMember> events_;
  platform::EventSource source_;
};

// The variant a received argument holds, as text for easy comparison.
inline std::string DescribeArgument(const platform::Variant& argument) {
  switch (argument.type()) {
    case platform::VariantType::kEmpty: return "empty";
    case platform::VariantType::kInt32: return "int " + std::to_string(*argument.AsInt32());
    case platform::VariantType::kDouble: return "double " + std::to_string(*argument.AsDouble());
    case platform::VariantType::kBool: return *argument.AsBool() ? "bool true" : "bool false";
    case platform::VariantType::kText: {
      const std::u16string text = *argument.AsText();
      return "text " + platform::Utf16ToCp936(text);
    }
    case platform::VariantType::kObject: return "object";
    case platform::VariantType::kInt32Ref: return "int& " + std::to_string(*argument.int32_ref());
    case platform::VariantType::kVariantRef: return "variant&";
  }
  return "?";
}

inline platform::ComRef<RecordingObject> MakeRecordingObject(
    std::vector<platform::MemberName> names = {}, std::vector<platform::EventMember> events = {}) {
  return platform::MakeComRef<RecordingObject>(std::move(names), std::move(events));
}

}  // namespace shengxia::player::testing
