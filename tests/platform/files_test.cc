// Reading whole regular files: the limit a reader sets, the kept buffer,
// reading over the bytes of the last read, and what is not a regular file.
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

// Read over bytes that differ from the file's at one place (before, on and
// after the ends of the 256 KB chunks the reads are compared in) or not at
// all, or that are of another size: the buffer always ends as the file's
// bytes, and same says whether it held them already.
TEST(ReadRegularFileOver, EndsWithTheFilesBytesAndSaysWhetherTheyWereHeld) {
  testing_support::TempDir dir;
  constexpr size_t kChunk = 256 * 1024;
  std::string file(2 * kChunk + 1000, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + i % 23);
  const std::string path = dir.Write("data.bin", file);
  const struct {
    const char* what;
    size_t held_size;
    size_t differs_at;  // npos: nowhere
    bool same;
  } kCases[] = {
      {"the same bytes", file.size(), std::string::npos, true},
      {"the first byte differs", file.size(), 0, false},
      {"the last byte of a chunk", file.size(), kChunk - 1, false},
      {"the first byte of the next", file.size(), kChunk, false},
      {"inside the last, short one", file.size(), 2 * kChunk + 500, false},
      {"the last byte", file.size(), file.size() - 1, false},
      {"a byte shorter", file.size() - 1, std::string::npos, false},
      {"a byte longer", file.size() + 1, std::string::npos, false},
      {"nothing held", 0, std::string::npos, false},
  };
  std::string chunk;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string bytes = file;
    bytes.resize(c.held_size, 'z');
    if (c.differs_at != std::string::npos) bytes[c.differs_at] ^= 0x20;
    bool same = !c.same;
    int error = 0;
    platform::FileStamp stamp;
    EXPECT_EQ(platform::ReadRegularFileOver(path.c_str(), &bytes, &chunk, &same, &error, &stamp),
              0);
    EXPECT_EQ(same, c.same);
    EXPECT_TRUE(bytes == file);
    EXPECT_TRUE(stamp.exists);
    EXPECT_EQ(stamp.size, file.size());
  }
  // An empty file over an empty buffer holds what was held.
  dir.Write("empty.txt", "");
  std::string bytes;
  bool same = false;
  EXPECT_EQ(platform::ReadRegularFileOver(dir.Path("empty.txt").c_str(), &bytes, &chunk, &same,
                                          nullptr, nullptr),
            0);
  EXPECT_TRUE(same);
  // A file that cannot be opened leaves the buffer as it was.
  bytes = "kept";
  int error = 0;
  EXPECT_EQ(platform::ReadRegularFileOver(dir.Path("missing.txt").c_str(), &bytes, &chunk, &same,
                                          &error, nullptr),
            -1);
  EXPECT_FALSE(same);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(bytes, "kept");
}

}  // namespace
