/*
 * Writes small files into a temporary folder, loads them with LineList and compares the lines with
 * those of a reader that fills a 1024-byte buffer per read. A table gives the expected lines by
 * hand, and a slow model recomputes them for random files. The other tests cover what a load
 * leaves behind: a failed one returns a negative code and keeps the earlier lines, a successful
 * one replaces them, and a stamped one also reports the state of the file.
 */
#include "fileutil/line_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/host_double.h"
#include "tests/support/watchdog.h"

namespace {

using fileutil::LineList;
using testing_support::TempDir;

std::vector<std::string> Lines(const LineList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
  return out;
}

// One file content with the lines expected for each stop. header_lines equals all_lines unless a
// line contains TAGTAG; then it holds the lines before that one.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> all_lines;
  std::vector<std::string> header_lines;
};

TEST(LineList, SplitsAsALineReaderWithA1024ByteBufferDoes) {
  const std::string a2500(2500, 'a');
  const std::string b1023(1023, 'b');
  // A read takes at most 1023 bytes, so 2500 letters come as 1023, 1023 and 454, and an empty read
  // after the line feed adds the last entry. After exactly 1023 letters the line feed is left for
  // the next read, which makes an empty line of it. The NUL case passes its length, 9, because a
  // string built from the bare literal would end at the NUL. The byte order mark is split from the
  // B, which a hex escape would take as another digit.
  const LineCase cases[] = {
      {"empty file", "", {""}, {""}},
      {"ends with LF", "A=1\nB=2\n", {"A=1", "B=2", ""}, {"A=1", "B=2", ""}},
      {"no final LF", "A=1\nB=2", {"A=1", "B=2"}, {"A=1", "B=2"}},
      {"CRLF", "A=1\r\nTAGTAG\r\nX|Y\r\n", {"A=1", "TAGTAG", "X|Y", ""}, {"A=1"}},
      {"cut at the last CR", "ab\rcd\ref\n", {"ab\rcd", ""}, {"ab\rcd", ""}},
      {"lone CR line", "\r\n\r\n", {"", "", ""}, {"", "", ""}},
      {"TAGTAG inside a line ends the header",
       "K=v\nxxTAGTAGyy\nZ=1\n",
       {"K=v", "xxTAGTAGyy", "Z=1", ""},
       {"K=v"}},
      {"TAGTAG with a trailing blank", "K=v\nTAGTAG \n", {"K=v", "TAGTAG ", ""}, {"K=v"}},
      {"2500 characters",
       a2500 + "\n",
       {a2500.substr(0, 1023), a2500.substr(1023, 1023), a2500.substr(2046), ""},
       {a2500.substr(0, 1023), a2500.substr(1023, 1023), a2500.substr(2046), ""}},
      {"exactly 1023 then LF", b1023 + "\nz", {b1023, "", "z"}, {b1023, "", "z"}},
      {"exactly 1023 at the end", b1023, {b1023, ""}, {b1023, ""}},
      {"UTF-8 byte order mark skipped",
       "\xEF\xBB\xBF[ETF50]\r\nTAGTAG\r\n",
       {"[ETF50]", "TAGTAG", ""},
       {"[ETF50]"}},
      {"byte order mark alone", "\xEF\xBB\xBF", {""}, {""}},
      {"byte order mark later is text",
       "A\n\xEF\xBB\xBF"
       "B",
       {"A",
        "\xEF\xBB\xBF"
        "B"},
       {"A",
        "\xEF\xBB\xBF"
        "B"}},
      {"NUL ends the text of its line",
       std::string("ab\0cd\nef\n", 9),
       {"ab", "ef", ""},
       {"ab", "ef", ""}},
  };
  TempDir dir;
  for (const LineCase& c : cases) {
    const std::string path = dir.Write("f.txt", c.bytes);
    LineList all;
    LineList header;
    ASSERT_EQ(all.Load(path.c_str(), LineList::Stop::kAtEnd), 0) << c.name;
    ASSERT_EQ(header.Load(path.c_str(), LineList::Stop::kBeforeTagLine), 0) << c.name;
    EXPECT_EQ(Lines(all), c.all_lines) << c.name;
    EXPECT_EQ(Lines(header), c.header_lines) << c.name;
  }
}

// The lines of bytes as a reader of one line at a time into a 1024-byte
// buffer takes them, byte by byte: up to and including a line feed, at most
// 1023 bytes a read; the text stops at a NUL, loses its line feed and is cut
// at its last carriage return.
std::vector<std::string> LinesReadByteByByte(const std::string& bytes) {
  std::vector<std::string> lines;
  // A file shorter than three bytes compares unequal and starts at 0; a compare from 0 is valid on
  // an empty string too.
  size_t pos = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (;;) {
    std::string read;
    while (pos < bytes.size() && read.size() < 1023) {
      read += bytes[pos++];
      if (read.back() == '\n') break;
    }
    // A read that is neither full nor ended by a line feed has met the end of the file. A full one
    // is not the last: 1023 letters at the end of a file are followed by an empty read, and so by
    // an empty line.
    const bool last = read.size() < 1023 && (read.empty() || read.back() != '\n');
    std::string text;
    // The NUL is looked for first, so line ends after it have no effect: "a\0b\r\n" gives "a".
    for (char c : read) {
      if (c == '\0') break;
      text += c;
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Cuts once, at the last carriage return: "ab\rcd\r" gives "ab\rcd".
    const size_t cr = text.rfind('\r');
    if (cr != std::string::npos) text.resize(cr);
    lines.push_back(text);
    if (last) return lines;
  }
}

TEST(LineList, RandomFilesSplitAsAByteByByteReading) {
  // Few letters, many line ends: CRs inside lines, CR LF pairs, NULs, lines
  // near 1023 bytes and files that end anywhere in a line.
  const char alphabet[] = {'a', 'b', '|', '\r', '\n', '\0', '\xC6'};
  // The fixed seed gives the same files on every run, so the round number in a failure is enough
  // to find the bytes again.
  std::mt19937 random(21);
  TempDir dir;
  LineList list;
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    const size_t lines = random() % 12;
    for (size_t l = 0; l < lines; ++l) {
      // One length in four is 1000 to 1059, on both sides of the 1023 limit; the others are 0 to
      // 89.
      const size_t length = random() % 4 == 0 ? 1000 + random() % 60 : random() % 90;
      for (size_t i = 0; i < length; ++i) {
        // Mostly letters, so that the line ends stand at every offset.
        bytes += random() % 8 != 0 ? alphabet[random() % 3] : alphabet[3 + random() % 4];
      }
      if (random() % 3 != 0) bytes += random() % 2 == 0 ? "\r\n" : "\n";
    }
    const std::string path = dir.Write("random.txt", bytes);
    ASSERT_EQ(list.Load(path.c_str(), LineList::Stop::kAtEnd), 0);
    ASSERT_EQ(Lines(list), LinesReadByteByByte(bytes)) << "round " << round;
  }
}

TEST(LineList, FailuresLeaveTheListAsItWas) {
  testing_support::CapturedHost host;
  TempDir dir;
  LineList list;
  ASSERT_EQ(list.Load(dir.Write("f.txt", "one\ntwo").c_str(), LineList::Stop::kAtEnd), 0);
  // Null gives -1, an empty path -2 and a file that cannot be opened -3; of the three, the last
  // alone writes a log line.
  EXPECT_EQ(list.Load(nullptr, LineList::Stop::kAtEnd), -1);
  EXPECT_EQ(list.Load("", LineList::Stop::kAtEnd), -2);
  EXPECT_TRUE(host.logs.empty()) << "null and empty paths are not logged";

  const std::string missing = dir.path() + "/missing.etf";
  EXPECT_EQ(list.Load(missing.c_str(), LineList::Stop::kAtEnd), -3);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(host.logs.size(), 1u);
  EXPECT_EQ(host.logs[0].level, 8);
  EXPECT_EQ(host.logs[0].text, "vonmar.dll..." + testing_support::Gbk("打开文件[路径:") + missing +
                                   testing_support::Gbk("]失败,请检查!错误代码: ") + "2" +
                                   testing_support::Gbk(", 错误原因: ") + std::strerror(2));
}

#if !defined(_WIN32)  // FIFOs and unreadable folders are POSIX's
TEST(LineList, AFifoOrAFolderFailsLikeAFileThatCannotBeOpened) {
  struct Case {
    const char* name;
    bool fifo;  // else a folder
    int error;
  };
  const Case cases[] = {{"FIFO without a writer", true, ENXIO}, {"folder", false, EISDIR}};
  TempDir dir;
  // A blocking open of a FIFO for reading waits for a writer, and none comes here, so the expected
  // -3 needs an open that does not wait.
  testing_support::Watchdog watchdog(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new double for each case, so that the count of two below covers this case's failed loads,
    // one for each stop.
    testing_support::CapturedHost host;
    const std::string path = dir.Path(std::string(c.name) + "v21.etf");
    ASSERT_EQ(c.fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0);
    LineList list;
    ASSERT_EQ(list.Load(dir.Write("f.txt", "kept").c_str(), LineList::Stop::kAtEnd), 0);
    for (LineList::Stop stop : {LineList::Stop::kAtEnd, LineList::Stop::kBeforeTagLine}) {
      EXPECT_EQ(list.Load(path.c_str(), stop), -3);
    }
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"kept"}));
    const std::string line = "vonmar.dll..." + testing_support::Gbk("打开文件[路径:") + path +
                             testing_support::Gbk("]失败,请检查!错误代码: ") +
                             std::to_string(c.error) + testing_support::Gbk(", 错误原因: ") +
                             std::strerror(c.error);
    ASSERT_EQ(host.logs.size(), 2u);
    for (const auto& log : host.logs) {
      EXPECT_EQ(log.level, 8);
      EXPECT_EQ(log.text, line);
    }
  }
}
#endif

// The stamp a load gives is the one a stat of the file gives, and changes
// with the file; a missing file gives no stamp, and with kQuiet no log line;
// a file that is there but cannot be read is logged either way.
TEST(LineList, AStampedLoadGivesTheStatStampAndMayPassOverAMissingFile) {
  testing_support::CapturedHost host;
  TempDir dir;
  LineList list;
  platform::FileStamp stamp;
  const std::string path = dir.Write("s.txt", "one\ntwo");
  ASSERT_EQ(list.Load(path.c_str(), LineList::Stop::kAtEnd, &stamp, LineList::Missing::kQuiet), 0);
  EXPECT_TRUE(stamp.exists);
  EXPECT_EQ(stamp, platform::StatFile(path.c_str()));
  // 7 is 3 + 1 + 3 bytes. The rewrite adds a line feed and five letters for 13, so the stamps
  // differ by size even if both writes get the same modification time.
  EXPECT_EQ(stamp.size, 7u);
  dir.Write("s.txt", "one\ntwo\nthree");
  ASSERT_EQ(list.Load(path.c_str(), LineList::Stop::kAtEnd, &stamp, LineList::Missing::kLogged), 0);
  EXPECT_EQ(stamp, platform::StatFile(path.c_str()));
  EXPECT_EQ(stamp.size, 13u);

  const std::string missing = dir.path() + "/missing.txt";
  // kQuiet silences the log but not the result: the code is still -3, the old stamp is overwritten
  // and the lines stay.
  EXPECT_EQ(list.Load(missing.c_str(), LineList::Stop::kAtEnd, &stamp, LineList::Missing::kQuiet),
            -3);
  EXPECT_FALSE(stamp.exists);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(host.logs.empty());
  EXPECT_EQ(list.Load(missing.c_str(), LineList::Stop::kAtEnd, &stamp, LineList::Missing::kLogged),
            -3);
  EXPECT_EQ(host.logs.size(), 1u);
#if !defined(_WIN32)
  // Unreadable: there to a stat, refused to the open (not as root, which reads anyway).
  if (geteuid() != 0) {
    const std::string locked = dir.Write("locked.txt", "x");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    EXPECT_EQ(list.Load(locked.c_str(), LineList::Stop::kAtEnd, &stamp, LineList::Missing::kQuiet),
              -3);
    // One line from the kLogged load above and one from this load, although it passed kQuiet.
    EXPECT_EQ(host.logs.size(), 2u);
  }
#endif
}

TEST(LineList, ReloadReplacesTheLines) {
  TempDir dir;
  LineList list;
  // Four lines, then one: an entry that outlived the second load would show in the comparison.
  ASSERT_EQ(list.Load(dir.Write("a.txt", "1\n2\n3\n4").c_str(), LineList::Stop::kAtEnd), 0);
  ASSERT_EQ(list.Load(dir.Write("b.txt", "x").c_str(), LineList::Stop::kAtEnd), 0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"x"}));
}

}  // namespace
