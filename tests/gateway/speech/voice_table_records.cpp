/*
 * Builds the VoiceRecord list from the built-in catalogue. The table is parsed into one flat list
 * of fields, read kFieldsPerRecord at a time, and fields 1 to 3 of each record are converted from
 * CP936 to UTF-8 as id, type and scene. PrintTo makes gtest show a record by its voice id in
 * failure messages and parameterized test output.
 */
#include "voice_table_records.h"

#include <cstddef>

#include "catalogue/voice_catalogue.h"
#include "catalogue/voice_table.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::gateway::speech::testing {

std::vector<VoiceRecord> VoiceRecords() {
  const std::vector<std::string> fields = catalogue::ParseVoiceTable(catalogue::VoiceTable());
  std::vector<VoiceRecord> records;
  // The loop needs a full record, so leftover fields at the end that do not make one are dropped.
  for (std::size_t first = 0; first + catalogue::kFieldsPerRecord <= fields.size();
       first += catalogue::kFieldsPerRecord) {
    // Field 0 of each record is not used here.
    records.push_back({.voice_id = platform::Cp936ToUtf8(fields[first + 1]),
                       .type = platform::Cp936ToUtf8(fields[first + 2]),
                       .scene = platform::Cp936ToUtf8(fields[first + 3])});
  }
  return records;
}

void PrintTo(const VoiceRecord& record, std::ostream* out) {
  *out << record.voice_id;
}

}  // namespace shengxia::gateway::speech::testing
