#!/usr/bin/env bash
# The example day through both builds: the Linux host with libvonmar.so and
# libdexcora.so, the Windows host under wine with vonmar.dll and dexcora.dll
# (each beside its host, with the description file sfpm01MMDD.xml). Their
# JSON lines must be byte-identical and must hold the announcement file's
# five 112218 messages.
# Usage: sfpm_wine_compare.sh SOURCE_DIR WORK_DIR LINUX_HOST WINDOWS_HOST
set -euo pipefail
source_dir=$1 work=$2 linux_host=$3 windows_host=$4
rm -rf "$work" && mkdir -p "$work"
for host in "$linux_host" "$windows_host"; do
  [ -f "$(dirname "$host")/sfpm01MMDD.xml" ] || { echo "no sfpm01MMDD.xml beside $host"; exit 1; }
done
cd "$source_dir/examples"
args=(--config scanhost.ini --date 20261221 --passes 1)
"$linux_host" "${args[@]}" --out "$work/linux.jsonl" --log "$work/linux.log" 2>"$work/linux.stderr"
"$source_dir/tools/wine_run.sh" "$windows_host" "${args[@]}" \
  --out "Z:$work/windows.jsonl" --log "Z:$work/windows.log" 2>"$work/windows.stderr"
status=0
if ! cmp "$work/linux.jsonl" "$work/windows.jsonl"; then
  echo "the two builds' JSON lines differ"; status=1
fi
if ! cmp "$work/linux.log" "$work/windows.log"; then
  echo "the two builds' log lines differ"; status=1
fi
count=$(grep -c '^{"function": 112218,' "$work/windows.jsonl" || true)
[ "$count" = 5 ] || { echo "112218 messages under wine: $count, expected 5"; status=1; }
exit "$status"
