/*
 * Lays out an option table as aligned help text and as a wrapped usage synopsis. OptionListText
 * pads by byte counts of the names. SynopsisText measures the lead by display width and the items
 * by bytes.
 */
#include "command_line/option_list.h"

#include "command_line/display_width.h"

namespace shengxia::command_line {
namespace {

// "-v, --voice VOICE", "    --volume N", "-q, --quiet".
std::string NamesOf(const OptionSpec& spec) {
  std::string names;
  if (spec.short_name != 0) {
    names.append({'-', spec.short_name});
    if (!spec.long_name.empty()) names.append(", ");
  } else {
    names.append("    ");
  }
  if (!spec.long_name.empty()) names.append("--").append(spec.long_name);
  if (spec.TakesValue()) names.append(" ").append(spec.value_name);
  return names;
}

// "[--listen HOST:PORT]", "[--help]".
std::string SynopsisItem(const OptionSpec& spec) {
  std::string item = "[";
  item.append(DisplayName(spec));
  if (spec.TakesValue()) item.append(" ").append(spec.value_name);
  item.append("]");
  return item;
}

}  // namespace

std::string OptionListText(std::span<const OptionSpec> specs) {
  constexpr std::size_t kIndent = 2;
  // At least two spaces between the names and their help.
  constexpr std::size_t kWidestNames = kHelpColumn - kIndent - 2;
  const std::string help_indent(kHelpColumn, ' ');
  std::string text;
  for (const OptionSpec& spec : specs) {
    const std::string names = NamesOf(spec);
    text.append(kIndent, ' ').append(names);
    // Names of up to 23 bytes share a line with the first help line, padded to column 27. Example:
    // "-v, --voice VOICE" is 17 bytes and gets 27 - 2 - 17 = 8 spaces.
    bool first_line = names.size() <= kWidestNames;
    // A spec with no help lines still ends its names line here.
    if (!first_line || spec.help.empty()) text.append("\n");
    for (const std::string_view line : spec.help) {
      if (first_line) {
        text.append(kHelpColumn - kIndent - names.size(), ' ');
        first_line = false;
      } else {
        text.append(help_indent);
      }
      text.append(line).append("\n");
    }
  }
  return text;
}

std::string SynopsisText(std::string_view lead, std::span<const OptionSpec> specs,
                         std::size_t width) {
  const std::size_t indent = DisplayWidth(lead) + 1;
  std::string text(lead);
  std::size_t column = indent - 1;
  bool line_has_item = false;
  for (const OptionSpec& spec : specs) {
    const std::string item = SynopsisItem(spec);
    // An item moves to a new line only when the line already holds one, so a single item wider
    // than `width` stays on its line.
    if (line_has_item && column + 1 + item.size() > width) {
      text.append("\n").append(indent - 1, ' ');
      column = indent - 1;
    }
    text.append(" ").append(item);
    column += 1 + item.size();
    line_has_item = true;
  }
  text.append("\n");
  return text;
}

}  // namespace shengxia::command_line
