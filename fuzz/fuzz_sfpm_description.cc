// A description file of arbitrary bytes: parsed, and when it is accepted,
// used to walk a fixed data file, reading every field it names.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "analyzer/record_walker.h"

namespace {

constexpr char kData[] =
    "H0100|SFPM01|20261221|4\r\n"
    "R0106|502000|fund|3|1000|1|50000|50000| 11 |2|502001|A|0.50| 11|502002|B|0.50|11 \r\n"
    "R0105|501018|lof|1|1\r\n"
    "A|B|C|D|E|F|G|H\n"
    "T0100|4\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto session = std::make_shared<analyzer::Session>();
  std::string error;
  const std::string xml =
      size > 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  if (analyzer::ParseDescription(xml, &session->description, &error) != 0) {
    if (error.empty()) std::abort();  // every refusal says why
    return 0;
  }
  analyzer::RecordWalker walker(session);
  walker.ReadBytes(kData);
  char value[sdk::kAnalyzeValueSize];
  char name[80];
  while (walker.IsEnd() == 0) {
    const analyzer::RecordLayout* layout = session->description.Find(walker.RecordKind());
    if (layout == nullptr) std::abort();
    for (const std::string& field : layout->fields) walker.FieldValue(field.c_str(), value);
    for (int k = 0; k < 4; ++k) {
      for (const std::string& field : layout->group_fields) {
        std::snprintf(name, sizeof(name), "%s%d", field.c_str(), k);
        walker.FieldValue(name, value);
      }
    }
    if (walker.Next() != 0) break;
  }
  return 0;
}
