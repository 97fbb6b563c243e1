#!/usr/bin/env bash
# The chunk mesher beside its peer in one run: bench_chunk_mesher writes the
# densities of seed 7's grid, then VTK's flying edges (Debian python3-vtk9,
# a benchmark tool only) contours the same values. $1: the build folder; any
# further arguments go to the benchmark (e.g. --benchmark_repetitions=5).
set -euo pipefail
# The peer's modules come from Debian's packages; say which are missing
# before the long benchmark rather than fail after it.
missing=()
/usr/bin/python3 -c 'import vtkmodules' 2>/dev/null || missing+=(python3-vtk9)
/usr/bin/python3 -c 'import numpy' 2>/dev/null || missing+=(python3-numpy)
if [ ${#missing[@]} -gt 0 ]; then
  echo "mesh_vs_vtk.sh: the peer needs Debian's ${missing[*]}: sudo apt-get install ${missing[*]}" >&2
  exit 2
fi
build=${1:-build}
[ $# -gt 0 ] && shift
dump=$(mktemp /tmp/orvane_density.XXXXXX)
trap 'rm -f "$dump"' EXIT
ORVANE_DENSITY_DUMP=$dump "$build/bench/bench_chunk_mesher" "$@"
/usr/bin/python3 "$(dirname "$0")/vtk_peer.py" "$dump" "$(nproc)"
