#pragma once

#include <map>
#include <string>
#include <string_view>

// The query part of a request target, as HTML forms encode it: pairs
// separated by "&", key and value by the first "=", "%XX" for a byte and "+"
// for a space.
namespace shengxia::gateway {

// Decodes one key or value. A "%" not followed by two hex digits stands for
// itself. The result is bytes: whether they are valid UTF-8 is the caller's
// question.
std::string DecodeQueryComponent(std::string_view text);

// The pairs of `query` (without the leading "?"), decoded. The first
// occurrence of a key wins; empty pieces ("a=1&&b=2") are skipped and a piece
// without "=" is a key with an empty value.
std::map<std::string, std::string, std::less<>> ParseQuery(std::string_view query);

}  // namespace shengxia::gateway
