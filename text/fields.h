// Fields of separated lines, over string views: no copy, no read past the
// line. A line is read as if one separator were appended to it, and a
// separator at its very first position belongs to field 1 (so "|X|Y" has the
// fields "|X" and "Y"). A separator byte that is the second byte of a GBK
// double-byte character (the field read character by character from its
// start, text/gbk.h) is part of the field: 0x83 0x7C is 億, not 0x83 and a
// separator. Fields are numbered from 1; every field is cut to
// kFieldTextSize - 1 bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/gbk.h"
#include "text/kernels.h"

namespace fileutil {

// Field results hold at most 63 bytes, as the 64-byte field buffers do.
constexpr size_t kFieldTextSize = 64;

// Field n of line, or an empty view when the line has fewer fields or n < 1.
std::string_view FieldAt(std::string_view line, char separator, int n);

// Fields 1 to count of line in one scan: fields[i] is FieldAt(line, sep, i + 1).
void SplitFields(std::string_view line, char separator, int count, std::string_view* fields);

// Lines a CutLine takes hold at most this many bytes, as the line loaders
// give them (a 1024-byte buffer with its terminator).
constexpr size_t kCutLineBytes = 1023;
// The most fields a CutLine splits a line into (the cross-market records
// have nine).
constexpr int kMaxCutFields = 12;

// One line copied once and split as SplitFields splits it; its fields are
// then cut and terminated in place, so that they can be handed on as
// zero-terminated texts without another copy. Bytes past kCutLineBytes are
// not taken. Valid until the next Split.
class CutLine {
 public:
  // count is at most kMaxCutFields. Runs the build's best kernel form.
  void Split(std::string_view line, char separator, int count) {
    SplitWith<text::kBestForm>(line, separator, count);
  }
  // The same with the given form (tests run every form; a form the build
  // lacks runs the portable one).
  void Split(std::string_view line, char separator, int count, text::KernelForm form);
  // Field i (from 0), as SplitFields gives it.
  std::string_view operator[](int i) const { return fields_[i]; }
  // part, a stretch of one of this line's fields, as a zero-terminated text
  // (the byte after it, inside that field or its separator, becomes the
  // terminator); "" for an empty part.
  const char* Text(std::string_view part) {
    if (part.empty()) return "";
    char* start = bytes_ + (part.data() - bytes_);
    // Split has terminated most fields already; a store of a byte on its
    // own would only slow down the reader's loads of it.
    if (start[part.size()] != '\0') start[part.size()] = '\0';
    return start;
  }
  // Field i cut to at most length bytes at the end of its last whole
  // character (text::WholeCharacters), as a zero-terminated text; an empty
  // field gives when_empty instead when that is not null.
  const char* Cut(int i, size_t length, const char* when_empty = nullptr) {
    const std::string_view field = fields_[i];
    if (field.empty()) return when_empty != nullptr ? when_empty : "";
    // Split terminated every field it did not shorten to kFieldTextSize - 1.
    if (field.size() <= length && field.size() < kFieldTextSize - 1) return field.data();
    return Text(text::WholeCharacters(field, length));
  }

 private:
  template <text::KernelForm F>
  void SplitWith(std::string_view line, char separator, int count);

  alignas(16) char bytes_[kCutLineBytes + 1];
  std::string_view fields_[kMaxCutFields];
};

}  // namespace fileutil
