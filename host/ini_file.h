// The host's configuration file: a small INI format read into memory once.
//
// Grammar, line by line (LF or CR LF; a UTF-8 byte order mark at the very
// start is skipped):
//   blank line                 ignored
//   ; text   or   # text       comment (only as the first non-blank byte:
//                              ';' and '#' inside a value are kept)
//   [name]                     starts section `name` (blanks around it
//                              trimmed; text after the closing ']' ignored)
//   key = value                an entry of the current section; key and
//                              value are trimmed of spaces and tabs, and one
//                              pair of double quotes around the value is
//                              removed (to keep blanks inside it)
// Anything else (no '=', an empty key, an entry before the first section,
// an unclosed '[') is skipped with a warning that names the line.
//
// Section names and keys match without regard to ASCII letter case, as the
// Win32 profile functions do; the bytes of double-byte GBK characters are
// compared exactly (a trail byte that happens to be a letter is not folded).
// Sections and keys are indexed by their folded names, so loading is linear
// in the size of the file and a lookup costs one hash of its two names.
// A section that appears twice is one section; a key that appears twice in a
// section keeps its first value (warning). The text is taken as GBK: the
// scan for ']' steps over double-byte characters, whose trail byte can be
// 0x5D. Values are stored for the life of the IniFile; pointers returned by
// Find stay valid until it is destroyed or reassigned.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

struct IniWarning {
  int line = 0;  // 1-based
  std::string reason;
};

struct IniEntry {
  std::string key;
  std::string value;
};

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;  // in file order, keys unique
};

class IniFile {
 public:
  // Parses the whole text; never fails, problems go to warnings().
  static IniFile Parse(std::string_view text);

  // The value of key in section, or null when either is absent.
  const std::string* Find(std::string_view section, std::string_view key) const;

  const std::vector<IniSection>& sections() const { return sections_; }
  const std::vector<IniWarning>& warnings() const { return warnings_; }

 private:
  using NameIndex = std::unordered_map<std::string, size_t>;

  // Index of the section named `name`, or SIZE_MAX.
  size_t FindSection(std::string_view name) const;

  std::vector<IniSection> sections_;
  std::vector<IniWarning> warnings_;
  NameIndex section_index_;             // folded section name -> index in sections_
  std::vector<NameIndex> key_indexes_;  // per section: folded key -> index in entries
};

// Whether two GBK names are equal ignoring ASCII letter case outside
// double-byte characters.
bool SameName(std::string_view a, std::string_view b);

// The name with ASCII letters outside double-byte characters lowered:
// SameName(a, b) exactly when FoldName(a) == FoldName(b).
std::string FoldName(std::string_view name);

// The C atoi reading used for ReadConfigInt: leading blanks, an optional
// sign, then decimal digits up to the first other byte; no digits gives 0.
// Values beyond the int range saturate at INT_MIN / INT_MAX.
int ParseConfigInt(std::string_view text);

}  // namespace host
