/*
 * Finds the executable's folder from the /proc/self/exe link and the system temporary folder,
 * giving an empty path on any error, and converts code page 936 text to and from paths.
 */
#include "platform/files/locations.h"

#include <system_error>

#include "platform/text/cp936_codec.h"

namespace shengxia::platform {

std::filesystem::path RunDirectory() {
  std::error_code error;
  // The link gives the executable's actual path, not the name it was started under.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  return executable.parent_path();
}

std::filesystem::path TempDirectory() {
  std::error_code error;
  std::string directory = std::filesystem::temp_directory_path(error).native();
  if (error || directory.empty()) {
    return {};
  }
  // Example: "/tmp" becomes "/tmp/", so a name appended as text lands inside the folder.
  if (directory.back() != '/') {
    directory += '/';
  }
  return directory;
}

std::filesystem::path PathFromText(std::string_view text) {
  return std::filesystem::path(Cp936ToUtf8(text));
}

std::string TextFromPath(const std::filesystem::path& path) { return Utf8ToCp936(path.native()); }

}  // namespace shengxia::platform
