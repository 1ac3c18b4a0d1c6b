#!/bin/sh
# Serves tarnel-simulador, a Linux program, to a Windows test running under
# Wine: the simulator's pseudo-terminal becomes a free COM port of the prefix
# (a dosdevices/comN link). Started by the test through Wine, which runs it
# natively and detached, so the test's folder is the only tie:
#   simulador-en-com.sh <folder> <simulator> [arguments...]
# writes <folder>/puerto ("COM12") once the port is there, and stops the
# simulator (SIGTERM, as a user does), removes the link and writes
# <folder>/parado when <folder>/parar appears or the folder goes; after ten
# minutes (CTest's bound) in any case, for a test that died without either.
set -u
dir="$1"
shift
: "${WINEPREFIX:?}"

: >"$dir/simulador.out"
"$@" >"$dir/simulador.out" 2>"$dir/simulador.err" &
sim=$!
until [ "$(wc -l <"$dir/simulador.out")" -ge 1 ]; do
  kill -0 "$sim" 2>/dev/null || exit 1
  sleep 0.01
done
pty="$(head -n 1 "$dir/simulador.out")"

# ln -s fails on a name another test holds, so each port is had by one test.
n=10
until ln -s "$pty" "$WINEPREFIX/dosdevices/com$n" 2>/dev/null; do
  n=$((n + 1))
  if [ "$n" -gt 250 ]; then
    kill -TERM "$sim"
    exit 1
  fi
done
echo "COM$n" >"$dir/puerto.tmp"
mv "$dir/puerto.tmp" "$dir/puerto"

polls=60000
while [ ! -e "$dir/parar" ] && [ -d "$dir" ] && [ "$polls" -gt 0 ]; do
  polls=$((polls - 1))
  sleep 0.01
done
kill -TERM "$sim" 2>/dev/null
wait "$sim"
rm -f "$WINEPREFIX/dosdevices/com$n"
[ -d "$dir" ] && echo fin >"$dir/parado"
exit 0
