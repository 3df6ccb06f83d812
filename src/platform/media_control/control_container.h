#pragma once

#include <optional>
#include <string_view>

#include <QRect>

#include "platform/media_control/hosted_control.h"

class QWidget;

// Creates a control from its class-id text inside a new child widget of a
// given parent. The child is a QFrame (without frame at first, so that the
// caller can give it one) placed at `rect` and shown with its parent; the
// control's own widget fills it. Class ids compare without regard to case.
//
// Returns nullopt, and creates no widget, for a class id that names no known
// control or a null parent. GUI thread only.
namespace shengxia::platform {

class ControlContainer {
 public:
  static std::optional<HostedControl> Create(std::u16string_view class_id, QWidget* parent,
                                             const QRect& rect);
};

}  // namespace shengxia::platform
