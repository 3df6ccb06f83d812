/*
 * Links one automation object to a player wrapper. Attach makes one binding per declared event and
 * advises this host as the sink; Call reverses the arguments and converts the result; OnEvent
 * passes the arguments to the bound callback as PlayerValues and writes the by-reference ones
 * back. The destructor detaches, so the object does not keep this sink.
 */
#include "player/control_host.h"

#include <algorithm>
#include <utility>

namespace shengxia::player {

using platform::Status;
using platform::Variant;

namespace {

// Hands a callback's value of a by-reference event argument back to the
// control's variable; by-value arguments are left alone.
void WriteBack(const PlayerValue& value, const Variant& argument) {
  // When the conversion fails, value_or keeps the old int; an empty variant conversion likewise
  // leaves the control's value as it was.
  if (std::int32_t* target = argument.int32_ref()) {
    *target = VariantOfType(value, platform::VariantType::kInt32).AsInt32().value_or(*target);
    return;
  }
  Variant* target = argument.variant_ref();
  if (target == nullptr) return;
  Variant converted = VariantOfType(value, target->type());
  if (!converted.IsEmpty()) *target = std::move(converted);
}

}  // namespace

ControlHost::~ControlHost() { Detach(); }

void ControlHost::Attach(platform::ComRef<platform::AutomationObject> object) {
  // Detaching first drops the previous object's bindings and advise, so the table only holds the
  // new object's events.
  Detach();
  object_ = std::move(object);
  if (!object_) return;
  for (const platform::EventMember& event : object_->EventInterface()) {
    bindings_.push_back({event.dispatch_id, nullptr, 0, event.result_type});
  }
  // An object without events is not advised, so cookie_ stays 0 and IsConnected is false.
  if (!bindings_.empty()) cookie_ = object_->Advise(this);
}

void ControlHost::Detach() {
  if (object_ && cookie_ != 0) object_->Unadvise(cookie_);
  cookie_ = 0;
  bindings_.clear();
  object_.reset();
}

PlayerValue ControlHost::Call(std::int32_t dispatch_id, int call_kind,
                              std::vector<Variant> arguments) {
  if (!object_) return {};
  std::reverse(arguments.begin(), arguments.end());
  // The call may fire events whose handlers detach this host; the local
  // reference keeps the object alive until the call returns.
  const platform::ComRef<platform::AutomationObject> object = object_;
  Variant result;
  const Status status = object->Invoke(dispatch_id, call_kind, std::move(arguments), &result);
  return ResultValue(status, result);
}

bool ControlHost::SetEventHandler(std::int32_t dispatch_id, EventCallback callback,
                                  std::int32_t context) {
  for (EventBinding& binding : bindings_) {
    if (binding.dispatch_id != dispatch_id) continue;
    binding.callback = std::move(callback);
    binding.context = context;
    return true;
  }
  return false;
}

Status ControlHost::OnEvent(std::int32_t dispatch_id, const std::vector<Variant>& arguments,
                            Variant* result) {
  const auto binding = std::find_if(bindings_.begin(), bindings_.end(),
                                    [dispatch_id](const EventBinding& entry) {
                                      return entry.dispatch_id == dispatch_id;
                                    });
  // An unknown id or a binding without a callback still answers kOk.
  if (binding == bindings_.end() || !binding->callback) return Status::kOk;

  std::vector<PlayerValue> values;
  values.reserve(arguments.size());
  // Walking backwards puts the arguments in declared order; with three arguments, values[0] is
  // arguments[2], the same pairing the write-back loop uses.
  for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
    values.push_back(ArgumentValue(*argument));
  }
  // A copy: the callback may replace its own binding (or detach the host).
  const EventCallback callback = binding->callback;
  // Read before the callback runs, since the callback may change bindings_ and leave `binding`
  // invalid.
  const platform::VariantType result_type = binding->result_type;
  const PlayerValue answer = callback(binding->context, values);
  for (std::size_t index = 0; index < values.size(); ++index) {
    WriteBack(values[index], arguments[arguments.size() - 1 - index]);
  }
  if (result != nullptr && result_type != platform::VariantType::kEmpty) {
    *result = VariantOfType(answer, result_type);
  }
  return Status::kOk;
}

}  // namespace shengxia::player
