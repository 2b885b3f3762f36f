#include "fundparam/deal_c1.h"

#include "platform/platform.h"
#include "plugin/services/host_services.h"

namespace fundparam {
namespace {

using plugin::WriteLog;

constexpr int kTextWidth = 255;  // every column is declared 255 wide with scale 4
constexpr int kScale = 4;

enum class FieldKind { kCharacter, kText, kDecimal, kStockName, kFundName };

// A record field: the column it fills and where it stands in each layout
// (offset, length). fund_name exists in the new layout only.
struct C1Field {
  const char* column;
  FieldKind kind;
  size_t old_offset, old_length;
  size_t new_offset, new_length;
};
constexpr size_t kNone = 0;
const C1Field kFields[] = {
    {"exchange_type", FieldKind::kCharacter, 440, 1, 675, 1},
    {"stock_code", FieldKind::kText, 20, 6, 20, 6},
    {"stock_name", FieldKind::kStockName, 67, 20, 236, 40},
    {"fund_name", FieldKind::kFundName, kNone, kNone, 236, 40},
    {"inst_appsubsamnt", FieldKind::kDecimal, 205, 16, 394, 16},
    {"inst_appsubsvol", FieldKind::kDecimal, 221, 16, 410, 16},
    {"min_amountbyinst", FieldKind::kDecimal, 237, 16, 426, 16},
    {"min_volbyinst", FieldKind::kDecimal, 253, 16, 442, 16},
    {"max_redemptionvol", FieldKind::kDecimal, 299, 16, 503, 16},
    {"min_redemptionvol", FieldKind::kDecimal, 643, 16, 902, 16},
    {"min_accountbalance", FieldKind::kDecimal, 315, 16, 519, 16},
    {"ipostart_date", FieldKind::kText, 331, 8, 535, 8},
    {"ipoend_date", FieldKind::kText, 339, 8, 543, 8},
    {"indi_appsubsvol", FieldKind::kDecimal, 358, 16, 577, 16},
    {"indi_appsubsamount", FieldKind::kDecimal, 374, 16, 593, 16},
    {"min_subsamountbyindi", FieldKind::kDecimal, 406, 16, 625, 16},
    {"is_etf", FieldKind::kCharacter, 138, 1, 327, 1},
};
constexpr const char kAutoTypeColumn[] = "auto_type";
constexpr char kAutoType = ' ';

bool IsAsciiLetterOrDigit(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}
bool HighBit(unsigned char b) { return (b & 0x80) != 0; }

// Whether the name's first byte with the high bit set starts a UTF-8
// three-byte sequence (1110xxxx 10xxxxxx 10xxxxxx).
bool StartsUtf8Sequence(std::string_view name, size_t first_high) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(name[i]); };
  return (at(first_high) & 0xF0) == 0xE0 && first_high + 2 < name.size() &&
         (at(first_high + 1) & 0xC0) == 0x80 && (at(first_high + 2) & 0xC0) == 0x80;
}

// Packs the row of one record line in either layout.
void PackRecord(sdk::IPacker& packer, std::string_view line, bool new_layout) {
  packer.StartPacking();
  for (const C1Field& field : kFields) {
    if (field.kind == FieldKind::kFundName && !new_layout) continue;
    packer.DefineField(field.column, 'S', kTextWidth, kScale);
  }
  packer.DefineField(kAutoTypeColumn, 'C', kTextWidth, kScale);
  for (const C1Field& field : kFields) {
    if (field.kind == FieldKind::kFundName && !new_layout) continue;
    const size_t offset = new_layout ? field.new_offset : field.old_offset;
    const size_t length = new_layout ? field.new_length : field.old_length;
    FieldValue value;
    switch (field.kind) {
      case FieldKind::kCharacter:
        value = FieldValue(FixedField(line, offset, length));
        break;
      case FieldKind::kDecimal:
        value = DecimalField(line, offset, length);
        break;
      case FieldKind::kStockName:
        value = TextField(line, offset, length);
        if (new_layout) value = CutStockName(value.view());
        break;
      case FieldKind::kText:
      case FieldKind::kFundName:
        value = TextField(line, offset, length);
        break;
    }
    packer.PutString(value.c_str());
  }
  packer.PutChar(kAutoType);
  packer.FinishPacking();
}

}  // namespace

FieldValue CutStockName(std::string_view name) {
  size_t first_high = 0;
  while (first_high < name.size() && !HighBit(static_cast<unsigned char>(name[first_high])))
    ++first_high;
  if (first_high == name.size()) return FieldValue(name.substr(0, kStockNameSize - 1));
  // Converted names are rare; the conversion's own text goes at once.
  FieldValue text(StartsUtf8Sequence(name, first_high)
                      ? std::string_view(platform::Utf8ToGbk(name)).substr(0, kStockNameSize)
                      : name);
  const std::string_view t = text.view();
  const size_t m = t.size() < kStockNameSize ? t.size() : kStockNameSize;
  if (m == 0) return text;  // a UTF-8 name can convert to nothing
  size_t k = 0;
  while (k < m && HighBit(static_cast<unsigned char>(t[m - 1 - k]))) ++k;
  const bool ends_in_pair = k != 0 && k % 2 == 0;
  if (t.size() < kStockNameSize) {
    const bool keep =
        ends_in_pair || (k == 0 && IsAsciiLetterOrDigit(static_cast<unsigned char>(t[m - 1])));
    if (!keep) text.Resize(t.size() - 1);
    return text;
  }
  text.Resize(ends_in_pair ? m - 2 : m - 1);
  return text;
}

int CDealC_1::DealC1File() {
  const bool new_layout = m_iEnableC1New == 1;
  // A record that was not packed still goes through the check of the
  // objects, which reports the missing packer.
  return Publish(new_layout ? kC1NewCountLine : kC1OldCountLine, false, [&](std::string_view line) {
    return new_layout ? PackC1NewData(line.data(), line.size())
                      : PackC1Data(line.data(), line.size());
  });
}

int CDealC_1::PackC1Data(const char* line, size_t length) {
  if (line == nullptr) return -1;
  if (m_objects.packer == nullptr) {
    WriteLog("[CDealC_1::PackC1Data]指针m_pPackC1为空!", plugin::kLogError);
    return -1;
  }
  PackRecord(*m_objects.packer, std::string_view(line, length), false);
  return 0;
}

int CDealC_1::PackC1NewData(const char* line, size_t length) {
  if (line == nullptr) {
    WriteLog("[CDealC_1::PackC1NewData]指针pC1Data为空!", plugin::kLogError);
    return -1;
  }
  if (m_objects.packer == nullptr) {
    WriteLog("[CDealC_1::PackC1NewData]指针m_pPackC1为空!", plugin::kLogError);
    return -1;
  }
  PackRecord(*m_objects.packer, std::string_view(line, length), true);
  return 0;
}

}  // namespace fundparam
