#!/usr/bin/env bash
# A replay of the three archived days of examples/archive/ (made with the
# day generator by examples/make_archive.py) in one run (--date 20261221
# --to 20261223): a day marker before each day's messages, the C2 files read
# again at each day change, the changed basket of day 2, the missing file of
# day 3 in the day report; and scanhost diff of the replay against a copy
# with one value changed names that day.
# Usage: archive_replay.sh SOURCE_DIR WORK_DIR HOST [MODULE]
#   HOST ending in .exe runs under wine (tools/wine_run.sh).
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
rm -rf "$work" && mkdir -p "$work"
cd "$source_dir/examples/archive"
run=("$host")
prefix=""
if [[ "$host" == *.exe ]]; then
  run=("$source_dir/tools/wine_run.sh" "$host")
  prefix="Z:"  # Windows sees the Linux root as drive Z:
fi
args=(--config scanhost.ini --date 20261221 --to 20261223 --out "$prefix$work/days.jsonl"
  --log "$prefix$work/days.log" --summary-json "$prefix$work/summary.json"
  --report "$prefix$work/report.txt")
[ -n "$module" ] && args+=(--module "$module")
"${run[@]}" "${args[@]}" 2>"$work/stderr.txt"

python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

days, current = {}, None
markers = []
for number, line in enumerate(open(f"{work}/days.jsonl", encoding="utf-8"), 1):
    message = json.loads(line)
    if "day" in message:
        markers.append((number, message["day"]))
        current = days.setdefault(message["day"], [])
        continue
    check(current is not None, f"line {number}: a message before the first day marker")
    current.append(message)
check([day for _, day in markers] == [20261221, 20261222, 20261223], f"markers {markers}")
check(markers and markers[0][0] == 1, "the first line is not a day marker")

def rows_of(day, function, code):
    found = []
    for message in days.get(day, []):
        data = message["data"]
        names = [column["name"] for column in data["columns"]]
        if message["function"] == function and data["rows"][0][names.index("stock_code")] == code:
            found.append(dict(zip(names, data["rows"][0])))
    return found

# The C2 file of each day is read at its day change: 510000's date follows it.
for day, date in ((20261221, "20261222"), (20261222, "20261228"), (20261223, "20261222")):
    c2 = [row for row in rows_of(day, 112229, "510000") if "redemption_date" in row]
    check([row["redemption_date"] for row in c2] == [date], f"{day}: 510000 C2 rows {c2}")
    info = rows_of(day, 112205, "510000")
    check([row["tradingday"] for row in info] == [day], f"{day}: 510000 tradingday {info}")
# The basket of 510006: on day 2 600002 holds 350 and 600004 joins.
def components(day):
    return [[r[0], r[2].strip()] for m in rows_of(day, 112206, "510006")
            for r in m["busi_data"]["rows"]]
check(["600002", "300"] in components(20261221) and ["600004", "500"] not in components(20261221),
      f"day 1 basket {components(20261221)}")
check(["600002", "350"] in components(20261222) and ["600004", "500"] in components(20261222),
      f"day 2 basket {components(20261222)}")
check(rows_of(20261223, 112205, "510006") == [], "day 3 still has 510006")

summary = json.loads(open(f"{work}/summary.json", encoding="utf-8").read())
check(not {"entries", "handlers", "unplaced_logs"} & set(summary),
      "the replay's summary has report rows outside its days")
check([d["day"] for d in summary.get("days", [])] == [20261221, 20261222, 20261223],
      "summary days")
expected_status = {20261221: "ok", 20261222: "ok", 20261223: "missing"}
for section in summary.get("days", []):
    check("handlers" in section and "unplaced_logs" in section, f"{section['day']}: handlers")
    statuses = [entry["status"] for entry in section["entries"]]
    want = ["ok"] * 11
    want[6] = expected_status[section["day"]]
    check(statuses == want, f"{section['day']}: statuses {statuses}")
    check(section["passes"] == 1 and section["ticks"] == 22, f"{section['day']}: {section}")
    rows = section["entries"][6]["messages"].get("112206", {}).get("rows")
    want_rows = {20261221: 5, 20261222: 6, 20261223: None}[section["day"]]
    check(rows == want_rows, f"{section['day']}: 510006 component rows {rows}")
    c2 = section["entries"][8]["messages"].get("112229", {}).get("messages")
    check(c2 == 6, f"{section['day']}: Shanghai C2 messages {c2}")
check(summary["ticks"] == 66 and summary["passes"] == 3, f"totals {summary['ticks']}")

report = open(f"{work}/report.txt", encoding="utf-8").read()
headers = [line for line in report.splitlines() if line.startswith("day report for")]
check(headers == [f"day report for {d}, 1 pass" for d in (20261221, 20261222, 20261223)],
      f"report sections {headers}")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
PY

# The diff compares day by day: one value changed on day 2 is named so.
sed '/^{"day": 20261222}$/,/^{"day": 20261223}$/ s/"     350"/"     360"/' \
  "$work/days.jsonl" >"$work/changed.jsonl"
set +e
"${run[@]}" diff "$prefix$work/days.jsonl" "$prefix$work/changed.jsonl" >"$work/diff.txt" \
  2>"$work/diff.err"
code=$?
set -e
if [ "$code" -ne 1 ] || ! grep -q '^  day 20261222 112206 ETF "510006": busi_data row "600002" component_amount_str: "     350" -> "     360"$' "$work/diff.txt"; then
  echo "FAIL: diff of the replay (exit $code):"
  cat "$work/diff.txt" "$work/diff.err"
  exit 1
fi
