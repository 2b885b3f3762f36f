// Every prefix of a PCF file, loaded through the handler: no crash, no read
// outside the bytes (run under the sanitizers; the sanitizer build compiles
// TinyXML itself instrumented), and no partial record in the table.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/pcf/pcf_fixture.h"

#ifndef VONMAR_PCF_REALDATA_DIR
#error "VONMAR_PCF_REALDATA_DIR names the real PCF files"
#endif

namespace {

using pcf_testing::ComponentXml;
using pcf_testing::PcfFixture;
using pcf_testing::PcfXml;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small file whose values end in multi-byte characters at many offsets.
std::string Sample() {
  PcfXml xml;
  xml.symbol = "创业板ETF易方达";
  xml.total = "3";
  ComponentXml a, b, c;
  b.code = " 300750";
  b.name = "宁德时代";
  c.name = "万  科Ａ";
  c.source = "9999";
  c.discount = "0.1";
  xml.components = {a, b, c};
  return xml.Text();
}

class PcfTruncation : public PcfFixture {
 protected:
  // Loads every prefix of bytes in turn (step 1 near the ends, where the
  // document closes, every stride bytes elsewhere).
  void Sweep(const std::string& bytes, const std::string& code, size_t stride) {
    ASSERT_EQ(handler_.LoadPcfFile(Write("full.xml", bytes).c_str(), '<'), 0);
    const pcf::PcfRecord full = Record(code);
    const size_t closed = bytes.rfind("</PCFFile>") + std::strlen("</PCFFile>");
    const std::string path = dir_.Path("cut.xml");
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      const bool near_end = cut + 64 >= closed || cut < 64;
      if (!near_end && cut % stride != 0) continue;
      pcf::CDealSzPcf handler;
      ASSERT_EQ(handler.PrePare(), 0);
      Write("cut.xml", bytes.substr(0, cut));
      const int result = handler.LoadPcfFile(path.c_str(), '<');
      if (cut < closed) {
        ASSERT_EQ(result, -1) << "cut at " << cut;
        ASSERT_TRUE(handler.records().empty()) << "cut at " << cut;
      } else {
        // Only the trailing line break is missing: the whole record.
        ASSERT_EQ(result, 0) << "cut at " << cut;
        const pcf::PcfRecord& r = *handler.records().at(code);
        EXPECT_EQ(std::memcmp(r.m_szSecurityID, full.m_szSecurityID, sizeof r.m_szSecurityID), 0);
        EXPECT_EQ(r.m_components.size(), full.m_components.size());
      }
    }
  }
};

TEST_F(PcfTruncation, EveryPrefixOfAGeneratedFile) { Sweep(Sample(), "159901", 1); }

TEST_F(PcfTruncation, EveryPrefixOfARealFile) {
  const std::string bytes =
      ReadAll(std::string(VONMAR_PCF_REALDATA_DIR) + "/pcf_159901_20260722.xml");
  ASSERT_GT(bytes.size(), 40000u);
  Sweep(bytes, "159901", 5);
}

TEST_F(PcfTruncation, LeadBytesAtTheVeryEnd) {
  // Each ends inside a UTF-8 sequence, in text, an attribute or a tag.
  const char* const endings[] = {"<r>\xE6",          "<r>\xEF",
                                 "<r a=\"\xF0",      "</\xE6",
                                 "<r><Version>\xF4", "<r><Version>1</Version><SecurityID>\xE6\x88"};
  for (const char* ending : endings) {
    EXPECT_EQ(handler_.LoadPcfFile(Write("end.xml", ending).c_str(), '<'), -1);
  }
  EXPECT_TRUE(handler_.records().empty());
}

#ifdef VONMAR_PCF_INSTRUMENTED_TINYXML
// The sanitizer sees TinyXML's own reads: the over-read the loader guards
// against, on an exactly sized buffer handed to the parser directly.
TEST(PcfTruncationControl, UnpaddedParseOverReads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        const char text[] = "<r>\xE6";
        std::unique_ptr<char[]> exact(new char[sizeof text]);
        std::memcpy(exact.get(), text, sizeof text);
        TiXmlDocument document;
        document.Parse(exact.get(), nullptr, TIXML_ENCODING_UTF8);
      },
      "heap-buffer-overflow");
}
#endif

}  // namespace
