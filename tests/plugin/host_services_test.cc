// The log forwarder: every line reaches the host whole, with its prefix
// and level, whether it fits the forwarder's own area or not.
#include "plugin/services/host_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Line {
  std::string text;
  int level;
  int tag;
};
std::vector<Line> g_lines;

int VM_WINAPI Receive(const char* line, int level, int tag) {
  g_lines.push_back(Line{line, level, tag});
  return 0;
}

TEST(WriteLog, ForwardsEveryLengthWholeWithItsPrefix) {
  ASSERT_EQ(plugin::RegisterCallback(sdk::kCallbackLog, reinterpret_cast<void*>(&Receive)), 0);
  // Around the length that still fits the forwarder's area (1536 bytes with
  // the prefix and the terminator), and far beyond it.
  for (size_t length : {size_t{0}, size_t{1}, size_t{1521}, size_t{1522}, size_t{1523},
                        size_t{1524}, size_t{5000}}) {
    SCOPED_TRACE(length);
    std::string message(length, 'm');
    if (length > 0) message.back() = 'z';
    g_lines.clear();
    plugin::WriteLog(message, plugin::kLogError);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].text, "vonmar.dll..." + message);
    EXPECT_EQ(g_lines[0].level, plugin::kLogError);
    EXPECT_EQ(g_lines[0].tag, 3);
  }
  plugin::ClearCallbacks();
  g_lines.clear();
  plugin::WriteLog("dropped", plugin::kLogError);
  EXPECT_TRUE(g_lines.empty());
}

}  // namespace
