// Fields of separated lines, over string views: no copy, no read past the
// line. A line is read as if one separator were appended to it, and a
// separator at its very first position belongs to field 1 (so "|X|Y" has the
// fields "|X" and "Y"). Fields are numbered from 1; every field is cut to
// kFieldTextSize - 1 bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace fileutil {

// Field results hold at most 63 bytes, as the 64-byte field buffers do.
constexpr size_t kFieldTextSize = 64;

// Field n of line, or an empty view when the line has fewer fields or n < 1.
std::string_view FieldAt(std::string_view line, char separator, int n);

// Fields 1 to count of line in one scan: fields[i] is FieldAt(line, sep, i + 1).
void SplitFields(std::string_view line, char separator, int count, std::string_view* fields);

// text without its leading and trailing spaces (only ' '); empty when text
// is empty or all spaces.
std::string_view TrimSpaces(std::string_view text);

}  // namespace fileutil
