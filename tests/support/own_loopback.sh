# Sourced by the program tests that host on the game's fixed UDP port 27031.
# Where the machine allows it, the test runs again inside a network namespace
# of its own, with a loopback no other run can see, so runs from several build
# folders can all host on 27031 at once. Elsewhere the runs take turns on a
# machine-wide lock.
# Use: own_loopback <seconds to wait for the lock> "$0" "$@"
own_loopback() {
  local wait=$1 script=$2
  shift 2
  if [ -z "${ORVANE_OWN_LOOPBACK:-}" ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
    local ns=(unshare -n)
    [ "$(id -u)" -ne 0 ] && ns=(unshare -rn)
    if "${ns[@]}" ip link set lo up 2>/dev/null; then
      ORVANE_OWN_LOOPBACK=1 exec "${ns[@]}" bash -c 'ip link set lo up && exec bash "$@"' bash "$script" "$@"
    fi
  fi
  [ -n "${ORVANE_OWN_LOOPBACK:-}" ] && return 0
  exec 9>"${TMPDIR:-/tmp}/orvane-udp-27031.lock"
  flock -w "$wait" 9 || { echo "FAIL: port 27031 stayed taken by another run"; exit 1; }
}
