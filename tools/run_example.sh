#!/usr/bin/env bash
# Builds the module and the host for Linux (once; installs the build tools
# from Debian if they are missing) and runs one pass over the bundled example
# day: one JSON object per message on standard output, log lines and the
# closing summary on standard error.
# Usage: tools/run_example.sh [extra scanhost options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VONMAR_BUILD_DIR:-$root/build/linux}
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null ||
   ! [ -f /usr/include/nlohmann/json.hpp ] || ! [ -d /usr/include/CLI ]; then
  "$root/.ci/install-deps"
fi
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target scanhost vonmar >/dev/null
cd "$root/examples"
exec "$build/bin/scanhost" --config scanhost.ini --date 20261221 --passes 1 "$@"
