#!/bin/sh
# Runs a Windows program under Wine in the build folder's own prefix, made by
# wineboot on first use and reused (a fresh prefix takes a while):
#   en-wine.sh <prefix> <program.exe> [arguments...]
set -eu
prefix="$1"
shift
# TZ: the system zone Wine reports, as the native test main pins it.
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" TZ=Europe/Madrid
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
if [ ! -f "$prefix/.tarnel-listo" ]; then
  mkdir -p "$prefix"
  # Parallel first runs make it once.
  flock "$prefix/.wineboot.lock" sh -c '[ -f "$WINEPREFIX/.tarnel-listo" ] || { "$0" wineboot -i >/dev/null 2>&1 && touch "$WINEPREFIX/.tarnel-listo"; }' "$wine"
fi
# The Wine server opens the COM ports, so a pseudo-terminal becomes its
# controlling terminal, and the simulator's end closing sends it SIGHUP, on
# which it lists every object it holds: that goes to a log of its own, not
# into the tests' output. (Nothing when a server of this prefix runs already.)
server="$(dirname "$(readlink -f "$wine")")/wineserver"
"$server" 2>"$prefix/wineserver.log" || true
exec "$wine" "$@"
