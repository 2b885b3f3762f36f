#!/usr/bin/env bash
# Runs one pass over the bundled example day with a host build and compares
# its messages and log lines with the expected ones checked in beside the
# example (examples/expected/). The Linux and the Windows build are held to
# the same files, so their outputs are equal byte for byte.
# Usage: run_example_day.sh SOURCE_DIR WORK_DIR HOST [MODULE]
#   HOST ending in .exe runs under wine (tools/wine_run.sh).
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
rm -rf "$work" && mkdir -p "$work"
cd "$source_dir/examples"
args=(--config scanhost.ini --date 20261221 --passes 1)
[ -n "$module" ] && args+=(--module "$module")
if [[ "$host" == *.exe ]]; then
  # Windows sees the Linux root as drive Z:.
  args+=(--out "Z:$work/day.jsonl" --log "Z:$work/day.log" --summary-json "Z:$work/summary.json")
  "$source_dir/tools/wine_run.sh" "$host" "${args[@]}" 2>"$work/stderr.txt"
else
  args+=(--out "$work/day.jsonl" --log "$work/day.log" --summary-json "$work/summary.json")
  "$host" "${args[@]}" 2>"$work/stderr.txt"
fi
status=0
diff -u "$source_dir/examples/expected/day.jsonl" "$work/day.jsonl" >"$work/day.diff" || status=1
diff -u "$source_dir/examples/expected/day.log" "$work/day.log" >>"$work/day.diff" || status=1
if [ "$status" -ne 0 ]; then
  head -c 4000 "$work/day.diff"
  echo "output differs from examples/expected (full diff in $work/day.diff)"
fi
grep -Eq '"passes": *1[,}]' "$work/summary.json" || { echo "summary: $(cat "$work/summary.json")"; status=1; }
exit "$status"
