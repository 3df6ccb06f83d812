// jsoncheck [--wide] [--options N] [--pretty] [--raw] [--path P] FILE
//
// Parses FILE with the document library and prints "code C position P";
// when the code is 0, the serialization of the node at P (or the root) on
// a second line. Without --wide the file is code page 936 text (Parse, ToText,
// bytes printed as they are); with --wide it is UTF-8 (invalid sequences
// replaced) and goes through ParseWide / ToTextWide, printed as UTF-8.
// Exit status: 0 parsed, 1 parse failed, 2 usage error or unreadable file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_document.h"
#include "platform/files/whole_file.h"
#include "platform/text/utf_codec.h"

namespace {

int Usage() {
  std::fputs("usage: jsoncheck [--wide] [--options N] [--pretty] [--raw] [--path P] FILE\n",
             stderr);
  return 2;
}

std::optional<std::uint32_t> ParseOptionsValue(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  using shengxia::json::JsonDocument;
  using shengxia::json::ParseStatus;

  bool wide = false;
  bool pretty = false;
  bool raw = false;
  std::uint32_t options = 1;
  std::optional<std::string> path;
  std::optional<std::string> file;

  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--wide") {
      wide = true;
    } else if (argument == "--pretty") {
      pretty = true;
    } else if (argument == "--raw") {
      raw = true;
    } else if (argument == "--options" || argument == "--path") {
      if (k + 1 >= argc) return Usage();
      const char* value = argv[++k];
      if (argument == "--path") {
        path = value;
      } else if (const auto parsed = ParseOptionsValue(value)) {
        options = *parsed;
      } else {
        return Usage();
      }
    } else if (argument.starts_with("--") || file) {
      return Usage();
    } else {
      file = std::string(argument);
    }
  }
  if (!file) return Usage();

  const auto bytes = shengxia::platform::ReadWholeFile(*file);
  if (!bytes) {
    std::fprintf(stderr, "jsoncheck: cannot read %s\n", file->c_str());
    return 2;
  }
  const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());

  JsonDocument document;
  ParseStatus status;
  std::string output;
  if (wide) {
    document.ParseWide(shengxia::platform::Utf8ToUtf16(content), options, &status);
    if (status.code == 0) {
      const std::optional<std::u16string> wide_path =
          path ? std::optional(shengxia::platform::Utf8ToUtf16(*path)) : std::nullopt;
      const auto view = wide_path ? std::optional<std::u16string_view>(*wide_path) : std::nullopt;
      output = shengxia::platform::Utf16ToUtf8(document.ToTextWide(view, pretty, !raw));
    }
  } else {
    document.Parse(content, options, &status);
    if (status.code == 0) {
      const auto view = path ? std::optional<std::string_view>(*path) : std::nullopt;
      output = document.ToText(view, pretty, !raw);
    }
  }

  std::printf("code %d position %d\n", status.code, status.position);
  if (status.code != 0) return 1;
  std::fwrite(output.data(), 1, output.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
