/*
 * Turns each info.json role into a script role by finding its voice in the built-in list and
 * filling each unset volume, speech rate or pitch rate from `base`; the first unknown voice ends
 * the whole call.
 */
#include "catalogue/role_voices.h"

#include "catalogue/voice_lookup.h"

namespace shengxia::catalogue {

platform::Result<std::vector<synthesis::ScriptRole>> ResolveRoles(
    const std::vector<settings::RoleSetting>& roles, const synthesis::SegmentVoice& base) {
  std::vector<synthesis::ScriptRole> resolved;
  for (const settings::RoleSetting& role : roles) {
    const std::optional<VoiceEntry> voice = FindVoice(role.voice);
    if (!voice) {
      return platform::MakeFailure(
          platform::FailureKind::kInput,
          "角色“" + role.name + "”的发音人“" + role.voice +
              "”不在发音人列表中。请在 info.json 的 \"roles\" 中改用列表中的发音人（id 或显示名）。");
    }
    // The catalogue's spelling of the id is stored, not the role's text, since the role may have
    // matched by case-insensitive id or by display name.
    resolved.push_back({.name = role.name,
                        .voice = {.voice = voice->voice_id,
                                  .volume = role.volume.value_or(base.volume),
                                  .speech_rate = role.speech_rate.value_or(base.speech_rate),
                                  .pitch_rate = role.pitch_rate.value_or(base.pitch_rate)}});
  }
  return resolved;
}

}  // namespace shengxia::catalogue
