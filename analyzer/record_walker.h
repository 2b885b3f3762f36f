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

// What InitAnalyze keeps behind a handle; walkers share it.
struct Session {
  std::string data_pattern;  // with its date patterns
  Description description;
};

// The path with its date patterns replaced by date: YYYYMMDD, yyyymmdd,
// YYMMDD, yymmdd, MMDD, mmdd, then .MDD (day only), then every .M gets the
// month character '1'..'9', 'A'..'C'. Same length as the pattern.
std::string ResolveDatePatterns(std::string_view pattern, const platform::LocalTime& date);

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
    size_t begin;  // offset of the line in data_
    size_t length;
    const RecordLayout* layout;
  };
  void IndexRecords();
  void StandOn(size_t index);
  // The field at 0-based position, or null past the line's last field.
  const std::string_view* FieldAt(unsigned long long position) const;
  // The position of a group field "F" + k in the current record, or -1.
  long long GroupPosition(const RecordLayout& layout, std::string_view name) const;

  std::shared_ptr<const Session> session_;
  std::string data_path_;
  std::string data_;
  std::vector<Record> records_;
  size_t current_ = 0;
  std::vector<std::string_view> fields_;  // of the current record
  long long repetitions_ = 0;             // its group's count field, 0 without a group
};

}  // namespace analyzer
