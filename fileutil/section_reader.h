// Keyed lookups in an ETF definition file, either kind.
//
// A section file (loaded 0) is read through the platform's private-profile
// lookups in the named section; a relative path is first made absolute
// against the working directory, so that both builds read the same file (a
// bare name would otherwise mean the Windows folder to kernel32). A v21 file
// (loaded 1) has had its lines loaded into a LineList; the section and
// default are then unused and the first header line (LineList::header_size)
// whose text before its first '=' equals the key exactly (case-sensitive,
// '=' not the first character) gives the text after the '=', untrimmed.
#pragma once

#include <cstdint>
#include <string>

#include "fileutil/line_list.h"
#include "platform/platform.h"

namespace fileutil {

// Result buffer: its first size bytes are zeroed, then at most size bytes of
// the value are copied (callers pass one less than their buffer). Returns the
// number of bytes placed in the buffer; -1 when an argument is null (logged
// at level 4) or, for a v21 header, when no line matches or the header is
// empty.
int GetPrivateProfileStringEx(const char* section, const char* key, const char* default_text,
                              char* buffer, int32_t size, const char* file, int loaded,
                              const LineList& header_lines);

// The integer form: the platform's integer lookup for a section file (its
// rule, TextToInt); for a v21 header the value read by the leading-digits
// rule of file contents (LeadingDigitsToInt: decimal only, held at the ends
// of the 32-bit range), an empty value 0. The default when nothing matches
// (or an argument is null, logged at level 4).
int GetPrivateProfileIntEx(const char* section, const char* key, int default_value,
                           const char* file, int loaded, const LineList& header_lines);

// The same two lookups for a series of keys of one file: the file is
// checked once, when the lookup is opened, and the lookups then allocate
// nothing. Results as above; a null argument given to Open makes every
// lookup fail as above.
class HeaderLookup {
 public:
  // header_lines must outlive the lookups.
  void Open(const char* file, int loaded, const LineList* header_lines);
  int Text(const char* section, const char* key, const char* default_text, char* buffer,
           int32_t size) const;
  int Integer(const char* section, const char* key, int default_value) const;

 private:
  bool has_file_ = false;
  int loaded_ = 0;
  const LineList* header_lines_ = nullptr;
  std::string full_path_;  // its capacity is kept from one file to the next
  platform::ProfileFile profile_;
};

}  // namespace fileutil
