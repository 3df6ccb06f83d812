#pragma once

#include <cstddef>
#include <string_view>

namespace shengxia::catalogue {

inline constexpr std::size_t kFieldsPerRecord = 8;

// The built-in table of the service's 45 voices as one code page 936 text of
// 3785 bytes: 360 fields (8 per record: display name, voice id, voice type,
// scene, language, sample rates, yes/no, remark), each on a line of its own,
// CR LF line ends, an empty line between fields, no line end after the last.
// Thread-safe; built once on first use.
std::string_view VoiceTable();

}  // namespace shengxia::catalogue
