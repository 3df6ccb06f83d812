#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/batch_run.h"

// Reading the texts a run synthesizes, and refusing those that cannot be
// sent.
namespace shengxia::cli {

// The content of `name` ("-": standard input); nullopt when unreadable.
std::optional<std::string> ReadSource(const std::string& name);

// `text` without one trailing line break (LF or CR LF). Pure.
std::string WithoutTrailingLineBreak(std::string text);

// The position of the first NUL character of UTF-8 `text`, counted in
// characters from 1; nullopt when it holds none. Pure.
std::optional<std::size_t> NulCharacterPosition(std::string_view text);

// The usage error for a text from `source` (a file name, "标准输入") that
// holds a NUL character, which no request can carry; nullopt when it holds
// none. Pure.
std::optional<std::string> NulCharacterError(std::string_view text, std::string_view source);
// The same for the lines of a batch file: the first line holding one.
std::optional<std::string> NulCharacterError(std::span<const BatchLine> lines,
                                             std::string_view source);

}  // namespace shengxia::cli
