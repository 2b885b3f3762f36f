// The handlers' failure paths with a message SDK that fails on request
// (tests/support/failing_sdk.h): the PCF handler's preparation and record
// memory texts, the texts of a message that cannot be encoded, and a
// Shanghai C2 failure, which ends the pass's tick before the Shenzhen C2
// file is published.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "etf/read_etf.h"
#include "fundparam/deal_c1.h"
#include "fundparam/deal_c2.h"
#include "pcf/deal_sz_pcf.h"
#include "pcf/pcf_record.h"
#include "plugin/handlers.h"
#include "tests/fundparam/fund_fixture.h"
#include "tests/pcf/pcf_fixture.h"
#include "tests/support/failing_sdk.h"
#include "tests/support/host_double.h"
#include "tests/support/map_config.h"
#include "tests/support/temp_dir.h"

namespace {

// The size of the next nothrow allocation that fails; 0 none.
size_t g_failing_nothrow_size = 0;

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size == g_failing_nothrow_size) {
    g_failing_nothrow_size = 0;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using fund_testing::FundFile;
using fund_testing::Record;
using testing_support::Gbk;
using testing_support::SdkFailures;

// A log line as the host receives it: its level and its GBK text.
std::string Line(int level, const std::string& utf8) {
  return std::to_string(level) + " vonmar.dll..." + Gbk(utf8);
}

class SdkFailureTest : public ::testing::Test {
 protected:
  SdkFailureTest() { platform::PinClockForTesting(&day_); }
  ~SdkFailureTest() override {
    testing_support::SetSdkFailures(SdkFailures{});
    platform::PinClockForTesting(nullptr);
  }
  std::vector<std::string> Logs() const {
    std::vector<std::string> lines;
    for (const auto& line : host_.logs)
      lines.push_back(std::to_string(line.level) + " " + line.text);
    return lines;
  }
  // The stock codes of the messages sent, in order.
  std::vector<std::string> Codes() const {
    std::vector<std::string> codes;
    for (const msgkit::Message& m : host_.Decoded()) {
      codes.push_back(testing_support::Field(testing_support::DataOf(m), "stock_code").bytes);
    }
    return codes;
  }

  platform::LocalTime day_ = pcf_testing::Day(2026, 12, 21);
  testing_support::TempDir dir_;
  testing_support::CapturedHost host_;
};

TEST_F(SdkFailureTest, PcfPreparationFailuresGiveTheirTextsAndLeaveNothingBehind) {
  const struct {
    const char* name;
    SdkFailures failures;
    int result;
    const char* text;
  } cases[] = {
      {"first packer", {1, 0, "", ""}, -1, "深圳第五版pcf文件获取版本号: 33, 打包器失败!"},
      {"second packer", {2, 0, "", ""}, -1, "深圳第五版pcf文件获取版本号: 33, 打包器失败!"},
      {"ESB message", {0, 1, "", ""}, -2, "深圳第五版pcf获取ESB消息资源失败!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pcf::CDealSzPcf handler;
    host_.Clear();
    testing_support::SetSdkFailures(c.failures);
    EXPECT_EQ(handler.PrePare(), c.result);
    EXPECT_EQ(Logs(), std::vector<std::string>{Line(16, c.text)});
    EXPECT_EQ(handler.DealPcf(), -3) << "not prepared: nothing to publish with";
    // The next entry prepares again, from nothing.
    testing_support::SetSdkFailures(SdkFailures{});
    EXPECT_EQ(handler.PrePare(), 0);
    EXPECT_EQ(handler.DealPcf(), 0);
  }
}

TEST_F(SdkFailureTest, NoMemoryForAPcfRecordIsLoggedAndTheFileTriedAgain) {
  pcf::CDealSzPcf handler;
  ASSERT_EQ(handler.PrePare(), 0);
  const std::string path = dir_.Write("pcf_159901_20261221.xml", pcf_testing::PcfXml{}.Text());
  host_.Clear();
  g_failing_nothrow_size = sizeof(pcf::PcfRecord);
  EXPECT_EQ(handler.LoadPcfFile(path.c_str(), '<'), -1);
  const std::vector<std::string> logs = Logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs[0], Line(16, "加载深圳第五版pcf创建内存失败!"));
  EXPECT_EQ(g_failing_nothrow_size, 0u) << "the record was asked for";
  host_.Clear();
  EXPECT_EQ(handler.LoadPcfFile(path.c_str(), '<'), 0);
  EXPECT_EQ(handler.DealPcf(), 0);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"159901", "159901"}));
}

// A message that gives no encoded bytes is logged, and the handler says
// what it does next: the PCF handler stops the pass at that fund, the C1
// and C2 handlers go on with the next record.
TEST_F(SdkFailureTest, AMessageThatCannotBeEncodedIsLogged) {
  testing_support::SetSdkFailures({0, 0, "NOCODE", ""});
  {
    pcf::CDealSzPcf handler;
    ASSERT_EQ(handler.PrePare(), 0);
    pcf_testing::PcfXml xml;
    xml.components[1].code = "NOCODE";
    const std::string path = dir_.Write("pcf_159901_20261221.xml", xml.Text());
    ASSERT_EQ(handler.LoadPcfFile(path.c_str(), '<'), 0);
    host_.Clear();
    EXPECT_EQ(handler.DealPcf(), -3);
    EXPECT_EQ(Codes(), std::vector<std::string>{"159901"}) << "the code information went out";
    EXPECT_EQ(Logs(), std::vector<std::string>{
                          Line(8, "准备发送深圳第五版ETF成份信息失败!!!信息[证券代码:159901]")});
  }
  {
    fundparam::CDealC_2 c2;
    c2.Configure(dir_.Write("c2.txt", FundFile(27, "3",
                                               {Record(80).Put(20, "510001").str(),
                                                Record(80).Put(20, "NOCODE").str(),
                                                Record(80).Put(20, "510003").str()}))
                     .c_str(),
                 0);
    ASSERT_EQ(c2.PrePareC2(), 0);
    ASSERT_EQ(c2.LoadC2File(), 0);
    host_.Clear();
    EXPECT_EQ(c2.DealC2File("1"), 0);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"510001", "510003"}));
    EXPECT_EQ(Logs(), std::vector<std::string>{
                          Line(8, "[CDealC_2::DealC2File]取C2消息编码数据失败,该记录未发送!")});
  }
  {
    fundparam::CDealC_1 c1;
    c1.Configure(dir_.Write("c1.txt", FundFile(87, "2",
                                               {Record(659).Put(20, "NOCODE").str(),
                                                Record(659).Put(20, "510002").str()}))
                     .c_str(),
                 0, 0);
    ASSERT_EQ(c1.PrePareC1(), 0);
    ASSERT_EQ(c1.LoadC1File(), 0);
    host_.Clear();
    EXPECT_EQ(c1.DealC1File(), 0);
    EXPECT_EQ(Codes(), std::vector<std::string>{"510002"});
    EXPECT_EQ(Logs(), std::vector<std::string>{
                          Line(8, "[CDealC_1::DealC1File]取C1消息编码数据失败,该记录未发送!")});
  }
}

// The ETF handler through InitHQScan and TimeCall: a code information and a
// component message that cannot be encoded give their texts, and the pass
// goes on.
TEST_F(SdkFailureTest, AnEtfMessageThatCannotBeEncodedIsLogged) {
  testing_support::MapConfig config;
  config.Set("etf", "count", "7");
  config.Set("etf", "etfname6", "v21");
  config.Set("etf", "etfcode6", "X");
  config.Set("etf", "exchangetype6", "1");
  config.Set("etf", "etfpath6",
             dir_.Write("NOCODE_20261221v21.ETF",
                        "Fundid1=NOCODE\r\nRecordnum=1\r\nTAGTAG\r\n600000|A|1|1|0|0|0\r\n"
                        "ENDENDEND\r\n"));
  ASSERT_EQ(plugin::InitScan(&config), 0);
  testing_support::SetSdkFailures({0, 0, "NOCODE", ""});
  host_.Clear();
  for (int tick = 1; tick < 14; ++tick) EXPECT_NE(plugin::Tick(), 1) << tick;
  EXPECT_EQ(plugin::Tick(), 1);
  EXPECT_TRUE(host_.messages.empty());
  const std::vector<std::string> logs = {
      Line(8, "准备发送ETF代码信息失败, 返回: -3, 返回-3!"),
      Line(8, "准备发送ETF成份信息失败!!!信息[证券代码:NOCODE]")};
  std::vector<std::string> sent;
  for (const std::string& line : Logs()) {
    if (line.find(Gbk("准备发送")) != std::string::npos) sent.push_back(line);
  }
  EXPECT_EQ(sent, logs);
  plugin::ReleaseScan();
}

// InitHQScan and TimeCall over two C2 entries: when memory runs out while
// the Shanghai file is published, the tick that ends the pass gives -1 and
// the Shenzhen file waits for the next pass.
TEST_F(SdkFailureTest, AShanghaiC2FailureSkipsTheShenzhenC2PublicationOfThatPass) {
  testing_support::MapConfig config;
  config.Set("miscconfig", "interval_time", "0");
  config.Set("etf", "count", "8");
  const auto entry = [&](int index, char type, const std::string& path) {
    const std::string n = std::to_string(index);
    config.Set("etf", "etfname" + n, "c2");
    config.Set("etf", "etfcode" + n, "c2");
    config.Set("etf", "exchangetype" + n, std::string(1, type));
    config.Set("etf", "etfpath" + n, path);
  };
  entry(6, 'C',
        dir_.Write("sh_c2.txt", FundFile(27, "2",
                                         {Record(80).Put(20, "510001").str(),
                                          Record(80).Put(20, "NOROOM").str()})));
  entry(7, 'D', dir_.Write("sz_c2.txt", FundFile(27, "1", {Record(80).Put(20, "159001").str()})));
  ASSERT_EQ(plugin::InitScan(&config), 0);
  const auto pass = [&]() {
    host_.Clear();
    for (int tick = 1; tick < 16; ++tick) EXPECT_NE(plugin::Tick(), 1) << tick;
    return plugin::Tick();
  };
  testing_support::SetSdkFailures({0, 0, "", "NOROOM"});
  EXPECT_EQ(pass(), -1);
  EXPECT_EQ(Codes(), std::vector<std::string>{"510001"}) << "no Shenzhen record";
  EXPECT_EQ(Logs(), std::vector<std::string>{Line(16, "[CDealC_2::DealC2File]申请内存失败!")});
  testing_support::SetSdkFailures(SdkFailures{});
  EXPECT_EQ(pass(), 1);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"510001", "NOROOM", "159001"}));
  plugin::ReleaseScan();
}

// Each handler fills its ESB message for a record set in its own order, which
// a host's SDK may rely on: the ETF and PCF handlers set the raw item (tag
// 8) and then the function's integer item (tag 5); the C1 and C2 handlers
// prepare the message under 112229 and then set the raw item.
TEST_F(SdkFailureTest, EachHandlerFillsItsMessageInItsOwnOrder) {
  using Calls = std::vector<std::string>;
  const auto raw_then_function = [](int function) {
    return Calls{"item 8 SetItemRaw", "item 5 SetItemInteger(" + std::to_string(function) + ", 0)",
                 "GetEncodedBuffer"};
  };
  const Calls prepared = {"PrepareMessage(0, 112229)", "item 8 SetItemRaw", "GetEncodedBuffer"};
  const auto twice = [](Calls calls) {
    Calls both = calls;
    both.insert(both.end(), calls.begin(), calls.end());
    return both;
  };
  {
    pcf::CDealSzPcf handler;
    ASSERT_EQ(handler.PrePare(), 0);
    const std::string path = dir_.Write("pcf_159901_20261221.xml", pcf_testing::PcfXml{}.Text());
    ASSERT_EQ(handler.LoadPcfFile(path.c_str(), '<'), 0);
    testing_support::TakeMessageCalls();
    ASSERT_EQ(handler.DealPcf(), 0);
    Calls expected = raw_then_function(112205);
    const Calls components = raw_then_function(112206);
    expected.insert(expected.end(), components.begin(), components.end());
    EXPECT_EQ(testing_support::TakeMessageCalls(), expected) << "PCF";
  }
  {
    fundparam::CDealC_2 c2;
    c2.Configure(dir_.Write("c2.txt", FundFile(27, "2",
                                               {Record(80).Put(20, "510001").str(),
                                                Record(80).Put(20, "510003").str()}))
                     .c_str(),
                 0);
    ASSERT_EQ(c2.PrePareC2(), 0);
    ASSERT_EQ(c2.LoadC2File(), 0);
    testing_support::TakeMessageCalls();
    ASSERT_EQ(c2.DealC2File("1"), 0);
    EXPECT_EQ(testing_support::TakeMessageCalls(), twice(prepared)) << "C2";
  }
  {
    fundparam::CDealC_1 c1;
    c1.Configure(
        dir_.Write("c1.txt", FundFile(87, "1", {Record(659).Put(20, "510002").str()})).c_str(), 0,
        0);
    ASSERT_EQ(c1.PrePareC1(), 0);
    ASSERT_EQ(c1.LoadC1File(), 0);
    testing_support::TakeMessageCalls();
    ASSERT_EQ(c1.DealC1File(), 0);
    EXPECT_EQ(testing_support::TakeMessageCalls(), prepared) << "C1";
  }
  {
    testing_support::MapConfig config;
    config.Set("etf", "count", "7");
    config.Set("etf", "etfname6", "v21");
    config.Set("etf", "etfcode6", "X");
    config.Set("etf", "exchangetype6", "1");
    config.Set("etf", "etfpath6",
               dir_.Write("510050_20261221v21.ETF",
                          "Fundid1=510050\r\nRecordnum=1\r\nTAGTAG\r\n600000|A|1|1|0|0|0\r\n"
                          "ENDENDEND\r\n"));
    ASSERT_EQ(plugin::InitScan(&config), 0);
    testing_support::TakeMessageCalls();
    for (int tick = 1; tick < 14; ++tick) EXPECT_NE(plugin::Tick(), 1) << tick;
    EXPECT_EQ(plugin::Tick(), 1);
    Calls expected = raw_then_function(112205);
    const Calls components = raw_then_function(112206);
    expected.insert(expected.end(), components.begin(), components.end());
    // The ETF cycle's messages come first; handlers an earlier test left
    // prepared publish theirs after them on the tick that ends the pass.
    Calls calls = testing_support::TakeMessageCalls();
    ASSERT_GE(calls.size(), expected.size());
    calls.resize(expected.size());
    EXPECT_EQ(calls, expected) << "ETF";
    plugin::ReleaseScan();
  }
}

}  // namespace
