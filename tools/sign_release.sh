#!/usr/bin/env bash
# Signs a release of the game: writes release.json for an update archive,
# with its size, SHA-256 and the maker's Ed25519 signature over
# "orvane-release\n<version>\n<size>\n<sha256>\n".
#
#   tools/sign_release.sh --new-key KEY.pem
#       makes a signing key (keep it secret, never in the repository) and
#       prints its public half: the value of the setting update_key.
#   tools/sign_release.sh ARCHIVE VERSION KEY.pem [UPDATE_URL] [NOTES] > release.json
#       UPDATE_URL defaults to the archive's file name (beside release.json).
set -euo pipefail
command -v openssl >/dev/null || { echo "sign_release: openssl is needed" >&2; exit 1; }

public_hex() { openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'; }
quote() { python3 -c 'import json,sys; print(json.dumps(sys.argv[1]), end="")' "$1"; }

if [ "${1:-}" = "--new-key" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 --new-key KEY.pem" >&2; exit 2; }
  [ ! -e "$2" ] || { echo "sign_release: $2 exists" >&2; exit 1; }
  (umask 077; openssl genpkey -algorithm ed25519 -out "$2")
  public_hex "$2"; echo
  exit 0
fi
[ $# -ge 3 ] || { echo "usage: $0 ARCHIVE VERSION KEY.pem [UPDATE_URL] [NOTES]" >&2; exit 2; }
archive=$1 version=$2 key=$3
url=${4:-$(basename "$archive")}
notes=${5:-}
size=$(stat -c %s "$archive")
sha=$(sha256sum "$archive" | cut -d' ' -f1)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'orvane-release\n%s\n%s\n%s\n' "$version" "$size" "$sha" >"$scratch/signed"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$scratch/signed" -out "$scratch/sig"
signature=$(od -An -v -tx1 "$scratch/sig" | tr -d ' \n')
printf '{"version": %s, "file": %s, "sha256": "%s", "size": %s, "update_url": %s, "notes": %s, "signature": "%s"}\n' \
  "$(quote "$version")" "$(quote "$(basename "$archive")")" "$sha" "$size" "$(quote "$url")" "$(quote "$notes")" "$signature"
