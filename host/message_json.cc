#include "host/message_json.h"

#include <cmath>

#include "platform/platform.h"
#include "sdk/msgkit_api.h"

namespace host {
namespace {

std::string Text(std::string_view gbk) { return platform::GbkToUtf8(gbk, true); }

Json NumberOf(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  return number;
}

Json ValueToJson(const msgkit::Value& value) {
  switch (value.type) {
    case 'I':
      return value.integer;
    case 'F':
      return NumberOf(value.number);
    case 'R':
      if (value.nested) return RecordSetToJson(*value.nested);
      return Json{{"hex", HexOf(value.bytes)}};
    default:  // 'S', 'C'
      return Text(value.bytes);
  }
}

Json ErrorObject(msgkit::DecodeStatus status, std::string_view bytes) {
  return Json{{"error", msgkit::DecodeStatusName(status)}, {"hex", HexOf(bytes)}};
}

void AppendScalar(const Json& value, std::string* out) {
  *out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendJson(const Json& value, std::string* out) {
  if (value.is_object()) {
    out->push_back('{');
    bool first = true;
    for (const auto& item : value.items()) {
      if (!first) *out += ", ";
      first = false;
      AppendScalar(Json(item.key()), out);
      *out += ": ";
      AppendJson(item.value(), out);
    }
    out->push_back('}');
  } else if (value.is_array()) {
    out->push_back('[');
    bool first = true;
    for (const Json& element : value) {
      if (!first) *out += ", ";
      first = false;
      AppendJson(element, out);
    }
    out->push_back(']');
  } else {
    AppendScalar(value, out);
  }
}

// Rows and trading day of a decoded record set (RenderedMessage).
void CountRows(const msgkit::RecordSet& set, RenderedMessage* rendered) {
  int64_t inner = 0;
  bool wraps = false;
  for (size_t c = 0; c < set.columns.size(); ++c) {
    const std::string& name = set.columns[c].name;
    if (name == "redemption_date") rendered->redemption_dates = true;
    if (name == "exchange_type" && !set.rows.empty() && c < set.rows[0].size()) {
      rendered->exchange_type = set.rows[0][c].bytes;
    }
    const bool trading_day = name == "tradingday" && set.columns[c].type == 'I';
    for (const std::vector<msgkit::Value>& row : set.rows) {
      if (c >= row.size()) continue;
      const msgkit::Value& value = row[c];
      if (value.type == 'R' && value.nested) {
        wraps = true;
        inner += static_cast<int64_t>(value.nested->rows.size());
      } else if (trading_day && value.type == 'I' && !rendered->tradingday) {
        rendered->tradingday = value.integer;
      }
    }
  }
  rendered->rows = wraps ? inner : static_cast<int64_t>(set.rows.size());
}

}  // namespace

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

Json RecordSetToJson(const msgkit::RecordSet& set) {
  Json columns = Json::array();
  for (const msgkit::Column& column : set.columns) {
    columns.push_back(Json{{"name", Text(column.name)},
                           {"type", std::string(1, column.type)},
                           {"width", column.width},
                           {"scale", column.scale}});
  }
  Json rows = Json::array();
  for (const std::vector<msgkit::Value>& row : set.rows) {
    Json values = Json::array();
    for (const msgkit::Value& value : row) values.push_back(ValueToJson(value));
    rows.push_back(std::move(values));
  }
  return Json{{"columns", std::move(columns)}, {"rows", std::move(rows)}};
}

std::string DumpJsonLine(const Json& value) {
  std::string out;
  AppendJson(value, &out);
  return out;
}

RenderedMessage RenderMessage(const void* data, size_t size) {
  RenderedMessage rendered;
  const std::string_view bytes(static_cast<const char*>(data), data == nullptr ? 0 : size);
  msgkit::Message message;
  const msgkit::DecodeStatus status = msgkit::DecodeMessage(bytes.data(), bytes.size(), &message);
  if (status != msgkit::DecodeStatus::kOk) {
    rendered.line = DumpJsonLine(ErrorObject(status, bytes));
    return rendered;
  }
  rendered.decoded = true;
  rendered.function = message.function;
  Json object;
  object["function"] = message.function ? Json(*message.function) : Json(nullptr);
  if (message.data) {
    object["data"] = RecordSetToJson(*message.data);
    CountRows(*message.data, &rendered);
  } else if (const msgkit::Item* item = message.Find(sdk::kTagBusinessData); item != nullptr) {
    // An integer item where the record set belongs is as wrong as bad bytes.
    const msgkit::DecodeStatus data_status = message.data_status == msgkit::DecodeStatus::kOk
                                                 ? msgkit::DecodeStatus::kBadType
                                                 : message.data_status;
    object["data"] =
        ErrorObject(data_status, item->kind == msgkit::Item::Kind::kRaw ? item->raw : "");
  } else {
    object["data"] = nullptr;
  }
  rendered.line = DumpJsonLine(object);
  return rendered;
}

}  // namespace host
