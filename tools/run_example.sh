#!/usr/bin/env bash
# Builds the module and the host for Linux (once; installs the build tools
# from Debian if they are missing) and runs one pass over the bundled example
# day: one JSON object per message on standard output; the install and build
# output, log lines and the closing summary on standard error.
# Usage: tools/run_example.sh [extra scanhost options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VONMAR_BUILD_DIR:-$root/build/linux}
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null ||
   ! [ -f /usr/include/nlohmann/json.hpp ] || ! [ -d /usr/include/CLI ]; then
  "$root/.ci/install-deps" >&2
fi
# Quiet when all goes well; the whole configure and build output when not.
build_log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja &&
       cmake --build "$build" --target scanhost vonmar; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  rm -f "$build_log"
  echo "run_example.sh: the build failed (its output is above)" >&2
  exit 1
fi
rm -f "$build_log"
cd "$root/examples"
exec "$build/bin/scanhost" --config scanhost.ini --date 20261221 --passes 1 "$@"
