#!/usr/bin/env bash
# Installs what is missing, configures and builds from scratch, and runs every
# test: the main build's ctest suite, then each extra stage in
# scripts/test-stages/ (other build variants and platforms), in name order.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-dir.sh
bash scripts/setup.sh
build="${BUILD_DIR:-build-test}"
fresh_build_dir "$build"

# The Windows build of the whole tree needs nothing from the main build. It
# starts now at the lowest priority, so that it runs on the processor time the
# main suite leaves idle (its tests mostly wait for servers and child
# processes); the Windows stage then takes its result instead of building.
windows_build=""
windows_build_pid=""
windows_build_log="$build/windows-app-build.log"
stop_windows_build() {
  if [ -n "$windows_build_pid" ] && kill -0 "$windows_build_pid" 2>/dev/null; then
    kill -- -"$windows_build_pid" 2>/dev/null || true
    wait "$windows_build_pid" 2>/dev/null || true
  fi
}
if [ "${TELVORA_WINDOWS_APP_STAGE:-1}" = 1 ]; then
  windows_build="${WINDOWS_APP_BUILD_DIR:-build-windows-app}"
  # Job control gives the background build a process group of its own, so that
  # it can be stopped as a whole if this script ends first.
  set -m
  nice -n 19 bash scripts/windows-app-build.sh "$windows_build" >"$windows_build_log" 2>&1 &
  windows_build_pid=$!
  set +m
  trap stop_windows_build EXIT
fi

started=$SECONDS
# Release, with warnings as errors (the "ci" preset).
cmake --preset ci -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "== main build: $((SECONDS - started)) s"
started=$SECONDS
(cd "$build" && ctest -j"$(nproc)" --output-on-failure --timeout 600)
echo "== main suite: $((SECONDS - started)) s"
# Stages that only need the main build's results use it (the packages only
# when it is signed; this one is not, and that stage makes a signed build).
export MAIN_BUILD_DIR="$build"

# What a stage needs from this script, each need met once before the first stage
# that names it. A stage names them in its leading comment block:
#     # needs: windows-app-build
# windows-app-build: the Windows build started at the beginning has ended
# (WINDOWS_APP_BUILT names its folder); nothing to wait for when it was not
# started.
stage_needs() { sed -n '/^[^#]/q; s/^# needs:[[:space:]]*//p' "$1"; }
need_windows_app_build() {
  [ -n "$windows_build_pid" ] || return 0
  started=$SECONDS
  echo "== waiting for the Windows build started at the beginning"
  if ! wait "$windows_build_pid"; then
    windows_build_pid=""
    cat "$windows_build_log"
    echo "the Windows build failed" >&2
    exit 1
  fi
  windows_build_pid=""
  grep '^windows-app-build:' "$windows_build_log" || true
  echo "== waited $((SECONDS - started)) s for it"
  export WINDOWS_APP_BUILT="$windows_build"
}
for stage in scripts/test-stages/*.sh; do
  [ -e "$stage" ] || continue
  for need in $(stage_needs "$stage"); do
    case "$need" in
      windows-app-build) need_windows_app_build ;;
      *) echo "$stage needs '$need', which scripts/test.sh does not know" >&2; exit 1 ;;
    esac
  done
  started=$SECONDS
  echo "== test stage: $stage"
  bash "$stage"
  echo "== test stage: $stage: $((SECONDS - started)) s"
done
