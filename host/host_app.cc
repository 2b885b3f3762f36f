#include "host/host_app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "host/compare_modules.h"
#include "host/day_report.h"
#include "host/host_config.h"
#include "host/ini_file.h"
#include "host/module_loader.h"
#include "host/replay.h"
#include "host/run_summary.h"
#include "host/session.h"
#include "host/stdout_guard.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace host {
namespace {

// GetProperty writes without knowing the size; its texts are a few bytes.
constexpr size_t kPropertyBufferSize = 256;
// Longest wait between two looks at the stop flag in --interval-ms mode.
constexpr int kStopPollMs = 50;
// Longest count accepted for --passes, --ticks and --interval-ms: nine
// digits stay within the int of --interval-ms and far from int64 overflow.
constexpr size_t kMaxCountDigits = 9;
// Bytes read from the configuration file per call.
constexpr size_t kReadChunkSize = 4096;
// The clock shift behind --date reaches these years.
constexpr int kFirstDateYear = 1970;
constexpr int kLastDateYear = 2199;

void Complain(const std::string& message) {
  const std::string line = "scanhost: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The whole file; false with the reason in *reason (a folder, for one,
// opens but does not read).
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* reason) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *reason = std::strerror(errno);
    return false;
  }
  bytes->clear();
  char chunk[kReadChunkSize];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes->append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  if (failed) *reason = std::strerror(errno);
  std::fclose(file);
  return !failed;
}

// An output file, or a borrowed stream when no path was given.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() {
    if (owned_) std::fclose(stream_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open(const std::string& path, std::FILE* fallback, std::string* error) {
    if (path.empty()) {
      stream_ = fallback;
      return true;
    }
    stream_ = std::fopen(path.c_str(), "wb");
    if (stream_ == nullptr) {
      *error = "cannot open " + path + " for writing: " + std::strerror(errno);
      return false;
    }
    owned_ = true;
    return true;
  }
  // Closes an owned file; false when its last writes failed.
  bool Close() {
    if (!owned_) return stream_ == nullptr || std::fflush(stream_) == 0;
    owned_ = false;
    return std::fclose(stream_) == 0;
  }
  std::FILE* get() const { return stream_; }

 private:
  std::FILE* stream_ = nullptr;
  bool owned_ = false;
};

// Ticks of `passes` passes, saturating instead of overflowing.
int64_t PassTicks(int64_t passes, int64_t ticks_per_pass) {
  if (passes > std::numeric_limits<int64_t>::max() / ticks_per_pass) {
    return std::numeric_limits<int64_t>::max();
  }
  return passes * ticks_per_pass;
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Sets the clock shift the module reads so that its clock shows day.
bool ShiftClockTo(const CalendarDay& day) {
  const std::string shift = std::to_string(platform::ShiftToDate(day.year, day.month, day.day));
  if (platform::SetEnvironmentValue(platform::kClockShiftVariable, shift.c_str())) return true;
  Complain(std::string("cannot set ") + platform::kClockShiftVariable);
  return false;
}

int ShowInfo(const std::string& module_path) {
  StdoutGuard guard;
  std::string error;
  if (!guard.Divert(&error)) {
    Complain(error);
    return kExitInternal;
  }
  LoadedModule module;
  if (!module.Load(module_path, &error)) {
    Complain(error);
    return kExitModule;
  }
  char name[kPropertyBufferSize] = {};
  char file[kPropertyBufferSize] = {};
  char version[kPropertyBufferSize] = {};
  const int result = module.exports().get_property(name, file, version, 0);
  module.Unload();
  if (result != 0) {
    Complain("GetProperty of " + module_path + " returned " + std::to_string(result));
    return kExitModule;
  }
  name[kPropertyBufferSize - 1] = file[kPropertyBufferSize - 1] = version[kPropertyBufferSize - 1] =
      '\0';
  const std::string line = platform::GbkToUtf8(name, false) + " " +
                           platform::GbkToUtf8(file, false) + " " +
                           platform::GbkToUtf8(version, false) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), guard.host_stdout()) != line.size() ||
      std::fflush(guard.host_stdout()) != 0) {
    Complain("cannot write to standard output");
    return kExitOutput;
  }
  return kExitOk;
}

// The configuration as the module will see it, with warnings on stderr.
bool LoadConfig(const HostOptions& options, IniFile* ini) {
  std::string bytes;
  std::string reason;
  if (!ReadWholeFile(options.config_path, &bytes, &reason)) {
    Complain("cannot read config file " + options.config_path + ": " + reason);
    return false;
  }
  const ConfigText text = ConfigTextToGbk(bytes, options.encoding);
  for (const std::string& note : text.notes) Complain(options.config_path + ": " + note);
  *ini = IniFile::Parse(text.gbk);
  for (const IniWarning& warning : ini->warnings()) {
    Complain(options.config_path + ":" + std::to_string(warning.line) + ": " +
             platform::GbkToUtf8(warning.reason, false) + " (line skipped)");
  }
  return true;
}

}  // namespace

bool ParseDate(const std::string& text, int* year, int* month, int* day) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int y = std::stoi(text.substr(0, 4));
  const int m = std::stoi(text.substr(4, 2));
  const int d = std::stoi(text.substr(6, 2));
  if (y < kFirstDateYear || y > kLastDateYear || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
    return false;
  *year = y;
  *month = m;
  *day = d;
  return true;
}

namespace {

// Plain decimal digits, at most kMaxCountDigits of them: no sign, no
// blanks, no exponent, nothing that could overflow.
CLI::Validator CountText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const bool digits =
            !text.empty() && text.size() <= kMaxCountDigits &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? std::string()
                      : "'" + text + "' is not a count (1 to " + std::to_string(kMaxCountDigits) +
                            " decimal digits)";
      },
      "COUNT");
}

// Reads one line from standard input; false at its end (or on an error),
// after which the host no longer waits.
bool WaitForStepLine() {
  for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
    if (c == EOF) return false;
  }
  return true;
}

}  // namespace

int ParseHostArguments(int argc, const char* const* argv, HostOptions* options) {
  CLI::App app(
      "Loads the scanning module, serves its configuration from an INI file, drives "
      "its timer and writes its messages as JSON lines.",
      "scanhost");
  app.add_option("--config", options->config_path,
                 "INI file with the [etf] and [miscconfig] "
                 "sections")
      ->type_name("FILE");
  app.add_option("--module", options->module_path,
                 "The module to load (default: the one beside scanhost)")
      ->type_name("PATH");
  auto* passes = app.add_option("--passes", options->passes, "Passes over the ETF list (default 1)")
                     ->type_name("N")
                     ->check(CountText());
  auto* ticks = app.add_option("--ticks", options->ticks, "Exactly N TimeCall ticks")
                    ->type_name("N")
                    ->check(CountText());
  auto* interval = app.add_option("--interval-ms", options->interval_ms,
                                  "Tick every MS milliseconds until Ctrl-C")
                       ->type_name("MS")
                       ->check(CountText());
  passes->excludes(ticks)->excludes(interval);
  ticks->excludes(interval);
  auto* date =
      app.add_option("--date", options->date, "Replay the day YYYYMMDD")->type_name("YYYYMMDD");
  auto* to = app.add_option("--to", options->to,
                            "With --date: replay every day from --date to YYYYMMDD in one run")
                 ->type_name("YYYYMMDD")
                 ->needs(date)
                 ->excludes(interval);
  app.add_flag("--weekdays", options->weekdays, "With --to: skip Saturdays and Sundays")->needs(to);
  auto* compare = app.add_option("--compare-module", options->compare_module,
                                 "Run this module too, each in a process of its own, and diff "
                                 "their messages")
                      ->type_name("PATH")
                      ->excludes(interval);
  app.add_option("--out", options->out_path, "JSON lines to FILE (default: stdout)")
      ->type_name("FILE");
  app.add_option("--log", options->log_path, "Log lines to FILE (default: stderr)")
      ->type_name("FILE");
  app.add_option("--summary-json", options->summary_path, "Write the closing summary as JSON")
      ->type_name("FILE");
  app.add_option("--report", options->report_path,
                 "Write the day report, one row per entry, to FILE (-: stderr)")
      ->type_name("FILE|-");
  std::string encoding = "auto";
  app.add_option("--config-encoding", encoding, "Encoding of the INI file (default auto)")
      ->type_name("auto|gbk|utf8")
      ->check(CLI::IsMember({"auto", "gbk", "utf8"}));
  auto* info =
      app.add_flag("--info", options->info, "Print the module's three GetProperty texts and exit");
  for (CLI::Option* drive : {passes, ticks, interval, to, compare}) info->excludes(drive);
  auto* step =
      app.add_flag("--step", options->step, "Before each pass, wait for a line on standard input");
  info->excludes(step);
  compare->excludes(step);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    Complain(std::string(e.what()) + " (see scanhost --help)");
    return kExitUsage;
  }
  if (!options->info && options->config_path.empty()) {
    Complain("--config FILE is required (see scanhost --help)");
    return kExitUsage;
  }
  options->mode = ticks->count() > 0      ? DriveMode::kTicks
                  : interval->count() > 0 ? DriveMode::kForever
                                          : DriveMode::kPasses;
  options->encoding = encoding == "gbk"    ? ConfigEncoding::kGbk
                      : encoding == "utf8" ? ConfigEncoding::kUtf8
                                           : ConfigEncoding::kAuto;
  return -1;
}

int RunHost(const HostOptions& options) {
  const std::string module_path =
      options.module_path.empty() ? DefaultModulePath() : options.module_path;
  if (options.info) return ShowInfo(module_path);

  // Without the converter every Chinese character of the configuration and
  // of the module's lines would be lost; nothing of the run would be right.
  std::string problem;
  if (!platform::CheckGbkConverter(&problem)) {
    Complain("cannot convert between UTF-8 and GBK: " + problem);
    return kExitCodePage;
  }

  if (!options.compare_module.empty()) return CompareModules(options);

  int year = 0, month = 0, day = 0;
  if (!options.date.empty() && !ParseDate(options.date, &year, &month, &day)) {
    Complain("--date " + options.date + " is not a date YYYYMMDD between " +
             std::to_string(kFirstDateYear) + " and " + std::to_string(kLastDateYear));
    return kExitDate;
  }
  // With --to, the days replayed one after the other; empty otherwise.
  std::vector<CalendarDay> days;
  if (!options.to.empty()) {
    CalendarDay last;
    if (!ParseDate(options.to, &last.year, &last.month, &last.day)) {
      Complain("--to " + options.to + " is not a date YYYYMMDD between " +
               std::to_string(kFirstDateYear) + " and " + std::to_string(kLastDateYear));
      return kExitDate;
    }
    days = DaysBetween(CalendarDay{year, month, day}, last, options.weekdays);
    if (days.empty()) {
      Complain("no day to replay from " + options.date + " to " + options.to +
               (options.weekdays ? " on weekdays" : ""));
      return kExitDate;
    }
    year = days.front().year;
    month = days.front().month;
    day = days.front().day;
  }
  IniFile ini;
  if (!LoadConfig(options, &ini)) return kExitConfig;
  HostConfig config(std::move(ini));
  const int64_t ticks_per_pass = TicksPerPass(config.ReadConfigInt("etf", "count", 6));

  if (!options.date.empty() && !ShiftClockTo(CalendarDay{year, month, day})) {
    return kExitInternal;
  }

  StdoutGuard guard;
  std::string error;
  if (!guard.Divert(&error)) {
    Complain(error);
    return kExitInternal;
  }
  OutputFile messages, logs, summary_file;
  if (!messages.Open(options.out_path, guard.host_stdout(), &error) ||
      !logs.Open(options.log_path, stderr, &error) ||
      !summary_file.Open(options.summary_path, nullptr, &error)) {
    Complain(error);
    return kExitOutput;
  }
  if (!options.report_path.empty() && options.report_path != "-") {
    OutputFile report_file;  // fails now rather than after the run
    if (!report_file.Open(options.report_path, nullptr, &error)) {
      Complain(error);
      return kExitOutput;
    }
  }

  RunSummary summary;
  const auto start = std::chrono::steady_clock::now();
  LoadedModule module;
  if (!module.Load(module_path, &error)) {
    Complain(error);
    return kExitModule;
  }
  const ModuleExports& api = module.exports();
  platform::InstallStopHandlers();
  HostSession session(messages.get(), logs.get(), &summary);
  // The day report exists when it is written or goes into the summary.
  const bool want_report = !options.report_path.empty() || !options.summary_path.empty();
  std::optional<DayReport> report;
  auto new_report = [&]() {
    if (!want_report) return;
    report.emplace(ReadListEntries(&config), ticks_per_pass);
    session.set_report(&*report);
  };
  new_report();
  session.Activate();

  int exit_code = kExitOk;
  std::vector<DaySection> day_sections;
  if (api.callback_register(sdk::kCallbackData,
                            reinterpret_cast<void*>(HostSession::data_callback())) != 0 ||
      api.callback_register(sdk::kCallbackLog,
                            reinterpret_cast<void*>(HostSession::log_callback())) != 0) {
    Complain("the module refused a callback registration; going on");
  }
  const int init_result = api.init_hq_scan(nullptr, 0, 0, &config);
  if (init_result != 0) {
    Complain("InitHQScan returned " + std::to_string(init_result) + "; no tick was run");
    exit_code = kExitInit;
  } else {
    const int64_t limit = options.mode == DriveMode::kPasses
                              ? PassTicks(options.passes, ticks_per_pass)
                          : options.mode == DriveMode::kTicks ? options.ticks
                                                              : -1;
    bool stepping = options.step;
    // One round without --to; one per day with it.
    const size_t rounds = days.empty() ? 1 : days.size();
    for (size_t round = 0; round < rounds && !platform::StopRequested() && exit_code == kExitOk;
         ++round) {
      RunSummary day_start = summary;
      day_start.elapsed_ms = ElapsedMs(start);
      if (!days.empty()) {
        if (round > 0) {
          if (!ShiftClockTo(days[round])) {
            exit_code = kExitInternal;
            break;
          }
          new_report();  // resolves the entries' files for the new day
        }
        const std::string marker = DayMarkerLine(days[round]);
        if (std::fwrite(marker.data(), 1, marker.size(), messages.get()) != marker.size()) {
          Complain("cannot write a day marker to the messages");
          exit_code = kExitOutput;
          break;
        }
      }
      const int64_t first_tick = summary.ticks;
      while (!platform::StopRequested() && (limit < 0 || summary.ticks - first_tick < limit)) {
        if (stepping && summary.ticks % ticks_per_pass == 0) {
          // What the module said so far is on disk before the host waits.
          if (!session.Flush()) break;
          stepping = WaitForStepLine();
        }
        if (report) report->BeginTick(summary.ticks);
        const int result = api.time_call(0);
        ++summary.results[result];
        ++summary.ticks;
        if (report) report->EndTick(result);
        if (!session.Flush()) break;
        if (report && report->pass_ended() && limit < 0 && !options.report_path.empty() &&
            !WriteDayReport(*report, options.report_path, &error)) {
          Complain(error);
          exit_code = kExitOutput;
          break;
        }
        if (limit < 0) {
          for (int waited = 0; waited < options.interval_ms && !platform::StopRequested();
               waited += kStopPollMs) {
            platform::SleepMs(std::min(kStopPollMs, options.interval_ms - waited));
          }
        }
      }
      if (limit >= 0 && summary.ticks - first_tick < limit && platform::StopRequested()) {
        exit_code = kExitInterrupted;
      }
      if (!days.empty()) {
        // The day's report is read while the clock still shows the day.
        RunSummary day_end = summary;
        day_end.elapsed_ms = ElapsedMs(start);
        DaySection section;
        section.day = days[round];
        section.summary = SummarySince(day_start, day_end, ticks_per_pass);
        if (report) {
          section.report_text = report->ToText(ReportLayout(options.report_path));
          section.entries = report->ToJson();
          section.handlers = report->HandlersJson();
          section.unplaced_logs = report->UnplacedJson();
        }
        day_sections.push_back(std::move(section));
      }
    }
  }
  api.release_hq_scan();
  // The module's destructors run on unload and may still log.
  module.Unload();
  session.Flush();
  HostSession::Deactivate();
  summary.passes = summary.ticks / ticks_per_pass;
  summary.elapsed_ms = ElapsedMs(start);

  if (session.write_failed()) {
    Complain(session.failure());
    exit_code = kExitOutput;
  }
  if (!messages.Close() || !logs.Close()) {
    Complain("cannot finish writing the output");
    exit_code = kExitOutput;
  }
  if (platform::StopRequested()) Complain("stopped on request");
  const std::string text = summary.ToText();
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (report && !options.report_path.empty() &&
      !(days.empty() ? WriteDayReport(*report, options.report_path, &error)
                     : WriteDayReports(day_sections, options.report_path, &error))) {
    Complain(error);
    exit_code = kExitOutput;
  }
  if (summary_file.get() != nullptr) {
    Json json = summary.ToJson();
    if (!days.empty()) {
      Json sections = Json::array();
      for (const DaySection& section : day_sections) sections.push_back(DaySectionJson(section));
      json["days"] = std::move(sections);
    } else if (report) {
      json["entries"] = report->ToJson();
      json["handlers"] = report->HandlersJson();
      json["unplaced_logs"] = report->UnplacedJson();
    }
    const std::string line = DumpJsonLine(json) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), summary_file.get()) != line.size() ||
        !summary_file.Close()) {
      Complain("cannot write " + options.summary_path);
      exit_code = kExitOutput;
    }
  }
  return exit_code;
}

}  // namespace host
