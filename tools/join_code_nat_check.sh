#!/usr/bin/env bash
# By hand, as root, with nftables (not part of the test run): joining by code
# across real NATs. Network namespaces stand for an internet with our
# join-code server, a host and a joiner; nftables masquerade stands for their
# home routers, keeping ports ("cone") or picking them at random ("random").
#
#   tools/join_code_nat_check.sh [build/bin]
#
# Scenarios and the path they must take:
#   public host, joiner behind a cone NAT      -> directly
#   public host, joiner behind a random NAT    -> directly (the joiner's punch
#                                                comes from a port the server never saw)
#   both behind cone NATs                      -> directly or through the relay
#   both behind random NATs                    -> through the relay
set -uo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
command -v nft >/dev/null || { echo "needs nftables (apt-get install nftables)"; exit 2; }
[ "$(id -u)" = 0 ] || { echo "needs root"; exit 2; }
p=orvnat
spaces="pub nat1 nat2 lan1 lan2 hpub"
cleanup() { for n in $spaces; do ip netns del ${p}_$n 2>/dev/null; done; rm -rf "${dir:-}"; }
trap cleanup EXIT
link() {  # ns1 if1 addr1 ns2 if2 addr2
  ip link add $2 netns ${p}_$1 type veth peer name $5 netns ${p}_$4
  ip -n ${p}_$1 addr add $3 dev $2 && ip -n ${p}_$1 link set $2 up
  ip -n ${p}_$4 addr add $6 dev $5 && ip -n ${p}_$4 link set $5 up
}
network() {  # $1: cone or random
  for n in $spaces; do ip netns del ${p}_$n 2>/dev/null; ip netns add ${p}_$n; ip -n ${p}_$n link set lo up; done
  link pub p1 10.99.1.254/24 nat1 n1out 10.99.1.1/24
  link pub p2 10.99.2.254/24 nat2 n2out 10.99.2.1/24
  link pub p3 10.99.3.254/24 hpub heth 10.99.3.2/24
  link nat1 n1in 192.168.1.1/24 lan1 eth 192.168.1.2/24
  link nat2 n2in 192.168.2.1/24 lan2 eth 192.168.2.2/24
  for n in pub nat1 nat2; do ip netns exec ${p}_$n sysctl -qw net.ipv4.ip_forward=1; done
  ip -n ${p}_nat1 route add default via 10.99.1.254
  ip -n ${p}_nat2 route add default via 10.99.2.254
  ip -n ${p}_hpub route add default via 10.99.3.254
  ip -n ${p}_lan1 route add default via 192.168.1.1
  ip -n ${p}_lan2 route add default via 192.168.2.1
  local ports=""
  [ "$1" = random ] && ports="fully-random"
  for i in 1 2; do
    ip netns exec ${p}_nat$i nft add table ip nat
    ip netns exec ${p}_nat$i nft add chain ip nat post '{ type nat hook postrouting priority 100; }'
    ip netns exec ${p}_nat$i nft add rule ip nat post oifname "n${i}out" masquerade $ports
  done
}
game() {  # ns folder args...
  local ns=$1 folder=$2
  shift 2
  mkdir -p "$folder"
  cp "$bin/orvane" "$folder/"
  ln -sf "$bin/shaders" "$folder/shaders"
  ln -sf "$bin/assets" "$folder/assets"
  (cd "$folder" && ip netns exec ${p}_$ns timeout 200 xvfb-run -a -s '-screen 0 640x360x24' ./orvane \
    --windowed --no-vsync "$@")
}
failures=0
scenario() {  # name nat hostns hostserver expect(direct|relay|any)
  local name=$1 nat=$2 hostns=$3 hostserver=$4 expect=$5
  dir=$(mktemp -d)
  network "$nat"
  ip netns exec ${p}_pub "$bin/orvane_join_server" --port 1200 >"$dir/server.out" 2>&1 &
  local server_pid=$!
  sleep 0.3
  game $hostns "$dir/host" --host --rendezvous $hostserver --seed 5 --name hosta --frames 1500 >"$dir/host.out" 2>&1 &
  local host_pid=$! code=
  for _ in $(seq 1 600); do
    code=$(sed -n 's/^join code: \(...\)$/\1/p' "$dir/host.out")
    [ -n "$code" ] && grep -q '^new world' "$dir/host.out" && break
    sleep 0.1
  done
  game lan2 "$dir/join" --join "$code" --rendezvous 10.99.2.254 --name joinb --frames 300 >"$dir/join.out" 2>&1
  wait $host_pid
  kill $server_pid
  local path=none
  grep -q "^Connecting to $code directly" "$dir/join.out" && path=direct
  grep -q "^Connecting to $code through the relay" "$dir/join.out" && path=relay
  grep -q "^Connected to $code" "$dir/join.out" || path="$path, not connected"
  local verdict=ok
  case "$expect:$path" in
    direct:direct | relay:relay | any:direct | any:relay) ;;
    *) verdict=FAILED; failures=$((failures + 1)) ;;
  esac
  echo "$name: $path ($verdict)"
  rm -rf "$dir"
}
scenario "public host, joiner behind a cone NAT" cone hpub 10.99.3.254 direct
scenario "public host, joiner behind a random NAT" random hpub 10.99.3.254 direct
scenario "both behind cone NATs" cone lan1 10.99.1.254 any
scenario "both behind random NATs" random lan1 10.99.1.254 relay
exit $failures
