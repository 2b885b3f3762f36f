/*
 * Answers configuration lookups through IniFile::Find, whose null result means not configured;
 * integers are converted from the stored text on each call.
 */
#include "host/host_config.h"

namespace host {

const char* VM_WINAPI HostConfig::ReadConfigString(const char* section, const char* key,
                                                   const char* empty_text) {
  // Tested first because Find takes string views, which cannot be built from null.
  if (section == nullptr || key == nullptr) return nullptr;
  const std::string* value = ini_.Find(section, key);
  return value == nullptr ? nullptr : value->c_str();
}

int VM_WINAPI HostConfig::ReadConfigInt(const char* section, const char* key, int default_value) {
  if (section == nullptr || key == nullptr) return default_value;
  const std::string* value = ini_.Find(section, key);
  return value == nullptr ? default_value : ParseConfigInt(*value);
}

}  // namespace host
