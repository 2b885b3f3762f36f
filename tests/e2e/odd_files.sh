#!/usr/bin/env bash
# Odd files through a host build, run from the folder that holds them: a
# FIFO and a folder where ETF files should be (they fail like missing files,
# at once; a FIFO as a cross-market file too), files that start with a UTF-8
# byte order mark, record counts beyond 32 bits, numbers that are not
# decimal, market codes longer than their field, and a section file named
# without a folder. Messages and log lines must equal the expected ones, so
# both builds agree byte for byte; only the error of the folder is each
# system's own.
# Usage: odd_files.sh SOURCE_DIR WORK_DIR HOST [MODULE]
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
here="$source_dir/tests/e2e"
rm -rf "$work" && mkdir -p "$work" && cd "$work"

mkfifo fifo_v21.etf szks_fifo.txt
mkdir folder_v21.etf
printf '\xEF\xBB\xBF[ETFB]\r\nFundid1=510001\r\nRecordnum=1\r\nNAV=1.5\r\nTAGTAG\r\n600000|A|100|1|0.1||\r\nENDENDEND\r\n' >bom.txt
printf '\xEF\xBB\xBFFundid1=510002\r\nRecordnum=1\r\nTAGTAG\r\n600001|B|200|1|0.1||\r\nENDENDEND\r\n' >bom_v21.etf
printf 'Fundid1=510003\nRecordnum=99999999999999999999\nTradingDay=20261221\nTAGTAG\nENDENDEND\n' >big_v21.etf
printf '[ETFC]\nFundid1=510004\nRecordnum=99999999999999999999\nPublish=4294967297\nTAGTAG\nENDENDEND\n' >big.txt
printf 'Fundid1=510005\nNAV=0x10\nNAVperCU=inf\nCashComponent=nan\nEstimateCashComponent=1e999\nTAGTAG\nENDENDEND\n' >numbers_v21.etf
printf '[ETFM]\nFundID=159001\nTAGTAG\nA|N|1|1|0|1|2|%30sXSHG\nB|N|1|1|0|1|2|  XSHG \nC|N|1|1|0|1|2|%s\nD|N|1|1|0|1|2|\nENDENDEND\n' \
  '' "$(printf 'M%.0s' {1..40})" >market.txt
printf '[ETFR]\nFundid1=510007\nRecordnum=1\nNAV=2.25\nTAGTAG\n600002|R|300|1|0.1||\nENDENDEND\n' >rel.txt

entry() {  # entry N CODE TYPE PATH
  printf 'etfname%s=n%s\r\netfcode%s=%s\r\nexchangetype%s=%s\r\netfpath%s=%s\r\n' "$1" "$1" "$1" "$2" "$1" "$3" "$1" "$4"
}
{
  printf '[etf]\r\ncount=16\r\n'
  entry 6 F1 1 ./fifo_v21.etf
  entry 7 D1 1 ./folder_v21.etf
  entry 8 ETFB 1 ./bom.txt
  entry 9 X 1 ./bom_v21.etf
  entry 10 X 1 ./big_v21.etf
  entry 11 ETFC 1 ./big.txt
  entry 12 X 1 ./numbers_v21.etf
  entry 13 ETFM 2 ./market.txt
  entry 14 ETFR 1 rel.txt
  entry 15 SZKS 3 ./szks_fifo.txt
} >odd.ini

prefix="" folder_error="21, 错误原因: Is a directory"
if [[ "$host" == *.exe ]]; then
  prefix="Z:" folder_error="13, 错误原因: Permission denied"
fi
args=(--config "${prefix}$work/odd.ini" --passes 1 --out "${prefix}$work/odd.jsonl"
      --log "${prefix}$work/odd.log" --summary-json "${prefix}$work/summary.json")
[ -n "$module" ] && args+=(--module "$module")
# A load that waits on the FIFO would hold the host for ever.
set +e
if [[ "$host" == *.exe ]]; then
  timeout 120 "$source_dir/tools/wine_run.sh" "$host" "${args[@]}" 2>stderr.txt
else
  timeout 120 "$host" "${args[@]}" 2>stderr.txt
fi
rc=$?
set -e
status=0
if [ "$rc" -eq 124 ]; then
  echo "the host did not finish its pass in 120 s (a file that is not regular?)"
  exit 1
fi
[ "$rc" -eq 0 ] || { echo "host exit $rc: $(cat stderr.txt)"; status=1; }
sed "s/@FOLDER_ERROR@/$folder_error/" "$here/expected/odd_files.log" >expected.log
diff -u "$here/expected/odd_files.jsonl" odd.jsonl || status=1
diff -u expected.log odd.log || status=1
exit "$status"
