#!/usr/bin/env bash
# Checks that the project's scripts leave alone what is not theirs: a build
# folder named from the environment is emptied only when it is one of ours, and
# no script stops or disables processes or services by name.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/lib/build-dir.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A folder of someone else's keeps every file.
mkdir -p "$scratch/home/Documents"
echo "precious" > "$scratch/home/Documents/letter.txt"
if fresh_build_dir "$scratch/home" 2>/dev/null; then fail "a foreign folder was accepted"; fi
[ "$(cat "$scratch/home/Documents/letter.txt" 2>/dev/null)" = "precious" ] || fail "a foreign folder lost its files"

# A link to a folder is refused, and the folder behind it kept.
ln -s "$scratch/home" "$scratch/link"
if fresh_build_dir "$scratch/link" 2>/dev/null; then fail "a link was accepted"; fi
[ -f "$scratch/home/Documents/letter.txt" ] || fail "the folder behind a link lost its files"

# A CMake build of another source tree is not ours either.
mkdir -p "$scratch/other-build"
echo "CMAKE_HOME_DIRECTORY:INTERNAL=/somewhere/else" > "$scratch/other-build/CMakeCache.txt"
if fresh_build_dir "$scratch/other-build" 2>/dev/null; then fail "another project's build was accepted"; fi
[ -f "$scratch/other-build/CMakeCache.txt" ] || fail "another project's build was emptied"

# New, marked and our own CMake folders are emptied and marked.
fresh_build_dir "$scratch/new" || fail "a new folder was refused"
touch "$scratch/new/stale"
fresh_build_dir "$scratch/new" || fail "a marked folder was refused"
[ ! -e "$scratch/new/stale" ] || fail "a marked folder was not emptied"
mkdir -p "$scratch/ours"
echo "CMAKE_HOME_DIRECTORY:INTERNAL=$root" > "$scratch/ours/CMakeCache.txt"
fresh_build_dir "$scratch/ours" || fail "this checkout's own CMake build was refused"
[ -f "$scratch/ours/.telvora-build-folder" ] || fail "a prepared folder has no marker"

# Nothing the README's commands run stops a process or service by name.
if grep -rnE '\b(pkill|killall)\b|systemctl +(stop|disable|mask|kill)|service +[a-z0-9-]+ +stop' \
    "$root/scripts" "$root/bench" "$root/tools" "$root/.ci" 2>/dev/null; then
  fail "a script stops processes or services it did not start"
fi

# Every need a stage declares is one scripts/test.sh meets.
for stage in "$root"/scripts/test-stages/*.sh; do
  for need in $(sed -n '/^[^#]/q; s/^# needs:[[:space:]]*//p' "$stage"); do
    grep -qE "^ +$need\)" "$root/scripts/test.sh" || fail "$(basename "$stage") needs '$need', unknown to scripts/test.sh"
  done
done
# The Windows stages run in the Windows lane, and the whole tree's stage waits
# for the main build, whose test program drives its end-to-end table.
for stage in 25-windows-app-build 30-windows 40-windows-app; do
  grep -q '^# lane: windows$' "$root/scripts/test-stages/$stage.sh" || fail "$stage.sh is not in the Windows lane"
done
grep -q '^# needs: main-build$' "$root/scripts/test-stages/40-windows-app.sh" ||
  fail "40-windows-app.sh does not declare that it needs the main build"

# The stage table: a row per timed command, nested rows indented, a failure
# passed on and shown.
(
  source "$root/scripts/lib/stage-times.sh"
  stage_times_begin "$scratch/times.txt"
  stage_timed "outer" bash -c 'source "$1"; stage_timed inner true' _ "$root/scripts/lib/stage-times.sh"
  if stage_timed "failing" bash -c 'exit 3'; then echo "a failing stage was taken as passed"; exit 1; fi
  stage_times_print 1 >"$scratch/times.out"
) || fail "the stage table could not be written"
grep -qE '^outer +[0-9]' "$scratch/times.out" || fail "no row for the outer stage: $(cat "$scratch/times.out")"
grep -qE '^  inner +[0-9]' "$scratch/times.out" || fail "the nested row is not indented: $(cat "$scratch/times.out")"
grep -qE '^failing .*FAILED \(3\)$' "$scratch/times.out" || fail "the failure is not shown: $(cat "$scratch/times.out")"
grep -q '^whole run' "$scratch/times.out" || fail "no total: $(cat "$scratch/times.out")"
# Before the set-up has installed time(1), a stage still runs and has a row.
(
  source "$root/scripts/lib/stage-times.sh"
  stage_times_begin "$scratch/untimed.txt"
  STAGE_TIMES_TIMER="$scratch/no-such-time" stage_timed "untimed" true
  stage_times_print 1 >"$scratch/untimed.out"
) || fail "a stage without time(1) failed"
grep -qE '^untimed +[0-9]+ +[0-9]+ +[0-9]+ +- *$' "$scratch/untimed.out" ||
  fail "the row without time(1) is not shown: $(cat "$scratch/untimed.out")"
# The sanitizer stage refuses a sanitizer it does not know, before it builds anything.
if (cd "$scratch" && ASAN_BUILD_DIR="$scratch/asan" TSAN_BUILD_DIR="$scratch/tsan" \
      bash "$root/scripts/lib/sanitizer-stage.sh" msan >/dev/null 2>&1); then
  fail "the sanitizer stage accepted an unknown sanitizer"
fi
[ ! -e "$scratch/asan" ] && [ ! -e "$scratch/tsan" ] || fail "the sanitizer stage made a build folder for an unknown sanitizer"

[ "$failures" -eq 0 ] && echo "scripts: all checks passed"
exit "$failures"
