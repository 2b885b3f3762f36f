// The Linux private-profile lookups: a table of files and lookups with the
// results kernel32 gives, the integer form, buffer bounds, and the cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;
using TempFolder = testing_support::TempDir;

// Checks the private-profile lookups from outside: the tests write small files, ask for a string,
// a number or a list of names, and compare the return value and the buffer. Look runs one lookup
// in a buffer filled with kGuard and returns a Result to compare with the large table; Value is
// the short form for the cache tests. Those change files between lookups, or count parses as the
// difference of two readings, because the cache, its counter and its idle limit outlive a test.
// ProfileFile is tested apart, as it answers from the file as opened.
constexpr char kGuard = '\x5A';

// Compared whole, so a right value with a wrong length, a missing terminator or one byte too many
// fails the case.
struct Result {
  uint32_t ret;
  std::string bytes;  // the buffer up to and including the byte after ret
  bool operator==(const Result& o) const { return ret == o.ret && bytes == o.bytes; }
};

std::ostream& operator<<(std::ostream& os, const Result& r) {
  os << "ret=" << r.ret << " bytes=\"";
  for (char c : r.bytes) {
    // Through unsigned char, because where char is signed a byte such as 0xD6 is negative and
    // would print as FFFFFFD6.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      os << c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      os << hex;
    }
  }
  return os << "\"";
}

// Runs one lookup into a buffer of size bytes followed by guard bytes; the
// result shows every byte the call wrote, ret + 2 of them at most.
Result Look(const char* section, const char* key, const char* dflt, uint32_t size,
            const std::string& file, bool null_file = false) {
  // Filled with the guard before the call, with eight bytes more than the callee is told of: a
  // short overrun lands in memory the test owns and shows as a changed byte.
  std::vector<char> buffer(size + 8, kGuard);
  const uint32_t ret = platform::GetPrivateProfileStringA(section, key, dflt, buffer.data(), size,
                                                          null_file ? nullptr : file.c_str());
  for (size_t i = size; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kGuard) << "written past the buffer at " << i;
  }
  // Two bytes past ret show the terminator and the first byte after it: D in 64 bytes shows D,
  // NUL, guard. Where the text fills the buffer, size is the limit: value1 in 7 bytes shows 7. ret
  // is widened first so that a huge wrong value cannot wrap to a small one.
  const size_t shown = std::min<size_t>(size, size_t{ret} + 2);
  std::string bytes(buffer.data(), shown);
  return {ret, bytes};
}

// After the value and its NUL the buffer is untouched: "\x5A".
std::string Z(const std::string& s) { return s + '\0' + kGuard; }

// A null section asks for the section names, a null key for the keys of a section. An empty file
// text stands for a file that does not exist, so an existing empty file cannot be given here.
struct TextCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  const char* dflt;
  uint32_t size;
  Result expected;
};

// Many cases share this text, so an added line can change several results; a new section would
// lengthen the 33-byte list of sections. [open has no closing bracket, so it is no header and c=3
// still belongs to br]x. [A] and [a] are one name to a lookup, which stops at the first, but two
// in the list.
const char kBasic[] =
    "[MixedCase]\r\n"
    "KeyName=value1\r\n"
    "   [  Spaced Sec  ]   \r\n"
    "  key1  =  value one  \r\n"
    "\tkey2\t=\tvalue\ttwo\t\r\n"
    "key4=a=b=c\r\n"
    "blank=   \r\n"
    "noequals\r\n"
    "; k1=comment\r\n"
    "#k3=hash\r\n"
    "inline=value ; not a comment\r\n"
    "\r\n"
    "[c2] ; text after the bracket\r\n"
    "a=1\r\n"
    "[br]x]\r\n"
    "b=2\r\n"
    "[open\r\n"
    "c=3\r\n"
    "[A]\nk=first\nK=second\n[a]\nk=third\nonly=second copy\n";

// Strings holding NULs carry the s suffix, since a plain literal would be cut at the first one. In
// the UTF-16LE case the value is the unit 4E2D, stored as 2D 4E, and comes out as its two GBK
// bytes D6 D0.
std::vector<TextCase> TextCases() {
  const std::string basic = kBasic;
  // section1 has five lines but three keys: noeq has no = and ;c=1 is a comment. The list is k1,
  // key2 and k3 with a NUL after each, 3 + 5 + 3 = 11 bytes.
  const std::string enumf =
      "[section1]\nk1=1\nkey2=2\nnoeq\n;c=1\nk3=3\n[section2]\n[section3]\nonly=1\n";
  // Quotes come off once, after trimming, and only when the first and the last character are the
  // same kind: q4 loses its outer pair and keeps "x". q9 is a single character and cannot be both
  // ends, and q10 ends in c, so both stay whole.
  const std::string quotes =
      "[q]\nq1=\"val\"\nq2='val'\nq3=\" padded \"\nq4=\"\"x\"\"\nq5=\"\"\nq6=  \"x\"  \n"
      "q7=\"open\nq8=\"mix'\nq9=\"\nq10=\"a\" ; c\n";
  // ret leaves out the closing NUL: value1 gives 6 and needs 7 bytes. A list counts the NUL after
  // each name but not the extra one that ends it, so three names of 8 give 27. With that last NUL
  // the list would just fill 28 bytes, yet it counts as cut unless a byte is to spare. ret is then
  // the size less 2: 26 in 28, 14 in 16, 1 in 3. A cut list still ends in two NULs, except in 1
  // byte, where only one fits.
  return {
      // Matching and trimming.
      {"case folds", basic, "mixedCASE", "KEYNAME", "D", 64, {6, Z("value1")}},
      {"blanks around names and values", basic, "Spaced Sec", "key1", "D", 64, {9, Z("value one")}},
      {"blanks of the query dropped",
       basic,
       "  Spaced Sec ",
       "\tkey1 ",
       "D",
       64,
       {9, Z("value one")}},
      {"inner tab kept", basic, "Spaced Sec", "key2", "D", 64, {9, Z("value\ttwo")}},
      {"first = splits", basic, "Spaced Sec", "key4", "D", 64, {5, Z("a=b=c")}},
      {"blank value is empty, not the default", basic, "Spaced Sec", "blank", "D", 64, {0, Z("")}},
      {"line without = is no key", basic, "Spaced Sec", "noequals", "D", 64, {1, Z("D")}},
      {"comment line", basic, "Spaced Sec", "k1", "D", 64, {1, Z("D")}},
      {"hash is no comment", basic, "Spaced Sec", "#k3", "D", 64, {4, Z("hash")}},
      {"no inline comment",
       basic,
       "Spaced Sec",
       "inline",
       "D",
       64,
       {21, Z("value ; not a comment")}},
      {"text after ] ignored", basic, "c2", "a", "D", 64, {1, Z("1")}},
      {"name up to the last ]", basic, "br]x", "b", "D", 64, {1, Z("2")}},
      {"[ without ] is no header", basic, "br]x", "c", "D", 64, {1, Z("3")}},
      {"first of two sections", basic, "a", "k", "D", 64, {5, Z("first")}},
      {"second copy not searched", basic, "A", "only", "D", 64, {1, Z("D")}},
      {"missing section", basic, "nosuch", "k", "D", 64, {1, Z("D")}},
      {"lines before the first header", "pre=1\n[s]\nk=v\n", "", "pre", "D", 64, {1, Z("1")}},
      {"pre-header keys not in a named section",
       "pre=1\n[s]\nk=v\n",
       "s",
       "pre",
       "D",
       64,
       {1, Z("D")}},
      {"[] is not the section \"\"", "[]\nk=v\n", "", "k", "D", 64, {1, Z("D")}},
      {"a bare name hides a later key", "[s]\nk\nk=after\n", "s", "k", "D", 64, {1, Z("D")}},
      {"CR, LF, CR LF", "[e]\rk1=v1\rk2=v2\r\r\nk3=v3\n\nk4=v4", "e", "k4", "D", 64, {2, Z("v4")}},
      {"VT, FF and ^Z are blanks",
       "[s]\n\x0Bvt\x0B=\x0C"
       "v\x1A\n",
       "s",
       "vt",
       "D",
       64,
       {1, Z("v")}},
      {"UTF-8 BOM before a header on line 1 is skipped",
       "\xEF\xBB\xBF[s]\nk=v\n",
       "s",
       "k",
       "D",
       64,
       {1, Z("v")}},
      {"UTF-8 BOM before a key on line 1 is skipped",
       "\xEF\xBB\xBFk=v\n[s]\n",
       "",
       "k",
       "D",
       64,
       {1, Z("v")}},
      {"a BOM later in the file is text", "[s]\n\xEF\xBB\xBFk=v\n", "s", "k", "D", 64, {1, Z("D")}},
      {"UTF-16LE file",
       "\xFF\xFE[\0w\0]\0\n\0k\0=\0\x2D\x4E\n\0"s,
       "w",
       "k",
       "D",
       64,
       {2, Z("\xD6\xD0")}},
      {"GBK bytes pass through",
       "[\xBB\xF9\xBD\xF0]\n\xC3\xFB=\x81 z\xFF\xB0\xA0\n",
       "\xBB\xF9\xBD\xF0",
       "\xC3\xFB",
       "D",
       64,
       {6, Z("\x81 z\xFF\xB0\xA0")}},
      {"no folding beyond ASCII", "[\xC4sec]\nk=v\n", "\xE4sec", "k", "D", 64, {1, Z("D")}},
      {"NUL byte is an ordinary byte", "[s]\nk=v\n\0\n[t]\nk=w\n"s, "t", "k", "D", 64, {1, Z("w")}},
      // Quotes.
      {"double quotes", quotes, "q", "q1", "D", 64, {3, Z("val")}},
      {"single quotes", quotes, "q", "q2", "D", 64, {3, Z("val")}},
      {"quoted blanks kept", quotes, "q", "q3", "D", 64, {8, Z(" padded ")}},
      {"one pair only", quotes, "q", "q4", "D", 64, {3, Z("\"x\"")}},
      {"empty quotes", quotes, "q", "q5", "D", 64, {0, Z("")}},
      {"quotes after trimming", quotes, "q", "q6", "D", 64, {1, Z("x")}},
      {"unbalanced", quotes, "q", "q7", "D", 64, {5, Z("\"open")}},
      {"mixed", quotes, "q", "q8", "D", 64, {5, Z("\"mix'")}},
      {"lone quote", quotes, "q", "q9", "D", 64, {1, Z("\"")}},
      {"quote then comment", quotes, "q", "q10", "D", 64, {7, Z("\"a\" ; c")}},
      {"quotes go before the cut", quotes, "q", "q1", "D", 4, {3, "val\0"s}},
      // Sizes.
      {"size 0 writes nothing", basic, "MixedCase", "KeyName", "D", 0, {0, ""}},
      {"size 1", basic, "MixedCase", "KeyName", "D", 1, {0, "\0"s}},
      {"size 2", basic, "MixedCase", "KeyName", "D", 2, {1, "v\0"s}},
      {"exact fit", basic, "MixedCase", "KeyName", "D", 7, {6, "value1\0"s}},
      {"default cut too", basic, "MixedCase", "missing", "DEFAULT", 4, {3, "DEF\0"s}},
      // Defaults.
      {"trailing spaces of the default", basic, "MixedCase", "missing", "def  ", 64, {3, Z("def")}},
      {"leading spaces kept", basic, "MixedCase", "missing", "  def", 64, {5, Z("  def")}},
      {"trailing tab kept", basic, "MixedCase", "missing", "def\t", 64, {4, Z("def\t")}},
      {"only spaces keeps one", basic, "MixedCase", "missing", "   ", 64, {1, Z(" ")}},
      {"null default", basic, "MixedCase", "missing", nullptr, 64, {0, Z("")}},
      {"quoted default", basic, "MixedCase", "missing", "\"def\"  ", 64, {3, Z("def")}},
      {"missing file", "", "s", "k", "def", 64, {3, Z("def")}},
      // Lists.
      {"keys in file order",
       enumf,
       "section1",
       nullptr,
       "D",
       64,
       {11, "k1\0key2\0k3\0\0"s + kGuard}},
      {"duplicate keys listed", basic, "A", nullptr, "D", 64, {4, "k\0K\0\0"s + kGuard}},
      {"keys of an empty section: default", enumf, "section2", nullptr, "dflt", 64, {4, Z("dflt")}},
      {"keys of a missing section: default", enumf, "nosuch", nullptr, "dflt", 64, {4, Z("dflt")}},
      {"keys of a missing file: default", "", "s", nullptr, "dflt", 64, {4, Z("dflt")}},
      {"sections",
       enumf,
       nullptr,
       nullptr,
       "D",
       64,
       {27, "section1\0section2\0section3\0\0"s + kGuard}},
      {"sections of a missing file", "", nullptr, nullptr, "dflt", 64, {0, Z("")}},
      {"sections without names not listed",
       "k=1\n[]\n[ ]\n[s]\n",
       nullptr,
       "ignored",
       "D",
       64,
       {2, "s\0\0"s + kGuard}},
      {"duplicate sections listed",
       basic,
       nullptr,
       nullptr,
       "D",
       64,
       {33, "MixedCase\0Spaced Sec\0c2\0br]x\0A\0a\0\0"s + kGuard}},
      {"one spare byte",
       enumf,
       nullptr,
       nullptr,
       "",
       29,
       {27, "section1\0section2\0section3\0\0"s + kGuard}},
      {"exact fit is cut",
       enumf,
       nullptr,
       nullptr,
       "",
       28,
       {26, "section1\0section2\0section3\0\0"s}},
      {"cut inside a name", enumf, nullptr, nullptr, "", 16, {14, "section1\0secti\0\0"s}},
      {"keys cut", enumf, "section1", nullptr, "", 7, {5, "k1\0ke\0\0"s}},
      {"list in 3 bytes", enumf, nullptr, nullptr, "", 3, {1, "s\0\0"s}},
      {"list in 2 bytes", enumf, "section1", nullptr, "DF", 2, {0, "\0\0"s}},
      {"list in 1 byte", enumf, nullptr, nullptr, "DF", 1, {0, "\0"s}},
      {"empty key name listed", "[s]\n=x\nk=w\n", "s", nullptr, "D", 64, {3, "\0k\0\0"s + kGuard}},
  };
}

TEST(ProfileString, BehavesAsKernel32) {
  TempFolder folder;
  int n = 0;
  for (const TextCase& c : TextCases()) {
    // A fresh file per case; the "missing file" cases name one never written.
    const std::string name = "case" + std::to_string(n++) + ".ini";
    const std::string path =
        c.file.empty() ? folder.Path("absent.ini") : folder.Write(name, c.file);
    EXPECT_EQ(Look(c.section, c.key, c.dflt, c.size, path), c.expected) << c.name;
  }
}

TEST(ProfileString, LongLinesAndNames) {
  TempFolder folder;
  const std::string s300(300, 'S');
  const std::string k5000(5000, 'k');
  // The value is longer than 64 KB, and the key after it is found only if the long line was read
  // to its end.
  const std::string path =
      folder.Write("long.ini", "[l]\nv=" + std::string(70000, 'y') + "\nafter=found\n[" + s300 +
                                   "]\n" + k5000 + "=deep\n");
  std::vector<char> big(80000);
  EXPECT_EQ(platform::GetPrivateProfileStringA("l", "v", "", big.data(), 80000, path.c_str()),
            70000u);
  EXPECT_EQ(std::string(big.data()), std::string(70000, 'y'));
  EXPECT_EQ(Look("l", "after", "D", 64, path), (Result{5, Z("found")}));
  EXPECT_EQ(Look(s300.c_str(), k5000.c_str(), "D", 64, path), (Result{4, Z("deep")}));
  EXPECT_EQ(Look("l", "v", "D", 100, path), (Result{99, std::string(99, 'y') + '\0'}));
}

TEST(ProfileString, NullArguments) {
  TempFolder folder;
  const std::string path = folder.Write("n.ini", "[s]\nk=v\n");
  EXPECT_EQ(Look("s", "k", "def", 64, path, /*null_file=*/true), (Result{3, Z("def")}));
  // Called directly because Look always passes a buffer; a null one gives 0 though the size says
  // 64.
  EXPECT_EQ(platform::GetPrivateProfileStringA("s", "k", "d", nullptr, 64, path.c_str()), 0u);
}

// Every prefix of a file, looked up with every small buffer size: results
// stay below the size and nothing is written past it (ASan builds check reads).
TEST(ProfileString, TruncatedFilesAndSmallBuffers) {
  TempFolder folder;
  // Small, but a cut can fall between CR and LF, inside quotes, inside a header or just after an
  // equals sign.
  const std::string sample = "[s]\r\nk = \"v\"\r\n[t]\nlist=1\n;c\n=e\n'q'\n";
  for (size_t len = 0; len <= sample.size(); ++len) {
    const std::string path =
        folder.Write("t" + std::to_string(len) + ".ini", sample.substr(0, len));
    for (uint32_t size = 0; size < 12; ++size) {
      for (const char* section : {"s", "t", static_cast<const char*>(nullptr)}) {
        for (const char* key : {"k", "list", static_cast<const char*>(nullptr)}) {
          const Result r = Look(section, key, "dflt", size, path);
          if (size > 0) {
            // A terminator takes one byte, so ret can reach size - 1 at most, for the default as
            // well as for values and lists.
            EXPECT_LT(r.ret, size) << len << " " << size;
          } else {
            EXPECT_EQ(r.ret, 0u);
          }
        }
      }
    }
  }
}

// expected is unsigned like the return value: a negative number or default comes back modulo 2^32,
// so -5 is 0xFFFFFFFB.
struct IntCase {
  const char* value;  // the text after "k="; nullptr: no such key
  int dflt;
  uint32_t expected;
};

TEST(ProfileInt, ParsesAsKernel32) {
  // Leading blanks, then one sign, then digits up to the first character that does not fit; no
  // digits give 0, not the default. 0x, 0o and 0b choose the base, 0X and 0B do not, and 010 is
  // plain 10. Results wrap at 32 bits: 4294967297 gives 1. The default is for an empty value or a
  // missing key: bare blanks are trimmed to empty and give 7, while blanks in quotes stay a value
  // and give 0. The longest number is cut to 29 digits before it wraps.
  const IntCase cases[] = {
      {"123", 7, 123},
      {"   77", 7, 77},
      {"\t88", 7, 88},
      {"99   ", 7, 99},
      {"+5", 7, 5},
      {"-5", 7, 0xFFFFFFFBu},
      {" -6", 7, 0xFFFFFFFAu},
      {"- 7", 7, 0},
      {"--5", 7, 0},
      {"+-3", 7, 0},
      {"-", 7, 0},
      {"abc", 7, 0},
      {"12abc", 7, 12},
      {"1e3", 7, 1},
      {"3.9", 7, 3},
      {"1 2", 7, 1},
      {"010", 7, 10},
      {"0x1F", 7, 31},
      {"0x1Fg", 7, 31},
      {"0X1f", 7, 0},
      {"0x", 7, 0},
      {"0x-5", 7, 0},
      {"-0x10", 7, 0xFFFFFFF0u},
      {"0xFFFFFFFF", 7, 0xFFFFFFFFu},
      {"0x100000001", 7, 1},
      {"4294967296", 7, 0},
      {"4294967297", 7, 1},
      {"2147483648", 7, 0x80000000u},
      {"-2147483649", 7, 0x7FFFFFFFu},
      {"99999999999999999999", 7, 0x630FFFFFu},
      {"\"42\"", 7, 42},
      {"'43'", 7, 43},
      {"\" 5\"", 7, 5},
      {"\"  \"", 7, 0},
      {"0b101", 7, 5},
      {"0o17", 7, 15},
      {"0B1", 7, 0},
      {"0b102", 7, 2},
      {"\x01 5", 7, 5},
      // Only 29 characters are converted.
      {"12345678901234567890123456789012", 7, 1849262357u},
      {"", 7, 7},
      {"   ", 7, 7},
      {nullptr, 7, 7},
      {nullptr, -5, 0xFFFFFFFBu},
  };
  TempFolder folder;
  int n = 0;
  for (const IntCase& c : cases) {
    const std::string file = c.value ? "[s]\nk=" + std::string(c.value) + "\n" : "[s]\nother=1\n";
    const std::string path = folder.Write("i" + std::to_string(n++) + ".ini", file);
    EXPECT_EQ(platform::GetPrivateProfileIntA("s", "k", c.dflt, path.c_str()), c.expected)
        << (c.value ? c.value : "(no key)");
  }
}

TEST(ProfileInt, NullNamesParseTheList) {
  TempFolder folder;
  const std::string path = folder.Write("l.ini", "[s]\nk=1\n[5x]\n");
  // With a null name the list itself is parsed as the value. k and s are no numbers and give 0,
  // but a section without keys has an empty list and gives the default; 5 for the next line would
  // mean that the section's name had been read.
  EXPECT_EQ(platform::GetPrivateProfileIntA("s", nullptr, 9, path.c_str()), 0u) << "list \"k\"";
  EXPECT_EQ(platform::GetPrivateProfileIntA("5x", nullptr, 9, path.c_str()), 9u) << "no keys";
  EXPECT_EQ(platform::GetPrivateProfileIntA(nullptr, "k", 9, path.c_str()), 0u) << "list \"s\"";
  EXPECT_EQ(platform::GetPrivateProfileIntA(nullptr, nullptr, 9, folder.Path("none").c_str()), 9u);
  EXPECT_EQ(platform::GetPrivateProfileIntA("s", "k", 9, folder.Path("none").c_str()), 9u);
  EXPECT_EQ(platform::GetPrivateProfileIntA("s", "k", 9, nullptr), 9u);
}

// ---------------------------------------------------------------- cache

std::string Value(const std::string& path, const char* key = "k") {
  char buffer[64];
  // None of the files here writes <default>, so a test can tell a missing key or file from a
  // value.
  platform::GetPrivateProfileStringA("s", key, "<default>", buffer, sizeof buffer, path.c_str());
  return buffer;
}

#if !defined(_WIN32)
// The Linux stand-in's cache against every way a file changes (a file
// renamed over another is POSIX's; on Windows the lookups are kernel32's).
void SetModified(const std::string& path, time_t seconds) {
  // The pair is access time and modification time. Setting them moves the inode's change time to
  // the present, and this call cannot put that one back.
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ProfileCache, SeesEveryChange) {
  TempFolder folder;
  const std::string path = folder.Write("c.ini", "[s]\nk=1111\n");
  EXPECT_EQ(Value(path), "1111");
  // Rewritten at once with the same size: usually within one timestamp tick.
  for (int i = 0; i < 20; ++i) {
    // Four digits each time, so the size does not give the change away.
    const std::string v = std::to_string(2000 + i);
    folder.Write("c.ini", "[s]\nk=" + v + "\n");
    EXPECT_EQ(Value(path), v);
  }
  // Same size and an old modification time put back.
  SetModified(path, 1000000000);
  EXPECT_EQ(Value(path), "2019");
  folder.Write("c.ini", "[s]\nk=3333\n");
  SetModified(path, 1000000000);
  // Size and modification time are again those of the last lookup, so a cache that compared these
  // two alone would still say 2019.
  EXPECT_EQ(Value(path), "3333");
  // Replaced by another file (a new inode).
  const std::string other = folder.Write("other.ini", "[s]\nk=4444\n");
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  EXPECT_EQ(Value(path), "4444");
  // Removed, then written again.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(Value(path), "<default>");
  folder.Write("c.ini", "[s]\nk=5555\n");
  EXPECT_EQ(Value(path), "5555");
  // Grown and shrunk.
  folder.Write("c.ini", "[s]\nk=5555\nj=6\n");
  EXPECT_EQ(Value(path, "j"), "6");
  folder.Write("c.ini", "[s]\n");
  EXPECT_EQ(Value(path, "j"), "<default>");
}

// A file just written is compared byte for byte at every lookup: in each
// encoding a same-size rewrite is seen, and an unchanged file is not parsed
// again (its bytes are compared with what was parsed).
TEST(ProfileCache, AJustWrittenFileIsComparedNotParsedAgain) {
  struct Case {
    const char* name;
    std::string (*text)(char digit);
  };
  const Case cases[] = {
      {"plain", [](char d) { return "[s]\nk=" + std::string(4, d) + "\n"; }},
      {"UTF-8 byte order mark",
       [](char d) { return "\xEF\xBB\xBF[s]\nk=" + std::string(4, d) + "\n"; }},
      {"UTF-16LE",
       [](char d) {
         std::string text = "\xFF\xFE"s;
         // Each ASCII character becomes a two-byte unit with the low byte first. The braces make a
         // string of the two characters; round brackets would be read as a count and a character.
         for (const char c : "[s]\nk=" + std::string(4, d) + "\n") text += std::string{c, '\0'};
         return text;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Write("racy.ini", c.text('1'));
    // The counter is not reset between cases, so the checks below use the difference.
    const size_t parses_before = platform::ProfileCacheStatsForTesting().parses;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Value(path), "1111");
    EXPECT_EQ(platform::ProfileCacheStatsForTesting().parses - parses_before, 1u);
    for (const char d : {'2', '3', '4'}) {
      folder.Write("racy.ini", c.text(d));
      EXPECT_EQ(Value(path), std::string(4, d));
      EXPECT_EQ(Value(path), std::string(4, d));
    }
    // One parse for the three lookups at first and one for each of the three rewrites, whose
    // second lookup adds none: 1 + 3 = 4.
    EXPECT_EQ(platform::ProfileCacheStatsForTesting().parses - parses_before, 4u);
  }
}
#endif

// One step's lookups read the file as it was when the step opened it, even
// when it is rewritten in between; the next opening sees the new file. A
// file that cannot be read answers as a missing one.
TEST(ProfileFile, LooksUpTheFileAsItWasWhenOpened) {
  TempFolder folder;
  const std::string path = folder.Write("step.ini", "[s]\nk=1111\nn=7\n");
  platform::ProfileFile file;
  file.Open(path.c_str());
  folder.Write("step.ini", "[s]\nk=2222\nn=8\n");
  char value[16];
  EXPECT_EQ(file.GetString("s", "k", "d", value, sizeof value), 4u);
  EXPECT_STREQ(value, "1111");
  EXPECT_EQ(file.GetInt("S", " N ", -1), 7u);
  file.Open(path.c_str());
  EXPECT_EQ(file.GetString("s", "k", "d", value, sizeof value), 4u);
  EXPECT_STREQ(value, "2222");
  // A failed opening must also drop the text held from the last one, or the old 2222 would come
  // back.
  file.Open((path + ".missing").c_str());
  EXPECT_EQ(file.GetString("s", "k", "d", value, sizeof value), 1u);
  EXPECT_STREQ(value, "d");
  EXPECT_EQ(file.GetInt("s", "n", 5), 5u);
  file.Close();
  // A closed file answers as a missing one.
  EXPECT_EQ(file.GetString("s", "k", "gone", value, sizeof value), 4u);
  EXPECT_STREQ(value, "gone");
}

TEST(ProfileCache, ManyFilesStayCorrect) {
  // Many files, each read twice in turn.
  TempFolder folder;
  std::vector<std::string> paths;
  for (int i = 0; i < 150; ++i) {
    paths.push_back(
        folder.Write("f" + std::to_string(i) + ".ini", "[s]\nk=" + std::to_string(i) + "\n"));
  }
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 150; ++i) EXPECT_EQ(Value(paths[i]), std::to_string(i));
  }
}

#if !defined(_WIN32)
// A scan cycle visits its files in the same order on every pass: each file
// is parsed once however many there are (a least-recently-used bound below
// the count would parse every file on every pass).
TEST(ProfileCache, ACycleOverManyFilesParsesEachFileOnce) {
  for (const int files : {3, 2100, 4200}) {
    SCOPED_TRACE(std::to_string(files) + " files");
    TempFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
      paths.push_back(
          folder.Write("f" + std::to_string(i) + ".ini", "[s]\nk=" + std::to_string(i) + "\n"));
    }
    const size_t parses_before = platform::ProfileCacheStatsForTesting().parses;
    for (int pass = 0; pass < 3; ++pass) {
      for (int i = 0; i < files; ++i) ASSERT_EQ(Value(paths[i]), std::to_string(i));
    }
    // The files are parsed in the first pass and the next two add nothing: 2100 files give 2100
    // parses, not 6300.
    EXPECT_EQ(platform::ProfileCacheStatsForTesting().parses - parses_before,
              static_cast<size_t>(files));
  }
}

// A file not looked up for the idle limit is let go and parsed again when it
// comes back; within the limit it stays.
TEST(ProfileCache, AFileIdleForTheLimitIsLetGo) {
  TempFolder folder;
  const std::string a = folder.Write("a.ini", "[s]\nk=a\n");
  const std::string b = folder.Write("b.ini", "[s]\nk=b\n");
  struct Case {
    const char* name;
    int64_t idle_limit_ns;
    size_t parses;  // of the lookups a, b, a
  };
  // -1 selects the default limit. Under it the second lookup of a still finds its entry, so a and
  // b are parsed once each: 2. With 0 the entry of a is gone by the time it is looked up again, so
  // a is parsed twice: 3.
  const Case cases[] = {
      {"the default limit", -1, 2},
      {"no idle time allowed", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files let go first.
    platform::SetProfileCacheIdleLimitForTesting(0);
    // This lookup runs under the limit of 0 and so lets a and b go; otherwise the second case
    // could start with what the first left. The count is read after it, so its own parse is left
    // out.
    Value(folder.Write("other.ini", "[s]\n"));
    platform::SetProfileCacheIdleLimitForTesting(c.idle_limit_ns);
    const size_t before = platform::ProfileCacheStatsForTesting().parses;
    EXPECT_EQ(Value(a), "a");
    EXPECT_EQ(Value(b), "b");
    EXPECT_EQ(Value(a), "a");
    EXPECT_EQ(platform::ProfileCacheStatsForTesting().parses - before, c.parses);
  }
  // The limit outlives the test, so the default is put back for the tests that follow.
  platform::SetProfileCacheIdleLimitForTesting(-1);
  EXPECT_EQ(Value(b), "b");
}
#endif

TEST(ProfileCache, ConcurrentLookupsWhileTheFileChanges) {
  TempFolder folder;
  const std::string path = folder.Write("m.ini", "[s]\nk=aaaa\n");
  const std::string fixed = folder.Write("fixed.ini", "[s]\nk=same\n");
  // Atomic because four threads may set it at once; the result is checked a single time, after
  // they have ended.
  std::atomic<bool> bad{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        const std::string v = Value(path);
        // A writer truncates before writing: an empty file gives the default.
        if (v != "aaaa" && v != "bbbb" && v != "<default>") bad = true;
        if (Value(fixed) != "same") bad = true;
      }
    });
  }
  for (int i = 0; i < 100; ++i) {
    // The text goes to a second file that is renamed over the first, so the path leads to the old
    // file or to the complete new one. Odd passes write aaaa, even ones bbbb.
    const std::string temp = folder.Write("m.tmp", i % 2 ? "[s]\nk=aaaa\n" : "[s]\nk=bbbb\n");
    std::rename(temp.c_str(), path.c_str());
  }
  // The threads use bad, path and fixed by reference, so they must end before these go out of
  // scope.
  for (std::thread& r : readers) r.join();
  EXPECT_FALSE(bad);
}

// Section files named without a folder are looked up by this absolute path.
TEST(AbsolutePath, PutsTheWorkingDirectoryBeforeARelativePath) {
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(platform::AbsolutePath("etf1221.txt"), cwd + "/etf1221.txt");
  // The two parts are joined as text: the ./ stays and nothing is resolved.
  EXPECT_EQ(platform::AbsolutePath("./sse/etf1221.txt"), cwd + "/./sse/etf1221.txt");
  EXPECT_EQ(platform::AbsolutePath("/data/etf1221.txt"), "/data/etf1221.txt");
  EXPECT_EQ(platform::AbsolutePath(""), "");
  EXPECT_EQ(platform::AbsolutePath(nullptr), "");
}

}  // namespace
