// scanhost --compare-module PATH: the configured module and a second one
// run over the same configuration, days and passes, each in a child
// process of its own (platform::RunChildProcess starts scanhost again), so
// that their global state and callbacks never meet; then their message
// streams are compared (stream_diff.h) and the summary goes to standard
// output.
//
// The runs' JSON lines go to --out with ".a" / ".b" before its extension
// (day.jsonl: day.a.jsonl and day.b.jsonl), or to temporary files removed
// afterwards; --log, --report and --summary-json get the same suffixes
// ("--report -" stays standard error for both). Returns 0 when the streams
// are equal, 1 when they differ, 2 when a message of either run does not
// decode, a run's own exit code when it fails, 1 when a run cannot be
// started.
#pragma once

#include <string>

#include "host/host_app.h"

namespace host {

int CompareModules(const HostOptions& options);

// path with "." + suffix before its extension, or at its end without one.
std::string WithSuffix(const std::string& path, const std::string& suffix);

}  // namespace host
