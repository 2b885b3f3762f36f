#include "text/fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/gbk.h"

namespace fileutil {
namespace {

// The first separator at or after from that ends the field starting at
// field_start: a separator byte that is the second byte of a double-byte
// character (the field's characters read from its start) does not.
size_t FindSeparator(std::string_view line, char separator, size_t field_start, size_t from) {
  size_t chars_from = field_start;
  for (;;) {
    const size_t at = from > line.size() ? std::string_view::npos : line.find(separator, from);
    if (at == std::string_view::npos || !text::IsSecondByte(line.data(), chars_from, at)) return at;
    chars_from = at + 1;
    from = at + 1;
  }
}

}  // namespace

void SplitFields(std::string_view line, char separator, int count, std::string_view* fields) {
  size_t start = 0;
  size_t from = 1;  // a separator at position 0 does not end field 1
  bool ran_out = line.empty();
  for (int k = 0; k < count; ++k) {
    if (ran_out) {
      fields[k] = std::string_view();
      continue;
    }
    size_t end = FindSeparator(line, separator, start, from);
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
    size_t end = FindSeparator(line, separator, start, from);
    if (end == std::string_view::npos) end = line.size();
    if (k == n) return line.substr(start, std::min(end - start, kFieldTextSize - 1));
    if (end >= line.size()) return {};  // separators ran out
    start = end + 1;
    from = start;
  }
}

template <text::KernelForm F>
void CutLine::SplitWith(std::string_view line, char separator, int count) {
  if (count > kMaxCutFields) count = kMaxCutFields;
  const size_t n = line.size() < kCutLineBytes ? line.size() : kCutLineBytes;
  const char* const text = line.data();

  // Field k runs from just after separator k-1 to separator k, or to the
  // line's end; the fields after that one are empty. A separator at
  // position 0 does not end field 1. The bytes after the separator that
  // ends the last field wanted are not needed.
  //
  // One pass, a block at a time: each block is copied in one store with
  // its separators stored as zeros and the bytes past the line's end as
  // zeros, so that the copy terminates the fields itself and a reader of a
  // field a word at a time loads what whole stores wrote (a word over a
  // byte stored on its own waits for that store).
  //
  // A separator byte that ends a character stays in its field. The block
  // kernel also gives the block's lead bytes, and the lead bytes before a
  // separator are read as pairs from the byte after the last byte that is
  // none (text::SecondBytesAfterLeads), carried from block to block: every
  // separator byte ends a character, as a field's end or as a second byte,
  // so the reading starts again after each one.
  int k = 0;
  size_t start = 0;
  // 1 when the byte before the block is a lead byte that starts a character.
  uint32_t after_lead = 0;
  const bool separator_leads = text::IsGbkLead(static_cast<unsigned char>(separator));
  constexpr size_t kBlock = text::kCutBlockBytes;
  for (size_t at = 0; at < n; at += kBlock) {
    const size_t valid = n - at < kBlock ? n - at : kBlock;
    const text::CutBlockMasks masks = text::CutBlock<F>(text + at, valid, separator, bytes_ + at);
    uint32_t found = masks.separators;
    if (at == 0 && (found & 1u) != 0) {
      // A separator at position 0 is a byte of field 1 (rare: one store
      // on its own).
      bytes_[0] = separator;
      found &= ~1u;
    }
    if ((masks.leads | after_lead) != 0) {
      uint32_t leads = masks.leads;
      // A separator that is a lead byte (never "|") ends a character all
      // the same.
      if (separator_leads) leads &= ~found;
      const uint32_t second = text::SecondBytesAfterLeads(leads, after_lead);
      after_lead = (second >> kBlock) & 1u;
      for (uint32_t pairs = found & second; pairs != 0; pairs &= pairs - 1) {
        const size_t i = static_cast<size_t>(__builtin_ctz(pairs));
        if (!text::IsGbkPair(static_cast<unsigned char>(text[at + i - 1]),
                             static_cast<unsigned char>(separator))) {
          continue;
        }
        // The second byte of a character stays in its field.
        bytes_[at + i] = separator;  // stored as a zero with the block
        found &= ~(1u << i);
      }
    }
    for (; found != 0; found &= found - 1) {
      const size_t end = at + static_cast<size_t>(__builtin_ctz(found));
      fields_[k++] = std::string_view(bytes_ + start, std::min(end - start, kFieldTextSize - 1));
      start = end + 1;
      if (k == count) return;
    }
  }
  // A line that ends on a block's end is terminated like the others
  // (n <= kCutLineBytes - 15 here).
  if (n % kBlock == 0) std::memset(bytes_ + n, 0, kBlock);
  if (k < count) {
    fields_[k++] = std::string_view(bytes_ + start, std::min(n - start, kFieldTextSize - 1));
  }
  while (k < count) fields_[k++] = std::string_view();
}

void CutLine::Split(std::string_view line, char separator, int count, text::KernelForm form) {
#if defined(__SSE2__)
  if (form == text::KernelForm::kSse2)
    return SplitWith<text::KernelForm::kSse2>(line, separator, count);
#endif
#if defined(TEXT_HAS_NEON)
  if (form == text::KernelForm::kNeon)
    return SplitWith<text::KernelForm::kNeon>(line, separator, count);
#endif
  SplitWith<text::KernelForm::kPortable>(line, separator, count);
}

template void CutLine::SplitWith<text::kBestForm>(std::string_view, char, int);

}  // namespace fileutil
