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
demo_mqtt_pids=()
demo_mqtt_port=""

# demo_build [targets...]: configures (Release, no tests, no benchmarks) and
# builds both programs and any other targets named.
demo_build() {
  # shellcheck source=ccache.sh
  . "$demo_root/scripts/ccache.sh"
  ccache_setup "$demo_root"
  cmake -S "$demo_root" -B "$demo_build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_TESTS=OFF \
    -DTARNEL_BENCH=OFF "${ccache_cmake_args[@]}" >/dev/null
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

# demo_start_mqtt <dir>: a mosquitto of the demo's own on a free loopback port
# (config, persistence and log in <dir>/broker), the demo's "mqtt.json"
# pointing at it, and mosquitto_sub printing every topic, each payload cut to
# one short line here and whole in <dir>/mqtt.log. Sets demo_mqtt_port.
demo_start_mqtt() {
  local dir="$1" broker="$1/broker" port i
  mkdir -p "$broker" "$dir/Tarnel"
  for port in $(shuf -i 20000-60000 -n 50); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      demo_mqtt_port="$port"
      break
    fi
  done
  {
    # As root mosquitto would drop to its own user, which cannot write here.
    [ "$(id -u)" -eq 0 ] && echo "user root"
    echo "listener $demo_mqtt_port 127.0.0.1"
    echo "allow_anonymous true"
    echo "persistence true"
    echo "persistence_location $broker/"
    echo "log_dest file $broker/mosquitto.log"
  } >"$broker/mosquitto.conf"
  mosquitto -c "$broker/mosquitto.conf" &
  demo_mqtt_pids+=($!)
  for i in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$demo_mqtt_port") 2>/dev/null && break
    sleep 0.1
  done
  printf '{"activado": true, "servidor": "127.0.0.1", "puerto": %s, "instancia": "demo"}\n' \
    "$demo_mqtt_port" >"$dir/Tarnel/mqtt.json"
  mosquitto_sub -h 127.0.0.1 -p "$demo_mqtt_port" -v -t 'tarnel/#' -t 'homeassistant/#' >"$dir/mqtt.log" &
  demo_mqtt_pids+=($!)
  # Ends by itself with the subscriber.
  tail -n +1 -f --pid="$!" "$dir/mqtt.log" | sed -u -e 's/^\(.\{150\}\).*/\1 .../' -e 's/^/mqtt: /' &
}

# demo_stop_mqtt: ends the broker and the subscriber started above.
demo_stop_mqtt() {
  local pid
  for pid in "${demo_mqtt_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  demo_mqtt_pids=()
}
