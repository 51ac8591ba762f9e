#!/bin/sh
# Runs a command inside a private D-Bus session that holds a freshly made,
# unlocked GNOME Keyring, with HOME and the XDG folders in a temporary
# folder, so that nothing of the user's own session is touched. The command
# sees MT_KEYRING_SESSION=1.
set -eu
tmp=$(mktemp -d "${TMPDIR:-/tmp}/mt-keyring-XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
status=0
dbus-run-session -- sh -c '
  # The password on standard input creates and unlocks the login keyring.
  printf "mt-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  MT_KEYRING_SESSION=1 exec "$@"' sh "$@" || status=$?
exit $status
