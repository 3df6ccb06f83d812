/*
 * Copies the text and lowers only A-Z, leaving every other byte unchanged.
 */
#include "gateway/speech/ascii_case.h"

namespace shengxia::gateway::speech {

std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace shengxia::gateway::speech
