#include "json/json_node.h"

#include <cstring>

namespace shengxia::json {

std::size_t TextLength(const char16_t* text) {
  if (text == nullptr) {
    return 0;
  }
  // Texts come only from CopyText and never hold a zero unit, so their
  // allocation size gives the length without a scan.
  return NodePool::AllocationSize(text) / sizeof(char16_t) - 1;
}

std::u16string_view TextView(const char16_t* text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text, TextLength(text));
}

char16_t* CopyText(NodePool* pool, std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  auto* copy = static_cast<char16_t*>(pool->Allocate((text.size() + 1) * sizeof(char16_t)));
  if (copy != nullptr && !text.empty()) {
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  }
  return copy;  // zero-filled by the pool, so already terminated
}

}  // namespace shengxia::json
