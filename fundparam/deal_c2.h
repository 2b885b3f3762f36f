// CDealC_2: the C2 redemption-date file of one exchange, one message of
// function 112229 per fund record. Two objects live for the module's life:
// Shanghai (entry type 'C', published with exchange_type "1") and Shenzhen
// ('D', exchange_type "0").
//
// InitHQScan configures the object (path pattern, "interval_time"), runs
// PrePareC2 and, when it returns 0, LoadC2File. On every completed pass
// TimeCall calls DayChanged, LoadC2File when the day changed, then
// DealC2File; a result other than 0 makes the tick return -1 and skips the
// Shenzhen C2 of that pass.
//
// File: the entry's path with today's date patterns, read into the line
// table (fund_file.h); the record count on line 27, the records after it,
// four columns: exchange_type, stock_code, redemption_date (an integer),
// auto_type '2'. Loading follows CDealC_1: a file that opens replaces the
// whole table, one that cannot be opened keeps the old table and day.
//
// The object owns its packer, its ESB message and its lines until it is
// destroyed; it runs on the host's thread and pauses there for
// "interval_time" milliseconds after each message when that is above 0.
#pragma once

#include <cstddef>

#include "fundparam/fund_file.h"

namespace fundparam {

// Line of the record count; the records follow it.
constexpr int kC2CountLine = 27;
// Where a record's last field (the redemption date) ends: a shorter record
// is cut.
constexpr size_t kC2RecordLength = 78;
// The exchange texts TimeCall hands to DealC2File.
constexpr const char* kC2ExchangeShanghai = "1";
constexpr const char* kC2ExchangeShenzhen = "0";

class CDealC_2 : public FundFileHandler {
 public:
  CDealC_2() : FundFileHandler("C2") {}

  // The entry's settings, as InitHQScan reads them.
  void Configure(const char* path, int interval_time) { SetPathAndPause(path, interval_time); }

  // 0; -1 no packer; -2 no ESB message (logged at level 16).
  int PrePareC2() { return Prepare(); }
  // 0, also when the file cannot be opened (logged); -1 the path cannot be
  // resolved.
  int LoadC2File() { return Load(kLayout, LoadWhen::kAlways); }
  // The completed pass's load: after a day change, or when the file taken
  // has changed since.
  int RefreshC2File() { return Refresh(kLayout); }
  // Publishes every record with the exchange text. 0; -1 a null exchange
  // text, a record that was not packed (the rest of the file is not sent on
  // this pass) or a missing packer or message.
  int DealC2File(const char* exchange);
  // Packs one record line as a one-row record set. 0; -1 a null argument
  // or a missing packer (logged).
  int PackC2Data(const char* line, size_t length, const char* exchange);

 private:
  static constexpr FundLayout kLayout{kC2CountLine, kC2RecordLength};
};

}  // namespace fundparam
