// A generated trading day of ETF definition files for the pass benchmarks:
// the six built-in funds (section files named by their fixed codes) and
// configured funds of about 20 KB each, as section files, v21 files or half
// of each. The files are written to a new folder under /tmp.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/temp_folder.h"
#include "tests/support/map_config.h"

namespace bench_support {

enum class DayLayout { kSectionFiles, kV21Files, kMixed };

struct GeneratedDay {
  std::filesystem::path dir;
  std::vector<std::string> paths;
  testing_support::MapConfig config;
  size_t bytes = 0;
};

// Components per fund: about 20 KB per file.
constexpr int kDayComponents = 330;

// The first six entries are the module's built-in funds, named by their
// fixed section codes (three of them Shenzhen entries: FundID is their key).
inline const char* const kBuiltInCodes[] = {"ETF50", "ETF180", "ETF100",
                                            "ETFHL", "ETFSME", "ETF40"};

inline std::string FundText(int fund, bool v21) {
  std::string text;
  const std::string code = std::to_string(510000 + fund);
  if (!v21) {
    text += "[" + (fund < 6 ? std::string(kBuiltInCodes[fund]) : "ETF" + code) + "]\r\n";
  }
  if (fund < 6) {
    text += "FundID=" + code + "\r\nRecordNum=" + std::to_string(kDayComponents) + "\r\n";
  }
  text += "Fundid1=" + code +
          "\r\nCreationRedemptionUnit=900000\r\nMaxCashRatio=0.50000\r\n"
          "Publish=1\r\nCreationRedemption=1\r\nRecordnum=" +
          std::to_string(kDayComponents) +
          "\r\nEstimateCashComponent=53348.71\r\nTradingDay=20261221\r\n"
          "PreTradingDay=20261218\r\nCashComponent=53246.71\r\nNAVperCU=2548887.71\r\n"
          "NAV=2.832\r\nTAGTAG\r\n";
  char line[128];
  for (int i = 0; i < kDayComponents; ++i) {
    if (v21) {
      std::snprintf(line, sizeof line,
                    "%06d|\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0|%8d|1|0.10000|0.10000|%12.3f\r\n",
                    600000 + i, 100 * (i % 97 + 1), 1234.5 * i);
    } else {
      std::snprintf(line, sizeof line,
                    "%06d|\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0|%8d|1|0.10000|%12.3f|%12.3f|XSHG\r\n",
                    600000 + i, 100 * (i % 97 + 1), 1234.5 * i, 1234.5 * i);
    }
    text += line;
  }
  return text + "ENDENDEND\r\n";
}

inline void MakeDay(DayLayout layout, int files, GeneratedDay* day) {
  day->dir = NewTempFolder("vonmar-bench-");
  day->config.Set("etf", "count", std::to_string(files));
  for (int i = 0; i < files; ++i) {
    const bool v21 =
        i >= 6 && (layout == DayLayout::kV21Files || (layout == DayLayout::kMixed && i % 2 == 0));
    const std::string path =
        (day->dir / ("fund" + std::to_string(i) + (v21 ? "_20261221v21.ETF" : ".txt"))).string();
    const std::string text = FundText(i, v21);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    day->bytes += text.size();
    day->paths.push_back(path);
    const std::string n = std::to_string(i);
    day->config.Set("etf", "etfpath" + n, path);
    if (i < 6) continue;
    day->config.Set("etf", "etfname" + n, "fund" + std::to_string(i));
    day->config.Set("etf", "etfcode" + n, "ETF" + std::to_string(510000 + i));
    day->config.Set("etf", "exchangetype" + n, "1");
  }
  // The exchanges publish a day's files before the scan begins; a file
  // written within the last two seconds is read again at every lookup to
  // catch a rewrite inside one timestamp tick, which is not the steady state.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

}  // namespace bench_support
