// Real Shanghai ETF definition files (GBK, CRLF, padded fixed-width fields,
// cash rows, flags 1 to 6, one Chinese section name), each configured as an
// entry whose code is its section name. Every file with a section line must
// publish its code information and as many component rows as "Recordnum"
// says, plus the closing "delete" row, without an error line. The one file
// without a section line is a one-fund file: saved under a v21 name it
// publishes the same way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/etf/etf_fixture.h"

namespace {

using etf_testing::EtfFixture;
using etf_testing::Field;

#ifndef VONMAR_REALDATA_DIR
#error "VONMAR_REALDATA_DIR names the folder of the real ETF files"
#endif

struct RealFile {
  std::string path;
  std::string bytes;
  std::string section;  // GBK bytes between '[' and ']' of the first line, "" without one
  int record_count = -1;
};

RealFile Inspect(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RealFile file;
  file.path = path;
  file.bytes = bytes;
  if (!bytes.empty() && bytes[0] == '[') file.section = bytes.substr(1, bytes.find(']') - 1);
  const size_t key = bytes.find("Recordnum=");
  if (key != std::string::npos) file.record_count = std::atoi(bytes.c_str() + key + 10);
  return file;
}

std::vector<RealFile> RealFiles() {
  const char* names[] = {"1.ETF",  "18.ETF", "31.ETF", "32.ETF", "34.ETF",        "44.ETF",
                         "46.ETF", "6.ETF",  "61.ETF", "9.ETF",  "5100100429.ETF"};
  std::vector<RealFile> files;
  for (const char* name : names)
    files.push_back(Inspect(std::string(VONMAR_REALDATA_DIR) + "/" + name));
  return files;
}

class RealEtfFiles : public EtfFixture {};

TEST_F(RealEtfFiles, EveryFileWithASectionPublishesItsWholeBasket) {
  std::vector<RealFile> files = RealFiles();
  int index = 6;
  for (RealFile& file : files) {
    ASSERT_GT(file.record_count, 0) << file.path;
    if (file.section.empty()) file.path = WriteFile("512601_20200430v21.ETF", file.bytes);
    AddEntry(index++, file.section.empty() ? "ETF" : file.section, '1', file.path);
  }
  AddEntry(index, "-", '9', "");  // so that the last fund's step does not end the pass
  Prepare();
  SkipTo(6);
  for (const RealFile& file : files) {
    SCOPED_TRACE(file.path);
    host_.Clear();
    const auto results = RunEntry();
    EXPECT_EQ(results, std::make_pair(0, 0));
    for (const auto& line : host_.logs) ADD_FAILURE() << "log line: " << line.text;
    const auto messages = host_.Decoded();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].function, 112205);
    EXPECT_EQ(messages[1].function, 112206);
    ASSERT_TRUE(messages[0].data && messages[1].data);
    const msgkit::RecordSet& outer = testing_support::DataOf(messages[1]);
    const msgkit::Value& busi = Field(outer, "busi_data");
    ASSERT_TRUE(busi.nested);
    const msgkit::RecordSet& rows = testing_support::NestedOf(busi);
    ASSERT_EQ(rows.rows.size(), static_cast<size_t>(file.record_count) + 1);
    EXPECT_EQ(rows.columns.size(), file.section.empty() ? 9u : 8u);
    EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "component_num").integer,
              file.record_count);
    for (size_t r = 0; r + 1 < rows.rows.size(); ++r) {
      EXPECT_FALSE(rows.rows[r].at(0).bytes.empty()) << "row " << r;
    }
  }
}

}  // namespace
