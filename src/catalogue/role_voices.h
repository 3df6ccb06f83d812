#pragma once

#include <vector>

#include "platform/failure.h"
#include "settings/credentials_file.h"
#include "synthesis/script.h"
#include "synthesis/segment.h"

namespace shengxia::catalogue {

// The roles of info.json as a script's roles: each one's voice found in the
// catalogue (an id in any ASCII case, or a display name), each parameter
// the role's own or else `base`'s. kInput naming the role and its voice when
// the catalogue does not know that voice: a run with such a role makes no
// request at all.
platform::Result<std::vector<synthesis::ScriptRole>> ResolveRoles(
    const std::vector<settings::RoleSetting>& roles, const synthesis::SegmentVoice& base);

}  // namespace shengxia::catalogue
