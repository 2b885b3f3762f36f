// A prepared CDealSzPcf over PCF files written into a temporary folder, the
// host's callbacks captured, the clock pinned to 21 December 2026.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgkit/decoder.h"
#include "pcf/deal_sz_pcf.h"
#include "platform/platform.h"
#include "tests/support/host_double.h"
#include "tests/support/record_sets.h"

namespace pcf_testing {

// One "Component" element; an empty value leaves its child out.
struct ComponentXml {
  std::string code = "000001";
  std::string source = "102";
  std::string name = "平安银行";
  std::string share = "2200.00";
  std::string flag = "1";
  std::string premium = "0.34000";
  std::string creation_cash = "0.0000";
  std::string redemption_cash = "0.0000";
  // Empty by default, so a default component has no DiscountRatio element; a test of the discount
  // rate has to set it.
  std::string discount;
};

// A file's header values; an empty value leaves its element out.
struct PcfXml {
  std::string code = "159901";
  std::string symbol = "深证100ETF易方达";
  std::string unit = "700000.00";
  std::string estimate_cash = "20978.49";
  std::string publish = "Y";
  std::string creation = "Y";
  std::string redemption = "Y";
  // The length of the component list does not follow this value: tests that change total leave it
  // at "2".
  std::string record_num = "2";
  // Independent of components.size(), so a file can claim more or fewer than it holds: "5" over
  // three components loads five entries, the last two empty.
  std::string total = "2";
  // When false, components and extra_in_components are both ignored.
  bool with_components = true;
  std::vector<ComponentXml> components = {ComponentXml{}, ComponentXml{}};
  std::string extra_in_components;  // appended inside "Components"

  std::string Text() const;
};

// The value goes in unescaped, so a '<' or '&' in it would break the XML. A value of blanks only
// is not empty and still writes its element.
inline void Element(std::string& out, const char* name, const std::string& value,
                    const char* indent) {
  if (value.empty()) return;
  out += indent;
  out += "<" + std::string(name) + ">" + value + "</" + name + ">\n";
}

inline std::string PcfXml::Text() const {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // A default namespace keeps the element names unprefixed; to the loader a prefixed name is
  // another name.
  x += "<PCFFile xmlns=\"http://ts.szse.cn/Fund\">\n";
  // Loader tests cut and insert at exact text such as "  <Version>" and expect row numbers in log
  // lines, so this indent, the line breaks and the element order are relied on.
  const char* in = "  ";
  Element(x, "Version", "1.0", in);
  Element(x, "SecurityID", code, in);
  Element(x, "SecurityIDSource", "102", in);
  Element(x, "Symbol", symbol, in);
  Element(x, "FundManagementCompany", "易方达基金管理有限公司", in);
  Element(x, "UnderlyingSecurityID", "399330", in);
  Element(x, "UnderlyingSecurityIDSource", "102", in);
  Element(x, "CreationRedemptionUnit", unit, in);
  Element(x, "EstimateCashComponent", estimate_cash, in);
  Element(x, "MaxCashRatio", "0.50000", in);
  Element(x, "Publish", publish, in);
  Element(x, "Creation", creation, in);
  Element(x, "Redemption", redemption, in);
  Element(x, "RecordNum", record_num, in);
  Element(x, "TotalRecordNum", total, in);
  // Fixed text that does not follow the pinned clock: a test that pins another day still publishes
  // 20261221.
  Element(x, "TradingDay", "20261221", in);
  Element(x, "PreTradingDay", "20261218", in);
  Element(x, "CashComponent", "20718.49", in);
  Element(x, "NAVperCU", "2662403.49", in);
  Element(x, "NAV", "3.8034", in);
  Element(x, "DividendPerCU", "0.00", in);
  Element(x, "CreationLimit", "0.00", in);
  Element(x, "RedemptionLimit", "126000000.00", in);
  if (with_components) {
    x += "  <Components>\n";
    const char* cin = "      ";
    for (const ComponentXml& c : components) {
      x += "    <Component>\n";
      Element(x, "UnderlyingSecurityID", c.code, cin);
      Element(x, "UnderlyingSecurityIDSource", c.source, cin);
      Element(x, "UnderlyingSymbol", c.name, cin);
      Element(x, "ComponentShare", c.share, cin);
      Element(x, "SubstituteFlag", c.flag, cin);
      Element(x, "PremiumRatio", c.premium, cin);
      Element(x, "CreationCashSubstitute", c.creation_cash, cin);
      Element(x, "RedemptionCashSubstitute", c.redemption_cash, cin);
      Element(x, "DiscountRatio", c.discount, cin);
      x += "    </Component>\n";
    }
    x += extra_in_components;
    x += "  </Components>\n";
  }
  x += "</PCFFile>\n";
  return x;
}

// The hour matters only to a test about the day change, which passes 0 to stand just after
// midnight.
inline platform::LocalTime Day(int year, int month, int day, int hour = 9) {
  platform::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  return t;
}

class PcfFixture : public ::testing::Test {
 protected:
  PcfFixture() { Pin(Day(2026, 12, 21)); }
  // The body runs before the members are destroyed, so the clock lets go of pinned_ while it still
  // exists.
  ~PcfFixture() override { platform::PinClockForTesting(nullptr); }

  void Pin(const platform::LocalTime& t) {
    pinned_ = t;
    platform::PinClockForTesting(&pinned_);
  }
  void SetUp() override {
    ASSERT_EQ(handler_.PrePare(), 0);
    // Drops whatever the preparation logged, so a test can count its own log lines from zero.
    host_.Clear();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    return dir_.Write(name, bytes);
  }
  // Writes xml as name and loads it for an entry of type_code.
  int Load(const PcfXml& xml, char type_code = '<', const std::string& name = "pcf.xml") {
    // Repeated calls with the default name overwrite the same file. The temporary path string
    // lives until the call returns, which keeps c_str() valid.
    return handler_.LoadPcfFile(Write(name, xml.Text()).c_str(), type_code);
  }
  const pcf::PcfRecord& Record(const std::string& code) {
    // A function that returns a reference cannot use ASSERT, so it records the failure and hands
    // back a static empty record that outlives the call.
    static const pcf::PcfRecord kMissing{};
    const auto it = handler_.records().find(code);
    if (it == handler_.records().end()) {
      ADD_FAILURE() << "no record " << code;
      return kMissing;
    }
    return *it->second;
  }
  // Runs DealPcf and returns the decoded messages.
  std::vector<msgkit::Message> Publish() {
    // Clearing first limits the result to this run's messages; log lines from an earlier Load are
    // lost too, so check those before publishing.
    host_.Clear();
    EXPECT_EQ(handler_.DealPcf(), 0);
    return host_.Decoded();
  }

  platform::LocalTime pinned_;
  testing_support::TempDir dir_;
  testing_support::CapturedHost host_;
  // Declared last, so it is destroyed first, while the host double and the folder still exist.
  pcf::CDealSzPcf handler_;
};

using testing_support::ColumnNames;
using testing_support::Field;
using testing_support::RowTexts;

// The component rows inside a 112206 message.
inline const msgkit::RecordSet& ComponentRows(const msgkit::Message& message) {
  static const msgkit::RecordSet empty;
  if (!message.data.has_value()) {
    ADD_FAILURE() << "no record set";
    return empty;
  }
  const msgkit::Value& busi = Field(testing_support::DataOf(message), "busi_data");
  if (busi.nested == nullptr) {
    ADD_FAILURE() << "busi_data is not a record set";
    return empty;
  }
  return testing_support::NestedOf(busi);
}

}  // namespace pcf_testing
