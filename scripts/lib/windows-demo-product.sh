# Shared by the Windows demo and the Windows stage (sourced, not run): the demo
# product's NSIS installers, made from the tree.
#
#   demo_nsis_installer BUILD VERSION OUT   packs BUILD/windows/demo/VERSION/product.exe
#       (a cross build's) with windows/demo/demo-product.nsi into the installer OUT
#       (warnings are errors)

demo_nsis_installer() {
  local build="$1" version="$2" out="$3"
  local top
  top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  command -v makensis >/dev/null || { echo "demo: makensis (Debian package nsis) is missing" >&2; return 1; }
  makensis -V2 -WX -DVERSION="$version" -DPRODUCT_EXE="$build/windows/demo/$version/product.exe" \
    -DOUTFILE="$out" "$top/windows/demo/demo-product.nsi" >/dev/null
}
