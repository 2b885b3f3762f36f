#!/usr/bin/env bash
# The host on a machine without the GBK converter (ENV_ENTRY preloads a C
# library stand-in whose iconv_open fails, as when the gconv modules are
# missing): over the example day's configuration it must stop at once with
# exit code 9 and one line naming the code page and what to install, and
# write no message, where it would otherwise run with every Chinese
# character turned into '?'.
# Usage: no_converter.sh SOURCE_DIR WORK_DIR HOST MODULE ENV_ENTRY
set -euo pipefail
source_dir=$1 work=$2 host=$3 module=$4 env_entry=$5
rm -rf "$work" && mkdir -p "$work"
cd "$source_dir/examples"
set +e
env "$env_entry" "$host" --module "$module" --config scanhost.ini --date 20261221 --passes 1 \
  --out "$work/day.jsonl" --log "$work/day.log" --summary-json "$work/summary.json" \
  >"$work/stdout.txt" 2>"$work/stderr.txt"
rc=$?
set -e
status=0
fail() { echo "$*"; status=1; }
[ "$rc" -eq 9 ] || fail "exit code $rc, not 9"
expected='^scanhost: cannot convert between UTF-8 and GBK: iconv cannot open code page CP936 \(GBK\): [^;]+; install the C library.s gconv modules \(Debian: libc6 .*/gconv\)$'
grep -Eq "$expected" "$work/stderr.txt" || fail "no line naming the code page and the gconv modules"
[ "$(wc -l <"$work/stderr.txt")" -eq 1 ] || fail "standard error holds more than that one line"
for f in stdout.txt day.jsonl day.log summary.json; do
  [ ! -s "$work/$f" ] || fail "$f is not empty"
done
# The same host and configuration with the machine's converter run the day.
"$host" --module "$module" --config scanhost.ini --date 20261221 --passes 1 \
  --out "$work/ok.jsonl" --log "$work/ok.log" 2>"$work/ok.stderr" || fail "the run without the stand-in failed: $?"
[ -s "$work/ok.jsonl" ] || fail "the run without the stand-in sent no message"
if [ "$status" -ne 0 ]; then
  echo "standard error:"; cat "$work/stderr.txt"
fi
exit "$status"
