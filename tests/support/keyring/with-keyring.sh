#!/bin/sh
# Runs a test program against a Secret Service of its own, inside a private session bus:
#   dbus-run-session --config-file=session-bus.conf -- with-keyring.sh MODE PROGRAM [ARGUMENTS...]
# MODE is "unlocked" (a gnome-keyring whose login collection is open), "locked" (the same collection,
# locked before the program starts) or "none" (a session bus without any Secret Service). The home
# and XDG folders point into a temporary folder, removed afterwards, so the keyring files and
# whatever the program writes stay apart from the user's and from other runs. The program learns the
# mode from TAVREL_TEST_KEYRING.
set -u
mode="$1"; shift
case "$mode" in unlocked|locked|none) ;; *) echo "with-keyring.sh: unknown mode '$mode'" >&2; exit 2 ;; esac
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "with-keyring.sh: run it under dbus-run-session" >&2; exit 2
fi

home="$(mktemp -d "${TMPDIR:-/tmp}/tavrel-keyring.XXXXXX")" || exit 2
daemon=""
finish() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  rm -rf "$home"
}
trap finish EXIT
trap 'exit 130' INT TERM

export HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime"
export TAVREL_TEST_USER_FOLDERS="$home" TAVREL_TEST_KEYRING="$mode"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

secrets_on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

if [ "$mode" != none ]; then
  # --unlock reads the login collection's password from standard input: a throwaway one.
  printf 'tavrel-test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$home/keyring-daemon.log" 2>&1 &
  daemon=$!
  tries=0
  until secrets_on_bus; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$daemon" 2>/dev/null; then
      echo "with-keyring.sh: the keyring daemon did not come up" >&2
      cat "$home/keyring-daemon.log" >&2
      exit 2
    fi
    sleep 0.05
  done
  if [ "$mode" = locked ]; then
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
      org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login \
      >/dev/null || { echo "with-keyring.sh: could not lock the login collection" >&2; exit 2; }
  fi
fi

"$@"
