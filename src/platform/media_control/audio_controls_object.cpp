/*
 * Serves the control's controls object to automation callers. Play, stop and pause are methods
 * without arguments that pass to the shared core. currentPosition reads and writes the core's
 * position in seconds, and currentPositionString formats it. isAvailable answers, for each action
 * name, whether the matching member can act now. The same kMembers table resolves member names for
 * MemberId and action names for isAvailable.
 */
#include "platform/media_control/audio_controls_object.h"

#include <array>
#include <utility>

#include "platform/automation/member_name.h"
#include "platform/media_control/audio_control_core.h"
#include "platform/media_control/audio_control_ids.h"
#include "platform/media_control/clock_text.h"
#include "platform/media_control/member_call.h"

namespace shengxia::platform {
namespace {

namespace member = audio_control::controls_member;

// Also searched by ActionAvailable, so isAvailable's action names are these member names.
constexpr std::array kMembers = {
    MemberName{u"play", member::kPlay},
    MemberName{u"stop", member::kStop},
    MemberName{u"pause", member::kPause},
    MemberName{u"currentPosition", member::kCurrentPosition},
    MemberName{u"currentPositionString", member::kCurrentPositionString},
    MemberName{u"isAvailable", member::kIsAvailable},
};

// Whether the control can carry out `action` now. Actions are named like the
// members that perform them; the control has no playlist and no seeking by
// steps, so every other name is unavailable.
bool ActionAvailable(const AudioControlCore& core, std::u16string_view action) {
  namespace play_state = audio_control::play_state;
  // Play and currentPosition need the media open; pause and stop look only at the play state.
  const bool loaded = core.OpenState() == audio_control::open_state::kMediaOpen;
  const bool playing = core.PlayState() == play_state::kPlaying;
  // An unknown name maps to 0, which no member uses, so it gives false; currentPositionString and
  // isAvailable also resolve but fall to default. Example: paused with media open gives play true,
  // pause false, stop true.
  switch (FindMemberId(kMembers, action).value_or(0)) {
    case member::kPlay:
      return loaded && !playing;
    case member::kPause:
      return playing;
    case member::kStop:
      return playing || core.PlayState() == play_state::kPaused;
    case member::kCurrentPosition:
      return loaded;
    default:
      return false;
  }
}

}  // namespace

AudioControlsObject::AudioControlsObject(std::shared_ptr<AudioControlCore> core)
    : core_(std::move(core)) {}

AudioControlsObject::~AudioControlsObject() = default;

Status AudioControlsObject::Invoke(std::int32_t dispatch_id, int call_kind,
                                   std::vector<Variant> arguments, Variant* result) {
  using member_call::IsMethod;
  using member_call::IsRead;
  using member_call::IsWrite;
  switch (dispatch_id) {
    case member::kPlay:
    case member::kStop:
    case member::kPause: {
      // A read or write of these ids breaks out to kMemberNotFound.
      if (!IsMethod(call_kind)) break;
      const Status status = member_call::NoArguments(arguments);
      // The argument list is checked before anything is done, so a call with arguments changes
      // nothing.
      if (status != Status::kOk) return status;
      if (dispatch_id == member::kPlay) core_->Play();
      if (dispatch_id == member::kStop) core_->Stop();
      if (dispatch_id == member::kPause) core_->Pause();
      return Status::kOk;
    }
    case member::kCurrentPosition:
      if (IsWrite(call_kind)) {
        const Variant* value = member_call::WrittenValue(arguments);
        if (value == nullptr) return Status::kBadArgumentCount;
        // Any value AsDouble converts goes to SetPosition unchanged; no range check is made here.
        const std::optional<double> seconds = value->AsDouble();
        if (!seconds) return Status::kTypeMismatch;
        core_->SetPosition(*seconds);
        return Status::kOk;
      }
      if (IsRead(call_kind)) return member_call::Read(arguments, result, Variant(core_->Position()));
      break;
    case member::kCurrentPositionString:
      if (IsRead(call_kind)) {
        // Empty while nothing is loaded, as there is no position to show.
        return member_call::Read(
            arguments, result,
            Variant(core_->Url().empty() ? std::u16string() : ClockText(core_->Position())));
      }
      break;
    case member::kIsAvailable:
      if (IsRead(call_kind)) {
        // ReadAbout hands the argument to this lambda as the action name, and the lambda reads the
        // core's state at the time of the call.
        return member_call::ReadAbout(arguments, result, [this](std::u16string_view action) {
          return ActionAvailable(*core_, action);
        });
      }
      break;
    default:
      break;
  }
  return Status::kMemberNotFound;
}

std::optional<std::int32_t> AudioControlsObject::MemberId(std::u16string_view name) const {
  return FindMemberId(kMembers, name);
}

}  // namespace shengxia::platform
