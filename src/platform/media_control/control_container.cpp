/*
 * Creates a hosted control for a class id. Only the audio player control's id is recognized,
 * compared without regard to ASCII case. A match builds one AudioControlCore, shared by an
 * AudioControlWidget shown in a frame under the parent and by the AudioControlObject returned for
 * automation.
 */
#include "platform/media_control/control_container.h"

#include <memory>

#include <QFrame>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/automation/com_ref.h"
#include "platform/media_control/audio_control_core.h"
#include "platform/media_control/audio_control_ids.h"
#include "platform/media_control/audio_control_object.h"
#include "platform/media_control/audio_control_widget.h"

namespace shengxia::platform {
namespace {

// Only a to z change; every other unit, including any non-ASCII one, passes through.
char16_t UpperAscii(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

bool SameClassId(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<HostedControl> ControlContainer::Create(std::u16string_view class_id,
                                                      QWidget* parent, const QRect& rect) {
  // A null parent or any other id yields nullopt and creates nothing.
  if (parent == nullptr || !SameClassId(class_id, audio_control::kClassId)) return std::nullopt;

  const std::shared_ptr<AudioControlCore> core = AudioControlCore::Create();
  // Parent-owned: the site, and the control's widget in it, go with `parent`.
  auto* site = new QFrame(parent);
  site->setObjectName(QStringLiteral("control_site"));
  site->setFrameShape(QFrame::NoFrame);
  // The frame takes the caller's rectangle, and the widget fills it through a layout with zero
  // margins.
  site->setGeometry(rect);
  auto* layout = new QVBoxLayout(site);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AudioControlWidget(core, site));
  site->show();

  return HostedControl{site, ComRef<AutomationObject>(MakeComRef<AudioControlObject>(core))};
}

}  // namespace shengxia::platform
