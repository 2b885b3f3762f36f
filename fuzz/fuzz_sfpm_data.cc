// An announcement data file of arbitrary bytes walked through the analyzer
// as the shipped description describes it: every record, every named field
// and the first repetitions of the group, each value into a 100-byte area.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "analyzer/record_walker.h"

namespace {

// The layout of the example day's description (examples/host), inline so
// that the target needs no file.
constexpr char kDescription[] = R"(<description separator="|" kindfield="1">
  <record kind="H0100"><field name="RecordType"/><field name="FileName"/>
    <field name="TradingDay"/><field name="RecordCount"/></record>
  <record kind="R0105"><field name="RecordType"/><field name="FundInstrumentID"/>
    <field name="FundName"/><field name="SubscriptionStatus"/><field name="RedemptionStatus"/>
  </record>
  <record kind="R0106"><field name="RecordType"/><field name="FundInstrumentID"/>
    <field name="FundName"/><field name="FundType"/><field name="PartitionMergeUnit"/>
    <field name="MasterRatio"/><field name="MergeLowerLimit"/><field name="PartitionLowerLimit"/>
    <field name="BusinessStatus"/><field name="NoInstruments"/>
    <group count="NoInstruments"><field name="InstrumentID"/><field name="InstrumentName"/>
      <field name="SubRatio"/><field name="BusinessStatus"/></group></record>
  <record kind="T0100"><field name="RecordType"/><field name="RecordCount"/></record>
</description>)";

// Repetitions asked for per record: past the end of any line in the corpus.
constexpr int kRepetitionsAsked = 40;

std::shared_ptr<const analyzer::Session> MakeSession() {
  auto session = std::make_shared<analyzer::Session>();
  std::string error;
  if (analyzer::ParseDescription(kDescription, &session->description, &error) != 0) {
    std::fprintf(stderr, "fuzz_sfpm_data: %s\n", error.c_str());
    std::abort();
  }
  return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<const analyzer::Session> session = MakeSession();
  analyzer::RecordWalker walker(session);
  walker.ReadBytes(size > 0 ? std::string(reinterpret_cast<const char*>(data), size)
                            : std::string());
  char value[sdk::kAnalyzeValueSize];
  char name[64];
  size_t records = 0;
  while (walker.IsEnd() == 0) {
    ++records;
    const char* kind = walker.RecordKind();
    const analyzer::RecordLayout* layout = session->description.Find(kind);
    if (layout == nullptr) std::abort();  // a record of a kind nobody described
    for (const std::string& field : layout->fields) {
      const char* got = walker.FieldValue(field.c_str(), value);
      if (got != nullptr && std::strlen(got) >= sizeof(value)) std::abort();
    }
    for (int k = 0; k < kRepetitionsAsked; ++k) {
      for (const std::string& field : layout->group_fields) {
        std::snprintf(name, sizeof(name), "%s%d", field.c_str(), k);
        walker.FieldValue(name, value);
      }
    }
    walker.FieldValue("NoSuchField", value);
    if (walker.Next() != 0) break;
  }
  if (records != walker.record_count()) std::abort();  // every record visited once
  return 0;
}
