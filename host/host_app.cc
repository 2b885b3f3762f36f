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

namespace {

std::string DateRangeText() {
  return " is not a date YYYYMMDD between " + std::to_string(kFirstDateYear) + " and " +
         std::to_string(kLastDateYear);
}

// The day the module's clock is to show (all zero without --date) and, with
// --to, the days replayed one after the other (empty otherwise; *first is
// then their first). kExitOk, or kExitDate after the complaint.
int ReadDays(const HostOptions& options, CalendarDay* first, std::vector<CalendarDay>* days) {
  if (!options.date.empty() && !ParseDate(options.date, &first->year, &first->month, &first->day)) {
    Complain("--date " + options.date + DateRangeText());
    return kExitDate;
  }
  if (options.to.empty()) return kExitOk;
  CalendarDay last;
  if (!ParseDate(options.to, &last.year, &last.month, &last.day)) {
    Complain("--to " + options.to + DateRangeText());
    return kExitDate;
  }
  *days = DaysBetween(*first, last, options.weekdays);
  if (days->empty()) {
    Complain("no day to replay from " + options.date + " to " + options.to +
             (options.weekdays ? " on weekdays" : ""));
    return kExitDate;
  }
  *first = days->front();
  return kExitOk;
}

// Where a run writes: the messages, the module's log lines, the summary.
struct RunOutputs {
  OutputFile messages;
  OutputFile logs;
  OutputFile summary_file;
};

// Opens the outputs; the report file is tried too, so that a run fails now
// rather than after its ticks. kExitOk, or kExitOutput after the complaint.
int OpenOutputs(const HostOptions& options, std::FILE* host_stdout, RunOutputs* outputs) {
  std::string error;
  if (!outputs->messages.Open(options.out_path, host_stdout, &error) ||
      !outputs->logs.Open(options.log_path, stderr, &error) ||
      !outputs->summary_file.Open(options.summary_path, nullptr, &error)) {
    Complain(error);
    return kExitOutput;
  }
  if (!options.report_path.empty() && options.report_path != "-") {
    OutputFile report_file;
    if (!report_file.Open(options.report_path, nullptr, &error)) {
      Complain(error);
      return kExitOutput;
    }
  }
  return kExitOk;
}

void RegisterCallbacks(const ModuleExports& api) {
  if (api.callback_register(sdk::kCallbackData,
                            reinterpret_cast<void*>(HostSession::data_callback())) != 0 ||
      api.callback_register(sdk::kCallbackLog,
                            reinterpret_cast<void*>(HostSession::log_callback())) != 0) {
    Complain("the module refused a callback registration; going on");
  }
}

// The day report of a run, kept only when it is written or goes into the
// summary. Renew starts it afresh, which resolves the entries' files for
// the day the clock shows.
class RunReport {
 public:
  RunReport(bool wanted, HostConfig* config, int64_t ticks_per_pass, HostSession* session)
      : wanted_(wanted), config_(config), ticks_per_pass_(ticks_per_pass), session_(session) {}

  void Renew() {
    if (!wanted_) return;
    report_.emplace(ReadListEntries(config_), ticks_per_pass_);
    session_->set_report(&*report_);
  }
  DayReport* get() { return report_ ? &*report_ : nullptr; }

 private:
  bool wanted_;
  HostConfig* config_;
  int64_t ticks_per_pass_;
  HostSession* session_;
  std::optional<DayReport> report_;
};

// Drives the module's timer: one round of ticks, or one per day of a
// replay, each day's figures and report kept as its section.
class TickDriver {
 public:
  TickDriver(const HostOptions& options, const ModuleExports& api, int64_t ticks_per_pass,
             const std::vector<CalendarDay>& days, std::FILE* messages, HostSession* session,
             RunReport* report, RunSummary* summary, std::chrono::steady_clock::time_point start)
      : options_(options),
        api_(api),
        ticks_per_pass_(ticks_per_pass),
        days_(days),
        messages_(messages),
        session_(*session),
        report_(*report),
        summary_(*summary),
        start_(start),
        limit_(options.mode == DriveMode::kPasses  ? PassTicks(options.passes, ticks_per_pass)
               : options.mode == DriveMode::kTicks ? options.ticks
                                                   : -1),
        stepping_(options.step) {}

  // kExitOk, or the exit code of the round that ended the run.
  int RunRounds() {
    int exit_code = kExitOk;
    const size_t rounds = days_.empty() ? 1 : days_.size();
    for (size_t round = 0; round < rounds && !platform::StopRequested() && exit_code == kExitOk;
         ++round) {
      RunSummary day_start = summary_;
      day_start.elapsed_ms = ElapsedMs(start_);
      if (!days_.empty()) {
        exit_code = StartDay(round);
        if (exit_code != kExitOk) break;
      }
      const int64_t first_tick = summary_.ticks;
      exit_code = RunTicks(first_tick);
      if (limit_ >= 0 && summary_.ticks - first_tick < limit_ && platform::StopRequested()) {
        exit_code = kExitInterrupted;
      }
      if (!days_.empty()) sections_.push_back(CloseDay(days_[round], day_start));
    }
    return exit_code;
  }

  std::vector<DaySection>& sections() { return sections_; }

 private:
  // Sets the clock to a replayed day after the first and marks the day in
  // the messages.
  int StartDay(size_t round) {
    if (round > 0) {
      if (!ShiftClockTo(days_[round])) return kExitInternal;
      report_.Renew();
    }
    // What InitHQScan or the day before sent stays before the marker.
    session_.Flush();
    const std::string marker = DayMarkerLine(days_[round]);
    if (std::fwrite(marker.data(), 1, marker.size(), messages_) != marker.size()) {
      Complain("cannot write a day marker to the messages");
      return kExitOutput;
    }
    return kExitOk;
  }

  // Ticks until the limit, a stop request or a failed write. A failed
  // flush ends the round with kExitOk: the session reports it at the end.
  int RunTicks(int64_t first_tick) {
    while (!platform::StopRequested() && (limit_ < 0 || summary_.ticks - first_tick < limit_)) {
      if (stepping_ && summary_.ticks % ticks_per_pass_ == 0) {
        // What the module said so far is on disk before the host waits.
        if (!session_.Flush()) break;
        stepping_ = WaitForStepLine();
      }
      Tick();
      if (!session_.Flush()) break;
      if (limit_ < 0) {
        if (!WritePassReport()) return kExitOutput;
        Pause();
      }
    }
    return kExitOk;
  }

  void Tick() {
    DayReport* report = report_.get();
    if (report != nullptr) report->BeginTick(summary_.ticks);
    const int result = api_.time_call(0);
    ++summary_.results[result];
    ++summary_.ticks;
    if (report != nullptr) report->EndTick(result);
  }

  // Without a tick limit the report file is brought up to date after every
  // pass. False after the complaint when it cannot be written.
  bool WritePassReport() {
    DayReport* report = report_.get();
    if (report == nullptr || !report->pass_ended() || options_.report_path.empty()) return true;
    std::string error;
    if (WriteDayReport(*report, options_.report_path, &error)) return true;
    Complain(error);
    return false;
  }

  // The pause between two ticks, cut short by a stop request.
  void Pause() {
    for (int waited = 0; waited < options_.interval_ms && !platform::StopRequested();
         waited += kStopPollMs) {
      platform::SleepMs(std::min(kStopPollMs, options_.interval_ms - waited));
    }
  }

  // The day's section; its report is read while the clock still shows the day.
  DaySection CloseDay(const CalendarDay& day, const RunSummary& day_start) {
    RunSummary day_end = summary_;
    day_end.elapsed_ms = ElapsedMs(start_);
    DaySection section;
    section.day = day;
    section.summary = SummarySince(day_start, day_end, ticks_per_pass_);
    if (DayReport* report = report_.get()) {
      section.report_text = report->ToText(ReportLayout(options_.report_path));
      section.entries = report->ToJson();
      section.handlers = report->HandlersJson();
      section.unplaced_logs = report->UnplacedJson();
    }
    return section;
  }

  const HostOptions& options_;
  const ModuleExports& api_;
  const int64_t ticks_per_pass_;
  const std::vector<CalendarDay>& days_;
  std::FILE* const messages_;
  HostSession& session_;
  RunReport& report_;
  RunSummary& summary_;
  const std::chrono::steady_clock::time_point start_;
  const int64_t limit_;  // ticks per round; -1 none
  bool stepping_;        // waiting for a line before each pass
  std::vector<DaySection> sections_;
};

// The report file at the end of the run: the day's report, or each
// replayed day's. False after the complaint.
bool WriteFinalReport(const HostOptions& options, DayReport* report,
                      const std::vector<DaySection>& sections, bool replay) {
  if (report == nullptr || options.report_path.empty()) return true;
  std::string error;
  if (replay ? WriteDayReports(sections, options.report_path, &error)
             : WriteDayReport(*report, options.report_path, &error)) {
    return true;
  }
  Complain(error);
  return false;
}

// The summary as one JSON line: the run's figures with each replayed day's
// section, or with the day report's rows. False after the complaint.
bool WriteSummaryFile(const HostOptions& options, const RunSummary& summary, DayReport* report,
                      const std::vector<DaySection>& sections, bool replay,
                      OutputFile* summary_file) {
  if (summary_file->get() == nullptr) return true;
  Json json = summary.ToJson();
  if (replay) {
    Json days = Json::array();
    for (const DaySection& section : sections) days.push_back(DaySectionJson(section));
    json["days"] = std::move(days);
  } else if (report != nullptr) {
    json["entries"] = report->ToJson();
    json["handlers"] = report->HandlersJson();
    json["unplaced_logs"] = report->UnplacedJson();
  }
  const std::string line = DumpJsonLine(json) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), summary_file->get()) != line.size() ||
      !summary_file->Close()) {
    Complain("cannot write " + options.summary_path);
    return false;
  }
  return true;
}

}  // namespace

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

  CalendarDay first_day;
  std::vector<CalendarDay> days;
  if (const int date_result = ReadDays(options, &first_day, &days); date_result != kExitOk) {
    return date_result;
  }
  const bool replay = !days.empty();
  IniFile ini;
  if (!LoadConfig(options, &ini)) return kExitConfig;
  HostConfig config(std::move(ini));
  const int64_t ticks_per_pass = TicksPerPass(config.ReadConfigInt("etf", "count", 6));

  if (!options.date.empty() && !ShiftClockTo(first_day)) return kExitInternal;

  StdoutGuard guard;
  std::string error;
  if (!guard.Divert(&error)) {
    Complain(error);
    return kExitInternal;
  }
  RunOutputs outputs;
  if (const int open_result = OpenOutputs(options, guard.host_stdout(), &outputs);
      open_result != kExitOk) {
    return open_result;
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
  HostSession session(outputs.messages.get(), outputs.logs.get(), &summary);
  // The day report exists when it is written or goes into the summary.
  RunReport report(!options.report_path.empty() || !options.summary_path.empty(), &config,
                   ticks_per_pass, &session);
  report.Renew();
  session.Activate();

  int exit_code = kExitOk;
  TickDriver driver(options, api, ticks_per_pass, days, outputs.messages.get(), &session, &report,
                    &summary, start);
  RegisterCallbacks(api);
  const int init_result = api.init_hq_scan(nullptr, 0, 0, &config);
  if (init_result != 0) {
    Complain("InitHQScan returned " + std::to_string(init_result) + "; no tick was run");
    exit_code = kExitInit;
  } else {
    exit_code = driver.RunRounds();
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
  if (!outputs.messages.Close() || !outputs.logs.Close()) {
    Complain("cannot finish writing the output");
    exit_code = kExitOutput;
  }
  if (platform::StopRequested()) Complain("stopped on request");
  const std::string text = summary.ToText();
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (!WriteFinalReport(options, report.get(), driver.sections(), replay)) exit_code = kExitOutput;
  if (!WriteSummaryFile(options, summary, report.get(), driver.sections(), replay,
                        &outputs.summary_file)) {
    exit_code = kExitOutput;
  }
  return exit_code;
}

}  // namespace host
