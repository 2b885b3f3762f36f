#!/usr/bin/env bash
# Hostile and unfinished XML through a host build, run from the folder that
# holds the files, with a copy of the host whose description file
# sfpm01MMDD.xml is nested 50,000 levels deep:
# - the description file must not overflow the stack at InitHQScan: the
#   announcement entry fails with its lines and every other entry publishes;
# - in place of a PCF file a FIFO and /dev/zero (Linux) or NUL (Windows)
#   are refused at once, as are a file with 100,000 attributes in one
#   element and one nested 50,000 deep, each with its row;
# - a PCF file cut short is held at InitHQScan and refused on the pass that
#   finds it unchanged.
# Then, with the host ticking until it is stopped, a PCF file that loaded
# is rewritten: a torn copy is held, then refused once it stays unchanged
# (the record loaded before goes on being published), and the completed
# copy is published from the pass that finds it. Messages and log lines must equal the expected ones, so both builds
# agree byte for byte.
# Usage: hostile_files.sh SOURCE_DIR WORK_DIR HOST [MODULE]
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
here="$source_dir/tests/e2e"
day="$source_dir/examples/day"
rm -rf "$work" && mkdir -p "$work/bin" && cd "$work"

# An emulated build (aarch64 under qemu) names its emulator in
# VONMAR_EMULATOR and hands the host's wrapper in emulated/: the copy is of
# the program itself, in bin/, and runs through the emulator.
emulator=()
if [ -n "${VONMAR_EMULATOR:-}" ]; then
  emulator=("$VONMAR_EMULATOR")
  host="$(dirname "$host")/../bin/$(basename "$host")"
fi
# The host and its libraries beside the hostile description file.
bin=$(dirname "$host")
if [[ "$host" == *.exe ]]; then
  cp "$host" "$bin/vonmar.dll" "$bin/msgkit.dll" "$bin/dexcora.dll" bin/
  windows=1
else
  cp "$host" "$module" "$bin/libmsgkit.so" "$bin/libdexcora.so" bin/
  windows=0
fi
host_copy="$work/bin/$(basename "$host")"
python3 - "$day/szse/pcf_159915_20261221.xml" "$work" <<'PY'
import sys
source, work = sys.argv[1], sys.argv[2]
with open(work + "/bin/sfpm01MMDD.xml", "w") as f:
    f.write('<?xml version="1.0"?>\n<description separator="|">' + "<x>" * 50000 + "\n")
text = open(source, encoding="utf-8").read()
at = text.index("<Version") + len("<Version")
attributes = "".join(' a%d="1"' % i for i in range(100000))
open(work + "/wide.xml", "w", encoding="utf-8").write(text[:at] + attributes + text[at:])
at = text.index("  <Components>")
open(work + "/deep.xml", "w", encoding="utf-8").write(text[:at] + "<x>" * 50000 + text[at:])
open(work + "/torn.xml", "wb").write(text.encode("utf-8")[:1000])
PY
cp "$day/szse/pcf_159925_20261221.xml" good.xml
cp "$day/sse/sfpm011221.txt" sfpm011221.txt
if [ "$windows" = 1 ]; then
  device1=NUL device2=NUL
else
  mkfifo fifo.xml
  ln -s /dev/zero zero.xml
  device1=./fifo.xml device2=./zero.xml
fi

entry() {  # entry N CODE TYPE PATH
  printf 'etfname%s=n%s\r\netfcode%s=%s\r\nexchangetype%s=%s\r\netfpath%s=%s\r\n' "$1" "$1" "$1" "$2" "$1" "$3" "$1" "$4"
}
{
  printf '[etf]\r\ncount=13\r\n'
  entry 6 S 9 ./sfpm01MMDD.txt
  entry 7 P1 '<' "$device1"
  entry 8 P2 '=' "$device2"
  entry 9 P3 '<' ./wide.xml
  entry 10 P4 '<' ./deep.xml
  entry 11 P5 '>' ./good.xml
  entry 12 P6 '<' ./torn.xml
  printf '[miscconfig]\r\ninterval_time=0\r\n'
} >hostile.ini

prefix=""
[ "$windows" = 1 ] && prefix="Z:"
run() {  # run ARGS...: the host copy, with a watchdog against a hang
  local args=("$@")
  [ "$windows" = 0 ] && args+=(--module "$work/bin/$(basename "$module")")
  if [ "$windows" = 1 ]; then
    timeout 120 "$source_dir/tools/wine_run.sh" "$host_copy" "${args[@]}"
  else
    timeout 120 "${emulator[@]}" "$host_copy" "${args[@]}"
  fi
}
set +e
run --config "${prefix}$work/hostile.ini" --date 20261221 --passes 2 \
  --out "${prefix}$work/hostile.jsonl" --log "${prefix}$work/hostile.log" 2>stderr.txt
rc=$?
set -e
status=0
if [ "$rc" -eq 124 ]; then
  echo "the host did not finish two passes in 120 s"
  exit 1
fi
[ "$rc" -eq 0 ] || { echo "host exit $rc: $(cat stderr.txt)"; status=1; }
if [ "$windows" = 1 ]; then
  description="Z:$(printf '%s' "$work/bin/sfpm01MMDD.xml" | tr / '\\')"
else
  description="$work/bin/sfpm01MMDD.xml"
fi
size=$(stat -c %s bin/sfpm01MMDD.xml)
expected_log() {  # the expected log with this build's names
  python3 - "$1" "$device1" "$device2" "$description" "$size" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
for name, value in zip(("@DEVICE1@", "@DEVICE2@", "@DESCRIPTION@", "@SIZE@"), sys.argv[2:]):
    text = text.replace(name, value)
sys.stdout.write(text)
PY
}
expected_log "$here/expected/hostile_files.log" >expected.log
diff -u "$here/expected/hostile_files.jsonl" hostile.jsonl || status=1
diff -u expected.log hostile.log || status=1

# A rewritten PCF file, with the host ticking every 20 ms until it is
# stopped. Each copy is written beside the file and renamed over it, so the
# host never meets a copy half written by this script. The steps wait on
# what the host has written (a watchdog of 60 s each), never on time.
mkdir rewrite && cd rewrite
cp "$day/szse/pcf_159915_20261221.xml" fund.xml
sed 's|<EstimateCashComponent>[^<]*<|<EstimateCashComponent>31000.25<|' fund.xml >fund.new
head -c 1500 fund.new >torn.tmp
{
  printf '[etf]\r\ncount=7\r\n'
  entry 6 P '<' ./fund.xml
} >rewrite.ini
args=(--config "${prefix}$work/rewrite/rewrite.ini" --date 20261221 --interval-ms 20
      --out "${prefix}$work/rewrite/rewrite.jsonl" --log "${prefix}$work/rewrite/rewrite.log")
if [ "$windows" = 1 ]; then
  : "${WINEPREFIX:=${TMPDIR:-/tmp}/vonmar-wineprefix}"
  export WINEPREFIX WINEDEBUG=-all
  wine "$host_copy" "${args[@]}" >rewrite.stdout 2>rewrite.stderr &
else
  "${emulator[@]}" "$host_copy" "${args[@]}" --module "$work/bin/$(basename "$module")" \
    >rewrite.stdout 2>rewrite.stderr &
fi
pid=$!
wait_for() {  # wait_for FILE TEXT: until FILE holds TEXT
  for _ in $(seq 600); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the host ended early: $(cat rewrite.stderr)"; return 1; }
    sleep 0.1
  done
  echo "waited 60 s for: $2"
  return 1
}
step_status=0
{
  wait_for rewrite.jsonl '{"function": 112206' &&
    mv torn.tmp fund.xml && wait_for rewrite.log '尚未完整' && wait_for rewrite.log '文件未再变化' &&
    mv fund.new fund.xml && wait_for rewrite.jsonl '31000.25'
} || step_status=1
kill -INT "$pid" 2>/dev/null || true
wait "$pid" || { echo "the host did not stop cleanly"; step_status=1; }
[ "$step_status" = 0 ] || status=1
# Each pass's code information as its cash figure, repeats folded: the
# loaded file, then the completed rewrite, and nothing from the torn copy.
cash=$(sed -nE 's/^\{"function": 112205,.*"rows": \[\["2", "159915", "0", [0-9]+, ([-0-9.]+),.*/\1/p' rewrite.jsonl | uniq | tr '\n' ' ')
[ "$cash" = "$(sed -nE 's|.*<EstimateCashComponent>([^<]*)<.*|\1|p' "$day/szse/pcf_159915_20261221.xml") 31000.25 " ] ||
  { echo "cash figures published, in order: $cash"; status=1; }
grep -F 'CDealSzPcf' rewrite.log >pcf.log || true
diff -u "$here/expected/hostile_rewrite.log" pcf.log || status=1
exit "$status"
