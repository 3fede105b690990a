# Shared by the Windows scripts (sourced, not run): a throw-away Wine prefix of
# our own. Only that prefix's server is ever stopped (WINEPREFIX is set first).
#
#   wine_use_prefix DIR   exports WINEPREFIX=DIR and quiet settings: no debug
#       output, no offer to install Mono or Gecko, no display (a caller that
#       needs one sets DISPLAY afterwards)
#   wine_boot             creates the prefix, then starts its server for good
#       (until wine_stop) with the prefix's own programs already running
#   wine_stop             stops the prefix's server

wine_use_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY
}

# Without a lasting server, the first program of each server session starts the
# prefix's own programs (services, devices, desktop), and they inherit its
# output: whoever waits for the end of that output (ctest, a pipe) waits until
# the server next shuts down, which can be minutes while other programs run.
# Servers that come and go between programs also slow every start. So one
# server stays up, and a first program with no output of ours starts the rest.
wine_boot() {
  wineboot -i >/dev/null 2>&1
  wineserver -w
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
  # A direct connection without automatic proxy detection, which a fresh prefix
  # has on: no test program then looks for a proxy on the network ("wpad").
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
    /v DefaultConnectionSettings /t REG_BINARY /f \
    /d 4600000001000000010000000000000000000000000000000000000000000000000000000000000000000000 \
    </dev/null >/dev/null 2>&1
}

wine_stop() { wineserver -k >/dev/null 2>&1 || true; }
