#!/usr/bin/env bash
# The day report through scanhost, on the example day and on a damaged copy
# of it: the example day is "ok" on every entry with its counts; with one
# file missing (entry 6), one from the day before (entry 7: TradingDay
# 20261218) and one broken (entry 11, the cross-market file) exactly those
# rows say "missing", "stale" and "error". Checks the "entries" of
# --summary-json and the table of --report.
# Usage: day_report.sh SOURCE_DIR WORK_DIR HOST [MODULE]
#   HOST ending in .exe runs under wine (tools/wine_run.sh).
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
rm -rf "$work" && mkdir -p "$work"

# run DAY_DIR NAME: one pass over DAY_DIR's configuration for 21 December 2026.
run() {
  local day=$1 name=$2 prefix=""
  [[ "$host" == *.exe ]] && prefix="Z:"
  local args=(--config scanhost.ini --date 20261221 --passes 1
              --out "$prefix$work/$name.jsonl" --log "$prefix$work/$name.log"
              --summary-json "$prefix$work/$name.json" --report "$prefix$work/$name.txt")
  [ -n "$module" ] && args+=(--module "$module")
  if [[ "$host" == *.exe ]]; then
    (cd "$day" && "$source_dir/tools/wine_run.sh" "$host" "${args[@]}") 2>"$work/$name.err"
  else
    (cd "$day" && "$host" "${args[@]}") 2>"$work/$name.err"
  fi
}

# check NAME EXPECTED: EXPECTED is one "index status functions" line per
# entry, functions as FUNCTION=MESSAGES joined by commas ("-" for none).
check() {
  local name=$1 expected=$2
  python3 - "$work/$name.json" >"$work/$name.rows" <<'PY'
import json, sys
summary = json.load(open(sys.argv[1], encoding="utf-8"))
for row in summary["entries"]:
    functions = [f"{k}={v['messages']}" for k, v in sorted(row["messages"].items())]
    functions += [f"shared:{k}={v['messages']}" for k, v in sorted(row["shared_messages"].items())]
    print(row["index"], row["status"], ",".join(functions) or "-")
PY
  if ! diff -u <(printf '%s\n' "$expected") "$work/$name.rows"; then
    echo "$name: the entries differ (summary in $work/$name.json)"
    return 1
  fi
  # The table has one line per entry, its status word last.
  local table_rows
  table_rows=$(grep -cE '^[0-9]+ ' "$work/$name.txt" || true)
  if [ "$table_rows" -ne "$(printf '%s\n' "$expected" | wc -l)" ]; then
    echo "$name: the table has $table_rows entry lines"; cat "$work/$name.txt"; return 1
  fi
  while read -r index word _; do
    grep -qE "^$index .* $word\$" "$work/$name.txt" ||
      { echo "$name: table row $index is not '$word'"; cat "$work/$name.txt"; return 1; }
  done <<<"$expected"
}

# The C1, C2 and PCF entries: the two C1 handlers send the same function with
# the file's exchange_type, so their messages are shared; each C2 handler
# writes its own exchange text.
c1_c2() {
  echo "13 ok shared:112229=70"
  echo "14 ok shared:112229=70"
  echo "15 ok 112229=25"
  echo "16 ok 112229=20"
  # Three PCF entries: one handler publishes every fund it holds, and
  # nothing in its messages names the entry, so the three share them.
  for i in 17 18 19; do echo "$i ok shared:112205=3,shared:112206=3"; done
}

rc=0
run "$source_dir/examples" example
check example "$(for i in 0 1 2 3 4 5 6 7 8 9 10; do echo "$i ok 112205=1,112206=1"; done
                 echo "11 ok 112205=30,112206=29"
                 echo "12 ok 112218=5"
                 c1_c2)" || rc=1

bad="$work/bad_day"
cp -r "$source_dir/examples" "$bad"
rm "$bad/day/sse/510300_20261221v21.ETF"
sed -i 's/^TradingDay=20261221/TradingDay=20261218/' "$bad/day/sse/510500_20261221v21.ETF"
printf 'not a cross-market file\r\n' >"$bad/day/szse/szks_etf20261221.txt"
run "$bad" bad
check bad "$(for i in 0 1 2 3 4 5; do echo "$i ok 112205=1,112206=1"; done
             echo "6 missing -"
             echo "7 stale 112205=1,112206=1"
             for i in 8 9 10; do echo "$i ok 112205=1,112206=1"; done
             echo "11 error -"
             echo "12 ok 112218=5"
             c1_c2)" || rc=1
grep -q 'tradingday 20261218, run date 20261221' "$work/bad.txt" ||
  { echo "bad: the stale row does not name the two days"; rc=1; }
exit "$rc"
