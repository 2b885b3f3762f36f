#!/usr/bin/env bash
# The trading-day generator (examples/generate_trading_day.py) against the
# host: the same arguments give the same bytes; a day of chosen counts on a
# chosen date (a Monday: its previous trading day is the Friday before) is
# read by scanhost with every entry "ok" and the messages its counts call
# for; a folder already holding a day and a date that is not a date are
# refused.
# Usage: generated_day.sh SOURCE_DIR WORK_DIR HOST [MODULE]
#   HOST ending in .exe runs under wine (tools/wine_run.sh).
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
generator="$source_dir/examples/generate_trading_day.py"
rm -rf "$work" && mkdir -p "$work"
rc=0

python3 "$generator" --out "$work/small_a" --size small >/dev/null
python3 "$generator" --out "$work/small_b" --size small >/dev/null
diff -r "$work/small_a" "$work/small_b" >/dev/null ||
  { echo "two runs with the same arguments wrote different days"; rc=1; }

if python3 "$generator" --out "$work/small_a" --size small 2>"$work/again.err"; then
  echo "a folder that holds a day was written over"; rc=1
fi
if python3 "$generator" --out "$work/bad_date" --date 20261301 2>"$work/date.err"; then
  echo "the date 20261301 was taken"; rc=1
fi
grep -q "not a date YYYYMMDD" "$work/date.err" || { echo "no reason given for a bad date"; rc=1; }

# etf 7 (the six built-in funds and one more), cross-market 3 funds, 9
# announcement records, C1 7 and C2 5 records per exchange, 2 PCF files.
date=20261228
day="$work/day_$date"
python3 "$generator" --out "$day" --size small --date "$date" --etf-files 7 --szks-funds 3 \
  --sfpm-records 9 --c1-records 7 --c2-records 5 --pcf-files 2 >/dev/null
grep -q '^PreTradingDay=20261225' "$day/day/sse/etf/etf0006_1228.txt" ||
  { echo "the previous trading day of $date is not 20261225"; rc=1; }

prefix=""
[[ "$host" == *.exe ]] && prefix="Z:"
args=(--config scanhost.ini --date "$date" --passes 1 --out "$prefix$work/day.jsonl"
      --log "$prefix$work/day.log" --summary-json "$prefix$work/day.json")
[ -n "$module" ] && args+=(--module "$module")
if [[ "$host" == *.exe ]]; then
  (cd "$day" && "$source_dir/tools/wine_run.sh" "$host" "${args[@]}") 2>"$work/day.err"
else
  (cd "$day" && "$host" "${args[@]}") 2>"$work/day.err"
fi

python3 - "$work/day.json" >"$work/day.rows" <<'PY'
import json, sys
summary = json.load(open(sys.argv[1], encoding="utf-8"))
for row in summary["entries"]:
    functions = [f"{k}={v['messages']}" for k, v in sorted(row["messages"].items())]
    if row["messages_on_handler"]:
        functions.append(f"on:{row['messages_on_handler']}")
    print(row["index"], row["status"], ",".join(functions) or "-")
for line in summary["handlers"]:
    functions = [f"{k}={v['messages']}" for k, v in sorted(line["messages"].items())]
    print(line["handler"], ",".join(functions) or "-")
PY
# The C1 records tell neither C1 entry: both exchanges' 14 stand on the
# handler's line; each PCF fund goes to the entry whose file name carries
# its code.
expected=$(for i in 0 1 2 3 4 5 6; do echo "$i ok 112205=1,112206=1"; done
           echo "7 ok 112205=3,112206=3"
           echo "8 ok 112218=9"
           echo "9 ok on:CDealC_1"
           echo "10 ok 112229=5"
           echo "11 ok on:CDealC_1"
           echo "12 ok 112229=5"
           echo "13 ok 112205=1,112206=1"
           echo "14 ok 112205=1,112206=1"
           echo "CDealC_1 112229=14")
if ! diff -u <(printf '%s\n' "$expected") "$work/day.rows"; then
  echo "the generated day's entries differ (summary in $work/day.json)"; rc=1
fi
exit "$rc"
