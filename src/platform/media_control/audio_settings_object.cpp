/*
 * Serves the control's settings object. Volume, mute and rate are read from and written to the
 * shared core, and each write is first checked for the presence of a value and then for its type.
 * isAvailable tells, by name, which settings the control has. Names resolve through kMembers both
 * for MemberId and for isAvailable.
 */
#include "platform/media_control/audio_settings_object.h"

#include <array>
#include <utility>

#include "platform/automation/member_name.h"
#include "platform/media_control/audio_control_core.h"
#include "platform/media_control/audio_control_ids.h"
#include "platform/media_control/member_call.h"

namespace shengxia::platform {
namespace {

namespace member = audio_control::settings_member;

// Also searched by SettingAvailable for isAvailable's setting names.
constexpr std::array kMembers = {
    MemberName{u"volume", member::kVolume},
    MemberName{u"mute", member::kMute},
    MemberName{u"rate", member::kRate},
    MemberName{u"isAvailable", member::kIsAvailable},
};

// Whether the control supports the setting called `name`: exactly the
// settings it has members for.
bool SettingAvailable(std::u16string_view name) {
  // A name that is not found gives 0, which matches no case, so it is false; "isAvailable" itself
  // resolves to its own id and is false too.
  switch (FindMemberId(kMembers, name).value_or(0)) {
    case member::kVolume:
    case member::kMute:
    case member::kRate:
      return true;
    default:
      return false;
  }
}

}  // namespace

AudioSettingsObject::AudioSettingsObject(std::shared_ptr<AudioControlCore> core)
    : core_(std::move(core)) {}

AudioSettingsObject::~AudioSettingsObject() = default;

Status AudioSettingsObject::Invoke(std::int32_t dispatch_id, int call_kind,
                                   std::vector<Variant> arguments, Variant* result) {
  using member_call::IsRead;
  using member_call::IsWrite;
  switch (dispatch_id) {
    case member::kVolume:
      if (IsWrite(call_kind)) {
        const Variant* value = member_call::WrittenValue(arguments);
        if (value == nullptr) return Status::kBadArgumentCount;
        // Any value AsInt32 accepts is passed to SetVolume; no 0..100 check is made here.
        const std::optional<std::int32_t> volume = value->AsInt32();
        if (!volume) return Status::kTypeMismatch;
        core_->SetVolume(*volume);
        return Status::kOk;
      }
      if (IsRead(call_kind)) return member_call::Read(arguments, result, Variant(core_->Volume()));
      break;
    case member::kMute:
      if (IsWrite(call_kind)) {
        const Variant* value = member_call::WrittenValue(arguments);
        if (value == nullptr) return Status::kBadArgumentCount;
        const std::optional<bool> muted = value->AsBool();
        if (!muted) return Status::kTypeMismatch;
        core_->SetMuted(*muted);
        return Status::kOk;
      }
      if (IsRead(call_kind)) return member_call::Read(arguments, result, Variant(core_->Muted()));
      break;
    case member::kRate:
      if (IsWrite(call_kind)) {
        const Variant* value = member_call::WrittenValue(arguments);
        if (value == nullptr) return Status::kBadArgumentCount;
        const std::optional<double> rate = value->AsDouble();
        // A rate SetRate refuses is reported as a type mismatch, the same as a non-number. Under
        // the (0, kMaxRate] rule in audio_control_ids.h, 0 and 20 fail while 2.5 succeeds.
        if (!rate || !core_->SetRate(*rate)) return Status::kTypeMismatch;
        return Status::kOk;
      }
      if (IsRead(call_kind)) return member_call::Read(arguments, result, Variant(core_->Rate()));
      break;
    case member::kIsAvailable:
      // SettingAvailable reads no state, so the answer depends on the name alone.
      if (IsRead(call_kind)) return member_call::ReadAbout(arguments, result, SettingAvailable);
      break;
    default:
      break;
  }
  return Status::kMemberNotFound;
}

std::optional<std::int32_t> AudioSettingsObject::MemberId(std::u16string_view name) const {
  return FindMemberId(kMembers, name);
}

}  // namespace shengxia::platform
