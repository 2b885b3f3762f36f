// The built scanhost program against the real module.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

const std::string kScanhost = SCANHOST_PATH;
const std::string kModule = VONMAR_MODULE_PATH;

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class ScanhostTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    return folder_.Write(name, bytes);
  }
  std::string Read(const std::string& name) { return folder_.Read(name); }
  // Runs scanhost with args; stdout and stderr land in out.txt and err.txt.
  int Run(const std::string& args) {
    const std::string command = Quote(kScanhost) + " " + args + " >" + Quote(dir_ + "/out.txt") +
                                " 2>" + Quote(dir_ + "/err.txt");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testing_support::TempDir folder_;
  const std::string& dir_ = folder_.path();
};

TEST_F(ScanhostTest, InfoPrintsTheThreeProperties) {
  ASSERT_EQ(Run("--module " + Quote(kModule) + " --info"), 0) << Read("err.txt");
  EXPECT_EQ(Read("out.txt"), "ETF vonmar.dll V8.0.9.4\n");
  // The default module is the one beside the program.
  ASSERT_EQ(Run("--info"), 0) << Read("err.txt");
  EXPECT_EQ(Read("out.txt"), "ETF vonmar.dll V8.0.9.4\n");
}

TEST_F(ScanhostTest, FailuresEndWithAMessageAndTheirCode) {
  const std::string config = Write("a.ini", "[etf]\ncount=6\n");
  const struct {
    const char* name;
    std::string args;
    int code;
  } cases[] = {
      {"missing config", "--module " + Quote(kModule) + " --config " + Quote(dir_ + "/none.ini"),
       3},
      {"bad module path", "--module " + Quote(dir_ + "/libnone.so") + " --config " + Quote(config),
       5},
      {"bad module path for --info", "--module " + Quote(dir_ + "/libnone.so") + " --info", 5},
      {"no config argument", "--module " + Quote(kModule), 2},
      {"bad date", "--config " + Quote(config) + " --date 20231301", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), c.code) << c.name;
    const std::string err = Read("err.txt");
    EXPECT_EQ(err.rfind("scanhost: ", 0), 0u) << c.name << ": " << err;
    EXPECT_EQ(Read("out.txt"), "") << c.name;
  }
}

// Twelve ticks are one pass over the six built-in entries; the first one
// names a real ETF file, so its two messages come out as JSON lines.
TEST_F(ScanhostTest, TwelveTicksAreOnePassOfTheDefaultList) {
  const std::string config =
      Write("a.ini", "[etf]\r\netfpath0=" + std::string(VONMAR_REALDATA_ETF) +
                         "\r\n[miscconfig]\r\ninterval_time=0\r\n");
  ASSERT_EQ(Run("--module " + Quote(kModule) + " --config " + Quote(config) + " --ticks 12 --log " +
                Quote(dir_ + "/log.txt") + " --summary-json " + Quote(dir_ + "/summary.json")),
            0)
      << Read("err.txt");

  const nlohmann::json summary = nlohmann::json::parse(Read("summary.json"));
  EXPECT_EQ(summary["ticks"], 12);
  EXPECT_EQ(summary["passes"], 1);
  ASSERT_TRUE(summary.contains("messages"));
  ASSERT_TRUE(summary.contains("logs"));
  ASSERT_TRUE(summary.contains("elapsed_ms"));
  EXPECT_EQ(summary["messages"].value("112205", 0), 1) << summary.dump();
  EXPECT_EQ(summary["messages"].value("112206", 0), 1) << summary.dump();

  // Standard output holds exactly the messages, one JSON object a line.
  const std::string out = Read("out.txt");
  std::vector<nlohmann::json> lines;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(nlohmann::json::parse(out.substr(start, end - start)));
  }
  EXPECT_EQ(start, out.size()) << "output does not end with a newline";
  ASSERT_EQ(lines.size(), 2u) << out;
  EXPECT_EQ(lines[0]["function"], 112205);
  EXPECT_EQ(lines[1]["function"], 112206);
  EXPECT_TRUE(lines[0]["data"].contains("columns"));
  EXPECT_TRUE(lines[1]["data"].contains("rows"));

  // Every log line is LEVEL<TAB>text with the module's prefix, and the
  // summary counted them all.
  const std::string log = Read("log.txt");
  int64_t counted = 0;
  for (const auto& item : summary["logs"].items()) counted += item.value().get<int64_t>();
  int64_t seen = 0;
  start = 0;
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_TRUE(summary["logs"].contains(line.substr(0, tab))) << line;
    EXPECT_EQ(line.compare(tab + 1, 13, "vonmar.dll..."), 0) << line;
    ++seen;
  }
  EXPECT_EQ(seen, counted);
  EXPECT_GT(seen, 0);
}

// A UTF-8 file reaches the module as GBK, --passes follows "count", and
// --date moves the module's day: the dated path of entry 6 resolves to the
// replayed day, and the module's GBK log lines come back as UTF-8.
TEST_F(ScanhostTest, Utf8ConfigDatedPathAndPassLength) {
  const std::string name = "ETF\xE7\xBB\x9D\xE5\xAF\xB9\xE4\xBB\xB7\xE5\x80\xBC";  // ETF绝对价值
  const std::string config =
      Write("u.ini", "[etf]\ncount=7\netfname6=" + name + "\netfcode6=" + name +
                         "\nexchangetype6=1\netfpath6=" + dir_ + "/fund_YYYYMMDD.ETF\n");
  ASSERT_EQ(
      Run("--module " + Quote(kModule) + " --config " + Quote(config) + " --date 20200430 --log " +
          Quote(dir_ + "/log.txt") + " --summary-json " + Quote(dir_ + "/summary.json")),
      0)
      << Read("err.txt");
  const nlohmann::json summary = nlohmann::json::parse(Read("summary.json"));
  EXPECT_EQ(summary["ticks"], 14);
  EXPECT_EQ(summary["passes"], 1);
  const std::string log = Read("log.txt");
  EXPECT_NE(log.find(dir_ + "/fund_20200430.ETF"), std::string::npos) << log;
  EXPECT_NE(log.find(name), std::string::npos) << log;
  // The choice `auto` made is named on standard error.
  EXPECT_NE(Read("err.txt").find("scanhost: " + config +
                                 ": not pure ASCII and valid UTF-8: read as UTF-8"),
            std::string::npos)
      << Read("err.txt");
}

}  // namespace
