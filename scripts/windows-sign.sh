#!/usr/bin/env bash
# Signs Windows programs and packages (.exe, .msi) with Authenticode through
# osslsigncode, in place, with the maker's certificate and key:
#   TELVORA_SIGN_CERT   the certificate chain, PEM (signer first) or DER
#   TELVORA_SIGN_KEY    its private key, PEM or DER
#   TELVORA_SIGN_KEY_PASSWORD_FILE   optional: a file holding the key's password
#   TELVORA_SIGN_TIMESTAMP_URL       optional: an RFC 3161 time-stamping server,
#                       so that the signature outlives the certificate
# The key stays where the maker keeps it: nothing is copied into the tree or
# the build folder. Each file is signed into a temporary file beside it, which
# then replaces it.
#
# Usage: scripts/windows-sign.sh FILE...
set -euo pipefail
: "${TELVORA_SIGN_CERT:?windows-sign: TELVORA_SIGN_CERT names no certificate}"
: "${TELVORA_SIGN_KEY:?windows-sign: TELVORA_SIGN_KEY names no key}"
options=(-certs "$TELVORA_SIGN_CERT" -key "$TELVORA_SIGN_KEY" -h sha256 -n "Telvora Updater")
[ -z "${TELVORA_SIGN_KEY_PASSWORD_FILE:-}" ] || options+=(-readpass "$TELVORA_SIGN_KEY_PASSWORD_FILE")
[ -z "${TELVORA_SIGN_TIMESTAMP_URL:-}" ] || options+=(-ts "$TELVORA_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  signed="$(mktemp "$(dirname "$file")/.signing.XXXXXX")"
  rm -f "$signed" # osslsigncode writes a file of its own
  if ! osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null; then
    rm -f "$signed"
    echo "windows-sign: signing $file failed" >&2
    exit 1
  fi
  mv -f "$signed" "$file"
  echo "windows-sign: signed $file"
done
