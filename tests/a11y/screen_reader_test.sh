#!/usr/bin/env bash
# The real window read through AT-SPI, as a screen reader (Orca) reads it:
# its own X server (Xvfb), session bus and accessibility bus, the program in
# portable use in a folder of the test's own with info.json naming a local
# gateway, and screen_reader_check.py reading it. A missing bus or window
# is a failure, never a skip.
#   screen_reader_test.sh PROGRAM GATEWAY CHECK_SCRIPT
set -euo pipefail

program=$1
gateway=$2
check=$3

work=$(mktemp -d)
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Portable use: info.json beside the program, the audio beside it too.
ln "$program" "$work/shengxia" 2>/dev/null || cp "$program" "$work/shengxia"

"$gateway" --listen 127.0.0.1:0 --token a11y-token > "$work/gateway.log" 2>&1 &
for _ in $(seq 100); do
  grep -q "listening on" "$work/gateway.log" && break
  sleep 0.2
done
address=$(grep -o "http://[0-9.:]*" "$work/gateway.log" | head -1)
if [ -z "$address" ]; then
  echo "FAILED: the gateway did not start"; cat "$work/gateway.log"; exit 1
fi
printf '{"appkey":"a11y","token":"a11y-token","gateway":"%s"}' "$address" > "$work/info.json"

export WORK="$work" CHECK="$check"
exec timeout 150 xvfb-run -a dbus-run-session -- bash -c '
  set -euo pipefail
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ASAN_OPTIONS=detect_leaks=0
  "$WORK/shengxia" > "$WORK/program.log" 2>&1 &
  status=0
  /usr/bin/python3 "$CHECK" "$WORK" || status=$?
  kill %2 %1 2>/dev/null || true
  exit $status'
