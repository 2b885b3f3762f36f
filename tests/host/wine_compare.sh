#!/usr/bin/env bash
# Runs the Linux scanhost and the Windows scanhost.exe (under wine) for
# twelve ticks on the same ETF file and compares their JSON lines byte for
# byte. Usage: wine_compare.sh scanhost module win32-build-dir etf-file
set -euo pipefail
linux_host=$1 linux_module=$2 win32=$3 etf=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)

printf '[etf]\r\netfpath0=%s\r\n' "$etf" >"$work/linux.ini"
# wine shows the Linux root as drive Z:.
printf '[etf]\r\netfpath0=Z:%s\r\n' "$etf" >"$work/win32.ini"

"$linux_host" --module "$linux_module" --config "$work/linux.ini" --ticks 12 \
  --out "$work/linux.jsonl" --log /dev/null
"$here/../../tools/wine_run.sh" "$win32/bin/scanhost.exe" --config "Z:$work/win32.ini" \
  --ticks 12 --out "Z:$work/win32.jsonl" --log NUL

if ! cmp -s "$work/linux.jsonl" "$work/win32.jsonl"; then
  echo "JSON lines differ:" >&2
  diff "$work/linux.jsonl" "$work/win32.jsonl" >&2 || true
  exit 1
fi
test -s "$work/linux.jsonl"
