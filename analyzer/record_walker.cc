#include "analyzer/record_walker.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "fileutil/text/fields.h"
#include "fileutil/text/numbers.h"
#include "fileutil/text/text_copy.h"
#include "platform/platform.h"

namespace analyzer {
namespace {

// Reads the whole file into bytes. 0; -1 it cannot be opened or read; -2 it
// is larger than kMaxDataBytes.
int ReadFile(const std::string& path, std::string* bytes) {
  int open_error = 0;
  std::FILE* file = platform::OpenRegularFile(path.c_str(), &open_error);
  if (file == nullptr) return -1;
  int result = 0;
  char chunk[64 * 1024];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    if (bytes->size() + n > kMaxDataBytes) {
      result = -2;
      break;
    }
    bytes->append(chunk, n);
  }
  if (result == 0 && std::ferror(file) != 0) result = -1;
  std::fclose(file);
  return result;
}

// Field number (1-based) of line, or an empty view past its end.
std::string_view NthField(std::string_view line, char separator, int number) {
  size_t begin = 0;
  for (int i = 1; i < number; ++i) {
    const size_t end = line.find(separator, begin);
    if (end == std::string_view::npos) return {};
    begin = end + 1;
  }
  const size_t end = line.find(separator, begin);
  return line.substr(begin, end == std::string_view::npos ? line.size() - begin : end - begin);
}

void Replace(std::string& text, std::string_view pattern, std::string_view replacement) {
  for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at)) {
    text.replace(at, pattern.size(), replacement);
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string ResolveDatePatterns(std::string_view pattern, const platform::LocalTime& date) {
  char day[16];
  std::snprintf(day, sizeof(day), "%04d%02d%02d", date.year % 10000, date.month % 100,
                date.day % 100);
  const std::string_view d(day, 8);
  std::string path(pattern);
  static const char* const kFull[] = {"YYYYMMDD", "yyyymmdd"};
  static const char* const kShort[] = {"YYMMDD", "yymmdd"};
  static const char* const kMonthDay[] = {"MMDD", "mmdd"};
  for (const char* p : kFull) Replace(path, p, d);
  for (const char* p : kShort) Replace(path, p, d.substr(2));
  for (const char* p : kMonthDay) Replace(path, p, d.substr(4));
  const char month_day[] = {'.', 'M', day[6], day[7]};
  Replace(path, ".MDD", std::string_view(month_day, 4));
  static const char kMonths[] = "123456789ABC";
  const char month[] = {'.', date.month >= 1 && date.month <= 12 ? kMonths[date.month - 1] : '0'};
  Replace(path, ".M", std::string_view(month, 2));
  return path;
}

size_t ValueLength(std::string_view text) {
  constexpr size_t kMax = sdk::kAnalyzeValueSize - 1;
  if (text.size() <= kMax) return text.size();
  size_t length = 0;
  while (length < kMax) {
    // A GBK lead byte (0x81..0xFE) starts a two-byte character.
    const size_t step = static_cast<unsigned char>(text[length]) >= 0x81 ? 2 : 1;
    if (length + step > kMax) break;
    length += step;
  }
  return length;
}

RecordWalker::RecordWalker(std::shared_ptr<const Session> session) : session_(std::move(session)) {}

int RecordWalker::Start() {
  records_.clear();
  fields_.clear();
  data_.clear();  // its capacity serves the next file
  current_ = 0;
  try {
    data_path_ = ResolveDatePatterns(session_->data_pattern, platform::Now());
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
    fields_.clear();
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
  const Description& description = session_->description;
  const std::string_view data(data_);
  size_t begin = 0;
  while (begin < data.size()) {
    size_t end = data.find('\n', begin);
    if (end == std::string_view::npos) end = data.size();
    size_t length = end - begin;
    if (length > 0 && data[begin + length - 1] == '\r') --length;
    const std::string_view line = data.substr(begin, length);
    if (!line.empty() && line.size() <= kMaxLineBytes) {
      const std::string_view kind =
          fileutil::TrimSpaces(NthField(line, description.separator, description.kind_field));
      const RecordLayout* layout = kind.empty() ? nullptr : description.Find(kind);
      if (layout != nullptr) records_.push_back(Record{begin, length, layout});
    }
    begin = end + 1;
  }
}

void RecordWalker::StandOn(size_t index) {
  current_ = index;
  fields_.clear();
  repetitions_ = 0;
  if (index >= records_.size()) return;
  const Record& record = records_[index];
  const char* const line = data_.data() + record.begin;
  const char separator = session_->description.separator;
  // One scan of the line cuts all its fields.
  size_t begin = 0;
  for (size_t i = 0; i < record.length; ++i) {
    if (line[i] != separator) continue;
    fields_.emplace_back(line + begin, i - begin);
    begin = i + 1;
  }
  fields_.emplace_back(line + begin, record.length - begin);
  // The group's repetitions, read once for all the record's group fields.
  const RecordLayout& layout = *record.layout;
  if (layout.count_field >= 0) {
    const std::string_view* count = FieldAt(static_cast<unsigned>(layout.count_field));
    repetitions_ = count != nullptr ? fileutil::TextToInt(fileutil::TrimSpaces(*count)) : 0;
  }
}

int RecordWalker::Next() {
  if (current_ >= records_.size()) return 1;
  try {
    StandOn(current_ + 1);
  } catch (...) {
    // No memory for the next record's fields: the walk ends here.
    current_ = records_.size();
    fields_.clear();
    return 1;
  }
  return current_ < records_.size() ? 0 : 1;
}

const char* RecordWalker::RecordKind() {
  if (current_ >= records_.size()) return nullptr;
  return records_[current_].layout->kind.c_str();
}

const std::string_view* RecordWalker::FieldAt(unsigned long long position) const {
  return position < fields_.size() ? &fields_[static_cast<size_t>(position)] : nullptr;
}

long long RecordWalker::GroupPosition(const RecordLayout& layout, std::string_view name) const {
  if (layout.count_field < 0) return -1;
  // name = group field + repetition in plain decimal ("F0", "F12"; not "F01").
  size_t digits = 0;
  while (digits < name.size() && IsDigit(name[name.size() - 1 - digits])) ++digits;
  constexpr size_t kMaxRepetitionDigits = 10;
  if (digits == 0 || digits > kMaxRepetitionDigits || digits == name.size()) return -1;
  const std::string_view number = name.substr(name.size() - digits);
  if (number.size() > 1 && number[0] == '0') return -1;
  unsigned long long repetition = 0;
  for (char c : number) repetition = repetition * 10 + static_cast<unsigned>(c - '0');
  const int field = layout.GroupFieldIndex(name.substr(0, name.size() - digits));
  if (field < 0) return -1;

  if (repetitions_ <= 0 || repetition >= static_cast<unsigned long long>(repetitions_)) return -1;
  // At most 2^31 x 64 + 512: far inside 64 bits.
  const unsigned long long position =
      layout.fields.size() + repetition * layout.group_fields.size() + static_cast<unsigned>(field);
  return FieldAt(position) != nullptr ? static_cast<long long>(position) : -1;
}

const char* RecordWalker::FieldValue(const char* name, char* value) {
  if (value != nullptr) value[0] = '\0';
  if (name == nullptr || value == nullptr || current_ >= records_.size()) return nullptr;
  const RecordLayout& layout = *records_[current_].layout;
  // Names are a few bytes: a plain loop beats a library call here.
  size_t name_length = 0;
  while (name[name_length] != '\0') ++name_length;
  const std::string_view wanted(name, name_length);
  const bool maybe_field =
      layout.digit_ended_fields || name_length == 0 || !IsDigit(name[name_length - 1]);
  const int index = maybe_field ? layout.FieldIndex(wanted) : -1;
  long long position = index;
  if (index < 0) position = GroupPosition(layout, wanted);
  const std::string_view* field =
      position >= 0 ? FieldAt(static_cast<unsigned long long>(position)) : nullptr;
  if (field == nullptr) return nullptr;
  fileutil::CopyText(value, sdk::kAnalyzeValueSize, field->substr(0, ValueLength(*field)));
  return value;
}

}  // namespace analyzer
