// What the C1 and C2 handlers share: the line table of a fixed-layout fund
// file, the fixed-position fields of its records, and the sending of one
// record set as function 112229.
//
// A fund file is read as the handlers' line-by-line text read takes it:
// the file ends at its first Ctrl-Z byte (0x1A), as a Windows text stream
// ends there; lines end at a line feed, a carriage return right before it is dropped
// (as a Windows text-mode read drops it, so both builds see the same line),
// a line is cut at its first NUL byte, and a last line without a line feed
// counts when it is not empty. A line of more than kMaxFundLineLength bytes
// ends the reading: its first kMaxFundLineLength bytes are stored and the
// lines after it are not read; the handler logs the loss at level 8 with
// the file's name and the line's number, once per file state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil/dated_name.h"
#include "fileutil/file_watch.h"
#include "fundparam/record_texts.h"
#include "plugin/services/sdk_object.h"
#include "sdk/business_messages.h"
#include "sdk/msgkit_api.h"
#include "text/text_copy.h"

namespace fundparam {

// Paths: 1023 bytes and a terminator, as the entries hold them.
constexpr size_t kPathSize = 1024;
// The function number of every C1 and C2 message.
// The handlers read lines into a 4096-byte buffer with its terminator.
constexpr size_t kMaxFundLineLength = 4095;

// The lines of one fund file, numbered from 1. A load that reads the file
// replaces every line held before; one that cannot open or read it (what
// is not a regular file is not opened) keeps them.
class FundLines {
 public:
  enum class LoadResult { kLoaded, kNotOpened };

  LoadResult Load(const char* path);
  void Clear();

  // The number of the line cut at kMaxFundLineLength by the last load; 0
  // when none was.
  int64_t cut_line() const { return cut_line_; }

  // The number of lines held; the last line's number.
  int64_t count() const { return static_cast<int64_t>(spans_.size()); }
  // The line of number index + 1; index must be below count().
  std::string_view At(size_t index) const {
    const Span& s = spans_[index];
    return std::string_view(bytes_.data() + s.offset, s.length);
  }
  // Line number (from 1); nothing when the table does not hold it.
  std::optional<std::string_view> Line(int64_t number) const {
    if (number < 1 || number > count()) return std::nullopt;
    const Span& s = spans_[static_cast<size_t>(number - 1)];
    return std::string_view(bytes_.data() + s.offset, s.length);
  }

 private:
  struct Span {
    size_t offset;
    size_t length;
  };
  std::string bytes_;  // the file's bytes; the lines are views into them
  std::vector<Span> spans_;
  int64_t cut_line_ = 0;
};

// Where a layout's record count stands and how long its records are at
// least: the end of the last field a record is read from.
struct FundLayout {
  int64_t count_line;
  size_t record_length;
};

// What a fund file read into lines lacks to be complete, as a GBK text for
// the log line; empty when complete. A file lacks its count line, a record
// line the count names (the first one missing is named), or the end of a
// record's last field (the first short record is named).
std::string MissingRecords(const FundLines& lines, int64_t count_line, size_t record_length);

// The record count of a fund file: the leading decimal number of its count
// line (blanks and one sign allowed before it); 0 when the line is missing
// or holds no number.
int32_t RecordCount(const FundLines& lines, int64_t count_line);

// Asks the processor to bring line's bytes into its cache (a hint: nothing
// is read or changed).
inline void PrefetchLine(std::string_view line) {
  constexpr size_t kCacheLine = 64;  // the cache line of the x86 processors the module runs on
  for (size_t at = 0; at < line.size(); at += kCacheLine) __builtin_prefetch(line.data() + at);
}

// How many records ahead ForEachRecord fetches: two records' packing
// covers a read from memory with room to spare.
constexpr int64_t kPrefetchAhead = 2;

// Calls visit(line) for the record lines count_line + 1 to count_line + N
// that the table holds, in order, where N is RecordCount. Only lines that
// exist are walked, so a count far beyond the file costs nothing. visit
// returns false to stop the walk.
//
// A pass walks a file far larger than the processor's caches, and a
// record's fields are read between the packer's calls: the line
// kPrefetchAhead records on is fetched into the cache while the current one
// is packed, so that its fields' first reads do not wait for memory.
template <typename Visit>
void ForEachRecord(const FundLines& lines, int64_t count_line, Visit&& visit) {
  const int64_t n = RecordCount(lines, count_line);
  const int64_t last = count_line + n < lines.count() ? count_line + n : lines.count();
  if (last <= count_line) return;
  // Walked by index (line number - 1) in the target's own word: the 32-bit
  // build would otherwise count and compare in pairs of registers.
  const size_t end = static_cast<size_t>(last);
  const size_t ahead = static_cast<size_t>(kPrefetchAhead);
  for (size_t index = static_cast<size_t>(count_line); index < end; ++index) {
    if (index + ahead < end) PrefetchLine(lines.At(index + ahead));
    if (!visit(lines.At(index))) return;
  }
}

// One field's value as the packer takes it: a terminated text held without
// an allocation; a longer text is cut at kCapacity bytes.
class FieldValue {
 public:
  // The widest field is the 40-byte name; a decimal adds its point.
  static constexpr size_t kCapacity = 63;
  FieldValue() { text_[0] = '\0'; }
  explicit FieldValue(std::string_view text) { size_ = fileutil::CopyText(text_, text); }
  void Append(std::string_view text) {
    size_ += fileutil::CopyText(text_ + size_, sizeof(text_) - size_, text);
  }
  void Resize(size_t size) {
    if (size < size_) text_[size_ = size] = '\0';
  }
  const char* c_str() const { return text_; }
  std::string_view view() const { return std::string_view(text_, size_); }
  size_t size() const { return size_; }

 private:
  char text_[kCapacity + 1];
  size_t size_ = 0;
};

// Sends the record set finished in packer through message as function
// 112229 (PrepareMessage, the packed bytes as item 8, the encoded bytes to
// the host). False, with nothing sent, when the message gives no bytes.
bool SendFundRecord(sdk::IESBMessage& message, sdk::IPacker& packer);

// The pause after each message: interval_ms milliseconds through the
// platform's sleep when greater than 0.
void PauseAfterMessage(int interval_ms);

// The SDK objects one handler owns: created with a reference taken,
// released (the packed buffer freed first) when the handler goes.
struct FundObjects {
  plugin::PackerObject packer;
  plugin::MessageObject message;

  // 0; -1 the packer was not created; -2 the ESB message was not created.
  // Objects of an earlier call are released first. kind names the log texts.
  int Create(const char* kind);
  void Release();
};

// What a C1 and a C2 handler hold and do alike: the entry's path and pause,
// the prepared flag, the days, the SDK objects and the line table. kind
// ("C1", "C2") names the log texts.
class FundFileHandler {
 public:
  FundFileHandler(const FundFileHandler&) = delete;
  FundFileHandler& operator=(const FundFileHandler&) = delete;

  bool prepared() const { return m_iPrepared == 1; }
  // -1 when today differs from the day of the last good load, else 0.
  int DayChanged() { return fileutil::DayChanged(m_days); }

 protected:
  explicit FundFileHandler(const char* kind) : m_szKind(kind) {}
  ~FundFileHandler();

  void SetPathAndPause(const char* path, int interval_time);
  // The prepare step: 0, -1 no packer, -2 no ESB message (logged).
  int Prepare();

  enum class LoadWhen { kAlways, kChanged };
  // The load step: resolves today's name and reads the file beside the
  // table. A file that cannot be read is logged and the table and day are
  // kept. A file that lacks records (MissingRecords) is held while it
  // changes from pass to pass and taken as it is once it stays unchanged
  // (FileWatch, one level-4 line per file state); held, the table and day
  // are kept. A file taken replaces the whole table and records today as
  // the loaded day. kChanged reads only when the file's size or
  // modification time moved since the last file taken (one stat). A file
  // too large for memory leaves the table empty and the day unrecorded
  // (logged), so the next pass retries. 0; -1 the name cannot be resolved.
  int Load(const FundLayout& layout, LoadWhen when);
  // The completed pass's load: every read after a day change, else only
  // when the file changed since it was taken.
  int Refresh(const FundLayout& layout);
  // Walks the records after count_line: pack(line) packs one into the
  // packer; a result other than 0 ends the walk with -1 when
  // stop_on_pack_failure. Then the record set is sent and the pause taken.
  // 0; -1 as above or when the packer or the message is missing (logged).
  template <typename Pack>
  int Publish(int64_t count_line, bool stop_on_pack_failure, Pack&& pack);

  char m_szFilePath[kPathSize] = {};
  int m_iIntervalTime = 0;
  int m_iPrepared = 0;
  fileutil::DayTracker m_days;
  FundObjects m_objects;  // m_pPackC1 / m_pPackC2 and their ESB message
  FundLines m_lines;

 private:
  int LoadFile(const FundLayout& layout, LoadWhen when);

  FundLines m_spare;                  // the file being read, before it is taken
  fileutil::FileWatch m_watch;        // the states of today's file, pass by pass
  platform::FileStamp m_loadedStamp;  // the state of the file last taken
  std::string m_loadedName;           // its resolved name
  // Sends the packed record set and pauses; false (logged) when the packer
  // or the message is missing. A message without bytes is logged, not sent.
  bool SendAndPause();
  void LogOutOfMemory();

  const char* m_szKind;
};

template <typename Pack>
int FundFileHandler::Publish(int64_t count_line, bool stop_on_pack_failure, Pack&& pack) {
  int result = 0;
  try {
    ForEachRecord(m_lines, count_line, [&](std::string_view line) {
      if (pack(line) != 0 && stop_on_pack_failure) {
        result = -1;
        return false;
      }
      if (!SendAndPause()) {
        result = -1;
        return false;
      }
      return true;
    });
  } catch (const std::bad_alloc&) {
    LogOutOfMemory();
    return -1;
  }
  return result;
}

}  // namespace fundparam
