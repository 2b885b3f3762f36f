#include "fundparam/deal_c1.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "plugin/services/host_services.h"
#include "sdk/business_messages.h"
#include "text/bytes.h"
#include "text/gbk.h"

namespace fundparam {
namespace {

using plugin::WriteLog;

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
constexpr C1Field kFields[] = {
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

// The bytes the texts of one record take in a RecordTexts: every field at
// its widest in either layout (the cut stock_name is shorter than its
// field), auto_type put as a character.
constexpr size_t RecordBytes() {
  size_t bytes = 0;
  for (const C1Field& field : kFields) {
    const size_t widest = field.old_length > field.new_length ? field.old_length : field.new_length;
    switch (field.kind) {
      case FieldKind::kDecimal:
        bytes += RecordTexts::SlotBytes(kIntegerDigits + 1 + kFractionDigits);
        break;
      default:
        bytes += RecordTexts::SlotBytes(widest);
        break;
    }
  }
  return bytes;
}
static_assert(RecordBytes() <= RecordTexts::kBytes, "a record's texts fit in a RecordTexts");

bool IsAsciiLetterOrDigit(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}
bool HighBit(unsigned char b) { return (b & 0x80) != 0; }

// The position of the first byte of name with the high bit set; its size
// when there is none. A word at a time: names are mostly all ASCII or start
// with a double-byte character.
size_t FirstHighByte(std::string_view name) {
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, name.data() + i, 8);
    if (text::HighBitBytes(word) != 0) break;
  }
  while (i < name.size() && !HighBit(static_cast<unsigned char>(name[i]))) ++i;
  return i;
}

// The number of consecutive bytes with the high bit set that end at
// text[m - 1]; a word at a time, as a name of double-byte characters is one
// run of them.
size_t HighRunBefore(std::string_view text, size_t m) {
  size_t k = 0;
  while (m >= 8) {
    uint64_t word;  // text[m - 8, m): its last byte is the word's high byte
    std::memcpy(&word, text.data() + m - 8, 8);
    const uint64_t low = text::HighBitBytes(~word);  // a flag on each byte without the high bit
    if (low != 0) return k + static_cast<size_t>(__builtin_clzll(low)) / 8;
    k += 8;
    m -= 8;
  }
  while (m > 0 && HighBit(static_cast<unsigned char>(text[m - 1]))) {
    ++k;
    --m;
  }
  return k;
}

// Whether the name is written in UTF-8: its first byte with the high bit
// set starts a three-byte sequence (1110xxxx 10xxxxxx 10xxxxxx) and the
// whole name is well-formed UTF-8. Ordinary GBK names often pass the first
// test (睿 is EE A3), never the second.
bool IsUtf8Name(std::string_view name, size_t first_high) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(name[i]); };
  return (at(first_high) & 0xF0) == 0xE0 && first_high + 2 < name.size() &&
         (at(first_high + 1) & 0xC0) == 0x80 && (at(first_high + 2) & 0xC0) == 0x80 &&
         platform::IsValidUtf8(name);
}

// The cut name without a lead byte left dangling at its end.
std::string_view WithoutDanglingLead(std::string_view name) {
  return name.substr(0, text::WithoutDanglingLead(name));
}

// The new layout's stock_name from its trimmed name field: a prefix of the
// name, or of its conversion from UTF-8, which is kept in converted.
std::string_view StockName(std::string_view name, FieldValue& converted) {
  const size_t first_high = FirstHighByte(name);
  if (first_high == name.size()) return name.substr(0, kStockNameSize - 1);
  std::string_view t = name;
  if (IsUtf8Name(name, first_high)) {
    // Converted names are rare; the conversion's own text goes at once.
    converted = FieldValue(std::string_view(platform::Utf8ToGbk(name)).substr(0, kStockNameSize));
    t = converted.view();
  }
  const size_t m = t.size() < kStockNameSize ? t.size() : kStockNameSize;
  if (m == 0) return t;  // a UTF-8 name can convert to nothing
  const size_t k = HighRunBefore(t, m);
  const bool ends_in_pair = k != 0 && k % 2 == 0;
  if (t.size() < kStockNameSize) {
    const bool keep =
        ends_in_pair || (k == 0 && IsAsciiLetterOrDigit(static_cast<unsigned char>(t[m - 1])));
    return WithoutDanglingLead(keep ? t : t.substr(0, t.size() - 1));
  }
  return WithoutDanglingLead(t.substr(0, ends_in_pair ? m - 2 : m - 1));
}

// One layout's columns in message order: the field of each and how it is
// cut (fund_name and the old stock_name are plain text fields).
struct C1Column {
  const char* name;
  FieldKind kind;
  size_t offset, length;
};
struct C1Layout {
  C1Column columns[std::size(kFields)];
  size_t count;
};
constexpr C1Layout MakeLayout(bool new_layout) {
  C1Layout layout{};
  for (const C1Field& field : kFields) {
    if (field.kind == FieldKind::kFundName && !new_layout) continue;
    FieldKind kind = field.kind;
    if (kind == FieldKind::kFundName || (kind == FieldKind::kStockName && !new_layout)) {
      kind = FieldKind::kText;
    }
    layout.columns[layout.count++] =
        C1Column{field.column, kind, new_layout ? field.new_offset : field.old_offset,
                 new_layout ? field.new_length : field.old_length};
  }
  return layout;
}
constexpr C1Layout kOldLayout = MakeLayout(false);
constexpr C1Layout kNewLayout = MakeLayout(true);

// Packs the row of one record line in a layout.
void PackRecord(sdk::IPacker& packer, std::string_view line, const C1Layout& layout) {
  const C1Column* const end = layout.columns + layout.count;
  packer.StartPacking();
  for (const C1Column* column = layout.columns; column != end; ++column) {
    packer.DefineField(column->name, 'S', sdk::kColumnWidth, sdk::kColumnScale);
  }
  packer.DefineField(kAutoTypeColumn, 'C', sdk::kColumnWidth, sdk::kColumnScale);
  RecordTexts texts;
  for (const C1Column* column = layout.columns; column != end; ++column) {
    const char* value = "";
    switch (column->kind) {
      case FieldKind::kDecimal:
        value = texts.Decimal(line, column->offset, column->length);
        break;
      case FieldKind::kCharacter:
        value = texts.Put(FixedField(line, column->offset, column->length));
        break;
      case FieldKind::kStockName: {
        FieldValue converted;
        const std::string_view name = StockName(
            text::TrimSpaces(FixedField(line, column->offset, column->length)), converted);
        value = texts.Put(name);
        break;
      }
      default:
        value = texts.Text(line, column->offset, column->length);
        break;
    }
    packer.PutString(value);
  }
  packer.PutChar(kAutoType);
  packer.FinishPacking();
}

}  // namespace

FieldValue CutStockName(std::string_view name) {
  FieldValue converted;
  return FieldValue(StockName(name, converted));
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
  if (!m_objects.packer) {
    WriteLog("[CDealC_1::PackC1Data]指针m_pPackC1为空!", plugin::kLogError);
    return -1;
  }
  PackRecord(*m_objects.packer, std::string_view(line, length), kOldLayout);
  return 0;
}

int CDealC_1::PackC1NewData(const char* line, size_t length) {
  if (line == nullptr) {
    WriteLog("[CDealC_1::PackC1NewData]指针pC1Data为空!", plugin::kLogError);
    return -1;
  }
  if (!m_objects.packer) {
    WriteLog("[CDealC_1::PackC1NewData]指针m_pPackC1为空!", plugin::kLogError);
    return -1;
  }
  PackRecord(*m_objects.packer, std::string_view(line, length), kNewLayout);
  return 0;
}

}  // namespace fundparam
