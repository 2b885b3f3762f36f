// Test stand-ins for the host: the configuration map (map_config.h) and
// capture of the module's log lines and messages through the real
// callback registration.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "msgkit/decoder.h"
#include "sdk/host_api.h"
#include "tests/support/map_config.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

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

}  // namespace testing_support
