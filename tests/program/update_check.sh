#!/usr/bin/env bash
# The update check tool (--update-test FEED REPORT) against a feed served on
# 127.0.0.1: each result with its exact report line and exit code.
# $1: the built game.
set -uo pipefail
game=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }

dir=$(mktemp -d)
feed=$dir/feed
mkdir -p "$dir/program" "$dir/tmp" "$feed"
cp "$game" "$dir/program/orvane"
trap 'exec 3>&-; kill $server_pid 2>/dev/null; rm -rf "$dir"' EXIT

# A signing key made for this run; the copy trusts it through its settings.
pub=$(bash "$root/tools/sign_release.sh" --new-key "$dir/key.pem") || fail "no key"
bash "$root/tools/sign_release.sh" --new-key "$dir/other.pem" >/dev/null
printf 'update_key = %s\n' "$pub" >"$dir/program/settings.txt"

# The feed server; its port is its first line.
coproc FEED { python3 "$root/tests/support/feed_server.py" "$feed"; }
server_pid=$FEED_PID
read -r port <&"${FEED[0]}" || fail "feed server did not start"
base="http://127.0.0.1:$port"

release() {  # folder version archive [key]
  mkdir -p "$feed/$1"
  bash "$root/tools/sign_release.sh" "$3" "$2" "${4:-$dir/key.pem}" >"$feed/$1/release.json"
}
check() {  # name feed expected-line
  rm -f "$dir/report.json"
  TMPDIR=$dir/tmp timeout 120 "$dir/program/orvane" --update-test "$2" "$dir/report.json" >"$dir/out.txt" 2>&1
  local rc=$?
  [ $rc -eq 0 ] || fail "$1: exit code $rc"
  [ ! -s "$dir/out.txt" ] || fail "$1: printed $(cat "$dir/out.txt")"
  printf '%s\n' "$3" >"$dir/want.json"
  cmp -s "$dir/report.json" "$dir/want.json" || fail "$1: report $(cat "$dir/report.json") wanted $3"
  [ -z "$(ls -A "$dir/tmp")" ] || fail "$1: left $(ls -A "$dir/tmp")"
  [ -z "$(ls -A "$dir/program" | grep -v -e '^orvane$' -e '^settings.txt$')" ] || fail "$1: wrote beside the program"
}

head -c 3000 /dev/urandom >"$dir/archive.zip"
head -c 2000 /dev/urandom >"$dir/short.zip"
size=$(stat -c %s "$dir/archive.zip")
sha=$(sha256sum "$dir/archive.zip" | cut -d' ' -f1)

# A stalled feed answers after the 30 s receive time-out; started first.
mkdir -p "$feed/stall"
TMPDIR=$dir/tmp timeout 120 "$dir/program/orvane" --update-test "$base/stall" "$dir/stall.json" >/dev/null 2>&1 &
stall_pid=$!

release same 0.9.0 "$dir/archive.zip"
check up_to_date "$base/same/" \
  '{"current": "0.9.0", "offered": "0.9.0", "result": "up_to_date", "detail": "0.9.0 is not newer than 0.9.0"}'

release good 1.0.0 "$dir/archive.zip"
cp "$dir/archive.zip" "$feed/good/archive.zip"
check downloaded "$base/good" \
  "{\"current\": \"0.9.0\", \"offered\": \"1.0.0\", \"result\": \"downloaded\", \"detail\": \"$size bytes, SHA-256 OK\"}"

release digest 1.0.0 "$dir/archive.zip"
head -c 3000 /dev/zero >"$feed/digest/archive.zip"
zsha=$(sha256sum "$feed/digest/archive.zip" | cut -d' ' -f1)
check rejected-digest "$base/digest" \
  "{\"current\": \"0.9.0\", \"offered\": \"1.0.0\", \"result\": \"rejected\", \"detail\": \"SHA-256 $zsha doesn't match release.json's $sha\"}"

release size 1.0.0 "$dir/archive.zip"
cp "$dir/short.zip" "$feed/size/archive.zip"
check rejected-size "$base/size" \
  "{\"current\": \"0.9.0\", \"offered\": \"1.0.0\", \"result\": \"rejected\", \"detail\": \"size 2000 bytes, release.json says $size\"}"

release signature 1.0.0 "$dir/archive.zip" "$dir/other.pem"
cp "$dir/archive.zip" "$feed/signature/archive.zip"
check rejected-signature "$base/signature" \
  '{"current": "0.9.0", "offered": "1.0.0", "result": "rejected", "detail": "release.json'"'"'s signature doesn'"'"'t match the update key"}'

check error-404 "$base/none" \
  "{\"current\": \"0.9.0\", \"offered\": \"\", \"result\": \"error\", \"detail\": \"GET $base/none/release.json: HTTP 404\"}"

closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
check error-closed-port "http://127.0.0.1:$closed" \
  "{\"current\": \"0.9.0\", \"offered\": \"\", \"result\": \"error\", \"detail\": \"GET http://127.0.0.1:$closed/release.json: can't connect\"}"

check error-insecure "http://example.org/games/orvane" \
  '{"current": "0.9.0", "offered": "", "result": "error", "detail": "not a secure address: http://example.org/games/orvane/release.json"}'

# A missing argument: exit code 2 and no file; an unwritable report: 1.
rm -f "$dir/report.json"
"$dir/program/orvane" --update-test "$base/good" >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "one argument: exit code $rc"
[ ! -e "$dir/report.json" ] || fail "one argument wrote a report"
"$dir/program/orvane" --update-test "$base/same" "$dir" >/dev/null 2>&1; rc=$?
[ $rc -eq 1 ] || fail "a folder as report: exit code $rc"

wait $stall_pid; rc=$?
[ $rc -eq 0 ] || fail "stalled feed: exit code $rc"
printf '%s\n' "{\"current\": \"0.9.0\", \"offered\": \"\", \"result\": \"error\", \"detail\": \"GET $base/stall/release.json: timed out\"}" >"$dir/want.json"
cmp -s "$dir/stall.json" "$dir/want.json" || fail "stalled feed: $(cat "$dir/stall.json")"
echo "update check: every case passed"
