#include "settings/settings_file_problem.h"

#include <algorithm>

#include "platform/text/control_escape.h"

namespace shengxia::settings {
namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A path as a sentence shows it: readable, and unable to drive a terminal.
std::string Shown(const std::filesystem::path& path) {
  return platform::EscapeControlCharacters(path.string(), platform::LineBreaks::kEscape);
}

std::string Reason(const SettingsFileProblem& problem) {
  switch (problem.kind) {
    case SettingsFileProblemKind::kUnparsable: {
      if (!problem.place) return "内容不是有效的 JSON";
      std::string reason = "第 ";
      reason.append(std::to_string(problem.place->line))
          .append(" 行第 ")
          .append(std::to_string(problem.place->column))
          .append(" 列不是有效的 JSON");
      return reason;
    }
    case SettingsFileProblemKind::kNotRegular:
      return "它不是普通文件（可能是文件夹、管道或设备）";
    case SettingsFileProblemKind::kTooLarge:
      return "文件大于 1 MiB";
    case SettingsFileProblemKind::kUnreadable:
      return "打开或读取它时出错，请检查文件的权限";
  }
  return {};
}

// What becomes of the file, as the rewrite decides it.
std::string Outcome(const SettingsFileProblem& problem, std::string_view change) {
  if (problem.read_only) return "文件保持原样；它是只读文件，程序不会改写它。";
  if (problem.aside.empty()) return "程序不会改写它。";
  // The folder is said once already, unless the file is elsewhere (the
  // path is a link).
  const std::filesystem::path aside = problem.aside.parent_path() == problem.path.parent_path()
                                          ? problem.aside.filename()
                                          : problem.aside;
  std::string outcome = "文件保持原样；";
  outcome.append(change).append("，它会先被另存为 ").append(Shown(aside)).append("。");
  return outcome;
}

}  // namespace

TextPlace PlaceOfUnit(std::u16string_view text, std::size_t unit) {
  unit = std::min(unit, text.size());
  TextPlace place;
  for (std::size_t i = 0; i < unit; ++i) {
    const char16_t c = text[i];
    if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) {
      ++place.line;
      place.column = 1;
    } else if (c == u'\r') {
      // The CR of a CR LF pair: the LF ends the line.
    } else if (IsLowSurrogate(c) && i > 0 && IsHighSurrogate(text[i - 1])) {
      // The second half of one character.
    } else {
      ++place.column;
    }
  }
  return place;
}

TextPlace PlaceOfParseFailure(std::u16string_view text, const json::ParseStatus& status) {
  if (status.code == json::parse_code::kUnclosed) {
    const std::size_t last = text.find_last_not_of(u" \t\r\n");
    return PlaceOfUnit(text, last == std::u16string_view::npos ? 0 : last + 1);
  }
  return PlaceOfUnit(text, static_cast<std::size_t>(std::max<std::int32_t>(status.position, 0)));
}

std::string DescribeProblem(const SettingsFileProblem& problem, std::string_view change) {
  std::string sentence = "无法读取设置文件 ";
  sentence.append(Shown(problem.path))
      .append("：")
      .append(Reason(problem))
      .append("。")
      .append(Outcome(problem, change));
  return sentence;
}

}  // namespace shengxia::settings
