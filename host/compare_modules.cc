/*
 * Runs two modules under the same host options, each in a child process started from the host's
 * own executable, and diffs what the two runs wrote. The output names are settled first, then the
 * children run one after the other, and their files are compared only when both ended with
 * kExitOk. Index 0 is side A and index 1 side B in the modules, suffixes and outputs alike, so the
 * three must keep the same order.
 */
#include "host/compare_modules.h"

#include <cstdio>
#include <vector>

#include "host/module_loader.h"
#include "host/stream_diff.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace host {
namespace {

void Complain(const std::string& message) {
  const std::string line = "scanhost: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

const char* EncodingName(ConfigEncoding encoding) {
  switch (encoding) {
    case ConfigEncoding::kGbk:
      return "gbk";
    case ConfigEncoding::kUtf8:
      return "utf8";
    case ConfigEncoding::kAuto:
      break;
  }
  return "auto";
}

// The command line of one run: the options of this one for one module.
std::vector<std::string> RunArguments(const HostOptions& options, const std::string& self,
                                      const std::string& module, const std::string& out,
                                      const std::string& suffix) {
  // The compare module is not passed on, so the child makes a plain run of the one module it is
  // given.
  std::vector<std::string> args = {self,
                                   "--config",
                                   options.config_path,
                                   "--module",
                                   module,
                                   "--config-encoding",
                                   EncodingName(options.encoding),
                                   "--out",
                                   out};
  if (options.mode == DriveMode::kTicks) {
    args.insert(args.end(), {"--ticks", std::to_string(options.ticks)});
  } else {
    args.insert(args.end(), {"--passes", std::to_string(options.passes)});
  }
  if (!options.date.empty()) args.insert(args.end(), {"--date", options.date});
  if (!options.to.empty()) args.insert(args.end(), {"--to", options.to});
  if (options.weekdays) args.push_back("--weekdays");
  if (!options.log_path.empty()) {
    // Both children get the same options, so without the suffix the second run would write to the
    // first one's log; the report and summary paths are split the same way.
    args.insert(args.end(), {"--log", WithSuffix(options.log_path, suffix)});
  }
  if (!options.report_path.empty()) {
    // A report path of "-" is passed unchanged, as a suffix would turn it into the file name
    // "-.a".
    args.insert(args.end(),
                {"--report", options.report_path == "-" ? options.report_path
                                                        : WithSuffix(options.report_path, suffix)});
  }
  if (!options.summary_path.empty()) {
    args.insert(args.end(), {"--summary-json", WithSuffix(options.summary_path, suffix)});
  }
  return args;
}

}  // namespace

// With suffix "a", "out/day.bin" gives "out/day.a.bin". A dot in a folder name or at the start of
// the file name begins no extension: "out.d/day" gives "out.d/day.a" and "out/.rc" gives
// "out/.rc.a".
std::string WithSuffix(const std::string& path, const std::string& suffix) {
  const size_t name = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  const bool has_extension =
      dot != std::string::npos && dot > 0 && (name == std::string::npos || dot > name + 1);
  if (!has_extension) return path + "." + suffix;
  return path.substr(0, dot) + "." + suffix + path.substr(dot);
}

int CompareModules(const HostOptions& options) {
  const std::string self = platform::HostExecutablePath();
  if (self.empty()) {
    Complain("cannot find scanhost's own path to start the two runs");
    return kExitInternal;
  }
  const std::string modules[2] = {
      options.module_path.empty() ? DefaultModulePath() : options.module_path,
      options.compare_module};
  const char* const suffixes[2] = {"a", "b"};
  const bool temporary = options.out_path.empty();
  std::vector<std::string> outs;
  // Holds outs by reference, so it removes the names present when it is called; files at a path
  // the user gave are kept.
  auto clean_up = [&]() {
    if (temporary) {
      for (const std::string& out : outs) std::remove(out.c_str());
    }
  };
  std::string error;
  for (int i = 0; i < 2; ++i) {
    outs.push_back(temporary ? platform::CreateTemporaryFile("scanhost-", &error)
                             : WithSuffix(options.out_path, suffixes[i]));
    // Only the temporary file can come back empty, since WithSuffix adds at least the suffix. The
    // empty name is dropped so that clean_up sees just the files made before it.
    if (outs.back().empty()) {
      outs.pop_back();
      Complain(error);
      clean_up();
      return kExitOutput;
    }
  }
  for (int i = 0; i < 2; ++i) {
    const int code = platform::RunChildProcess(
        RunArguments(options, self, modules[i], outs[i], suffixes[i]), &error);
    // A negative code means there is no exit code to pass on; any other failure below is returned
    // as the child gave it.
    if (code < 0) {
      Complain(error);
      clean_up();
      return kExitInternal;
    }
    if (code != kExitOk) {
      Complain("the run of " + modules[i] + " ended with exit code " + std::to_string(code) +
               "; nothing compared");
      clean_up();
      return code;
    }
  }
  const int code =
      DiffFiles(outs[0], outs[1], "A " + modules[0], "B " + modules[1], "", true, stdout);
  clean_up();
  return code;
}

}  // namespace host
