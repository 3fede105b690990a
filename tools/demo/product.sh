#!/bin/sh
# The demo product: says which version it is and how it was started.
target="${TELVORA_DEMO_HOME:-$HOME}/demo-product"
version="$(cat "$target/version" 2>/dev/null || echo 'not installed')"
message="Demo product $version started again with arguments: $*"
echo "$message" >> "$target/started.log"
echo "$message"
