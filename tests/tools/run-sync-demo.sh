#!/usr/bin/env bash
# run-sync-demo.sh [BUILD] [DISPLAY_NUMBER] [light|dark] [FAKE_OPTION...]: the application under Xvfb
# on a fake backend holding a synced library (20 decks, 2,000 cards), in a temporary HOME, with the
# fake's browser stand-in as the default browser. Options after the third argument go to the fake
# (e.g. --decks 3 --cards-per-deck 10 --edit-card-after 60: the other device edits the first deck's
# first card a minute in). Needs the targets tavrel and tavrel_fake_backend_server built.
# Prints what to do next; stop everything with the printed kill line.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
num="${2:-71}"
theme="${3:-light}"
shift $(($# < 3 ? $# : 3))
home="$(mktemp -d /tmp/tavrel-sync-demo.XXXXXX)"
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
# The appearance is the settings' stored choice (its Appearance row), read at start.
mkdir -p "$home/config/Tavrel"
printf '{\n  "settings.appearance.v1": "%s"\n}\n' "$theme" >"$home/config/Tavrel/Tavrel.json"

"$build/tests/tavrel_fake_backend_server" "$@" >"$home/fake.out" 2>"$home/fake.log" &
fake=$!
for _ in $(seq 100); do [ -s "$home/fake.out" ] && break; sleep 0.1; done
base="$(head -1 "$home/fake.out")"
[ -n "$base" ] || { echo "the fake backend did not start: $home/fake.log" >&2; kill "$fake"; exit 1; }

Xvfb ":$num" -screen 0 1400x900x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$num" ] && break; sleep 0.1; done

# No session bus: the session lives in memory for the run (the keyring line says so), and libdbus
# starts no bus of its own.
env HOME="$home" DISPLAY=":$num" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/tavrel-demo-bus" \
  TAVREL_BACKEND_BASE_URL="$base" \
  BROWSER="$here/fake-browser" TAVREL_FAKE_BROWSER_LOG="$home/browser.log" \
  "$build/TavrelDesktop/tavrel" >"$home/app.log" 2>&1 &
app=$!

cat <<INFO
fake backend $base (log $home/fake.log), Xvfb :$num, app pid $app (log $home/app.log), HOME $home
Sign in: open Settings (the gear at the sidebar's foot: Tab 7 times, Space), then "Sign in with Apple"
  (Tab 3 times, Return). The stand-in browser signs in at once; the cloud sync block then restores the
  library (its progress row), applies it and reads "Up to date".
Keys:       KEYS_DISPLAY=:$num /work/briefs/keys.sh OUT.png Tab space ...   (or xdotool with DISPLAY=:$num)
Screenshot: DISPLAY=:$num xwd -root -silent | convert xwd:- shot.png
Stop:       kill $app $fake $xvfb
INFO
