#!/usr/bin/env bash
# Runs a test program against a Secret Service of its own: a private session bus (dbus-run-session)
# with gnome-keyring holding a login keyring unlocked under a throwaway home, so the user's keyring is
# never touched. The program gets TOLVO_TEST_SESSION_BUS=1 (keep this bus) and TOLVO_TEST_KEYRING_PID.
# Usage: with-secret-service.sh <program> [arguments...]
set -euo pipefail

if [ -z "${TOLVO_PRIVATE_SESSION:-}" ]; then
  export TOLVO_PRIVATE_SESSION=1
  # timeout signals its whole process group, so a hung run takes the bus and the daemon down with it.
  exec timeout --kill-after=5 60 dbus-run-session -- "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvo-keyring-XXXXXX")
daemon=
cleanup() {
  if [ -n "$daemon" ]; then
    kill -CONT "$daemon" 2>/dev/null || true
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

# A random password for the throwaway login keyring, which gnome-keyring creates and unlocks with it.
head -c 18 /dev/urandom | base64 | gnome-keyring-daemon --foreground --unlock --components=secrets >"$scratch/daemon.log" 2>&1 &
daemon=$!

# Ask the bus who owns the name before talking to it: a call to an unowned name would have the bus
# start a second, locked gnome-keyring of its own (D-Bus activation).
has_owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
default_keyring_ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q '/collection/'
}
ready=
for _ in $(seq 100); do
  if has_owner && default_keyring_ready; then
    ready=1
    break
  fi
  kill -0 "$daemon" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "with-secret-service: gnome-keyring did not come up with an unlocked default keyring" >&2
  cat "$scratch/daemon.log" >&2
  exit 1
fi

set +e
TOLVO_TEST_SESSION_BUS=1 TOLVO_TEST_KEYRING_PID="$daemon" "$@"
status=$?
set -e
exit "$status"
