#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, runs every test, then runs the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and compile-checks
# the Windows-only runner source with the MinGW cross compiler.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/install-deps.sh

JOBS="$(nproc)"

echo "== build (warnings as errors)"
cmake --preset ci
cmake --build --preset ci -j "$JOBS"

echo "== Windows runner source, MinGW compile-check"
x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Werror -c runner/windows_host.cpp \
  -o "$ROOT/build/ci/windows_host.obj"

echo "== tests"
ctest --preset ci -j "$JOBS"

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset sanitize
cmake --build --preset sanitize -j "$JOBS"
ctest --preset sanitize -j "$JOBS"
