// A host configuration object served from a map, for tests, benchmarks and
// fuzz targets: the module reads it through slots 5 and 6 as from a host.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "sdk/host_api.h"

namespace testing_support {

class MapConfig : public sdk::IHostConfig {
 public:
  // Keys are "section/key".
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    values_[section + "/" + key] = value;
  }
  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI Reserved1() override { return -1; }
  int VM_WINAPI Reserved2() override { return -1; }
  int VM_WINAPI Reserved3() override { return -1; }
  int VM_WINAPI Reserved4() override { return -1; }
  const char* VM_WINAPI ReadConfigString(const char* section, const char* key,
                                         const char*) override {
    const auto it = values_.find(Name(section, key));
    return it == values_.end() ? nullptr : it->second.c_str();
  }
  int VM_WINAPI ReadConfigInt(const char* section, const char* key, int default_value) override {
    const auto it = values_.find(Name(section, key));
    return it == values_.end() ? default_value : std::atoi(it->second.c_str());
  }

  std::vector<std::string> keys_read;  // "section/key" in the order asked

 private:
  std::string Name(const char* section, const char* key) {
    std::string name = std::string(section) + "/" + key;
    keys_read.push_back(name);
    return name;
  }
  std::map<std::string, std::string> values_;
};

}  // namespace testing_support
