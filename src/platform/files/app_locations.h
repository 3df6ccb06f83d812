#pragma once

#include <filesystem>
#include <functional>
#include <string>

// Where the program keeps its settings and saves what it makes. The one
// place that decides it, for the window and the command line alike.
//   - Portable use (a build folder, or any folder the program runs from):
//     info.json and the wav/mp3/pcm folders beside the executable.
//   - Installed use: the executable sits in a bin/ folder with the
//     program's share/shengxia/ folder beside it (whatever the prefix), or
//     its folder is not writable: info.json in $XDG_CONFIG_HOME/shengxia/
//     (~/.config/shengxia/), saved audio in <music folder>/Shengxia/.
// Thread-safe.
namespace shengxia::platform {

struct AppLocations {
  bool installed = false;
  std::filesystem::path settings_file;  // info.json
  std::filesystem::path output_root;    // receives the <format>/ folders
  std::filesystem::path data_folder;    // the program's own data (its history)
};

// What the decision looks at, so that tests can choose it.
struct LocationInputs {
  std::filesystem::path executable_folder;
  // An environment variable's value; empty when it is not set.
  std::function<std::string(const char*)> environment;
  // Whether the program may create files in a folder.
  std::function<bool(const std::filesystem::path&)> folder_writable;
};

AppLocations DecideAppLocations(const LocationInputs& inputs);

// The decision for this process: its executable's folder, its environment,
// and access(2) for writability.
AppLocations CurrentAppLocations();

// The user's music folder as the desktop names it (XDG_MUSIC_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs, "$HOME/..." expanded), else ~/Music.
std::filesystem::path MusicFolder(const std::function<std::string(const char*)>& environment);

}  // namespace shengxia::platform
