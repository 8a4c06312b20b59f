#!/usr/bin/env bash
# The connect/disconnect soak, run by hand: the cycle tests with their full counts (500 cycles
# on the simulated tunnel, 100 through the real helper in namespaces of their own, which needs
# root) under the sanitizers, then connect_cycles_bench's memory figures from the optimised
# build (the dev preset: the sanitizers hold freed memory back). ZEMBREL_SOAK_SEED picks other
# disconnect moments; ZEMBREL_SOAK_SIMULATED and ZEMBREL_SOAK_REAL other counts.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

SIMULATED="${ZEMBREL_SOAK_SIMULATED:-500}"
REAL="${ZEMBREL_SOAK_REAL:-100}"
JOBS="$(( $(nproc) < 2 ? $(nproc) : 2 ))"

# The full counts run longer than CTest's limits for CI, so the tests run directly, with the
# folders CTest would give them: per-user folders of the run's own, no session bus.
HOME_OF_RUN="$(mktemp -d)"
trap 'rm -rf "$HOME_OF_RUN"' EXIT
mkdir -m 700 "$HOME_OF_RUN/runtime"
run_test() {
    env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        XDG_CONFIG_HOME="$HOME_OF_RUN/config" XDG_DATA_HOME="$HOME_OF_RUN/data" \
        XDG_CACHE_HOME="$HOME_OF_RUN/cache" XDG_RUNTIME_DIR="$HOME_OF_RUN/runtime" \
        DBUS_SESSION_BUS_ADDRESS=disabled: ZEMBREL_SOAK_COUNT="$2" "build/ci/bin/$1"
}

echo "== build (ci preset: warnings as errors, sanitizers)"
cmake --preset ci
cmake --build --preset ci -j "$JOBS" --target tst_simulated_cycles tst_helper_cycles

echo "== $SIMULATED cycles on the simulated tunnel"
run_test tst_simulated_cycles "$SIMULATED"

echo "== $REAL cycles through the real helper"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the real helper's lab needs root (run this script with sudo)"
else
    run_test tst_helper_cycles "$REAL"
fi

echo "== memory over $SIMULATED cycles (dev preset, optimised)"
cmake --preset dev
cmake --build --preset dev -j "$JOBS" --target connect_cycles_bench
build/dev/bin/connect_cycles_bench "$SIMULATED"
