#!/usr/bin/env bash
# A build either trusts release keys or is asked for unsigned: configuring
# without keys fails and names both ways out; keys win over
# UPDATER_ALLOW_UNSIGNED.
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

# keys | UPDATER_ALLOW_UNSIGNED | the result, or "error"
cases=(
  "|OFF|error"
  " ; |OFF|error"
  "|ON|TRUE"
  "$key|OFF|FALSE"
  "$key;$key|ON|FALSE"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r keys allow expected <<<"$entry"
  if said="$(cmake -DUPDATER_RELEASE_KEYS="$keys" -DUPDATER_ALLOW_UNSIGNED="$allow" -P "$scratch/check.cmake" 2>&1)"; then
    got="$(sed -n 's/^-- result: //p' <<<"$said")"
  else
    got=error
    for name in UPDATER_RELEASE_KEYS UPDATER_ALLOW_UNSIGNED=ON; do
      grep -q -- "-D$name" <<<"$said" || fail "keys '$keys', allow $allow: the message does not name -D$name: $said"
    done
  fi
  [ "$got" = "$expected" ] || fail "keys '$keys', allow $allow: $got instead of $expected: $said"
done

# The project itself refuses to be configured without either, before it looks
# for any library.
if said="$(cmake -S "$root" -B "$scratch/build" -DUPDATER_BUILD_GUI=OFF -DUPDATER_BUILD_TESTS=OFF 2>&1)"; then
  fail "the project was configured without release keys"
fi
grep -q -- "-DUPDATER_ALLOW_UNSIGNED=ON" <<<"$said" || fail "configuring without keys does not name UPDATER_ALLOW_UNSIGNED: $said"

[ "$failures" -eq 0 ] && echo "release keys: all checks passed"
exit "$failures"
