#!/usr/bin/env bash
# The C1 and C2 handlers driven through a host build, two passes each:
#   old   the old C1 layout (count on line 87, 17 columns) and both C2 files
#         of the example day; a FIFO as the Shenzhen C1 file (refused at
#         once, never waited on);
#   bad   an empty C1 file, a binary one, a C2 count line of 2000000000 over
#         two records, a count line with a sign and blanks;
#   long  new-layout C1 files with a line of 10000 bytes and a missing file.
# Messages and log lines must equal the expected ones checked in beside this
# script, so both builds agree byte for byte.
# Usage: fund_scenarios.sh SOURCE_DIR WORK_DIR HOST [MODULE]
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
here="$source_dir/tests/e2e"
rm -rf "$work" && mkdir -p "$work/day"
cp "$source_dir/examples/day/sse/c1old_20261221.txt" "$work/day/sh_c1old_20261221.txt"
cp "$source_dir/examples/day/sse/c2_20261221.txt" "$work/day/sh_c2_20261221.txt"
cp "$source_dir/examples/day/szse/c2_20261221.txt" "$work/day/sz_c2_20261221.txt"

# lines N: N numbered header lines with CRLF.
lines() { for i in $(seq 1 "$1"); do printf 'HEADER%d\r\n' "$i"; done; }
# record CODE: a C1/C2 record line with the code at byte 20.
record() { printf 'C1%-18s%-6s%-40s\r\n' "" "$1" "FUND $1"; }

: >"$work/day/empty_c1_20261221.txt"
# Every byte value, 300 times over.
for b in $(seq 0 255); do printf "\\x$(printf %02x "$b")"; done >"$work/bytes.bin"
for round in $(seq 1 300); do cat "$work/bytes.bin"; done >"$work/day/binary_c1_20261221.txt"
{ lines 26; printf '2000000000\r\n'; record 510001; record 510002; } >"$work/day/huge_c2_20261221.txt"
{ lines 26; printf ' +1 \r\n'; record 159001; record 159002; } >"$work/day/signed_c2_20261221.txt"
{
  lines 91; printf '3\r\n'; record 510001
  printf '%-10000s\r\n' "C1 long line"; record 510003
} >"$work/day/long_c1_20261221.txt"

entry() {  # entry INI INDEX TYPE PATH
  printf 'etfname%d=F%d\r\netfcode%d=F%d\r\nexchangetype%d=%s\r\netfpath%d=%s\r\n' \
    "$2" "$2" "$2" "$2" "$2" "$3" "$2" "$4" >>"$1"
}
printf '[etf]\r\ncount=10\r\nenable_c1new=0\r\n' >"$work/old.ini"
entry "$work/old.ini" 6 ':' ./day/sh_c1old_YYYYMMDD.txt
entry "$work/old.ini" 7 'C' ./day/sh_c2_YYYYMMDD.txt
entry "$work/old.ini" 8 'D' ./day/sz_c2_YYYYMMDD.txt
entry "$work/old.ini" 9 ';' ./day/fifo_c1_YYYYMMDD.txt
mkfifo "$work/day/fifo_c1_20261221.txt"
printf '[etf]\r\ncount=10\r\n' >"$work/bad.ini"
entry "$work/bad.ini" 6 ':' ./day/empty_c1_YYYYMMDD.txt
entry "$work/bad.ini" 7 ';' ./day/binary_c1_YYYYMMDD.txt
entry "$work/bad.ini" 8 'C' ./day/huge_c2_YYYYMMDD.txt
entry "$work/bad.ini" 9 'D' ./day/signed_c2_YYYYMMDD.txt
printf '[etf]\r\ncount=8\r\nenable_c1new=1\r\n' >"$work/long.ini"
entry "$work/long.ini" 6 ':' ./day/long_c1_YYYYMMDD.txt
entry "$work/long.ini" 7 ';' ./day/missing_c1_YYYYMMDD.txt

cd "$work"
run() {  # run NAME: output files NAME.jsonl, NAME.log, NAME.summary.json
  local name=$1
  local args=(--config "$name.ini" --date 20261221 --passes 2 --out "$name.jsonl" --log "$name.log"
              --summary-json "$name.summary.json")
  [ -n "$module" ] && args+=(--module "$module")
  # A host that waits on the FIFO is ended and fails the scenario.
  if [[ "$host" == *.exe ]]; then
    timeout 120 "$source_dir/tools/wine_run.sh" "$host" "${args[@]}" 2>"$name.stderr"
  else
    timeout 120 "$host" "${args[@]}" 2>"$name.stderr"
  fi
}

status=0
for name in old bad long; do
  if ! run "$name"; then
    echo "$name: host failed: $(cat "$name.stderr")"
    status=1
  fi
  for kind in jsonl log; do
    diff -u "$here/expected/fund_$name.$kind" "$name.$kind" >"$name.$kind.diff" || {
      head -c 3000 "$name.$kind.diff"
      echo "$name.$kind differs from tests/e2e/expected/fund_$name.$kind"
      status=1
    }
  done
done
exit "$status"
