/*
 * Answers text and integer queries by key from one of two sources, picked by the loaded value: 0
 * goes to the platform's profile object, anything else to the header lines already in memory.
 * Opening a lookup records that choice, and every query after it relies on the recorded state;
 * before any opening, queries fail as they do for a null file. The free functions open a temporary
 * lookup for a single query.
 */
#include "fileutil/section_reader.h"

#include <cstring>
#include <string_view>

#include "plugin/services/host_services.h"
#include "text/numbers.h"

namespace fileutil {
namespace {

constexpr const char kNullArgumentText[] = "[GetPrivateProfileStringEx]入参为空！";

// The value text of the first header line whose key is exactly key.
bool FindHeaderValue(const LineList& lines, std::string_view key, std::string_view* value) {
  const size_t header = lines.header_size();
  for (size_t i = 0; i < header; ++i) {
    const std::string_view line = lines[i];
    // The strict size test comes first so that line[key.size()] exists. With key "k", the line
    // "k=5" has '=' at index 1 and yields "5", while "k=" still matches and yields an empty value.
    if (line.size() <= key.size() || line[key.size()] != '=') continue;
    // The key ends at the line's first '=': none may stand before it.
    if (key.empty() || line.compare(0, key.size(), key) != 0) continue;
    // Matters only for a key that itself holds '=': "a=b" would otherwise match the line "a=b=1",
    // whose key is "a".
    if (std::memchr(line.data(), '=', key.size()) != nullptr) continue;
    *value = line.substr(key.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

void HeaderLookup::Open(const char* file, int loaded, const LineList* header_lines) {
  has_file_ = file != nullptr;
  loaded_ = loaded;
  header_lines_ = header_lines;
  // Closed even when nothing is opened below, so a reused lookup does not keep the previous file's
  // profile.
  profile_.Close();
  if (has_file_ && loaded == 0) {
    platform::AbsolutePath(file, &full_path_);
    profile_.Open(full_path_.c_str());
  }
}

int HeaderLookup::Text(const char* section, const char* key, const char* default_text, char* buffer,
                       int32_t size) const {
  // default_text must be non-null even for header lines, which never use it. This return leaves
  // the buffer untouched.
  if (section == nullptr || key == nullptr || default_text == nullptr || buffer == nullptr ||
      !has_file_) {
    plugin::WriteLog(kNullArgumentText, plugin::kLogWarning);
    return -1;
  }
  // A negative size becomes 0; cast directly, it would turn into a huge length for the memset.
  const size_t room = size > 0 ? static_cast<size_t>(size) : 0;
  // Zeroing first terminates a short value: with room 5, "42" is followed by three zeros and 2 is
  // returned. A key that is not found leaves zeros.
  if (room > 0) std::memset(buffer, 0, room);
  if (loaded_ == 0) {
    return static_cast<int>(
        profile_.GetString(section, key, default_text, buffer, static_cast<uint32_t>(room)));
  }
  if (header_lines_ == nullptr || header_lines_->header_size() == 0) return -1;
  std::string_view value;
  if (!FindHeaderValue(*header_lines_, key, &value)) return -1;
  // The copy stops at room bytes; the caller's extra byte terminates it.
  const size_t n = value.size() < room ? value.size() : room;
  if (n > 0) std::memcpy(buffer, value.data(), n);
  return static_cast<int>(n);
}

int HeaderLookup::Integer(const char* section, const char* key, int default_value) const {
  if (section == nullptr || key == nullptr || !has_file_) {
    plugin::WriteLog(kNullArgumentText, plugin::kLogWarning);
    return default_value;
  }
  if (loaded_ == 0) return static_cast<int>(profile_.GetInt(section, key, default_value));
  if (header_lines_ == nullptr || header_lines_->header_size() == 0) return default_value;
  std::string_view value;
  if (!FindHeaderValue(*header_lines_, key, &value)) return default_value;
  // A key that is present without leading digits, such as "k=abc", gives 0, not default_value.
  return LeadingDigitsToInt(value);
}

int GetPrivateProfileStringEx(const char* section, const char* key, const char* default_text,
                              char* buffer, int32_t size, const char* file, int loaded,
                              const LineList& header_lines) {
  HeaderLookup lookup;
  lookup.Open(file, loaded, &header_lines);
  return lookup.Text(section, key, default_text, buffer, size);
}

int GetPrivateProfileIntEx(const char* section, const char* key, int default_value,
                           const char* file, int loaded, const LineList& header_lines) {
  // The lookup ends with this call, so its pointer to header_lines cannot outlive the reference.
  HeaderLookup lookup;
  lookup.Open(file, loaded, &header_lines);
  return lookup.Integer(section, key, default_value);
}

}  // namespace fileutil
