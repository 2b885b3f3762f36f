#!/usr/bin/env bash
# Installs what the builds need from Debian, builds every target (Linux,
# Linux with AddressSanitizer and UBSan, the 32-bit Windows cross build) and
# runs all tests with ctest: unit, end-to-end, fuzz corpus replay, and the
# Windows build under wine against the Linux build.
# Usage: tools/run_tests.sh        (VONMAR_SKIP_DEPS=1 skips the install)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=${VONMAR_BUILDS_DIR:-$root/build}
jobs=$(nproc)
[ "${VONMAR_SKIP_DEPS:-0}" = 1 ] || "$root/.ci/install-deps"

step() { printf '\n== %s\n' "$*"; }

step "Windows cross build"
cmake -S "$root" -B "$builds/win32" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build "$builds/win32" -j "$jobs"

step "Linux build"
cmake -S "$root" -B "$builds/linux" -G Ninja -DVONMAR_WIN32_BUILD_DIR="$builds/win32"
cmake --build "$builds/linux" -j "$jobs"

step "Linux build with AddressSanitizer and UBSan"
cmake -S "$root" -B "$builds/asan" -G Ninja -DVONMAR_SANITIZE=ON -DVONMAR_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
cmake --build "$builds/asan" -j "$jobs"

step "Wine prefix"
export WINEDEBUG=-all
WINEPREFIX="$builds/linux/wineprefix" wineboot -i >/dev/null 2>&1 || true
WINEPREFIX="$builds/linux/wineprefix" wineserver -w || true

step "Tests (Linux and wine)"
ctest --test-dir "$builds/linux" --output-on-failure -j "$jobs"
step "Tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$builds/asan" --output-on-failure -j "$jobs"
step "All tests passed"
