// The analyzer object: walks the records of one data file as its
// description names them (sdk/analyzer_api.h has the slot contract).
//
// Start resolves the data path's date patterns with today's local date,
// reads the whole file and lists its records; the walker then stands on the
// first one. Field values are looked up by name in the current record and
// copied, cut at a character boundary, into the caller's 100-byte area. A
// line longer than kMaxLineBytes, or of a kind the description does not
// list, is not a record. Nothing here throws out of an operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/description.h"
#include "platform/platform.h"
#include "sdk/analyzer_api.h"

namespace analyzer {

// A day's announcement file is well under a megabyte; the reader stops at
// 256 MiB so that a wrong path (a disk image, say) cannot take a 32-bit
// host's address space.
constexpr size_t kMaxDataBytes = size_t{256} << 20;
// No record of a described kind comes near 64 KiB; a longer line is damage.
constexpr size_t kMaxLineBytes = size_t{64} << 10;
// Paths are the caller's 1024-byte texts.
constexpr size_t kMaxPathBytes = 1023;
// Names a walker remembers in the order one record was asked for them: the
// announcement's records ask for 10 names and 4 per share class, so this
// covers 60 classes; a record asked for more looks the rest up every time.
constexpr size_t kMaxRememberedNames = 256;
// A remembered name's bytes: a field name (63) and a repetition's digits,
// in whole 16-byte blocks (text::SameTerminated compares a block at a time);
// 96 makes a remembered name 128 bytes, so that the count of them kept is
// a shift of their vector's bounds, not a division.
constexpr size_t kRememberedNameBytes = 96;
static_assert(kRememberedNameBytes % 16 == 0, "names are compared a block at a time");

// What InitAnalyze keeps behind a handle; walkers share it.
struct Session {
  std::string data_pattern;  // with its date patterns
  Description description;
};

// The path with its date patterns replaced by date as
// text::ApplyDatePatterns replaces them: YYYYMMDD, yyyymmdd,
// YYMMDD, yymmdd, MMDD, mmdd, then .MDD (day only), then every .M gets the
// month character '1'..'9', 'A'..'C'. Same length as the pattern.
std::string ResolveDatePatterns(std::string_view pattern, const platform::LocalTime& date);
// The same into *path, reusing its capacity.
void ResolveDatePatterns(std::string_view pattern, const platform::LocalTime& date,
                         std::string* path);

// The bytes a value area keeps of text: at most kAnalyzeValueSize - 1,
// never ending inside a GBK character.
size_t ValueLength(std::string_view text);

class RecordWalker final : public sdk::IAnalyzeObject {
 public:
  explicit RecordWalker(std::shared_ptr<const Session> session);
  ~RecordWalker() = default;
  RecordWalker(const RecordWalker&) = delete;
  RecordWalker& operator=(const RecordWalker&) = delete;

  const char* VM_WINAPI FieldValue(const char* name, char* value) override;
  int VM_WINAPI Start() override;
  int VM_WINAPI Reserved2() override { return -1; }
  int VM_WINAPI IsEnd() override { return current_ >= records_.size() ? 1 : 0; }
  int VM_WINAPI Next() override;
  const char* VM_WINAPI RecordKind() override;

  // Lists the records of bytes as Start does for a file (tests, fuzzing).
  void ReadBytes(std::string bytes);
  // The file the last Start read (or tried to).
  const std::string& data_path() const { return data_path_; }
  size_t record_count() const { return records_.size(); }

 private:
  struct Record {
    const RecordLayout* layout;
    uint32_t begin;  // offset of the line in data_ (kMaxDataBytes fits)
    uint32_t length;
  };
  static_assert(kMaxDataBytes <= UINT32_MAX, "line offsets are 32-bit");
  // What a name stands for in a layout, whatever the record: the position
  // of a record field, or of repetition `repetition` of a group field (then
  // present only while the record's count is larger), or nothing (-1).
  struct Resolved {
    long long position = -1;
    long long repetition = -1;  // -1: a record field
  };
  // A name asked for while standing on a record of layout, with what it
  // stands for: callers ask for the same names in the same order on every
  // record, so the name asked for at the same turn of the last record is
  // compared first, and the lookup by name is done only when it differs.
  struct RememberedName {
    const RecordLayout* layout;
    Resolved resolved;
    alignas(16) char name[kRememberedNameBytes];  // terminated, zeros after it
  };
  void IndexRecords();
  // Lists the line of length bytes (its line feed not counted) at begin
  // when it is a record.
  void IndexLine(size_t begin, size_t length);
  // The layout of the line's kind, or null when it has none described.
  const RecordLayout* LayoutOf(std::string_view line);
  void StandOn(size_t index);
  // The field at 0-based position, or null past the line's last field.
  const std::string_view* FieldAt(unsigned long long position) const;
  // What name stands for in layout, looked up by name.
  static Resolved Resolve(const RecordLayout& layout, std::string_view name);
  // What name (terminated), asked for at turn on a record of layout, stands
  // for, looked up by name and remembered for that turn.
  Resolved ResolveAndRemember(const RecordLayout& layout, const char* name, size_t turn);
  // FieldValue for a value area: the value copied into it, or null (value
  // then unwritten).
  const char* FindValue(const char* name, char* value);

  std::shared_ptr<const Session> session_;
  std::string data_path_;
  std::string data_;
  std::vector<Record> records_;
  // The layout the last line indexed had: lines of one kind come together,
  // so a line's kind is compared with it before the description is asked.
  const RecordLayout* last_layout_ = nullptr;
  size_t current_ = 0;
  const RecordLayout* layout_ = nullptr;  // the current record's, null when there is none
  std::vector<std::string_view> fields_;  // the current record's first field_count_
  size_t field_count_ = 0;
  long long repetitions_ = 0;          // its group's count field, 0 without a group
  std::vector<RememberedName> asked_;  // in the order of asking, at most kMaxRememberedNames
  size_t turn_ = 0;                    // names asked for on the current record
};

}  // namespace analyzer
