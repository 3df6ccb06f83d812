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
};

}  // namespace

AudioMediaObject::AudioMediaObject(std::shared_ptr<AudioControlCore> core)
    : core_(std::move(core)) {}

AudioMediaObject::~AudioMediaObject() = default;

Status AudioMediaObject::Invoke(std::int32_t dispatch_id, int call_kind,
                                std::vector<Variant> arguments, Variant* result) {
  // Every member is a property that can only be read.
  if (!member_call::IsRead(call_kind)) return Status::kMemberNotFound;
  switch (dispatch_id) {
    case member::kSourceUrl:
      return member_call::Read(arguments, result, Variant(core_->Url()));
    case member::kDuration:
      return member_call::Read(arguments, result, Variant(core_->Duration()));
    case member::kDurationString:
      return member_call::Read(arguments, result, Variant(ClockText(core_->Duration())));
    default:
      return Status::kMemberNotFound;
  }
}

std::optional<std::int32_t> AudioMediaObject::MemberId(std::u16string_view name) const {
  return FindMemberId(kMembers, name);
}

}  // namespace shengxia::platform
