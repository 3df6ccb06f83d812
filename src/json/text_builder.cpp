/*
 * Appends UTF-16 units to one pool buffer whose capacity is counted in bytes. Each append first
 * calls Reserve, which may swap in a larger buffer, and then writes the units and a zero unit.
 * After any allocation fails, every later append does nothing.
 */
#include "json/text_builder.h"

#include <cstring>

namespace shengxia::json {

TextBuilder::TextBuilder(NodePool* pool, std::int32_t initial_capacity) : pool_(pool) {
  // Counted in bytes; zero or negative means 1024 bytes, which is 512 units.
  const std::size_t capacity = initial_capacity > 0 ? static_cast<std::size_t>(initial_capacity) : 1024;
  buffer_ = pool_ ? static_cast<char16_t*>(pool_->Allocate(capacity)) : nullptr;
  if (buffer_ == nullptr) {
    failed_ = true;
    return;
  }
  capacity_ = capacity;
}

TextBuilder::~TextBuilder() {
  if (buffer_ != nullptr) {
    pool_->Release(buffer_);
  }
}

bool TextBuilder::Reserve(std::size_t extra_units) {
  if (failed_) {
    return false;
  }
  // Room in bytes for the text, the new units and the terminator. Example: capacity 1024, length
  // 500 and 20 more units need 1042, so the new capacity is 2048 + 40 + 2 = 2090.
  if (capacity_ >= (length_ + extra_units) * 2 + 2) {
    return true;
  }
  const std::size_t new_capacity = capacity_ * 2 + extra_units * 2 + 2;
  auto* grown = static_cast<char16_t*>(pool_->Allocate(new_capacity));
  if (grown == nullptr) {
    failed_ = true;
    return false;
  }
  // Only the units are copied, because each append writes its own terminator.
  std::memcpy(grown, buffer_, length_ * sizeof(char16_t));
  pool_->Release(buffer_);
  buffer_ = grown;
  capacity_ = new_capacity;
  return true;
}

void TextBuilder::Append(std::u16string_view units) {
  if (units.empty() || !Reserve(units.size())) {
    return;
  }
  std::memcpy(buffer_ + length_, units.data(), units.size() * sizeof(char16_t));
  length_ += units.size();
  buffer_[length_] = u'\0';
}

void TextBuilder::Append(char16_t unit) {
  if (!Reserve(2)) {
    return;
  }
  buffer_[length_++] = unit;
  buffer_[length_] = u'\0';
}

void TextBuilder::AppendRepeated(char16_t unit, std::size_t count) {
  if (!Reserve(count)) {
    return;
  }
  for (std::size_t k = 0; k < count; ++k) {
    buffer_[length_++] = unit;
  }
  // Even when count is 0, the terminator is rewritten.
  buffer_[length_] = u'\0';
}

}  // namespace shengxia::json
