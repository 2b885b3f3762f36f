// Test stand-ins for the host: a configuration object served from a map,
// and capture of the module's log lines and messages through the real
// callback registration.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "msgkit/decoder.h"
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
                                         const char*) override;
  int VM_WINAPI ReadConfigInt(const char* section, const char* key, int default_value) override;

  std::vector<std::string> keys_read;  // "section/key" in the order asked

 private:
  std::map<std::string, std::string> values_;
};

struct LogLine {
  int level;
  std::string text;  // the bytes as received (GBK)
};

// Registers capturing callbacks with the module's host services for its
// lifetime; only one may exist at a time.
class CapturedHost {
 public:
  CapturedHost();
  ~CapturedHost();
  CapturedHost(const CapturedHost&) = delete;
  CapturedHost& operator=(const CapturedHost&) = delete;

  std::vector<LogLine> logs;
  std::vector<std::string> messages;  // encoded bytes, one per DataCallback

  // The messages decoded; fails the test on a message that does not decode.
  std::vector<msgkit::Message> Decoded() const;
  // Log lines whose text contains needle (both GBK).
  std::vector<LogLine> LogsContaining(const std::string& needle) const;
  void Clear() {
    logs.clear();
    messages.clear();
  }
};

// UTF-8 to GBK by iconv, independent of the module's own conversions.
std::string Gbk(const std::string& utf8);

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // Writes bytes to name inside the folder and returns the full path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace testing_support
