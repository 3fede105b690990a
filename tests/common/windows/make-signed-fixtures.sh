#!/usr/bin/env bash
# Makes the Authenticode fixtures of AuthenticodeWinTest from one unsigned
# program, with a throw-away test root made here (no key leaves OUT_DIR):
#   root.der        the test root, which the test adds to the machine's ROOT store
#   signed.exe      signed by "Telvora Test Publisher" (issued by the root)
#   other.exe       signed by "Somebody Else" (issued by the same root)
#   untrusted.exe   signed by a self-signed "Telvora Test Publisher"
#   tampered.exe    signed.exe with one byte of its code changed afterwards
#   unsigned.exe    the program as built
#   thumbprint.txt  the SHA-1 thumbprint of signed.exe's certificate
# Usage: make-signed-fixtures.sh PROGRAM OUT_DIR
set -euo pipefail
program="$1"
out="$2"
mkdir -p "$out"
keys="$(mktemp -d)"
trap 'rm -rf "$keys"' EXIT

cat >"$keys/ext.cnf" <<'CNF'
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
quiet() { "$@" >/dev/null 2>&1 || { echo "make-signed-fixtures: $* failed" >&2; "$@"; exit 1; }; }

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/root.key" -out "$keys/root.pem" -days 3650 \
  -subj "/CN=Telvora Test Root/O=Telvora" -extensions root -config <(cat /etc/ssl/openssl.cnf "$keys/ext.cnf")
issue() { # NAME SUBJECT
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$keys/$1.key" -out "$keys/$1.csr" -subj "$2"
  quiet openssl x509 -req -in "$keys/$1.csr" -CA "$keys/root.pem" -CAkey "$keys/root.key" -CAcreateserial \
    -days 3650 -extfile "$keys/ext.cnf" -extensions signer -out "$keys/$1.pem"
}
issue publisher "/CN=Telvora Test Publisher/O=Telvora/C=DE"
issue other "/CN=Somebody Else/O=Elsewhere/C=DE"
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/self.key" -out "$keys/self.pem" -days 3650 \
  -subj "/CN=Telvora Test Publisher/O=Telvora/C=DE" -extensions signer \
  -config <(cat /etc/ssl/openssl.cnf "$keys/ext.cnf" | sed 's/^authorityKeyIdentifier.*//')

sign() { # CERT IN OUT
  rm -f "$3"
  quiet osslsigncode sign -certs "$keys/$1.pem" -key "$keys/$1.key" -h sha256 -n "Telvora test program" \
    -in "$2" -out "$3"
}
cp "$program" "$out/unsigned.exe"
sign publisher "$program" "$out/signed.exe"
sign other "$program" "$out/other.exe"
sign self "$program" "$out/untrusted.exe"
cp "$out/signed.exe" "$out/tampered.exe"
# One byte of the first section's contents (past the headers, which Windows
# keeps in the first 0x400 bytes of these programs).
printf '\x5a' | dd of="$out/tampered.exe" bs=1 seek=$((0x600)) conv=notrunc status=none
openssl x509 -in "$keys/root.pem" -outform DER -out "$out/root.der"
openssl x509 -in "$keys/publisher.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' >"$out/thumbprint.txt"
