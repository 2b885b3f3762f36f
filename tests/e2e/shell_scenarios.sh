#!/usr/bin/env bash
# The module's shell driven through a host build: a list of eight entries
# with nothing configured but "count" (a pass is 16 ticks; every missing
# setting is reported), and a "count" so large that the list cannot exist
# (InitHQScan fails with -6 and no tick runs anything). Log lines and
# summaries must equal the expected ones, so both builds agree byte for byte.
# ReleaseHQScan releases the ETF list and the announcement handler: two
# "released" lines.
# Usage: shell_scenarios.sh SOURCE_DIR WORK_DIR HOST [MODULE]
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
here="$source_dir/tests/e2e"
rm -rf "$work" && mkdir -p "$work"
printf '[etf]\r\ncount=8\r\n' >"$work/eight.ini"
printf '[etf]\r\ncount=2000000000\r\n' >"$work/huge.ini"

run() {  # run NAME EXTRA_ARGS...: exit status in $work/NAME.rc
  local name=$1; shift
  local prefix=""
  [[ "$host" == *.exe ]] && prefix="Z:"
  local args=(--config "$prefix$work/$name.ini" --log "$prefix$work/$name.log"
              --summary-json "$prefix$work/$name.summary.json" --out "$prefix$work/$name.jsonl" "$@")
  [ -n "$module" ] && args+=(--module "$module")
  set +e
  if [[ "$host" == *.exe ]]; then
    "$source_dir/tools/wine_run.sh" "$host" "${args[@]}" 2>"$work/$name.stderr"
  else
    "$host" "${args[@]}" 2>"$work/$name.stderr"
  fi
  echo $? >"$work/$name.rc"
  sed -i 's/\r$//' "$work/$name.stderr"  # the Windows console's line ends
  set -e
}

status=0
expect_same() {  # expect_same EXPECTED ACTUAL
  if ! diff -u "$1" "$2"; then status=1; fi
}
# The summary without its elapsed time.
# The summary without its time and without the day report's rows.
summary() { sed -E 's/, "elapsed_ms": [0-9]+//; s/, "entries": \[.*\]\}$/}/' "$1"; }

run eight --passes 2
expect_same "$here/expected/eight.log" "$work/eight.log"
[ "$(summary "$work/eight.summary.json")" = \
  '{"ticks": 32, "passes": 2, "messages": {}, "logs": {"2": 3, "4": 14}}' ] ||
  { echo "eight: $(cat "$work/eight.summary.json")"; status=1; }
[ "$(cat "$work/eight.rc")" = 0 ] || { echo "eight: exit $(cat "$work/eight.rc")"; status=1; }
# The day report's rows: eight entries, none with a path.
[ "$(grep -o '"status": "missing", "notes": \["no path configured"\]' "$work/eight.summary.json" |
     wc -l)" -eq 8 ] || { echo "eight: the entries are not eight without a path"; status=1; }

# Every entry lacks its file: each header tick fails with -1, each component
# tick with 4, except the one that ends a pass, which returns 1.
grep -qx 'scanhost: TimeCall results: -1 x16, 1 x2, 4 x14' "$work/eight.stderr" ||
  { echo "eight: $(grep 'TimeCall results' "$work/eight.stderr")"; status=1; }
cp "$work/eight.ini" "$work/short.ini"
run short --ticks 15
grep -qx 'scanhost: TimeCall results: -1 x8, 4 x7' "$work/short.stderr" ||
  { echo "short: 15 ticks must not end a pass: $(grep 'TimeCall results' "$work/short.stderr")"; status=1; }

run huge --ticks 3
expect_same "$here/expected/huge.log" "$work/huge.log"
[ "$(cat "$work/huge.rc")" != 0 ] || { echo "huge: InitHQScan failure not reported"; status=1; }
grep -q 'InitHQScan returned -6' "$work/huge.stderr" ||
  { echo "huge: $(cat "$work/huge.stderr")"; status=1; }
exit "$status"
