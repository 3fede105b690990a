#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run its demo.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libboost-log-dev libboost-filesystem-dev libboost-thread-dev libboost-program-options-dev
  libpoco-dev libssl-dev openssl
  juce-modules-source libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
  libxcomposite-dev libfreetype-dev libfontconfig1-dev
  googletest libgtest-dev libgmock-dev
  nginx-light xvfb xdotool imagemagick x11-utils fonts-dejavu-core
  clang libclang-rt-14-dev
  python3 curl wget time tinyproxy
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev wine wine64
  bison dpkg-dev make patch perl xz-utils
  nsis wixl msitools osslsigncode
  lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# Any nginx or tinyproxy service the distribution starts is left alone: tests and
# the demo run their own servers on free loopback ports.
