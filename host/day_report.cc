#include "host/day_report.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/platform.h"
#include "sdk/business_messages.h"
#include "sdk/scan_entry.h"
#include "text/date_patterns.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host {
namespace {

using sdk::EntryOwner;

// The module keeps 1023 bytes of every configured text.
constexpr size_t kEntryTextLimit = sdk::kEntryTextSize - 1;
// The module refuses a list of more than 2^31-1 bytes (count x 3074).
constexpr int64_t kMaxListEntries = 0x7FFFFFFF / static_cast<int64_t>(sizeof(sdk::ScanEntry));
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

// What the report knows of each handler, indexed by sdk::EntryOwner.
struct HandlerFacts {
  const char* name;
  const char* log_class;  // the "[Class::" its log lines start with
  int32_t functions[2];   // what it publishes for every file (0: none)
  bool at_pass_end;       // runs on the tick that ends a pass
  bool one_path;          // keeps the path of its last entry only
};
constexpr HandlerFacts kHandlers[sdk::kEntryOwnerCount] = {
    {"CReadETF", "[CReadETF::", {kCodeInfo, kComponents}, false, false},
    {"CReadETF cross-market", "[CReadETF::", {kCodeInfo, kComponents}, false, false},
    {"CDealsfpm", "[CDealsfpm::", {kAnnouncement, 0}, true, true},
    {"CDealC_1 Shanghai", "[CDealC_1::", {kFundParameters, 0}, true, true},
    {"CDealC_1 Shenzhen", "[CDealC_1::", {kFundParameters, 0}, true, true},
    {"CDealSzPcf", "[CDealSzPcf::", {kCodeInfo, kComponents}, true, false},
    {"CDealC_2 Shanghai", "[CDealC_2::", {kFundParameters, 0}, true, true},
    {"CDealC_2 Shenzhen", "[CDealC_2::", {kFundParameters, 0}, true, true},
};

const HandlerFacts& FactsOf(sdk::EntryOwner owner) { return kHandlers[static_cast<int>(owner)]; }

bool Publishes(sdk::EntryOwner owner, int32_t function) {
  const HandlerFacts& facts = FactsOf(owner);
  return facts.functions[0] == function || facts.functions[1] == function;
}

// The C1 and C2 handlers all send 112229; C2 records have a
// "redemption_date" column and the exchange text the handler is run with
// ("1" Shanghai, "0" Shenzhen).
constexpr char kC2Shanghai[] = "1";
constexpr char kC2Shenzhen[] = "0";
bool CanHaveSent(sdk::EntryOwner owner, int32_t function, bool redemption_dates,
                 const std::string& exchange_type) {
  if (!Publishes(owner, function)) return false;
  if (function != kFundParameters) return true;
  switch (owner) {
    case sdk::EntryOwner::kC1Shanghai:
    case sdk::EntryOwner::kC1Shenzhen:
      return !redemption_dates;
    case sdk::EntryOwner::kC2Shanghai:
      return redemption_dates && exchange_type == kC2Shanghai;
    case sdk::EntryOwner::kC2Shenzhen:
      return redemption_dates && exchange_type == kC2Shenzhen;
    default:
      return true;
  }
}

std::string ConfigText(sdk::IHostConfig* config, const std::string& key) {
  const char* value = config->ReadConfigString("etf", key.c_str(), "");
  if (value == nullptr) return std::string();
  std::string text(value);
  if (text.size() > kEntryTextLimit) text.resize(kEntryTextLimit);
  return text;
}

std::string ResolveName(const std::string& path, const platform::LocalTime& now) {
  std::string name = path;
  if (!name.empty()) text::ApplyDatePatterns(&name[0], now.year, now.month, now.day);
  return name;
}

std::string DateText(const platform::LocalTime& now) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04d%02d%02d", now.year % 10000, now.month, now.day);
  return text;
}

// The last part of a path, after '/' or '\'.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsNameByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-' || c == '.';
}

// text holds name as a whole word of a path (not the tail of a longer name).
bool NamesFile(const std::string& text, const std::string& file) {
  if (file.empty()) return false;
  if (text.find(file) != std::string::npos) return true;
  const std::string base = BaseName(file);
  if (base.empty()) return false;
  for (size_t at = text.find(base); at != std::string::npos; at = text.find(base, at + 1)) {
    const bool starts = at == 0 || !IsNameByte(text[at - 1]);
    const size_t end = at + base.size();
    const bool ends = end == text.size() || !IsNameByte(text[end]);
    if (starts && ends) return true;
  }
  return false;
}

bool NamesHandlerClass(const std::string& text) {
  for (const HandlerFacts& facts : kHandlers) {
    if (text.find(facts.log_class) != std::string::npos) return true;
  }
  return false;
}

bool IsKeptLevel(int level) {
  return level == kLevelWarning || level == kLevelError || level == kLevelResource;
}

bool IsErrorLevel(int level) { return level == kLevelError || level == kLevelResource; }

std::string FunctionList(const std::map<int32_t, FunctionTally>& functions) {
  std::string text;
  for (const auto& [function, tally] : functions) {
    if (!text.empty()) text += " ";
    text += std::to_string(function) + "x" + std::to_string(tally.messages);
  }
  return text;
}

int64_t RowTotal(const std::map<int32_t, FunctionTally>& functions) {
  int64_t rows = 0;
  for (const auto& entry : functions) rows += entry.second.rows;
  return rows;
}

Json TallyJson(const std::map<int32_t, FunctionTally>& functions) {
  Json object = Json::object();
  for (const auto& [function, tally] : functions) {
    object[std::to_string(function)] = Json{{"messages", tally.messages}, {"rows", tally.rows}};
  }
  return object;
}

std::string IndexList(const std::set<int>& indexes) {
  std::string text;
  for (int index : indexes) {
    if (!text.empty()) text += ", ";
    text += std::to_string(index);
  }
  return text;
}

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8(gbk, false); }

}  // namespace

std::vector<ListEntry> ReadListEntries(sdk::IHostConfig* config) {
  std::vector<ListEntry> entries;
  const int64_t count = std::max(kSmallestCount, config->ReadConfigInt("etf", "count", 6));
  if (count > kMaxListEntries) return entries;
  entries.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ListEntry entry;
    entry.index = i;
    const std::string number = std::to_string(i);
    if (i < sdk::kBuiltInEntries) {
      const sdk::BuiltInEntry& built_in = sdk::BuiltInEntryAt(i);
      entry.name = built_in.name;
      entry.code = built_in.code;
      entry.type = built_in.type;
    } else {
      entry.name = ConfigText(config, "etfname" + number);
      entry.code = ConfigText(config, "etfcode" + number);
      const std::string type = ConfigText(config, "exchangetype" + number);
      entry.type = type.empty() ? '\0' : type[0];
    }
    entry.path = ConfigText(config, "etfpath" + number);
    entry.owner = sdk::OwnerOf(entry.type);
    entries.push_back(std::move(entry));
  }
  return entries;
}

DayReport::DayReport(std::vector<ListEntry> entries, int64_t ticks_per_pass)
    : entries_(std::move(entries)),
      handler_entry_(sdk::kEntryOwnerCount, -1),
      ticks_per_pass_(ticks_per_pass),
      current_(entries_.size()),
      before_ticks_(entries_.size()) {
  for (const ListEntry& entry : entries_) {
    if (FactsOf(entry.owner).one_path && !entry.path.empty()) {
      handler_entry_[static_cast<int>(entry.owner)] = entry.index;
    }
  }
  const platform::LocalTime now = platform::Now();
  for (const ListEntry& entry : entries_) files_.push_back(ResolveName(entry.path, now));
}

int DayReport::EntryOfTick(int64_t tick) const {
  return static_cast<int>((tick % ticks_per_pass_) / 2);
}

void DayReport::BeginTick(int64_t tick) {
  tick_ = tick;
  pass_ended_ = false;
  const int64_t in_pass = tick % ticks_per_pass_;
  pass_end_tick_ = in_pass == ticks_per_pass_ - 1;
  later_handler_seen_ = false;
  if (in_pass == 0) {
    // The day may have moved on since the last pass.
    const platform::LocalTime now = platform::Now();
    for (size_t i = 0; i < entries_.size(); ++i) files_[i] = ResolveName(entries_[i].path, now);
  }
}

void DayReport::EndTick(int result) {
  if (entries_.empty()) return;
  const int entry = EntryOfTick(tick_);
  // The pass-ending tick returns 1 whatever the last step gave.
  if (!pass_end_tick_ && result != 0) {
    current_[static_cast<size_t>(entry)].failed_results.push_back(result);
  }
  if (pass_end_tick_) {
    SettlePassEnd();
    last_ = std::move(current_);
    current_.assign(entries_.size(), EntryPass());
    ++passes_;
    pass_ended_ = true;
  }
}

std::vector<int> DayReport::NamedEntries(const std::string& text) const {
  std::vector<int> named;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (NamesFile(text, files_[i])) named.push_back(static_cast<int>(i));
  }
  return named;
}

// Entries of the pass-ending tick that can have published function: the
// last entry's own step while no later handler has been heard, else the
// handlers that run after it.
std::vector<int> DayReport::MessageCandidates(const PendingMessage& message,
                                              bool last_entry_possible) const {
  const int32_t function = message.function;
  std::vector<int> candidates;
  const ListEntry& last = entries_.back();
  // The last entry's component step sends only 112206, and it runs first;
  // every handler after it starts with another function (the PCF handler
  // sends a fund's 112205 before its 112206).
  if (last_entry_possible && !FactsOf(last.owner).at_pass_end && function == kComponents) {
    return {last.index};
  }
  for (const ListEntry& entry : entries_) {
    const HandlerFacts& facts = FactsOf(entry.owner);
    if (!facts.at_pass_end || entry.path.empty() ||
        !CanHaveSent(entry.owner, function, message.redemption_dates, message.exchange_type)) {
      continue;
    }
    if (facts.one_path && handler_entry_[static_cast<int>(entry.owner)] != entry.index) continue;
    candidates.push_back(entry.index);
  }
  return candidates;
}

std::vector<int> DayReport::LogCandidates(const std::string& text, bool last_entry_possible) const {
  std::vector<int> candidates;
  const ListEntry& last = entries_.back();
  const bool etf_class =
      text.find(FactsOf(sdk::EntryOwner::kEtfFile).log_class) != std::string::npos;
  const bool any_class = NamesHandlerClass(text);
  if (last_entry_possible && !FactsOf(last.owner).at_pass_end && (etf_class || !any_class)) {
    candidates.push_back(last.index);
  }
  for (const ListEntry& entry : entries_) {
    const HandlerFacts& facts = FactsOf(entry.owner);
    if (!facts.at_pass_end || entry.path.empty()) continue;
    if (facts.one_path && handler_entry_[static_cast<int>(entry.owner)] != entry.index) continue;
    if (any_class && text.find(facts.log_class) == std::string::npos) continue;
    candidates.push_back(entry.index);
  }
  return candidates;
}

void DayReport::Credit(const std::vector<int>& targets, const PendingMessage& message) {
  const bool alone = targets.size() == 1;
  for (int target : targets) {
    EntryPass& pass = current_[static_cast<size_t>(target)];
    FunctionTally& tally = alone ? pass.functions[message.function] : pass.shared[message.function];
    ++tally.messages;
    tally.rows += message.rows;
    if (message.tradingday) {
      (alone ? pass.tradingdays : pass.shared_tradingdays).insert(*message.tradingday);
    }
    if (!alone) {
      for (int other : targets) {
        if (other != target) pass.shared_with.insert(other);
      }
    }
  }
}

void DayReport::Keep(const std::vector<int>& targets, int level, const std::string& text) {
  if (targets.empty()) {
    ++unattributed_logs_;
    return;
  }
  const bool alone = targets.size() == 1;
  for (int target : targets) {
    EntryPass& pass = current_[static_cast<size_t>(target)];
    pass.logs.push_back(KeptLogLine{level, text, !alone});
    if (!alone) {
      for (int other : targets) {
        if (other != target) pass.shared_with.insert(other);
      }
    }
  }
}

void DayReport::OnMessage(const RenderedMessage& message) {
  if (entries_.empty() || tick_ < 0) return;
  const PendingMessage pending{message.function.value_or(0), message.rows, message.tradingday,
                               message.redemption_dates, message.exchange_type};
  if (pass_end_tick_) {
    pending_.push_back(PendingEvent{0, pending, std::string()});
    return;
  }
  one_target_.assign(1, EntryOfTick(tick_));  // kept: no allocation per message
  Credit(one_target_, pending);
}

void DayReport::OnLog(const char* gbk_line, int level) {
  if (entries_.empty() || !IsKeptLevel(level)) return;
  const std::string text = gbk_line == nullptr ? std::string() : std::string(gbk_line);
  if (tick_ < 0) {
    // InitHQScan: only lines that name a file, or the one handler of a class.
    std::vector<int> targets = NamedEntries(text);
    if (targets.empty() && NamesHandlerClass(text)) targets = LogCandidates(text, false);
    if (targets.empty()) {
      ++unattributed_logs_;
      return;
    }
    for (int target : targets) {
      before_ticks_[static_cast<size_t>(target)].push_back(
          KeptLogLine{level, text, targets.size() > 1});
    }
    return;
  }
  if (pass_end_tick_) {
    pending_.push_back(PendingEvent{level, PendingMessage{}, text});
    return;
  }
  const int entry = EntryOfTick(tick_);
  const std::vector<int> named = NamedEntries(text);
  const bool names_own = std::find(named.begin(), named.end(), entry) != named.end();
  Keep(named.empty() || names_own ? std::vector<int>{entry} : named, level, text);
}

// The pass-ending tick, in the order things came: the last entry's step
// first, then the handlers of the pass end. A message that only a later
// handler sends closes the last entry's part.
void DayReport::SettlePassEnd() {
  for (const PendingEvent& event : pending_) {
    if (event.level == 0) {
      const PendingMessage& message = event.message;
      Credit(MessageCandidates(message, !later_handler_seen_), message);
      if (message.function != kComponents) later_handler_seen_ = true;
      continue;
    }
    const std::vector<int> candidates = LogCandidates(event.text, !later_handler_seen_);
    const std::vector<int> named = NamedEntries(event.text);
    std::vector<int> both;
    for (int index : named) {
      if (std::find(candidates.begin(), candidates.end(), index) != candidates.end()) {
        both.push_back(index);
      }
    }
    Keep(!both.empty() ? both : !named.empty() ? named : candidates, event.level, event.text);
  }
  pending_.clear();
}

std::vector<ReportRow> DayReport::Rows() const {
  const platform::LocalTime now = platform::Now();
  const std::string today = DateText(now);
  const std::vector<EntryPass>& passes = passes_ > 0 ? last_ : current_;
  std::vector<ReportRow> rows;
  rows.reserve(entries_.size());
  for (const ListEntry& entry : entries_) {
    ReportRow row;
    row.entry = &entry;
    row.pass = &passes[static_cast<size_t>(entry.index)];
    row.file = ResolveName(entry.path, now);
    struct stat info {};
    if (!row.file.empty() && ::stat(row.file.c_str(), &info) == 0 && (info.st_mode & S_IFREG)) {
      row.exists = true;
      row.size = static_cast<int64_t>(info.st_size);
      const std::time_t when = info.st_mtime;
      if (const std::tm* local = std::localtime(&when); local != nullptr) {
        char text[32];
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", local);
        row.modified = text;
      }
    }
    const EntryPass& pass = *row.pass;
    const HandlerFacts& facts = FactsOf(entry.owner);
    bool logged_error = false;
    for (const KeptLogLine& line : pass.logs)
      logged_error = logged_error || IsErrorLevel(line.level);
    for (const KeptLogLine& line : before_ticks_[static_cast<size_t>(entry.index)]) {
      logged_error = logged_error || IsErrorLevel(line.level);
    }
    bool incomplete = false;
    for (int32_t function : facts.functions) {
      if (function != 0 && pass.functions.count(function) == 0 &&
          pass.shared.count(function) == 0) {
        incomplete = true;
      }
    }
    bool stale = false;
    for (int64_t day : pass.tradingdays) stale = stale || std::to_string(day) != today;
    bool shared_stale = false;
    for (int64_t day : pass.shared_tradingdays) {
      shared_stale = shared_stale || std::to_string(day) != today;
    }
    const bool published = !pass.functions.empty() || !pass.shared.empty();

    if (entry.path.empty()) {
      row.status = "missing";
      row.notes.push_back("no path configured");
    } else if (!row.exists) {
      row.status = "missing";
    } else if ((logged_error || !pass.failed_results.empty()) && incomplete) {
      row.status = "error";
    } else if (stale) {
      row.status = "stale";
    } else if (!published) {
      row.status = "empty";
    } else {
      row.status = "ok";
    }
    if (stale || shared_stale) {
      std::string days;
      for (int64_t day : stale ? pass.tradingdays : pass.shared_tradingdays) {
        if (!days.empty()) days += ", ";
        days += std::to_string(day);
      }
      row.notes.push_back("tradingday " + days + (stale ? "" : " in shared messages") +
                          ", run date " + today);
    }
    const int kept_by = facts.one_path ? handler_entry_[static_cast<int>(entry.owner)] : -1;
    if (facts.one_path && kept_by >= 0 && kept_by != entry.index) {
      row.notes.push_back(std::string(facts.name) + " reads the path of entry " +
                          std::to_string(kept_by) + " only");
    }
    if (!pass.shared_with.empty()) {
      row.notes.push_back("messages or log lines of the pass-ending tick shared with entries " +
                          IndexList(pass.shared_with));
    }
    if (passes_ == 0) row.notes.push_back("no pass complete yet");
    rows.push_back(std::move(row));
  }
  return rows;
}

Json DayReport::ToJson() const {
  Json entries = Json::array();
  for (const ReportRow& row : Rows()) {
    const ListEntry& entry = *row.entry;
    Json logs = Json::array();
    int64_t warnings = 0, errors = 0;
    auto add_lines = [&](const std::vector<KeptLogLine>& lines) {
      for (const KeptLogLine& line : lines) {
        (IsErrorLevel(line.level) ? errors : warnings) += 1;
        logs.push_back(Json{{"level", line.level},
                            {"text", platform::GbkToUtf8(line.text, true)},
                            {"shared", line.shared}});
      }
    };
    add_lines(before_ticks_[static_cast<size_t>(entry.index)]);
    add_lines(row.pass->logs);
    Json tradingdays = Json::array();
    for (int64_t day : row.pass->tradingdays) tradingdays.push_back(day);
    Json shared_with = Json::array();
    for (int other : row.pass->shared_with) shared_with.push_back(other);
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
    object["size"] = row.exists ? Json(row.size) : Json(nullptr);
    object["modified"] = row.exists ? Json(row.modified) : Json(nullptr);
    object["messages"] = TallyJson(row.pass->functions);
    object["shared_messages"] = TallyJson(row.pass->shared);
    object["shared_with"] = std::move(shared_with);
    object["tradingdays"] = std::move(tradingdays);
    object["warnings"] = warnings;
    object["errors"] = errors;
    object["logs"] = std::move(logs);
    object["status"] = row.status;
    object["notes"] = std::move(notes);
    entries.push_back(std::move(object));
  }
  return entries;
}

namespace {

// Terminal columns of a UTF-8 text: East Asian wide characters take two.
size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = lead;
    if (length == 3 && i + 2 < text.size()) {
      code = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    }
    width += (length == 3 && code >= 0x2E80 && code <= 0xFFEF) || length == 4 ? 2 : 1;
    i += length;
  }
  return width;
}

const char* StatusColour(const std::string& status) {
  if (status == "ok") return "\x1b[32m";
  if (status == "empty" || status == "stale") return "\x1b[33m";
  return "\x1b[31m";  // missing, error
}

}  // namespace

std::string DayReport::ToText(bool colour) const {
  const std::vector<ReportRow> rows = Rows();
  const std::vector<std::string> head = {"#",    "name", "code",     "type",     "handler",
                                         "file", "size", "modified", "messages", "rows",
                                         "warn", "err",  "status"};
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> details;
  for (const ReportRow& row : rows) {
    const ListEntry& entry = *row.entry;
    const EntryPass& pass = *row.pass;
    int64_t warnings = 0, errors = 0;
    std::vector<const KeptLogLine*> lines;
    for (const KeptLogLine& line : before_ticks_[static_cast<size_t>(entry.index)]) {
      lines.push_back(&line);
    }
    for (const KeptLogLine& line : pass.logs) lines.push_back(&line);
    for (const KeptLogLine* line : lines) {
      (IsErrorLevel(line->level) ? errors : warnings) += 1;
      details.push_back("  " + std::to_string(entry.index) + ": " + std::to_string(line->level) +
                        (line->shared ? " (shared) " : " ") + Utf8(line->text));
    }
    for (const std::string& note : row.notes) {
      details.push_back("  " + std::to_string(entry.index) + ": " + note);
    }
    std::string messages = FunctionList(pass.functions);
    if (!pass.shared.empty()) {
      messages +=
          (messages.empty() ? "" : " ") + std::string("shared ") + FunctionList(pass.shared);
    }
    const int64_t row_count = RowTotal(pass.functions) + RowTotal(pass.shared);
    cells.push_back({std::to_string(entry.index), Utf8(entry.name), Utf8(entry.code),
                     entry.type == '\0' ? "-" : std::string(1, entry.type),
                     FactsOf(entry.owner).name, row.file.empty() ? "-" : Utf8(row.file),
                     row.exists ? std::to_string(row.size) : "-", row.exists ? row.modified : "-",
                     messages.empty() ? "-" : messages, std::to_string(row_count),
                     std::to_string(warnings), std::to_string(errors), row.status});
  }
  std::vector<size_t> widths(head.size());
  for (size_t c = 0; c < head.size(); ++c) widths[c] = DisplayWidth(head[c]);
  for (const auto& line : cells) {
    for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
  }
  const size_t status_column = head.size() - 1;
  auto format = [&](const std::vector<std::string>& line, bool is_head) {
    std::string text;
    for (size_t c = 0; c < line.size(); ++c) {
      if (c > 0) text += "  ";
      const bool coloured = colour && !is_head && c == status_column;
      if (coloured) text += StatusColour(line[c]);
      text += line[c];
      if (coloured) text += "\x1b[0m";
      if (c + 1 < line.size()) text.append(widths[c] - DisplayWidth(line[c]), ' ');
    }
    return text + "\n";
  };
  std::string text = "day report for " + DateText(platform::Now()) + ", " +
                     std::to_string(passes_) + (passes_ == 1 ? " pass" : " passes") + "\n";
  text += format(head, true);
  for (const auto& line : cells) text += format(line, false);
  if (!details.empty()) {
    text += "notes and log lines:\n";
    for (const std::string& line : details) text += line + "\n";
  }
  if (unattributed_logs_ > 0) {
    text += std::to_string(unattributed_logs_) + " warning or error line(s) belong to no entry\n";
  }
  return text;
}

namespace {

// Standard error is a terminal that takes ANSI colours.
bool ColourTerminal() {
  if (std::getenv("NO_COLOR") != nullptr) return false;
#if defined(_WIN32)
  if (_isatty(_fileno(stderr)) == 0) return false;
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  // ENABLE_VIRTUAL_TERMINAL_PROCESSING; consoles without it get no colour.
  constexpr DWORD kVirtualTerminal = 0x0004;
  return (mode & kVirtualTerminal) != 0 || SetConsoleMode(console, mode | kVirtualTerminal) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace

bool WriteDayReport(const DayReport& report, const std::string& path, std::string* error) {
  if (path == "-") {
    const std::string text = report.ToText(ColourTerminal());
    if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size() ||
        std::fflush(stderr) != 0) {
      *error = "cannot write the day report to standard error";
      return false;
    }
    return true;
  }
  const std::string text = report.ToText(false);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace host
