/*
 * Implements the shared checks that member_call.h declares: call-kind tests on bit flags, and
 * argument-count checks that give kBadArgumentCount for a wrong count, so that each object's
 * Invoke only has to pick a value.
 */
#include "platform/media_control/member_call.h"

#include <utility>

#include "platform/automation/automation_object.h"

namespace shengxia::platform::member_call {

// A read only tests its bit, so a call kind that sets both kPropertyGet and kMethod counts as a
// read and as a method.
bool IsRead(int call_kind) { return (call_kind & call_kind::kPropertyGet) != 0; }

// A write is never combined with anything else.
bool IsWrite(int call_kind) { return call_kind == call_kind::kPropertyPut; }

bool IsMethod(int call_kind) { return (call_kind & call_kind::kMethod) != 0; }

Status Read(const std::vector<Variant>& arguments, Variant* result, Variant value) {
  if (!arguments.empty()) return Status::kBadArgumentCount;
  if (result != nullptr) *result = std::move(value);
  return Status::kOk;
}

Status NoArguments(const std::vector<Variant>& arguments) {
  return arguments.empty() ? Status::kOk : Status::kBadArgumentCount;
}

const Variant* WrittenValue(const std::vector<Variant>& arguments) {
  return arguments.size() == 1 ? &arguments.front() : nullptr;
}

}  // namespace shengxia::platform::member_call
