// What one run of the host counted, and how a pass is measured.
//
// A pass over the module's ETF list takes TicksPerPass(count) TimeCall
// ticks, count being ReadConfigInt("etf", "count", 6) as the module reads
// it; passes are counted from ticks, never from TimeCall results (a -1 can
// be an ordinary failing step). Messages are counted by function number;
// those without one (undecodable, or no function item) under "unknown".
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/message_json.h"

namespace host {

// The module counts fewer than six entries as six.
constexpr int kMinimumEtfCount = 6;
// Each entry of the list takes two ticks of a pass.
constexpr int64_t kTicksPerEntry = 2;

int64_t TicksPerPass(int configured_count);

struct RunSummary {
  int64_t ticks = 0;
  int64_t passes = 0;
  std::map<int32_t, int64_t> messages;  // by function number
  int64_t unknown_messages = 0;
  std::map<int, int64_t> logs;     // by level
  std::map<int, int64_t> results;  // TimeCall results, for the text summary
  int64_t elapsed_ms = 0;

  // {"ticks", "passes", "messages": {"112205": n, ..., "unknown": n},
  //  "logs": {"8": n, ...}, "elapsed_ms"}; "unknown" only when non-zero.
  Json ToJson() const;
  // A few lines for stderr, each ending in a newline.
  std::string ToText() const;
};

}  // namespace host
