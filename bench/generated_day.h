// The generated trading day of etf_day.h as scanhost takes it: the INI text
// of its [etf] section, the same entries MakeDay puts into its MapConfig.
#pragma once

#include <string>

#include "bench/etf_day.h"

namespace bench_support {

inline const char* DayLayoutName(DayLayout layout) {
  switch (layout) {
    case DayLayout::kSectionFiles:
      return "section files";
    case DayLayout::kV21Files:
      return "v21 files";
    default:
      return "mixed";
  }
}

// The entries 6 and up name their section and type code; the built-in
// funds before them only their path.
inline std::string HostIniOf(const GeneratedDay& day) {
  std::string ini = "[etf]\ncount=" + std::to_string(day.paths.size()) + "\n";
  for (size_t i = 0; i < day.paths.size(); ++i) {
    const std::string n = std::to_string(i);
    ini += "etfpath" + n + "=" + day.paths[i] + "\n";
    if (i < 6) continue;
    ini += "etfname" + n + "=fund" + n + "\netfcode" + n + "=ETF" + std::to_string(510000 + i) +
           "\nexchangetype" + n + "=1\n";
  }
  return ini;
}

}  // namespace bench_support
