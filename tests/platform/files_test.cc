// Reading whole regular files: the limit a reader sets, the kept buffer,
// and what is not a regular file.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ReadRegularFileUpTo, ReadsUpToTheLimitAndRefusesALargerFile) {
  testing_support::TempDir dir;
  const std::string path = dir.Write("data.txt", "0123456789");
  const struct {
    uint64_t limit;
    int result;
    const char* bytes;  // what the buffer holds afterwards
  } kCases[] = {
      {10, 0, "0123456789"},
      {1000, 0, "0123456789"},
      {9, 2, "kept"},  // one byte over: not read, the buffer untouched
      {0, 2, "kept"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.limit);
    std::string bytes = "kept";
    int error = 0;
    EXPECT_EQ(platform::ReadRegularFileUpTo(path.c_str(), c.limit, &bytes, &error), c.result);
    EXPECT_EQ(bytes, c.bytes);
  }

  // The buffer is reused: a longer one is cut, a shorter one grown.
  std::string bytes(64, 'x');
  EXPECT_EQ(platform::ReadRegularFileUpTo(path.c_str(), 100, &bytes, nullptr), 0);
  EXPECT_EQ(bytes, "0123456789");
  dir.Write("data.txt", "");
  EXPECT_EQ(platform::ReadRegularFileUpTo(path.c_str(), 0, &bytes, nullptr), 0);
  EXPECT_EQ(bytes, "");

  int error = 0;
  EXPECT_EQ(platform::ReadRegularFileUpTo(dir.Path("missing.txt").c_str(), 100, &bytes, &error),
            -1);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(platform::ReadRegularFileUpTo(nullptr, 100, &bytes, &error), -1);
}

}  // namespace
