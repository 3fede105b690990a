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
# Release, with warnings as errors (the "ci" preset).
cmake --preset ci -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest -j"$(nproc)" --output-on-failure --timeout 600)
# Stages that only need the main build's results (the packages) use it.
export MAIN_BUILD_DIR="$build"
for stage in scripts/test-stages/*.sh; do
  [ -e "$stage" ] || continue
  echo "== test stage: $stage"
  bash "$stage"
done
