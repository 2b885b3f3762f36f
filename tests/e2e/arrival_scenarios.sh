#!/usr/bin/env bash
# Files caught mid-copy, through a host build over three passes, the files
# changed between passes (scanhost --step waits for a line before each):
#   c1sh  a C1 file cut inside a record at InitHQScan, cut further before
#         pass 1, complete before pass 2: nothing from the cut states, then
#         exactly the complete file's three records;
#   c1sz  a C1 file with count 5 and three records, never changed: held at
#         InitHQScan, its three records from pass 1 on;
#   c2sh  a C2 file corrected during the day (same size, later modification
#         time): the new dates from pass 2 on;
#   c2sz  a C2 file with count 4, three records and a trailing Ctrl-Z: held,
#         then three records, never an empty one;
#   v21a  a v21 file cut in its header: held on pass 1, complete on pass 2;
#   v21b  a v21 file without "ENDENDEND", never changed: held on pass 1,
#         then its code information as the file stands;
#   szks  a cross-market file cut inside the second fund's keys: the first
#         fund goes out, the second is held until the file is complete;
#   sfpm  an announcement file torn inside a name: held, then complete.
# Messages and log lines must equal the expected ones checked in beside
# this script, so both builds agree byte for byte.
# Usage: arrival_scenarios.sh SOURCE_DIR WORK_DIR HOST [MODULE]
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
expected="$source_dir/tests/e2e/expected"
rm -rf "$work" && mkdir -p "$work/day" "$work/next"
cd "$work"

# Every state of every file: day/ holds what InitHQScan and pass 1 see,
# next/NAME.N the state moved in before pass N. Modification times step a
# minute per state, so that a state never shares one with the state before.
python3 - <<'PY'
import os

def lines(n):
    return b"".join(b"HEADER%d\r\n" % i for i in range(1, n + 1))

def record(code, width, name=b"FUND", date=b"20261228", exchange=b"1"):
    r = bytearray(b" " * width)
    def put(at, value):
        r[at:at + len(value)] = value
    put(20, code)
    if width >= 918:  # new C1 layout
        put(236, name + b" " + code)
        put(327, b"N")
        put(394, b"0000000000100000")
        put(675, exchange)
        put(902, b"0000000000001000")
    else:  # C2
        put(62, b"        " + date)
    return bytes(r) + b"\r\n"

def c1(count, codes):
    return lines(91) + count + b"\r\n" + b"".join(record(c, 918) for c in codes)

def c2(count, codes, date):
    return lines(26) + count + b"\r\n" + b"".join(record(c, 78, date=date) for c in codes)

c1_whole = c1(b"3", [b"510010", b"510020", b"510030"])
header = (b"Fundid1=510300\r\nCreationRedemptionUnit=900000\r\nRecordnum=2\r\n"
          b"CreationRedemption=1\r\nNAVperCU=3524000.25\r\nNAV=3.9156\r\n"
          b"EstimateCashComponent=1200.5\r\nCashComponent=1100.5\r\n"
          b"TradingDay=20261221\r\nPreTradingDay=20261218\r\n")
v21_whole = header + b"TAGTAG\r\n600000|A|100|1|||\r\n600036|B|200|1|||\r\nENDENDEND\r\n"
fund1 = (b"[FUNDBEGIN]\r\nFundID=159901\r\nTradingDay=20261221\r\nNAV=1.5\r\n"
         b"[RECORDBEGIN]\r\n1|600000|A|100|1|||||XSHG\r\n[RECORDEND]\r\n[FUNDEND]\r\n")
fund2 = (b"[FUNDBEGIN]\r\nFundID=159902\r\nTradingDay=20261221\r\nNAV=2.5\r\n"
         b"[RECORDBEGIN]\r\n1|000001|B|200|1|||||XSHE\r\n[RECORDEND]\r\n[FUNDEND]\r\n")
szks_head = b"[FILEBEGIN]\r\nFundNum=2\r\n"
sfpm_head = ("H0100|SFPM01|20261221|2\r\n"
             "R0106|502000|中证500分级|3|1000|1|50000|50000|11|0\r\n").encode("gbk")
sfpm_last = "R0106|502040|国防分级|3|2|1|10000|10000|10|0\r\n".encode("gbk")

states = [
    ("day/c1sh_20261221.txt", c1_whole[:-400]),
    ("next/c1sh.1", c1_whole[:-100]),
    ("next/c1sh.2", c1_whole),
    ("day/c1sz_20261221.txt", c1(b"5", [b"159010", b"159020", b"159030"])),
    ("day/c2sh_20261221.txt", c2(b"2", [b"510010", b"510020"], b"20261228")),
    ("next/c2sh.2", c2(b"2", [b"510010", b"510020"], b"20261229")),
    ("day/c2sz_20261221.txt", c2(b"4", [b"159010", b"159020", b"159030"], b"20261230") + b"\x1a"),
    ("day/510300_20261221v21.ETF", v21_whole[:60]),
    ("next/v21a.2", v21_whole),
    ("day/510500_20261221v21.ETF",
     header.replace(b"510300", b"510500") + b"TAGTAG\r\n600000|A|100|1|||\r\n"),
    ("day/szks_20261221.txt", szks_head + fund1 + fund2[:50]),
    ("next/szks.2", szks_head + fund1 + fund2 + b"[FILEEND]\r\n"),
    ("day/sfpm011221.txt", sfpm_head + sfpm_last[:sfpm_last.index("国".encode("gbk")) + 1]),
    ("next/sfpm.2", sfpm_head + sfpm_last + b"T0100|2\r\n"),
]
when = 1_800_000_000
for path, data in states:
    with open(path, "wb") as f:
        f.write(data)
    when += 60
    os.utime(path, (when, when))
PY

entry() {  # entry INDEX TYPE CODE PATH
  printf 'etfname%d=F%d\r\netfcode%d=%s\r\nexchangetype%d=%s\r\netfpath%d=%s\r\n' \
    "$1" "$1" "$1" "$3" "$1" "$2" "$1" "$4" >>arrival.ini
}
printf '[etf]\r\ncount=14\r\nenable_c1new=1\r\n' >arrival.ini
for i in 0 1 2 3 4 5; do printf 'etfpath%d=\r\n' "$i" >>arrival.ini; done
entry 6 '1' 510300 ./day/510300_YYYYMMDDv21.ETF
entry 7 '1' 510500 ./day/510500_YYYYMMDDv21.ETF
entry 8 '3' SZKS ./day/szks_YYYYMMDD.txt
entry 9 '9' SFPM ./day/sfpm01MMDD.txt
entry 10 ':' C1SH ./day/c1sh_YYYYMMDD.txt
entry 11 ';' C1SZ ./day/c1sz_YYYYMMDD.txt
entry 12 'C' C2SH ./day/c2sh_YYYYMMDD.txt
entry 13 'D' C2SZ ./day/c2sz_YYYYMMDD.txt
printf '[miscconfig]\r\ninterval_time=0\r\n' >>arrival.ini

# wait_for FILE TEXT: until the host has written TEXT into FILE (it writes
# out its log before it waits for the next line); a host that never does is
# a failure, not a hang.
wait_for() {
  for _ in $(seq 1 2400); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "never written to $1: $2"
  return 1
}

mkfifo step
args=(--config arrival.ini --date 20261221 --passes 3 --step --out arrival.jsonl
      --log arrival.log)
[ -n "$module" ] && args+=(--module "$module")
if [[ "$host" == *.exe ]]; then
  "$source_dir/tools/wine_run.sh" "$host" "${args[@]}" <step >stdout.txt 2>stderr.txt &
else
  "$host" "${args[@]}" <step >stdout.txt 2>stderr.txt &
fi
pid=$!
exec 3>step
status=0
{
  # After InitHQScan: the C1 file's first cut state is held.
  wait_for arrival.log 'C1文件[./day/c1sh_20261221.txt]尚未完整' &&
    mv next/c1sh.1 day/c1sh_20261221.txt && echo pass1 >&3 &&
    # After pass 1: the second cut state is held too.
    wait_for arrival.log '第95行的记录只有820字节' &&
    mv next/c1sh.2 day/c1sh_20261221.txt && mv next/c2sh.2 day/c2sh_20261221.txt &&
    mv next/v21a.2 day/510300_20261221v21.ETF && mv next/szks.2 day/szks_20261221.txt &&
    mv next/sfpm.2 day/sfpm011221.txt && echo pass2 >&3 && echo pass3 >&3
} || status=1
exec 3>&-
wait "$pid" || { echo "host failed: $(cat stderr.txt)"; status=1; }

diff -u "$expected/arrival.jsonl" arrival.jsonl || status=1
diff -u "$expected/arrival.log" arrival.log || status=1
exit "$status"
