// The record walker through the library's exports: records of the described
// kinds in file order, field values by name (the repeating group included),
// bounded values, damaged input, and the day's file found anew on every
// start.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/record_walker.h"
#include "platform/platform.h"
#include "sdk/analyzer_api.h"
#include "tests/support/temp_dir.h"
#include "text/gbk.h"

namespace {

constexpr char kDescription[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<description separator="|" kindfield="1">
  <record kind="H0100">
    <field name="RecordType"/><field name="TradingDay"/>
  </record>
  <record kind="R0106">
    <field name="RecordType"/><field name="FundInstrumentID"/><field name="BusinessStatus"/>
    <field name="NoInstruments"/>
    <group count="NoInstruments">
      <field name="InstrumentID"/><field name="BusinessStatus"/>
    </group>
  </record>
</description>)";

// The value of name in the walker's current record, or "<absent>".
std::string Value(sdk::IAnalyzeObject* walker, const char* name) {
  char area[sdk::kAnalyzeValueSize];
  const char* value = walker->FieldValue(name, area);
  return value != nullptr ? std::string(value) : "<absent>";
}

// One handle over a data file in a temporary folder, and one walker.
class WalkerTest : public ::testing::Test {
 protected:
  void SetUp() override { Open("data.txt", kDescription); }
  void TearDown() override { Close(); }

  void Open(const std::string& data_name, const std::string& description) {
    Close();
    handle_ = InitAnalyze(dir_.Path(data_name).c_str(),
                          dir_.Write("description.xml", description).c_str());
    ASSERT_NE(handle_, 0);
    walker_ = NewAnalyzeObject(handle_);
    ASSERT_NE(walker_, nullptr);
  }
  void Close() {
    FreeAnalyzeObject(walker_);
    UninitAnalyze(handle_);
    walker_ = nullptr;
    handle_ = 0;
  }
  // Writes the data file and starts the walker on it.
  int StartOn(const std::string& bytes, const std::string& name = "data.txt") {
    dir_.Write(name, bytes);
    return walker_->Start();
  }
  // The kinds of every record, walked as the module walks them.
  std::vector<std::string> Kinds() {
    std::vector<std::string> kinds;
    while (walker_->IsEnd() == 0) {
      kinds.push_back(walker_->RecordKind());
      if (walker_->Next() != 0) break;
    }
    return kinds;
  }

  testing_support::TempDir dir_;
  int handle_ = 0;
  sdk::IAnalyzeObject* walker_ = nullptr;
};

TEST_F(WalkerTest, WalksTheDescribedRecordsInFileOrder) {
  ASSERT_EQ(StartOn("H0100|20261221\r\n"
                    "R0106|502000| 11 |0\r\n"
                    "X9999|not described\r\n"
                    "\r\n"
                    "  R0106  |502010|11|0\n"  // the kind field is read without its spaces
                    // Its separator past the line's first 16 bytes, before and after.
                    "R0106                  |502011|11|0\n"
                    "                  H0100|20261222\n"
                    "R0106|502020|11|0"),  // no line end at the end of the file
            0);
  EXPECT_EQ(Kinds(),
            (std::vector<std::string>{"H0100", "R0106", "R0106", "R0106", "H0100", "R0106"}));
  EXPECT_NE(walker_->IsEnd(), 0);
  EXPECT_EQ(walker_->RecordKind(), nullptr);
  EXPECT_EQ(walker_->Next(), 1);
  EXPECT_EQ(walker_->Reserved2(), -1);

  // Start again: the first record once more.
  ASSERT_EQ(walker_->Start(), 0);
  EXPECT_STREQ(walker_->RecordKind(), "H0100");
  EXPECT_EQ(Value(walker_, "TradingDay"), "20261221");
}

TEST_F(WalkerTest, ReadsFieldsAndTheRepeatingGroupByName) {
  ASSERT_EQ(StartOn("R0106|502000| 11 | 2 |502001| 11|502002|10 \r\n"
                    "R0106|502010|11\r\n"),
            0);
  const struct {
    const char* name;
    const char* value;
  } kFirst[] = {
      {"FundInstrumentID", "502000"},
      {"BusinessStatus", " 11 "},  // spaces kept
      {"NoInstruments", " 2 "},
      {"InstrumentID0", "502001"},
      {"BusinessStatus0", " 11"},
      {"InstrumentID1", "502002"},
      {"BusinessStatus1", "10 "},
      {"InstrumentID2", "<absent>"},   // beyond the count
      {"InstrumentID01", "<absent>"},  // not the repetition's plain number
      {"InstrumentID", "<absent>"},    // the group field without a repetition
      {"InstrumentName0", "<absent>"},
      {"SubRatio", "<absent>"},
      {"0", "<absent>"},
      {"", "<absent>"},
  };
  for (const auto& c : kFirst) EXPECT_EQ(Value(walker_, c.name), c.value) << c.name;

  ASSERT_EQ(walker_->Next(), 0);
  EXPECT_EQ(Value(walker_, "BusinessStatus"), "11");
  EXPECT_EQ(Value(walker_, "NoInstruments"), "<absent>") << "the line ends before it";
  EXPECT_EQ(Value(walker_, "InstrumentID0"), "<absent>");

  char area[sdk::kAnalyzeValueSize] = "stale";
  EXPECT_EQ(walker_->FieldValue(nullptr, area), nullptr);
  EXPECT_STREQ(area, "");
  EXPECT_EQ(walker_->FieldValue("FundInstrumentID", nullptr), nullptr);
}

TEST_F(WalkerTest, AHugeCountFindsOnlyTheRepetitionsTheLineHas) {
  ASSERT_EQ(StartOn("R0106|502000|11|2000000000|502001|11|502002|10\r\n"), 0);
  EXPECT_EQ(Value(walker_, "InstrumentID1"), "502002");
  EXPECT_EQ(Value(walker_, "InstrumentID2"), "<absent>");
  EXPECT_EQ(Value(walker_, "InstrumentID1999999999"), "<absent>");
  EXPECT_EQ(Value(walker_, "InstrumentID2000000000"), "<absent>");
  EXPECT_EQ(Value(walker_, "InstrumentID99999999999"), "<absent>");
  ASSERT_EQ(StartOn("R0106|502000|11|-3|502001|11\r\n"), 0);
  EXPECT_EQ(Value(walker_, "InstrumentID0"), "<absent>") << "a negative count has no rows";
}

TEST_F(WalkerTest, CutsLongValuesAtACharacterBoundary) {
  const std::string ascii(300, '7');
  // 98 ASCII bytes and then a GBK character (two bytes): the character does
  // not fit the 99 bytes and is left out whole.
  const std::string gbk = std::string(98, 'a') + "\xD6\xD0\xD6\xD0";
  ASSERT_EQ(StartOn("R0106|" + ascii + "|" + gbk + "|0\r\n"), 0);
  EXPECT_EQ(Value(walker_, "FundInstrumentID"), std::string(99, '7'));
  EXPECT_EQ(Value(walker_, "BusinessStatus"), std::string(98, 'a'));
  EXPECT_EQ(analyzer::ValueLength(std::string(97, 'a') + "\xD6\xD0\xD6\xD0"), 99u);
  EXPECT_EQ(analyzer::ValueLength("\xD6\xD0"), 2u);
  // The lead-byte edges at byte 99 of a longer value: 0x80 and 0xFF stand
  // alone, 0x81 and 0xFE start a character that would be cut.
  const struct {
    unsigned char last;
    size_t length;
  } edges[] = {{0x80, 99}, {0x81, 98}, {0xFE, 98}, {0xFF, 99}};
  for (const auto& e : edges) {
    const std::string value = std::string(98, 'a') + static_cast<char>(e.last) + "\x40zz";
    EXPECT_EQ(analyzer::ValueLength(value), e.length) << "byte 0x" << std::hex << int{e.last};
  }
}

// 億 is 83 7C: its second byte is the separator's, and the name it is in
// stays one field; a lead byte of a row without such a character (A1) before
// a real separator leaves it one.
TEST_F(WalkerTest, ASeparatorByteThatEndsACharacterStaysInItsField) {
  const std::string yi = "\x83\x7C";
  ASSERT_EQ(StartOn("R0106|15" + yi + "01|1" + yi + "|2|150101|A\xA1|150102|" + yi + "\r\n"), 0);
  EXPECT_EQ(Value(walker_, "FundInstrumentID"), "15" + yi + "01");
  EXPECT_EQ(Value(walker_, "BusinessStatus"), "1" + yi);
  EXPECT_EQ(Value(walker_, "NoInstruments"), "2");
  EXPECT_EQ(Value(walker_, "InstrumentID0"), "150101");
  EXPECT_EQ(Value(walker_, "BusinessStatus0"), "A\xA1");
  EXPECT_EQ(Value(walker_, "InstrumentID1"), "150102");
  EXPECT_EQ(Value(walker_, "BusinessStatus1"), yi);
  // The kind field is read by the same rule.
  ASSERT_EQ(StartOn("R0106" + yi + "|x|1|0\r\nR0106|y|1|0\r\n"), 0);
  EXPECT_EQ(Value(walker_, "FundInstrumentID"), "y") << "R0106 + 億 is no kind of the description";
}

// The group's count is file contents: decimal digits only, held inside the
// 32-bit range.
TEST_F(WalkerTest, TheGroupCountIsReadByItsLeadingDigits) {
  const struct {
    const char* count;
    const char* second;
  } cases[] = {{"0x2", "<absent>"},
               {"  2", "502002"},
               {"0000000000000000000000000000002", "502002"},
               {"4294967298", "502002"},
               {"1", "<absent>"}};
  for (const auto& c : cases) {
    ASSERT_EQ(StartOn(std::string("R0106|502000|11|") + c.count + "|502001|11|502002|10\r\n"), 0);
    EXPECT_EQ(Value(walker_, "InstrumentID1"), c.second) << c.count;
  }
}

TEST_F(WalkerTest, SkipsDamagedLinesAndSurvivesBinaryBytes) {
  const std::string long_line = "R0106|" + std::string(analyzer::kMaxLineBytes, 'x') + "\r\n";
  ASSERT_EQ(StartOn(long_line + "R0106|502000|11|0\r\n"), 0);
  EXPECT_EQ(Value(walker_, "FundInstrumentID"), "502000");
  EXPECT_EQ(walker_->Next(), 1);

  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) % 256));
  binary += std::string(
      "\nR0106|5\0"
      "02|11|1|\xFF\xFE|x",
      21);
  ASSERT_EQ(StartOn(binary), 0);
  ASSERT_STREQ(walker_->RecordKind(), "R0106");
  EXPECT_EQ(Value(walker_, "FundInstrumentID"), "5") << "a NUL ends the value";
  EXPECT_EQ(Value(walker_, "InstrumentID0"), "\xFF\xFE");

  ASSERT_EQ(StartOn(""), 0);
  EXPECT_NE(walker_->IsEnd(), 0);
  EXPECT_EQ(walker_->RecordKind(), nullptr);
}

TEST_F(WalkerTest, AMissingFileIsAFailureWithoutRecords) {
  ASSERT_EQ(StartOn("R0106|502000|11|0\r\n"), 0);
  dir_.Write("data.txt", "");
  std::remove(dir_.Path("data.txt").c_str());
  EXPECT_EQ(walker_->Start(), -1);
  EXPECT_NE(walker_->IsEnd(), 0);
  EXPECT_EQ(walker_->RecordKind(), nullptr);
  EXPECT_EQ(Value(walker_, "FundInstrumentID"), "<absent>");
  EXPECT_EQ(walker_->Next(), 1);
}

TEST(DatePatterns, ResolveWithTheGivenDay) {
  platform::LocalTime day;
  day.year = 2026;
  day.month = 12;
  day.day = 1;
  const struct {
    const char* pattern;
    const char* resolved;
  } kCases[] = {
      {"sfpm01MMDD.txt", "sfpm011201.txt"},
      {"a/YYYYMMDD/yymmdd", "a/20261201/261201"},
      {"f.MDD", "f.C01"},
      {"x.M.M", "x.C.C"},
      {"plain.txt", "plain.txt"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(analyzer::ResolveDatePatterns(c.pattern, day), c.resolved) << c.pattern;
  }
}

// The handle keeps the pattern; each Start reads the file of that moment's
// day, so a new day's file is read without a new handle.
TEST_F(WalkerTest, EveryStartReadsTheFileOfTheDay) {
  Open("sfpm01MMDD.txt", kDescription);
  dir_.Write("sfpm011221.txt", "R0106|502000|11|0\r\n");
  dir_.Write("sfpm011222.txt", "R0106|502099|11|0\r\n");
  const std::string shift1 = std::to_string(platform::ShiftToDate(2026, 12, 21));
  ASSERT_TRUE(platform::SetEnvironmentValue(platform::kClockShiftVariable, shift1.c_str()));
  ASSERT_EQ(walker_->Start(), 0);
  EXPECT_EQ(Value(walker_, "FundInstrumentID"), "502000");
  const std::string shift2 = std::to_string(platform::ShiftToDate(2026, 12, 22));
  ASSERT_TRUE(platform::SetEnvironmentValue(platform::kClockShiftVariable, shift2.c_str()));
  ASSERT_EQ(walker_->Start(), 0);
  EXPECT_EQ(Value(walker_, "FundInstrumentID"), "502099");
  platform::SetEnvironmentValue(platform::kClockShiftVariable, nullptr);
}

TEST(AnalyzerExports, RefuseBadArgumentsAndIgnoreUnknownHandlesAndObjects) {
  testing_support::TempDir dir;
  const std::string description = dir.Write("d.xml", kDescription);
  const std::string data = dir.Path("data.txt");
  // Each refusal leaves its reason with the optional export, found as the
  // module finds it: at run time, in the library already loaded.
  const auto reason = reinterpret_cast<sdk::AnalyzeErrorFunction>(
      platform::FindLoadedFunction(sdk::kAnalyzerLibrary, sdk::kAnalyzeErrorExport));
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(platform::FindLoadedFunction(sdk::kAnalyzerLibrary, "NoSuchExport"), nullptr);
  EXPECT_EQ(platform::FindLoadedFunction("not-loaded-library", sdk::kAnalyzeErrorExport), nullptr);
  const std::string long_path(analyzer::kMaxPathBytes + 1, 'p');
  const std::string missing = dir.Path("missing.xml");
  std::string deep = "<description>\n";  // then the 33rd level on row 2
  for (int i = 0; i < 32; ++i) deep += "<x>";
  const std::string data_reason = "the data path is null, empty or longer than 1023 bytes";
  const std::string description_reason =
      "the description path is null, empty or longer than 1023 bytes";
  const struct {
    const char* name;
    const char* data;
    std::string description;
    std::string reason;
  } refusals[] = {
      {"no data path", nullptr, description, data_reason},
      {"empty data path", "", description, data_reason},
      {"data path too long", long_path.c_str(), description, data_reason},
      {"no description path", data.c_str(), "", description_reason},
      {"description missing", data.c_str(), missing, "cannot open " + missing},
      {"description invalid", data.c_str(), dir.Write("bad.xml", "<description/>"),
       "no <record> described"},
      {"description nested too deep", data.c_str(), dir.Write("deep.xml", deep),
       "elements nested deeper than 32 (row 2)"},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(InitAnalyze(c.data, c.description.empty() ? nullptr : c.description.c_str()), 0)
        << c.name;
    EXPECT_EQ(std::string(reason()), c.reason) << c.name;
  }

  const int first = InitAnalyze(data.c_str(), description.c_str());
  EXPECT_STREQ(reason(), "") << "a success leaves no reason";
  const int second = InitAnalyze(data.c_str(), description.c_str());
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(NewAnalyzeObject(0), nullptr);
  EXPECT_EQ(NewAnalyzeObject(second + 1000), nullptr);

  // Unknown objects and handles are passed by untouched.
  FreeAnalyzeObject(nullptr);
  int not_a_walker = 0;
  FreeAnalyzeObject(reinterpret_cast<sdk::IAnalyzeObject*>(&not_a_walker));
  EXPECT_EQ(not_a_walker, 0);
  UninitAnalyze(0);
  UninitAnalyze(second + 1000);

  sdk::IAnalyzeObject* walker = NewAnalyzeObject(first);
  ASSERT_NE(walker, nullptr);
  FreeAnalyzeObject(walker);
  FreeAnalyzeObject(walker);  // a second free is a stray pointer: ignored
  UninitAnalyze(first);
  UninitAnalyze(first);
  EXPECT_EQ(NewAnalyzeObject(first), nullptr);
  UninitAnalyze(second);
}

}  // namespace

// Names are found through an index built with the description: a record of
// many fields, a regular field whose name ends in a digit beside a group
// (so that a name ending in one is not taken for a group field's), and the
// group's count read anew for each record.
TEST_F(WalkerTest, FindsEveryNameOfAWideRecordAndDigitEndedFields) {
  std::string description = R"(<description><record kind="W"><field name="Kind"/>)";
  std::string line = "W";
  for (int i = 1; i < 300; ++i) {
    description += "<field name=\"F" + std::to_string(i) + "x\"/>";
    line += "|v" + std::to_string(i);
  }
  description += R"(</record><record kind="D"><field name="Kind"/><field name="Code2"/>)"
                 R"(<field name="N"/><group count="N"><field name="Code"/></group></record>)"
                 R"(</description>)";
  Open("data.txt", description);
  ASSERT_EQ(StartOn(line + "\r\nD|c2|2|g0|g1|g2\r\nD|d2|1|h0|h1\r\n"), 0);
  for (int i = 1; i < 300; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Value(walker_, ("F" + std::to_string(i) + "x").c_str()), "v" + std::to_string(i));
  }
  EXPECT_EQ(Value(walker_, "F1"), "<absent>");
  EXPECT_EQ(Value(walker_, "F300x"), "<absent>");
  ASSERT_EQ(walker_->Next(), 0);
  EXPECT_EQ(Value(walker_, "Code2"), "c2") << "the regular field, not repetition 2";
  EXPECT_EQ(Value(walker_, "Code0"), "g0");
  EXPECT_EQ(Value(walker_, "Code1"), "g1");
  ASSERT_EQ(walker_->Next(), 0);
  EXPECT_EQ(Value(walker_, "Code2"), "d2");
  EXPECT_EQ(Value(walker_, "Code0"), "h0");
  EXPECT_EQ(Value(walker_, "Code1"), "<absent>") << "this record's count is 1";
}

namespace {

// The walker remembers the names asked for on a record in their order and
// compares each name with the one asked for at the same turn before, so
// one buffer rewritten with another name, another order, another kind of
// record, a name too long to keep and more names than it keeps must all be
// answered as a lookup by name answers them.
TEST_F(WalkerTest, AnswersEachNameWhateverWasAskedBeforeIt) {
  ASSERT_EQ(StartOn("R0106|502000| 11 |2|502001|a1|502002|a2\r\n"
                    "H0100|20261221\r\n"
                    "R0106|502010|12|1|502011|b1\r\n"
                    "R0106|502020|13|3|502021|c1|502022|c2|502023|c3"),
            0);
  const std::string long_name(100, 'N');
  using Asked = std::vector<std::pair<std::string, std::string>>;
  const Asked kRecords[] = {
      {{"FundInstrumentID", "502000"},
       {"InstrumentID0", "502001"},
       {"InstrumentID1", "502002"},
       {long_name, "<absent>"},
       {"BusinessStatus1", "a2"}},
      {{"FundInstrumentID", "<absent>"},  // at the turn it had on a record of another kind
       {"TradingDay", "20261221"},
       {"InstrumentID0", "<absent>"}},
      {{"InstrumentID0", "502011"},
       {"FundInstrumentID", "502010"},
       {"InstrumentID1", "<absent>"},  // remembered from the first record, beyond this count
       {long_name, "<absent>"},
       {"BusinessStatus0", "b1"}},
      {{"FundInstrumentID", "502020"},
       {"InstrumentID0", "502021"},
       {"InstrumentID1", "502022"},
       {long_name, "<absent>"},
       {"BusinessStatus1", "c2"},
       {"InstrumentID2", "502023"},
       {"BusinessStatus2", "c3"}},
  };
  char name[128];
  for (int walk = 0; walk < 2; ++walk) {
    ASSERT_EQ(walker_->Start(), 0);
    for (const Asked& record : kRecords) {
      for (const auto& [asked, value] : record) {
        SCOPED_TRACE(testing::Message() << "walk " << walk << ", " << asked);
        std::snprintf(name, sizeof(name), "%s", asked.c_str());
        EXPECT_EQ(Value(walker_, name), value);
      }
      walker_->Next();
    }
    EXPECT_NE(walker_->IsEnd(), 0);
  }

  // More names on one record than the walker keeps, asked twice.
  std::string description = R"(<description><record kind="W"><field name="Kind"/>)";
  std::string line = "W";
  for (int i = 1; i < 400; ++i) {
    description += "<field name=\"F" + std::to_string(i) + "x\"/>";
    line += "|v" + std::to_string(i);
  }
  Open("wide.txt", description + "</record></description>");
  ASSERT_EQ(StartOn(line + "\r\n" + line + "\r\n", "wide.txt"), 0);
  for (int record = 0; record < 2; ++record) {
    for (int i = 1; i < 400; ++i) {
      const int field = record == 0 ? i : 400 - i;
      std::snprintf(name, sizeof(name), "F%dx", field);
      ASSERT_EQ(Value(walker_, name), "v" + std::to_string(field)) << record << " " << name;
    }
    walker_->Next();
  }
}

// Values are stored a word at a time: whatever their length, and at the
// very end of the data too, nothing is written past the caller's area.
TEST_F(WalkerTest, StoresEveryValueLengthInsideTheArea) {
  for (size_t length = 0; length <= 100; ++length) {
    SCOPED_TRACE(length);
    const std::string text(length, 'v');
    ASSERT_EQ(StartOn("R0106|" + text + "|11|0\r\nR0106|502000|11|1|" + text), 0);
    const std::string kept = text.substr(0, sdk::kAnalyzeValueSize - 1);
    for (const char* name : {"FundInstrumentID", "InstrumentID0"}) {
      // Exactly the area's size on the heap, so that the sanitizer sees a
      // store past it, and a guard after it for the plain build.
      char guarded[sdk::kAnalyzeValueSize + 8];
      std::memset(guarded, '#', sizeof(guarded));
      auto area = std::make_unique<char[]>(sdk::kAnalyzeValueSize);
      ASSERT_NE(walker_->FieldValue(name, area.get()), nullptr) << name;
      EXPECT_EQ(std::string(area.get()), kept) << name;
      ASSERT_NE(walker_->FieldValue(name, guarded), nullptr);
      EXPECT_EQ(std::string(guarded), kept);
      EXPECT_EQ(std::string(guarded + sdk::kAnalyzeValueSize, 8), std::string(8, '#'));
      walker_->Next();
    }
  }
}

// The fields of line as a reading byte by byte from its start takes them: a
// '|' ends a field unless it is the second byte of a character begun after
// the last field's start.
std::vector<std::string> FieldsReadByteByByte(const std::string& line) {
  std::vector<std::string> fields;
  size_t begin = 0;
  size_t chars_from = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '|') continue;
    if (text::IsSecondByte(line.data(), chars_from, i)) {
      chars_from = i + 1;
      continue;
    }
    fields.push_back(line.substr(begin, i - begin));
    begin = i + 1;
    chars_from = begin;
  }
  fields.push_back(line.substr(begin));
  return fields;
}

// The line is cut a block of bytes at a time; wherever a character, a lead
// byte of a row without one, or a separator falls against a block's edge,
// the fields are those of a reading byte by byte from the line's start.
TEST(RecordWalkerSplit, FieldsAreThoseOfAByteByByteReadingAcrossBlockEdges) {
  constexpr int kFields = 48;
  std::string xml = "<description><record kind=\"R\"><field name=\"Kind\"/>";
  for (int i = 1; i < kFields; ++i) xml += "<field name=\"F" + std::to_string(i) + "\"/>";
  xml += "</record></description>";
  auto session = std::make_shared<analyzer::Session>();
  std::string error;
  ASSERT_EQ(analyzer::ParseDescription(xml, &session->description, &error), 0) << error;
  analyzer::RecordWalker walker(session);

  // 83 7C is a character whose second byte is the separator; A1 leads a row
  // without such a character; 81 FE are the lead range's ends.
  const char alphabet[] = {'x', '|', '|', '\x83', '\x7C', '\xA1', '\x81', '\xFE', ' '};
  std::mt19937 random(21);
  for (int round = 0; round < 3000; ++round) {
    std::string line = "R|";
    const size_t length = random() % 200;
    for (size_t i = 0; i < length; ++i) line += alphabet[random() % sizeof(alphabet)];
    const std::vector<std::string> expected = FieldsReadByteByByte(line);
    if (expected[0] != "R") continue;  // the kind swallowed a character
    walker.ReadBytes(line + "\r\n");
    ASSERT_EQ(walker.record_count(), 1u) << line;
    char value[sdk::kAnalyzeValueSize];
    for (int i = 1; i < kFields; ++i) {
      const std::string name = "F" + std::to_string(i);
      const char* got = walker.FieldValue(name.c_str(), value);
      if (static_cast<size_t>(i) >= expected.size()) {
        ASSERT_EQ(got, nullptr) << line << " " << name;
        continue;
      }
      ASSERT_NE(got, nullptr) << line << " " << name;
      const std::string want(text::WholeCharacters(expected[i], sdk::kAnalyzeValueSize - 1));
      ASSERT_EQ(std::string(got), want) << line << " " << name;
    }
  }
}

// The lines are found a block of bytes at a time; whatever the lengths of
// the lines, empty ones, CR without LF, a last line without its line feed,
// kinds padded with spaces or cut by a separator byte that ends a
// character, the records are those of a reading line by line.
TEST(RecordWalkerIndex, RecordsAreThoseOfALineByLineReading) {
  const std::string xml =
      "<description><record kind=\"R\"><field name=\"Kind\"/><field name=\"A\"/></record>"
      "<record kind=\"S1\"><field name=\"Kind\"/><field name=\"A\"/></record>"
      "</description>";
  auto session = std::make_shared<analyzer::Session>();
  std::string error;
  ASSERT_EQ(analyzer::ParseDescription(xml, &session->description, &error), 0) << error;
  analyzer::RecordWalker walker(session);

  const char* const starts[] = {"R|",     "S1|", " R |", "R", "S|", "S1",   "\x83|",
                                "R\x83|", "RR|", "",     "|", "T|", "S1 |x"};
  const char alphabet[] = {'x', '|', '\r', '\n', '\x83', '\x7C', ' ', 'R'};
  std::mt19937 random(33);
  for (int round = 0; round < 2000; ++round) {
    std::string data;
    const int lines = static_cast<int>(random() % 12);
    for (int l = 0; l < lines; ++l) {
      data += starts[random() % (sizeof(starts) / sizeof(starts[0]))];
      const size_t length = random() % 40;
      for (size_t i = 0; i < length; ++i) data += alphabet[random() % sizeof(alphabet)];
      if (random() % 8 != 0) data += random() % 2 == 0 ? "\r\n" : "\n";
    }
    // The reading line by line: kind and field A of every record.
    std::vector<std::string> expected;
    size_t begin = 0;
    while (begin < data.size()) {
      size_t end = data.find('\n', begin);
      if (end == std::string::npos) end = data.size();
      std::string line = data.substr(begin, end - begin);
      begin = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      const std::vector<std::string> fields = FieldsReadByteByByte(line);
      std::string kind = fields[0];
      while (!kind.empty() && kind.front() == ' ') kind.erase(0, 1);
      while (!kind.empty() && kind.back() == ' ') kind.pop_back();
      if (kind != "R" && kind != "S1") continue;
      expected.push_back(kind + "=" + (fields.size() > 1 ? fields[1] : "<absent>"));
    }
    walker.ReadBytes(data);
    std::vector<std::string> got;
    while (walker.IsEnd() == 0) {
      got.push_back(std::string(walker.RecordKind()) + "=" + Value(&walker, "A"));
      if (walker.Next() != 0) break;
    }
    ASSERT_EQ(got, expected) << data;
    ASSERT_EQ(walker.record_count(), expected.size()) << data;
  }
}

}  // namespace
