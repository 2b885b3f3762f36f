#!/usr/bin/env bash
# Instructions executed per call of each byte-layer kernel form on ARM64,
# counted under qemu-aarch64 (one instruction per translation block, every
# block logged): bench/kernel_instructions.cc built with the cross compiler,
# run for 1000 and 2000 calls; a call's count is the difference over 1000,
# less that of an empty kernel (the loop and the call). Counts, not times:
# they say nothing of an ARM64 core's cycles or memory.
# Usage: tools/kernel_instructions.sh [CXX] [EMULATOR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=${1:-aarch64-linux-gnu-g++} emulator=${2:-qemu-aarch64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cxx" -std=c++17 -O2 -I"$root" "$root/bench/kernel_instructions.cc" -o "$work/kernels"
count() {  # count KERNEL CALLS: instructions executed by the whole run
  "$emulator" -singlestep -d exec,nochain -D "$work/log" "$work/kernels" "$1" "$2" >/dev/null
  grep -c '^Trace' "$work/log"
}
per_call() { echo $((($(count "$1" 2000) - $(count "$1" 1000)) / 1000)); }
overhead=$(per_call nothing)
for kernel in line-portable line-vector fields-portable fields-vector cut-portable cut-vector; do
  echo "$kernel: $(($(per_call "$kernel") - overhead)) instructions a call"
done
