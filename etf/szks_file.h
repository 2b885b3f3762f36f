// The Shenzhen cross-market ETF file held in memory: the key table of its
// file and fund keys, and the record lines of all its funds in file order.
//
// LoadSZKSETFFile reads the file and finds its lines in one scan of its
// bytes. Every pass reads the file again; a file read whole
// whose bytes are, byte for byte, those the tables were last filled from
// keeps the tables and the values split from them (filling them again would
// give the same tables), and its load gives the same result and log line.
// Lines are taken as a 1024-byte buffer takes them (at most kMaxLineBytes
// bytes, a longer line gives several) and cut at their first carriage
// return, line feed or NUL; record lines and values stay views into the
// bytes.
// Nothing counts before the first line containing "[FILEBEGIN]"; a line
// containing "[FILEEND]" ends the reading. "[FUNDBEGIN]" starts fund k+1,
// "[FUNDBEGIN]" and "[FUNDEND]" end record mode, "[RECORDBEGIN]" starts it
// and is stored as a record line itself; in record mode every non-empty line
// is a record line ("[RECORDEND]" included), outside it a key=value line.
// A record line is kept as its stretch of the bytes and its fund; its
// fields are split when its values are first taken, while its bytes are at
// hand for the reader that packs them.
// Keys of fund k are stored as key + "_" + k; a later key replaces an earlier
// one. The file's own log lines (open and read failures, level 8) are
// written here. Single-threaded: one object per CReadETF, on the host's
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace etf {

// Lines are taken into a buffer of 1024 bytes with its terminator.
constexpr size_t kSZKSLineBuffer = 1024;
constexpr size_t kMaxLineBytes = kSZKSLineBuffer - 1;
// Stored keys (with their fund suffix) and values were 128-byte texts: a
// longer key or value is not stored at all.
constexpr size_t kMaxSZKSText = 127;
// A record line: a sequence field, then the eight values of a component.
constexpr int kSZKSRecordFields = 9;
constexpr int kSZKSRecordValues = kSZKSRecordFields - 1;
// Each value is cut to 31 bytes, as the row's 32-byte fields took them.
constexpr size_t kSZKSValueCut = 31;

class SZKSFile {
 public:
  // Clears both tables and reads path into them. 0 read up to "[FILEEND]"
  // or to the end of a file whose last line has no line feed; -1 empty or
  // null path; -2 the file cannot be opened (logged); -3 a read returned
  // nothing before "[FILEEND]" (logged). What was read stays in every case.
  // stamp, when given, gets the file's stamp as it was opened (exists false
  // when it was not).
  int LoadSZKSETFFile(const char* path, platform::FileStamp* stamp = nullptr);
  // Empties the tables and the bytes.
  void Clear();

  // The value stored under key (fund < 0: a file-level key) or under
  // key + "_" + fund; the empty text when there is none.
  std::string_view GetSZKSValue(std::string_view key, int fund) const;

  // The number of "[FUNDBEGIN]" lines read: the funds the file holds.
  int FundBlocks() const { return fund_blocks_; }
  // The fund the file ends inside, as a file still being copied does: its
  // "[FUNDEND]" was not read and no "[FILEEND]" came after it; 0 when the
  // file does not end inside a fund.
  int FundCutAtEnd() const {
    return !ended_ && fund_blocks_ > 0 && !fund_ended_ ? fund_blocks_ : 0;
  }
  size_t RecordLineCount() const { return SZKSRecordLines.size(); }
  std::string_view RecordLine(size_t i) const {
    return std::string_view(record_bytes_.data() + SZKSRecordLines[i].offset,
                            SZKSRecordLines[i].length);
  }
  // The fund whose block the record line was read in (0: before the first
  // "[FUNDBEGIN]"); record lines of fund k never pair with another fund.
  int RecordFund(size_t i) const { return SZKSRecordLines[i].fund; }
  // The eight values of record line i as zero-terminated texts, in the
  // columns' order: fields 2 to 9 (split as fileutil::SplitFields splits
  // them), each cut to kSZKSValueCut bytes at its last whole character;
  // fields 6 and 7 "0" when empty; field 8, when empty, field 7 as read;
  // field 9 without its leading and trailing spaces. The first call for a
  // line after its bytes were read splits it; later calls, in this pass or
  // in a later one over the same bytes, take where its values stand from
  // that split. Values that are whole fields are given in a copy of the
  // line, terminated where they end; the others are copies kept with the
  // split. The file's bytes are never written. The values stay valid until
  // the next call or load.
  void RecordValues(size_t i, const char* (&values)[kSZKSRecordValues]);
  size_t KeyCount() const { return keys_.size(); }
  // The path last given to LoadSZKSETFFile.
  const std::string& path() const { return path_; }

 private:
  // Clears the tables and the split values, not the file's bytes.
  void ClearTables();
  // Fills the tables from record_bytes_, as LoadSZKSETFFile says; read and
  // error are the read's.
  int FillTables(const char* path, int read, int error);
  // may_mark: the line holds a '['.
  void TakeLine(std::string_view line, bool may_mark);
  void TakeKeyLine(std::string_view line);

  // Files are read up to platform::kMaxReadBytes (32-bit offsets), lines
  // hold at most kMaxLineBytes.
  static constexpr uint32_t kNotSplit = UINT32_MAX;
  // The longest record line split in one look (the scan's block).
  static constexpr size_t kShortRecordLine = 64;
  static constexpr uint32_t kInLine = UINT32_MAX - 1;
  struct Span {
    uint32_t offset;
    int fund;
    // kNotSplit before the line's first RecordValues; kInLine when its
    // values are its fields 2 to 9 as they stand (a line of at most 64
    // bytes): field k + 1 ends at field_end[k]. Otherwise where its values
    // start in value_bytes_:
    // value 0 there, value c at field_end[c - 1] after it (a value holds at
    // most kSZKSValueCut bytes and its NUL, so the eight fit in 256 bytes).
    uint32_t values;
    uint16_t length;
    uint8_t field_end[kSZKSRecordFields];
  };
  // The fields of a record line: field k is length[k] bytes at start[k]
  // from the line's start.
  struct FieldStretches {
    uint16_t start[kSZKSRecordFields];
    uint16_t length[kSZKSRecordFields];
  };
  // The fields of the size bytes at line (a record line), as RecordValues
  // says.
  static void SplitRecord(const char* line, size_t size, FieldStretches* fields);
  // The separators that end fields in a line of at most 64 bytes (readable
  // bytes at line may be read): bit i for byte i.
  static uint64_t ShortLineSeparators(const char* line, size_t size, size_t readable);
  // Splits the line of span and copies its values to the end of
  // value_bytes_, as RecordValues says.
  void SplitValues(Span& span);
  // SplitValues for a line whose eight values are its whole fields 2 to 9,
  // as most lines are; false, with nothing written, for any other line.
  bool TakeWholeValues(const char* line, size_t size, uint64_t separators, Span& span);
  // A stored key: its text in key_bytes_, its value a stretch of
  // record_bytes_.
  struct Key {
    size_t key_offset;
    size_t key_length;
    size_t value_offset;
    size_t value_length;
  };
  // The slot of stored in key_slots_: the one holding it, or the empty one
  // where it would go.
  size_t FindSlot(std::string_view stored, uint32_t hash) const;
  std::string_view KeyText(const Key& key) const {
    return std::string_view(key_bytes_.data() + key.key_offset, key.key_length);
  }
  void GrowKeySlots();
  // The key table: keys_ in the order first read, found through key_slots_
  // (indexes into keys_, -1 empty, at most half full, a power of two long).
  // All three keep their capacity from one pass to the next, so a pass of
  // the same file allocates nothing for its keys.
  std::vector<Key> keys_;
  std::vector<int32_t> key_slots_;
  std::string key_bytes_;
  // The record lines, as spans of record_bytes_: the file's bytes the tables
  // were filled from. Each load reads the file over them, comparing what it
  // reads in chunk_ until a byte differs (the capacity of both is kept from
  // one pass to the next).
  std::vector<Span> SZKSRecordLines;
  std::string record_bytes_;
  std::string chunk_;
  // The values of the record lines split so far that are not their fields
  // as they stand, each with its NUL, in the first values_used_ bytes (the
  // room after them is kept, never shrunk).
  std::string value_bytes_;
  size_t values_used_ = 0;
  // The line whose values are its whole fields, copied and terminated
  // where they end by the last RecordValues.
  alignas(16) char line_copy_[kShortRecordLine + 1];
  // The tables were filled from a whole read of record_bytes_, and what
  // that load returned.
  bool filled_whole_ = false;
  int filled_result_ = 0;
  std::string path_;
  int fund_blocks_ = 0;
  bool begun_ = false;        // "[FILEBEGIN]" seen
  bool record_mode_ = false;  // inside a fund's record lines
  bool ended_ = false;        // "[FILEEND]" seen
  bool fund_ended_ = false;   // the last fund's "[FUNDEND]" seen
};

}  // namespace etf
