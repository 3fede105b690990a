#!/usr/bin/env bash
# Builds the whole tree for Windows (scripts/windows-app-build.sh: the Windows
# libraries from the cache or from Debian's sources, then the library, the
# programs and the test programs) into build-windows-app, or
# WINDOWS_APP_BUILD_DIR, for 40-windows-app.sh to test. It comes first in the
# Windows lane: it is the longest piece of work there, and needs nothing of
# the main build.
# lane: windows
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${TELVORA_WINDOWS_APP_STAGE:-1}" != 1 ]; then
  echo "25-windows-app-build: skipped (TELVORA_WINDOWS_APP_STAGE=0)"
  exit 0
fi
bash scripts/windows-app-build.sh "${WINDOWS_APP_BUILD_DIR:-build-windows-app}"
