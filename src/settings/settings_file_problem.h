#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_parser.h"

// Why a settings file that is there could not be taken, and the sentence
// the window and the command line show for it.
namespace shengxia::settings {

enum class SettingsFileProblemKind {
  kUnparsable,  // its text is not JSON the parser accepts
  kNotRegular,  // a folder, a FIFO, a device, a socket: never read
  kTooLarge,    // larger than the 1 MiB a settings file may hold: never read
  kUnreadable,  // it could not be opened or read
};

// A place in a text, both counted from 1. Lines end at LF, CR LF or a lone
// CR. The column counts characters, not bytes: a UTF-8 sequence, a code
// page 936 double-byte character and a UTF-16 surrogate pair are one
// column each, as is a tab; a byte-order mark is not counted.
struct TextPlace {
  std::size_t line = 1;
  std::size_t column = 1;

  bool operator==(const TextPlace&) const = default;
};

struct SettingsFileProblem {
  std::filesystem::path path;
  SettingsFileProblemKind kind = SettingsFileProblemKind::kUnparsable;
  // Where parsing stopped; only for kUnparsable.
  std::optional<TextPlace> place;
  // The file's mode denies its owner writing: it is never rewritten.
  bool read_only = false;
  // The name the file will be moved aside to before it is written over;
  // empty when it will not be written over at all (not a regular file).
  std::filesystem::path aside;

  bool operator==(const SettingsFileProblem&) const = default;
};

// The place of the UTF-16 unit at `unit` in `text`; a unit past the end is
// the place just after the text.
TextPlace PlaceOfUnit(std::u16string_view text, std::size_t unit);

// Where a parse of `text` that ended with `status` went wrong. Containers
// still open at the end are placed just after the last character that is
// not blank, where the closing bracket is missing.
TextPlace PlaceOfParseFailure(std::u16string_view text, const json::ParseStatus& status);

// One Chinese sentence (UTF-8) that names the file, says what is wrong with
// it and what becomes of it. `change` says, in UTF-8, when the program
// rewrites the file ("修改 appkey 或 token 时"). Control characters in
// the path are shown as escapes, so the sentence stays one line.
std::string DescribeProblem(const SettingsFileProblem& problem, std::string_view change);

}  // namespace shengxia::settings
