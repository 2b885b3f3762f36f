/*
 * Presents the counters of a run in two forms, a JSON object for programs and lines of text for
 * people, and converts the configured list length into ticks per pass. Both forms walk the same
 * ordered maps, so keys come out in ascending numeric order, and neither changes a counter.
 */
#include "host/run_summary.h"

#include <algorithm>

namespace host {

// A configured 4 is raised to 6 and gives 12 ticks, a 10 gives 20. The floor also keeps the result
// above zero, so it can be divided by.
int64_t TicksPerPass(int configured_count) {
  return kTicksPerEntry * std::max(kMinimumEtfCount, configured_count);
}

Json RunSummary::ToJson() const {
  Json message_counts = Json::object();
  for (const auto& [function, count] : messages) message_counts[std::to_string(function)] = count;
  if (unknown_messages > 0) message_counts["unknown"] = unknown_messages;
  Json log_counts = Json::object();
  for (const auto& [level, count] : logs) log_counts[std::to_string(level)] = count;
  return Json{{"ticks", ticks},
              {"passes", passes},
              {"messages", std::move(message_counts)},
              {"logs", std::move(log_counts)},
              {"elapsed_ms", elapsed_ms}};
}

namespace {

// Joins the counts as "112205 x3, 112206 x1". An empty map gives an empty text, which ToText takes
// as the sign to leave out the parentheses.
template <typename Key>
std::string CountList(const std::map<Key, int64_t>& counts, const char* prefix) {
  std::string text;
  for (const auto& [key, count] : counts) {
    if (!text.empty()) text += ", ";
    text += prefix + std::to_string(key) + " x" + std::to_string(count);
  }
  return text;
}

int64_t Total(const std::map<int, int64_t>& counts) {
  int64_t total = 0;
  for (const auto& entry : counts) total += entry.second;
  return total;
}

}  // namespace

std::string RunSummary::ToText() const {
  std::string text = "scanhost: " + std::to_string(ticks) + (ticks == 1 ? " tick, " : " ticks, ") +
                     std::to_string(passes) + (passes == 1 ? " pass" : " passes") + " in " +
                     std::to_string(elapsed_ms) + " ms\n";
  if (!results.empty()) text += "scanhost: TimeCall results: " + CountList(results, "") + "\n";
  // Messages without a function number are part of the total and close the list, so the total
  // equals the sum of the counts shown beside it.
  int64_t message_total = unknown_messages;
  for (const auto& entry : messages) message_total += entry.second;
  std::string message_list = CountList(messages, "");
  if (unknown_messages > 0) {
    if (!message_list.empty()) message_list += ", ";
    message_list += "unknown x" + std::to_string(unknown_messages);
  }
  text += "scanhost: messages: " + std::to_string(message_total) +
          (message_list.empty() ? "" : " (" + message_list + ")") + "\n";
  const std::string log_list = CountList(logs, "level ");
  text += "scanhost: log lines: " + std::to_string(Total(logs)) +
          (log_list.empty() ? "" : " (" + log_list + ")") + "\n";
  return text;
}

}  // namespace host
