/*
 * Looks keys up in the two ways that the integer after the path selects: 1 searches header lines
 * loaded beforehand, 0 asks the profile functions for a named section of the file. The fixture
 * writes a file, loads the lines before TAGTAG and hands them to its lookups. For an absent key
 * the text form gives -1 and an empty text in a header, but the caller's default in a section
 * file.
 */
#include "fileutil/section_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/host_double.h"

namespace {

using fileutil::GetPrivateProfileIntEx;
using fileutil::GetPrivateProfileStringEx;
using fileutil::LineList;
using testing_support::TempDir;

class V21Header : public ::testing::Test {
 protected:
  // A failed ASSERT in here leaves this helper, not the test that called it.
  void Load(const std::string& bytes) {
    path_ = dir_.Write("510050v21.etf", bytes);
    ASSERT_EQ(header_.Load(path_.c_str(), LineList::Stop::kBeforeTagLine), 0);
  }
  // The text lookup as the reader calls it: a 1024-byte area, size 1023.
  std::pair<int, std::string> Text(const char* key) {
    // The x's show that the lookup ends its text itself, also when the key is absent; the last
    // byte bounds the string if it does not.
    char area[1024];
    std::memset(area, 'x', sizeof(area));
    area[1023] = '\0';
    const int n =
        GetPrivateProfileStringEx("ignored", key, "dflt", area, 1023, path_.c_str(), 1, header_);
    return {n, area};
  }
  TempDir dir_;
  std::string path_;
  LineList header_;
};

TEST_F(V21Header, KeysMatchExactlyAndTheFirstLineWins) {
  // NAV is the start of NAVperCU, so a prefix match would go wrong in one of the two orders. NAV=9
  // loses to the earlier line, and NAV=8 after TAGTAG is not loaded.
  for (const char* order : {"NAV=1.05\nNAVperCU=1050.2\n", "NAVperCU=1050.2\nNAV=1.05\n"}) {
    Load(std::string(order) +
         "NAV=9\nCreation=1\nCreationLimit=5\nnav=7\n=skip\nnoequals\nTAGTAG\nNAV=8\n");
    EXPECT_EQ(Text("NAV"), std::make_pair(4, std::string("1.05"))) << order;
    EXPECT_EQ(Text("NAVperCU"), std::make_pair(6, std::string("1050.2"))) << order;
    EXPECT_EQ(Text("Creation"), std::make_pair(1, std::string("1")));
    EXPECT_EQ(Text("CreationLimit"), std::make_pair(1, std::string("5")));
    EXPECT_EQ(Text("nav"), std::make_pair(1, std::string("7"))) << "case-sensitive";
    EXPECT_EQ(Text("Missing"), std::make_pair(-1, std::string())) << "no default in a v21 header";
    EXPECT_EQ(Text("noequals"), std::make_pair(-1, std::string()));
    EXPECT_EQ(Text(""), std::make_pair(-1, std::string())) << "a line starting with = has no key";
  }
}

TEST_F(V21Header, ValuesAreNotTrimmedAndAreCutAtTheSize) {
  Load("NAV= 1.05 \nLong=" + std::string(1100, 'v') + "\n");
  EXPECT_EQ(Text("NAV"), std::make_pair(6, std::string(" 1.05 ")));
  // The line itself is cut at 1023 bytes: "Long=" and 1018 v's.
  EXPECT_EQ(Text("Long"), std::make_pair(1018, std::string(1018, 'v')));
  // Size 3 takes three characters of the value and returns 3; the fourth byte is for the
  // terminator.
  char small[4] = {'x', 'x', 'x', '\0'};
  EXPECT_EQ(GetPrivateProfileStringEx("s", "NAV", "", small, 3, path_.c_str(), 1, header_), 3);
  EXPECT_EQ(std::string(small), " 1.");
}

TEST_F(V21Header, IntegerFormConvertsLikeAtoi) {
  Load("A=42\nB= -7x\nC=abc\nD=\nE=+3\n");
  const char* file = path_.c_str();
  EXPECT_EQ(GetPrivateProfileIntEx("s", "A", 9, file, 1, header_), 42);
  // Conversion stops at the x. Text without digits gives 0, since the default 9 is for an absent
  // key.
  EXPECT_EQ(GetPrivateProfileIntEx("s", "B", 9, file, 1, header_), -7);
  EXPECT_EQ(GetPrivateProfileIntEx("s", "C", 9, file, 1, header_), 0);
  EXPECT_EQ(GetPrivateProfileIntEx("s", "D", 9, file, 1, header_), 0);
  EXPECT_EQ(GetPrivateProfileIntEx("s", "E", 9, file, 1, header_), 3);
  EXPECT_EQ(GetPrivateProfileIntEx("s", "Z", 9, file, 1, header_), 9) << "absent: the default";
  LineList empty;
  // The file still holds A=42, so 9 shows that the header passed in is searched and not the file.
  EXPECT_EQ(GetPrivateProfileIntEx("s", "A", 9, file, 1, empty), 9) << "empty header";
}

TEST(SectionFile, LooksUpTheNamedSectionThroughTheProfileFunctions) {
  TempDir dir;
  const std::string path =
      dir.Write("sz.etf", "[ETF100]\r\nFundID=159901\r\nNAV=1.5\r\n[ETF40]\r\nFundID=159903\r\n");
  LineList unused;
  char area[1024] = {};
  EXPECT_EQ(GetPrivateProfileStringEx("ETF40", "FundID", "", area, 1023, path.c_str(), 0, unused),
            6);
  EXPECT_STREQ(area, "159903");
  // NAV stands in ETF100 alone and must not be found for ETF40.
  EXPECT_EQ(GetPrivateProfileStringEx("ETF40", "NAV", "0", area, 1023, path.c_str(), 0, unused), 1);
  EXPECT_STREQ(area, "0") << "the default comes from the profile function";
  EXPECT_EQ(GetPrivateProfileIntEx("ETF100", "FundID", 5, path.c_str(), 0, unused), 159901);
}

TEST(SectionFile, NullArgumentsAreWarnedAbout) {
  testing_support::CapturedHost host;
  LineList unused;
  char area[8];
  EXPECT_EQ(GetPrivateProfileStringEx(nullptr, "k", "", area, 7, "f", 0, unused), -1);
  EXPECT_EQ(GetPrivateProfileStringEx("s", "k", nullptr, area, 7, "f", 1, unused), -1);
  // The integer form has no error code: it returns the default, 12, and its log line carries the
  // name of the text form.
  EXPECT_EQ(GetPrivateProfileIntEx("s", nullptr, 12, "f", 0, unused), 12);
  ASSERT_EQ(host.logs.size(), 3u);
  for (const auto& line : host.logs) {
    EXPECT_EQ(line.level, 4);
    EXPECT_EQ(line.text,
              "vonmar.dll..." + testing_support::Gbk("[GetPrivateProfileStringEx]入参为空！"));
  }
}

}  // namespace
