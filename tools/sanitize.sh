#!/usr/bin/env bash
# The suite under the sanitizers, so CI keeps it clean of memory errors,
# undefined behaviour, leaks and data races:
#   build-asan: AddressSanitizer + UndefinedBehaviorSanitizer (with the leak
#     checker): every test that needs no GPU, and the game itself started
#     and closed in a world (with stop signals) under Xvfb;
#   build-tsan: ThreadSanitizer over the world, game and network tests.
# Only the targets these runs need are built. The leak checker's
# suppressions (tools/lsan.supp) hold only blocks of the system's Vulkan
# driver and loader, which are unloaded before the check can see who owns
# them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
asan=${ORVANE_ASAN_BUILD_DIR:-$root/build-asan}
tsan=${ORVANE_TSAN_BUILD_DIR:-$root/build-tsan}
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_BENCH=OFF)

# Every sanitizer stops the run at its first report, with the report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

test_targets() {  # build folder: the test programs that need no GPU
  cmake --build "$1" --target help | sed -n 's/^\(test_[a-z_]*\):.*/\1/p' | grep -v '_gpu$'
}

echo "sanitize: AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$asan" "${common[@]}" -DORVANE_SANITIZE=ON >/dev/null
mapfile -t targets < <(test_targets "$asan")
fuzz_targets=()
for src in "$root"/fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  [ -d "$root/fuzz/corpus/$name" ] && fuzz_targets+=("fuzz_$name")
done
cmake --build "$asan" --parallel "$jobs" --target orvane "${targets[@]}" "${fuzz_targets[@]}"
(cd "$asan" && ctest --output-on-failure --parallel "$jobs" --label-exclude gpu -E '_NOT_BUILT')
(cd "$asan" && xvfb-run -a -s '-screen 0 1280x720x24' \
  ctest --output-on-failure --parallel 2 -R '^program\.(shell|faults)$')

echo "sanitize: ThreadSanitizer"
cmake -S "$root" -B "$tsan" "${common[@]}" -DORVANE_THREAD_SANITIZE=ON >/dev/null
cmake --build "$tsan" --parallel "$jobs" --target test_world test_game test_net
# Each test case is its own process; a case under ThreadSanitizer may take
# a gigabyte or two with a whole cave, so half the cores run at once.
(cd "$tsan" && ctest --output-on-failure --parallel "$(( (jobs + 1) / 2 ))" \
  --label-exclude gpu -E '_NOT_BUILT|^fuzz\.|^layers$')
echo "sanitize: clean"
