#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring,
# so that the Secret Service the tests use is real and belongs to them alone.
# Works as root and without a desktop; the temporary home goes with it.
#   tests/notify/with-keyring.sh COMMAND [ARG...]
set -eu

if [ "${TARNEL_KEYRING_SESSION:-}" != "1" ]; then
  # HOME is set before the bus starts, so that nothing the bus might start
  # itself can reach the real home's keyrings.
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  export HOME="$home" XDG_RUNTIME_DIR="$home/run" TARNEL_KEYRING_SESSION=1
  mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME/.local/share/keyrings"
  set +e
  dbus-run-session -- "$0" "$@"
  status=$?
  exit "$status"
fi

printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The daemon claims its bus name after it has gone to the background: wait for
# it (up to 10 s) rather than let D-Bus start a second, locked one.
i=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
  i=$((i + 1))
  if [ "$i" -gt 200 ]; then
    echo "with-keyring.sh: gnome-keyring did not start" >&2
    exit 1
  fi
  sleep 0.05
done

exec "$@"
