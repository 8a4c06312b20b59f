#!/usr/bin/env bash
# Installs what is needed, builds once with warnings as errors and with AddressSanitizer +
# UndefinedBehaviorSanitizer, compile-checks every Windows source with the MinGW cross compiler
# (the list is in cmake/WindowsCompileCheck.cmake), then runs every test under the sanitizers.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/install-deps.sh

JOBS="$(nproc)"

echo "== build (warnings as errors, AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake --preset ci
cmake --build --preset ci -j "$JOBS"

echo "== Windows sources, MinGW compile-check"
cmake --build --preset ci --target windows_compile_check

echo "== tests"
ctest --preset ci -j "$JOBS"
