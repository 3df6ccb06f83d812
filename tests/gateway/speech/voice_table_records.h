#pragma once

#include <ostream>
#include <string>
#include <vector>

// The built-in voice table's records in UTF-8, for the speech tests.
namespace shengxia::gateway::speech::testing {

struct VoiceRecord {
  std::string voice_id;
  std::string type;
  std::string scene;
};

std::vector<VoiceRecord> VoiceRecords();

// How the tests print a record in a failure message.
void PrintTo(const VoiceRecord& record, std::ostream* out);

}  // namespace shengxia::gateway::speech::testing
