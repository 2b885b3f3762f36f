// The date patterns of configured file names, for one given date.
//
// ApplyDatePatterns is the one rewriting behind fileutil::ResolveDatedName
// and the analyzer's data paths, kept apart from the clock and the log so
// that a host can resolve an entry's name for the date its module sees and
// get the very name the module opens:
// YYYYMMDD, yyyymmdd, YYMMDD, yymmdd, MMDD, mmdd in this order (each
// searched again from the start until it no longer occurs), then .MDD (the
// DD only), then every .M gets the month character '1'..'9', 'A'..'C'.
// Matching is case-sensitive and the text keeps its length. No operation
// logs, allocates or throws.
#pragma once

namespace text {

// Rewrites the zero-terminated name in place for year-month-day (the year
// is written as its last four digits). name must not be null.
void ApplyDatePatterns(char* name, int year, int month, int day);

// '1'..'9' for January to September, 'A'..'C' for October to December;
// '0' for a month outside 1..12.
char MonthCharacter(int month);

}  // namespace text
