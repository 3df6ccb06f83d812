/*
 * Checks DecideAppLocations and MusicFolder against a temporary folder tree, with the environment
 * and folder writability supplied as lambdas rather than read from the process. In these cases a
 * program folder is treated as installed when share/shengxia sits beside it or when it cannot be
 * written. A portable program keeps its settings, output and data beside itself, while an
 * installed one uses the user's config, music and data folders.
 */
#include "platform/files/app_locations.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "test_support/scoped_temp_dir.h"

namespace shengxia::platform {
namespace {

namespace fs = std::filesystem;

TEST(AppLocations, PortableBesideTheProgramInstalledInTheUsersFolders) {
  const testing::ScopedTempDir root;
  const fs::path home = root.path() / "home";
  const fs::path installed_bin = root.path() / "usr" / "bin";
  // usr/bin and opt/bin differ only in whether share/shengxia sits beside them.
  fs::create_directories(installed_bin);
  fs::create_directories(root.path() / "usr" / "share" / "shengxia");
  const fs::path bin_without_share = root.path() / "opt" / "bin";
  fs::create_directories(bin_without_share);
  const fs::path build = root.path() / "build" / "src" / "app";
  fs::create_directories(build);
  const fs::path xdg = root.path() / "xdg";
  fs::create_directories(xdg);
  // This user-dirs.dirs moves the music folder to $HOME/音乐; it is only read in the case that
  // points XDG_CONFIG_HOME here.
  std::ofstream(xdg / "user-dirs.dirs") << "# written by the desktop\n"
                                        << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                        << "XDG_MUSIC_DIR=\"$HOME/音乐\"\n";

  struct Case {
    const char* name;
    fs::path folder;
    bool writable;
    std::map<std::string, std::string> environment;
    bool installed;
    fs::path settings_file;
    fs::path output_root;
    fs::path data_folder;
  } const cases[] = {
      {"a build folder", build, true, {{"HOME", home.string()}}, false, build / "info.json", build,
       build},
      {"a bin folder without share/shengxia", bin_without_share, true, {{"HOME", home.string()}},
       false, bin_without_share / "info.json", bin_without_share, bin_without_share},
      {"the installed layout, writable (root)", installed_bin, true, {{"HOME", home.string()}},
       true, home / ".config/shengxia/info.json", home / "Music/Shengxia",
       home / ".local/share/shengxia"},
      {"a folder the user cannot write", build, false, {{"HOME", home.string()}}, true,
       home / ".config/shengxia/info.json", home / "Music/Shengxia", home / ".local/share/shengxia"},
      {"XDG_CONFIG_HOME and XDG_DATA_HOME with the desktop's music folder", installed_bin, true,
       {{"HOME", home.string()}, {"XDG_CONFIG_HOME", xdg.string()}, {"XDG_DATA_HOME", "/data"}},
       true, xdg / "shengxia/info.json", home / "音乐/Shengxia", "/data/shengxia"},
      {"relative XDG_CONFIG_HOME and XDG_DATA_HOME are ignored", installed_bin, true,
       {{"HOME", home.string()},
        {"XDG_CONFIG_HOME", "relative/config"},
        {"XDG_DATA_HOME", "relative/data"}},
       true, home / ".config/shengxia/info.json", home / "Music/Shengxia",
       home / ".local/share/shengxia"},
  };
  for (const Case& c : cases) {
    const AppLocations locations = DecideAppLocations(
        {.executable_folder = c.folder,
         .environment =
             [&c](const char* name) {
               // Unset variables read as an empty string, and writability ignores the path and
               // returns the case's flag.
               const auto found = c.environment.find(name);
               return found == c.environment.end() ? std::string() : found->second;
             },
         .folder_writable = [&c](const fs::path&) { return c.writable; }});
    // XDG_CONFIG_HOME and XDG_DATA_HOME are used only when absolute; otherwise config falls back
    // to $HOME/.config and data to $HOME/.local/share.
    EXPECT_EQ(locations.installed, c.installed) << c.name;
    EXPECT_EQ(locations.settings_file, c.settings_file) << c.name;
    EXPECT_EQ(locations.output_root, c.output_root) << c.name;
    EXPECT_EQ(locations.data_folder, c.data_folder) << c.name;
  }
}

TEST(AppLocations, TheMusicFolderIsTheDesktopsOrMusicInTheHomeFolder) {
  const testing::ScopedTempDir root;
  const fs::path home = root.path();
  struct Case {
    const char* dirs;  // user-dirs.dirs; nullptr: no such file
    fs::path music;
  } const cases[] = {
      {nullptr, home / "Music"},
      {"XDG_MUSIC_DIR=\"$HOME/Audio\"\n", home / "Audio"},
      {"  XDG_MUSIC_DIR=\"/srv/music\"\n", "/srv/music"},
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", home / "Music"},
      {"XDG_MUSIC_DIR=\"relative\"\n", home / "Music"},
      {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", home / "Music"},
  };
  for (const Case& c : cases) {
    // Each case first removes the previous case's file; fs::remove on a missing file just returns
    // false.
    fs::remove(home / ".config/user-dirs.dirs");
    if (c.dirs != nullptr) {
      fs::create_directories(home / ".config");
      std::ofstream(home / ".config/user-dirs.dirs") << c.dirs;
    }
    // Only HOME is set, so user-dirs.dirs is read from $HOME/.config; "$HOME/", a relative path or
    // no XDG_MUSIC_DIR line falls back to $HOME/Music, while an absolute path is taken as it is,
    // even after leading spaces.
    const fs::path music = MusicFolder([&home](const char* name) {
      return std::string(name) == "HOME" ? home.string() : std::string();
    });
    EXPECT_EQ(music, c.music) << (c.dirs ? c.dirs : "(no file)");
  }
}

}  // namespace
}  // namespace shengxia::platform
