#include "command_line/man_option_list.h"

#include <string_view>

namespace shengxia::command_line {
namespace {

// `text` with its hyphens as minus signs (so that an option copied from the
// page still works) and its backslashes printable.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '-') {
      escaped.append("\\-");
    } else if (c == '\\') {
      escaped.append("\\e");
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

// A text line that troff could take for a request is guarded.
std::string TextLine(std::string_view line) {
  std::string text = line.starts_with('.') || line.starts_with('\'') ? "\\&" : "";
  text.append(Escaped(line)).append("\n");
  return text;
}

// ".BI \-v ", " \-\-voice " VOICE"", ".BR \-q ", " \-\-quiet", ".B \-\-version".
std::string TagLine(const OptionSpec& spec) {
  const std::string short_name =
      spec.short_name != 0 ? Escaped(std::string{'-', spec.short_name}) : std::string();
  std::string long_name;
  if (!spec.long_name.empty()) long_name.append("\\-\\-").append(Escaped(spec.long_name));
  std::string names = short_name;
  if (!short_name.empty() && !long_name.empty()) names.append(" \", \" ");
  names.append(long_name);
  std::string line;
  if (spec.TakesValue()) {
    line.append(".BI ").append(names).append(" \" ").append(Escaped(spec.value_name));
    line.append("\"");
  } else {
    line.append(!short_name.empty() && !long_name.empty() ? ".BR " : ".B ").append(names);
  }
  line.append("\n");
  return line;
}

}  // namespace

std::string ManOptionList(std::span<const OptionSpec> specs) {
  std::string page;
  for (const OptionSpec& spec : specs) {
    page.append(".TP\n").append(TagLine(spec));
    for (std::size_t index = 0; index < spec.help.size(); ++index) {
      if (index > 0) page.append(".br\n");
      page.append(TextLine(spec.help[index]));
    }
  }
  return page;
}

}  // namespace shengxia::command_line
