#!/usr/bin/env bash
# Drives the real program under a virtual X server with real input events:
# choose a scene, a voice type and a voice, click "生 成", find the file.
#   smoke_test.sh PROGRAM FAKE_SERVICE
set -euo pipefail
program="$1"
service="$2"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The program saves beside itself and reads info.json there.
cp "$program" "$work/shengxia"

mkfifo "$work/service-input"
"$service" "$work/answer" < "$work/service-input" > "$work/service-port" &
pids+=($!)
exec 3> "$work/service-input"
for _ in $(seq 100); do [ -s "$work/service-port" ] && break; sleep 0.05; done
port=$(head -n1 "$work/service-port")
printf '{"appkey":"k","token":"t","gateway":"http://127.0.0.1:%s"}' "$port" > "$work/info.json"

# Xvfb picks a free display number and writes it to the given descriptor.
Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4> "$work/display" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
for _ in $(seq 100); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.05; done

unset QT_QPA_PLATFORM
"$work/shengxia" > "$work/program.log" 2>&1 &
pids+=($!)

window=$(timeout 20 xdotool search --sync --onlyvisible --name "声匣语音合成" | head -n1)
sleep 0.5
source "$(dirname "$0")/../support/generate_in_window.sh"
generate_with_first_voice "$window"

for _ in $(seq 100); do
  if compgen -G "$work/wav/*.wav" > /dev/null; then
    file=$(ls "$work"/wav/*.wav | head -n1)
    # The service's audio carries the voice it was asked for.
    if cmp -s "$file" "$work/answer" && grep -aq "smoke Xiaoyun" "$file"; then
      echo "smoke test: saved $(basename "$file") with the answer for Xiaoyun"
      exit 0
    fi
    echo "smoke test: unexpected content: $(od -A d -c "$file" | head -n 5)" >&2
    exit 1
  fi
  sleep 0.1
done
echo "smoke test: no file was saved" >&2
cat "$work/program.log" >&2
exit 1
