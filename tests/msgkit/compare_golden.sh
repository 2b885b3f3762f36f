#!/usr/bin/env bash
# Compares the golden message of the Linux build with the Windows build's
# run under wine. Usage: compare_golden.sh linux_tool wine_run.sh windows_tool.exe
set -euo pipefail
linux_tool=$1
wine_run=$2
windows_tool=$3
linux_hex=$("$linux_tool")
windows_hex=$("$wine_run" "$windows_tool")
if [[ "$linux_hex" != "$windows_hex" ]]; then
  echo "golden message differs" >&2
  echo "linux:   $linux_hex" >&2
  echo "windows: $windows_hex" >&2
  exit 1
fi
echo "golden message identical (${#linux_hex} hex digits)"
