/*
 * Assigns a run's log lines and messages to the entries of the configured list and renders the
 * result as JSON or a text table. Each tick goes BeginTick, then OnLog and OnMessage, then
 * EndTick; the tick number tells whose step is running, except on a pass's last tick, where line
 * texts and function numbers must decide. Findings gather in current_, which EndTick swaps into
 * last_ when a pass ends, while lines naming a file stay in file_lines_ across passes and start-up
 * lines in lists of their own. Rows() joins these with the files' present state and judges each
 * entry, and ToJson and ToText both build on it.
 */
#include "host/day_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "platform/platform.h"
#include "platform/process.h"
#include "sdk/business_messages.h"
#include "sdk/scan_entry.h"
#include "text/bytes.h"
#include "text/date_patterns.h"

namespace host {
namespace {

using sdk::EntryOwner;

// The module keeps 1023 bytes of every configured text.
constexpr size_t kEntryTextLimit = sdk::kEntryTextSize - 1;
// The module refuses a list of more than 2^31-1 bytes (count x 3074).
constexpr int64_t kMaxListEntries = 0x7FFFFFFF / static_cast<int64_t>(sizeof(sdk::ScanEntry));
// The floor for a configured count, so a smaller one still lists the built-in entries.
constexpr int kSmallestCount = sdk::kBuiltInEntries;
// Log levels kept for the rows: warning, error, resource.
constexpr int kLevelWarning = 4;
constexpr int kLevelError = 8;
constexpr int kLevelResource = 16;
// Function numbers of the module's messages.
constexpr int32_t kCodeInfo = sdk::kFunctionCodeInfo;
constexpr int32_t kComponents = sdk::kFunctionComponents;
constexpr int32_t kAnnouncement = sdk::kFunctionAnnouncement;
constexpr int32_t kFundParameters = sdk::kFunctionFundParam;
// Shenzhen fund codes have six digits; a PCF file name carries its fund's.
constexpr size_t kFundCodeDigits = 6;
// The exchange texts the two C2 handlers write into their records.
constexpr char kC2Shanghai[] = "1";
constexpr char kC2Shenzhen[] = "0";
// The width of a report that goes to no terminal.
constexpr size_t kDefaultWidth = 80;
// The name column's widest, in display columns: the file name goes first.
constexpr size_t kNameColumn = 14;
// The narrowest the name, file and message columns are cut to.
constexpr size_t kNarrowColumn = 6;
// Details are indented under their row; a wrapped detail a little more.
constexpr size_t kDetailIndent = 4;
constexpr size_t kWrapIndent = 6;

// Texts of the module's lines (GBK). A file that looks incomplete is held
// with a line carrying "尚未完整", or taken as it is with "按现有内容处理".
constexpr char kHeldMarker[] = "\xC9\xD0\xCE\xB4\xCD\xEA\xD5\xFB";
constexpr char kAsIsMarker[] = "\xB0\xB4\xCF\xD6\xD3\xD0\xC4\xDA\xC8\xDD\xB4\xA6\xC0\xED";
constexpr char kShanghai[] = "\xC9\xCF\xBA\xA3";  // "上海"
constexpr char kShenzhen[] = "\xC9\xEE\xDB\xDA";  // "深圳"
// The analyzer's start-up lines; a level-4 one is a later '9' entry's.
constexpr char kAnalyzerStart[] = "[InitHQScan::NewAnalyzeObject]";

// What the report needs to know of an owner: a label for JSON and notes, and the group its log
// lines and unattributed messages fall into. Owners may share a group, as the two C1 exchanges do;
// the two ETF owners have kNone because the entry's own step reads their files.
struct HandlerFacts {
  const char* name;
  HandlerLine line;
};
// Indexed by sdk::EntryOwner.
constexpr HandlerFacts kHandlers[sdk::kEntryOwnerCount] = {
    {"CReadETF", HandlerLine::kNone},          {"CReadETF cross-market", HandlerLine::kNone},
    {"CDealsfpm", HandlerLine::kAnnouncement}, {"CDealC_1 Shanghai", HandlerLine::kC1},
    {"CDealC_1 Shenzhen", HandlerLine::kC1},   {"CDealSzPcf", HandlerLine::kPcf},
    {"CDealC_2 Shanghai", HandlerLine::kC2},   {"CDealC_2 Shenzhen", HandlerLine::kC2},
};
// Indexed by HandlerLine.
constexpr const char* kHandlerLineNames[kHandlerLineCount] = {"CDealsfpm", "CDealC_1", "CDealSzPcf",
                                                              "CDealC_2", "no handler"};

// Texts that only one handler's lines hold: its class, or the start-up
// and preparation texts that name no class.
struct LineMarker {
  const char* text;
  HandlerLine line;
};
// Searched from the top with the first hit winning, so a line holding two markers goes to the one
// listed earlier. Chinese markers are spelled as GBK bytes because they are compared with the raw
// lines.
constexpr LineMarker kLineMarkers[] = {
    {"[CDealsfpm::", HandlerLine::kAnnouncement},
    {"Preparesfpm", HandlerLine::kAnnouncement},
    {kAnalyzerStart, HandlerLine::kAnnouncement},
    {"CheckclprPath::", HandlerLine::kAnnouncement},
    {"[CDealC_1::", HandlerLine::kC1},
    {"[LoadC1File]", HandlerLine::kC1},
    {"PrePareC1", HandlerLine::kC1},
    {"C1\xCE\xC4\xBC\xFE\xBB\xF1\xC8\xA1", HandlerLine::kC1},  // "C1文件获取"
    {"C1\xBB\xF1\xC8\xA1", HandlerLine::kC1},                  // "C1获取"
    {"[CDealSzPcf::", HandlerLine::kPcf},
    {"\xB5\xDA\xCE\xE5\xB0\xE6", HandlerLine::kPcf},  // "第五版", the PCF texts
    {"[CDealC_2::", HandlerLine::kC2},
    {"[LoadC2File]", HandlerLine::kC2},
    {"PrePareC2", HandlerLine::kC2},
    {"C2\xCE\xC4\xBC\xFE\xBB\xF1\xC8\xA1", HandlerLine::kC2},
    {"C2\xBB\xF1\xC8\xA1", HandlerLine::kC2},
};

// The cast is the array index, so the rows of kHandlers must keep the order of EntryOwner; a new
// owner needs its row at the same position.
const HandlerFacts& FactsOf(EntryOwner owner) { return kHandlers[static_cast<int>(owner)]; }
HandlerLine LineOf(EntryOwner owner) { return FactsOf(owner).line; }
// On the pass-ending tick a last entry with one of these owners can be credited as the running
// step. In Rows, their error lines that name no file do not count as a failed step.
bool ReadByEtfCycle(EntryOwner owner) {
  return owner == EntryOwner::kEtfFile || owner == EntryOwner::kCrossMarket;
}

// kNone means that no marker was found. The ETF reader's lines end here too, so callers then go by
// the tick or by the files named.
HandlerLine HandlerOfLine(std::string_view text) {
  for (const LineMarker& marker : kLineMarkers) {
    if (text.find(marker.text) != std::string_view::npos) return marker.line;
  }
  return HandlerLine::kNone;
}

// Compares whole values, not bits or a threshold: 4, 8 and 16 are kept, while 12 would be dropped.
bool IsKeptLevel(int level) {
  return level == kLevelWarning || level == kLevelError || level == kLevelResource;
}
bool IsErrorLevel(int level) { return level == kLevelError || level == kLevelResource; }

// Reads a key of section "etf" into a string of its own; a null result becomes empty text. The cut
// counts bytes, not characters, to match the length the module keeps.
std::string ConfigText(sdk::IHostConfig* config, const std::string& key) {
  const char* value = config->ReadConfigString("etf", key.c_str(), "");
  if (value == nullptr) return std::string();
  std::string text(value);
  if (text.size() > kEntryTextLimit) text.resize(kEntryTextLimit);
  return text;
}

// Works on a copy because the patterns are replaced in place through a pointer. The entry's path
// keeps its patterns, and Rows relies on that: a resolved name equal to the path means the name
// carries no date.
std::string ResolveName(const std::string& path, const platform::LocalTime& now) {
  std::string name = path;
  if (!name.empty()) text::ApplyDatePatterns(&name[0], now.year, now.month, now.day);
  return name;
}

// Packs a date so that plain integer comparison orders days: 2026, 12, 21 becomes 20260000 + 1200
// + 21 = 20261221.
int64_t DateNumber(int year, int month, int day) {
  return static_cast<int64_t>(year % 10000) * 10000 + month * 100 + day;
}

// The last part of a path, after '/' or '\' (a '\' that is a GBK trail
// byte does not count).
std::string_view BaseName(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (text::IsGbkLead(byte) && i + 1 < path.size() &&
        text::IsGbkTrail(static_cast<unsigned char>(path[i + 1]))) {
      ++i;
    } else if (byte == '/' || byte == '\\') {
      start = i + 1;
    }
  }
  // "data/c1.txt" has its '/' at 4, so start is 5 and "c1.txt" remains. A path ending in a
  // separator gives an empty view, which AddName ignores. The view points into the argument's
  // bytes.
  return path.substr(start);
}

// Separators, ':' and brackets are left out on purpose: a path inside a log line then breaks into
// its parts, and the base name comes out as a whole word that by_base_ can match.
bool IsNameByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-' || c == '.';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Calls take(piece) for every maximal run of bytes that keep(byte) holds
// for, outside GBK double-byte characters.
template <typename Keep, typename Take>
void ForEachRun(std::string_view text, Keep keep, Take take) {
  size_t start = std::string_view::npos;
  // Runs one step past the end, so that a run reaching the last byte is closed and passed on as
  // well. With IsDigit, "pcf_123456_20261221" yields "123456" and then "20261221".
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool pair = i + 1 < text.size() && text::IsGbkLead(static_cast<unsigned char>(text[i])) &&
                      text::IsGbkTrail(static_cast<unsigned char>(text[i + 1]));
    const bool kept = i < text.size() && !pair && keep(text[i]);
    if (kept && start == std::string_view::npos) start = i;
    if (!kept && start != std::string_view::npos) {
      take(text.substr(start, i - start));
      start = std::string_view::npos;
    }
    // A GBK trail byte can have the value of an ASCII letter. Skipping it with its lead keeps half
    // a character from starting or extending a run.
    if (pair) ++i;
  }
}

// The bracketed parts of a line ("[...]"), GBK-aware.
template <typename Take>
void ForEachBracketed(std::string_view text, Take take) {
  size_t open = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (text::IsGbkLead(byte) && i + 1 < text.size() &&
        text::IsGbkTrail(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
    } else if (byte == '[') {
      // A second '[' before any ']' starts over, so "[a[b]" yields "b"; an unclosed bracket yields
      // nothing. The GBK check above matters because '[' and ']' are possible trail byte values.
      open = i + 1;
    } else if (byte == ']' && open != std::string_view::npos) {
      take(text.substr(open, i - open));
      open = std::string_view::npos;
    }
  }
}

// Gives text such as "112205x1 112206x3", in ascending order of function because Tallies keeps its
// items sorted. An empty tally gives "", which ToText reads as nothing sent.
std::string FunctionList(const Tallies& functions) {
  std::string text;
  for (const auto& [function, tally] : functions) {
    if (!text.empty()) text += " ";
    text += std::to_string(function) + "x" + std::to_string(tally.messages);
  }
  return text;
}

int64_t RowTotal(const Tallies& functions) {
  int64_t rows = 0;
  for (const auto& entry : functions) rows += entry.second.rows;
  return rows;
}

// JSON object keys are strings, hence the conversion of the function number. Messages that came
// without a number stand under "0", as they are tallied under function 0.
Json TallyJson(const Tallies& functions) {
  Json object = Json::object();
  for (const auto& [function, tally] : functions) {
    object[std::to_string(function)] = Json{{"messages", tally.messages}, {"rows", tally.rows}};
  }
  return object;
}

Json LinesJson(const std::vector<const KeptLogLine*>& lines) {
  Json array = Json::array();
  for (const KeptLogLine* line : lines) {
    array.push_back(Json{{"level", line->level}, {"text", platform::GbkToUtf8(line->text, true)}});
  }
  return array;
}

std::string IndexList(const std::vector<int>& indexes) {
  std::string text;
  for (int index : indexes) {
    if (!text.empty()) text += ", ";
    text += std::to_string(index);
  }
  return text;
}

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8(gbk, false); }

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void AddLine(std::vector<KeptLogLine>* lines, int level, const std::string& text) {
  lines->push_back(KeptLogLine{level, text});
}

}  // namespace

// Finds the function's tally or inserts an empty one at its sorted place: with 112205 and 112208
// present, 112206 goes in before 112208. Callers use the reference at once, before anything else
// is inserted.
FunctionTally& Tallies::operator[](int32_t function) {
  auto at = std::lower_bound(items_.begin(), items_.end(), function,
                             [](const Item& item, int32_t key) { return item.first < key; });
  if (at == items_.end() || at->first != function) at = items_.insert(at, Item{function, {}});
  return at->second;
}

// The const counterpart of operator[]: it cannot insert, so a function without messages throws
// instead of showing an empty tally.
const FunctionTally& Tallies::at(int32_t function) const {
  for (const Item& item : items_) {
    if (item.first == function) return item.second;
  }
  throw std::out_of_range("no messages of function " + std::to_string(function));
}

namespace {

// Keeps the days ascending and free of duplicates. A day may therefore be added twice for one
// message, as OnPassEndMessage followed by CreditMessage does.
void AddTradingDay(std::vector<int64_t>* days, int64_t day) {
  const auto at = std::lower_bound(days->begin(), days->end(), day);
  if (at == days->end() || *at != day) days->insert(at, day);
}

}  // namespace

// Builds the list so that entry.index equals the position in the vector. The report indexes
// files_, file_lines_ and the passes' entries by that number, so no entry may be skipped or
// reordered here.
std::vector<ListEntry> ReadListEntries(sdk::IHostConfig* config) {
  std::vector<ListEntry> entries;
  const int64_t count = std::max(kSmallestCount, config->ReadConfigInt("etf", "count", 6));
  // With entries of 3074 bytes the limit is 698595. A larger count yields an empty list, and
  // OnLog, OnMessage and EndTick then return without doing anything.
  if (count > kMaxListEntries) return entries;
  entries.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ListEntry entry;
    entry.index = i;
    const std::string number = std::to_string(i);
    // Name, code and type of a built-in entry come from the table, and configured values for them
    // are not read; its path is still taken from the configuration below.
    if (i < sdk::kBuiltInEntries) {
      const sdk::BuiltInEntry& built_in = sdk::BuiltInEntryAt(i);
      entry.name = built_in.name;
      entry.code = built_in.code;
      entry.type = built_in.type;
    } else {
      entry.name = ConfigText(config, "etfname" + number);
      entry.code = ConfigText(config, "etfcode" + number);
      const std::string type = ConfigText(config, "exchangetype" + number);
      // Only the first byte of the type text counts. An empty text becomes '\0', which ToJson
      // shows as an empty string.
      entry.type = type.empty() ? '\0' : type[0];
    }
    entry.path = ConfigText(config, "etfpath" + number);
    entry.owner = sdk::OwnerOf(entry.type);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The sizes are taken from entries_ after the move, so entries_ has to be declared before those
// members: members are initialised in order of declaration. ResolveFiles comes last because it
// fills the vectors sized here.
DayReport::DayReport(std::vector<ListEntry> entries, int64_t ticks_per_pass)
    : entries_(std::move(entries)),
      ticks_per_pass_(ticks_per_pass),
      files_(entries_.size()),
      file_lines_(entries_.size()),
      pcf_named_(entries_.size(), false),
      start_entry_logs_(entries_.size()) {
  kept_entry_.fill(-1);
  for (const ListEntry& entry : entries_) {
    // Keys are registered before the path check, so a line that speaks of "etfpath7" finds entry 7
    // even when that entry has no path.
    by_key_["etfname" + std::to_string(entry.index)] = entry.index;
    by_key_["etfcode" + std::to_string(entry.index)] = entry.index;
    by_key_["exchangetype" + std::to_string(entry.index)] = entry.index;
    by_key_["etfpath" + std::to_string(entry.index)] = entry.index;
    // An entry without a path gives a handler nothing to read. It must neither replace an entry
    // already kept nor become the analyzer's.
    if (entry.path.empty()) continue;
    // A handler of one path keeps the last entry's; the analyzer reads the
    // file of the first announcement entry.
    kept_entry_[static_cast<size_t>(entry.owner)] = entry.index;
    // With announcement paths in entries 2, 7 and 9, analyzer_entry_ becomes 2,
    // later_announcements_ holds 7 and 9, and kept_entry_ ends at 9. Rows explains such a split
    // between the file read and the file checked.
    if (entry.owner == EntryOwner::kAnnouncement) {
      if (analyzer_entry_ < 0) {
        analyzer_entry_ = entry.index;
      } else {
        later_announcements_.push_back(entry.index);
      }
    }
  }
  // Has to follow the loop, since EntriesOfHandler reads kept_entry_ and analyzer_entry_. Neither
  // changes afterwards, so the lists are worked out once.
  for (size_t h = 0; h < kHandlerLineCount; ++h) {
    handler_entries_[h] = EntriesOfHandler(static_cast<HandlerLine>(h));
  }
  current_.entries.resize(entries_.size());
  ResolveFiles();
}

// Looking at the last index is enough to avoid duplicates because ResolveFiles adds the entries in
// ascending order. One entry may offer the same text twice, when its configured path is already
// absolute.
void DayReport::AddName(std::unordered_map<std::string, std::vector<int>>* map, std::string name,
                        int index) {
  if (name.empty()) return;
  std::vector<int>& rows = (*map)[std::move(name)];
  if (rows.empty() || rows.back() != index) rows.push_back(index);
}

// Works out the names for the current day and rebuilds the lookup maps from nothing, so that names
// of an earlier day no longer match. The constructor calls it, and BeginTick does when a pass
// starts on a new date.
void DayReport::ResolveFiles() {
  const platform::LocalTime now = platform::Now();
  run_day_ = DateNumber(now.year, now.month, now.day);
  run_date_ = std::to_string(run_day_);
  by_path_.clear();
  by_base_.clear();
  pcf_by_code_.clear();
  for (const ListEntry& entry : entries_) {
    const size_t i = static_cast<size_t>(entry.index);
    files_[i] = ResolveName(entry.path, now);
    const std::string& file = files_[i];
    pcf_named_[i] = false;
    if (file.empty()) continue;
    AddName(&by_path_, file, entry.index);
    // Log lines may spell the path as configured or in full; registering both lets either form
    // find the entry.
    AddName(&by_path_, platform::AbsolutePath(file.c_str()), entry.index);
    const std::string_view base = BaseName(file);
    AddName(&by_base_, std::string(base), entry.index);
    if (entry.owner != EntryOwner::kPcf) continue;
    // Takes digit runs of exactly six. In "123456_20261221.xml" the date is a run of eight and is
    // passed over, leaving "123456". A name without such a run leaves pcf_named_ false, and its
    // messages can then be counted only on the handler.
    ForEachRun(base, IsDigit, [&](std::string_view digits) {
      if (digits.size() != kFundCodeDigits) return;
      AddName(&pcf_by_code_, std::string(digits), entry.index);
      pcf_named_[i] = true;
    });
  }
}

// Two ticks in a row belong to one entry: ticks 0 and 1 of a pass to entry 0, ticks 6 and 7 to
// entry 3. Callers treat the pass-ending tick apart, because other handlers run in it as well.
int DayReport::EntryOfTick(int64_t tick) const {
  return static_cast<int>((tick % ticks_per_pass_) / 2);
}

// Must run before the tick's lines and messages arrive, since they are placed by the state set
// here. With 12 ticks per pass, tick 23 ends a pass (23 % 12 = 11) and tick 24 starts the next
// one.
void DayReport::BeginTick(int64_t tick) {
  tick_ = tick;
  pass_ended_ = false;
  const int64_t in_pass = tick % ticks_per_pass_;
  pass_end_tick_ = in_pass == ticks_per_pass_ - 1;
  later_handler_seen_ = false;
  pcf_pair_entry_ = -1;
  if (in_pass == 0) {
    // The day may have moved on since the last pass.
    const platform::LocalTime now = platform::Now();
    // The date is compared only at a pass's first tick, so one pass keeps one set of file names
    // even when midnight falls inside it.
    if (DateNumber(now.year, now.month, now.day) != run_day_) ResolveFiles();
  }
}

// Closes the tick opened by BeginTick. A nonzero result is noted on the entry whose step ran and
// later makes its row an error.
void DayReport::EndTick(int result) {
  if (entries_.empty()) return;
  // The pass-ending tick returns 1 whatever the last step gave.
  if (!pass_end_tick_ && result != 0) {
    current_.entries[static_cast<size_t>(EntryOfTick(tick_))].failed_results.push_back(result);
  }
  if (pass_end_tick_) {
    // The finished pass becomes last_, and the older one's storage is reused for the next pass
    // once cleared. Clearing before the swap would wipe the results just gathered.
    std::swap(last_, current_);
    ClearPass(&current_);
    ++passes_;
    pass_ended_ = true;
  }
}

// Emptied for the next pass; the room stays.
void DayReport::ClearPass(PassState* pass) const {
  // Needed for the first swap: the constructor sizes only current_, so the state that comes over
  // from last_ has no entries yet.
  pass->entries.resize(entries_.size());
  for (EntryPass& entry : pass->entries) {
    entry.functions.clear();
    entry.tradingdays.clear();
    entry.logs.clear();
    entry.failed_results.clear();
  }
  for (HandlerPass& handler : pass->handlers) {
    handler.functions.clear();
    handler.logs.clear();
  }
  pass->unplaced.clear();
}

// Bracketed paths (also after a "label:" inside the brackets), the path
// after the line's last ": ", and whole words that are a file's base name
// or an entry's key.
std::vector<int> DayReport::NamedEntries(std::string_view text, int* keyed) const {
  std::vector<int> named;
  *keyed = -1;
  // Keeps the order of first mention and adds an entry once, though a line may name it by path in
  // several places.
  auto add = [&named](const std::vector<int>& rows) {
    for (int row : rows) {
      if (!Contains(named, row)) named.push_back(row);
    }
  };
  auto look_up_path = [&](std::string_view path) {
    if (path.empty()) return;
    const auto found = by_path_.find(std::string(path));
    if (found != by_path_.end()) add(found->second);
  };
  ForEachBracketed(text, [&](std::string_view inside) {
    look_up_path(inside);
    const size_t colon = inside.find(':');
    // Separates a label from a drive letter. In "file:C:\x.txt" the first colon is followed by
    // 'C', so "C:\x.txt" is looked up; in "C:\x.txt" a backslash follows and nothing is cut off.
    if (colon != std::string_view::npos && colon + 1 < inside.size() && inside[colon + 1] != '\\' &&
        inside[colon + 1] != '/') {
      look_up_path(inside.substr(colon + 1));
    }
  });
  // Everything after the last ": " is taken as the path, so it matches only when the path runs to
  // the end of the line.
  const size_t tail = text.rfind(": ");
  if (tail != std::string_view::npos) look_up_path(text.substr(tail + 2));
  // A base name counts only when no path was found: entries of several
  // folders may share one (c1_20261221.txt of both exchanges).
  const bool by_path = !named.empty();
  ForEachRun(text, IsNameByte, [&](std::string_view word) {
    const std::string key(word);
    if (!by_path) {
      if (const auto found = by_base_.find(key); found != by_base_.end()) add(found->second);
    }
    // Keys are looked for even when a path was found, and the last one in the line wins. OnLog
    // turns to the key only when no file was named.
    if (const auto found = by_key_.find(key); found != by_key_.end()) *keyed = found->second;
  });
  return named;
}

// Lists the entries whose files the handler reads. A list of exactly one lets callers place a line
// or message on that entry without further evidence; with more, it stays on the handler.
std::vector<int> DayReport::EntriesOfHandler(HandlerLine handler) const {
  std::vector<int> rows;
  auto kept = [&](EntryOwner owner) {
    const int entry = kept_entry_[static_cast<size_t>(owner)];
    if (entry >= 0) rows.push_back(entry);
  };
  switch (handler) {
    case HandlerLine::kAnnouncement:
      if (analyzer_entry_ >= 0) rows.push_back(analyzer_entry_);
      break;
    case HandlerLine::kC1:
      kept(EntryOwner::kC1Shanghai);
      kept(EntryOwner::kC1Shenzhen);
      break;
    case HandlerLine::kPcf:
      // The PCF handler reads the file of each of its entries, so all those with a path count
      // here, not just the one in kept_entry_.
      for (const ListEntry& entry : entries_) {
        if (entry.owner == EntryOwner::kPcf && !entry.path.empty()) rows.push_back(entry.index);
      }
      break;
    case HandlerLine::kC2:
      kept(EntryOwner::kC2Shanghai);
      kept(EntryOwner::kC2Shenzhen);
      break;
    case HandlerLine::kNone:
      break;
  }
  return rows;
}

// A line about the entry's file stays while the file keeps the state it
// had when the line came.
void DayReport::KeepNamed(int entry, int level, const std::string& text) {
  FileLines& kept = file_lines_[static_cast<size_t>(entry)];
  const std::string& file = files_[static_cast<size_t>(entry)];
  // The state is taken when the line arrives. Rows takes it again and shows the lines only if both
  // agree, so replacing the file retires old complaints about it.
  const platform::FileStamp stamp = platform::StatFile(file.c_str());
  if (kept.file != file || kept.stamp != stamp) {
    kept.file = file;
    kept.stamp = stamp;
    kept.lines.clear();
  }
  // A module that repeats the same complaint in each pass adds it once; a different level or text
  // makes it a new line.
  for (const KeptLogLine& line : kept.lines) {
    if (line.level == level && line.text == text) return;
  }
  AddLine(&kept.lines, level, text);
}

// Places a line known only by its handler: on the entry when the handler has exactly one, else on
// the handler's group. Lines that come while tick_ is negative go to the start lists, which
// ClearPass does not touch, so they outlast the passes.
void DayReport::KeepOnHandler(HandlerLine handler, int level, const std::string& text) {
  const std::vector<int>& rows = HandlerEntries(handler);
  const bool starting = tick_ < 0;
  if (rows.size() == 1) {
    const size_t row = static_cast<size_t>(rows[0]);
    AddLine(starting ? &start_entry_logs_[row] : &current_.entries[row].logs, level, text);
    return;
  }
  // Reached for kNone because its entry list is empty and the test above cannot hold. Such lines
  // end up in the list of no entry.
  if (handler == HandlerLine::kNone) {
    AddLine(starting ? &start_unplaced_ : &current_.unplaced, level, text);
    return;
  }
  const size_t line = static_cast<size_t>(handler);
  AddLine(starting ? &start_handler_logs_[line] : &current_.handlers[line].logs, level, text);
}

// Places a line by the strongest evidence it offers: a file it names, then a configuration key,
// then the start-up texts or the running tick, and last the handler marker. Levels other than the
// three kept ones are dropped at once.
void DayReport::OnLog(const char* gbk_line, int level) {
  if (entries_.empty() || !IsKeptLevel(level)) return;
  const std::string text = gbk_line == nullptr ? std::string() : std::string(gbk_line);
  int keyed = -1;
  const std::vector<int> named = NamedEntries(text, &keyed);
  const HandlerLine handler = HandlerOfLine(text);
  const ListEntry& last = entries_.back();
  // True while the pass-ending tick may still be in the last entry's step. A message ends this
  // state, not a line: OnPassEndMessage sets later_handler_seen_.
  const bool last_step_running =
      pass_end_tick_ && !later_handler_seen_ && ReadByEtfCycle(last.owner);

  if (!named.empty()) {
    // Several entries may be configured with the same file. During an ordinary tick the running
    // entry is the one that speaks, so the others named do not get the line.
    if (tick_ >= 0 && !pass_end_tick_ && Contains(named, EntryOfTick(tick_))) {
      KeepNamed(EntryOfTick(tick_), level, text);
      return;
    }
    if (last_step_running && handler == HandlerLine::kNone && Contains(named, last.index)) {
      KeepNamed(last.index, level, text);
      return;
    }
    // Of the entries named, those of the handler the line names.
    bool kept = false;
    for (int entry : named) {
      // When an ETF entry and a PCF entry share a file, a line with "[CDealSzPcf::" is kept for
      // the PCF entry alone.
      if (handler != HandlerLine::kNone &&
          LineOf(entries_[static_cast<size_t>(entry)].owner) != handler) {
        continue;
      }
      KeepNamed(entry, level, text);
      kept = true;
    }
    // If no named entry belongs to the handler, the file name still counts for more than the
    // marker, and the line goes to all entries named rather than being lost.
    if (!kept) {
      for (int entry : named) KeepNamed(entry, level, text);
    }
    return;
  }

  // A line about a key concerns the entry's configuration, not the state of a file. During a pass
  // it is therefore kept with the pass and goes when that pass is cleared.
  if (keyed >= 0) {
    const size_t row = static_cast<size_t>(keyed);
    AddLine(tick_ < 0 ? &start_entry_logs_[row] : &current_.entries[row].logs, level, text);
    return;
  }
  if (tick_ < 0) {
    // InitHQScan: a preparation line of one C1 or C2 handler, the
    // analyzer's lines, a handler's, or none.
    const bool shanghai = text.find(kShanghai) != std::string::npos;
    const bool shenzhen = text.find(kShenzhen) != std::string::npos;
    int entry = -1;
    // Exactly one exchange must be named: a text with both or neither says nothing about the entry
    // and is left to the handler. The entry found is -1 when that exchange has no path, which
    // leads to the handler as well.
    if (text.find("PrePareC1") != std::string::npos && shanghai != shenzhen) {
      entry = kept_entry_[static_cast<size_t>(shanghai ? EntryOwner::kC1Shanghai
                                                       : EntryOwner::kC1Shenzhen)];
    } else if (text.find("PrePareC2") != std::string::npos && shanghai != shenzhen) {
      entry = kept_entry_[static_cast<size_t>(shanghai ? EntryOwner::kC2Shanghai
                                                       : EntryOwner::kC2Shenzhen)];
    } else if (text.find(kAnalyzerStart) != std::string::npos && level == kLevelWarning &&
               !later_announcements_.empty()) {
      // One warning for each announcement entry after the first, in order.
      entry = later_announcements_[std::min(duplicate_warnings_, later_announcements_.size() - 1)];
      // The index is capped at the last later entry. With 7 and 9 in the list, the first warning
      // goes to 7, the second to 9, and any further one to 9 again.
      ++duplicate_warnings_;
    }
    if (entry >= 0) {
      AddLine(&start_entry_logs_[static_cast<size_t>(entry)], level, text);
      return;
    }
    KeepOnHandler(handler, level, text);
    return;
  }
  // Outside the pass-ending tick one entry's step is running, so a line that names neither file
  // nor key is that entry's, whatever handler marker it carries.
  if (!pass_end_tick_) {
    AddLine(&current_.entries[static_cast<size_t>(EntryOfTick(tick_))].logs, level, text);
    return;
  }
  // The pass-ending tick: the last entry's step until a later handler is
  // heard (a line of the ETF reader names no handler).
  if (last_step_running && handler == HandlerLine::kNone) {
    AddLine(&current_.entries[static_cast<size_t>(last.index)].logs, level, text);
    return;
  }
  KeepOnHandler(handler, level, text);
}

// Counts a message as proven to be the entry's. One without a function number is counted under 0,
// and the trading day is taken from code information messages alone, so other kinds cannot make
// the row stale.
void DayReport::CreditMessage(int entry, const RenderedMessage& message) {
  EntryPass& pass = current_.entries[static_cast<size_t>(entry)];
  const int32_t function = message.function.value_or(0);
  FunctionTally& tally = pass.functions[function];
  ++tally.messages;
  tally.rows += message.rows;
  if (function == kCodeInfo && message.tradingday)
    AddTradingDay(&pass.tradingdays, *message.tradingday);
}

// Messages that come before the first tick have no entry and are not counted.
void DayReport::OnMessage(const RenderedMessage& message) {
  if (entries_.empty() || tick_ < 0) return;
  if (!pass_end_tick_) {
    CreditMessage(EntryOfTick(tick_), message);
    return;
  }
  OnPassEndMessage(message);
}

// The pass-ending tick runs the last entry's step (which sends only
// 112206 there), then the announcement, C1, PCF and C2 handlers; the PCF
// handler starts each fund with its 112205.
void DayReport::OnPassEndMessage(const RenderedMessage& message) {
  const int32_t function = message.function.value_or(0);
  const ListEntry& last = entries_.back();
  // Both the ETF step and the PCF handler send this function. Until another message has come it is
  // the last entry's, because the PCF handler opens with code information. The test must precede
  // the assignment to later_handler_seen_ below.
  if (!later_handler_seen_ && function == kComponents && ReadByEtfCycle(last.owner)) {
    CreditMessage(last.index, message);
    return;
  }
  later_handler_seen_ = true;
  // Counts a message whose entry cannot be told. It appears in the handler's summary and, for rows
  // marked on_handler, still serves as a sign that something was sent.
  auto on_handler = [&](HandlerLine handler) {
    FunctionTally& tally = current_.handlers[static_cast<size_t>(handler)].functions[function];
    ++tally.messages;
    tally.rows += message.rows;
  };
  switch (function) {
    case kAnnouncement:
      if (analyzer_entry_ >= 0) {
        CreditMessage(analyzer_entry_, message);
      } else {
        on_handler(HandlerLine::kAnnouncement);
      }
      return;
    case kFundParameters: {
      // C1 and C2 records share this function number; the presence of redemption dates marks a C2
      // record. Its exchange text then picks the entry, "1" for Shanghai and "0" for Shenzhen, and
      // any other text leaves it on the handler.
      if (message.redemption_dates) {
        const int entry = message.exchange_type == kC2Shanghai
                              ? kept_entry_[static_cast<size_t>(EntryOwner::kC2Shanghai)]
                          : message.exchange_type == kC2Shenzhen
                              ? kept_entry_[static_cast<size_t>(EntryOwner::kC2Shenzhen)]
                              : -1;
        if (entry >= 0) {
          CreditMessage(entry, message);
        } else {
          on_handler(HandlerLine::kC2);
        }
        return;
      }
      // A C1 record's exchange text comes from its file: only a lone C1
      // handler is known.
      const std::vector<int>& c1 = HandlerEntries(HandlerLine::kC1);
      if (c1.size() == 1) {
        CreditMessage(c1[0], message);
      } else {
        on_handler(HandlerLine::kC1);
      }
      return;
    }
    case kCodeInfo: {
      pcf_pair_entry_ = -1;
      const auto found = pcf_by_code_.find(message.stock_code);
      // The code must stand in the file name of exactly one entry. Two files for the same fund
      // would leave it open which one was read.
      if (found == pcf_by_code_.end() || found->second.size() != 1) {
        on_handler(HandlerLine::kPcf);
        return;
      }
      const int entry = found->second[0];
      EntryPass& pass = current_.entries[static_cast<size_t>(entry)];
      // Recorded even when the message is not credited below, since an earlier day is what makes
      // Rows call the entry stale. If it is credited, CreditMessage adds the same day again
      // without effect.
      if (message.tradingday) AddTradingDay(&pass.tradingdays, *message.tradingday);
      // A record of an earlier day may still be held: it proves nothing of
      // today's file.
      if (!message.tradingday || *message.tradingday < run_day_) {
        on_handler(HandlerLine::kPcf);
        return;
      }
      CreditMessage(entry, message);
      // Remembered for the components message that follows the code information of the same fund.
      pcf_pair_entry_ = entry;
      pcf_pair_code_ = message.stock_code;
      return;
    }
    case kComponents:
      if (pcf_pair_entry_ >= 0 && message.stock_code == pcf_pair_code_) {
        CreditMessage(pcf_pair_entry_, message);
      } else {
        on_handler(HandlerLine::kPcf);
      }
      // The pairing serves one message. After code information for 123456, the next 112206 with
      // that code is credited to the entry; a second one, or one with another code, goes to the
      // handler.
      pcf_pair_entry_ = -1;
      return;
    default:
      on_handler(HandlerLine::kNone);
      return;
  }
}

// Combines the shown pass, the kept lines and a fresh look at each file into one row per entry, in
// list order. The rows point into entries_, the pass and the line lists, so they must be used
// before the report takes further ticks or lines.
std::vector<ReportRow> DayReport::Rows() const {
  const platform::LocalTime now = platform::Now();
  const int64_t today = DateNumber(now.year, now.month, now.day);
  const std::string today_text = std::to_string(today);
  const PassState& shown = Shown();
  std::vector<ReportRow> rows;
  rows.reserve(entries_.size());
  int64_t last_seconds = -1;
  std::string last_modified;
  int64_t last_day = 0;
  for (const ListEntry& entry : entries_) {
    const size_t i = static_cast<size_t>(entry.index);
    ReportRow row;
    row.entry = &entry;
    row.pass = &shown.entries[i];
    // If the date has changed since ResolveFiles ran, the name is worked out for today on the
    // spot; this const method leaves files_ as it is.
    row.file = today == run_day_ ? files_[i] : ResolveName(entry.path, now);
    platform::FileStamp stamp;
    if (!row.file.empty()) stamp = platform::StatFile(row.file.c_str());
    row.exists = stamp.exists;
    int64_t modified_day = 0;
    if (row.exists) {
      row.size = static_cast<int64_t>(stamp.size);
      // Rounds down for times before 1970 too, where plain division would round towards zero:
      // -1500000000 ns gives -1499999999 / 1000000000 - 1 = -2, not -1.
      const int64_t seconds = stamp.modified_ns >= 0 ? stamp.modified_ns / 1000000000
                                                     : (stamp.modified_ns + 1) / 1000000000 - 1;
      // Files of one day are often written in the same second.
      if (seconds != last_seconds) {
        const std::time_t when = static_cast<std::time_t>(seconds);
        // Cleared first, so that a failing localtime leaves no date of another file behind. A
        // last_day of 0 then switches off the check for an old modification date.
        last_modified.clear();
        last_day = 0;
        if (const std::tm* local = std::localtime(&when); local != nullptr) {
          char text[32];
          std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", local);
          last_modified = text;
          last_day = DateNumber(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
        }
        last_seconds = seconds;
      }
      row.modified = last_modified;
      modified_day = last_day;
    }
    const EntryPass& pass = *row.pass;
    const FileLines& file_lines = file_lines_[i];
    // Name and stamp must both still match. A file written anew since the complaint starts again
    // without its old lines.
    const bool file_lines_hold =
        !file_lines.lines.empty() && file_lines.file == row.file && file_lines.stamp == stamp;
    bool named_error = false;
    // Follows the lines in order of arrival: a held line sets it, and a later as-is or error line
    // clears it. A file first held and then taken as it is therefore does not end as waiting.
    bool held = false;
    if (file_lines_hold) {
      for (const KeptLogLine& line : file_lines.lines) {
        row.lines.push_back(&line);
        named_error = named_error || IsErrorLevel(line.level);
        // Held until a later line takes the file as it is or refuses it.
        if (line.text.find(kHeldMarker) != std::string::npos) held = true;
        if (line.text.find(kAsIsMarker) != std::string::npos || IsErrorLevel(line.level)) {
          held = false;
        }
      }
    }
    // Gathers failures that are not tied to a file's state: nonzero step results, error lines from
    // start-up, and error lines of the pass for entries that a handler reads.
    bool step_failed = !pass.failed_results.empty();
    for (const KeptLogLine& line : start_entry_logs_[i]) {
      row.lines.push_back(&line);
      step_failed = step_failed || IsErrorLevel(line.level);
    }
    for (const KeptLogLine& line : pass.logs) {
      row.lines.push_back(&line);
      // Lines of an ETF entry's tick that name no file are the entry's
      // findings; a handler's error line placed here was its step's.
      if (!ReadByEtfCycle(entry.owner)) step_failed = step_failed || IsErrorLevel(line.level);
    }

    const HandlerLine handler = LineOf(entry.owner);
    const std::vector<int>& handler_rows = HandlerEntries(handler);
    // Tells whether this row's messages may be hidden in the handler's tally. That is so for C1
    // when both exchanges have an entry, and for PCF when the file name holds no fund code. C2
    // needs no such case, because its records carry their exchange.
    row.on_handler =
        (entry.owner == EntryOwner::kC1Shanghai || entry.owner == EntryOwner::kC1Shenzhen)
            ? handler_rows.size() > 1 && Contains(handler_rows, entry.index)
            : entry.owner == EntryOwner::kPcf && !entry.path.empty() && !pcf_named_[i];
    // Weak evidence: the handler sent something, perhaps from another entry's file. It can turn
    // "empty" into "ok" but outweighs none of the findings tested before.
    const bool handler_sent =
        row.on_handler && !shown.handlers[static_cast<size_t>(handler)].functions.empty();
    const bool sent = !pass.functions.empty() || handler_sent;
    std::vector<int64_t> earlier_days;
    for (int64_t day : pass.tradingdays) {
      if (day < today) earlier_days.push_back(day);
    }
    // Equal texts mean that the date patterns changed nothing, so the name cannot show which day
    // the file belongs to and its modification date has to. A name with a resolved date is not
    // judged by that date.
    const bool undated = !row.file.empty() && row.file == entry.path;
    const bool modified_before = undated && row.exists && modified_day != 0 && modified_day < today;

    // The first match wins, so the order is the ranking. Stale comes before ok, for example, so an
    // entry that published data of an earlier day is flagged although it sent messages.
    if (entry.path.empty()) {
      row.status = "missing";
      row.notes.push_back("no path configured");
    } else if (!row.exists) {
      row.status = "missing";
    } else if (held) {
      row.status = "waiting";
    } else if (named_error || step_failed || (file_lines_hold && pass.functions.empty())) {
      // A line about the file, and no message proven to be the entry's: a
      // handler's messages prove nothing of this file then.
      row.status = "error";
    } else if (!earlier_days.empty() || modified_before) {
      row.status = "stale";
    } else if (sent) {
      row.status = "ok";
    } else {
      row.status = "empty";
    }

    if (!earlier_days.empty()) {
      std::string days;
      for (int64_t day : earlier_days) {
        if (!days.empty()) days += ", ";
        days += std::to_string(day);
      }
      row.notes.push_back("tradingday " + days + ", run date " + today_text);
    }
    if (modified_before) {
      // The first 10 characters of "2026-12-21 08:30:00" are its date.
      row.notes.push_back("modified " + row.modified.substr(0, 10) +
                          " and its name has no date: before the run date " + today_text);
    }
    const bool one_path =
        entry.owner == EntryOwner::kC1Shanghai || entry.owner == EntryOwner::kC1Shenzhen ||
        entry.owner == EntryOwner::kC2Shanghai || entry.owner == EntryOwner::kC2Shenzhen;
    // Not -1 in the note below: the row has a path, so the constructor stored an entry for this
    // owner. A different index means that a later entry took its place.
    const int kept_by = kept_entry_[static_cast<size_t>(entry.owner)];
    if (one_path && !entry.path.empty() && kept_by != entry.index) {
      row.notes.push_back(std::string(FactsOf(entry.owner).name) + " reads the path of entry " +
                          std::to_string(kept_by) + " only");
    }
    const int checked = kept_entry_[static_cast<size_t>(EntryOwner::kAnnouncement)];
    // The first announcement entry with a path is read by the analyzer, the last one is checked by
    // the module. With a single such entry both are the same and no note is needed; otherwise the
    // first, the last and those between each get their own.
    if (entry.owner == EntryOwner::kAnnouncement && !entry.path.empty() &&
        checked != analyzer_entry_) {
      if (entry.index == analyzer_entry_) {
        row.notes.push_back("the module publishes this file only while the file of entry " +
                            std::to_string(checked) + " exists (it checks that path)");
      } else if (entry.index == checked) {
        row.notes.push_back(
            "the module checks this file before each publication, but the "
            "analyzer reads the file of entry " +
            std::to_string(analyzer_entry_));
      } else {
        row.notes.push_back("not read: the analyzer reads the file of entry " +
                            std::to_string(analyzer_entry_) + ", the module checks entry " +
                            std::to_string(checked));
      }
    }
    if (passes_ == 0) row.notes.push_back("no pass complete yet");
    rows.push_back(std::move(row));
  }
  return rows;
}

// Gives one object per entry in list order, built on the same Rows() as the text, so both forms
// agree on status and notes.
Json DayReport::ToJson() const {
  Json entries = Json::array();
  for (const ReportRow& row : Rows()) {
    const ListEntry& entry = *row.entry;
    int64_t warnings = 0, errors = 0;
    // The conditional yields the counter itself, so the increment lands on errors for levels 8 and
    // 16 and on warnings for level 4.
    for (const KeptLogLine* line : row.lines) (IsErrorLevel(line->level) ? errors : warnings) += 1;
    Json tradingdays = Json::array();
    for (int64_t day : row.pass->tradingdays) tradingdays.push_back(day);
    Json notes = Json::array();
    for (const std::string& note : row.notes) notes.push_back(note);
    Json object{{"index", entry.index},
                {"name", platform::GbkToUtf8(entry.name, true)},
                {"code", platform::GbkToUtf8(entry.code, true)},
                {"type", entry.type == '\0' ? std::string() : std::string(1, entry.type)},
                {"handler", FactsOf(entry.owner).name},
                {"path", platform::GbkToUtf8(entry.path, true)},
                {"file", platform::GbkToUtf8(row.file, true)},
                {"exists", row.exists}};
    // null keeps a missing file apart from an existing one of 0 bytes.
    object["size"] = row.exists ? Json(row.size) : Json(nullptr);
    object["modified"] = row.exists ? Json(row.modified) : Json(nullptr);
    object["messages"] = TallyJson(row.pass->functions);
    // Names the handler whose object in HandlersJson may hold this entry's messages; null means
    // that they would be counted here.
    object["messages_on_handler"] =
        row.on_handler ? Json(kHandlerLineNames[static_cast<size_t>(LineOf(entry.owner))])
                       : Json(nullptr);
    object["tradingdays"] = std::move(tradingdays);
    object["warnings"] = warnings;
    object["errors"] = errors;
    object["logs"] = LinesJson(row.lines);
    object["status"] = row.status;
    object["notes"] = std::move(notes);
    entries.push_back(std::move(object));
  }
  return entries;
}

// Lists what could not be tied to one entry, grouped by handler. Groups with neither messages nor
// lines are left out, and messages of unknown functions stand under "no handler".
Json DayReport::HandlersJson() const {
  Json handlers = Json::array();
  const PassState& shown = Shown();
  for (size_t h = 0; h < kHandlerLineCount; ++h) {
    const HandlerPass& pass = shown.handlers[h];
    std::vector<const KeptLogLine*> lines;
    // Start-up lines come before those of the pass, which is the order in which they arrived.
    for (const KeptLogLine& line : start_handler_logs_[h]) lines.push_back(&line);
    for (const KeptLogLine& line : pass.logs) lines.push_back(&line);
    if (pass.functions.empty() && lines.empty()) continue;
    Json entries = Json::array();
    for (int entry : HandlerEntries(static_cast<HandlerLine>(h))) entries.push_back(entry);
    handlers.push_back(Json{{"handler", kHandlerLineNames[h]},
                            {"entries", std::move(entries)},
                            {"messages", TallyJson(pass.functions)},
                            {"logs", LinesJson(lines)}});
  }
  return handlers;
}

namespace {

// Lines listed once each, in the order they first came.
std::vector<const KeptLogLine*> Once(const std::vector<KeptLogLine>& first,
                                     const std::vector<KeptLogLine>& second) {
  // Holds pointers into the two lists passed in, so the result must be used while they are
  // unchanged; both callers print it straight away.
  std::vector<const KeptLogLine*> lines;
  for (const std::vector<KeptLogLine>* list : {&first, &second}) {
    for (const KeptLogLine& line : *list) {
      const bool seen = std::any_of(lines.begin(), lines.end(), [&](const KeptLogLine* other) {
        return other->level == line.level && other->text == line.text;
      });
      if (!seen) lines.push_back(&line);
    }
  }
  return lines;
}

}  // namespace

Json DayReport::UnplacedJson() const { return LinesJson(Once(start_unplaced_, Shown().unplaced)); }

namespace {

// The bytes of one UTF-8 character starting with lead.
size_t CharLength(unsigned char lead) {
  // Never returns 0, so loops that step by it move on even over malformed bytes. The lead of "…",
  // 0xE2, gives 3.
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Terminal columns of one UTF-8 character: East Asian wide ones take two.
size_t CharWidth(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = CharLength(lead);
  if (length == 4) return 2;
  if (length != 3 || at + 2 >= text.size()) return 1;
  // Puts the code point together from 4 + 6 + 6 bits. E4 B8 8A gives 0x4000 | 0x0E00 | 0x0A =
  // 0x4E0A, inside the wide range and so two columns; "…" is 0x2026 and takes one.
  const uint32_t code = ((lead & 0x0Fu) << 12) |
                        ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
                        (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
  return code >= 0x2E80 && code <= 0xFFEF ? 2 : 1;
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size(); i += CharLength(static_cast<unsigned char>(text[i]))) {
    width += CharWidth(text, i);
  }
  return width;
}

constexpr char kEllipsis[] = "\xE2\x80\xA6";  // "…", one column

// text cut at its end to width columns, the cut marked with "…".
std::string CutRight(const std::string& text, size_t width) {
  if (DisplayWidth(text) <= width) return text;
  if (width == 0) return std::string();
  std::string cut;
  size_t used = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = CharLength(static_cast<unsigned char>(text[i]));
    const size_t columns = CharWidth(text, i);
    // The extra 1 keeps a column free for the ellipsis. "abcdef" cut to 4 takes a, b and c, stops
    // at d (3 + 1 + 1 > 4) and gives "abc…". Wide characters may leave the result a column short.
    if (used + columns + 1 > width) break;
    cut.append(text, i, length);
    used += columns;
    i += length;
  }
  return cut + kEllipsis;
}

// text cut at its start to width columns, the cut marked with "…".
std::string CutLeft(const std::string& text, size_t width) {
  if (DisplayWidth(text) <= width) return text;
  if (width == 0) return std::string();
  // Character starts are found from the front, where lengths can be read off the lead bytes; the
  // loop below then walks them backwards. "abcdef" cut to 4 keeps "def" and gives "…def".
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); i += CharLength(static_cast<unsigned char>(text[i]))) {
    starts.push_back(i);
  }
  size_t used = 0;
  size_t from = text.size();
  for (size_t k = starts.size(); k-- > 0;) {
    const size_t columns = CharWidth(text, starts[k]);
    if (used + columns + 1 > width) break;
    used += columns;
    from = starts[k];
  }
  return kEllipsis + text.substr(from);
}

// text as lines of at most width columns: the first indented by indent,
// the rest by kWrapIndent. A line breaks after its last space when it has
// one, else between two characters (Chinese text has no spaces).
void AppendWrapped(std::string* out, const std::string& text, size_t indent, size_t width) {
  size_t i = 0;
  bool first = true;
  // The body runs at least once, so an empty text still gives one line.
  do {
    const size_t pad = first ? indent : kWrapIndent;
    const size_t room = width > pad ? width - pad : 1;
    size_t used = 0;
    size_t end = i;
    size_t after_space = std::string::npos;
    while (end < text.size()) {
      const size_t length =
          std::min(CharLength(static_cast<unsigned char>(text[end])), text.size() - end);
      const size_t columns = CharWidth(text, end);
      // The used > 0 test lets a character wider than the room through. Without it a wide
      // character in a room of 1 would never be taken and the outer loop would not end.
      if (used + columns > room && used > 0) break;
      used += columns;
      end += length;
      // A space in the line's first half would leave it mostly empty.
      if (text[end - 1] == ' ' && used * 2 > room) after_space = end;
    }
    // Goes back to the last useful space only when text is left over. With room 16, "the quick
    // brown fox jumps" fills up at "the quick brown " and continues with "fox jumps".
    if (end < text.size() && after_space != std::string::npos && after_space > i) {
      end = after_space;
    }
    // Spaces at the break are not printed, yet i moves past them, so the next line does not begin
    // with them.
    size_t shown = end;
    while (shown > i && text[shown - 1] == ' ') --shown;
    *out += std::string(pad, ' ') + text.substr(i, shown - i) + "\n";
    i = end;
    first = false;
  } while (i < text.size());
}

const char* StatusColour(const std::string& status) {
  if (status == "ok") return "\x1b[32m";
  if (status == "empty" || status == "stale" || status == "waiting") return "\x1b[33m";
  return "\x1b[31m";  // missing, error
}

}  // namespace

// Lays out the table first and then the details: cells are measured, columns narrowed to the
// layout's width, and rows written with their file, notes and lines beneath. Handler groups and
// lines of no entry follow after the table.
std::string DayReport::ToText(const TextLayout& layout) const {
  const std::vector<ReportRow> rows = Rows();
  const PassState& shown = Shown();
  // A cell's text and its display columns, measured once.
  struct Cell {
    std::string text;
    size_t width = 0;
  };
  auto cell = [](std::string text) {
    // Measured before the text is moved into the cell.
    const size_t width = DisplayWidth(text);
    return Cell{std::move(text), width};
  };
  constexpr size_t kColumns = 6;  // status, index, name, file, messages, rows
  std::vector<std::array<Cell, kColumns>> cells;
  cells.reserve(rows.size() + 1);
  cells.push_back(
      {cell("status"), cell("#"), cell("name"), cell("file"), cell("messages"), cell("rows")});
  for (const ReportRow& row : rows) {
    const EntryPass& pass = *row.pass;
    std::string messages = FunctionList(pass.functions);
    // Must be taken before the initialiser below moves messages into its cell, since the rows
    // column depends on it as well.
    const bool sent = !messages.empty();
    cells.push_back({cell(row.status), cell(std::to_string(row.entry->index)),
                     cell(Utf8(row.entry->name)),
                     cell(row.file.empty() ? "-" : Utf8(std::string(BaseName(row.file)))),
                     cell(sent             ? std::move(messages)
                          : row.on_handler ? "on handler"
                                           : "-"),
                     cell(sent ? std::to_string(RowTotal(pass.functions)) : "-")});
  }
  std::array<size_t, kColumns> widths{};
  for (const auto& line : cells) {
    for (size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], line[c].width);
  }
  // Names the positions used when the cells are filled above, so both have to change together.
  enum Column : size_t { kStatus, kIndex, kName, kFile, kMessages, kRows };
  // At least 7 columns, the length of "missing", so the table does not shift from report to report
  // with the statuses that happen to occur.
  widths[kStatus] = std::max(widths[kStatus], sizeof("missing") - 1);
  widths[kName] = std::min(widths[kName], kNameColumn);
  constexpr size_t kGaps = (kColumns - 1) * 2;
  auto total = [&] {
    size_t sum = kGaps;
    for (size_t width : widths) sum += width;
    return sum;
  };
  // Too wide: the file name first, then the name, then the messages.
  for (const Column column : {kFile, kName, kMessages}) {
    if (total() > layout.width) {
      // Computed anew for each column, so a later one gives up only what is still missing. At
      // width 80 and total 95, a file column of 30 shrinks to 15 and the rest stay; one of 12
      // falls to the minimum of 6 and the name is cut next.
      const size_t over = total() - layout.width;
      widths[column] = std::max(kNarrowColumn, widths[column] > over ? widths[column] - over : 0);
    }
  }
  // One cell, cut to its column when it is wider, and padded.
  auto append = [&](std::string* out, const Cell& item, size_t column) {
    const size_t width = widths[column];
    const size_t pad = item.width < width ? width - item.width : 0;
    const bool right = column == kIndex || column == kRows;
    if (right) out->append(pad, ' ');
    if (item.width <= width) {
      *out += item.text;
    } else {
      const std::string cut =
          column == kFile ? CutLeft(item.text, width) : CutRight(item.text, width);
      *out += cut;
      // A cut through wide characters may end a column short; this fills the gap so that the
      // following columns stay aligned.
      out->append(width - DisplayWidth(cut), ' ');
    }
    if (!right && column + 1 < kColumns) out->append(pad, ' ');
  };
  // The status is written here and not through append, because the colour codes take bytes but no
  // columns. Its column is never narrowed, so the padding cannot go below zero.
  auto format = [&](std::string* out, const std::array<Cell, kColumns>& line, bool is_head) {
    const bool coloured = layout.colour && !is_head;
    if (coloured) *out += StatusColour(line[kStatus].text);
    *out += line[kStatus].text;
    if (coloured) *out += "\x1b[0m";
    out->append(widths[kStatus] - line[kStatus].width, ' ');
    for (size_t c = kIndex; c < kColumns; ++c) {
      *out += "  ";
      append(out, line[c], c);
    }
    *out += "\n";
  };

  std::string text = "day report for " + run_date_ + ", " + std::to_string(passes_) +
                     (passes_ == 1 ? " pass" : " passes") + "\n";
  text.reserve(text.size() + (rows.size() + 1) * (layout.width + 1));
  format(&text, cells[0], true);
  for (size_t r = 0; r < rows.size(); ++r) {
    const ReportRow& row = rows[r];
    // Offset by one because cells[0] is the heading.
    format(&text, cells[r + 1], false);
    // A row that is ok and has nothing to tell stays a single line; any other gets its details.
    if (row.status == "ok" && row.notes.empty() && row.lines.empty()) continue;
    if (!row.entry->path.empty()) {
      AppendWrapped(&text,
                    row.exists ? Utf8(row.file) + ", " + std::to_string(row.size) +
                                     " bytes, modified " + row.modified
                               : Utf8(row.file) + ": no such file",
                    kDetailIndent, layout.width);
    }
    for (const std::string& note : row.notes) {
      AppendWrapped(&text, note, kDetailIndent, layout.width);
    }
    for (const KeptLogLine* line : row.lines) {
      AppendWrapped(&text, std::to_string(line->level) + " " + Utf8(line->text), kDetailIndent,
                    layout.width);
    }
  }
  for (size_t h = 0; h < kHandlerLineCount; ++h) {
    const HandlerPass& pass = shown.handlers[h];
    std::vector<const KeptLogLine*> lines;
    for (const KeptLogLine& line : start_handler_logs_[h]) lines.push_back(&line);
    for (const KeptLogLine& line : pass.logs) lines.push_back(&line);
    // A group without messages or lines is skipped, so the section vanishes when each finding was
    // tied to an entry.
    if (pass.functions.empty() && lines.empty()) continue;
    const std::vector<int>& entries = HandlerEntries(static_cast<HandlerLine>(h));
    // Messages of a function no handler sends have a line of their own.
    std::string summary = static_cast<HandlerLine>(h) == HandlerLine::kNone
                              ? std::string("messages of no handler")
                              : "handler " + std::string(kHandlerLineNames[h]);
    if (!entries.empty()) summary += " (entries " + IndexList(entries) + ")";
    summary += ": ";
    summary += pass.functions.empty() ? std::string("no messages")
                                      : FunctionList(pass.functions) + ", " +
                                            std::to_string(RowTotal(pass.functions)) + " rows";
    AppendWrapped(&text, summary, 0, layout.width);
    for (const KeptLogLine* line : lines) {
      AppendWrapped(&text, std::to_string(line->level) + " " + Utf8(line->text), kDetailIndent,
                    layout.width);
    }
  }
  const std::vector<const KeptLogLine*> unplaced = Once(start_unplaced_, shown.unplaced);
  if (!unplaced.empty()) {
    text += "lines of no entry:\n";
    for (const KeptLogLine* line : unplaced) {
      AppendWrapped(&text, std::to_string(line->level) + " " + Utf8(line->text), kDetailIndent,
                    layout.width);
    }
  }
  return text;
}

namespace {

// The stream is a terminal that takes ANSI colours.
bool ColourTerminal(std::FILE* stream) {
  // Its mere presence switches colour off, whatever its value.
  if (std::getenv("NO_COLOR") != nullptr) return false;
  return platform::TerminalTakesColour(stream);
}

// The columns of the terminal the stream writes to, 0 when it is none.
size_t TerminalWidth(std::FILE* stream) {
  if (stream == nullptr) return 0;
  return platform::TerminalColumns(stream);
}

}  // namespace

// Takes the width from COLUMNS first, then from the terminal, then the default of 80. "120" gives
// 120, while "0" and "12a" are passed over.
size_t ReportWidth(std::FILE* stream) {
  // COLUMNS: decimal digits only, at most five.
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
    const size_t length = std::strlen(columns);
    if (length > 0 && length <= 5 && std::all_of(columns, columns + length, IsDigit)) {
      // Five digits make at most 99999, so the conversion cannot overflow.
      const long value = std::strtol(columns, nullptr, 10);
      if (value > 0) return static_cast<size_t>(value);
    }
  }
  const size_t terminal = TerminalWidth(stream);
  return terminal > 0 ? terminal : kDefaultWidth;
}

// A report written to a file gets no colour codes. Passing no stream skips the terminal query,
// though COLUMNS still sets the width.
TextLayout ReportLayout(const std::string& path) {
  return path == "-" ? TextLayout{ReportWidth(stderr), ColourTerminal(stderr)}
                     : TextLayout{ReportWidth(nullptr), false};
}

bool WriteDayReport(const DayReport& report, const std::string& path, std::string* error) {
  if (path == "-") {
    const std::string text = report.ToText(ReportLayout(path));
    // The flush brings out write errors that buffering would otherwise hide until after success
    // was reported.
    if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size() ||
        std::fflush(stderr) != 0) {
      *error = "cannot write the day report to standard error";
      return false;
    }
    return true;
  }
  const std::string text = report.ToText(ReportLayout(path));
  // Binary mode keeps the line ends as LF on Windows too.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first in the condition so that the file is closed even after a short write. Its
  // own result counts because buffered bytes may fail only when written out at the close.
  if (std::fclose(file) != 0 || !written) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace host
