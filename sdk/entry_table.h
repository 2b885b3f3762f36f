// The fixed part of the module's list and the owner of every type code.
//
// The first kBuiltInEntries entries of the list have a fixed name, code and
// type code (BuiltInEntryAt); only their paths are configured. OwnerOf maps
// a type code to the handler that processes the entry, through one table in
// entry_table.cc: the module's list and the host's day report read it, so
// a code cannot mean one handler to one and another to the other. The
// names are GBK. Nothing here allocates, logs or throws.
#pragma once

#include <cstdint>

namespace sdk {

// Entries a list has at least; a "count" below it counts as this.
constexpr int kBuiltInEntries = 6;

struct BuiltInEntry {
  const char* name;  // GBK
  const char* code;
  char type;
};

// Entry i of the six built-in ones; i must be 0..kBuiltInEntries-1.
const BuiltInEntry& BuiltInEntryAt(int i);

// The handler an entry's type code gives it to. The ETF cycle reads the
// standard and cross-market files itself; the others run on the tick that
// ends a pass.
enum class EntryOwner : uint8_t {
  kEtfFile,       // '1', '2', '4'..'8' and every code not listed
  kCrossMarket,   // '3'
  kAnnouncement,  // '9'
  kC1Shanghai,    // ':'
  kC1Shenzhen,    // ';'
  kPcf,           // '<' '=' '>' '?' '@' 'A' 'B' 'E'
  kC2Shanghai,    // 'C'
  kC2Shenzhen,    // 'D'
};
constexpr int kEntryOwnerCount = 8;

EntryOwner OwnerOf(char type_code);

}  // namespace sdk
