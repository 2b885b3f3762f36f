// A Shenzhen cross-market ETF file of arbitrary bytes read through the whole
// cycle of a type-'3' entry: the loader's line cutting and classification,
// the key table, the pairing of funds to record blocks, the record fields,
// packing and encoding of both messages. Then the file object alone: one
// kept from input to input (so it reads each file over the last one's
// bytes) and loading each file twice (the second load keeps what the first
// filled) must read every file as a new object does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "etf/read_etf.h"
#include "etf/szks_file.h"
#include "tests/support/map_config.h"

namespace {

// What a load left: its result, the counts, some keys, every record line
// with its fund and, when take_values, its values.
std::string Reading(etf::SZKSFile& file, int result, bool take_values) {
  std::string s = std::to_string(result) + " " + std::to_string(file.FundBlocks()) + " " +
                  std::to_string(file.FundCutAtEnd()) + " " + std::to_string(file.KeyCount());
  s.append("\n").append(file.GetSZKSValue("FundNum", -1));
  for (int fund = 1; fund <= 3; ++fund) s.append("\n").append(file.GetSZKSValue("FundID", fund));
  for (size_t i = 0; i < file.RecordLineCount(); ++i) {
    s.append("\n").append(std::to_string(file.RecordFund(i))).append(file.RecordLine(i));
    if (!take_values) continue;
    const char* values[etf::kSZKSRecordValues];
    file.RecordValues(i, values);
    for (const char* value : values) s.append("|").append(value);
  }
  return s;
}

std::string FilePath() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("vonmar-fuzz-szks-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  return (folder / "szks.txt").string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FilePath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  testing_support::MapConfig config;
  config.Set("etf", "count", "7");
  config.Set("etf", "etfcode6", "SZKS");
  config.Set("etf", "exchangetype6", "3");
  config.Set("etf", "etfpath6", path);
  etf::CReadETF reader;
  if (reader.PrepareETFList(&config) != 0) return 0;
  while (reader.cursor() != 6) reader.UpdateETF(0);
  reader.UpdateETF(0);
  reader.UpdateETF(0);
  reader.ReleaseETFList();

  static etf::SZKSFile held;
  static unsigned inputs = 0;
  // Values taken on every other input: some loads follow one that split no
  // line.
  const bool take_values = ++inputs % 2 == 0;
  etf::SZKSFile fresh;
  const std::string expected = Reading(fresh, fresh.LoadSZKSETFFile(path.c_str()), take_values);
  if (Reading(held, held.LoadSZKSETFFile(path.c_str()), take_values) != expected) std::abort();
  if (Reading(held, held.LoadSZKSETFFile(path.c_str()), true) !=
      Reading(fresh, fresh.LoadSZKSETFFile(path.c_str()), true)) {
    std::abort();
  }
  return 0;
}
