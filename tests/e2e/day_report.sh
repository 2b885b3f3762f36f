#!/usr/bin/env bash
# The day report through scanhost: the example day is "ok" on every entry;
# a copy of it with a file of each kind damaged gives the right status and
# note on exactly the damaged entries; without the analyzer's description
# file the announcement entry is an "error". Every report is laid out for
# COLUMNS=80 and no line is wider (Chinese characters take two columns).
# Usage: day_report.sh SOURCE_DIR WORK_DIR HOST [MODULE [OTHER_HOST [OTHER_MODULE]]]
#   HOST ending in .exe runs under wine (tools/wine_run.sh); MODULE "-" (or
#   none) is the module beside HOST. With OTHER_HOST the same days are run by
#   it too, and the two builds must write the same report and summary bytes
#   (apart from the summary's "elapsed_ms").
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-} other_host=${5:-} other_module=${6:-}
[ "$module" = - ] && module=""
[ "$other_module" = - ] && other_module=""
rm -rf "$work" && mkdir -p "$work"
export COLUMNS=80

# The damaged day: a copy of the example day.
#   6  its v21 file removed                       missing
#   7  its v21 file of 18 December                stale
#  12  the announcement file; entry 20 is a second announcement entry, whose
#      path the module checks while the analyzer reads entry 12's file
#  14  the Shenzhen C1 file replaced by 20000 random bytes
#  16  the Shenzhen C2 file cut before its count line (line 27)
#  18  one PCF file cut short, beside the two good ones
make_days() {
  local days=$1
  mkdir -p "$days"
  cp -r "$source_dir/examples" "$days/example"
  cp -r "$source_dir/examples" "$days/damaged"
  python3 - "$days/damaged" <<'PY'
import os, random, shutil, sys
day = sys.argv[1]
os.remove(f"{day}/day/sse/510300_20261221v21.ETF")
path = f"{day}/day/sse/510500_20261221v21.ETF"
data = open(path, "rb").read()
open(path, "wb").write(data.replace(b"TradingDay=20261221", b"TradingDay=20261218"))
noise = random.Random(20)
open(f"{day}/day/szse/c1_20261221.txt", "wb").write(bytes(noise.randrange(256) for _ in range(20000)))
path = f"{day}/day/szse/c2_20261221.txt"
lines = open(path, "rb").read().split(b"\n")
open(path, "wb").write(b"\n".join(lines[:20]) + b"\n")
path = f"{day}/day/szse/pcf_159925_20261221.xml"
data = open(path, "rb").read()
open(path, "wb").write(data[: len(data) // 2])
shutil.copy(f"{day}/day/sse/sfpm011221.txt", f"{day}/day/sse/sfpm02_1221.txt")
ini = open(f"{day}/scanhost.ini", encoding="utf-8").read()
ini = ini.replace("count=20", "count=21").replace(
    "[miscconfig]",
    "etfname20=second announcement\netfcode20=SFPM02\nexchangetype20=9\n"
    "etfpath20=./day/sse/sfpm02_MMDD.txt\n\n[miscconfig]")
open(f"{day}/scanhost.ini", "w", encoding="utf-8").write(ini)
PY
}

# bare_host HOST MODULE DIR: the host and its module in DIR, without the
# analyzer's description file sfpm01MMDD.xml beside them.
bare_host() {
  local from to=$3
  from=$(dirname "$1")
  mkdir -p "$to"
  if [[ "$1" == *.exe ]]; then
    cp "$from/scanhost.exe" "$from/vonmar.dll" "$from/msgkit.dll" "$from/dexcora.dll" "$to/"
  elif [ -n "${VONMAR_EMULATOR:-}" ]; then
    # An emulated build (aarch64 under qemu): $1 is the host's wrapper in
    # emulated/; the program itself, from bin/, gets a wrapper of its own.
    local name
    name=$(basename "$1")
    cp "$from/../bin/$name" "$to/$name.program"
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$VONMAR_EMULATOR" "$to/$name.program" >"$to/$name"
    chmod +x "$to/$name"
    cp "$(dirname "$2")"/lib*.so "$to/"
  else
    cp "$1" "$to/"
    cp "$(dirname "$2")"/lib*.so "$to/"
  fi
}

# run HOST MODULE DAY_DIR OUT NAME PASSES: the day for 21 December 2026.
run() {
  local host=$1 module=$2 day=$3 out=$4 name=$5 passes=$6 prefix=""
  [[ "$host" == *.exe ]] && prefix="Z:"
  local args=(--config scanhost.ini --date 20261221 --passes "$passes"
              --out "$prefix$out/$name.jsonl" --log "$prefix$out/$name.log"
              --summary-json "$prefix$out/$name.json" --report "$prefix$out/$name.txt")
  [ -n "$module" ] && args+=(--module "$module")
  if [[ "$host" == *.exe ]]; then
    (cd "$day" && "$source_dir/tools/wine_run.sh" "$host" "${args[@]}") 2>"$out/$name.err"
  else
    (cd "$day" && "$host" "${args[@]}") 2>"$out/$name.err"
  fi
}

# check OUT NAME: the rows of the summary against the expectations on
# standard input, one "index status [note text]" line per entry (the note
# text is found in one of the row's notes or log lines, and in no other
# row's); "ok|error" allows either. Then the table: one line per entry, its status first, and no line
# wider than 80 columns.
check() {
  local out=$1 name=$2
  cat >"$out/$name.expected"
  python3 - "$out/$name.json" "$out/$name.txt" "$out/$name.expected" <<'PY'
import json, sys, unicodedata
summary = json.load(open(sys.argv[1], encoding="utf-8"))
table = open(sys.argv[2], encoding="utf-8").read().split("\n")
rows = {row["index"]: row for row in summary["entries"]}
failed = []
expected = [line.split(" ", 2) for line in open(sys.argv[3]).read().strip().split("\n")]
if len(expected) != len(rows):
    failed.append(f"{len(rows)} rows, {len(expected)} expected")
for parts in expected:
    index, statuses = int(parts[0]), parts[1].split("|")
    row = rows[index]
    if row["status"] not in statuses:
        failed.append(f"entry {index}: {row['status']}, expected {parts[1]} "
                      f"(notes {row['notes']}, logs {[l['text'] for l in row['logs']]})")
    if len(parts) > 2:
        # The note stands on this row and on no other.
        for other in rows.values():
            texts = other["notes"] + [line["text"] for line in other["logs"]]
            found = any(parts[2] in text for text in texts)
            if found != (other["index"] == index):
                failed.append(f"entry {other['index']}: '{parts[2]}' {'' if found else 'not '}"
                              f"in its notes and lines: {texts}")
    line = next((l for l in table if l.split()[:2] == [row["status"], str(index)]), None)
    if line is None:
        failed.append(f"entry {index}: no table line starts with '{row['status']} {index}'")
def columns(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)
failed += [f"wider than 80: {l!r}" for l in table if columns(l) > 80]
if failed:
    print(f"{sys.argv[1]}:\n  " + "\n  ".join(failed))
    print("\n".join(table))
    sys.exit(1)
PY
}

# handler OUT NAME HANDLER FUNCTION: the messages of FUNCTION that stand on
# HANDLER's line.
handler_messages() {
  python3 - "$1/$2.json" "$3" "$4" <<'PY'
import json, sys
summary = json.load(open(sys.argv[1], encoding="utf-8"))
line = next((h for h in summary["handlers"] if h["handler"] == sys.argv[2]), {"messages": {}})
print(line["messages"].get(sys.argv[3], {"messages": 0})["messages"])
PY
}

# scenarios HOST MODULE OUT: runs the three days with HOST into OUT.
scenarios() {
  local host=$1 module=$2 out=$3 rc=0 days=$work/days
  mkdir -p "$out"
  bare_host "$host" "$module" "$out/bare"
  local bare_module=""
  [[ "$host" == *.exe ]] || bare_module="$out/bare/$(basename "$module")"
  run "$host" "$module" "$days/example" "$out" example 1
  run "$host" "$module" "$days/damaged" "$out" damaged 2
  run "$out/bare/$(basename "$host")" "$bare_module" "$days/example" "$out" nodesc 1

  check "$out" example <<<"$(for i in $(seq 0 19); do echo "$i ok"; done)" || rc=1
  # The C1 records cannot tell their handler: they stand on its line.
  [ "$(handler_messages "$out" example CDealC_1 112229)" = 70 ] ||
    { echo "example: the C1 handler's line lacks its 70 messages"; rc=1; }

  check "$out" damaged <<EOF || rc=1
0 ok
1 ok
2 ok
3 ok
4 ok
5 ok
6 missing 510300_20261221v21.ETF
7 stale tradingday 20261218, run date 20261221
8 ok
9 ok
10 ok
11 ok
12 ok the file of entry 20 exists
13 ok
14 error|waiting c1_20261221.txt
15 ok
16 error|waiting c2_20261221.txt
17 ok
18 error|waiting pcf_159925_20261221.xml
19 ok
20 empty the analyzer reads the file of entry 12
EOF

  # Only the Shanghai C1 file's records went out; they stand on the handler.
  [ "$(handler_messages "$out" damaged CDealC_1 112229)" -gt 0 ] ||
    { echo "damaged: the C1 handler's line has no messages"; rc=1; }

  check "$out" nodesc <<<"$(for i in $(seq 0 19); do
                              if [ "$i" = 12 ]; then echo "12 error LoadsfpmXml failed"
                              else echo "$i ok"; fi
                            done)" || rc=1
  return "$rc"
}

rc=0
make_days "$work/days"
scenarios "$host" "$module" "$work/first" || rc=1
if [ -n "$other_host" ]; then
  scenarios "$other_host" "$other_module" "$work/second" || rc=1
  for name in example damaged; do
    cmp "$work/first/$name.txt" "$work/second/$name.txt" || {
      echo "$name: the two builds' reports differ"
      diff "$work/first/$name.txt" "$work/second/$name.txt" | head -20
      rc=1
    }
  done
  # The summaries the same but for the time taken and, without the
  # description file, the host's own folder the module names.
  python3 - "$work" <<'PY' || rc=1
import json, sys
work = sys.argv[1]
def same(value, side):
    if isinstance(value, dict):
        return {k: same(v, side) for k, v in value.items() if k != "elapsed_ms"}
    if isinstance(value, list):
        return [same(v, side) for v in value]
    if isinstance(value, str):
        # (message texts show a backslash doubled)
        for folder in (f"{work}/{side}/bare/", "Z:" + f"{work}/{side}/bare/".replace("/", "\\\\")):
            value = value.replace(folder, "<host folder>/")
    return value
failed = False
for name in ("example", "damaged", "nodesc"):
    sides = [same(json.load(open(f"{work}/{side}/{name}.json", encoding="utf-8")), side)
             for side in ("first", "second")]
    if sides[0] != sides[1]:
        print(f"{name}: the two builds' summaries differ")
        failed = True
sys.exit(1 if failed else 0)
PY
fi
exit "$rc"
