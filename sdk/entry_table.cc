/*
 * Answers both lookups from constant tables, one read by index and the other searched by type
 * code, so they need no set-up call and share no changing state.
 */
#include "sdk/entry_table.h"

#include "sdk/scan_entry.h"

namespace sdk {
namespace {

// Position is the index callers pass. A row too many fails to compile, but a missing one would
// leave null texts and type 0.
const BuiltInEntry kBuiltIn[kBuiltInEntries] = {
    {"ETF50", "ETF50", kTypeShanghai},      {"ETF180", "ETF180", kTypeShanghai},
    {"ETF100", "ETF100", kTypeShenzhen},    {"ETFHL", "ETFHL", kTypeShanghai},
    {"中小板ETF", "ETFSME", kTypeShenzhen}, {"深成ETF", "ETF40", kTypeShenzhen},
};

struct CodeOwner {
  char code;
  EntryOwner owner;
};
// Every code with an owner other than the standard ETF reader.
constexpr CodeOwner kCodeOwners[] = {
    {kTypeCrossMarket, EntryOwner::kCrossMarket},
    {kTypeAnnouncement, EntryOwner::kAnnouncement},
    {kTypeC1Shanghai, EntryOwner::kC1Shanghai},
    {kTypeC1Shenzhen, EntryOwner::kC1Shenzhen},
    {'<', EntryOwner::kPcf},
    {'=', EntryOwner::kPcf},
    {'>', EntryOwner::kPcf},
    {'?', EntryOwner::kPcf},
    {'@', EntryOwner::kPcf},
    {'A', EntryOwner::kPcf},
    {'B', EntryOwner::kPcf},
    {'E', EntryOwner::kPcf},
    {kTypeC2Shanghai, EntryOwner::kC2Shanghai},
    {kTypeC2Shenzhen, EntryOwner::kC2Shenzhen},
};

}  // namespace

// The reference stays valid for the whole run, as the table is static.
const BuiltInEntry& BuiltInEntryAt(int i) { return kBuiltIn[i]; }

// The first match wins: 'B' stops at its kPcf row, while '2' passes all rows unmatched.
EntryOwner OwnerOf(char type_code) {
  for (const CodeOwner& entry : kCodeOwners) {
    if (entry.code == type_code) return entry.owner;
  }
  // A new code without a row above lands here too, as does 0.
  return EntryOwner::kEtfFile;
}

}  // namespace sdk
