/*
 * Serves the control's currentMedia object. sourceURL, duration and its "mm:ss" form are read
 * straight from the shared core, and name is read from and written to the core. A call kind a
 * member does not support falls through to kMemberNotFound.
 */
#include "platform/media_control/audio_media_object.h"

#include <array>
#include <utility>

#include "platform/automation/member_name.h"
#include "platform/media_control/audio_control_core.h"
#include "platform/media_control/audio_control_ids.h"
#include "platform/media_control/clock_text.h"
#include "platform/media_control/member_call.h"

namespace shengxia::platform {
namespace {

namespace member = audio_control::media_member;

constexpr std::array kMembers = {
    MemberName{u"sourceURL", member::kSourceUrl},
    MemberName{u"duration", member::kDuration},
    MemberName{u"durationString", member::kDurationString},
    MemberName{u"name", member::kName},
};

}  // namespace

AudioMediaObject::AudioMediaObject(std::shared_ptr<AudioControlCore> core)
    : core_(std::move(core)) {}

AudioMediaObject::~AudioMediaObject() = default;

Status AudioMediaObject::Invoke(std::int32_t dispatch_id, int call_kind,
                                std::vector<Variant> arguments, Variant* result) {
  using member_call::IsRead;
  using member_call::IsWrite;
  using member_call::Read;
  switch (dispatch_id) {
    case member::kSourceUrl:
      // The same core value as the control's URL member, but read only here.
      if (IsRead(call_kind)) return Read(arguments, result, Variant(core_->Url()));
      break;
    case member::kDuration:
      if (IsRead(call_kind)) return Read(arguments, result, Variant(core_->Duration()));
      break;
    case member::kDurationString:
      // ClockText rounds down, so 59.9 s shows as "00:59".
      if (IsRead(call_kind)) return Read(arguments, result, Variant(ClockText(core_->Duration())));
      break;
    case member::kName:
      if (IsWrite(call_kind)) {
        const Variant* value = member_call::WrittenValue(arguments);
        if (value == nullptr) return Status::kBadArgumentCount;
        // Not const, so the text can be moved into SetName.
        std::optional<std::u16string> name = value->AsText();
        if (!name) return Status::kTypeMismatch;
        core_->SetName(std::move(*name));
        return Status::kOk;
      }
      if (IsRead(call_kind)) return Read(arguments, result, Variant(core_->Name()));
      break;
    default:
      break;
  }
  return Status::kMemberNotFound;
}

std::optional<std::int32_t> AudioMediaObject::MemberId(std::u16string_view name) const {
  return FindMemberId(kMembers, name);
}

}  // namespace shengxia::platform
