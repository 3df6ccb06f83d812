#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/automation/status.h"
#include "platform/automation/variant.h"

// The argument and call-kind checks that every member of the audio control's
// objects makes, so that each object's Invoke reads as a table of members.
namespace shengxia::platform::member_call {

bool IsRead(int call_kind);
bool IsWrite(int call_kind);
bool IsMethod(int call_kind);

// A property read takes no arguments; on success `value` goes to `result`
// (when there is one).
Status Read(const std::vector<Variant>& arguments, Variant* result, Variant value);
// kOk for an empty argument list, kBadArgumentCount otherwise.
Status NoArguments(const std::vector<Variant>& arguments);
// The value of a property write, which is its only argument; null when there
// is not exactly one.
const Variant* WrittenValue(const std::vector<Variant>& arguments);

// A property read that asks about a name given as its only argument
// ("isAvailable"): `answer(name)` goes to `result`. kBadArgumentCount unless
// there is exactly one argument, kTypeMismatch when it has no text form.
template <typename Answer>
Status ReadAbout(const std::vector<Variant>& arguments, Variant* result, Answer&& answer) {
  if (arguments.size() != 1) return Status::kBadArgumentCount;
  const std::optional<std::u16string> name = arguments.front().AsText();
  if (!name) return Status::kTypeMismatch;
  if (result != nullptr) *result = Variant(answer(*name));
  return Status::kOk;
}

}  // namespace shengxia::platform::member_call
