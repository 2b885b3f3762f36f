// CDealC_1: the C1 fund parameter file of one exchange, one message of
// function 112229 per fund record. Two objects live for the module's life:
// Shanghai (entry type ':') and Shenzhen (';').
//
// InitHQScan configures the object (path pattern, "interval_time",
// "enable_c1new"), runs PrePareC1 and, when it returns 0, LoadC1File. On
// every completed pass TimeCall calls DayChanged, LoadC1File when the day
// changed, then DealC1File, which publishes every record again.
//
// File: the entry's path with today's date patterns, read into the line
// table (fund_file.h). The old layout (enable_c1new not 1) has its record
// count on line 87 and the records after it, 17 columns; the new layout
// (enable_c1new 1) has it on line 92, 18 columns with fund_name. A load
// that reads the file replaces the whole table and records the day; one
// that cannot open or read it is logged and keeps the old table and day,
// so the next pass tries again.
//
// The object owns its packer, its ESB message and its lines until it is
// destroyed; it runs on the host's thread and pauses there for
// "interval_time" milliseconds after each message when that is above 0.
// Results: 0 success, -1 and -2 as each operation lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fundparam/fund_file.h"

namespace fundparam {

// Line of the record count in each layout; the records follow it.
constexpr int kC1OldCountLine = 87;
constexpr int kC1NewCountLine = 92;
// Where a record's last field (min_redemptionvol) ends in each layout: a
// shorter record is cut.
constexpr size_t kC1OldRecordLength = 659;
constexpr size_t kC1NewRecordLength = 918;
// The new layout's stock_name fits 32 bytes with its terminator, cut
// without splitting a double-byte character (CutStockName).
constexpr size_t kStockNameSize = 32;

class CDealC_1 : public FundFileHandler {
 public:
  CDealC_1() : FundFileHandler("C1") {}

  // The entry's settings, as InitHQScan reads them (the path is copied,
  // at most 1023 bytes).
  void Configure(const char* path, int interval_time, int enable_c1new) {
    SetPathAndPause(path, interval_time);
    m_iEnableC1New = enable_c1new;
  }

  // Creates the packer and the ESB message. 0; -1 no packer; -2 no ESB
  // message (both logged at level 16; the object stays unprepared).
  int PrePareC1() { return Prepare(); }
  // Loads today's file into the line table (FundFileHandler::Load). 0, also
  // when the file cannot be opened or is held (logged); -1 when the path
  // cannot be resolved.
  int LoadC1File() { return Load(layout(), LoadWhen::kAlways); }
  // The completed pass's load: after a day change, or when the file taken
  // has changed since (a completed copy, a correction).
  int RefreshC1File() { return Refresh(layout()); }
  // Publishes every record of the table. 0; -1 the packer or the message is
  // missing (logged).
  int DealC1File();
  // Packs one record line as a one-row record set in the old or the new
  // layout. 0; -1 a null line or a missing packer (logged).
  int PackC1Data(const char* line, size_t length);
  int PackC1NewData(const char* line, size_t length);

  bool new_layout() const { return m_iEnableC1New == 1; }
  FundLayout layout() const {
    return new_layout() ? FundLayout{kC1NewCountLine, kC1NewRecordLength}
                        : FundLayout{kC1OldCountLine, kC1OldRecordLength};
  }

 private:
  int m_iEnableC1New = 0;
};

// The new layout's stock_name from its trimmed name field: a UTF-8 name is
// converted to GBK (code page 936) first; then the name is cut to at most
// 31 bytes, dropping a last byte that would end it inside a double-byte
// character or that is neither an ASCII letter nor a digit.
FieldValue CutStockName(std::string_view name);

}  // namespace fundparam
