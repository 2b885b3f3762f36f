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

namespace {

class FuzzConfig : public sdk::IHostConfig {
 public:
  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI Reserved1() override { return -1; }
  int VM_WINAPI Reserved2() override { return -1; }
  int VM_WINAPI Reserved3() override { return -1; }
  int VM_WINAPI Reserved4() override { return -1; }
  const char* VM_WINAPI ReadConfigString(const char*, const char* key, const char*) override {
    const auto it = values.find(key);
    return it != values.end() ? it->second.c_str() : nullptr;
  }
  int VM_WINAPI ReadConfigInt(const char* section, const char* key, int default_value) override {
    const char* text = ReadConfigString(section, key, nullptr);
    return text != nullptr ? std::atoi(text) : default_value;
  }
  std::map<std::string, std::string> values;
};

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
  FuzzConfig config;
  config.values["count"] = "10";
  const char* types[] = {"1", "2"};
  int n = 6;
  for (const char* type : types) {
    for (const std::string* path : {&files.section_path, &files.v21_path}) {
      const std::string key = std::to_string(n++);
      config.values["etfcode" + key] = "ETF50";
      config.values["exchangetype" + key] = type;
      config.values["etfpath" + key] = *path;
    }
  }
  etf::CReadETF reader;
  if (reader.PrepareETFList(&config) != 0) return 0;
  for (int tick = 0; tick < 2 * reader.EntryCount(); ++tick) reader.UpdateETF(0);
  reader.ReleaseETFList();
  return 0;
}
