// The description file: which lines of a data file are records, of what
// kind, and the names of their fields (docs/analyzer.md).
//
// A record is one line of separated fields. Field kindfield of every line
// names its kind; a line whose kind the description does not list is not a
// record. A record's fields are named in order; a record may end with one
// repeating group: its fields repeat as many times as a named field before
// it says, and the repetition k of group field F is read as F + k ("F0",
// "F1", ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace analyzer {

// A description is a small hand-written file; anything larger is not one.
constexpr size_t kMaxDescriptionBytes = 1 << 20;
// Element nesting and attributes per element of a description. The layout
// has four levels (description, record, group, field) and at most two
// attributes an element; the parser recurses once per level and checks
// each attribute against all before it, so deeper or wider files (a few
// ten thousand levels or attributes fit in 1 MiB) are refused unparsed.
constexpr int kMaxDescriptionDepth = 32;
constexpr int kMaxElementAttributes = 16;
// Record kinds one description may list; real files have a handful.
constexpr size_t kMaxRecordKinds = 256;
// Named fields of one record, and of one repeating group; a line of more
// fields keeps its extra fields unnamed.
constexpr size_t kMaxRecordFields = 512;
constexpr size_t kMaxGroupFields = 64;
// Names and kinds are short ASCII words.
constexpr size_t kMaxNameBytes = 63;
constexpr size_t kMaxKindBytes = 15;
// kindfield: the field that tells the kind is one of the first ones.
constexpr int kMaxKindField = 64;

// Positions of a list of names, found by hash: built once when a
// description is read, asked for every field of every record.
class NameIndex {
 public:
  // Indexes names (distinct); a later Build replaces the index.
  void Build(const std::vector<std::string>& names);
  // Index of name in the names it was built from, or -1. An index never
  // built answers by comparing every name.
  int Find(const std::vector<std::string>& names, std::string_view name) const;

 private:
  std::vector<int32_t> slots_;  // index into names, -1 empty; a power of two long
};

struct RecordLayout {
  std::string kind;
  std::vector<std::string> fields;        // fields 1.. of the line, in order
  int count_field = -1;                   // index into fields; -1 without a group
  std::vector<std::string> group_fields;  // one repetition, after fields
  NameIndex field_index;                  // of fields
  NameIndex group_index;                  // of group_fields
  // Whether a name of fields ends in a digit: when none does, a name that
  // ends in one can only be a group field's.
  bool digit_ended_fields = true;

  // Index of name in fields, or -1.
  int FieldIndex(std::string_view name) const;
  // Index of name in group_fields, or -1.
  int GroupFieldIndex(std::string_view name) const;
};

struct Description {
  char separator = '|';
  int kind_field = 1;  // 1-based position of the field that tells the kind
  std::vector<RecordLayout> records;

  // The layout of kind, or null when the description does not list it.
  const RecordLayout* Find(std::string_view kind) const;
};

// Parses the XML text of a description. 0 and *out filled, or -1 with the
// reason in *error when the text is not a valid description.
int ParseDescription(std::string_view xml, Description* out, std::string* error);

// Reads and parses the description file at path: 0; -1 invalid (see
// error); -2 the file cannot be read or is larger than kMaxDescriptionBytes.
int LoadDescription(const char* path, Description* out, std::string* error);

}  // namespace analyzer
