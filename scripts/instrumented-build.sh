# Sourced by the sanitizer scripts: builds the project with one sanitizer
# option into a folder of its own, at -O1 as the sanitizers are meant to run
# (reports stay close to the source, and the build costs about half of what
# -O3 does).
#   instrumented_build <folder> <CMake option> [cmake --build arguments...]
# sets BUILD to the folder's path.
instrumented_build() {
  local folder="$1" option="$2"
  shift 2
  bash "$ROOT/scripts/setup.sh"
  BUILD="$ROOT/$folder"
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja "-D$option=ON" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" >/dev/null
  cmake --build "$BUILD" --parallel "$jobs" "$@"
}
