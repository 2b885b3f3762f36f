// The day report: one row per entry of the module's list, saying whether
// the entry's file of the day is there and whether its messages went out.
//
// The entries are read from the configuration as the module reads them
// (six built-in rows, then "etfname%d", "etfcode%d", "exchangetype%d",
// "etfpath%d" of section "etf"; texts cut at 1023 bytes) and each type code
// goes to its handler through sdk::OwnerOf. A file name is resolved with
// text::ApplyDatePatterns for the date of platform::Now(), the clock the
// module reads (shifted by --date), so the row names the file the module
// opens.
//
// A message is credited to an entry only where its tick or its content
// proves the sender: the ETF entries by their ticks (tick k of a pass of
// 2n ticks is a half of entry k/2); on the tick that ends a pass, the last
// entry's leading 112206 messages, then 112218 to the announcement entry
// the analyzer reads (the first '9' entry with a path), a C2 record to the
// C2 entry of its "exchange_type" ("1" Shanghai, "0" Shenzhen), a PCF
// message to the entry whose file name carries its "stock_code" as six
// digits when its 112205 has a "tradingday" not before the run's date. What
// cannot be told apart (the C1 records of two C1 entries, PCF funds no file
// name carries) stands once on its handler (HandlerLine). Every log line of
// levels 4, 8 and 16 goes to the entry whose key, path or file it names, to
// the tick's entry, to the one entry of the handler it names, to that
// handler, or to the list of lines of no entry, in this order of preference.
// A line that names an entry's file stays with the entry for as long as the
// file keeps its size and modification time (the module writes such a line
// once per file state). The report reads no file itself, it only stats them.
//
// Cost: each message and each line is placed in constant time (maps from
// file names, keys and fund codes to rows, built when the day's names are
// resolved). Used on the host's thread only; operations may throw
// std::bad_alloc and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/message_json.h"
#include "platform/platform.h"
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
// Messages and rows by function number, in ascending order. A pass has few
// functions: a flat list, cleared for the next pass without freeing.
class Tallies {
 public:
  using Item = std::pair<int32_t, FunctionTally>;
  // The function's tally, added (empty) when it has none yet.
  FunctionTally& operator[](int32_t function);
  // The function's tally; std::out_of_range when it has none.
  const FunctionTally& at(int32_t function) const;
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  std::vector<Item>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<Item> items_;
};

struct KeptLogLine {
  int level = 0;
  std::string text;  // GBK
};

// The handlers whose messages or lines may stand on the handler rather than
// on one entry.
enum class HandlerLine : uint8_t { kAnnouncement, kC1, kPcf, kC2, kNone };
constexpr int kHandlerLineCount = 5;

// What one pass gave one entry.
struct EntryPass {
  Tallies functions;                 // proven to be this entry's
  std::vector<int64_t> tradingdays;  // of the 112205 messages of its fund or tick, ascending
  std::vector<KeptLogLine> logs;     // lines of the pass that do not name its file
  std::vector<int> failed_results;   // non-zero results of the entry's own ticks
};

// What one pass left on a handler.
struct HandlerPass {
  Tallies functions;
  std::vector<KeptLogLine> logs;
};

// A row of the report, as it stands when it is asked for.
struct ReportRow {
  const ListEntry* entry = nullptr;
  std::string file;  // resolved, GBK; empty without a path
  bool exists = false;
  int64_t size = 0;
  std::string modified;  // local time "YYYY-MM-DD HH:MM:SS"
  const EntryPass* pass = nullptr;
  // The lines that name its file (kept for the file's state), then the pass's.
  std::vector<const KeptLogLine*> lines;
  bool on_handler = false;  // its messages stand on its handler's line
  std::string status;
  std::vector<std::string> notes;  // UTF-8
};

// How the table is laid out.
struct TextLayout {
  size_t width = 80;  // display columns (a Chinese character takes two)
  bool colour = false;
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

  // The rows for the run's date (platform::Now()), of the last complete
  // pass (of the pass under way while none is complete).
  std::vector<ReportRow> Rows() const;
  // The "entries" array of the summary.
  Json ToJson() const;
  // The "handlers" array: messages and lines that stand on a handler.
  Json HandlersJson() const;
  // The "unplaced_logs" array: lines of no entry and no handler.
  Json UnplacedJson() const;
  // The table: a head line, one line per entry, indented details, then the
  // handlers' lines and the lines of no entry; no line wider than
  // layout.width (unless the width leaves no room for the columns).
  std::string ToText(const TextLayout& layout) const;

 private:
  struct FileLines {
    std::string file;
    platform::FileStamp stamp;
    std::vector<KeptLogLine> lines;
  };
  struct PassState {
    std::vector<EntryPass> entries;
    std::array<HandlerPass, kHandlerLineCount> handlers;
    std::vector<KeptLogLine> unplaced;
  };

  void ResolveFiles();
  void AddName(std::unordered_map<std::string, std::vector<int>>* map, std::string name, int index);
  // Entries whose file the line names; *keyed gets the entry whose
  // configuration key it names, or -1.
  std::vector<int> NamedEntries(std::string_view text, int* keyed) const;
  // The entries whose messages the handler may send, in list order.
  std::vector<int> EntriesOfHandler(HandlerLine handler) const;
  const std::vector<int>& HandlerEntries(HandlerLine handler) const {
    return handler_entries_[static_cast<size_t>(handler)];
  }
  void KeepNamed(int entry, int level, const std::string& text);
  void KeepOnHandler(HandlerLine handler, int level, const std::string& text);
  void PlaceUnnamedLine(HandlerLine handler, int level, const std::string& text, bool at_start);
  void CreditMessage(int entry, const RenderedMessage& message);
  void ClearPass(PassState* pass) const;
  void OnPassEndMessage(const RenderedMessage& message);
  int EntryOfTick(int64_t tick) const;
  const PassState& Shown() const { return passes_ > 0 ? last_ : current_; }

  std::vector<ListEntry> entries_;
  int64_t ticks_per_pass_;
  int64_t run_day_ = 0;                // YYYYMMDD the names were resolved for
  std::string run_date_;               // the same as text
  std::vector<std::string> files_;     // resolved names
  std::vector<FileLines> file_lines_;  // per entry
  // Row lookups, rebuilt with the names: full and absolute paths, base
  // names, configuration keys ("etfpath7"), six-digit codes of PCF names.
  std::unordered_map<std::string, std::vector<int>> by_path_;
  std::unordered_map<std::string, std::vector<int>> by_base_;
  std::unordered_map<std::string, int> by_key_;
  std::unordered_map<std::string, std::vector<int>> pcf_by_code_;
  std::vector<bool> pcf_named_;                          // the entry's file name carries a code
  std::array<int, sdk::kEntryOwnerCount> kept_entry_{};  // per owner: the entry whose path it keeps
  std::array<std::vector<int>, kHandlerLineCount> handler_entries_;
  int analyzer_entry_ = -1;               // the first '9' entry with a path
  std::vector<int> later_announcements_;  // the other '9' entries with a path
  size_t duplicate_warnings_ = 0;
  // Lines of InitHQScan that name no file: on an entry, a handler, or none.
  std::vector<std::vector<KeptLogLine>> start_entry_logs_;
  std::vector<KeptLogLine> start_unplaced_;
  std::array<std::vector<KeptLogLine>, kHandlerLineCount> start_handler_logs_;
  PassState current_;
  PassState last_;
  int64_t passes_ = 0;
  int64_t tick_ = -1;  // -1 before the first tick
  bool pass_end_tick_ = false;
  bool pass_ended_ = false;
  bool later_handler_seen_ = false;
  int pcf_pair_entry_ = -1;  // the entry of the last PCF 112205 credited
  std::string pcf_pair_code_;
};

// The width for a report to the given stream: COLUMNS when it is set to a
// number, else the terminal's when the stream is one, else 80.
size_t ReportWidth(std::FILE* stream);

// The layout WriteDayReport gives the table for path ("-": standard error,
// its width and colour when it is a terminal; a file: COLUMNS or 80, no colour).
TextLayout ReportLayout(const std::string& path);

// Writes the table to path ("-": standard error, with colour when that is
// a terminal and NO_COLOR is not set), replacing the file. False with the
// reason in *error.
bool WriteDayReport(const DayReport& report, const std::string& path, std::string* error);

}  // namespace host
