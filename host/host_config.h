// The configuration object the host hands to InitHQScan, served from an
// IniFile of GBK text.
//
// ReadConfigString returns a pointer into the IniFile this object owns, valid
// as long as the object lives (the host keeps it for the whole run), or null
// when the section or key is not configured (an empty value is configured
// and gives ""). ReadConfigInt reads the value as C atoi does (see
// ParseConfigInt: "12abc" is 12, "abc" and "" are 0) and gives
// default_value only when the key is not configured. Null section or key
// count as not configured. The unused slots return -1. Called on the
// host's thread only; no operation throws.
#pragma once

#include <utility>

#include "host/ini_file.h"
#include "sdk/host_api.h"

namespace host {

class HostConfig final : public sdk::IHostConfig {
 public:
  explicit HostConfig(IniFile ini) : ini_(std::move(ini)) {}

  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI Reserved1() override { return -1; }
  int VM_WINAPI Reserved2() override { return -1; }
  int VM_WINAPI Reserved3() override { return -1; }
  int VM_WINAPI Reserved4() override { return -1; }
  const char* VM_WINAPI ReadConfigString(const char* section, const char* key,
                                         const char* empty_text) override;
  int VM_WINAPI ReadConfigInt(const char* section, const char* key, int default_value) override;

  const IniFile& ini() const { return ini_; }

 private:
  IniFile ini_;
};

}  // namespace host
