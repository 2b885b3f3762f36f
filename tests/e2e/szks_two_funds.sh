#!/usr/bin/env bash
# A Shenzhen cross-market file of two funds (FundNum 2) through a host build:
# two 112205 on the entry's code tick, then two 112206 on its component
# tick, in file order. Messages and log lines must equal the expected ones
# checked in beside this script, so both builds agree byte for byte.
# Usage: szks_two_funds.sh SOURCE_DIR WORK_DIR HOST [MODULE]
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=${4:-}
expected="$source_dir/tests/e2e/expected"
rm -rf "$work" && mkdir -p "$work"
cd "$work"
# The built-in entries have no file (their ticks give -1 and 4); entry 6 is
# the cross-market file, whose ticks give 0, the last one 1 (end of the pass).
printf '[etf]\r\ncount=7\r\n' >szks.ini
for i in 0 1 2 3 4 5; do printf 'etfpath%d=\r\n' "$i" >>szks.ini; done
printf 'etfname6=SZKS\r\netfcode6=SZKS\r\nexchangetype6=3\r\netfpath6=./szksYYYYMMDD.txt\r\n' >>szks.ini
printf '[miscconfig]\r\ninterval_time=0\r\n' >>szks.ini
# GBK names: \xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0 and \xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0.
printf '%s\r\n' '[FILEBEGIN]' 'Version=1.0' 'FundNum=2' 'TradingDay=20261221' \
  '[FUNDBEGIN]' 'FundID=159919' 'Creation=1' 'Redemption=1' 'TotalRecordNum=3' \
  'CreationRedemptionUnit=1000000' 'EstimateCashComponent=-2418.36' 'MaxCashRatio=0.50000' \
  'Publish=1' 'CashComponent=-1766.08' 'TradingDay=20261221' 'PreTradingDay=20261218' \
  'NAVperCU=4021378.50' 'NAV=4.0214' 'CreationLimit=900000000' 'RedemptionLimit=800000000' \
  '[RECORDBEGIN]' \
  $'1|600000|\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0|5400|2|0.10000|58320.00||XSHG' \
  $'2|000001|\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0|1200|1|0.10000|||  XSHE ' \
  '3|600519|MT|100|2||171238.00|168000.00|XSHG' \
  '[RECORDEND]' '[FUNDEND]' \
  '[FUNDBEGIN]' 'FundID=159925' 'Creation=1' 'Redemption=0' 'TotalRecordNum=3' \
  'CreationRedemptionUnit=500000' 'NAVperCU=2010689.25' 'NAV=4.0214' \
  '[RECORDBEGIN]' '1|600036|CMB|2300|2|0.1|83260.00|83000.00|XSHG' \
  '2|000002|VK|800|1|0.1|||XSHE' '3|000858|WLY|300|1|0.1|||XSHE' \
  '[RECORDEND]' '[FUNDEND]' '[FILEEND]' >szks20261221.txt

args=(--config szks.ini --date 20261221 --passes 1 --out szks.jsonl --log szks.log
      --summary-json summary.json)
[ -n "$module" ] && args+=(--module "$module")
if [[ "$host" == *.exe ]]; then
  "$source_dir/tools/wine_run.sh" "$host" "${args[@]}" 2>stderr.txt
else
  "$host" "${args[@]}" 2>stderr.txt
fi
status=0
diff -u "$expected/szks_two.jsonl" szks.jsonl || status=1
diff -u "$expected/szks_two.log" szks.log || status=1
functions=$(grep -o '^{"function": [0-9]*' szks.jsonl | grep -o '[0-9]*$' | tr '\n' ' ')
[ "$functions" = "112205 112205 112206 112206 " ] || { echo "functions: $functions"; status=1; }
grep -q 'TimeCall results: -1 x6, 0 x1, 1 x1, 4 x6' stderr.txt ||
  { echo "results: $(grep 'TimeCall results' stderr.txt)"; status=1; }
exit "$status"
