#!/usr/bin/env bash
# Texts and numbers as the files write them, through a host build, one pass:
#   a Shanghai section file and a v21 file whose component names hold a GBK
#   character ending in 0x7C (億 = 83 7C), a name with a character across
#   byte 31, a stray lead byte of a row without such a character (A1) just
#   before a real "|", and v21 integers written in hexadecimal, after 30
#   zeros and past 32 bits;
#   a cross-market file with a fund code whose character crosses byte 6,
#   such names, a market code cut before it is trimmed, integers past 32 bits
#   or after zeros and a decimal too large for a double;
#   C1 files of the new layout with a GBK name whose first bytes look like
#   UTF-8 (睿博成长混合, EE A3 ...), a name that ends on a lead byte once its
#   last byte is dropped (中亅), a UTF-8 name, and a count line after zeros;
#   a C2 file with a date past 32 bits and a hexadecimal count;
#   an announcement file whose name and share class names hold 億 and whose
#   merge unit has leading spaces only.
# Messages and log lines must equal the expected ones checked in beside this
# script, so both builds agree byte for byte.
# Usage: file_texts.sh SOURCE_DIR WORK_DIR HOST [MODULE]
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
here="$source_dir/tests/e2e"
rm -rf "$work" && mkdir -p "$work/day"
cd "$work"

python3 - <<'EOF'
day = "day/"
yi = b"\x83\x7c"            # 億
zhong = b"\xd6\xd0"         # 中
name_yi = yi + b"\xd4\xaa\xb7\xd6\xbc\xb6"  # 億元分级

def write(name, data):
    with open(day + name, "wb") as f:
        f.write(data)

long_name = b"N" * 30 + zhong + b"tail"
write("texts.txt", b"\r\n".join([
    b"[ETFT]", b"Fundid1=510050", b"Recordnum=3", b"TAGTAG",
    b"600000|" + name_yi + b"|100|1|0.1|||XSHG",
    b"600001|" + long_name + b"|200|1|0.1|||XSHG",
    b"600002|A\xa1|300|1|0.1|||XSHG",
    b"ENDENDEND", b""]))
write("510060_20261221v21.ETF", b"\r\n".join([
    b"Fundid1=510060", b"Recordnum=0x3", b"TradingDay= 000000000000000000000000000000020261221",
    b"PreTradingDay=-99999999999", b"Publish=4294967297", b"TAGTAG",
    b"600003|" + name_yi + b"|100|1|0.1||",
    b"ENDENDEND", b""]))

write("szks20261221.txt", b"\r\n".join([
    b"[FILEBEGIN]", b"FundNum=0000000000000000000000000000001", b"[FUNDBEGIN]",
    b"FundID=15990" + zhong, b"Creation=1", b"Redemption=1",
    b"TotalRecordNum=0000000000000000000000000000003",
    b"CreationRedemptionUnit=4294967297", b"Publish=0x1", b"TradingDay=20261221",
    b"PreTradingDay=9999999999999999", b"CashComponent=1e400", b"NAV=-2e999",
    b"[RECORDBEGIN]",
    b"1|600000|" + name_yi + b"|5400|2|0.1|58320.00||XSHG",
    b"2|600001|" + long_name + b"|100|1|0.1|||" + b" " * 30 + b"XSHG",
    b"3|600002|A\xa1|300|1|0.1|||XSHE",
    b"[RECORDEND]", b"[FUNDEND]", b"[FILEEND]", b""]))

def c1_record(code, name):
    # The new layout: code at byte 20, the name at 236 (40 bytes), the
    # exchange type at 675, a record of 918 bytes.
    line = bytearray(b" " * 918)
    line[0:2] = b"C1"
    line[20:26] = code
    line[236:236 + len(name)] = name
    line[675:676] = b"1"
    return bytes(line)

header = b"".join(b"HEADER%d\r\n" % i for i in range(1, 92))
rui = "睿博成长混合".encode("gbk")
write("sh_c1_20261221.txt", header + b"0000000000000000000000000000003\r\n" + b"\r\n".join([
    c1_record(b"519001", rui),
    c1_record(b"519002", zhong + b"\x81\x7c"),   # 中亅
    c1_record(b"519003", "沪深".encode("utf-8")),
]) + b"\r\n")
write("sz_c1_20261221.txt", header + b"0x2\r\n" + c1_record(b"159001", rui) + b"\r\n")

def c2_record(code, date):
    line = bytearray(b" " * 78)
    line[0:2] = b"C2"
    line[20:26] = code
    line[62:62 + len(date)] = date
    return bytes(line)

c2_header = b"".join(b"HEADER%d\r\n" % i for i in range(1, 27))
write("sh_c2_20261221.txt", c2_header + b"2\r\n" + c2_record(b"519001", b"9999999999999999") +
      b"\r\n" + c2_record(b"519002", b"-20261221") + b"\r\n")
write("sz_c2_20261221.txt", c2_header + b"0x1\r\n" + c2_record(b"159001", b"20261221") + b"\r\n")

write("sfpm011221.txt", b"\n".join([
    b"H0100|SFPM01|20261221|2",
    b"R0106|150100|" + name_yi + b"|3|  1000|1|50000|50000|11|2|150101|" + yi + b"A|0.50|11|150102|"
    + yi + b"B|0.50|11",
    b"R0106|150200|\xd6\xd0|3|2|1|10000|10000|11|0x1|150201|X|1.00|11",
    b"T0100|2", b""]))
EOF

entry() {  # entry INDEX NAME TYPE PATH
  printf 'etfname%d=%s\r\netfcode%d=%s\r\nexchangetype%d=%s\r\netfpath%d=%s\r\n' \
    "$1" "$2" "$1" "$2" "$1" "$3" "$1" "$4" >>texts.ini
}
printf '[etf]\r\ncount=14\r\nenable_c1new=1\r\n' >texts.ini
for i in 0 1 2 3 4 5; do printf 'etfpath%d=\r\n' "$i" >>texts.ini; done
entry 6 ETFT 1 ./day/texts.txt
entry 7 X 1 ./day/510060_YYYYMMDDv21.ETF
entry 8 SZKS 3 ./day/szksYYYYMMDD.txt
entry 9 SFPM01 9 ./day/sfpm01MMDD.txt
entry 10 C1SH ':' ./day/sh_c1_YYYYMMDD.txt
entry 11 C1SZ ';' ./day/sz_c1_YYYYMMDD.txt
entry 12 C2SH C ./day/sh_c2_YYYYMMDD.txt
entry 13 C2SZ D ./day/sz_c2_YYYYMMDD.txt
printf '[miscconfig]\r\ninterval_time=0\r\n' >>texts.ini

args=(--config texts.ini --date 20261221 --passes 1 --out texts.jsonl --log texts.log
      --summary-json summary.json)
[ -n "$module" ] && args+=(--module "$module")
if [[ "$host" == *.exe ]]; then
  timeout 120 "$source_dir/tools/wine_run.sh" "$host" "${args[@]}" 2>stderr.txt
else
  timeout 120 "$host" "${args[@]}" 2>stderr.txt
fi || { echo "host failed: $(cat stderr.txt)"; exit 1; }
status=0
for kind in jsonl log; do
  diff -u "$here/expected/file_texts.$kind" "texts.$kind" >"texts.$kind.diff" || {
    head -c 4000 "texts.$kind.diff"
    echo "texts.$kind differs from tests/e2e/expected/file_texts.$kind"
    status=1
  }
done
exit "$status"
