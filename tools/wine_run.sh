#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine, quietly, in the
# build's own prefix, and gives its standard output with CR LF turned to LF.
# Usage: wine_run.sh program.exe [args...]
set -euo pipefail
: "${WINEPREFIX:=${TMPDIR:-/tmp}/vonmar-wineprefix}"
export WINEPREFIX WINEDEBUG=-all
set +e
wine "$@" | sed 's/\r$//'
rc=${PIPESTATUS[0]}
exit "$rc"
