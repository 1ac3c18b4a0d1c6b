# Shared by scripts/demo and scripts/screenshot (sourced, not run): the release
# build of the program and the simulator, a demo data folder, the simulator on
# a pseudo-terminal and Tarnel pointed at it.
#
# Tarnel runs with APPDATA and HOME in the demo folder, so it reads and writes
# nothing of the user's. Its single-instance guard stays the user's own: a
# Tarnel already open in this session keeps the demo from starting (two
# instances could end up sharing a real receiver).

demo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo_build_dir="$demo_root/build/demo"
demo_tarnel="$demo_build_dir/tarnel"
demo_simulador="$demo_build_dir/tools/simulador/tarnel-simulador"
demo_sim_pid=""
demo_sim_port=""

# demo_build [targets...]: configures (Release, no tests, no benchmarks) and
# builds both programs and any other targets named.
demo_build() {
  cmake -S "$demo_root" -B "$demo_build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_TESTS=OFF \
    -DTARNEL_BENCH=OFF >/dev/null
  cmake --build "$demo_build_dir" -j "${JOBS:-$(nproc)}" --target tarnel tarnel-simulador "$@"
}

# demo_folder <dir>: an empty demo folder.
demo_folder() {
  rm -rf "$1"
  mkdir -p "$1"
}

# demo_start_simulator <dir> [simulator options...]: starts the receiver with
# its loggers in the background; sets demo_sim_pid and demo_sim_port. Its
# messages go to <dir>/simulador.log.
demo_start_simulator() {
  local dir="$1"
  shift
  "$demo_simulador" "$@" >"$dir/simulador.port" 2>"$dir/simulador.log" &
  demo_sim_pid=$!
  local i
  for i in $(seq 100); do
    demo_sim_port="$(head -n 1 "$dir/simulador.port" 2>/dev/null || true)"
    [ -n "$demo_sim_port" ] && return 0
    kill -0 "$demo_sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "demo: the simulator did not start; see $dir/simulador.log" >&2
  return 1
}

# demo_stop_simulator: ends the simulator started above, if it still runs.
demo_stop_simulator() {
  if [ -n "$demo_sim_pid" ] && kill -0 "$demo_sim_pid" 2>/dev/null; then
    kill -TERM "$demo_sim_pid"
    wait "$demo_sim_pid" 2>/dev/null || true
  fi
  demo_sim_pid=""
}

# demo_env <dir>: the environment Tarnel runs in, one VAR=value per line.
demo_env() {
  local dir="$1"
  # X authorisation is looked up in $HOME unless named: keep the user's.
  printf '%s\n' "APPDATA=$dir" "HOME=$dir" "TARNEL_PUERTOS_EXTRA=$demo_sim_port" \
    "XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}"
}

# demo_log <dir>: the demo's log file.
demo_log() { printf '%s\n' "$1/Tarnel/tarnel.log"; }

# demo_started <dir>: Tarnel wrote its start line (else another instance was open).
demo_started() { grep -q 'Inicio de Tarnel | ' "$(demo_log "$1")" 2>/dev/null; }
