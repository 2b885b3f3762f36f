#!/usr/bin/env bash
# Runs one pass over the bundled example day with the host and module of two
# Linux builds and holds the second to the first byte for byte: the messages
# (JSON lines), the log lines, standard error and the summary without its
# elapsed time. The second build's programs may run through an emulator.
# Usage: compare_example_day.sh BUILD_A BUILD_B [EMULATOR_B]
#   e.g. compare_example_day.sh build/linux build/aarch64 qemu-aarch64
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_a=$(cd "$1" && pwd) build_b=$(cd "$2" && pwd) emulator_b=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # run NAME BUILD [EMULATOR]
  local name=$1 build=$2 emulator=${3:-}
  local runner=()
  [ -n "$emulator" ] && runner=("$emulator")
  mkdir -p "$work/$name"
  (cd "$root/examples" &&
   "${runner[@]}" "$build/bin/scanhost" --module "$build/bin/libvonmar.so" \
     --config scanhost.ini --date 20261221 --passes 1 --out "$work/$name/day.jsonl" \
     --log "$work/$name/day.log" --summary-json "$work/$name/summary.json" \
     2>"$work/$name/stderr.txt") || { echo "$name: scanhost failed with $?"; cat "$work/$name/stderr.txt"; exit 1; }
  # Everything but the run's elapsed time.
  sed -E 's/, *"elapsed_ms": *[0-9]+//' "$work/$name/summary.json" >"$work/$name/summary.cut"
  sed -E 's/^(scanhost: .* in )[0-9]+ ms$/\1- ms/' "$work/$name/stderr.txt" >"$work/$name/stderr.cut"
}

run a "$build_a"
run b "$build_b" "$emulator_b"
status=0
for f in day.jsonl day.log stderr.cut summary.cut; do
  if ! cmp -s "$work/a/$f" "$work/b/$f"; then
    echo "$f differs between $build_a and $build_b:"
    diff -u "$work/a/$f" "$work/b/$f" | head -40
    status=1
  fi
done
[ -s "$work/a/day.jsonl" ] || { echo "no messages from $build_a"; status=1; }
[ "$status" -eq 0 ] && echo "the example day is the same from both builds ($(wc -l <"$work/a/day.jsonl") messages)"
exit "$status"
