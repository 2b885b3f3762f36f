// The day report: one row per entry of the module's list, saying whether
// the entry's file of the day is there and what went out for it.
//
// The entries are read from the configuration as the module reads them
// (six built-in rows, then "etfname%d", "etfcode%d", "exchangetype%d",
// "etfpath%d" of section "etf"; texts cut at 1023 bytes) and each type code
// goes to its handler through sdk::OwnerOf. A file name is resolved with
// text::ApplyDatePatterns for the date of platform::Now(), the clock the
// module reads (shifted by --date), so the row names the file the module
// opens.
//
// Attribution follows the cycle: tick k of a pass of 2n ticks is a half of
// entry k/2. Messages and log lines of a tick go to that tick's entry,
// except on the tick that ends a pass, where the last entry's step runs
// first and then the announcement, C1, PCF and C2 handlers in this order.
// There a 112206 that comes before any other function is the last entry's
// (its component step sends only 112206 and runs first; the PCF handler
// starts a fund with 112205); any other message goes to the entries whose
// handler publishes its function (a C2 message, with its "redemption_date"
// column, is the Shanghai C2 handler's when its exchange_type is "1" and
// the Shenzhen one's when "0", texts those handlers set themselves; a C1
// message's exchange_type comes from the file, so the two C1 entries
// share theirs); a log line to the handler its "[Class::" names, else to any of
// them. A log line that names an entry's file goes to that entry. When more
// than one entry remains, the row says so ("shared") instead of choosing.
// A handler that keeps one path (announcement, C1, C2) reads the last of
// its entries; earlier ones say so in a note.
//
// Only log lines of levels 4, 8 and 16 (warning, error, resource) are kept
// for the rows; 1 and 31 are the announcement handler's information lines.
// Counts are those of the last complete pass (of the pass under way while
// none is complete); log lines from before the first tick that name an
// entry's file stay with that entry for the whole run.
//
// Status, first match wins: "missing" (no path, or no such file), "error"
// (an error or resource line, or a failing step, and a message the handler
// publishes for every file did not come), "stale" (a message carries a
// "tradingday" other than the run's date), "empty" (no message), "ok".
//
// Used on the host's thread only. Operations may throw std::bad_alloc.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/message_json.h"
#include "sdk/entry_table.h"
#include "sdk/host_api.h"

namespace host {

// One configured entry, texts as the module stores them (GBK).
struct ListEntry {
  int index = 0;
  std::string name;
  std::string code;
  char type = 0;
  std::string path;
  sdk::EntryOwner owner = sdk::EntryOwner::kEtfFile;
};

// The module's list as the module builds it from this configuration; empty
// when "count" asks for a list the module refuses to allocate.
std::vector<ListEntry> ReadListEntries(sdk::IHostConfig* config);

struct FunctionTally {
  int64_t messages = 0;
  int64_t rows = 0;
};

struct KeptLogLine {
  int level = 0;
  std::string text;  // GBK
  bool shared = false;
};

// What one pass gave one entry.
struct EntryPass {
  std::map<int32_t, FunctionTally> functions;  // attributed to this entry alone
  std::map<int32_t, FunctionTally> shared;     // could be this entry's or another's
  std::set<int> shared_with;                   // the other entries of the shared ones
  std::set<int64_t> tradingdays;               // of the messages attributed alone
  std::set<int64_t> shared_tradingdays;
  std::vector<KeptLogLine> logs;
  std::vector<int> failed_results;  // non-zero results of the entry's own ticks
};

// A row of the report, as it stands when it is asked for.
struct ReportRow {
  const ListEntry* entry = nullptr;
  std::string file;  // resolved, GBK; empty without a path
  bool exists = false;
  int64_t size = 0;
  std::string modified;  // local time "YYYY-MM-DD HH:MM:SS"
  const EntryPass* pass = nullptr;
  std::string status;
  std::vector<std::string> notes;  // UTF-8
};

class DayReport {
 public:
  DayReport(std::vector<ListEntry> entries, int64_t ticks_per_pass);

  // Around every TimeCall; tick is the run's tick number from 0.
  void BeginTick(int64_t tick);
  void EndTick(int result);
  // From the callbacks (HostSession).
  void OnMessage(const RenderedMessage& message);
  void OnLog(const char* gbk_line, int level);

  // True right after the EndTick of a tick that ended a pass.
  bool pass_ended() const { return pass_ended_; }
  int64_t passes() const { return passes_; }

  // The rows for the run's date (platform::Now()).
  std::vector<ReportRow> Rows() const;
  // The "entries" array of the summary.
  Json ToJson() const;
  // The aligned table, with ANSI colour when asked.
  std::string ToText(bool colour) const;

 private:
  struct PendingMessage {
    int32_t function = 0;
    int64_t rows = 0;
    std::optional<int64_t> tradingday;
    bool redemption_dates = false;  // the C2 layout of 112229
    std::string exchange_type;
  };
  // A message (level 0) or a log line of the pass-ending tick, in order.
  struct PendingEvent {
    int level = 0;
    PendingMessage message{};
    std::string text;
  };

  std::vector<int> NamedEntries(const std::string& text) const;
  std::vector<int> MessageCandidates(const PendingMessage& message, bool last_entry_possible) const;
  std::vector<int> LogCandidates(const std::string& text, bool last_entry_possible) const;
  void Credit(const std::vector<int>& targets, const PendingMessage& message);
  void Keep(const std::vector<int>& targets, int level, const std::string& text);
  void SettlePassEnd();
  int EntryOfTick(int64_t tick) const;

  std::vector<ListEntry> entries_;
  std::vector<std::string> files_;  // resolved when the report was made
  std::vector<int> handler_entry_;  // per owner: the entry a one-path handler reads, or -1
  int64_t ticks_per_pass_;
  std::vector<EntryPass> current_;
  std::vector<EntryPass> last_;
  std::vector<std::vector<KeptLogLine>> before_ticks_;  // named lines of InitHQScan
  int64_t passes_ = 0;
  int64_t tick_ = -1;  // -1 before the first tick
  bool pass_end_tick_ = false;
  bool pass_ended_ = false;
  std::vector<PendingEvent> pending_;
  std::vector<int> one_target_;  // the tick's entry, for Credit
  bool later_handler_seen_ = false;
  int64_t unattributed_logs_ = 0;
};

// Writes the table to path ("-": standard error, with colour when that is
// a terminal), replacing the file. False with the reason in *error.
bool WriteDayReport(const DayReport& report, const std::string& path, std::string* error);

}  // namespace host
