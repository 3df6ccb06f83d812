/*
 * Exposes one AudioControlCore to automation callers as the control's top-level object. MemberId
 * maps a member name to its dispatch id through the kMembers table. Invoke routes each id and call
 * kind to a core getter, setter or method, and answers kMemberNotFound for any pairing it does not
 * handle. Each read of controls, settings or currentMedia builds a new sub-object that holds the
 * same shared core, so all of them see and change one state. Event interface queries and sink
 * registration are passed straight to the core.
 */
#include "platform/media_control/audio_control_object.h"

#include <array>
#include <utility>

#include "platform/automation/member_name.h"
#include "platform/media_control/audio_control_core.h"
#include "platform/media_control/audio_control_ids.h"
#include "platform/media_control/audio_controls_object.h"
#include "platform/media_control/audio_media_object.h"
#include "platform/media_control/audio_settings_object.h"
#include "platform/media_control/member_call.h"

namespace shengxia::platform {
namespace {

namespace member = audio_control::member;

// The names callers resolve through MemberId; a name missing here gets no id, so its member could
// not be reached by name even though Invoke handles the id.
constexpr std::array kMembers = {
    MemberName{u"URL", member::kUrl},
    MemberName{u"openState", member::kOpenState},
    MemberName{u"close", member::kClose},
    MemberName{u"controls", member::kControls},
    MemberName{u"settings", member::kSettings},
    MemberName{u"currentMedia", member::kCurrentMedia},
    MemberName{u"playState", member::kPlayState},
};

}  // namespace

AudioControlObject::AudioControlObject(std::shared_ptr<AudioControlCore> core)
    : core_(std::move(core)) {}

AudioControlObject::~AudioControlObject() = default;

// A case that matches the id but not the call kind breaks out to kMemberNotFound, so writing
// openState or reading close fails the same way as an unknown id.
Status AudioControlObject::Invoke(std::int32_t dispatch_id, int call_kind,
                                  std::vector<Variant> arguments, Variant* result) {
  using member_call::IsMethod;
  using member_call::IsRead;
  using member_call::IsWrite;
  using member_call::Read;
  switch (dispatch_id) {
    case member::kUrl:
      if (IsWrite(call_kind)) {
        // A null from WrittenValue is reported as kBadArgumentCount, and a value that is not text
        // as kTypeMismatch; in both cases the core's URL is left untouched.
        const Variant* value = member_call::WrittenValue(arguments);
        if (value == nullptr) return Status::kBadArgumentCount;
        const std::optional<std::u16string> url = value->AsText();
        if (!url) return Status::kTypeMismatch;
        core_->SetUrl(*url);
        return Status::kOk;
      }
      // Reads pass the argument list to Read, which decides the status of a property get with
      // unexpected arguments.
      if (IsRead(call_kind)) return Read(arguments, result, Variant(core_->Url()));
      break;
    case member::kOpenState:
      if (IsRead(call_kind)) return Read(arguments, result, Variant(core_->OpenState()));
      break;
    case member::kPlayState:
      if (IsRead(call_kind)) return Read(arguments, result, Variant(core_->PlayState()));
      break;
    case member::kClose:
      if (IsMethod(call_kind)) {
        // Close runs only when NoArguments accepts the list; otherwise its status is returned and
        // the core is not touched.
        const Status status = member_call::NoArguments(arguments);
        if (status == Status::kOk) core_->Close();
        return status;
      }
      break;
    case member::kControls:
      // A fresh AudioControlsObject on each read; it shares core_, so a caller still holding an
      // earlier one drives the same control.
      if (IsRead(call_kind)) {
        return Read(arguments, result,
                    Variant(ComRef<AutomationObject>(MakeComRef<AudioControlsObject>(core_))));
      }
      break;
    case member::kSettings:
      if (IsRead(call_kind)) {
        return Read(arguments, result,
                    Variant(ComRef<AutomationObject>(MakeComRef<AudioSettingsObject>(core_))));
      }
      break;
    case member::kCurrentMedia:
      if (IsRead(call_kind)) {
        return Read(arguments, result,
                    Variant(ComRef<AutomationObject>(MakeComRef<AudioMediaObject>(core_))));
      }
      break;
    default:
      break;
  }
  return Status::kMemberNotFound;
}

std::optional<std::int32_t> AudioControlObject::MemberId(std::u16string_view name) const {
  return FindMemberId(kMembers, name);
}

// Events belong to the core: Advise registers the sink with the core and returns its cookie, and
// Unadvise hands that cookie back to the core.
std::vector<EventMember> AudioControlObject::EventInterface() const {
  return core_->EventInterface();
}

std::uint32_t AudioControlObject::Advise(EventSink* sink) { return core_->Advise(sink); }

bool AudioControlObject::Unadvise(std::uint32_t cookie) { return core_->Unadvise(cookie); }

}  // namespace shengxia::platform
