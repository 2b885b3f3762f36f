// A Shenzhen cross-market ETF file of arbitrary bytes read through the whole
// cycle of a type-'3' entry: the loader's line cutting and classification,
// the key table, the pairing of funds to record blocks, the record fields,
// packing and encoding of both messages.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "etf/read_etf.h"
#include "tests/support/map_config.h"

namespace {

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
  return 0;
}
