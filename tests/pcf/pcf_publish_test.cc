// DealPcf: the 112205 and 112206 messages of every record, in code order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pcf/pcf_fixture.h"

namespace {

using pcf_testing::ComponentRows;
using pcf_testing::ComponentXml;
using pcf_testing::Field;
using pcf_testing::PcfFixture;
using pcf_testing::PcfXml;
using pcf_testing::RowTexts;
using testing_support::Gbk;

// One empty text for each of the nine component columns: what a row without a component must read
// as.
const std::vector<std::string> kNineEmpty(9, "");

// "name type" of every column, comma-separated.
std::string Layout(const msgkit::RecordSet& set) {
  // Joining the columns in order lets one comparison check names, types and positions together, as
  // in "exchange_type S,stock_code S".
  std::string layout;
  for (const auto& column : set.columns) {
    if (!layout.empty()) layout += ",";
    layout += column.name + " " + column.type;
  }
  return layout;
}

// Tests that loop over cases keep the default fund code, so each load replaces the one record and
// every round yields exactly two messages, 112205 first and 112206 second.
class PcfPublish : public PcfFixture {
 protected:
  // Loads one fund and publishes it; the two messages.
  std::vector<msgkit::Message> PublishOne(const PcfXml& xml, char type_code = '<') {
    EXPECT_EQ(Load(xml, type_code), 0);
    auto messages = Publish();
    // EXPECT does not stop the caller, so tests assert the size again before they index the
    // result.
    EXPECT_EQ(messages.size(), 2u);
    return messages;
  }
};

TEST_F(PcfPublish, CodeInformationMessage) {
  const auto messages = PublishOne(PcfXml{});
  ASSERT_EQ(messages.size(), 2u);
  ASSERT_EQ(messages[0].function, 112205);
  const msgkit::RecordSet& info = testing_support::DataOf(messages[0]);
  EXPECT_EQ(Layout(info),
            "exchange_type S,stock_code S,channel_type C,exchange_unit I,cash_balance F,"
            "max_cash_ratio S,status S,component_num I,publish I,tradingday I,pretradingday I,"
            "cashcomponent F,navpercu F,nav F,priv_component_num S,etfcode_type C,allot_max S,"
            "redeem_max S");
  // Width and scale are the same for every column here, whatever its type.
  for (const auto& column : info.columns) {
    EXPECT_EQ(column.width, 255);
    EXPECT_EQ(column.scale, 4);
  }
  ASSERT_EQ(info.rows.size(), 1u);
  EXPECT_EQ(Field(info, "exchange_type").bytes, "2");
  EXPECT_EQ(Field(info, "stock_code").bytes, "159901");
  // The file's "700000.00" becomes an integer, while the limits below stay text with their
  // decimals.
  EXPECT_EQ(Field(info, "exchange_unit").integer, 700000);
  EXPECT_DOUBLE_EQ(Field(info, "cash_balance").number, 20978.49);
  EXPECT_EQ(Field(info, "max_cash_ratio").bytes, "0.50000");
  EXPECT_EQ(Field(info, "component_num").integer, 2);
  EXPECT_EQ(Field(info, "tradingday").integer, 20261221);
  EXPECT_EQ(Field(info, "pretradingday").integer, 20261218);
  EXPECT_DOUBLE_EQ(Field(info, "cashcomponent").number, 20718.49);
  EXPECT_DOUBLE_EQ(Field(info, "navpercu").number, 2662403.49);
  EXPECT_DOUBLE_EQ(Field(info, "nav").number, 3.8034);
  EXPECT_EQ(Field(info, "etfcode_type").bytes, "1");
  EXPECT_EQ(Field(info, "allot_max").bytes, "0.00");
  EXPECT_EQ(Field(info, "redeem_max").bytes, "126000000.00");

  ASSERT_EQ(messages[1].function, 112206);
  const msgkit::RecordSet& envelope = testing_support::DataOf(messages[1]);
  EXPECT_EQ(Layout(envelope), "exchange_type S,stock_code S,channel_type C,busi_data R,data_src C");
  const msgkit::Value& busi = Field(envelope, "busi_data");
  // The nested set travels as packed bytes, and the column's width is their exact length, so it
  // changes with the content instead of staying at 255.
  EXPECT_EQ(envelope.columns[3].width, static_cast<int>(busi.bytes.size()));
  const msgkit::RecordSet& rows = ComponentRows(messages[1]);
  EXPECT_EQ(Layout(rows),
            "component_code_str S,component_name_str S,component_amount_str S,"
            "replace_flag_str S,replace_ratio_str S,replace_balance_str S,"
            "redeem_replace_balance_str S,secu_market_code_str S,discount_rate S");
  // Two components and the closing row.
  ASSERT_EQ(rows.rows.size(), 3u);
  // Source "102" becomes XSHE, and the last column is empty because the default component has no
  // DiscountRatio.
  EXPECT_EQ(RowTexts(rows, 0),
            (std::vector<std::string>{"000001", Gbk("平安银行"), "2200.00", "1", "0.34000",
                                      "0.0000", "0.0000", "XSHE", ""}));
  EXPECT_EQ(RowTexts(rows, 2)[0], "delete");
}

// Numbers are not validated: text that is not a number publishes 0.
TEST_F(PcfPublish, NumbersFromText) {
  // The two halves of a case are independent. Reading skips leading blanks and stops at the first
  // character that does not fit, so " 12abc" gives 12; the cash value also accepts an exponent, so
  // "1e3" gives 1000.
  struct Case {
    std::string unit;
    int exchange_unit;
    std::string cash;
    double cash_balance;
  } cases[] = {
      {"700000.00", 700000, "20978.49", 20978.49},
      {" 12abc", 12, "-709.61", -709.61},
      {"-5", -5, "1e3", 1000.0},
      {"N/A", 0, "abc", 0.0},
  };
  for (const Case& c : cases) {
    PcfXml xml;
    xml.unit = c.unit;
    xml.estimate_cash = c.cash;
    const auto messages = PublishOne(xml);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "exchange_unit").integer, c.exchange_unit)
        << c.unit;
    EXPECT_DOUBLE_EQ(Field(testing_support::DataOf(messages[0]), "cash_balance").number,
                     c.cash_balance)
        << c.cash;
  }
}

TEST_F(PcfPublish, StatusAndPublishFlags) {
  // Creation and redemption together choose the status: both "1", creation alone "2", redemption
  // alone "3", neither "0". "Yes" counts as yes but a small "y" does not, so "Yes" with "y" gives
  // "2". The empty case leaves all three elements out and reads as no.
  struct Case {
    std::string creation, redemption, publish;
    std::string status;
    int published;
  } cases[] = {
      {"Y", "Y", "Y", "1", 1}, {"Y", "N", "N", "2", 0},   {"N", "Y", "Y", "3", 1},
      {"N", "N", "Y", "0", 1}, {"Yes", "y", "y", "2", 0}, {"", "", "", "0", 0},
  };
  for (const Case& c : cases) {
    PcfXml xml;
    xml.creation = c.creation;
    xml.redemption = c.redemption;
    xml.publish = c.publish;
    const auto messages = PublishOne(xml);
    ASSERT_EQ(messages.size(), 2u);
    const msgkit::RecordSet& info = testing_support::DataOf(messages[0]);
    EXPECT_EQ(Field(info, "status").bytes, c.status) << c.creation << c.redemption;
    EXPECT_EQ(Field(info, "publish").integer, c.published) << c.publish;
  }
}

TEST_F(PcfPublish, TypeCodeGivesDigitChannelAndDataSource) {
  // The digits are not a plain offset from the type code: '<' to 'B' are consecutive characters
  // and give 1 to 7, but 'E' gives 8, where an offset would give 10. Only '>' has channel "1" and
  // data source "2"; the others have "0" and a single blank.
  struct Case {
    char type_code;
    std::string digit, channel, data_src;
  } cases[] = {
      {'<', "1", "0", " "}, {'=', "2", "0", " "}, {'>', "3", "1", "2"}, {'?', "4", "0", " "},
      {'@', "5", "0", " "}, {'A', "6", "0", " "}, {'B', "7", "0", " "}, {'E', "8", "0", " "},
  };
  for (const Case& c : cases) {
    // The file's bytes stay the same in every round, so only the type code passed to the load can
    // change the result.
    const auto messages = PublishOne(PcfXml{}, c.type_code);
    ASSERT_EQ(messages.size(), 2u);
    const msgkit::RecordSet& info = testing_support::DataOf(messages[0]);
    const msgkit::RecordSet& envelope = testing_support::DataOf(messages[1]);
    EXPECT_EQ(Field(info, "etfcode_type").bytes, c.digit) << c.type_code;
    EXPECT_EQ(Field(info, "channel_type").bytes, c.channel) << c.type_code;
    EXPECT_EQ(Field(envelope, "channel_type").bytes, c.channel) << c.type_code;
    EXPECT_EQ(Field(envelope, "data_src").bytes, c.data_src) << c.type_code;
  }
}

TEST_F(PcfPublish, MarketCodeAndDiscountRate) {
  // A source is matched on its first three characters, so "1019" is still XSHG. An unknown source
  // is passed on only for type 'E' and only with four characters: "9999" is kept, "999" is not.
  // The rate needs a flag of exactly "1", so "1 " gives none, and source 102 never shows one,
  // though every component here carries 0.05.
  struct Case {
    std::string source, flag;
    char type_code;
    std::string market, rate;
  } cases[] = {
      {"101", "1", '<', "XSHG", "0.05"},  {"102", "1", '<', "XSHE", ""},
      {"103", "1", '<', "XHKG", "0.05"},  {"1019", "1", '<', "XSHG", "0.05"},
      {"9999", "1", 'E', "9999", "0.05"}, {"9999", "1", '<', "", "0.05"},
      {"9999", "1", '>', "", "0.05"},     {"999", "1", 'E', "", "0.05"},
      {"104", "2", '<', "", ""},          {"101", "2", '<', "XSHG", ""},
      {"101", "1 ", '<', "XSHG", ""},     {"", "1", '<', "", "0.05"},
  };
  for (const Case& c : cases) {
    PcfXml xml;
    xml.total = "1";
    ComponentXml component;
    component.source = c.source;
    component.flag = c.flag;
    component.discount = "0.05";
    xml.components = {component};
    const auto messages = PublishOne(xml, c.type_code);
    ASSERT_EQ(messages.size(), 2u);
    const msgkit::RecordSet& rows = ComponentRows(messages[1]);
    // The one component and the closing row; only the first is of interest.
    ASSERT_EQ(rows.rows.size(), 2u);
    const auto row = RowTexts(rows, 0);
    EXPECT_EQ(row[7], c.market) << c.source << " type " << c.type_code;
    EXPECT_EQ(row[8], c.rate) << c.source << " flag '" << c.flag << "'";
  }
}

TEST_F(PcfPublish, RowsFollowTotalRecordNum) {
  // A positive count gives that many rows plus the closing one, whatever the file holds: five of
  // three makes six rows, 0 to 2 filled, 3 and 4 empty, 5 "delete". A count of zero gives a single
  // empty row without "delete".
  struct Case {
    const char* name;
    std::string total;
    int elements;
    bool with_components;
    size_t rows;
    size_t filled;
    bool delete_row;
    int component_num;
  } cases[] = {
      {"zero: one empty row", "0", 2, true, 1, 0, false, 0},
      {"two of two", "2", 2, true, 3, 2, true, 2},
      {"five of three", "5", 3, true, 6, 3, true, 5},
      {"two of four", "2", 4, true, 3, 2, true, 2},
      // No "Components" element: no rows are made up, only the closing row.
      {"no Components", "4", 0, false, 1, 0, true, 4},
  };
  for (const Case& c : cases) {
    PcfXml xml;
    xml.total = c.total;
    xml.with_components = c.with_components;
    // All components are alike, so "000001" in the first column is enough to tell a filled row
    // from an empty one.
    xml.components.assign(static_cast<size_t>(c.elements), ComponentXml{});
    const auto messages = PublishOne(xml);
    ASSERT_EQ(messages.size(), 2u) << c.name;
    // This number comes from TotalRecordNum and not from the rows sent: without "Components" it is
    // still 4 beside a lone closing row.
    EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "component_num").integer, c.component_num)
        << c.name;
    const msgkit::RecordSet& rows = ComponentRows(messages[1]);
    ASSERT_EQ(rows.rows.size(), c.rows) << c.name;
    for (size_t i = 0; i < c.rows; ++i) {
      const auto row = RowTexts(rows, i);
      if (i < c.filled) {
        EXPECT_EQ(row[0], "000001") << c.name << " row " << i;
      } else if (c.delete_row && i + 1 == c.rows) {
        std::vector<std::string> closing = kNineEmpty;
        closing[0] = "delete";
        EXPECT_EQ(row, closing) << c.name;
      } else {
        EXPECT_EQ(row, kNineEmpty) << c.name << " row " << i;
      }
    }
  }
}

TEST_F(PcfPublish, EveryRunSendsEveryFundInCodeOrder) {
  EXPECT_TRUE(Publish().empty());  // an empty table sends nothing
  // Loaded out of code order, so the sorted result below cannot come from the load order. Each
  // fund has its own file name and code, which leaves three records in the table.
  for (const char* code : {"159915", "159901", "510300"}) {
    PcfXml xml;
    xml.code = code;
    ASSERT_EQ(Load(xml, '<', std::string(code) + ".xml"), 0);
  }
  std::vector<std::string> first_run;
  for (int run = 0; run < 2; ++run) {
    const auto messages = Publish();
    ASSERT_EQ(messages.size(), 6u);
    std::vector<std::string> order;
    for (const auto& m : messages)
      order.push_back(std::to_string(*m.function) + " " +
                      Field(testing_support::DataOf(m), "stock_code").bytes);
    EXPECT_EQ(order, (std::vector<std::string>{"112205 159901", "112206 159901", "112205 159915",
                                               "112206 159915", "112205 510300", "112206 510300"}));
    // Kept as a copy because the next Publish clears the host's messages.
    if (run == 0) first_run = host_.messages;
  }
  EXPECT_EQ(host_.messages, first_run);  // the same bytes again
}

// A plain TEST, since the fixture's SetUp would call PrePare and create the objects whose absence
// is tested. The host double comes first so that it is in place before the handler exists and
// outlives it.
TEST(PcfPublishUnprepared, MissingObjectsAreLogged) {
  testing_support::CapturedHost host;
  pcf::CDealSzPcf handler;
  // The check comes before any sending: the run returns -3 with one log line and no message, even
  // though the table is empty as well.
  EXPECT_EQ(handler.DealPcf(), -3);
  ASSERT_EQ(host.logs.size(), 1u);
  EXPECT_EQ(host.logs[0].level, 8);
  EXPECT_EQ(host.logs[0].text,
            Gbk("vonmar.dll...[CDealSzPcf::DealPcf]指针m_pPack或m_pESBMessage或m_pPackBusi为空!"));
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
