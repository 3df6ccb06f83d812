/*
 * Both trimmers return a narrowed view of the caller's text without copying, so each result is
 * valid only as long as that text is.
 */
#include "http/space_trim.h"

namespace shengxia::http {

std::string_view TrimLeadingSpaces(std::string_view text) {
  for (;;) {
    if (text.starts_with(' ')) {
      text.remove_prefix(1);
    } else if (text.starts_with("\xA1\xA1")) {
      text.remove_prefix(2);
    } else {
      return text;
    }
  }
}

std::string_view TrimSpaces(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  return text;
}

}  // namespace shengxia::http
