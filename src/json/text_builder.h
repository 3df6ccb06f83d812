#pragma once

#include <cstdint>
#include <string_view>

#include "json/node_pool.h"

namespace shengxia::json {

// A growable UTF-16 buffer in a pool, always zero-terminated. Growth: when
// `capacity` (bytes) is below (length + n) * 2 + 2, the new capacity is
// capacity * 2 + n * 2 + 2. A failed growth keeps the text written so far
// and makes `failed()` true.
class TextBuilder {
 public:
  TextBuilder(NodePool* pool, std::int32_t initial_capacity);
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;
  ~TextBuilder();

  bool failed() const { return failed_; }
  std::u16string_view text() const { return {buffer_, length_}; }
  std::size_t capacity_bytes() const { return capacity_; }

  void Append(std::u16string_view units);
  void Append(char16_t unit);
  void AppendRepeated(char16_t unit, std::size_t count);

 private:
  bool Reserve(std::size_t extra_units);

  NodePool* pool_;
  char16_t* buffer_ = nullptr;
  std::size_t capacity_ = 0;  // bytes
  std::size_t length_ = 0;    // units
  bool failed_ = false;
};

}  // namespace shengxia::json
