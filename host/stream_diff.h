// What differs between two recorded message streams (scanhost's JSON lines).
//
// Messages are matched by what identifies them, never by position: the day
// (the "day" marker line before them, 0 without markers), the function,
// the layout (stream_line.h: C1 and C2 of 112229, ETF and PCF of 112206)
// and the key texts; a key that occurs several times is matched in order of
// occurrence. Two matched lines with the same bytes are equal. Others are
// parsed and compared column by column (set, type, width, scale), by row
// count, and value by value; rows are matched by the key columns of the
// message and inner record sets by their own key column (InnerKeyColumnOf),
// in order of occurrence too, so that one inserted row shows as one row.
// Streams whose messages all match and are equal, in another order, are
// "order only".
//
// Stream A is held whole; stream B is read line by line and compared as it
// comes, so memory is one stream and the longest line of the other. Every
// line is checked as far as its identity; a line is checked whole when it
// has no partner or differs from it (a line byte-equal to its partner is
// equal whatever it holds). Used
// on one thread; throws nothing but std::bad_alloc.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/message_json.h"
#include "host/stream_line.h"

namespace host {

enum class DiffOutcome { kEqual, kOrderOnly, kDiffer, kBadInput };
const char* DiffOutcomeName(DiffOutcome outcome);

// One difference. Texts are shown as the JSON lines show them.
struct Difference {
  int64_t day = 0;  // 0: the streams have no day markers
  std::optional<int64_t> function;
  Layout layout = Layout::kPlain;
  std::vector<std::string> key;  // the raw JSON texts of the message's key columns
  // What differs: "only in A", "only in B", "column only in A", "column
  // only in B", "column order", "type", "width", "scale", "rows", "row only
  // in A", "row only in B", "data", "value".
  std::string kind;
  std::string where;  // the column or row path, "" for the message itself
  std::string a, b;   // the two sides, where the kind has them

  // One line, without its line end.
  std::string ToText() const;
  Json ToJson() const;
};

// The counts of one day, function and layout.
struct DiffGroup {
  int64_t matched = 0;
  int64_t equal = 0;
  int64_t differing = 0;
  int64_t only_a = 0;
  int64_t only_b = 0;
};
using DiffGroupKey = std::tuple<int64_t, std::optional<int64_t>, Layout>;

struct DiffReport {
  DiffOutcome outcome = DiffOutcome::kEqual;
  std::map<DiffGroupKey, DiffGroup> groups;
  int64_t differences = 0;
  bool days = false;  // a stream had day markers
  std::string error;  // kBadInput: "NAME:LINE: reason"
};

// Hands B's lines one at a time; false at the end (or on a read failure,
// which *error then names).
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual bool Next(std::string_view* line, std::string* error) = 0;
};

// Lines of bytes held in memory.
class MemoryLines : public LineSource {
 public:
  explicit MemoryLines(std::string_view bytes) : rest_(bytes) {}
  bool Next(std::string_view* line, std::string* error) override;

 private:
  std::string_view rest_;
};

// Lines of an open stream, read in blocks; the stream is borrowed.
class StreamLines : public LineSource {
 public:
  explicit StreamLines(std::FILE* file) : file_(file) {}
  bool Next(std::string_view* line, std::string* error) override;

 private:
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;  // read over, never cleared
  size_t capacity_ = 0;
  size_t size_ = 0;   // bytes read into buffer_
  size_t start_ = 0;  // of the next line in buffer_
  bool at_end_ = false;
};

struct DiffInput {
  std::string name;  // for messages
  std::string_view bytes;
};

class StreamDiff {
 public:
  using Sink = std::function<void(const Difference&)>;

  // Every difference goes to sink as it is found. With
  // stop_on_undecoded, a message that did not decode is bad input.
  StreamDiff(Sink sink, bool stop_on_undecoded = false)
      : sink_(std::move(sink)), stop_on_undecoded_(stop_on_undecoded) {}

  // a is read from memory (it must stay valid until Run returns); b from
  // its source, named b_name.
  DiffReport Run(const DiffInput& a, LineSource* b, const std::string& b_name);

 private:
  struct HeldLine {
    std::string_view bytes;
    DiffGroupKey group;
    std::string key;                   // StreamLine::key
    uint32_t number = 0;               // of the line in A
    uint32_t next_same = 0xFFFFFFFFu;  // the next line of A with this identity
    bool matched = false;
  };
  class IdentityTable;

  void Report(Difference difference);
  bool Bad(const std::string& name, size_t number, const std::string& reason);
  // Reads the line's facts into facts_; false (and the report says why)
  // when it is bad input.
  bool Check(const std::string& name, size_t number, std::string_view line, bool whole);
  // The line read whole, facts_ kept.
  bool CheckWhole(const std::string& name, size_t number, std::string_view line);
  // False when one of the two lines, read whole, is bad input.
  bool CompareMatched(const HeldLine& a, std::string_view b_line, const DiffGroupKey& group,
                      DiffGroup* counts);

  Sink sink_;
  bool stop_on_undecoded_;
  DiffReport report_;
  std::string a_name_, b_name_;
  size_t b_number_ = 0;  // the line of B being read
  StreamLineScanner scanner_;
  StreamLine facts_;
};

// "scanhost diff A.jsonl B.jsonl [--json FILE]": the summary on out, bad
// input on stderr. Returns 0 equal, 1 different (order only included), 2
// bad input or arguments, 6 an output that cannot be written.
int RunDiffCommand(int argc, const char* const* argv);

// The two files compared and reported as the command does (the summary on
// out, the full list in json_path when not empty), each named by its label
// in the summary and the messages. Returns the exit code.
int DiffFiles(const std::string& a_path, const std::string& b_path, const std::string& a_label,
              const std::string& b_label, const std::string& json_path, bool stop_on_undecoded,
              std::FILE* out);

}  // namespace host
