#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build (x86_64-w64-mingw32)
# from Debian's own source packages, as static libraries, with the compilers of
# cmake/mingw-w64-x86_64.cmake: OpenSSL, POCO (Foundation, XML, JSON, Util,
# Net, Crypto, NetSSL), Boost (headers and the compiled libraries the project
# links), zlib, libpng and libjpeg-turbo (the image libraries JUCE includes).
#
# Usage: scripts/windows-deps.sh
#   Environment: WINDOWS_DEPS_JOBS (parallel jobs, default 2),
#                XDG_CACHE_HOME (the cache lives below it).
#   The last line on standard output is the install prefix, for
#   -DCMAKE_PREFIX_PATH=...; progress goes to standard error and each
#   package's build log to the cache's logs/<key>/ folder.
#
# The result is cached outside the source and build folders in
#   ${XDG_CACHE_HOME:-$HOME/.cache}/telvora-updater/windows-deps/<key>
# where <key> is a hash of the source package versions on offer, the
# toolchain file, the compilers' versions, the build options and this
# script with its helper files. A prefix is built in a temporary folder and
# renamed into place once complete, under a lock, so concurrent runs wait for
# each other and a reader never sees half a prefix.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
helpers="$root/scripts/windows-deps"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
cc="$host-gcc-posix"
cxx="$host-g++-posix"
jobs="${WINDOWS_DEPS_JOBS:-2}"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/telvora-updater/windows-deps"
packages=(zlib libpng1.6 libjpeg-turbo openssl poco boost1.74)

# Build options, part of the cache key.
cmake_common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release)
# OpenSSL reads no configuration file by itself, and the folders it names
# for its configuration, certificates, engines and modules are ones only an
# administrator can write on the user's machine (never the build machine's
# path, which on Windows names a folder under C:\ that any user may create).
openssl_options=(mingw64 no-shared no-tests no-autoload-config --libdir=lib)
openssl_folders=("OPENSSLDIR=C:/Program Files/Common Files/Telvora/SSL"
  "ENGINESDIR=C:/Program Files/Common Files/Telvora/SSL/engines-3"
  "MODULESDIR=C:/Program Files/Common Files/Telvora/SSL/ossl-modules")
boost_libraries=(log filesystem thread system program_options)
boost_options=(toolset=gcc-mingw target-os=windows threadapi=win32 variant=release
  link=static runtime-link=static threading=multi address-model=64 --layout=system)
png_options=(-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF)
jpeg_options=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF)
poco_options=(-DBUILD_SHARED_LIBS=OFF -DENABLE_TESTS=OFF -DPOCO_UNBUNDLED=OFF
  -DENABLE_FOUNDATION=ON -DENABLE_XML=ON -DENABLE_JSON=ON -DENABLE_UTIL=ON -DENABLE_NET=ON
  -DENABLE_CRYPTO=ON -DENABLE_NETSSL=ON -DENABLE_NETSSL_WIN=OFF -DENABLE_JWT=OFF
  -DENABLE_ENCODINGS=OFF -DENABLE_ENCODINGS_COMPILER=OFF -DENABLE_MONGODB=OFF -DENABLE_REDIS=OFF
  -DENABLE_PDF=OFF -DENABLE_SEVENZIP=OFF -DENABLE_ZIP=OFF -DENABLE_CPPPARSER=OFF
  -DENABLE_POCODOC=OFF -DENABLE_PAGECOMPILER=OFF -DENABLE_PAGECOMPILER_FILE2PAGE=OFF
  -DENABLE_ACTIVERECORD=OFF -DENABLE_ACTIVERECORD_COMPILER=OFF -DENABLE_DATA=OFF
  -DENABLE_DATA_SQLITE=OFF -DENABLE_DATA_MYSQL=OFF -DENABLE_DATA_POSTGRESQL=OFF
  -DENABLE_DATA_ODBC=OFF -DENABLE_APACHECONNECTOR=OFF
  -DOPENSSL_USE_STATIC_LIBS=ON -DCMAKE_MC_COMPILER="$(command -v "$host-windmc")")
# POCO's Foundation carries a copy of zlib 1.2.11 under zlib's own symbol
# names; these objects are taken out of its archive (see build_poco).
poco_zlib_objects=(adler32 compress crc32 deflate infback inffast inflate inftrees trees zutil)
# POCO includes <Winsock2.h> and <Iphlpapi.h>; mingw-w64's headers are
# lower-case and the file system is case-sensitive.
case_aliases=(Winsock2.h:winsock2.h Iphlpapi.h:iphlpapi.h)

say() { echo "windows-deps: $*" >&2; }
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# --- Debian source packages -------------------------------------------------

# Writes a deb-src entry for every deb entry of this release's suites (same
# URIs, suites, components and keyring). Prints "changed" when it wrote.
enable_deb_src() {
  local list=/etc/apt/sources.list.d/telvora-deb-src.sources codename wanted
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || { say "no VERSION_CODENAME in /etc/os-release"; exit 1; }
  wanted="$(python3 "$helpers/deb-src-entries.py" "$codename" "$list")"
  [ -n "$wanted" ] || { say "no deb entry for $codename to mirror"; exit 1; }
  if [ -f "$list" ] && [ "$(cat "$list")" = "$wanted" ]; then
    return
  fi
  say "enabling deb-src entries in $list"
  printf '%s\n' "$wanted" | $SUDO tee "$list.new" >/dev/null
  $SUDO mv "$list.new" "$list"
  echo changed
}

# The source versions apt offers for a package, newest first.
source_versions() {
  local versions=() v i j
  mapfile -t versions < <(apt-cache showsrc --only-source "$1" 2>/dev/null |
    awk '/^Version:/ {print $2}' | sort -u)
  for ((i = 1; i < ${#versions[@]}; i++)); do
    v="${versions[i]}"
    for ((j = i; j > 0; j--)); do
      dpkg --compare-versions "${versions[j-1]}" ge "$v" && break
      versions[j]="${versions[j-1]}"
    done
    versions[j]="$v"
  done
  printf '%s\n' "${versions[@]}"
}

apt_update() {
  say "apt-get update"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
}

changed="$(enable_deb_src)"
[ -z "$changed" ] || apt_update
for p in "${packages[@]}"; do
  if [ -z "$(source_versions "$p")" ]; then
    apt_update
    break
  fi
done
declare -A offered
for p in "${packages[@]}"; do
  offered[$p]="$(source_versions "$p")"
  [ -n "${offered[$p]}" ] || { say "apt offers no source package $p"; exit 1; }
done

# --- Cache key ----------------------------------------------------------------

key_material() {
  for p in "${packages[@]}"; do echo "source $p: ${offered[$p]//$'\n'/ }"; done
  echo "--- toolchain"; cat "$toolchain"
  for tool in "$cc" "$cxx" "$host-ar" "$host-windres" "$host-windmc"; do
    echo "--- $tool"; "$tool" --version 2>&1 | head -n 1
  done
  echo "--- options"
  declare -p cmake_common openssl_options openssl_folders boost_libraries boost_options png_options jpeg_options \
    poco_options poco_zlib_objects case_aliases | sed "s|$root|ROOT|g"
  echo "--- script"; cat "$0"
  for f in "$helpers"/*; do echo "--- $(basename "$f")"; cat "$f"; done
}
material="$(key_material)"
key="$(printf '%s\n' "$material" | sha256sum | cut -c1-16)"
prefix="$cache_root/$key"
marker="$prefix/.complete"

if [ -f "$marker" ]; then
  say "cached: $prefix"
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/$key.lock"
if ! flock -n 9; then
  say "waiting for another build of $key"
  flock 9
fi
if [ -f "$marker" ]; then
  say "built meanwhile: $prefix"
  echo "$prefix"
  exit 0
fi

# --- Build --------------------------------------------------------------------

work="$(mktemp -d "$cache_root/.build-$key.XXXXXX")"
logs="$cache_root/logs/$key"
rm -rf "$logs"
mkdir -p "$logs"
# Files are installed for $prefix but staged below $stage until complete.
stage="$work/stage"
dest="$stage$prefix"
# Anything that runs a test program under Wine does so in a prefix of its own.
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cleanup() {
  if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
printf '%s\n' "$material" >"$logs/key.txt"
start_all=$SECONDS

# Runs a build step with its output in the package's log.
step() {
  local name="$1"; shift
  if ! "$@" >>"$logs/$name.log" 2>&1; then
    say "$name failed; last lines of $logs/$name.log:"
    tail -n 30 "$logs/$name.log" >&2
    exit 1
  fi
}

# Fetches and unpacks one source package, the newest version that downloads
# (a mirror may list a version whose files it does not carry).
fetch() {
  local p="$1" v
  mkdir -p "$work/src/$p"
  for v in ${offered[$p]}; do
    if (cd "$work/src/$p" && apt-get source --only-source -qq "$p=$v") >>"$logs/fetch.log" 2>&1; then
      echo "$p $v" >>"$work/versions.txt"
      src="$(find "$work/src/$p" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
      return
    fi
    rm -rf "${work:?}/src/$p"/*
    say "$p $v could not be fetched, trying an older version"
  done
  say "no source version of $p could be fetched (see $logs/fetch.log)"
  exit 1
}

build_zlib() {
  step zlib cmake -S "$src" -B "$work/build/zlib" "${cmake_common[@]}" -DCMAKE_INSTALL_PREFIX="$prefix"
  step zlib cmake --build "$work/build/zlib" --target zlibstatic -j"$jobs"
  # Only the static library and headers, under the usual name (libz.a).
  mkdir -p "$dest/include" "$dest/lib"
  cp "$src/zlib.h" "$work/build/zlib/zconf.h" "$dest/include/"
  cp "$work/build/zlib/libzlibstatic.a" "$dest/lib/libz.a"
}

build_libpng() {
  step libpng cmake -S "$src" -B "$work/build/libpng" "${cmake_common[@]}" "${png_options[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DZLIB_INCLUDE_DIR="$dest/include" -DZLIB_LIBRARY="$dest/lib/libz.a"
  step libpng cmake --build "$work/build/libpng" -j"$jobs"
  DESTDIR="$stage" step libpng cmake --install "$work/build/libpng"
}

build_libjpeg() {
  # The Windows jconfig.h declares "boolean" only when <rpcndr.h> has not
  # been read; see the patch for why C++ needs it declared every time.
  step libjpeg-turbo patch -d "$src" -p1 -i "$helpers/libjpeg-turbo-boolean.patch"
  step libjpeg-turbo cmake -S "$src" -B "$work/build/libjpeg" "${cmake_common[@]}" "${jpeg_options[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix"
  step libjpeg-turbo cmake --build "$work/build/libjpeg" -j"$jobs"
  DESTDIR="$stage" step libjpeg-turbo cmake --install "$work/build/libjpeg"
  # JUCE's loader reads the library's internal definitions too.
  cp "$src/jpegint.h" "$src/jerror.h" "$dest/include/"
}

build_openssl() {
  (cd "$src" && step openssl ./Configure "${openssl_options[@]}" --prefix="$prefix" \
    CC="$cc" CXX="$cxx" AR="$host-ar" RANLIB="$host-ranlib" RC="$host-windres")
  step openssl make -C "$src" -j"$jobs" "${openssl_folders[@]}" build_libs
  step openssl make -C "$src" "${openssl_folders[@]}" install_dev DESTDIR="$stage"
  # The folders compiled in are the ones asked for, and no build path is.
  local lib
  for lib in libcrypto.a libssl.a; do
    strings "$dest/lib/$lib" >"$work/$lib.strings"
    if grep -F -e "$cache_root" -e "$work" "$work/$lib.strings" >"$logs/openssl-paths.txt"; then
      say "openssl: $lib names a build path: $(head -n 3 "$logs/openssl-paths.txt" | tr '\n' ' ')"
      exit 1
    fi
  done
  if ! grep -q -F "C:/Program Files/Common Files/Telvora/SSL" "$work/libcrypto.a.strings"; then
    say "openssl: libcrypto.a does not name its configured folders"
    exit 1
  fi
}

build_boost() {
  # Debian's source lacks the b2 engine's generated grammar.
  (cd "$src/tools/build/src/engine" && step boost bison -y -d -o jamgram.cpp jamgram.y)
  (cd "$src" && step boost ./bootstrap.sh --with-toolset=gcc)
  cat >"$work/user-config.jam" <<EOF
using gcc : mingw : $cxx : <archiver>$host-ar <ranlib>$host-ranlib <rc>$host-windres ;
EOF
  local with=()
  for l in "${boost_libraries[@]}"; do with+=("--with-$l"); done
  (cd "$src" && step boost ./b2 --user-config="$work/user-config.jam" "${boost_options[@]}" \
    "${with[@]}" -j"$jobs" -d1 --build-dir="$work/build/boost" --prefix="$dest" install)
}

build_poco() {
  step poco patch -d "$src" -p1 -i "$helpers/poco-icmp-timestamp-request.patch"
  step poco cmake -S "$src" -B "$work/build/poco" "${cmake_common[@]}" "${poco_options[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$dest" -DOPENSSL_ROOT_DIR="$dest" \
    -DCMAKE_CXX_FLAGS="-I$dest/include"
  step poco cmake --build "$work/build/poco" -j"$jobs"
  DESTDIR="$stage" step poco cmake --install "$work/build/poco"
  # One zlib for every user (POCO, JUCE, libpng): the one built above from
  # Debian's patched source. Linked together, the two copies would clash or
  # silently mix. POCO's deflating and inflating streams then resolve
  # against libz.a, which a program using them links as well.
  local archive="$dest/lib/libPocoFoundation.a" members=() o
  for o in "${poco_zlib_objects[@]}"; do members+=("$o.c.obj"); done
  step poco "$host-ar" dv "$archive" "${members[@]}"
  if "$host-nm" --defined-only "$archive" | grep -Eq ' T (deflate|inflate|crc32)$'; then
    say "zlib objects are still in $archive"
    exit 1
  fi
}

# Forwarding headers under the names POCO spells, installed with the
# libraries so that programs including POCO's headers find them too.
install_case_aliases() {
  local pair
  mkdir -p "$dest/include"
  for pair in "${case_aliases[@]}"; do
    printf '/* %s under the name POCO includes. */\n#include <%s>\n' \
      "${pair#*:}" "${pair#*:}" >"$dest/include/${pair%%:*}"
  done
}

install_case_aliases
for p in "${packages[@]}"; do
  t=$SECONDS
  say "fetching $p"
  fetch "$p"
  say "building $p ($(basename "$src"))"
  case "$p" in
    zlib) build_zlib ;;
    libpng1.6) build_libpng ;;
    libjpeg-turbo) build_libjpeg ;;
    openssl) build_openssl ;;
    boost1.74) build_boost ;;
    poco) build_poco ;;
  esac
  say "$p done in $((SECONDS - t)) s"
  rm -rf "${work:?}/src/$p" "${work:?}/build"
done

# Installed files name the prefix they will have, not the staging folder.
grep -rlI --null -F "$stage" "$dest" | xargs -0 -r sed -i "s|$stage||g"
if grep -rqI -F "$work" "$dest"; then
  say "staging paths left in: $(grep -rlI -F "$work" "$dest" | head -n 5 | tr '\n' ' ')"
  exit 1
fi

cp "$work/versions.txt" "$dest/versions.txt"
printf '%s\n' "$material" >"$dest/key.txt"
date -u +%FT%TZ >"$dest/.complete"
# A prefix without its marker is a leftover of this script: set it aside.
if [ -e "$prefix" ]; then mv "$prefix" "$work/stale"; fi
mv "$dest" "$prefix"
say "built $prefix in $((SECONDS - start_all)) s"
echo "$prefix"
