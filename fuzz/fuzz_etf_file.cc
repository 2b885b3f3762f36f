// An ETF definition file of arbitrary bytes read by both layouts: the input
// is written once as a section file and once as a v21 file, and a
// Shanghai and a Shenzhen entry read each of them through the whole cycle
// (header lookups, line loading, the component scan, packing and encoding).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "etf/read_etf.h"
#include "sdk/host_api.h"
#include "tests/support/map_config.h"

namespace {

struct Files {
  std::string dir;
  std::string section_path;
  std::string v21_path;
  Files() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vonmar-fuzz-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    dir = folder.string();
    section_path = dir + "/day.txt";
    v21_path = dir + "/fund_v21.etf";
  }
};

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Files files;
  Write(files.section_path, data, size);
  Write(files.v21_path, data, size);
  testing_support::MapConfig config;
  config.Set("etf", "count", "10");
  const char* types[] = {"1", "2"};
  int n = 6;
  for (const char* type : types) {
    for (const std::string* path : {&files.section_path, &files.v21_path}) {
      const std::string key = std::to_string(n++);
      config.Set("etf", "etfcode" + key, "ETF50");
      config.Set("etf", "exchangetype" + key, type);
      config.Set("etf", "etfpath" + key, *path);
    }
  }
  etf::CReadETF reader;
  if (reader.PrepareETFList(&config) != 0) return 0;
  for (int tick = 0; tick < 2 * reader.EntryCount(); ++tick) reader.UpdateETF(0);
  reader.ReleaseETFList();
  return 0;
}
