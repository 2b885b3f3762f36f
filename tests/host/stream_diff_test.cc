// The diff of two recorded streams: small stream pairs, what it matched and
// every difference it reported, as the summary prints them.
#include "host/stream_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace host {
namespace {

// Width and scale are fixed, so two columns made here differ only in name or type.
std::string Column(const std::string& name, const std::string& type = "S") {
  return "{\"name\": \"" + name + "\", \"type\": \"" + type + "\", \"width\": 255, \"scale\": 4}";
}

// A code-information message: exchange_type, stock_code, exchange_unit.
std::string Info(const std::string& code, const std::string& unit,
                 const std::string& unit_type = "I") {
  // unit goes in without quotes, as JSON text: a caller writes 900000 for a number and "900000"
  // with its own quotes for a text. The other two values are quoted here.
  return "{\"function\": 112205, \"data\": {\"columns\": [" + Column("exchange_type") + ", " +
         Column("stock_code") + ", " + Column("exchange_unit", unit_type) +
         "], \"rows\": [[\"1\", \"" + code + "\", " + unit + "]]}}";
}

// A component message; components are (code, amount) pairs.
std::string Components(const std::string& code,
                       const std::vector<std::pair<std::string, std::string>>& components,
                       bool pcf = false) {
  // The components form a record set of their own, which stands as a nested object in the
  // busi_data cell of the single outer row.
  std::string inner = "{\"columns\": [" + Column("component_code_str") + ", " +
                      Column("component_amount_str") + "], \"rows\": [";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) inner += ", ";
    inner += "[\"" + components[i].first + "\", \"" + components[i].second + "\"]";
  }
  inner += "]}";
  // pcf adds the data_src column and its value together. One without the other would leave the row
  // with a different number of values than columns, which the reader rejects as bad input.
  return "{\"function\": 112206, \"data\": {\"columns\": [" + Column("exchange_type") + ", " +
         Column("stock_code") + ", " + Column("busi_data", "R") +
         (pcf ? ", " + Column("data_src", "C") : "") + "], \"rows\": [[\"1\", \"" + code + "\", " +
         inner + (pcf ? ", \" \"" : "") + "]]}}";
}

// A 112229 of the C1 layout (a name) or the C2 layout (a redemption date).
std::string FundParameter(bool c2, const std::string& exchange, const std::string& code,
                          const std::string& value) {
  // The two layouts share the function number and the first two columns; only the name of the
  // third one tells them apart.
  return "{\"function\": 112229, \"data\": {\"columns\": [" + Column("exchange_type") + ", " +
         Column("stock_code") + ", " + Column(c2 ? "redemption_date" : "stock_name") +
         "], \"rows\": [[\"" + exchange + "\", \"" + code + "\", \"" + value + "\"]]}}";
}

// Opens a day: the messages after this line belong to it until the next such line. A stream
// without one is counted under day 0, as CountsEachDayFunctionAndLayout expects.
std::string Day(int day) { return "{\"day\": " + std::to_string(day) + "}"; }

// Each line gets its line end, the last one too; StreamLinesGivesEveryLineAcrossReadBlocks covers
// a last line without one.
std::string Stream(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

// One pair of streams with the outcome and the complete list of differences expected, in the order
// in which they are reported.
struct Case {
  const char* name;
  std::vector<std::string> a, b;
  DiffOutcome outcome;
  std::vector<std::string> differences;  // as Difference::ToText gives them
};

TEST(StreamDiff, MatchesByIdentityAndReportsEachDifference) {
  const auto basket =
      std::vector<std::pair<std::string, std::string>>{{"600000", "100"}, {"600001", "200"}};
  // Messages pair up by key, not by position, and equal keys pair by occurrence: units 1, 2, 3
  // against 1, 5, 3 give the one difference 2 -> 5. Rows of busi_data pair by component code, so
  // an inserted component gives a new row count and one row only in B, while the rows after it
  // still match. A different order alone is kOrderOnly with no differences.
  const Case cases[] = {
      {"equal",
       {Info("510050", "900000"), Components("510050", basket)},
       {Info("510050", "900000"), Components("510050", basket)},
       DiffOutcome::kEqual,
       {}},
      {"one value of an inner row",
       {Components("510050", basket)},
       {Components("510050", {{"600000", "100"}, {"600001", "250"}})},
       DiffOutcome::kDiffer,
       {"112206 ETF \"510050\": busi_data row \"600001\" component_amount_str: \"200\" -> "
        "\"250\""}},
      {"a component inserted: one row, the later ones still matched",
       {Components("510050", basket)},
       {Components("510050", {{"600000", "100"}, {"600002", "300"}, {"600001", "200"}})},
       DiffOutcome::kDiffer,
       {"112206 ETF \"510050\": busi_data rows: 2 -> 3",
        "112206 ETF \"510050\": busi_data row \"600002\": only in B"}},
      {"a message missing",
       {Info("510050", "900000"), Info("510300", "900000"), Info("510500", "1")},
       {Info("510050", "900000"), Info("510500", "1")},
       DiffOutcome::kDiffer,
       {"112205 \"510300\": only in A"}},
      {"a message only in B",
       {Info("510050", "1")},
       {Info("510050", "1"), Info("159901", "2")},
       DiffOutcome::kDiffer,
       {"112205 \"159901\": only in B"}},
      {"order only",
       {Info("510050", "1"), Info("510300", "2"), Components("510050", basket)},
       {Components("510050", basket), Info("510300", "2"), Info("510050", "1")},
       DiffOutcome::kOrderOnly,
       {}},
      {"a duplicated key matched in order of occurrence",
       {Info("510050", "1"), Info("510050", "2"), Info("510050", "3")},
       {Info("510050", "1"), Info("510050", "5"), Info("510050", "3")},
       DiffOutcome::kDiffer,
       {"112205 \"510050\": exchange_unit: 2 -> 5"}},
      {"a duplicated key that occurs once less",
       {Info("510050", "1"), Info("510050", "2")},
       {Info("510050", "1")},
       DiffOutcome::kDiffer,
       {"112205 \"510050\": only in A"}},
      {"a C1 and a C2 message of the same fund",
       {FundParameter(false, "1", "510050", "50ETF"),
        FundParameter(true, "1", "510050", "20261221")},
       {FundParameter(true, "1", "510050", "20261222"),
        FundParameter(false, "1", "510050", "50ETF")},
       DiffOutcome::kDiffer,
       {"112229 C2 \"1\" \"510050\": redemption_date: \"20261221\" -> \"20261222\""}},
      {"the same code on two exchanges",
       {FundParameter(false, "1", "159901", "x"), FundParameter(false, "2", "159901", "y")},
       {FundParameter(false, "2", "159901", "y"), FundParameter(false, "1", "159901", "z")},
       DiffOutcome::kDiffer,
       {"112229 C1 \"1\" \"159901\": stock_name: \"x\" -> \"z\""}},
      {"an ETF and a PCF component message of one fund",
       {Components("159915", basket), Components("159915", basket, true)},
       {Components("159915", basket, true)},
       DiffOutcome::kDiffer,
       {"112206 ETF \"159915\": only in A"}},
      {"a column type changed",
       {Info("510050", "\"900000\"", "S")},
       {Info("510050", "\"900000\"", "I")},
       DiffOutcome::kDiffer,
       {"112205 \"510050\": exchange_unit: type \"S\" -> \"I\""}},
      {"a column added",
       {FundParameter(false, "1", "510050", "x")},
       {"{\"function\": 112229, \"data\": {\"columns\": [" + Column("exchange_type") + ", " +
        Column("stock_code") + ", " + Column("stock_name") + ", " + Column("is_etf") +
        "], \"rows\": [[\"1\", \"510050\", \"x\", \"1\"]]}}"},
       DiffOutcome::kDiffer,
       {"112229 C1 \"1\" \"510050\": is_etf: column only in B"}},
      {"days compared day by day",
       {Day(20261221), Info("510050", "1"), Day(20261222), Info("510050", "1")},
       {Day(20261221), Info("510050", "1"), Day(20261222), Info("510050", "2")},
       DiffOutcome::kDiffer,
       {"day 20261222 112205 \"510050\": exchange_unit: 1 -> 2"}},
      {"a day missing",
       {Day(20261221), Info("510050", "1"), Day(20261222), Info("510050", "1")},
       {Day(20261221), Info("510050", "1")},
       DiffOutcome::kDiffer,
       {"day 20261222 112205 \"510050\": only in A"}},
      {"the same values written with other blanks",
       {Info("510050", "1")},
       {"{\"function\":112205,\"data\":{\"columns\":[" + Column("exchange_type") + "," +
        Column("stock_code") + "," + Column("exchange_unit", "I") +
        "],\"rows\":[[\"1\",\"510050\",1]]}}"},
       DiffOutcome::kEqual,
       {}},
      {"a message that did not decode, on both sides",
       {"{\"error\": \"truncated\", \"hex\": \"0102\"}"},
       {"{\"error\": \"truncated\", \"hex\": \"0102\"}"},
       DiffOutcome::kEqual,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> found;
    // The callback gets each difference as it is found; the texts are kept in that order for the
    // comparison below.
    StreamDiff diff([&found](const Difference& d) { found.push_back(d.ToText()); });
    const std::string a = Stream(c.a), b = Stream(c.b);
    MemoryLines b_lines(b);
    // The names "A" and "B" given here are the ones used in the texts, as in "only in A", and at
    // the front of an error.
    const DiffReport report = diff.Run(DiffInput{"A", a}, &b_lines, "B");
    // The outcomes are compared by name so that a failure prints words. Making one side a
    // std::string compares the characters, not two pointers.
    EXPECT_EQ(DiffOutcomeName(report.outcome), std::string(DiffOutcomeName(c.outcome)))
        << report.error;
    EXPECT_EQ(found, c.differences);
    // The report's own count must agree with the number of calls the callback received.
    EXPECT_EQ(report.differences, static_cast<int64_t>(c.differences.size()));
  }
}

TEST(StreamDiff, CountsEachDayFunctionAndLayout) {
  // Neither stream has a day line, so the expected keys below all have day 0.
  const std::string a =
      Stream({Info("510050", "1"), Info("510300", "2"), FundParameter(false, "1", "510050", "x"),
              FundParameter(true, "1", "510050", "20261221")});
  const std::string b = Stream({Info("510050", "1"), Info("510300", "3"), Info("510500", "4"),
                                FundParameter(false, "1", "510050", "x")});
  MemoryLines b_lines(b);
  // Without a callback the differences are not handed out, but the groups in the report are still
  // counted.
  const DiffReport report = StreamDiff(nullptr).Run(DiffInput{"A", a}, &b_lines, "B");
  ASSERT_EQ(report.outcome, DiffOutcome::kDiffer);
  struct Row {
    DiffGroupKey key;
    int64_t matched, equal, differing, only_a, only_b;
  };
  // For 112205, 510050 is equal, 510300 goes from 2 to 3 and 510500 is only in B: 2 matched, of
  // which 1 equal and 1 differing, and 1 only in B. The C1 message is in both streams, the C2
  // message only in A.
  const Row expected[] = {
      {{0, 112205, Layout::kPlain}, 2, 1, 1, 0, 1},
      {{0, 112229, Layout::kC1}, 1, 1, 0, 0, 0},
      {{0, 112229, Layout::kC2}, 0, 0, 0, 1, 0},
  };
  // The loop below looks up expected groups only, so this check is what catches an extra one.
  ASSERT_EQ(report.groups.size(), std::size(expected));
  for (const Row& row : expected) {
    const auto found = report.groups.find(row.key);
    ASSERT_NE(found, report.groups.end()) << LayoutName(std::get<2>(row.key));
    const DiffGroup& g = found->second;
    // Comparing the five counts as one vector prints them all when one is wrong.
    EXPECT_EQ(std::vector<int64_t>({g.matched, g.equal, g.differing, g.only_a, g.only_b}),
              std::vector<int64_t>({row.matched, row.equal, row.differing, row.only_a, row.only_b}))
        << LayoutName(std::get<2>(row.key));
  }
}

TEST(StreamDiff, BadInputNamesTheFileAndLine) {
  const std::string good = Info("510050", "1");
  // A pair of streams of which one has a fault; the error has to name that stream and the line,
  // counted from 1.
  struct BadCase {
    const char* name;
    std::vector<std::string> a, b;
    const char* error_start;  // "NAME:LINE: "
    const char* reason_part;
  };
  // The good line put before some faults shows that the line number moves on: the second line of B
  // is reported as "B:2: ". The fault is placed now in A, now in B, so both inputs are covered.
  const BadCase cases[] = {
      {"not JSON", {good}, {good, "function=112205"}, "B:2: ", "not a JSON object"},
      {"a line cut short", {good}, {good.substr(0, good.size() - 20)}, "B:1: ", "line ends"},
      {"an empty line", {good, "", good}, {good}, "A:2: ", "an empty line"},
      {"another JSON object", {"{\"ticks\": 12, \"passes\": 1}"}, {good}, "A:1: ", "unknown key"},
      {"a row with a value too few",
       {good},
       {"{\"function\": 112205, \"data\": {\"columns\": [" + Column("stock_code") +
        "], \"rows\": [[]]}}"},
       "B:1: ",
       "0 values for 1 columns"},
      {"text after the object", {good + " x"}, {good}, "A:1: ", "text after"},
      {"not UTF-8",
       {good},
       {"{\"function\": 112205, \"data\": {\"error\": \"a\xff\", \"hex\": \"\"}}"},
       "B:1: ",
       "not UTF-8"},
      {"a bad escape", {good}, {"{\"error\": \"\\q\", \"hex\": \"\"}"}, "B:1: ", "escape"},
      {"the data before the function",
       {"{\"data\": null, \"function\": 112205}"},
       {good},
       "A:1: ",
       "before \"function\""},
      // A line that differs from its partner is read whole, past its key.
      {"damaged after the key",
       {Components("510050", {{"600000", "1"}})},
       {Components("510050", {{"600000", "1"}}).substr(0, 260) + "\x01\"]]}]]}}"},
       "B:1: ",
       ""},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = Stream(c.a), b = Stream(c.b);
    MemoryLines b_lines(b);
    const DiffReport report = StreamDiff(nullptr).Run(DiffInput{"A", a}, &b_lines, "B");
    EXPECT_EQ(report.outcome, DiffOutcome::kBadInput);
    // rfind with position 0 can match only at the start, so the error must begin with the place.
    EXPECT_EQ(report.error.rfind(c.error_start, 0), 0u) << report.error;
    EXPECT_NE(report.error.find(c.reason_part), std::string::npos) << report.error;
  }
}

TEST(StreamDiff, AMessageThatDoesNotDecodeStopsACompare) {
  const std::string a = Stream({Info("510050", "1")});
  const std::string b =
      Stream({Info("510050", "1"), "{\"error\": \"truncated\", \"hex\": \"01\"}"});
  for (const bool stop : {false, true}) {
    // Each run gets its own reader, because a run moves through the lines and the second one must
    // start at the top again.
    MemoryLines b_lines(b);
    const DiffReport report = StreamDiff(nullptr, stop).Run(DiffInput{"A", a}, &b_lines, "B");
    // By default the undecoded message is a difference like any other, since A has no partner for
    // it. With stop set, the same line ends the compare as bad input.
    EXPECT_EQ(report.outcome, stop ? DiffOutcome::kBadInput : DiffOutcome::kDiffer);
    if (stop) {
      EXPECT_EQ(report.error.rfind("B:2: a message that does not decode", 0), 0u);
    }
  }
}

TEST(StreamDiff, StreamLinesGivesEveryLineAcrossReadBlocks) {
  // Lines longer than a read block, a last line without its line end.
  const std::string long_line(3 << 20, 'x');
  // The two line ends after the long line make an empty line, which must come out as a line of its
  // own. The long line is 3 << 20 bytes, 3 MiB.
  const std::string bytes = "a\n" + long_line + "\n\nb";
  // tmpfile opens for both writing and reading, and the file is removed when it is closed.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Writing leaves the position at the end, and C requires a reposition between writing and
  // reading on the same stream.
  std::rewind(file);
  StreamLines lines(file);
  // Holds strings, not views, so the lines compared at the end do not depend on the reader's
  // buffer.
  std::vector<std::string> got;
  std::string_view line;
  std::string error;
  while (lines.Next(&line, &error)) got.emplace_back(line);
  // Closed only after the last call of Next, since lines reads from this file.
  std::fclose(file);
  EXPECT_EQ(got, (std::vector<std::string>{"a", long_line, "", "b"}));
  // Next returns false both at the end and on a failure; an empty error shows that the loop
  // stopped at the end.
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace host
