#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/variant.h"

// One entry of an object's event interface: the event's dispatch id, its
// name, the types of its parameters in declared order and the type of its
// result (kEmpty for an event that returns nothing; for a by-reference result
// the type it points to).
namespace shengxia::platform {

struct EventMember {
  std::int32_t dispatch_id = 0;
  std::u16string name;
  std::vector<VariantType> parameter_types;
  VariantType result_type = VariantType::kEmpty;
};

}  // namespace shengxia::platform
