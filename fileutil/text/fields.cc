#include "fileutil/text/fields.h"

#include <algorithm>
#include <cstring>

namespace fileutil {

void SplitFields(std::string_view line, char separator, int count, std::string_view* fields) {
  size_t start = 0;
  size_t from = 1;  // a separator at position 0 does not end field 1
  bool ran_out = line.empty();
  for (int k = 0; k < count; ++k) {
    if (ran_out) {
      fields[k] = std::string_view();
      continue;
    }
    size_t end = from > line.size() ? std::string_view::npos : line.find(separator, from);
    if (end == std::string_view::npos) end = line.size();
    fields[k] = line.substr(start, std::min(end - start, kFieldTextSize - 1));
    if (end >= line.size()) {
      ran_out = true;
    } else {
      start = end + 1;
      from = start;
    }
  }
}

std::string_view FieldAt(std::string_view line, char separator, int n) {
  if (n < 1 || line.empty()) return {};
  size_t start = 0;
  size_t from = 1;  // a separator at position 0 does not end field 1
  for (int k = 1;; ++k) {
    size_t end = from > line.size() ? std::string_view::npos : line.find(separator, from);
    if (end == std::string_view::npos) end = line.size();
    if (k == n) return line.substr(start, std::min(end - start, kFieldTextSize - 1));
    if (end >= line.size()) return {};  // separators ran out
    start = end + 1;
    from = start;
  }
}

void CutLine::Split(std::string_view line, char separator, int count) {
  const size_t n = line.size() < kCutLineBytes ? line.size() : kCutLineBytes;
  if (n > 0) std::memcpy(bytes_, line.data(), n);
  bytes_[n] = '\0';
  SplitFields(std::string_view(bytes_, n), separator, count < kMaxCutFields ? count : kMaxCutFields,
              fields_);
}

const char* CutLine::Text(std::string_view part) {
  if (part.empty()) return "";
  char* start = bytes_ + (part.data() - bytes_);
  start[part.size()] = '\0';
  return start;
}

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace fileutil
