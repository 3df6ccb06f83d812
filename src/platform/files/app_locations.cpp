/*
 * Decides where the program keeps its settings file, its output and its data. DecideAppLocations
 * treats the program as installed when its folder is a "bin" with a sibling share/shengxia, or
 * when that folder cannot be written. An installed program follows the XDG base directories and
 * the desktop's music folder; otherwise everything stays beside the executable. Environment lookup
 * and the writability test arrive as functions in LocationInputs, which CurrentAppLocations fills
 * from getenv and access.
 */
#include "platform/files/app_locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/files/locations.h"

namespace shengxia::platform {
namespace {

constexpr char kSettingsName[] = "info.json";
constexpr char kProgramFolder[] = "shengxia";
constexpr char kMusicSubfolder[] = "Shengxia";

// Tries HOME first, then the password entry of the real user id, and ends at "/" so that callers
// always get a path.
std::filesystem::path HomeFolder(const std::function<std::string(const char*)>& environment) {
  if (std::string home = environment("HOME"); !home.empty()) return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    return user->pw_dir;
  }
  return "/";
}

std::filesystem::path ConfigFolder(const std::function<std::string(const char*)>& environment) {
  const std::string configured = environment("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
  if (!configured.empty() && configured.front() == '/') return configured;
  return HomeFolder(environment) / ".config";
}

std::filesystem::path DataFolder(const std::function<std::string(const char*)>& environment) {
  const std::string configured = environment("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME counts, as for the configuration.
  if (!configured.empty() && configured.front() == '/') return configured;
  return HomeFolder(environment) / ".local" / "share";
}

// The value of `XDG_MUSIC_DIR="..."` in a user-dirs.dirs line, with
// "$HOME" expanded; empty when the line is not that.
std::string MusicLine(std::string_view line, const std::filesystem::path& home) {
  constexpr std::string_view kKey = "XDG_MUSIC_DIR=";
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line.substr(start, kKey.size()) != kKey) return {};
  std::string_view value = line.substr(start + kKey.size());
  if (value.size() < 2 || value.front() != '"') return {};
  // When the closing quote is missing, find gives npos, and the cut then takes the rest of the
  // line.
  value = value.substr(1, value.find('"', 1) - 1);
  if (value.starts_with("$HOME")) {
    return home.string() + std::string(value.substr(5));
  }
  return value.starts_with("/") ? std::string(value) : std::string();
}

bool IsInstalledLayout(const std::filesystem::path& executable_folder) {
  // The error_code overload turns a missing or unreadable folder into false instead of an
  // exception.
  std::error_code error;
  return executable_folder.filename() == "bin" &&
         std::filesystem::is_directory(
             executable_folder.parent_path() / "share" / kProgramFolder, error);
}

}  // namespace

std::filesystem::path MusicFolder(const std::function<std::string(const char*)>& environment) {
  const std::filesystem::path home = HomeFolder(environment);
  std::ifstream dirs(ConfigFolder(environment) / "user-dirs.dirs");
  // If user-dirs.dirs cannot be opened, the loop reads nothing and the result is home/Music.
  // Otherwise the first music line that differs from home wins.
  for (std::string line; std::getline(dirs, line);) {
    if (std::string music = MusicLine(line, home); !music.empty()) {
      // The desktop names the home folder itself when it has no music
      // folder; saving there would litter it.
      const auto folder = [](const std::filesystem::path& path) {
        // Appending "" and normalising makes "/home/u" and "/home/u/" compare equal.
        return (path / "").lexically_normal();
      };
      if (folder(music) != folder(home)) {
        return music;
      }
    }
  }
  return home / "Music";
}

AppLocations DecideAppLocations(const LocationInputs& inputs) {
  // The writability test runs only when the folder does not have the installed layout.
  const bool installed =
      IsInstalledLayout(inputs.executable_folder) || !inputs.folder_writable(inputs.executable_folder);
  if (!installed) {
    return {.installed = false,
            .settings_file = inputs.executable_folder / kSettingsName,
            .output_root = inputs.executable_folder,
            .data_folder = inputs.executable_folder};
  }
  return {.installed = true,
          .settings_file = ConfigFolder(inputs.environment) / kProgramFolder / kSettingsName,
          .output_root = MusicFolder(inputs.environment) / kMusicSubfolder,
          .data_folder = DataFolder(inputs.environment) / kProgramFolder};
}

AppLocations CurrentAppLocations() {
  return DecideAppLocations(
      {.executable_folder = RunDirectory(),
       .environment =
           [](const char* name) {
             // An unset variable and an empty one both give "", and every caller treats "" as not
             // configured.
             const char* value = std::getenv(name);
             return value != nullptr ? std::string(value) : std::string();
           },
       .folder_writable =
           [](const std::filesystem::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }});
}

}  // namespace shengxia::platform
