#!/usr/bin/env bash
# Runs a command with a private sound server whose only output is a null
# sink, so that playback really starts on a machine without a sound card.
# Usage: with_null_audio.sh COMMAND [ARGUMENTS...]
set -euo pipefail

runtime_dir=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime_dir"
socket="$runtime_dir/native"
HOME="$runtime_dir" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --log-target=stderr --log-level=error \
  --load="module-null-sink sink_name=silent" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$runtime_dir"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
  [ -S "$socket" ] && break
  sleep 0.1
done
[ -S "$socket" ] || { echo "with_null_audio.sh: the sound server did not start" >&2; exit 1; }

export PULSE_SERVER="unix:$socket"
"$@"
