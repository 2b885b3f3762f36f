#!/usr/bin/env bash
# Runs every libFuzzer program of a VONMAR_LIBFUZZER build (bin/fuzz_*) for
# a bounded time, at most JOBS at once, each from a scratch copy of its seed
# corpus fuzz/corpus/<name>/. Any crash, leak, timeout or sanitizer report
# fails the run; the input that caused it is kept in BUILD/fuzz-artifacts/.
# Usage: tools/run_fuzzers.sh BUILD [SECONDS] [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 seconds=${2:-30} jobs=${3:-4}
# Longest a single input may run before it counts as a hang.
per_input_timeout=10

shopt -s nullglob
programs=("$build"/bin/fuzz_*)
if [ ${#programs[@]} -eq 0 ]; then
  echo "run_fuzzers.sh: no fuzz_* program in $build/bin" >&2
  exit 1
fi
work="$build/fuzz-work"
artifacts="$build/fuzz-artifacts"
rm -rf "$work" && mkdir -p "$work" "$artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local program=$1 name
  name=$(basename "$program")
  name=${name#fuzz_}
  local corpus="$work/$name"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$corpus/"
  if "$program" -max_total_time="$seconds" -timeout="$per_input_timeout" -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$corpus" \
      >"$work/$name.log" 2>&1; then
    echo "fuzz_$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/$name.log" | tail -1)"
  else
    echo "fuzz_$name FAILED; the last lines of its log ($work/$name.log):"
    tail -n 60 "$work/$name.log"
    return 1
  fi
}

status=0
running=0
for program in "${programs[@]}"; do
  run_one "$program" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
[ "$status" -eq 0 ] && echo "every fuzz target ran ${seconds} s without a finding"
exit "$status"
