#!/usr/bin/env bash
# The Windows module exports exactly its ten entry points under their
# undecorated names, and imports no C++ runtime DLL.
# Usage: exports_windows.sh vonmar.dll
set -euo pipefail
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk 'NR > 1 && NF == 3 {print $3}' | sort)
expected=$(printf '%s\n' CallbackRegister DemandStock GetProperty InitHQScan RealCall \
  ReleaseHQScan SpecialDeal StartScan StopScan TimeCall | sort)
if [ "$names" != "$expected" ]; then
  echo "exports of $dll:"; echo "$names"; echo "expected:"; echo "$expected"; exit 1
fi
imports=$(grep 'DLL Name' <<<"$dump" | awk '{print $3}' | tr 'A-Z' 'a-z' | sort -u)
for dll_name in $imports; do
  case "$dll_name" in
    kernel32.dll|msvcrt.dll|msgkit.dll|user32.dll|advapi32.dll|api-ms-win-*) ;;
    *) echo "unexpected import $dll_name"; exit 1 ;;
  esac
done
echo "ten undecorated exports; imports: $(echo $imports)"
