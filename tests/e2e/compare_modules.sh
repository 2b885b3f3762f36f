#!/usr/bin/env bash
# --compare-module with the module against itself on the example day: both
# runs give the example's expected messages, the diff finds them equal
# (exit 0), each run keeps its own log; without --out the runs' streams are
# temporary; a run that fails ends the compare with that run's exit code.
# Usage: compare_modules.sh SOURCE_DIR WORK_DIR HOST [MODULE]
#   HOST ending in .exe runs under wine, with the vonmar.dll beside it.
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
rm -rf "$work" && mkdir -p "$work"
cd "$source_dir/examples"
run=("$host")
prefix=""
if [[ "$host" == *.exe ]]; then
  run=("$source_dir/tools/wine_run.sh" "$host")
  prefix="Z:"  # Windows sees the Linux root as drive Z:
  module="Z:$(cd "$(dirname "$host")" && pwd)/vonmar.dll"
fi
status=0
fail() { echo "FAIL: $*"; status=1; }

set +e
"${run[@]}" --config scanhost.ini --date 20261221 --module "$module" \
  --compare-module "$module" --out "$prefix$work/day.jsonl" --log "$prefix$work/day.log" \
  >"$work/stdout.txt" 2>"$work/stderr.txt"
code=$?
set -e
[ "$code" -eq 0 ] || fail "compare of the module with itself exited $code: $(tail -3 "$work/stderr.txt")"
grep -q ': equal$' "$work/stdout.txt" || fail "no 'equal' verdict: $(tail -2 "$work/stdout.txt")"
grep -Eq '^112229 +C2 +45 +45 +0 +0 +0$' "$work/stdout.txt" || fail "C2 row: $(cat "$work/stdout.txt")"
for side in a b; do
  cmp -s "$source_dir/examples/expected/day.jsonl" "$work/day.$side.jsonl" ||
    fail "run $side: messages differ from examples/expected/day.jsonl"
  cmp -s "$source_dir/examples/expected/day.log" "$work/day.$side.log" ||
    fail "run $side: log differs from examples/expected/day.log"
done

# Without --out: the same verdict from temporary streams.
set +e
"${run[@]}" --config scanhost.ini --date 20261221 --compare-module "$module" \
  --log "${prefix}$work/bare.log" >"$work/bare.txt" 2>/dev/null
code=$?
set -e
[ "$code" -eq 0 ] && grep -q ': equal$' "$work/bare.txt" || fail "compare without --out: exit $code"

# A second module that does not load: its run's exit code (5), nothing compared.
set +e
"${run[@]}" --config scanhost.ini --date 20261221 --compare-module "${prefix}$work/none.so" \
  --out "$prefix$work/none.jsonl" >"$work/none.txt" 2>"$work/none.err"
code=$?
set -e
[ "$code" -eq 5 ] || fail "a module that does not load: exit $code, expected 5"
grep -q 'ended with exit code 5; nothing compared' "$work/none.err" || fail "$(cat "$work/none.err")"
[ ! -s "$work/none.txt" ] || fail "a summary was printed for a failed run"
exit "$status"
