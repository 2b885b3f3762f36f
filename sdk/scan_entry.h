// One configured file of the module's list, and the type codes that say
// which handler owns it.
#pragma once

#include <cstddef>

namespace sdk {

constexpr size_t kEntryTextSize = 1024;  // names, codes and paths: 1023 bytes and a terminator

struct ScanEntry {
  char etfname[kEntryTextSize];  // display name, never read after it is stored
  char etfcode[kEntryTextSize];  // for ETF files: the name of the fund's section
  char etfpath[kEntryTextSize];  // path pattern with date patterns; empty: no file
  char exchangetype;             // type code, see below
  unsigned char done;            // 1 once a PCF entry's file loaded today
};
static_assert(sizeof(ScanEntry) == 3074, "the list's size is count x 3074 bytes");

// Type codes. '1' and '4'..'8' Shanghai-layout ETF files ('4'..'8' also give
// the ETF kind), '2' Shenzhen layout, '3' the Shenzhen cross-market file;
// '9' the announcement file, ':' ';' C1 Shanghai/Shenzhen, '<' '=' '>' '?'
// '@' 'A' 'B' 'E' Shenzhen PCF files, 'C' 'D' C2 Shanghai/Shenzhen. Any
// other code, 0 included, is read like '1'.
constexpr char kTypeShanghai = '1';
constexpr char kTypeShenzhen = '2';
constexpr char kTypeCrossMarket = '3';
constexpr char kTypeAnnouncement = '9';
constexpr char kTypeC1Shanghai = ':';
constexpr char kTypeC1Shenzhen = ';';
constexpr char kTypeC2Shanghai = 'C';
constexpr char kTypeC2Shenzhen = 'D';

// The thirteen consecutive codes '9'..'E' belong to the other handlers.
inline bool BelongsToOtherHandler(char code) { return code >= '9' && code <= 'E'; }

inline bool IsPcfCode(char code) { return (code >= '<' && code <= 'B') || code == 'E'; }

}  // namespace sdk
