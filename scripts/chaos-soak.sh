#!/usr/bin/env bash
# The chaos journey (tests/journey/tst_chaos_journey.cpp) with full counts, by hand: SEEDS runs of
# ROUNDS rounds each, every run with its own seed, against the ci build (sanitizers).
#
#   scripts/chaos-soak.sh [ROUNDS [SEEDS [FIRST_SEED]]]     defaults: 20 rounds, 5 seeds, seed 1
#
# Stops at the first failing run and prints its seed; ZEMBREL_SOAK_SEED=<seed> replays it.
set -euo pipefail

rounds=${1:-20}
seeds=${2:-5}
first=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
binary="$root/build/ci/bin/tst_chaos_journey"
if [[ ! -x "$binary" ]]; then
    echo "chaos-soak: $binary is missing; build it with: cmake --build --preset ci --target tst_chaos_journey" >&2
    exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for ((seed = first; seed < first + seeds; seed++)); do
    echo "chaos-soak: seed $seed, $rounds rounds"
    if ! env QT_QPA_PLATFORM=offscreen QT_QUICK_CONTROLS_STYLE=Material ASAN_OPTIONS=detect_leaks=0 \
        XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
        XDG_RUNTIME_DIR="$scratch/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: \
        ZEMBREL_SOAK_COUNT="$rounds" ZEMBREL_SOAK_SEED="$seed" "$binary" -maxwarnings 0 \
        >"$scratch/seed-$seed.log" 2>&1; then
        grep -E "FAIL|Loc:|chaos journey" "$scratch/seed-$seed.log" >&2 || tail -40 "$scratch/seed-$seed.log" >&2
        echo "chaos-soak: seed $seed failed; replay with ZEMBREL_SOAK_SEED=$seed ZEMBREL_SOAK_COUNT=$rounds" >&2
        exit 1
    fi
    grep "chaos journey:" "$scratch/seed-$seed.log" | tail -2
done
echo "chaos-soak: $seeds seeds x $rounds rounds passed"
