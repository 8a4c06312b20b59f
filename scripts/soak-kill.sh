#!/usr/bin/env bash
# The kill soak at full length, run by hand: the client killed (SIGKILL) 200 times at random
# moments of a sign-in, a sign-out, a preference write or a connect, and the tunnel helper killed
# 50 times during a start and 50 during a stop (root: it builds network namespaces of its own).
# CI runs the same two tests with a few rounds. Builds them in the ci preset (sanitizers) first.
#
#   scripts/soak-kill.sh [SEED]        ZEMBREL_SOAK_CLIENT_COUNT / ZEMBREL_SOAK_HELPER_COUNT
#                                      change the counts
# A failure names its round and the seed that repeats it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

SEED="${1:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
CLIENT_COUNT="${ZEMBREL_SOAK_CLIENT_COUNT:-200}"
HELPER_COUNT="${ZEMBREL_SOAK_HELPER_COUNT:-50}"

cmake --preset ci >/dev/null
cmake --build --preset ci -j 2 --target tst_client_kill tst_helper_kill

# The environment CTest gives every test, with a home of the soak's own: nothing of the person
# running it (keyring, preferences, store) is reached. A full run outlasts Qt Test's limit for
# one test function.
HOME_DIR="$(mktemp -d)"
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR"/{config,data,cache,runtime}
chmod 700 "$HOME_DIR/runtime"
run() {
  env QT_QPA_PLATFORM=offscreen QT_QUICK_CONTROLS_STYLE=Material ASAN_OPTIONS=detect_leaks=0 \
    XDG_CONFIG_HOME="$HOME_DIR/config" XDG_DATA_HOME="$HOME_DIR/data" XDG_CACHE_HOME="$HOME_DIR/cache" \
    XDG_RUNTIME_DIR="$HOME_DIR/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: \
    QTEST_FUNCTION_TIMEOUT=14400000 \
    ZEMBREL_SOAK_SEED="$SEED" ZEMBREL_SOAK_COUNT="$1" "build/ci/bin/$2"
}

echo "== seed $SEED"
echo "== the client, $CLIENT_COUNT kills"
run "$CLIENT_COUNT" tst_client_kill
echo "== the tunnel helper, $HELPER_COUNT kills during a start and $HELPER_COUNT during a stop"
run "$HELPER_COUNT" tst_helper_kill
