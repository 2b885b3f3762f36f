// The command line, the date and pass arithmetic, the summary and the
// early exits of a run.
#include "host/host_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/run_summary.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

// Checks how the host reads its command line, judges dates, sizes a pass, prints its run summary
// and picks an exit code when a run fails early. The parser tests go through Parse, which adds the
// program name and turns a brace list into argc and argv, so a case lists just its options. The
// other tests call the host's functions directly, and the last one works on files in a temporary
// folder owned by its fixture. Table rows carry a name or their input, which is printed when an
// expectation fails.
int Parse(std::vector<const char*> args, HostOptions* options) {
  args.insert(args.begin(), "scanhost");
  // The vector ends without the null pointer that main's argv has, so the parser must go by argc
  // alone.
  return ParseHostArguments(static_cast<int>(args.size()), args.data(), options);
}

// The parser's result for options a run can start with. Any other result is an exit code: --help
// gives kExitOk, yet nothing is to be run.
constexpr int kGoOn = -1;

// The refused rows hold the rules between options: --ticks goes with neither --passes nor
// --interval-ms, --to needs --date, --weekdays needs --to, and a date range or a module comparison
// excludes --interval-ms. Counts are plain digits, so "+5", "1e3" and "1.5" fail. 999999999 is
// accepted, while 9999999999 would not fit a 32-bit int.
TEST(HostArguments, Table) {
  const struct {
    const char* name;
    std::vector<const char*> args;
    int result;
  } cases[] = {
      {"config only", {"--config", "a.ini"}, kGoOn},
      {"info without config", {"--info"}, kGoOn},
      {"info with module", {"--module", "x.so", "--info"}, kGoOn},
      {"passes", {"--config", "a.ini", "--passes", "3"}, kGoOn},
      {"ticks", {"--config", "a.ini", "--ticks", "12"}, kGoOn},
      {"interval", {"--config", "a.ini", "--interval-ms", "100"}, kGoOn},
      {"step", {"--config", "a.ini", "--passes", "3", "--step"}, kGoOn},
      {"info with step", {"--info", "--step"}, kExitUsage},
      {"equals form", {"--config=a.ini", "--ticks=5"}, kGoOn},
      {"every output",
       {"--config", "a", "--out", "o", "--log", "l", "--summary-json", "s", "--date", "20240102",
        "--config-encoding", "utf8"},
       kGoOn},
      {"days", {"--config", "a", "--date", "20261221", "--to", "20261223", "--weekdays"}, kGoOn},
      {"compare", {"--config", "a", "--compare-module", "b.so", "--passes", "2"}, kGoOn},
      {"help", {"--help"}, kExitOk},
      {"nothing", {}, kExitUsage},
      {"to without date", {"--config", "a", "--to", "20261223"}, kExitUsage},
      {"weekdays without to", {"--config", "a", "--date", "20261221", "--weekdays"}, kExitUsage},
      {"to with interval",
       {"--config", "a", "--date", "20261221", "--to", "20261222", "--interval-ms", "5"},
       kExitUsage},
      {"compare with interval",
       {"--config", "a", "--compare-module", "b", "--interval-ms", "5"},
       kExitUsage},
      {"info with compare", {"--info", "--compare-module", "b"}, kExitUsage},
      {"module without config", {"--module", "x.so"}, kExitUsage},
      {"passes with ticks", {"--config", "a", "--passes", "1", "--ticks", "2"}, kExitUsage},
      {"ticks with interval", {"--config", "a", "--ticks", "1", "--interval-ms", "2"}, kExitUsage},
      {"info with ticks", {"--info", "--ticks", "2"}, kExitUsage},
      {"negative ticks", {"--config", "a", "--ticks", "-1"}, kExitUsage},
      {"ticks not a number", {"--config", "a", "--ticks", "many"}, kExitUsage},
      {"fractional passes", {"--config", "a", "--passes", "1.5"}, kExitUsage},
      {"signed ticks", {"--config", "a", "--ticks", "+5"}, kExitUsage},
      {"exponent ticks", {"--config", "a", "--ticks", "1e3"}, kExitUsage},
      {"nine digits", {"--config", "a", "--ticks", "999999999"}, kGoOn},
      {"ten digits", {"--config", "a", "--ticks", "9999999999"}, kExitUsage},
      {"overflowing passes", {"--config", "a", "--passes", "99999999999999999999"}, kExitUsage},
      {"repeated ticks", {"--config", "a", "--ticks", "1", "--ticks", "2"}, kExitUsage},
      {"missing value", {"--config"}, kExitUsage},
      {"unknown option", {"--config", "a", "--verbose"}, kExitUsage},
      {"stray argument", {"--config", "a", "extra"}, kExitUsage},
      {"bad encoding", {"--config", "a", "--config-encoding", "latin1"}, kExitUsage},
  };
  for (const auto& c : cases) {
    // Fresh options for each row, so that nothing set by an earlier row can affect the next one.
    HostOptions options;
    EXPECT_EQ(Parse(c.args, &options), c.result) << c.name;
  }
}

TEST(HostArguments, FillsOptions) {
  HostOptions defaults;
  // An assertion, not an expectation: the fields below mean nothing if the parse failed.
  ASSERT_EQ(Parse({"--config", "a.ini"}, &defaults), kGoOn);
  EXPECT_EQ(defaults.config_path, "a.ini");
  // Without a drive option a run is a single pass.
  EXPECT_EQ(defaults.mode, DriveMode::kPasses);
  EXPECT_EQ(defaults.passes, 1);
  EXPECT_EQ(defaults.encoding, ConfigEncoding::kAuto);
  EXPECT_TRUE(defaults.module_path.empty());
  EXPECT_FALSE(defaults.info);

  HostOptions ticks;
  ASSERT_EQ(Parse({"--config", "a", "--ticks", "12", "--module", "m.so", "--config-encoding", "gbk",
                   "--date", "20240229"},
                  &ticks),
            kGoOn);
  EXPECT_EQ(ticks.mode, DriveMode::kTicks);
  EXPECT_EQ(ticks.ticks, 12);
  EXPECT_EQ(ticks.module_path, "m.so");
  EXPECT_EQ(ticks.encoding, ConfigEncoding::kGbk);
  // The date stays text here. RunHost answers an impossible one with kExitDate, as the last test
  // expects.
  EXPECT_EQ(ticks.date, "20240229");

  HostOptions forever;
  ASSERT_EQ(Parse({"--config", "a", "--interval-ms", "250", "--out", "o.jsonl", "--log", "l.txt",
                   "--summary-json", "s.json"},
                  &forever),
            kGoOn);
  // --interval-ms selects the endless mode by itself; no count of ticks or passes comes with it.
  EXPECT_EQ(forever.mode, DriveMode::kForever);
  EXPECT_EQ(forever.interval_ms, 250);
  EXPECT_EQ(forever.out_path, "o.jsonl");
  EXPECT_EQ(forever.log_path, "l.txt");
  EXPECT_EQ(forever.summary_path, "s.json");

  HostOptions passes;
  ASSERT_EQ(Parse({"--config", "a", "--passes", "4"}, &passes), kGoOn);
  EXPECT_EQ(passes.mode, DriveMode::kPasses);
  EXPECT_EQ(passes.passes, 4);

  HostOptions info;
  ASSERT_EQ(Parse({"--info"}, &info), kGoOn);
  EXPECT_TRUE(info.info);
}

// A date is exactly eight digits, a real calendar day, in the years 1970 to 2199. "+2024010" and "
// 2024010" are eight characters long, so a check of the length alone would let them through.
// 20000229 holds because 2000 is divisible by 400.
TEST(ParseDate, Table) {
  const struct {
    const char* text;
    bool ok;
    int year, month, day;
  } cases[] = {
      {"20240102", true, 2024, 1, 2},
      {"19700101", true, 1970, 1, 1},
      {"21991231", true, 2199, 12, 31},
      {"20240229", true, 2024, 2, 29},
      {"20000229", true, 2000, 2, 29},
      {"19000229", false, 0, 0, 0},
      {"20230229", false, 0, 0, 0},
      {"20240431", false, 0, 0, 0},
      {"20241301", false, 0, 0, 0},
      {"20240001", false, 0, 0, 0},
      {"20240100", false, 0, 0, 0},
      {"19691231", false, 0, 0, 0},
      {"22000101", false, 0, 0, 0},
      {"2024012", false, 0, 0, 0},
      {"202401021", false, 0, 0, 0},
      {"2024-1-2", false, 0, 0, 0},
      {"+2024010", false, 0, 0, 0},
      {" 2024010", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // No valid date yields -1, so a value written before a failure would show.
    int year = -1, month = -1, day = -1;
    EXPECT_EQ(ParseDate(c.text, &year, &month, &day), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(year, c.year) << c.text;
      EXPECT_EQ(month, c.month) << c.text;
      EXPECT_EQ(day, c.day) << c.text;
    } else {
      EXPECT_EQ(year, -1) << c.text;  // untouched on failure
    }
  }
}

// A pass takes two ticks per entry and counts at least six entries: 3 gives 6 x 2 = 12, 7 gives
// 14, and a negative count gives 12 as well.
TEST(RunSummary, TicksPerPassFollowTheListSize) {
  const struct {
    int count;
    int64_t ticks;
  } cases[] = {{-1, 12}, {0, 12}, {3, 12}, {6, 12}, {7, 14}, {20, 40}};
  for (const auto& c : cases) EXPECT_EQ(TicksPerPass(c.count), c.ticks) << c.count;
}

TEST(RunSummary, JsonAndText) {
  RunSummary summary;
  summary.ticks = 25;
  summary.passes = 2;
  // The larger key goes in first, here and for logs and results, while the expected output is in
  // ascending order.
  summary.messages[112206] = 3;
  summary.messages[112205] = 4;
  summary.logs[8] = 2;
  summary.logs[2] = 1;
  // The results add up to the ticks, 2 + 23 = 25. They appear in the text but not in the JSON.
  summary.results[1] = 2;
  summary.results[0] = 23;
  summary.elapsed_ms = 17;
  EXPECT_EQ(DumpJsonLine(summary.ToJson()),
            R"({"ticks": 25, "passes": 2, "messages": {"112205": 4, "112206": 3}, )"
            R"("logs": {"2": 1, "8": 2}, "elapsed_ms": 17})");
  EXPECT_EQ(summary.ToText(),
            "scanhost: 25 ticks, 2 passes in 17 ms\n"
            "scanhost: TimeCall results: 0 x23, 1 x2\n"
            "scanhost: messages: 7 (112205 x4, 112206 x3)\n"
            "scanhost: log lines: 3 (level 2 x1, level 8 x2)\n");

  // Messages of no known function are counted apart and raise the total from 7 to 8. At zero, as
  // above, neither output mentions them.
  summary.unknown_messages = 1;
  EXPECT_EQ(summary.ToJson()["messages"]["unknown"], 1);
  EXPECT_NE(summary.ToText().find("messages: 8 (112205 x4, 112206 x3, unknown x1)"),
            std::string::npos);

  // Empty maps still print as {}, so a reader of the JSON finds the same keys after a run without
  // ticks.
  const RunSummary empty;
  EXPECT_EQ(DumpJsonLine(empty.ToJson()),
            R"({"ticks": 0, "passes": 0, "messages": {}, "logs": {}, "elapsed_ms": 0})");
}

// A folder of files for one test, removed afterwards.
class HostRunTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    return folder_.Write(name, bytes);
  }
  std::string Path(const std::string& name) { return folder_.Path(name); }

  // Must stay declared before dir_, which is bound from it: members are initialised in the order
  // of their declaration.
  testing_support::TempDir folder_;
  const std::string& dir_ = folder_.path();
};

// Options naming a config file and a module, with the rest at their defaults.
HostOptions Options(const std::string& config, const std::string& module) {
  HostOptions options;
  options.config_path = config;
  options.module_path = module;
  return options;
}

// Some rows hold two faults to fix the order of the checks. With a file that is no library as
// module, a missing config still gives kExitConfig and an unwritable output kExitOutput, so both
// come before the module is loaded.
TEST_F(HostRunTest, EarlyFailuresGiveTheirExitCodes) {
  const std::string config = Write("a.ini", "[etf]\ncount=6\n");
  const std::string not_a_module = Write("libfake.so", "not a library");
  const std::string missing_module = dir_ + "/libnothere.so";
  HostOptions bad_date = Options(config, "");
  // Eight digits in the right form; just the calendar refuses it, as February has no 30th.
  bad_date.date = "20230230";
  HostOptions info = Options("", missing_module);
  info.info = true;
  HostOptions bad_to = Options(config, "");
  bad_to.date = "20261221";
  bad_to.to = "20261232";
  // Copies the valid start date, then ends one day before it.
  HostOptions backwards = bad_to;
  backwards.to = "20261220";
  HostOptions weekend = bad_to;
  // A Saturday and a Sunday: the range is in order, but --weekdays leaves no day to run.
  weekend.date = "20261226";
  weekend.to = "20261227";
  weekend.weekdays = true;
  HostOptions unwritable = Options(config, not_a_module);
  // The folders do not exist, so opening the file for writing fails.
  unwritable.out_path = dir_ + "/no/such/folder/out.jsonl";
  const struct {
    const char* name;
    HostOptions options;
    int exit_code;
  } cases[] = {
      {"missing config", Options(dir_ + "/missing.ini", not_a_module), kExitConfig},
      {"config is a folder", Options(dir_, not_a_module), kExitConfig},
      {"bad date", bad_date, kExitDate},
      {"--to not a date", bad_to, kExitDate},
      {"--to before --date", backwards, kExitDate},
      {"a weekend with --weekdays", weekend, kExitDate},
      {"module path missing", Options(config, missing_module), kExitModule},
      {"module is not a library", Options(config, not_a_module), kExitModule},
      {"info of a missing module", info, kExitModule},
      {"output file cannot be opened", unwritable, kExitOutput},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunHost(c.options), c.exit_code) << c.name;
  }
}

}  // namespace
}  // namespace host
