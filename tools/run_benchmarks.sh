#!/usr/bin/env bash
# Runs every benchmark on the Linux build and on the Windows build (under
# wine) and prints each ratio line side by side, one column per build.
#
# Usage: tools/run_benchmarks.sh [--runs N] [--filter REGEX] [NAME=BUILD_DIR ...]
#   Without NAME=BUILD_DIR it builds Release trees for both, in
#   $VONMAR_BUILDS_DIR (default build/) as bench-linux and bench-win32, and
#   compares them. A BUILD_DIR with bin/*.exe is a Windows build and runs
#   under wine. --runs N runs each benchmark program N times and prints one
#   column per run and build; --filter takes the benchmark programs whose
#   name matches. Each program's own output goes to
#   $VONMAR_BUILDS_DIR/bench-logs/NAME-PROGRAM-RUN.txt; bench_day_pass reads
#   the day generated once into $VONMAR_BUILDS_DIR/bench-day.
# The ratios are the lines "label: number" a benchmark prints after its
# table (bench/ratio_main.h); a ratio is measured within one program run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=${VONMAR_BUILDS_DIR:-$root/build}
jobs=${VONMAR_JOBS:-$(nproc)}
runs=1
filter=.
columns=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    *=*) columns+=("$1"); shift ;;
    *) echo "run_benchmarks.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [ ${#columns[@]} -eq 0 ]; then
  cmake -S "$root" -B "$builds/bench-linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVONMAR_TESTS=OFF -DVONMAR_FUZZ=OFF >/dev/null
  cmake --build "$builds/bench-linux" -j "$jobs" >/dev/null
  cmake -S "$root" -B "$builds/bench-win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DVONMAR_TESTS=OFF -DVONMAR_FUZZ=OFF >/dev/null
  cmake --build "$builds/bench-win32" -j "$jobs" >/dev/null
  columns=("linux=$builds/bench-linux" "windows=$builds/bench-win32")
fi

# bench_day_pass reads one generated day, the same for every build.
day="$builds/bench-day"
if [ ! -f "$day/scanhost.ini" ]; then
  rm -rf "$day"
  python3 "$root/examples/generate_trading_day.py" --out "$day" >/dev/null
  sleep 2  # past the window in which a just-written file is read at every lookup
fi
export VONMAR_DAY_DIR="$day"

logs="$builds/bench-logs"
mkdir -p "$logs"
export WINEDEBUG=-all
: "${WINEPREFIX:=$builds/bench-wineprefix}"
export WINEPREFIX
if [ ! -d "$WINEPREFIX" ]; then wineboot -i >/dev/null 2>&1 || true; wineserver -w || true; fi

# The benchmark programs, by name, that the first build has.
first=${columns[0]#*=}
programs=$(cd "$first/bin" && ls bench_* 2>/dev/null | sed 's/\.exe$//' | sort -u | grep -E "$filter" || true)
for program in $programs; do
  for run in $(seq 1 "$runs"); do
    for column in "${columns[@]}"; do
      name=${column%%=*} dir=${column#*=}
      log="$logs/$name-$program-$run.txt"
      if [ -x "$dir/bin/$program.exe" ]; then
        (cd "$dir/bin" && "$root/tools/wine_run.sh" "./$program.exe") >"$log" 2>&1 || true
      elif [ -x "$dir/bin/$program" ]; then
        (cd "$dir/bin" && "./$program") >"$log" 2>&1 || true
      else
        : >"$log"
      fi
    done
  done
done

python3 - "$logs" "$runs" "${columns[@]}" -- $programs <<'PY'
import re, sys
logs, runs = sys.argv[1], int(sys.argv[2])
rest = sys.argv[3:]
cut = rest.index("--")
names = [c.split("=", 1)[0] for c in rest[:cut]]
programs = rest[cut + 1:]
ratio = re.compile(r"^(.*[A-Za-z].*): (-?[0-9]+(?:\.[0-9]+)?)$")
colour = re.compile(r"\x1b\[[0-9;]*m")
heads = [f"{n} #{r}" if runs > 1 else n for r in range(1, runs + 1) for n in names]
for program in programs:
    rows = {}
    for r in range(1, runs + 1):
        for n in names:
            try:
                lines = open(f"{logs}/{n}-{program}-{r}.txt", encoding="utf-8", errors="replace")
            except OSError:
                continue
            for line in lines:
                line = colour.sub("", line)
                m = ratio.match(line.rstrip("\n"))
                if m and not line.startswith(("BM_", "--", " ")):
                    rows.setdefault(m.group(1), {})[f"{n} #{r}" if runs > 1 else n] = m.group(2)
    if not rows:
        continue
    width = max(len(label) for label in rows)
    print(f"\n{program}")
    print(f"  {'':<{width}}  " + "  ".join(f"{h:>10}" for h in heads))
    for label, values in rows.items():
        print(f"  {label:<{width}}  " + "  ".join(f"{values.get(h, '-'):>10}" for h in heads))
PY
