# Shared by scripts/test and scripts/demo (sourced, not run): every compiler of a
# build goes through ccache when it is installed, with one cache for every clone
# of the repository on this machine.
#
#   TARNEL_CACHE_DIR   the caches' folder, outside every clone (default
#                      ~/.cache/tarnel): the compiler cache in ccache/, the clean
#                      results of scripts/check-tidy in tidy/
#   TARNEL_CCACHE=0    builds without the compiler cache
#
# A clone in another folder hits the same entries: paths under the clone's root
# are made relative before they are hashed (base_dir), the build folder is not
# hashed (hash_dir false), the debug information carries no absolute path of the
# clone (-fdebug-prefix-map) and no compile definition does either, so nothing
# of the folder reaches an object.

# ccache_setup <root>: exports the cache's settings and fills ccache_cmake_args
# with what a CMake configure needs to use it (empty without ccache).
ccache_setup() {
  local root="$1"
  ccache_cmake_args=()
  ccache_enabled=""
  if [ "${TARNEL_CCACHE:-1}" = 0 ] || ! command -v ccache >/dev/null; then
    return 0
  fi
  ccache_enabled=1
  export CCACHE_DIR="${TARNEL_CACHE_DIR:-$HOME/.cache/tarnel}/ccache"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  # The compiler's own dependency list (-MD) instead of a run of the preprocessor
  # for each file: a miss then costs little more than the compilation itself.
  # It hashes the command line, so no compile definition may hold a folder of
  # the clone (tests/CMakeLists.txt's tarnel_test_path).
  export CCACHE_DEPEND=1
  # Precompiled headers: their defines and the time macros they hold are hashed
  # through the header's own text instead.
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
  export CCACHE_COMPRESS=1
  mkdir -p "$CCACHE_DIR"
  ccache_cmake_args=(
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    "-DCMAKE_C_FLAGS=-fdebug-prefix-map=$root=."
    "-DCMAKE_CXX_FLAGS=-fdebug-prefix-map=$root=."
  )
}

# ccache_stats <stats log>: "ccache H hits, M misses" of the compilations that
# wrote to that log (CCACHE_STATSLOG), whatever else shares the cache meanwhile.
ccache_stats() {
  local log="$1"
  [ -n "$ccache_enabled" ] || { echo "ccache off"; return 0; }
  [ -s "$log" ] || { echo "ccache 0 hits, 0 misses"; return 0; }
  awk '
    /^direct_cache_hit$|^preprocessed_cache_hit$/ { hits++ }
    /^cache_miss$/ { misses++ }
    END { printf "ccache %d hits, %d misses\n", hits, misses }' "$log"
}
