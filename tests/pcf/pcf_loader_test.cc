// LoadPcfFile: what enters the record table, and every file that must not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/pcf/pcf_fixture.h"
#include "tests/support/watchdog.h"

namespace {

using pcf_testing::ComponentXml;
using pcf_testing::PcfFixture;
using pcf_testing::PcfXml;
using testing_support::Gbk;

class PcfLoader : public PcfFixture {};

std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(PcfLoader, HeaderFieldsWithTheirTreatments) {
  PcfXml xml;
  xml.code = " 159901 ";
  xml.symbol = "  深证100ETF易方达 ";
  ASSERT_EQ(Load(xml, 'E'), 0);
  ASSERT_EQ(handler_.records().size(), 1u);
  const pcf::PcfRecord& r = Record("159901");
  EXPECT_STREQ(r.m_szVersion, "1.0");
  EXPECT_STREQ(r.m_szSecurityIDSource, "102");
  EXPECT_EQ(std::string(r.m_szSymbol), Gbk("深证100ETF易方达"));
  EXPECT_EQ(std::string(r.m_szFundManagementCompany), Gbk("易方达基金管理有限公司"));
  EXPECT_STREQ(r.m_szCreationRedemptionUnit, "700000.00");
  EXPECT_STREQ(r.m_szTotalRecordNum, "2");
  EXPECT_STREQ(r.m_szRedemptionLimit, "126000000.00");
  EXPECT_STREQ(r.m_szNetRedemptionLimitPerUser, "");  // missing element
  EXPECT_EQ(r.m_cTypeDigit, '8');
  EXPECT_TRUE(r.m_bHasComponents);
  ASSERT_EQ(r.m_components.size(), 2u);
  EXPECT_STREQ(r.m_components[0].m_szUnderlyingSecurityID, "000001");
  EXPECT_EQ(std::string(r.m_components[0].m_szUnderlyingSymbol), Gbk("平安银行"));
}

TEST_F(PcfLoader, WhiteSpaceIsKeptWhereTheFieldKeepsIt) {
  PcfXml xml;
  xml.components[0].code = " 000002";
  xml.components[0].name = "万  科Ａ";
  xml.components[0].share = " 1700.00 ";
  xml.components[1].name = "  五 粮 液  ";
  ASSERT_EQ(Load(xml), 0);
  const pcf::PcfRecord& r = Record("159901");
  EXPECT_STREQ(r.m_components[0].m_szUnderlyingSecurityID, " 000002");
  EXPECT_STREQ(r.m_components[0].m_szComponentShare, " 1700.00 ");
  EXPECT_EQ(std::string(r.m_components[0].m_szUnderlyingSymbol), Gbk("万  科Ａ"));
  EXPECT_EQ(std::string(r.m_components[1].m_szUnderlyingSymbol), Gbk("五 粮 液"));
  // The parser's global setting is left as it was found.
  EXPECT_TRUE(TiXmlBase::IsWhiteSpaceCondensed());
}

// Each field comes from the first element of its name under its parent,
// wherever it stands: a later element of that name is ignored, also when
// the first has no text, and a prefixed name is another name.
TEST_F(PcfLoader, TheFirstElementOfEachNameGivesItsField) {
  const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<PCFFile>
  <TotalRecordNum>1</TotalRecordNum>
  <Symbol/>
  <NAV>1.5</NAV>
  <Version>1.0</Version>
  <SecurityID> 159901 </SecurityID>
  <Symbol>second</Symbol>
  <NAV>2.5</NAV>
  <x:Creation>Y</x:Creation>
  <Components>
    <Component>
      <ComponentShare>300</ComponentShare>
      <UnderlyingSecurityID>000002</UnderlyingSecurityID>
      <SubstituteFlag></SubstituteFlag>
      <UnderlyingSecurityID>000003</UnderlyingSecurityID>
      <SubstituteFlag>1</SubstituteFlag>
    </Component>
  </Components>
</PCFFile>
)";
  ASSERT_EQ(handler_.LoadPcfFile(Write("order.xml", text).c_str(), '<'), 0);
  const pcf::PcfRecord& r = Record("159901");
  EXPECT_STREQ(r.m_szVersion, "1.0");
  EXPECT_STREQ(r.m_szTotalRecordNum, "1");
  EXPECT_STREQ(r.m_szSymbol, "");
  EXPECT_STREQ(r.m_szNAV, "1.5");
  EXPECT_STREQ(r.m_szCreation, "");
  ASSERT_EQ(r.m_components.size(), 1u);
  EXPECT_STREQ(r.m_components[0].m_szUnderlyingSecurityID, "000002");
  EXPECT_STREQ(r.m_components[0].m_szComponentShare, "300");
  EXPECT_STREQ(r.m_components[0].m_szSubstituteFlag, "");
}

TEST_F(PcfLoader, ComponentListFollowsTotalRecordNum) {
  struct Case {
    const char* name;
    std::string total;
    int elements;
    std::string extra;
    size_t entries;
    size_t filled;
  } cases[] = {
      {"three of five", "3", 5, "", 3, 3},
      {"five of three", "5", 3, "", 5, 3},
      {"zero", "0", 2, "", 0, 0},
      {"negative", "-4", 2, "", 0, 0},
      {"not a number", "N/A", 2, "", 0, 0},
      {"decimals", "2.000", 2, "", 2, 2},
      // Any sibling element after the first "Component" counts as one.
      {"interleaved", "3", 1, "    <Note><UnderlyingSecurityID>X</UnderlyingSecurityID></Note>\n",
       3, 2},
  };
  for (const Case& c : cases) {
    PcfXml xml;
    xml.total = c.total;
    xml.components.clear();
    for (int i = 0; i < c.elements; ++i) {
      ComponentXml component;
      component.code = "00000" + std::to_string(i + 1);
      xml.components.push_back(component);
    }
    xml.extra_in_components = c.extra;
    ASSERT_EQ(Load(xml), 0) << c.name;
    const pcf::PcfRecord& r = Record("159901");
    ASSERT_EQ(r.m_components.size(), c.entries) << c.name;
    for (size_t i = 0; i < c.entries; ++i) {
      EXPECT_EQ(r.m_components[i].m_szUnderlyingSecurityID[0] != '\0', i < c.filled)
          << c.name << " entry " << i;
    }
  }
  const pcf::PcfRecord& interleaved = Record("159901");
  EXPECT_STREQ(interleaved.m_components[1].m_szUnderlyingSecurityID, "X");
}

TEST_F(PcfLoader, ComponentValuesAreCutAtTheirWidths) {
  PcfXml xml;
  xml.total = "1";
  ComponentXml c;
  c.code = std::string(20, '1');
  c.source = "1020304050";
  c.share = std::string(25, '2');
  c.creation_cash = std::string(40, '3');
  c.discount = std::string(20, '4');
  xml.components = {c};
  ASSERT_EQ(Load(xml), 0);
  const pcf::PcfComponent& e = Record("159901").m_components.at(0);
  EXPECT_EQ(std::string(e.m_szUnderlyingSecurityID), std::string(15, '1'));
  EXPECT_STREQ(e.m_szUnderlyingSecurityIDSource, "1020304");
  EXPECT_EQ(std::string(e.m_szComponentShare), std::string(17, '2'));
  EXPECT_EQ(std::string(e.m_szCreationCashSubstitute), std::string(31, '3'));
  EXPECT_EQ(std::string(e.m_szDiscountRatio), std::string(15, '4'));
}

// A file that does not load leaves the table alone and says why, once per
// state of the file: one that is not well-formed XML (a copy still under
// way) is held at level 4 and refused at level 8 once it has stayed the
// same for a call; any other refusal is at level 8 at once. An unchanged
// file is not read again.
TEST_F(PcfLoader, FilesThatDoNotLoadSayWhyOncePerState) {
  PcfXml no_version_doc;
  std::string no_version = no_version_doc.Text();
  no_version.erase(no_version.find("  <Version>"),
                   std::string("  <Version>1.0</Version>\n").size());
  PcfXml huge;
  huge.total = "9999999";
  PcfXml at_limit;
  at_limit.total = "100001";
  struct Case {
    const char* name;
    std::string bytes;
    bool held;           // first level 4, then level 8
    const char* reason;  // in the line that refuses it
  } cases[] = {
      {"empty file", "", true, "XML格式错误: Error document empty."},
      {"not xml", "SecurityID=159901\n", true, "XML格式错误: Error document empty."},
      // Cut on its seventh line, inside an end tag.
      {"unclosed", PcfXml{}.Text().substr(0, 300), true,
       "XML格式错误: Error reading end tag., 第7行"},
      {"ends inside a character", "<r><Version>\xE6", true,
       "XML格式错误: Error reading Element value."},
      {"no root", "<?xml version=\"1.0\"?>\n", false, "没有根元素"},
      {"no Version", no_version, false, "根元素下没有Version"},
      {"count of ten million", huge.Text(), false,
       "成份数量TotalRecordNum: 9999999 超过上限100000"},
      {"count above the limit", at_limit.Text(), false,
       "成份数量TotalRecordNum: 100001 超过上限100000"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Write("bad" + std::to_string(++n) + ".xml", c.bytes);
    const std::string named = "vonmar.dll...[CDealSzPcf::LoadPcfFile]深圳第五版pcf文件[" + path;
    const std::string refused =
        Gbk(named + "]不加载(" + c.reason + ")") + (c.held ? Gbk(",文件未再变化") : std::string());
    host_.Clear();
    EXPECT_EQ(handler_.LoadPcfFile(path.c_str(), '<'), -1) << c.name;
    ASSERT_EQ(host_.logs.size(), 1u) << c.name;
    if (c.held) {
      EXPECT_EQ(host_.logs[0].level, 4) << c.name;
      EXPECT_EQ(host_.logs[0].text, Gbk(named + "]尚未完整(" + c.reason + "),暂不发送")) << c.name;
      host_.Clear();
      EXPECT_EQ(handler_.LoadPcfFile(path.c_str(), '<'), -1) << c.name;
      ASSERT_EQ(host_.logs.size(), 1u) << c.name;
    }
    EXPECT_EQ(host_.logs[0].level, 8) << c.name;
    EXPECT_EQ(host_.logs[0].text, refused) << c.name;
    host_.Clear();
    EXPECT_EQ(handler_.LoadPcfFile(path.c_str(), '<'), -1) << c.name;
    EXPECT_TRUE(host_.logs.empty()) << c.name;
    EXPECT_TRUE(handler_.records().empty()) << c.name;
  }
  host_.Clear();
  EXPECT_EQ(handler_.LoadPcfFile(dir_.Path("missing.xml").c_str(), '<'), -1);
  EXPECT_TRUE(host_.logs.empty());

  host_.Clear();
  EXPECT_EQ(handler_.LoadPcfFile(nullptr, '<'), -1);
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0].level, 16);
  EXPECT_EQ(host_.logs[0].text, Gbk("vonmar.dll...深圳第五版pcf文件配置路径为空!"));
}

// A file rewritten after it loaded is read again, and its new content
// replaces the record; a rewrite that is still under way keeps the record
// of the complete file, and is taken once it is complete.
TEST_F(PcfLoader, ARewrittenFileIsReadAgain) {
  PcfXml first;
  ASSERT_EQ(Load(first, '<', "fund.xml"), 0);
  EXPECT_STREQ(Record("159901").m_szEstimateCashComponent, "20978.49");

  PcfXml second;
  second.estimate_cash = "31000.25";
  const std::string text = second.Text();
  const std::string path = Write("fund.xml", text.substr(0, text.size() / 2));
  host_.Clear();
  EXPECT_EQ(handler_.LoadPcfFile(path.c_str(), '<'), -1);
  EXPECT_EQ(host_.LogsContaining(Gbk("尚未完整")).size(), 1u);
  EXPECT_STREQ(Record("159901").m_szEstimateCashComponent, "20978.49");

  Write("fund.xml", text);
  host_.Clear();
  EXPECT_EQ(handler_.LoadPcfFile(path.c_str(), '<'), 0);
  EXPECT_TRUE(host_.logs.empty());
  EXPECT_STREQ(Record("159901").m_szEstimateCashComponent, "31000.25");
  // Unchanged: not read again (a record changed here stays as it is).
  EXPECT_EQ(handler_.LoadPcfFile(path.c_str(), '<'), 0);
  EXPECT_EQ(handler_.records().size(), 1u);
}

// What is not a regular file is refused without waiting on it and without
// reading it (a FIFO without a writer would block an open, a device never
// ends); a file over the size bound is refused before it is read.
TEST_F(PcfLoader, WhatIsNotARegularFileOrTooLargeIsRefused) {
  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  };
  // An open that waits on the FIFO, or a read of a device, ends the test.
  testing_support::Watchdog watchdog(60);
#if defined(_WIN32)
  // Windows refuses to open a folder itself, as it would refuse access.
  std::vector<Case> cases = {{"a folder", dir_.Path(""), "不是普通文件"},
                             {"the null device", "NUL", "不是普通文件"}};
#else
  std::vector<Case> cases = {{"a folder", dir_.Path(""), "是文件夹,不是普通文件"},
                             {"a device", "/dev/zero", "不是普通文件"}};
  const std::string fifo = dir_.Path("fifo.xml");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({"a FIFO", fifo, "不是普通文件"});
#endif
  const std::string large = Write("large.xml", PcfXml{}.Text());
  std::filesystem::resize_file(large, pcf::kMaxPcfFileBytes + 1);
  cases.push_back({"too large", large, "文件大于67108864字节"});
  for (const Case& c : cases) {
    host_.Clear();
    EXPECT_EQ(handler_.LoadPcfFile(c.path.c_str(), '<'), -1) << c.name;
    ASSERT_EQ(host_.logs.size(), 1u) << c.name;
    EXPECT_EQ(host_.logs[0].level, 8) << c.name;
    EXPECT_EQ(host_.logs[0].text, Gbk("vonmar.dll...[CDealSzPcf::LoadPcfFile]深圳第五版pcf文件[" +
                                      c.path + "]不加载(" + c.reason + ")"))
        << c.name;
    host_.Clear();
    EXPECT_EQ(handler_.LoadPcfFile(c.path.c_str(), '<'), -1) << c.name;
    EXPECT_TRUE(host_.logs.empty()) << c.name;
  }
  EXPECT_TRUE(handler_.records().empty());
}

// One element with more attributes than any PCF element carries is refused
// before the parser sees it (it checks each attribute against all before
// it), naming its row.
TEST_F(PcfLoader, AnElementWithTooManyAttributesIsRefusedWithItsRow) {
  const auto attributes = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += " a" + std::to_string(i) + "=\"1\"";
    return text;
  };
  const auto with_attributes = [&](int n) {
    std::string text = PcfXml{}.Text();
    text.insert(text.find("<Version>") + 8, attributes(n));
    return text;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"sixteen", with_attributes(16), true},
      {"seventeen", with_attributes(17), false},
      {"a hundred thousand", with_attributes(100000), false},
      {"unquoted", "<r>\n<Version" + std::string(17, ' ') + Times(" a=1", 17) + ">1</Version></r>",
       false},
  };
  for (const Case& c : cases) {
    host_.Clear();
    const std::string path = Write("wide.xml", c.bytes);
    EXPECT_EQ(handler_.LoadPcfFile(path.c_str(), '<'), c.loads ? 0 : -1) << c.name;
    if (c.loads) continue;
    ASSERT_EQ(host_.logs.size(), 1u) << c.name;
    EXPECT_EQ(host_.logs[0].level, 8) << c.name;
    EXPECT_NE(host_.logs[0].text.find(Gbk("不加载(元素属性超过16个, 第")), std::string::npos)
        << c.name;
    EXPECT_NE(host_.logs[0].text.find(Gbk(c.name[0] == 'u' ? "第2行" : "第3行")), std::string::npos)
        << c.name;
  }
}

// Elements nested under the root of a complete file.
std::string Nested(const std::string& open, const std::string& close, int levels) {
  std::string text = PcfXml{}.Text();
  text.insert(text.find("  <Components>"), Times(open, levels) + Times(close, levels));
  return text;
}

// The parser recurses once per level of nesting: a deep file must be
// refused before it is parsed, also when its nesting hides behind what a
// plain tag count would take for closing tags.
TEST_F(PcfLoader, DeepNestingIsRefusedWithoutParsing) {
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"32 levels", Nested("<x>", "</x>", 31), true},
      {"33 levels", Nested("<x>", "</x>", 32), false},
      {"twenty thousand", Nested("<x>", "</x>", 20000), false},
      {"half a million", Times("<x>", 500000), false},
      // A lead byte makes the parser step over the "</" that follows it.
      {"behind lead bytes", Times("<x>\xE6</x>", 20000), false},
      {"behind quoted ends", Times("<x a=\"/>\"><y a='</x>'>", 20000), false},
      {"behind comments", Times("<x><!-- -> </x> -->", 20000), false},
      {"behind a quoted '>'", Times("<x a='>'>", 20000), false},
      {"empty elements side by side", Nested("<y/><z a=\"1\" />", "", 20000), true},
      {"empty elements among nested ones", Nested("<x><y/>", "</x>", 33), false},
  };
  for (const Case& c : cases) {
    host_.Clear();
    const int result = handler_.LoadPcfFile(Write("deep.xml", c.bytes).c_str(), '<');
    EXPECT_EQ(result, c.loads ? 0 : -1) << c.name;
    if (!c.loads) {
      ASSERT_EQ(host_.logs.size(), 1u) << c.name;
      EXPECT_EQ(host_.logs[0].level, 8) << c.name;
      EXPECT_EQ(host_.LogsContaining(Gbk("嵌套超过32层")).size(), 1u) << c.name;
    }
  }
}

TEST_F(PcfLoader, LargestAllowedCountLoads) {
  PcfXml xml;
  xml.total = std::to_string(pcf::kMaxComponents);
  ASSERT_EQ(Load(xml), 0);
  EXPECT_EQ(Record("159901").m_components.size(), static_cast<size_t>(pcf::kMaxComponents));
}

TEST_F(PcfLoader, MissingComponentsGiveNoListAndOneWarning) {
  PcfXml xml;
  xml.with_components = false;
  xml.total = "4";
  ASSERT_EQ(Load(xml), 0);
  EXPECT_FALSE(Record("159901").m_bHasComponents);
  EXPECT_TRUE(Record("159901").m_components.empty());
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0].level, 4);

  host_.Clear();
  xml.total = "0";
  ASSERT_EQ(Load(xml), 0);
  EXPECT_TRUE(host_.logs.empty());
}

TEST_F(PcfLoader, SameCodeTwiceKeepsTheLastLoad) {
  PcfXml first;
  first.unit = "100";
  PcfXml second;
  second.unit = "200";
  ASSERT_EQ(Load(first, '<', "a.xml"), 0);
  ASSERT_EQ(Load(second, '>', "b.xml"), 0);
  ASSERT_EQ(handler_.records().size(), 1u);
  EXPECT_STREQ(Record("159901").m_szCreationRedemptionUnit, "200");
  EXPECT_EQ(Record("159901").m_cTypeDigit, '3');
}

TEST_F(PcfLoader, DatedPathOpensTodaysFile) {
  Pin(pcf_testing::Day(2024, 3, 5));
  PcfXml xml;
  xml.code = "159919";
  Write("pcf_159919_20240305.xml", xml.Text());
  const std::string pattern = dir_.Path("pcf_159919_YYYYMMDD.xml");
  ASSERT_EQ(handler_.LoadPcfFile(pattern.c_str(), '>'), 0);
  EXPECT_EQ(handler_.records().count("159919"), 1u);
  Pin(pcf_testing::Day(2024, 3, 6));
  EXPECT_EQ(handler_.LoadPcfFile(pattern.c_str(), '>'), -1);  // no file for the 6th
}

TEST_F(PcfLoader, LineEndingsAreNormalisedAsTheParserLoadsFiles) {
  std::string text = PcfXml{}.Text();
  std::string crlf;
  for (char ch : text) {
    if (ch == '\n')
      crlf += "\r\n";
    else
      crlf += ch;
  }
  // A CR inside a value becomes a LF, as when TinyXML reads the file itself.
  crlf.replace(crlf.find("<Symbol>") + 8, 0, "A\rB");
  ASSERT_EQ(handler_.LoadPcfFile(Write("crlf.xml", crlf).c_str(), '<'), 0);
  EXPECT_EQ(std::string(Record("159901").m_szSymbol).substr(0, 3), "A\nB");
  EXPECT_EQ(Record("159901").m_components.size(), 2u);
}

TEST_F(PcfLoader, DayChangedReportsEachNewDayOnce) {
  EXPECT_EQ(handler_.DayChanged(), 0);
  Pin(pcf_testing::Day(2026, 12, 22, 0));
  EXPECT_EQ(handler_.DayChanged(), -1);
  EXPECT_EQ(handler_.DayChanged(), 0);
}

}  // namespace
