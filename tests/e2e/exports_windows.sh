#!/usr/bin/env bash
# The Windows module exports exactly its ten entry points under their
# undecorated names, the analyzer library its five, and neither imports a
# C++ runtime DLL: the module only the system's DLLs, msgkit.dll and
# dexcora.dll; the analyzer only the system's.
# Usage: exports_windows.sh vonmar.dll [dexcora.dll]
set -euo pipefail
module=$1
analyzer=${2:-$(dirname "$module")/dexcora.dll}

check() {  # check DLL "EXPORTS..." "ALLOWED IMPORTS..."
  local dll=$1 expected_names=$2 allowed=$3 dump names expected imports
  dump=$(i686-w64-mingw32-objdump -p "$dll")
  names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk 'NR > 1 && NF == 3 {print $3}' | sort)
  expected=$(tr ' ' '\n' <<<"$expected_names" | sort)
  if [ "$names" != "$expected" ]; then
    echo "exports of $dll:"; echo "$names"; echo "expected:"; echo "$expected"; exit 1
  fi
  imports=$(grep 'DLL Name' <<<"$dump" | awk '{print $3}' | tr 'A-Z' 'a-z' | sort -u)
  for dll_name in $imports; do
    case " $allowed " in
      *" $dll_name "*) ;;
      *) [[ "$dll_name" == api-ms-win-* ]] || { echo "$dll: unexpected import $dll_name"; exit 1; } ;;
    esac
  done
  echo "$(basename "$dll"): $(wc -w <<<"$expected_names") undecorated exports; imports: $(echo $imports)"
}

system="kernel32.dll msvcrt.dll user32.dll advapi32.dll"
check "$module" "CallbackRegister DemandStock GetProperty InitHQScan RealCall ReleaseHQScan \
SpecialDeal StartScan StopScan TimeCall" "$system msgkit.dll dexcora.dll"
check "$analyzer" "FreeAnalyzeObject GetAnalyzeError InitAnalyze NewAnalyzeObject UninitAnalyze" "$system"
