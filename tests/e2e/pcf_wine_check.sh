#!/usr/bin/env bash
# Three Shenzhen PCF funds of the example day over two passes, through the
# Linux build and the Windows build under wine: each pass sends the same six
# messages (code information, then components, per fund in code order) and
# both builds write the same JSON and log lines, byte for byte.
# Usage: pcf_wine_check.sh SOURCE_DIR WORK_DIR LINUX_HOST LINUX_MODULE WINDOWS_HOST
set -euo pipefail
source_dir=$1 work=$2 linux_host=$3 linux_module=$4 windows_host=$5
rm -rf "$work" && mkdir -p "$work"
{
  printf '[etf]\r\ncount=9\r\n'
  i=6
  for fund in '159925 >' '159915 <' '159920 E'; do
    set -- $fund
    printf 'etfname%d=pcf%s\r\netfcode%d=%s\r\nexchangetype%d=%s\r\n' "$i" "$1" "$i" "$1" "$i" "$2"
    printf 'etfpath%d=./day/szse/pcf_%s_YYYYMMDD.xml\r\n' "$i" "$1"
    i=$((i + 1))
  done
} >"$work/pcf.ini"
cd "$source_dir/examples"
args=(--date 20261221 --passes 2)
"$linux_host" --module "$linux_module" --config "$work/pcf.ini" "${args[@]}" \
  --out "$work/linux.jsonl" --log "$work/linux.log" 2>"$work/linux.stderr"
"$source_dir/tools/wine_run.sh" "$windows_host" --config "Z:$work/pcf.ini" "${args[@]}" \
  --out "Z:$work/windows.jsonl" --log "Z:$work/windows.log" 2>"$work/windows.stderr"

status=0
cmp "$work/linux.jsonl" "$work/windows.jsonl" || { echo "JSON differs between the builds"; status=1; }
cmp "$work/linux.log" "$work/windows.log" || { echo "log lines differ between the builds"; status=1; }
# function and stock_code of every message, in order.
order=$(sed -E 's/^\{"function": ([0-9]+),.*"rows": \[\["2", "([0-9]+)".*/\1 \2/' "$work/linux.jsonl")
one_pass='112205 159915
112206 159915
112205 159920
112206 159920
112205 159925
112206 159925'
[ "$order" = "$one_pass"$'\n'"$one_pass" ] || { echo "messages: $order"; status=1; }
head -n 6 "$work/linux.jsonl" >"$work/pass1.jsonl"
tail -n 6 "$work/linux.jsonl" >"$work/pass2.jsonl"
cmp "$work/pass1.jsonl" "$work/pass2.jsonl" || { echo "the second pass differs"; status=1; }
exit "$status"
