/*
 * Turns the record lines held in the table into messages of one row each. DealC2File passes
 * Publish a callback that packs a line with the exchange text; Publish runs it and then sends what
 * the shared packer holds, so packing and sending alternate record by record.
 */
#include "fundparam/deal_c2.h"

#include <string>
#include <string_view>

#include "plugin/services/host_services.h"
#include "sdk/business_messages.h"
#include "text/numbers.h"

namespace fundparam {
namespace {

using plugin::WriteLog;

// Where the fields stand in a record line (offset, length).
constexpr size_t kCodeOffset = 20, kCodeLength = 6;
// The field ends at 62 + 16 = 78, which is kC2RecordLength; move the two together, or the
// completeness check no longer covers the date.
constexpr size_t kDateOffset = 62, kDateLength = 16;
constexpr char kAutoType = '2';

}  // namespace

int CDealC_2::DealC2File(const char* exchange) {
  if (exchange == nullptr) return -1;
  return Publish(kC2CountLine, true, [&](std::string_view line) {
    return PackC2Data(line.data(), line.size(), exchange);
  });
}

int CDealC_2::PackC2Data(const char* line, size_t length, const char* exchange) {
  if (line == nullptr || exchange == nullptr) return -1;
  if (!m_objects.packer) {
    WriteLog("[CDealC_2::PackC2Data]指针m_pPackC2为空!", plugin::kLogError);
    return -1;
  }
  const std::string_view record(line, length);
  sdk::IPacker& packer = *m_objects.packer;
  // The values below must follow the order of the defined columns.
  packer.StartPacking();
  packer.DefineField("exchange_type", 'S', sdk::kColumnWidth, sdk::kColumnScale);
  packer.DefineField("stock_code", 'S', sdk::kColumnWidth, sdk::kColumnScale);
  packer.DefineField("redemption_date", 'S', sdk::kColumnWidth, sdk::kColumnScale);
  packer.DefineField("auto_type", 'C', sdk::kColumnWidth, sdk::kColumnScale);
  RecordTexts texts;
  packer.PutString(exchange);
  packer.PutString(texts.Text(record, kCodeOffset, kCodeLength));
  // Blanks are trimmed before the conversion: "20250102" padded to 16 bytes gives the integer
  // 20250102.
  packer.PutInteger(
      fileutil::LeadingDigitsToInt(text::TrimSpaces(FixedField(record, kDateOffset, kDateLength))));
  packer.PutChar(kAutoType);
  packer.FinishPacking();
  return 0;
}

}  // namespace fundparam
