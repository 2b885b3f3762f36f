#include "analyzer/record_walker.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "platform/platform.h"
#include "text/bytes.h"
#include "text/date_patterns.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/kernels.h"
#include "text/numbers.h"
#include "text/text_copy.h"

namespace analyzer {
namespace {

// Reads the whole file into *bytes (its capacity, and its bytes when the
// file has not changed size, serve again). 0; -1 it cannot be opened or
// read; -2 it is larger than kMaxDataBytes.
int ReadFile(const std::string& path, std::string* bytes) {
  int error = 0;
  switch (platform::ReadRegularFileUpTo(path.c_str(), kMaxDataBytes, bytes, &error)) {
    case 0:
      return 0;
    case 2:
      return -2;
    default:
      return -1;
  }
}

// The first byte at or after from that is byte, or npos: a block at a time
// (fields are a few bytes; a library call per field costs more than the
// search).
size_t FindByte(std::string_view line, char byte, size_t from) {
  for (size_t at = from; at < line.size(); at += text::kByteBlockBytes) {
    const size_t n =
        line.size() - at < text::kByteBlockBytes ? line.size() - at : text::kByteBlockBytes;
    const uint32_t hits = text::ByteBlockMask<text::kBestForm>(line.data() + at, n, byte);
    if (hits != 0) return at + static_cast<size_t>(__builtin_ctz(hits));
  }
  return std::string_view::npos;
}

// The first separator at or after from that ends the field starting at
// field_start (one that is the second byte of a GBK character does not).
size_t FindSeparator(std::string_view line, char separator, size_t field_start, size_t from) {
  size_t chars_from = field_start;
  for (;;) {
    const size_t at = FindByte(line, separator, from);
    if (at == std::string_view::npos || !text::IsSecondByte(line.data(), chars_from, at)) return at;
    chars_from = at + 1;
    from = at + 1;
  }
}

// Field number (1-based) of line, or an empty view past its end.
std::string_view NthField(std::string_view line, char separator, int number) {
  size_t begin = 0;
  for (int i = 1; i < number; ++i) {
    const size_t end = FindSeparator(line, separator, begin, begin);
    if (end == std::string_view::npos) return {};
    begin = end + 1;
  }
  const size_t end = FindSeparator(line, separator, begin, begin);
  return line.substr(begin, end == std::string_view::npos ? line.size() - begin : end - begin);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The field of line that tells its kind. Kinds are short: when it is the
// first field, its separator is most often in the first block, and found
// there with one look.
std::string_view KindField(std::string_view line, const Description& description) {
  if (description.kind_field == 1) {
    const size_t n = line.size() < text::kByteBlockBytes ? line.size() : text::kByteBlockBytes;
    const uint32_t hits =
        text::ByteBlockMask<text::kBestForm>(line.data(), n, description.separator);
    if (hits != 0) {
      const size_t at = static_cast<size_t>(__builtin_ctz(hits));
      if (!text::IsSecondByte(line.data(), 0, at)) return line.substr(0, at);
    }
  }
  return NthField(line, description.separator, description.kind_field);
}

// The block a line is split by: 64 bytes in 64-bit masks where words are
// 64 bits wide; 32 bytes in 32-bit masks on a 32-bit build, where every
// 64-bit shift and bit scan takes several instructions.
#if UINTPTR_MAX > 0xFFFFFFFFu
using FieldMask = uint64_t;
constexpr size_t kSplitBlockBytes = text::kFieldBlockBytes;
#else
using FieldMask = uint32_t;
constexpr size_t kSplitBlockBytes = text::kFieldBlock32Bytes;
#endif
struct SplitMasks {
  FieldMask separators;
  FieldMask high;
};
#if UINTPTR_MAX > 0xFFFFFFFFu
inline SplitMasks ScanSplitBlock(const char* p, size_t n, char separator) {
  const text::FieldBlockMasks masks = text::ScanFieldBlock<text::kBestForm>(p, n, separator);
  return SplitMasks{masks.separators, masks.high};
}
inline size_t LowestBit(FieldMask mask) { return static_cast<size_t>(__builtin_ctzll(mask)); }
#else
inline SplitMasks ScanSplitBlock(const char* p, size_t n, char separator) {
  const text::FieldBlock32Masks masks = text::ScanFieldBlock32<text::kBestForm>(p, n, separator);
  return SplitMasks{masks.separators, masks.high};
}
inline size_t LowestBit(FieldMask mask) { return static_cast<size_t>(__builtin_ctz(mask)); }
#endif

}  // namespace

std::string ResolveDatePatterns(std::string_view pattern, const platform::LocalTime& date) {
  std::string path;
  ResolveDatePatterns(pattern, date, &path);
  return path;
}

void ResolveDatePatterns(std::string_view pattern, const platform::LocalTime& date,
                         std::string* out) {
  // The rewriting keeps the length: done in place in the copy.
  out->assign(pattern.data(), pattern.size());
  if (!out->empty()) text::ApplyDatePatterns(&(*out)[0], date.year, date.month, date.day);
}

size_t ValueLength(std::string_view text) {
  return text::WholeCharacterLength(text, sdk::kAnalyzeValueSize - 1);
}

RecordWalker::RecordWalker(std::shared_ptr<const Session> session) : session_(std::move(session)) {
  // Filled only up to this capacity, so that asking for a name never
  // allocates (nor throws).
  asked_.reserve(kMaxRememberedNames);
}

int RecordWalker::Start() {
  records_.clear();
  field_count_ = 0;
  layout_ = nullptr;
  current_ = 0;
  turn_ = 0;
  try {
    ResolveDatePatterns(session_->data_pattern, platform::Now(), &data_path_);
    // data_ keeps its bytes: the day's file read again is most often the
    // same size, and its bytes are then only overwritten.
    const int result = ReadFile(data_path_, &data_);
    if (result != 0) {
      data_.clear();
      return result;
    }
    IndexRecords();
    StandOn(0);
    return 0;
  } catch (...) {
    records_.clear();
    field_count_ = 0;
    layout_ = nullptr;
    data_.clear();
    return -1;
  }
}

void RecordWalker::ReadBytes(std::string bytes) {
  data_ = std::move(bytes);
  IndexRecords();
  StandOn(0);
}

void RecordWalker::IndexRecords() {
  records_.clear();
  // The line feeds of a block are found together and the lines they end
  // taken in order; a last line without one ends with the data.
  const char* const data = data_.data();
  const size_t size = data_.size();
  size_t begin = 0;
  for (size_t at = 0; at < size; at += text::kByteBlockBytes) {
    const size_t n = size - at < text::kByteBlockBytes ? size - at : text::kByteBlockBytes;
    for (uint32_t ends = text::ByteBlockMask<text::kBestForm>(data + at, n, '\n'); ends != 0;
         ends &= ends - 1) {
      const size_t end = at + static_cast<size_t>(__builtin_ctz(ends));
      IndexLine(begin, end - begin);
      begin = end + 1;
    }
  }
  if (begin < size) IndexLine(begin, size - begin);
}

void RecordWalker::IndexLine(size_t begin, size_t length) {
  if (length > 0 && data_[begin + length - 1] == '\r') --length;
  if (length == 0 || length > kMaxLineBytes) return;
  const RecordLayout* const layout = LayoutOf(std::string_view(data_.data() + begin, length));
  if (layout == nullptr) return;
  // Filled in place: a record built aside and copied in is stored twice.
  Record& record = records_.emplace_back();
  record.layout = layout;
  record.begin = static_cast<uint32_t>(begin);
  record.length = static_cast<uint32_t>(length);
}

const RecordLayout* RecordWalker::LayoutOf(std::string_view line) {
  const Description& description = session_->description;
  const std::string_view kind = text::TrimSpaces(KindField(line, description));
  if (kind.empty()) return nullptr;
  if (last_layout_ != nullptr && std::string_view(last_layout_->kind) == kind) return last_layout_;
  const RecordLayout* const layout = description.Find(kind);
  if (layout != nullptr) last_layout_ = layout;
  return layout;
}

void RecordWalker::StandOn(size_t index) {
  current_ = index;
  field_count_ = 0;
  layout_ = nullptr;
  repetitions_ = 0;
  turn_ = 0;
  if (index >= records_.size()) return;
  const Record& record = records_[index];
  layout_ = record.layout;
  const char* const line = data_.data() + record.begin;
  const char separator = session_->description.separator;
  // One scan of the line cuts all its fields, a block of bytes at a time:
  // the separators of a block are found together and taken in order.
  // Room for a field per byte and one more, made once for the longest line
  // met: the cut then only stores.
  if (fields_.size() < record.length + 1) fields_.resize(record.length + 1);
  std::string_view* const fields = fields_.data();
  size_t count = 0;
  size_t begin = 0;
  // A character start in the current field: a separator byte just after a
  // lead byte is read from there to tell whether it ends a character.
  size_t chars_from = 0;
  FieldMask high_before = 0;  // bit 0: the byte before the block has its high bit set
  for (size_t at = 0; at < record.length; at += kSplitBlockBytes) {
    const size_t n = record.length - at < kSplitBlockBytes ? record.length - at : kSplitBlockBytes;
    const SplitMasks masks = ScanSplitBlock(line + at, n, separator);
    FieldMask found = masks.separators;
    const FieldMask after_high = masks.high << 1 | high_before;
    high_before = masks.high >> (kSplitBlockBytes - 1);
    if ((found & after_high) == 0) {
      // No separator follows a byte that could lead a character: each ends
      // its field.
      if (found == 0) continue;
      for (; found != 0; found &= found - 1) {
        const size_t i = at + LowestBit(found);
        fields[count++] = std::string_view(line + begin, i - begin);
        begin = i + 1;
      }
      chars_from = begin;
      continue;
    }
    for (; found != 0; found &= found - 1) {
      const size_t i = at + LowestBit(found);
      if (text::IsSecondByte(line, chars_from, i)) {
        chars_from = i + 1;  // the separator byte ends a character of the field
        continue;
      }
      fields[count++] = std::string_view(line + begin, i - begin);
      begin = i + 1;
      chars_from = begin;
    }
  }
  fields[count++] = std::string_view(line + begin, record.length - begin);
  field_count_ = count;
  // The group's repetitions, read once for all the record's group fields.
  const RecordLayout& layout = *record.layout;
  if (layout.count_field >= 0) {
    const std::string_view* count_text = FieldAt(static_cast<unsigned>(layout.count_field));
    repetitions_ =
        count_text != nullptr ? fileutil::LeadingDigitsToInt(text::TrimSpaces(*count_text)) : 0;
  }
}

int RecordWalker::Next() {
  if (current_ >= records_.size()) return 1;
  try {
    StandOn(current_ + 1);
  } catch (...) {
    // No memory for the next record's fields: the walk ends here.
    current_ = records_.size();
    field_count_ = 0;
    layout_ = nullptr;
    return 1;
  }
  return current_ < records_.size() ? 0 : 1;
}

const char* RecordWalker::RecordKind() {
  if (current_ >= records_.size()) return nullptr;
  return records_[current_].layout->kind.c_str();
}

const std::string_view* RecordWalker::FieldAt(unsigned long long position) const {
  return position < field_count_ ? &fields_[static_cast<size_t>(position)] : nullptr;
}

RecordWalker::Resolved RecordWalker::Resolve(const RecordLayout& layout, std::string_view name) {
  Resolved resolved;
  const bool maybe_field = layout.digit_ended_fields || name.empty() || !IsDigit(name.back());
  const int index = maybe_field ? layout.FieldIndex(name) : -1;
  if (index >= 0) {
    resolved.position = index;
    return resolved;
  }
  if (layout.count_field < 0) return resolved;
  // name = group field + repetition in plain decimal ("F0", "F12"; not "F01").
  size_t digits = 0;
  while (digits < name.size() && IsDigit(name[name.size() - 1 - digits])) ++digits;
  constexpr size_t kMaxRepetitionDigits = 10;
  if (digits == 0 || digits > kMaxRepetitionDigits || digits == name.size()) return resolved;
  const std::string_view number = name.substr(name.size() - digits);
  if (number.size() > 1 && number[0] == '0') return resolved;
  long long repetition = 0;
  for (char c : number) repetition = repetition * 10 + (c - '0');
  const int field = layout.GroupFieldIndex(name.substr(0, name.size() - digits));
  if (field < 0) return resolved;
  // At most 10^10 x 64 + 512: far inside 64 bits.
  resolved.repetition = repetition;
  resolved.position = static_cast<long long>(layout.fields.size()) +
                      repetition * static_cast<long long>(layout.group_fields.size()) + field;
  return resolved;
}

RecordWalker::Resolved RecordWalker::ResolveAndRemember(const RecordLayout& layout,
                                                        const char* name, size_t turn) {
  // Names are a few bytes: a plain loop beats a library call here.
  size_t length = 0;
  while (name[length] != '\0') ++length;
  const Resolved resolved = Resolve(layout, std::string_view(name, length));
  if (turn > asked_.size() || turn >= asked_.capacity()) return resolved;
  if (turn == asked_.size()) asked_.emplace_back();  // within the capacity reserved
  RememberedName& remembered = asked_[turn];
  // A name too long to keep holds its turn but never matches.
  const bool kept = length < sizeof(remembered.name);
  remembered.layout = kept ? &layout : nullptr;
  remembered.resolved = resolved;
  std::memset(remembered.name, 0, sizeof(remembered.name));  // compared a block at a time
  if (kept) std::memcpy(remembered.name, name, length);
  return resolved;
}

namespace {

// Copies text, a part of a line of at most kAnalyzeValueSize - 1 bytes, into
// a caller's value area and terminates it. Whole blocks, the terminator and
// zeros after it included, while they stay inside the area: a caller that
// reads the value a block at a time (the packer loads 16 bytes) then loads
// what one store wrote.
void CopyValue(std::string_view text, char* value) {
  if (text::TextBlocksBytes(text.size()) <= static_cast<size_t>(sdk::kAnalyzeValueSize)) {
    text::StoreBlocks<text::kBestForm>(text.data(), text.size(), value);
    return;
  }
  fileutil::CopyText(value, sdk::kAnalyzeValueSize, text);
}

}  // namespace

const char* RecordWalker::FieldValue(const char* name, char* value) {
  if (value == nullptr) return nullptr;
  const char* const found = FindValue(name, value);
  if (found == nullptr) value[0] = '\0';
  return found;
}

inline const char* RecordWalker::FindValue(const char* name, char* value) {
  if (name == nullptr || layout_ == nullptr) return nullptr;
  const RecordLayout* const layout = layout_;
  const size_t turn = turn_++;
  const RememberedName* const remembered = turn < asked_.size() ? &asked_[turn] : nullptr;
  const Resolved resolved =
      remembered != nullptr && remembered->layout == layout &&
              text::SameTerminated<text::kBestForm>(name, remembered->name, kRememberedNameBytes)
          ? remembered->resolved
          : ResolveAndRemember(*layout, name, turn);
  if (resolved.position < 0) return nullptr;
  // A repetition exists only below the record's count.
  if (resolved.repetition >= 0 && resolved.repetition >= repetitions_) return nullptr;
  const std::string_view* field = FieldAt(static_cast<unsigned long long>(resolved.position));
  if (field == nullptr) return nullptr;
  CopyValue(field->substr(0, ValueLength(*field)), value);
  return value;
}

}  // namespace analyzer
