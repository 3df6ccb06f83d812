#pragma once

#include "platform/automation/automation_object.h"
#include "platform/automation/com_ref.h"

class QWidget;

// What the control container hands out: the child widget that hosts a
// control (owned by its Qt parent) and a reference to the control's
// automation object.
namespace shengxia::platform {

struct HostedControl {
  QWidget* widget = nullptr;
  ComRef<AutomationObject> object;
};

}  // namespace shengxia::platform
