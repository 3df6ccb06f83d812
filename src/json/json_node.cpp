#include "json/json_node.h"

#include <cstring>

namespace shengxia::json {

std::size_t TextLength(const char16_t* text) {
  if (text == nullptr) {
    return 0;
  }
  return std::char_traits<char16_t>::length(text);
}

std::u16string_view TextView(const char16_t* text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

char16_t* CopyText(NodePool* pool, std::u16string_view text) {
  auto* copy = static_cast<char16_t*>(pool->Allocate((text.size() + 1) * sizeof(char16_t)));
  if (copy != nullptr && !text.empty()) {
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  }
  return copy;  // zero-filled by the pool, so already terminated
}

}  // namespace shengxia::json
