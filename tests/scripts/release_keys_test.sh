#!/usr/bin/env bash
# A build either trusts release keys (or root keys) or is asked for unsigned:
# configuring without keys fails and names both ways out; keys win over
# UPDATER_ALLOW_UNSIGNED. The root threshold must be from 1 to the number of
# root keys.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

key="AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="
cat > "$scratch/check.cmake" <<CMAKE
include("$root/cmake/ReleaseKeys.cmake")
updater_release_keys_check(unsigned_build)
message(STATUS "result: \${unsigned_build}")
CMAKE

# release keys | root keys | UPDATER_ALLOW_UNSIGNED | the result, or "error"
cases=(
  "||OFF|error"
  " ; ||OFF|error"
  "||ON|TRUE"
  "$key||OFF|FALSE"
  "$key;$key||ON|FALSE"
  "|$key|OFF|FALSE"
  "| ; |ON|TRUE"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r keys roots allow expected <<<"$entry"
  if said="$(cmake -DUPDATER_RELEASE_KEYS="$keys" -DUPDATER_ROOT_KEYS="$roots" -DUPDATER_ALLOW_UNSIGNED="$allow" \
               -P "$scratch/check.cmake" 2>&1)"; then
    got="$(sed -n 's/^-- result: //p' <<<"$said")"
  else
    got=error
    for name in UPDATER_RELEASE_KEYS UPDATER_ALLOW_UNSIGNED=ON; do
      grep -q -- "-D$name" <<<"$said" || fail "keys '$keys', allow $allow: the message does not name -D$name: $said"
    done
  fi
  [ "$got" = "$expected" ] || fail "keys '$keys', roots '$roots', allow $allow: $got instead of $expected: $said"
done

# The generated root key table: the threshold is checked against the keys given.
cat > "$scratch/roots.cmake" <<CMAKE
set(CMAKE_SOURCE_DIR "$root")
include("$root/cmake/ReleaseKeys.cmake")
updater_root_keys_header("$scratch/generated")
CMAKE
other="AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE="
# root keys | UPDATER_ROOT_THRESHOLD | the generated threshold, or "error"
threshold_cases=(
  "$key||1"
  "$key;$other|2|2"
  "$key;$other|3|error"
  "$key|0|error"
  "$key|one|error"
  "not a key|1|error"
  "|1|1"
  "$key;$key|1|error"
  "$key;$other;$key|2|error"
)
for entry in "${threshold_cases[@]}"; do
  IFS='|' read -r roots threshold expected <<<"$entry"
  rm -rf "$scratch/generated"
  if said="$(cmake -DUPDATER_ROOT_KEYS="$roots" -DUPDATER_ROOT_THRESHOLD="$threshold" -P "$scratch/roots.cmake" 2>&1)"; then
    got="$(grep -v '^//' "$scratch/generated/BuiltInRootThreshold.inc" | tr -d '[:space:]')"
    count="$(grep -c '^    "' "$scratch/generated/BuiltInRootKeys.inc" || true)"
    want="$(tr ';' '\n' <<<"$roots" | grep -c . || true)"
    [ "$count" = "$want" ] || fail "roots '$roots': $count keys generated instead of $want"
  else
    got=error
    grep -q "UPDATER_ROOT_" <<<"$said" || fail "roots '$roots', threshold '$threshold': the message names no setting: $said"
  fi
  [ "$got" = "$expected" ] || fail "roots '$roots', threshold '$threshold': $got instead of $expected: $said"
done

# The project itself refuses to be configured without either, before it looks
# for any library.
if said="$(cmake -S "$root" -B "$scratch/build" -DUPDATER_BUILD_GUI=OFF -DUPDATER_BUILD_TESTS=OFF 2>&1)"; then
  fail "the project was configured without release keys"
fi
grep -q -- "-DUPDATER_ALLOW_UNSIGNED=ON" <<<"$said" || fail "configuring without keys does not name UPDATER_ALLOW_UNSIGNED: $said"

# Several root keys and a threshold above 1 configure and build for real (the
# project, then its key table); a key given twice is refused, by its position,
# for either list.
fresh_key() {
  openssl genpkey -algorithm ed25519 2>/dev/null | openssl pkey -pubout -outform DER | tail -c 32 | base64
}
first="$(fresh_key)"
second="$(fresh_key)"
configure() {
  cmake -S "$root" -B "$scratch/$1" -DUPDATER_BUILD_GUI=OFF -DUPDATER_BUILD_TESTS=OFF "${@:2}" 2>&1
}
if said="$(configure multi -DUPDATER_ROOT_KEYS="$first;$second" -DUPDATER_ROOT_THRESHOLD=2)" &&
   said="$(cmake --build "$scratch/multi" --target updater_release_keys 2>&1)"; then
  generated="$scratch/multi/generated/updater_release_keys/settings"
  for k in "$first" "$second"; do
    grep -qF "\"$k\"" "$generated/BuiltInRootKeys.inc" || fail "root key $k is not in the built key table"
  done
  [ "$(grep -v '^//' "$generated/BuiltInRootThreshold.inc" | tr -d '[:space:]')" = 2 ] ||
    fail "the built threshold is not 2"
else
  fail "two root keys with threshold 2 do not configure and build: $said"
fi
# setting | keys | what the message must say
duplicate_cases=(
  "UPDATER_ROOT_KEYS|$first;$first;$second|UPDATER_ROOT_KEYS: key 2 is key 1 again"
  "UPDATER_RELEASE_KEYS|$second;$first;$first|UPDATER_RELEASE_KEYS: key 3 is key 2 again"
)
for entry in "${duplicate_cases[@]}"; do
  IFS='|' read -r setting keys message <<<"$entry"
  rm -rf "$scratch/duplicate"
  if said="$(configure duplicate -D"$setting"="$keys")"; then
    fail "$setting with a key given twice was configured"
  fi
  grep -qF "$message" <<<"$said" || fail "$setting with a key given twice: not '$message': $said"
done

[ "$failures" -eq 0 ] && echo "release keys: all checks passed"
exit "$failures"
