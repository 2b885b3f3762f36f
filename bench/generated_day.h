// A generated trading day for the host benchmarks: one ETF file of about
// 20 KB per fund (a Shanghai section file or a v21 file, GBK and CRLF like
// the exchanges' own), written into a fresh folder under /tmp, and the
// scanhost INI text that lists them.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace bench_support {

enum class DayKind {
  kMixed,     // every other fund a v21 file
  kSections,  // section files only
  kV21,       // v21 files only
};

inline const char* DayKindName(DayKind kind) {
  switch (kind) {
    case DayKind::kMixed:
      return "mixed";
    case DayKind::kSections:
      return "section files";
    default:
      return "v21 files";
  }
}

struct GeneratedHostDay {
  std::filesystem::path dir;
  std::string ini;   // the [etf] section naming every file
  size_t bytes = 0;  // of all the files
  int files = 0;
};

namespace detail {

constexpr int kComponents = 330;  // basket lines per file: about 20 KB

// The first six entries are the module's built-in funds, named by their
// fixed section codes; they stay section files on every kind of day.
constexpr int kBuiltInFunds = 6;
inline const char* const kBuiltInCodes[kBuiltInFunds] = {"ETF50", "ETF180", "ETF100",
                                                         "ETFHL", "ETFSME", "ETF40"};

inline std::string FundText(int fund, bool v21) {
  std::string text;
  const std::string code = std::to_string(510000 + fund);
  if (!v21) {
    text +=
        "[" + (fund < kBuiltInFunds ? std::string(kBuiltInCodes[fund]) : "ETF" + code) + "]\r\n";
  }
  if (fund < kBuiltInFunds) {
    text += "FundID=" + code + "\r\nRecordNum=" + std::to_string(kComponents) + "\r\n";
  }
  text += "Fundid1=" + code +
          "\r\nCreationRedemptionUnit=900000\r\nMaxCashRatio=0.50000\r\n"
          "Publish=1\r\nCreationRedemption=1\r\nRecordnum=" +
          std::to_string(kComponents) +
          "\r\nEstimateCashComponent=53348.71\r\nTradingDay=20261221\r\n"
          "PreTradingDay=20261218\r\nCashComponent=53246.71\r\nNAVperCU=2548887.71\r\n"
          "NAV=2.832\r\nTAGTAG\r\n";
  char line[128];
  for (int i = 0; i < kComponents; ++i) {
    // The stock name is GBK, as in the exchanges' files.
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

inline bool IsV21(DayKind kind, int fund) {
  if (fund < kBuiltInFunds) return false;
  return kind == DayKind::kV21 || (kind == DayKind::kMixed && fund % 2 == 0);
}

}  // namespace detail

// Writes the day; an empty dir when the folder or a file cannot be written.
inline GeneratedHostDay WriteHostDay(DayKind kind, int files) {
  GeneratedHostDay day;
  char pattern[] = "/tmp/vonmar-host-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return day;
  day.dir = pattern;
  day.files = files;
  day.ini = "[etf]\ncount=" + std::to_string(files) + "\n";
  for (int i = 0; i < files; ++i) {
    const bool v21 = detail::IsV21(kind, i);
    const std::string path =
        (day.dir / ("fund" + std::to_string(i) + (v21 ? "_20261221v21.ETF" : ".txt"))).string();
    const std::string text = detail::FundText(i, v21);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
      std::filesystem::remove_all(day.dir);
      day.dir.clear();
      return day;
    }
    day.bytes += text.size();
    const std::string n = std::to_string(i);
    day.ini += "etfpath" + n + "=" + path + "\n";
    if (i < detail::kBuiltInFunds) continue;
    day.ini += "etfname" + n + "=fund" + n + "\netfcode" + n + "=ETF" + std::to_string(510000 + i) +
               "\nexchangetype" + n + "=1\n";
  }
  // The exchanges publish a day's files before the scan begins; a file
  // written within the last two seconds is read again at every lookup to
  // catch a rewrite inside one timestamp tick, which is not the steady state.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  return day;
}

}  // namespace bench_support
