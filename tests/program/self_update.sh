#!/usr/bin/env bash
# A scratch copy of the program folder updates itself from a feed on
# 127.0.0.1: the title line says the version is out, downloads it, installs
# it and restarts into the new program, which cleans up the backups and does
# not install the same archive again.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }

dir=$(mktemp -d)
prog=$dir/program
feed=$dir/feed
mkdir -p "$prog" "$feed/feed" "$dir/build/orvane-1.0.0"
trap 'exec 3>&-; kill $server_pid 2>/dev/null; rm -rf "$dir"' EXIT

# The installed copy: the program, its manifest and a file the update drops.
cp "$game" "$prog/orvane"
ln -s "$(dirname "$game")/shaders" "$prog/shaders"
ln -s "$(dirname "$game")/assets" "$prog/assets"
printf 'orvane\nmanifest.txt\nold.txt\n' >"$prog/manifest.txt"
echo "dropped by 1.0.0" >"$prog/old.txt"
pub=$(bash "$root/tools/sign_release.sh" --new-key "$dir/key.pem") || fail "no key"
printf 'update_key = %s\n' "$pub" >"$prog/settings.txt"

# Version 1.0.0: the same program (it still calls itself 0.9.0), a new
# manifest and a news file, all in one top folder, deflated.
cp "$game" "$dir/build/orvane-1.0.0/orvane"
printf 'orvane\nmanifest.txt\nNEWS.txt\n' >"$dir/build/orvane-1.0.0/manifest.txt"
echo "what is new" >"$dir/build/orvane-1.0.0/NEWS.txt"
(cd "$dir/build" && python3 -c '
import sys, zipfile, os
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for top, _, files in os.walk("orvane-1.0.0"):
        for f in files:
            z.write(os.path.join(top, f))
' "$feed/feed/orvane-1.0.0.zip") || fail "no archive"
bash "$root/tools/sign_release.sh" "$feed/feed/orvane-1.0.0.zip" 1.0.0 "$dir/key.pem" >"$feed/feed/release.json"
sha=$(sha256sum "$feed/feed/orvane-1.0.0.zip" | cut -d' ' -f1)

coproc FEED { python3 "$root/tests/support/feed_server.py" "$feed"; }
server_pid=$FEED_PID
read -r port <&"${FEED[0]}" || fail "feed server did not start"

# The restarted program writes to the same output, so this waits for both.
out=$(timeout 180 "$prog/orvane" --windowed --frames 600 --update-server "http://127.0.0.1:$port/feed/" </dev/null 2>&1)
for want in "menu status: VERSION 1.0.0 IS OUT" "menu status: DOWNLOADING VERSION 1.0.0" \
            "menu status: VERSION 1.0.0 INSTALLED: RESTARTING" "update: started the new version"; do
  grep -qF "$want" <<<"$out" || fail "no '$want' in: $out"
done
# The restart may still be closing when the first run's output ends.
for _ in $(seq 1 600); do
  [ "$(grep -l 'closed cleanly after' "$prog"/Orvane_*.log 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.1
done
logs=$(ls "$prog"/Orvane_*.log | wc -l)
[ "$logs" -eq 2 ] || fail "$logs runs logged, not 2: $(ls "$prog")"
second=$(grep -l -- 'Arguments: .*--just-updated' "$prog"/Orvane_*.log) || fail "no run with --just-updated"
first=$(grep -L -- 'Arguments: .*--just-updated' "$prog"/Orvane_*.log)
# The first run's title line, in order.
steps=$(grep -o 'menu status: .*' "$first" | tr '\n' '|')
[ "$steps" = "menu status: VERSION 1.0.0 IS OUT|menu status: DOWNLOADING VERSION 1.0.0|menu status: VERSION 1.0.0 INSTALLED: RESTARTING|" ] ||
  [ "$steps" = "menu status: VERSION 1.0.0 IS OUT|menu status: DOWNLOADING VERSION 1.0.0|menu status: INSTALLING VERSION 1.0.0|menu status: VERSION 1.0.0 INSTALLED: RESTARTING|" ] ||
  fail "first run's title lines: $steps"
grep -q -- "--update-server http://127.0.0.1:$port/feed/ --just-updated" "$second" || fail "restart arguments: $(grep Arguments "$second")"
[ "$(grep -c -- '--just-updated' "$second")" -ge 1 ] || fail "no --just-updated"
grep -q "closed cleanly after 600 frames" "$second" || fail "the new run did not finish: $(tail -5 "$second")"
! grep -q "DOWNLOADING VERSION" "$second" || fail "the new run downloaded the same archive again"
grep -qF "menu status: VERSION 1.0.0 IS OUT" "$second" || fail "the new run did not see the offer"

# The folder now: the new files, the dropped one gone, settings kept with
# the installed archive remembered, and the backups cleaned up by the new run.
cmp -s "$prog/orvane" "$game" || fail "the program is not the update's"
[ -x "$prog/orvane" ] || fail "the new program lost its execute bit"
grep -q "NEWS.txt" "$prog/manifest.txt" || fail "old manifest still in place"
[ "$(cat "$prog/NEWS.txt")" = "what is new" ] || fail "no NEWS.txt"
[ ! -e "$prog/old.txt" ] || fail "old.txt was not retired"
grep -q "^update_key = $pub" "$prog/settings.txt" || fail "settings lost the key: $(cat "$prog/settings.txt")"
grep -q "^update_installed = $sha" "$prog/settings.txt" || fail "the installed archive is not remembered"
for _ in $(seq 1 100); do [ -e "$prog/.update" ] || break; sleep 0.1; done
[ ! -e "$prog/.update" ] || fail ".update left: $(ls -R "$prog/.update")"
[ -z "$(ls "$prog" | grep update-old)" ] || fail "backups left: $(ls "$prog")"
echo "self update: installed, restarted and cleaned up"
