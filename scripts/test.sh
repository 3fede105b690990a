#!/usr/bin/env bash
# Installs what is missing, configures and builds from scratch, and runs every
# test: the main build's ctest suite and each extra stage in
# scripts/test-stages/ (other build variants and platforms).
#
# The work runs in two lanes at once, so that both processors stay busy from
# start to end: the Linux lane (the main build, its suite, then the Linux
# stages) and the Windows lane (the stages that say "# lane: windows": the
# cross builds, the Windows libraries they need and the tests under Wine).
# Each lane runs its stages in name order. Test suites mostly wait for servers
# and child processes; the other lane's compiles take that time. At the end a
# table gives each stage's wall time and processor time (its own and its
# children's), also kept in BUILD_DIR/stage-times.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-dir.sh
source scripts/lib/stage-times.sh
run_started=$SECONDS
build="${BUILD_DIR:-build-test}"
fresh_build_dir "$build"
build="$(cd "$build" && pwd)"
stage_times_begin "$build/stage-times.txt"
stage_timed "set-up (packages)" bash scripts/setup.sh

# Stages that only need the main build's results find it here.
export MAIN_BUILD_DIR="$build"
# Compiles run below the tests' priority: a test that waits for a server or a
# child gets the processor when it needs it, and the compiles of the other
# lane take all the rest. The scripts prefix their builds with
# `nice -n "${TELVORA_COMPILE_NICE:-0}"`.
export TELVORA_COMPILE_NICE=10
# The main build holds this lock until it has ended; "main.ok" says it
# succeeded. A Windows stage that needs the main build waits for the lock.
main_lock="$build/.main-build.lock"
exec 8>"$main_lock"
flock -x 8

stage_lane() { sed -n '/^[^#]/q; s/^# lane:[[:space:]]*//p' "$1"; }
stage_needs() { sed -n '/^[^#]/q; s/^# needs:[[:space:]]*//p' "$1"; }
lane_stages() {
  local want="$1" stage lane
  for stage in scripts/test-stages/*.sh; do
    [ -e "$stage" ] || continue
    lane="$(stage_lane "$stage")"
    [ "${lane:-linux}" = "$want" ] && echo "$stage"
  done
  return 0
}
# What a stage needs from this script, met before the stage starts. A stage
# names them in its leading comment block ("# needs: main-build"):
# main-build: the main build has ended and succeeded (MAIN_BUILD_DIR).
meet_needs() {
  local need
  for need in $(stage_needs "$1"); do
    case "$need" in
      main-build)
        flock -s "$main_lock" true
        [ -f "$build/main.ok" ] || { echo "$1 needs the main build, which failed" >&2; return 1; }
        ;;
      *) echo "$1 needs '$need', which scripts/test.sh does not know" >&2; return 1 ;;
    esac
  done
}
run_lane() {
  local stage
  for stage in $(lane_stages "$1"); do
    meet_needs "$stage"
    echo "== test stage: $stage"
    stage_timed "$(basename "$stage" .sh)" bash "$stage"
  done
}

# The Windows lane, in the background with a process group of its own (job
# control), so that it can be stopped as a whole if this script ends first. It
# does not hold the main build's lock.
windows_pid=""
windows_log="$build/windows-lane.log"
stop_windows_lane() {
  if [ -n "$windows_pid" ] && kill -0 "$windows_pid" 2>/dev/null; then
    kill -- -"$windows_pid" 2>/dev/null || true
    wait "$windows_pid" 2>/dev/null || true
  fi
}
finish() {
  stop_windows_lane
  stage_times_print "$((SECONDS - run_started))"
}
trap finish EXIT
if [ "${TELVORA_WINDOWS_STAGES:-1}" = 1 ]; then
  set -m
  (exec 8>&-; run_lane windows) >"$windows_log" 2>&1 &
  windows_pid=$!
  set +m
  echo "== Windows lane started (its output: $windows_log)"
fi

# The Linux lane. Release, with warnings as errors (the "ci" preset).
stage_timed "main configure" cmake --preset ci -B "$build" >/dev/null
stage_timed "main build" nice -n "${TELVORA_COMPILE_NICE:-0}" cmake --build "$build" -j"$(nproc)"
: >"$build/main.ok"
flock -u 8
stage_timed "main suite" ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 600
run_lane linux

if [ -n "$windows_pid" ]; then
  echo "== waiting for the Windows lane"
  if ! wait "$windows_pid"; then
    windows_pid=""
    cat "$windows_log"
    echo "the Windows lane failed" >&2
    exit 1
  fi
  windows_pid=""
  grep -E '^(== |windows-app-build:|40-windows-app:)' "$windows_log" || true
fi
echo "== every test passed"
