# Sourced by the test scripts. fresh_build_dir DIR empties DIR for a build from
# scratch, but only when DIR is one of ours: missing, empty, or holding the
# marker that this function leaves in every folder it prepares, or a CMake cache
# whose source folder is inside this checkout. The folder may
# come from the environment, so anything else (a home folder, a source tree, a
# build of another project) is refused rather than deleted.
fresh_build_dir() {
  local dir="$1"
  local marker=".telvora-build-folder"
  if [ -z "$dir" ] || [ "$dir" = "/" ]; then
    echo "refusing to use '$dir' as a build folder" >&2
    return 1
  fi
  if [ -L "$dir" ]; then
    echo "refusing to empty $dir: it is a symbolic link" >&2
    return 1
  fi
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ] && [ ! -f "$dir/$marker" ] &&
     ! grep -qs "^CMAKE_HOME_DIRECTORY:INTERNAL=$root\(/\|$\)" "$dir/CMakeCache.txt"; then
    echo "refusing to empty $dir: it is not a build folder of this project (no $marker)" >&2
    return 1
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  : > "$dir/$marker"
}
