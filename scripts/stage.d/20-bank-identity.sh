#!/usr/bin/env bash
# Makes the demo bank identity with the openssl command:
#   20-bank-identity.sh <source root> <stage dir> <build dir>
# The client's share (trust anchor, envelope keys, configuration password)
# goes to <stage>/SysData; the private keys, the TLS server certificate and
# banksim's copy of the demo data go to <build>/banksim. Whatever already
# exists and still fits is kept, so a second run does next to nothing.
set -euo pipefail
src="$1"
stage="$2"
build="$3"

command -v openssl >/dev/null || { echo "20-bank-identity: the openssl command is missing" >&2; exit 1; }
[ -d "$src/banksim/demo-data" ] || { echo "20-bank-identity: $src/banksim/demo-data is missing" >&2; exit 1; }

identity="$build/banksim/identity"
sysdata="$stage/SysData"
mkdir -p "$identity" "$sysdata"
umask 077

days=3650
subject_org="/C=CN/O=QnBank Demo"

ca_key="$identity/ca.key"
ca_crt="$identity/ca.pem"
tls_key="$identity/tls.key"
tls_crt="$identity/tls.crt"
sm2_key="$identity/sm2.key"
sm2_pub="$identity/sm2.pub"
rsa_key="$identity/rsa.key"
rsa_crt="$identity/rsa.crt"

quiet() { "$@" >/dev/null 2>&1; }

# Issues a certificate for a key from the demo CA: issue <key> <cert> <subject> <extensions>
issue() {
  local key="$1" crt="$2" subject="$3" extensions="$4"
  local csr ext
  csr="$(mktemp "$identity/req.XXXXXX")"
  ext="$(mktemp "$identity/ext.XXXXXX")"
  printf '%s\n' "$extensions" > "$ext"
  openssl req -new -key "$key" -subj "$subject" -out "$csr" 2>/dev/null
  openssl x509 -req -in "$csr" -CA "$ca_crt" -CAkey "$ca_key" -set_serial "0x$(openssl rand -hex 16)" \
    -days "$days" -sha256 -extfile "$ext" -out "$crt.tmp" 2>/dev/null
  mv "$crt.tmp" "$crt"
  rm -f "$csr" "$ext"
}

# A certificate that no longer chains to the CA (the CA was remade) is issued again.
issued_by_ca() { [ -s "$1" ] && quiet openssl verify -CAfile "$ca_crt" "$1"; }

# The CA: ECDSA P-256, signing the TLS server certificate, the RSA envelope
# certificate and the SM2 cloud certificates that banksim issues.
if [ ! -s "$ca_key" ] || [ ! -s "$ca_crt" ]; then
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$ca_key" 2>/dev/null
  openssl req -x509 -new -key "$ca_key" -subj "$subject_org/CN=QnBank Demo CA" -days "$days" -sha256 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" -out "$ca_crt" 2>/dev/null
fi

# A key made anew invalidates the certificate of the old one.
new_key() {
  local key="$1" crt="$2"
  shift 2
  [ -s "$key" ] && return 0
  openssl genpkey "$@" -out "$key" 2>/dev/null
  rm -f "$crt"
}

# TLS server key: P-256, so stock OpenSSL and libcurl speak it.
new_key "$tls_key" "$tls_crt" -algorithm EC -pkeyopt ec_paramgen_curve:P-256
if ! issued_by_ca "$tls_crt"; then
  issue "$tls_key" "$tls_crt" "$subject_org/CN=localhost" \
"basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost"
fi

# Envelope keys: SM2 for crypto mode 0, RSA for mode 1.
new_key "$sm2_key" "$sm2_pub" -algorithm SM2
[ -s "$sm2_pub" ] || openssl pkey -in "$sm2_key" -pubout -out "$sm2_pub" 2>/dev/null
new_key "$rsa_key" "$rsa_crt" -algorithm RSA -pkeyopt rsa_keygen_bits:2048
if ! issued_by_ca "$rsa_crt"; then
  issue "$rsa_key" "$rsa_crt" "$subject_org/CN=QnBank Demo Password Envelope" \
"basicConstraints=critical,CA:FALSE
keyUsage=critical,keyEncipherment"
fi

# The client's share, public material only.
install_public() {
  cmp -s "$1" "$2" 2>/dev/null && return 0
  cp "$1" "$2.tmp" && chmod 0644 "$2.tmp" && mv "$2.tmp" "$2"
}
install_public "$ca_crt" "$sysdata/BankCA.pem"
install_public "$sm2_pub" "$sysdata/BankSM2.pub"
install_public "$rsa_crt" "$sysdata/BankRSA.crt"

# The configuration password: 20 printable characters, made once and kept,
# since the staged configuration files are encrypted with it.
qnkey="$sysdata/qn.key"
if [ ! -s "$qnkey" ]; then
  password=""
  while [ "${#password}" -lt 20 ]; do
    password+="$(openssl rand -base64 48 | tr -dc 'A-Za-z0-9')"
  done
  printf '%s' "${password:0:20}" > "$qnkey.tmp"
  chmod 0600 "$qnkey.tmp"
  mv "$qnkey.tmp" "$qnkey"
fi
chmod 0600 "$qnkey"

# banksim's copy of the demo data: files copied when new or changed, files the
# demo data no longer has removed. A parameter file is copied only when
# missing, since the configuration step replaces it with the installation's own.
demo="$src/banksim/demo-data"
data="$build/banksim/data"
mkdir -p "$data"
(cd "$demo" && find . -type f) | while IFS= read -r file; do
  case "$file" in ./params/*) [ -e "$data/$file" ] && continue ;; esac
  if ! cmp -s "$demo/$file" "$data/$file"; then
    mkdir -p "$(dirname "$data/$file")"
    cp "$demo/$file" "$data/$file"
  fi
done
(cd "$data" && find . -type f) | while IFS= read -r file; do
  [ -e "$demo/$file" ] || rm -f "$data/$file"
done
