#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, compile-checks every Windows source
# with the MinGW cross compiler (the list is in cmake/WindowsCompileCheck.cmake), runs every test,
# then builds only the unit tests (and what they run) under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them again.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/install-deps.sh

JOBS="$(nproc)"

echo "== build (warnings as errors)"
cmake --preset ci
cmake --build --preset ci -j "$JOBS"

echo "== Windows sources, MinGW compile-check"
cmake --build --preset ci --target windows_compile_check

echo "== tests"
ctest --preset ci -j "$JOBS"

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset sanitize
cmake --build --preset sanitize -j "$JOBS" --target zembrel_unit_tests
ctest --preset sanitize -j "$JOBS"
