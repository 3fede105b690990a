#!/bin/sh
# The demo product's installer: "installs" the release by writing the demo
# product's version file. Runs silently when given /SILENT.
set -e
target="${TELVORA_DEMO_HOME:-$HOME}/demo-product"
mkdir -p "$target"
echo "@VERSION@" > "$target/version"
echo "$(date '+%H:%M:%S') installer ran with: $*" >> "$target/install.log"
exit 0
