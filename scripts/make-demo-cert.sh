#!/bin/sh
# Makes a demo EET taxpayer certificate (PKCS#12 with private key) issued by a demo CA.
# usage: make-demo-cert.sh DIR [DIC] [PASSWORD] [v3|v4]
#   DIR       folder for the files (created when missing)
#   DIC       taxpayer's DIČ (v3) or EIČ (v4) carried as the certificate's common name
#             (default CZ1212121218)
#   PASSWORD  password of the PKCS#12 file (default "eet")
#   v3|v4     shape of the certificate (default v3):
#             v3  subject DC=CZ, CN=<DIČ>, description=...; 3 years; file DIR/demo-DIC.p12
#             v4  subject like the EET 2.0 certificates (description=..., CN=<EIČ>, C=CZ), 366 days,
#                 legacy PKCS#12 encryption as the issued files have; file DIR/demo-eet2-EIC.p12
# Writes DIR/demo-ca.crt, DIR/demo-ca.key and the PKCS#12 file, and prints the file's path last.
# Existing files are kept, so running it again changes nothing.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 DIR [DIC] [PASSWORD]" >&2
    exit 2
fi
dir=$1
dic=${2:-CZ1212121218}
password=${3:-eet}
shape=${4:-v3}
case $shape in
    v3 | v4) ;;
    *) echo "$0: shape must be v3 or v4: $shape" >&2; exit 2 ;;
esac

case $dic in
    CZ[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9] | CZ[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9] | \
    CZ[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]) ;;
    *) echo "$0: DIČ must be CZ followed by 8 to 10 digits: $dic" >&2; exit 2 ;;
esac

mkdir -p "$dir"
if [ "$shape" = v4 ]; then
    p12=$dir/demo-eet2-$dic.p12
else
    p12=$dir/demo-$dic.p12
fi
if [ -f "$p12" ]; then
    echo "$p12"
    exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ ! -f "$dir/demo-ca.crt" ] || [ ! -f "$dir/demo-ca.key" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
        -subj "/DC=CZ/O=Vornix demo/CN=EET CA Demo" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$tmp/ca.key" -out "$tmp/ca.crt" 2>/dev/null
    mv "$tmp/ca.key" "$dir/demo-ca.key"
    mv "$tmp/ca.crt" "$dir/demo-ca.crt"
    chmod 600 "$dir/demo-ca.key"
fi

if [ "$shape" = v4 ]; then
    # As the EET 2.0 authority issues them: description, CN=<EIČ>, C=CZ; one year and a day;
    # signing only.
    subject="/description=fyzicka osoba/CN=$dic/C=CZ"
    days=366
    cat > "$tmp/ext.cnf" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,nonRepudiation
EXT
else
    # As the interface 3 authority issued them: DC=CZ, CN=<DIČ>, description=<kind of taxpayer>.
    subject="/DC=CZ/CN=$dic/description=fyzicka osoba"
    days=1095
    cat > "$tmp/ext.cnf" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,nonRepudiation
extendedKeyUsage=clientAuth
EXT
fi
openssl req -new -newkey rsa:2048 -nodes -sha256 -subj "$subject" \
    -keyout "$tmp/taxpayer.key" -out "$tmp/taxpayer.csr" 2>/dev/null
openssl x509 -req -in "$tmp/taxpayer.csr" -CA "$dir/demo-ca.crt" -CAkey "$dir/demo-ca.key" \
    -CAcreateserial -CAserial "$tmp/ca.srl" -days "$days" -sha256 -extfile "$tmp/ext.cnf" \
    -out "$tmp/taxpayer.crt" 2>/dev/null
# The EET 2.0 files use the old PKCS#12 encryption (RC2-40, 3DES); made the same way when this
# openssl has its legacy provider, so the demo exercises that path too.
if [ "$shape" = v4 ] && openssl pkcs12 -export -legacy -inkey "$tmp/taxpayer.key" -in "$tmp/taxpayer.crt" \
        -certfile "$dir/demo-ca.crt" -name "$dic" -passout "pass:$password" -out "$tmp/demo.p12" 2>/dev/null; then
    :
else
    openssl pkcs12 -export -inkey "$tmp/taxpayer.key" -in "$tmp/taxpayer.crt" -certfile "$dir/demo-ca.crt" \
        -name "$dic" -passout "pass:$password" -out "$tmp/demo.p12"
fi
mv "$tmp/demo.p12" "$p12"
echo "$p12"
