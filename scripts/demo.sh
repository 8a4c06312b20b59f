#!/usr/bin/env bash
# Builds the client, starts the local backend and opens the client against it.
# Needs a display (or run it under xvfb-run). Extra arguments go to the client, e.g. --log.
# The demo profile starts signed in as the backend's demo user; ZEMBREL_DEMO_SIGNED_OUT=1
# starts it signed out instead.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"

BIN="$ROOT/build/dev/bin"
DEMO_DIR="${ZEMBREL_DEMO_DIR:-$ROOT/build/dev/demo}"
PORT="${ZEMBREL_DEMO_PORT:-8787}"
mkdir -p "$DEMO_DIR"

"$BIN/zembrel-devbackend" --port "$PORT" > "$DEMO_DIR/devbackend.log" 2>&1 &
BACKEND_PID=$!
trap 'kill "$BACKEND_PID" 2>/dev/null || true' EXIT

for _ in $(seq 1 50); do
  grep -q "listening on" "$DEMO_DIR/devbackend.log" 2>/dev/null && break
  sleep 0.1
done
cat "$DEMO_DIR/devbackend.log"

cat > "$DEMO_DIR/config.json" <<JSON
{
  "backend_base_url": "http://127.0.0.1:$PORT",
  "alternate_api_host": "127.0.0.1",
  "product_web_domain": "zembrelvpn.test",
  "public_ip_echo_url": "http://127.0.0.1:$PORT/ip",
  "google_authorization_host": "http://127.0.0.1:$PORT",
  "data_dir": "$DEMO_DIR/profile"
}
JSON

STORE_OPTION="--secure-store-dir=$DEMO_DIR/profile"
if [ "${ZEMBREL_DEMO_SIGNED_OUT:-0}" = 1 ]; then
  "$BIN/zembrel-demo-session" --config "$DEMO_DIR/config.json" "$STORE_OPTION" --sign-out
else
  "$BIN/zembrel-demo-session" --config "$DEMO_DIR/config.json" "$STORE_OPTION"
fi

"$BIN/zembrelvpn" --tunnel=simulated --config "$DEMO_DIR/config.json" "$STORE_OPTION" "$@"
