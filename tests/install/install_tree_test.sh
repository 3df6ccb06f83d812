#!/usr/bin/env bash
# Installs a build as a package would lay it out (prefix /usr, under a
# scratch DESTDIR) and checks the installed tree:
#   - exactly the expected files, the programs executable, nothing of the
#     tests, benchmarks or developer tools;
#   - the desktop entry, the AppStream metadata and the manual page pass
#     their validators and agree with each other and with the tree;
#   - the installed programs run from there: shengxia-cli answers, and the
#     window carries the program's id and icon.
#   - the installed programs keep their settings in ~/.config/shengxia/ and
#     the window saves in ~/Music/Shengxia/, against a stand-in service.
#   install_tree_test.sh BUILD_DIR VERSION FAKE_SERVICE
#
# Each check is a function check_*, listed in `checks` at the end; a check
# reports with fail and goes on, so one run shows every failure. Checks run
# with the scratch root installed in $usr and a scratch home in $HOME.
set -euo pipefail
source "$(dirname "$0")/../support/generate_in_window.sh"

build_dir=$1
version=$2
fake_service=$3

readonly app_id=org.shengxia.Shengxia

work=$(mktemp -d)
root="$work/root"
usr="$root/usr"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The installed programs keep their settings in the user's folders: give
# them a home of their own, and no credentials from the caller.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"
unset SHENGXIA_APPKEY SHENGXIA_TOKEN SHENGXIA_GATEWAY

install_tree() {
  if ! DESTDIR="$root" cmake --install "$build_dir" --prefix /usr > "$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "FAIL: cmake --install $build_dir did not succeed" >&2
    exit 1
  fi
}

# Every file of the installed tree, relative to the root.
expected_files=(
  usr/bin/shengxia
  usr/bin/shengxia-cli
  usr/libexec/shengxia/shengxia-gateway
  "usr/share/applications/$app_id.desktop"
  usr/share/doc/shengxia/copyright
  "usr/share/icons/hicolor/256x256/apps/$app_id.png"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  usr/share/man/man1/shengxia-cli.1.gz
  "usr/share/metainfo/$app_id.metainfo.xml"
  usr/share/shengxia/README.txt
)
expected_programs=(
  usr/bin/shengxia
  usr/bin/shengxia-cli
  usr/libexec/shengxia/shengxia-gateway
)

check_installed_files() {
  local listed found missing unexpected f
  listed=$(printf '%s\n' "${expected_files[@]}" | sort)
  found=$(cd "$root" && find . -not -type d | sed 's|^\./||' | sort)
  missing=$(comm -23 <(echo "$listed") <(echo "$found"))
  unexpected=$(comm -13 <(echo "$listed") <(echo "$found"))
  [ -z "$missing" ] || fail "not installed: $(tr '\n' ' ' <<< "$missing")"
  # Test programs, benchmarks, helper libraries and developer tools show up
  # here.
  [ -z "$unexpected" ] || fail "installed but not expected: $(tr '\n' ' ' <<< "$unexpected")"
  for f in "${expected_programs[@]}"; do
    if [ -e "$root/$f" ] && ! [ -x "$root/$f" ]; then fail "$f is not executable"; fi
  done
  # The program recognises its installed layout by this folder beside bin/.
  [ -d "$usr/bin/../share/shengxia" ] || fail "no share/shengxia/ beside bin/"
}

# The value of KEY in the [Desktop Entry] group (no locale).
desktop_value() {
  sed -n "s/^$2=//p" "$1" | head -n1
}

check_desktop_entry() {
  local entry="$usr/share/applications/$app_id.desktop" output exec icon
  [ -f "$entry" ] || return 0
  if ! output=$(desktop-file-validate "$entry" 2>&1) || [ -n "$output" ]; then
    fail "desktop-file-validate: $output"
  fi
  exec=$(desktop_value "$entry" Exec)
  [ -x "$usr/bin/${exec%% *}" ] || fail "the desktop entry runs '$exec', which is not in bin/"
  icon=$(desktop_value "$entry" Icon)
  [ "$icon" = "$app_id" ] || fail "the desktop entry's icon is '$icon'"
  if ! [ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
     ! [ -f "$usr/share/icons/hicolor/256x256/apps/$icon.png" ]; then
    fail "the icons named by the desktop entry are not installed"
  fi
  [ "$(desktop_value "$entry" StartupWMClass)" = "$app_id" ] ||
    fail "the desktop entry's StartupWMClass is not $app_id"
}

check_metainfo() {
  local metainfo="$usr/share/metainfo/$app_id.metainfo.xml" output binary
  [ -f "$metainfo" ] || return 0
  if ! output=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    fail "appstreamcli validate: $output"
  fi
  grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" ||
    fail "the metainfo has no release entry for version $version"
  sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo" > "$work/binaries"
  [ -s "$work/binaries" ] || fail "the metainfo provides no binaries"
  while read -r binary; do
    [ -x "$usr/bin/$binary" ] || fail "the metainfo provides $binary, which is not in bin/"
  done < "$work/binaries"
}

check_manual_page() {
  local page="$usr/share/man/man1/shengxia-cli.1.gz" warnings text section
  [ -f "$page" ] || return 0
  if ! warnings=$(zcat "$page" | groff -k -ww -z -man -Tutf8 2>&1) || [ -n "$warnings" ]; then
    fail "groff warns about the manual page: $warnings"
  fi
  if ! text=$(MANWIDTH=80 man -l "$page" 2> "$work/man.err") || [ -s "$work/man.err" ]; then
    fail "man -l: $(cat "$work/man.err")"
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" <<< "$text" || fail "the manual page has no section $section"
  done
  grep -q "^Shengxia $version " <<< "$text" || fail "the manual page is not of version $version"
  grep -q -- "--list-voices" <<< "$text" || fail "the manual page does not render its options"
}

check_cli_runs() {
  local cli="$usr/bin/shengxia-cli" output
  [ -x "$cli" ] || return 0
  output=$("$cli" --version 2>&1) || fail "shengxia-cli --version exited with $?"
  [ "$output" = "shengxia-cli $version" ] || fail "shengxia-cli --version printed: $output"
  if ! "$cli" --list-voices > "$work/voices" 2> "$work/voices.err"; then
    fail "shengxia-cli --list-voices failed: $(cat "$work/voices.err")"
  fi
  [ "$(wc -l < "$work/voices")" -eq 45 ] ||
    fail "shengxia-cli --list-voices printed $(wc -l < "$work/voices") lines, not 45"
  # Five fields a line: id, display name, scene, type, language.
  awk -F '\t' 'NF != 5 { bad = 1 } END { exit bad }' "$work/voices" ||
    fail "a line of --list-voices does not hold five tab-separated fields"
}

# A stand-in service on loopback, named in the user's info.json (the
# installed programs' settings file), so that both programs can synthesize.
settings_file="$XDG_CONFIG_HOME/shengxia/info.json"
start_service() {
  mkfifo "$work/service-input"
  "$fake_service" "$work/answer" < "$work/service-input" > "$work/service-port" &
  pids+=($!)
  exec 3> "$work/service-input"
  for _ in $(seq 100); do [ -s "$work/service-port" ] && break; sleep 0.05; done
  mkdir -p "$(dirname "$settings_file")"
  printf '{"appkey":"k","token":"t","gateway":"http://127.0.0.1:%s"}' \
    "$(head -n1 "$work/service-port")" > "$settings_file"
  cp "$settings_file" "$work/settings-before"
}

check_cli_reads_the_users_settings() {
  local cli="$usr/bin/shengxia-cli"
  [ -x "$cli" ] || return 0
  (cd "$work" && "$cli" -q -o "$work/from-cli.mp3" 你好 > "$work/cli.out" 2> "$work/cli.err") ||
    fail "shengxia-cli with the user's settings failed: $(cat "$work/cli.err")"
  { cmp -s "$work/from-cli.mp3" "$work/answer" && grep -aq "smoke Xiaoyun" "$work/from-cli.mp3"; } ||
    fail "shengxia-cli did not write the service's answer where asked"
  cmp -s "$settings_file" "$work/settings-before" || fail "shengxia-cli changed info.json"
}

# The installed window, on a virtual X server: the desktop matches it to its
# entry by the window class and shows the icon the program carries.
window=""
display=""
check_window_identity() {
  local program="$usr/bin/shengxia" class titles icon
  [ -x "$program" ] || return 0
  window=""
  Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4> "$work/display" > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  display=":$(head -n1 "$work/display")"
  for _ in $(seq 100); do DISPLAY=$display xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.05; done

  DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" > "$work/window.log" 2>&1 &
  pids+=($!)
  window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --class "^$app_id\$" |
           head -n1) || true
  if [ -z "$window" ]; then
    fail "no window of class $app_id appeared: $(cat "$work/window.log")"
    return 0
  fi
  class=$(DISPLAY=$display xprop -id "$window" WM_CLASS) || true
  [ "$class" = "WM_CLASS(STRING) = \"shengxia\", \"$app_id\"" ] || fail "window class: $class"
  # The title is the window's own, with nothing appended by Qt.
  titles=$(DISPLAY=$display LC_ALL=C.UTF-8 xprop -id "$window" -notype WM_NAME _NET_WM_NAME | sed 's/^[^=]*= //') ||
    true
  [ "$(sed -n 1p <<< "$titles")" = "$(sed -n 2p <<< "$titles")" ] ||
    fail "the window's titles differ: $titles"
  # Width, height, then ARGB pixels; 0xff24507a (4280569978) is the blue of
  # the icon's tile.
  icon=$(DISPLAY=$display xprop -id "$window" -notype 32c _NET_WM_ICON) || true
  [[ "$icon" == "_NET_WM_ICON = 256, 256, "* ]] ||
    fail "the window carries no 256 px icon: ${icon:0:80}"
  grep -q " 4280569978," <<< "$icon" || fail "the window's icon is not the program's"
}

# The same window saves a generated file in the user's music folder, and
# reading the settings at start wrote nothing.
check_window_saves_in_music() {
  [ -n "$window" ] || return 0
  cmp -s "$settings_file" "$work/settings-before" || fail "the window rewrote info.json at start"
  local file
  DISPLAY=$display generate_with_first_voice "$window"
  for _ in $(seq 100); do
    file=$(ls "$HOME"/Music/Shengxia/wav/*.wav 2> /dev/null | head -n1) || true
    [ -n "$file" ] && break
    sleep 0.1
  done
  if [ -z "$file" ]; then
    fail "the window saved nothing in $HOME/Music/Shengxia/wav: $(cat "$work/window.log")"
    return 0
  fi
  { cmp -s "$file" "$work/answer" && grep -aq "smoke Xiaoyun" "$file"; } ||
    fail "the saved file is not the service's answer for Xiaoyun: $(od -A d -c "$file" | head -n 5)"
  [ ! -e "$usr/bin/wav" ] || fail "the window saved beside the installed program"
}

checks=(
  check_installed_files
  check_desktop_entry
  check_metainfo
  check_manual_page
  check_cli_runs
  check_cli_reads_the_users_settings
  check_window_identity
  check_window_saves_in_music
)

install_tree
start_service
for check in "${checks[@]}"; do
  before=$failures
  "$check"
  [ "$failures" -eq "$before" ] && echo "ok: $check"
done
if [ "$failures" -ne 0 ]; then
  echo "install tree: $failures failure(s)" >&2
  exit 1
fi
echo "install tree: every check passed"
