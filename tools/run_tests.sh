#!/usr/bin/env bash
# Installs what the builds need from Debian, checks that every tracked C++
# file is clang-formatted, builds every target (Linux, Linux with
# AddressSanitizer and UBSan, the 32-bit Windows cross build) and runs all
# tests with ctest: unit, end-to-end, fuzz corpus replay, and the Windows
# build under wine against the Linux build, and the Windows build's own unit
# tests and fuzz corpus replays under wine. The ARM64 cross build runs its
# unit tests, end-to-end scripts and fuzz corpus replays under qemu-aarch64,
# and its example day must equal the x86-64 build's byte for byte (no
# benchmarks and no libFuzzer runs under the emulator). Then it builds the fuzz targets
# with clang, libFuzzer, ASan and UBSan and runs each for a bounded time
# (VONMAR_FUZZ_SECONDS, default 30); a crash, leak or undefined behaviour
# fails the run and leaves the input in the build's fuzz-artifacts folder.
# Usage: tools/run_tests.sh   (VONMAR_SKIP_DEPS=1 skips the install; VONMAR_JOBS=N
# limits parallel jobs, default all processors; VONMAR_BUILDS_DIR=DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=${VONMAR_BUILDS_DIR:-$root/build}
jobs=${VONMAR_JOBS:-$(nproc)}
[ "${VONMAR_SKIP_DEPS:-0}" = 1 ] || "$root/.ci/install-deps"

step() { printf '\n== %s\n' "$*"; }

step "Formatting (clang-format)"
# The tracked files; outside a git checkout, every source but the build trees.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z -- '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror)
else
  (cd "$root" && find . \( -path ./build -o -path ./third_party \) -prune -o \
    -type f \( -name '*.cc' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror)
fi
echo "every C++ file is formatted"

step "Include floors"
python3 "$root/tools/check_layers.py" "$root"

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

step "Wine prefixes"
export WINEDEBUG=-all
for prefix in "$builds/linux/wineprefix" "$builds/win32/wineprefix"; do
  WINEPREFIX="$prefix" wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" wineserver -w || true
done

step "Tests (Linux and wine)"
ctest --test-dir "$builds/linux" --output-on-failure -j "$jobs"
step "Unit tests of the Windows build under wine"
ctest --test-dir "$builds/win32" --output-on-failure -j "$jobs"
step "Tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$builds/asan" --output-on-failure -j "$jobs"

step "ARM64 cross build"
cmake -S "$root" -B "$builds/aarch64" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DVONMAR_BENCH=OFF
cmake --build "$builds/aarch64" -j "$jobs"
step "Tests of the ARM64 build under qemu-aarch64"
ctest --test-dir "$builds/aarch64" --output-on-failure -j "$jobs"
step "The example day: ARM64 against x86-64"
bash "$root/tools/compare_example_day.sh" "$builds/linux" "$builds/aarch64" qemu-aarch64

step "Fuzz targets with clang, libFuzzer, ASan and UBSan"
CC=clang CXX=clang++ cmake -S "$root" -B "$builds/fuzz" -G Ninja -DVONMAR_LIBFUZZER=ON \
  -DVONMAR_SANITIZE=ON -DVONMAR_TESTS=OFF -DVONMAR_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$builds/fuzz" -j "$jobs" --target vonmar_fuzzers
bash "$root/tools/run_fuzzers.sh" "$builds/fuzz" "${VONMAR_FUZZ_SECONDS:-30}" "$jobs"
step "All tests passed"
