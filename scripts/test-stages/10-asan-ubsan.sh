#!/usr/bin/env bash
# The library and its tests under AddressSanitizer + UndefinedBehaviorSanitizer.
exec bash "$(dirname "$0")/../lib/sanitizer-stage.sh" asan-ubsan
