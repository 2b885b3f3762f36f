// The lines of one text file as the ETF reader sees them.
//
// A line is at most kMaxLineLength bytes: a longer physical line becomes
// several lines of that length and a remainder. The line feed ending a
// physical line is not kept, and a line is cut at its last carriage return
// (and at a NUL byte). A file that ends with a line feed, and an empty
// file, end with one empty line. A UTF-8 byte order mark at the start of the
// file is skipped. The file's bytes are read at once (one open, fstat and
// read) and the lines are views
// into them, valid until the next load or Clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace fileutil {

// A line holds at most this many bytes: the readers took lines into a
// 1024-byte buffer with its terminator.
constexpr size_t kMaxLineLength = 1023;

class LineList {
 public:
  enum class Stop { kAtEnd, kBeforeTagLine };

  // Loads path. With kBeforeTagLine the list ends before the first line that
  // contains "TAGTAG". 0 loaded; -1 null path; -2 empty path; -3 the file
  // cannot be opened or is not a regular file (a FIFO or a folder is refused
  // without waiting on it; logged, with the error number and its text; the
  // list keeps what it held).
  int Load(const char* path, Stop stop);
  // Whether a path where no regular file is found is logged.
  enum class Missing { kLogged, kQuiet };
  // As Load; *stamp is the stamp of the file as it was opened, before its
  // bytes were read (exists false when it was not opened). With kQuiet a
  // path where no regular file is found gives -3 without a log line.
  int Load(const char* path, Stop stop, platform::FileStamp* stamp, Missing missing);

  void Clear();
  bool empty() const { return spans_.empty(); }
  // The lines before the first one that contains "TAGTAG" (all of them when
  // none does): the header that keyed lookups consult. With kBeforeTagLine
  // that is the whole list.
  size_t header_size() const { return header_size_; }
  size_t size() const { return spans_.size(); }
  std::string_view operator[](size_t i) const {
    return std::string_view(bytes_.data() + spans_[i].offset, spans_[i].length);
  }

 private:
  struct Span {
    uint32_t offset;
    uint32_t length;
  };
  std::string bytes_;        // the whole file; its capacity is kept across loads
  std::string spare_;        // the previous load's bytes, reused by the next read
  std::vector<Span> spans_;  // likewise
  size_t header_size_ = 0;
};

}  // namespace fileutil
