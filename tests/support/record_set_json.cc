/*
 * Builds the tree from the outside in: columns become objects, rows become arrays, and a switch on
 * the type letter turns each value. A value holding a nested set sends control back to
 * RecordSetToJson, so the recursion follows the nesting to its full depth.
 */
#include "tests/support/record_set_json.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace host {
namespace {

std::string Text(std::string_view gbk) { return platform::GbkToUtf8(gbk, true); }

Json NumberOf(double number) {
  // JSON has no number for NaN or an infinity, so these become strings and only finite values stay
  // numbers.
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
      // Another type letter lands here too, its bytes read as GBK text.
      return Text(value.bytes);
  }
}

}  // namespace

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

}  // namespace host
