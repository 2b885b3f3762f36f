#!/usr/bin/env bash
# compare_probes.sh LINUX_PROGRAM WINDOWS_PROGRAM [--folder]
# Runs a probe natively and its Windows build under wine and compares the
# two outputs byte for byte. With --folder each run gets its own scratch
# folder as its argument (the Windows side sees it as Z:/...).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_run="$here/../../tools/wine_run.sh"
linux_program=$1
windows_program=$2
with_folder=${3:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/vonmar-probe-XXXXXX")
trap 'rm -rf "$work"' EXIT
linux_args=()
windows_args=()
if [[ $with_folder == --folder ]]; then
  linux_args=("$work/linux")
  windows_args=("Z:$work/windows")
fi

"$linux_program" "${linux_args[@]}" >"$work/linux.out"
# The ANSI code page of the C locale (1252) passes bytes through unchanged.
LC_ALL=C bash "$wine_run" "$windows_program" "${windows_args[@]}" >"$work/windows.out"

if [[ ! -s $work/windows.out || ! -s $work/linux.out ]]; then
  echo "a probe printed nothing (under wine a missing DLL does that)" >&2
  exit 1
fi
if ! diff -u --label windows --label linux "$work/windows.out" "$work/linux.out"; then
  echo "the Linux and the Windows outputs differ" >&2
  exit 1
fi
echo "$(wc -l <"$work/linux.out") lines identical"
