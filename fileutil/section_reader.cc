#include "fileutil/section_reader.h"

#include <cstring>
#include <string>
#include <string_view>

#include "fileutil/text/numbers.h"
#include "platform/platform.h"
#include "plugin/services/host_services.h"

namespace fileutil {
namespace {

constexpr const char kNullArgumentText[] = "[GetPrivateProfileStringEx]入参为空！";

// The value text of the first header line whose key is exactly key.
bool FindHeaderValue(const LineList& lines, std::string_view key, std::string_view* value) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    if (line.substr(0, equals) == key) {
      *value = line.substr(equals + 1);
      return true;
    }
  }
  return false;
}

}  // namespace

int GetPrivateProfileStringEx(const char* section, const char* key, const char* default_text,
                              char* buffer, int32_t size, const char* file, int loaded,
                              const LineList& header_lines) {
  if (section == nullptr || key == nullptr || default_text == nullptr || buffer == nullptr ||
      file == nullptr) {
    plugin::WriteLog(kNullArgumentText, plugin::kLogWarning);
    return -1;
  }
  const size_t room = size > 0 ? static_cast<size_t>(size) : 0;
  if (room > 0) std::memset(buffer, 0, room);
  if (loaded == 0) {
    const std::string full_path = platform::AbsolutePath(file);
    return static_cast<int>(platform::GetPrivateProfileStringA(
        section, key, default_text, buffer, static_cast<uint32_t>(room), full_path.c_str()));
  }
  if (header_lines.empty()) return -1;
  std::string_view value;
  if (!FindHeaderValue(header_lines, key, &value)) return -1;
  // The copy stops at room bytes; the caller's extra byte terminates it.
  const size_t n = value.size() < room ? value.size() : room;
  if (n > 0) std::memcpy(buffer, value.data(), n);
  return static_cast<int>(n);
}

int GetPrivateProfileIntEx(const char* section, const char* key, int default_value,
                           const char* file, int loaded, const LineList& header_lines) {
  if (section == nullptr || key == nullptr || file == nullptr) {
    plugin::WriteLog(kNullArgumentText, plugin::kLogWarning);
    return default_value;
  }
  if (loaded == 0) {
    const std::string full_path = platform::AbsolutePath(file);
    return static_cast<int>(
        platform::GetPrivateProfileIntA(section, key, default_value, full_path.c_str()));
  }
  if (header_lines.empty()) return default_value;
  std::string_view value;
  if (!FindHeaderValue(header_lines, key, &value)) return default_value;
  return TextToInt(value);
}

}  // namespace fileutil
