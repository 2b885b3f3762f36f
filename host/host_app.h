// The scanhost program: its command line, exit codes and one run.
//
//   scanhost --config FILE [--module PATH] [--passes N | --ticks N |
//            --interval-ms MS] [--date YYYYMMDD] [--out FILE] [--log FILE]
//            [--summary-json FILE] [--report FILE|-]
//            [--config-encoding auto|gbk|utf8] [--step]
//   scanhost [--module PATH] --info
//   scanhost diff A.jsonl B.jsonl [--json FILE]     (stream_diff.h)
//
// A run: read and convert the configuration, set the clock shift for
// --date, divert standard output (stdout_guard.h), load the module,
// register both callbacks, InitHQScan(null, 0, 0, config), TimeCall(0) per
// the drive mode, ReleaseHQScan, unload, print the summary on stderr. Every
// failure is one "scanhost: ..." line on stderr and an exit code below;
// nothing throws out of RunHost except std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>

#include "host/config_encoding.h"

namespace host {

enum ExitCode : int {
  kExitOk = 0,
  kExitInternal = 1,     // an unexpected failure inside the host
  kExitUsage = 2,        // bad or missing command-line arguments
  kExitConfig = 3,       // the configuration file cannot be read
  kExitDate = 4,         // --date is not a calendar date YYYYMMDD
  kExitModule = 5,       // the module does not load, lacks an export, or GetProperty fails
  kExitOutput = 6,       // an output file cannot be opened or written
  kExitInit = 7,         // InitHQScan returned non-zero (no tick was run)
  kExitInterrupted = 8,  // stopped by a signal before the --passes / --ticks were done
  kExitCodePage = 9,     // the GBK (code page 936) converter is not available
};

enum class DriveMode { kPasses, kTicks, kForever };

struct HostOptions {
  std::string config_path;
  std::string module_path;  // empty: DefaultModulePath()
  DriveMode mode = DriveMode::kPasses;
  int64_t passes = 1;
  int64_t ticks = 0;
  int interval_ms = 0;
  std::string date;            // YYYYMMDD or empty
  std::string to;              // with date: the last day of a replay over days
  bool weekdays = false;       // a replay over days skips Saturdays and Sundays
  std::string compare_module;  // run this module too and diff the two
  std::string out_path;
  std::string log_path;
  std::string summary_path;
  std::string report_path;  // "-": standard error
  ConfigEncoding encoding = ConfigEncoding::kAuto;
  bool info = false;
  // Before each pass, wait for a line on standard input (at its end, go on
  // without waiting): a script changes the day's files between passes.
  bool step = false;
};

// Fills options from the command line. Returns -1 to go on, or the exit
// code to end with at once (0 after --help, kExitUsage after a message on
// stderr).
int ParseHostArguments(int argc, const char* const* argv, HostOptions* options);

// A calendar date written as exactly eight digits YYYYMMDD, years 1970 to
// 2199 (the reach of the clock shift).
bool ParseDate(const std::string& text, int* year, int* month, int* day);

int RunHost(const HostOptions& options);

}  // namespace host
