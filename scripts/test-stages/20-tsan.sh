#!/usr/bin/env bash
# The library and its tests under ThreadSanitizer.
exec bash "$(dirname "$0")/../lib/sanitizer-stage.sh" tsan
