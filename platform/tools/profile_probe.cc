// profile_probe [folder]: writes a set of tricky section files into the
// folder (default "profile_probe.d", removed afterwards), runs a table of
// lookups through platform::GetPrivateProfileStringA / GetPrivateProfileIntA
// and prints one line per lookup: its id, the return value and the returned
// bytes in hex (up to two bytes past the result, so a stray write shows,
// and a guard byte past the buffer). The Windows build (kernel32) and the
// Linux build (our stand-in) must print the same lines; tests/platform
// compares them under wine.
//
// Only behaviour that Windows and Wine share is in this table. What Wine
// does differently from Windows (a quoted value cut by a small buffer, a
// UTF-8 BOM, lists in buffers of 1 or 2 bytes, the empty key name, keys
// under "[]", a NUL byte in the file) and what depends on the machine's
// ANSI code page is checked by the unit tests in tests/platform/ instead.
// A cut list ends with two NULs on Windows and one under Wine, so the last
// byte of such a buffer is not printed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

#include "platform/platform.h"
#include "platform/tools/scratch_folder.h"

namespace {

using namespace std::string_view_literals;

struct Fixture {
  const char* name;
  std::string bytes;
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> files = {
      {"basic.ini",
       "[MixedCase]\r\n"
       "KeyName=value1\r\n"
       "   [  Spaced Sec  ]   \r\n"
       "  key1  =  value one  \r\n"
       "\tkey2\t=\tvalue\ttwo\t\r\n"
       "key4=a=b=c\r\n"
       "blank=   \r\n"
       "empty=\r\n"
       "noequals\r\n"
       "; k1=comment\r\n"
       "   ;k2=comment\r\n"
       "#k3=hash\r\n"
       "\r\n"
       "   \t  \r\n"
       "[c2] ; comment\r\n"
       "a=1\r\n"
       "[c3]junk\r\n"
       "b=2\r\n"
       "[open\r\n"
       "c=3\r\n"
       "[tab\t]\r\n"
       "[\t tabsec \t]\r\n"
       "t=tab\r\n"},
      {"quotes.ini",
       "[q]\n"
       "q1=\"val\"\n"
       "q2='val'\n"
       "q3=\" padded \"\n"
       "q4=\"a\"b\"\n"
       "q5=\"\"x\"\"\n"
       "q6=\"\"\n"
       "q7=  \"x\"  \n"
       "q8=\"open\n"
       "q9=close\"\n"
       "q10=\"mix'\n"
       "q11=\"\n"
       "q12=a\"b\"c\n"
       "q13=\"a b\" ; comment\n"
       "q14=value ; trailing\n"
       "q15=value;nospace\n"
       "q16='\n"},
      {"ends.ini", "[e]\rk1=v1\rk2=v2\r\r\nk3=v3\n\nk4=v4\r\n\r\n[f]\nlast=end"},
      {"dups.ini", "[A]\nk=1\nK=2\n[B]\nx=1\n[a]\nk=3\nonly2=4\n"},
      {"pre.ini", "pre=1\n[s]\nk=v\n"},
      {"enum.ini", "[section1]\nk1=1\nkey2=2\nnoeq\n;c=1\nk3=3\n[section2]\n[section3]\nonly=1\n"},
      {"gbk.ini",
       "[ETF\xBE\xF8\xB6\xD4\xBC\xDB\xD6\xB5]\n"
       "\xC3\xFB\xB3\xC6=\xD6\xD0\xCE\xC4\n"
       "raw=\x81 z\xFF\n"
       "utf8=\xE4\xB8\xAD\xE6\x96\x87\n"},
      {"ints.ini",
       "[i]\n"
       "i1=123\ni2=   77\ni3=\t88\ni4=99   \n"
       "i5=+5\ni6=-5\ni7= -6\n"
       "i8=- 7\ni9=--5\ni10=+-3\ni11=-\ni12=+\n"
       "i13=abc\ni14=12abc\ni15=1e3\ni16=3.9\ni17=1 2\n"
       "i18=010\ni19=0x1F\ni20=0x1Fg\ni21=0X1f\n"
       "i22=0x\ni23=0xZZ\ni24=0x-5\ni25=-0x10\n"
       "i26=0xFFFFFFFF\ni27=0x100000001\n"
       "i28=4294967295\ni29=4294967296\ni30=4294967297\n"
       "i31=2147483648\ni32=-2147483648\ni33=-2147483649\n"
       "i34=99999999999999999999\n"
       "i35=\"42\"\ni36='43'\n"
       "i37=\ni38=   \ni39=noeq\nnoeq\ni40=\" 5\"\ni41=0xabcdef\n"
       "j1=0b101\nj2=0o17\nj3=0B1\nj4=\x01 "
       "5\nj5=0b\nj6=0o9\nj7=0b102\nj8=12345678901234567890123456789012\n"
       "j9=\x7F"
       "5\n"},
      {"long.ini", ""},
      {"empty.ini", ""},
      {"spaces.ini", "[s]\n\x0Bvt\x0B=\x0Cv\x0C\n\x1Asub\x1A=\x1Av\x1A\n"},
      {"odd.ini",
       "[br]x]\nk=v\n"
       "[a=b]\nk=ab\n"
       "[x=1\n"
       "a;b=semi\n"
       "[ ]\nk=blank\n"
       "[noeqsec]\nfoo\n;c=1\nbar\n"
       "[dupsp]\nk=1\n  [ dupsp ]  \nk=2\n"
       "[i]\ni49=\"  \"\ni50=1111111111111111111111111111111111111111\n"},
      {"shadow.ini", "[s]\nk\nk=after\nj=1\nj\nJ=2\n"},
  };
  // Long lines: a 5000-byte value, a 70000-byte value followed by another
  // key, and section and key names of 300 and 5000 bytes.
  std::string& long_file = files[8].bytes;
  long_file += "[l]\nv5000=" + std::string(5000, 'x') + "\n";
  long_file += "v70000=" + std::string(70000, 'y') + "\n";
  long_file += "after=found\n";
  long_file += "[" + std::string(300, 'S') + "]\n" + std::string(300, 'K') + "=k300\n";
  long_file += "[" + std::string(5000, 's') + "]\n" + std::string(5000, 'k') + "=k5000\n";

  // UTF-16LE with its byte order mark, ASCII text only (the conversion to
  // the ANSI code page is then the same on every machine).
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string_view("[w]\r\nkey=wide\r\n")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  files.push_back({"utf16.ini", utf16});
  return files;
}

enum class Kind { kString, kInt };

struct Lookup {
  const char* id;
  Kind kind;
  const char* file;  // relative to the folder; nullptr passes a null file name
  const char* section;
  const char* key;
  const char* default_text;  // for kInt: unused
  uint32_t size;             // for kInt: unused
  int default_value = 0;     // for kInt
};

constexpr Kind S = Kind::kString;
constexpr Kind I = Kind::kInt;

std::vector<Lookup> Lookups() {
  // The file has them in the other case: the match folds case.
  static const std::string s300(300, 's');
  static const std::string k300(300, 'k');
  static const std::string s5000(5000, 'S');
  static const std::string k5000(5000, 'K');
  return {
      // Matching and trimming.
      {"case1", S, "basic.ini", "mIXEDcASE", "keyname", "D", 64},
      {"case2", S, "basic.ini", "MixedCase", "KeyName", "D", 64},
      {"ws1", S, "basic.ini", "Spaced Sec", "key1", "D", 64},
      {"ws2", S, "basic.ini", "  Spaced Sec  ", "  key1  ", "D", 64},
      {"ws3", S, "basic.ini", "Spaced Sec", "key2", "D", 64},
      {"ws4", S, "basic.ini", "Spaced Sec", "key4", "D", 64},
      {"ws5", S, "basic.ini", "Spaced Sec", "blank", "D", 64},
      {"ws6", S, "basic.ini", "Spaced Sec", "empty", "D", 64},
      {"ws7", S, "basic.ini", "tabsec", "t", "D", 64},
      {"ws8", S, "basic.ini", "tab", "t", "D", 64},
      {"ws9", S, "spaces.ini", "s", "vt", "D", 64},
      {"ws10", S, "spaces.ini", "s", "\x0Bvt\x0B", "D", 64},
      {"c1", S, "basic.ini", "Spaced Sec", "noequals", "D", 64},
      {"c2", S, "basic.ini", "Spaced Sec", "k1", "D", 64},
      {"c3", S, "basic.ini", "Spaced Sec", "k2", "D", 64},
      {"c4", S, "basic.ini", "Spaced Sec", "#k3", "D", 64},
      {"c5", S, "basic.ini", "c2", "a", "D", 64},
      {"c6", S, "basic.ini", "c3", "b", "D", 64},
      {"c7", S, "basic.ini", "c3", "c", "D", 64},
      {"c8", S, "basic.ini", "open", "c", "D", 64},
      {"c9", S, "basic.ini", "Spaced Sec", nullptr, "D", 128},
      {"c10", S, "basic.ini", nullptr, nullptr, "D", 128},
      // Quotes and the absence of inline comments.
      {"q1", S, "quotes.ini", "q", "q1", "D", 64},
      {"q2", S, "quotes.ini", "q", "q2", "D", 64},
      {"q3", S, "quotes.ini", "q", "q3", "D", 64},
      {"q4", S, "quotes.ini", "q", "q4", "D", 64},
      {"q5", S, "quotes.ini", "q", "q5", "D", 64},
      {"q6", S, "quotes.ini", "q", "q6", "D", 64},
      {"q7", S, "quotes.ini", "q", "q7", "D", 64},
      {"q8", S, "quotes.ini", "q", "q8", "D", 64},
      {"q9", S, "quotes.ini", "q", "q9", "D", 64},
      {"q10", S, "quotes.ini", "q", "q10", "D", 64},
      {"q11", S, "quotes.ini", "q", "q11", "D", 64},
      {"q12", S, "quotes.ini", "q", "q12", "D", 64},
      {"q13", S, "quotes.ini", "q", "q13", "D", 64},
      {"q14", S, "quotes.ini", "q", "q14", "D", 64},
      {"q15", S, "quotes.ini", "q", "q15", "D", 64},
      {"q16", S, "quotes.ini", "q", "q16", "D", 64},
      {"q17", S, "quotes.ini", "q", "q1", "D", 5},
      // Line ends.
      {"e1", S, "ends.ini", "e", "k1", "D", 64},
      {"e2", S, "ends.ini", "e", "k2", "D", 64},
      {"e3", S, "ends.ini", "e", "k3", "D", 64},
      {"e4", S, "ends.ini", "e", "k4", "D", 64},
      {"e5", S, "ends.ini", "f", "last", "D", 64},
      {"e6", S, "ends.ini", nullptr, nullptr, "D", 64},
      {"e7", S, "ends.ini", "e", nullptr, "D", 64},
      // Duplicates: first section and first key win; lists show all.
      {"d1", S, "dups.ini", "a", "k", "D", 64},
      {"d2", S, "dups.ini", "A", "only2", "D", 64},
      {"d3", S, "dups.ini", "a", nullptr, "D", 64},
      {"d4", S, "dups.ini", nullptr, nullptr, "D", 64},
      // Keys before the first section.
      {"p1", S, "pre.ini", "", "pre", "D", 64},
      {"p2", S, "pre.ini", "s", "k", "D", 64},
      {"p3", S, "pre.ini", "s", "pre", "D", 64},
      {"p4", S, "pre.ini", nullptr, nullptr, "D", 64},
      // Buffer sizes and defaults.
      {"z0", S, "basic.ini", "MixedCase", "KeyName", "D", 0},
      {"z1", S, "basic.ini", "MixedCase", "KeyName", "D", 1},
      {"z2", S, "basic.ini", "MixedCase", "KeyName", "D", 2},
      {"z3", S, "basic.ini", "MixedCase", "KeyName", "D", 6},
      {"z4", S, "basic.ini", "MixedCase", "KeyName", "D", 7},
      {"z5", S, "basic.ini", "MixedCase", "KeyName", "D", 8},
      {"z6", S, "basic.ini", "MixedCase", "missing", "DEFAULT", 4},
      {"z7", S, "basic.ini", "MixedCase", "missing", "DEFAULT", 0},
      {"df1", S, "basic.ini", "MixedCase", "missing", "def  ", 64},
      {"df2", S, "basic.ini", "MixedCase", "missing", "  def", 64},
      {"df3", S, "basic.ini", "MixedCase", "missing", "def\t", 64},
      {"df4", S, "basic.ini", "MixedCase", "missing", nullptr, 64},
      {"df5", S, "basic.ini", "MixedCase", "missing", "\"def\"", 64},
      {"df6", S, "basic.ini", "MixedCase", "missing", "\"def\"  ", 64},
      {"df7", S, "basic.ini", "MixedCase", "missing", "", 64},
      {"df8", S, "basic.ini", "nosuch", "KeyName", "d", 64},
      {"df9", S, "basic.ini", "MixedCase", "missing", "'x", 64},
      // Missing file, null file name.
      {"f1", S, "missing.ini", "s", "k", "def", 64},
      {"f2", S, "missing.ini", "s", nullptr, "def", 64},
      {"f3", S, "missing.ini", nullptr, nullptr, "def", 64},
      {"f4", S, nullptr, "s", "k", "def", 64},
      {"f5", S, "empty.ini", "s", "k", "def", 64},
      {"f6", S, "empty.ini", nullptr, nullptr, "def", 64},
      // Lists: complete, exact fit, one spare byte, missing or empty section.
      {"l1", S, "enum.ini", "section1", nullptr, "", 64},
      {"l2", S, "enum.ini", nullptr, nullptr, "", 64},
      {"l3", S, "enum.ini", nullptr, nullptr, "", 28},
      {"l4", S, "enum.ini", nullptr, nullptr, "", 29},
      {"l5", S, "enum.ini", nullptr, nullptr, "", 30},
      {"l6", S, "enum.ini", "section1", nullptr, "", 13},
      {"l7", S, "enum.ini", "section1", nullptr, "", 14},
      {"l8", S, "enum.ini", "section1", nullptr, "", 15},
      {"l9", S, "enum.ini", "section2", nullptr, "dflt", 64},
      {"l10", S, "enum.ini", "nosuch", nullptr, "dflt", 64},
      {"l11", S, "enum.ini", "nosuch", nullptr, "", 64},
      {"l12", S, "enum.ini", "SECTION3", nullptr, "", 64},
      // Bytes pass through.
      {"b1", S, "gbk.ini", "etf\xBE\xF8\xB6\xD4\xBC\xDB\xD6\xB5", "\xC3\xFB\xB3\xC6", "D", 64},
      {"b2", S, "gbk.ini", "ETF\xBE\xF8\xB6\xD4\xBC\xDB\xD6\xB5", "raw", "D", 64},
      {"b3", S, "gbk.ini", "ETF\xBE\xF8\xB6\xD4\xBC\xDB\xD6\xB5", "utf8", "D", 64},
      {"b4", S, "gbk.ini", "ETF\xBE\xF8\xB6\xD4\xBC\xDB", "raw", "D", 64},
      {"b5", S, "gbk.ini", nullptr, nullptr, "", 64},
      // Long lines and names.
      {"g1", S, "long.ini", "l", "v5000", "D", 6000},
      {"g2", S, "long.ini", "l", "v70000", "D", 80000},
      {"g3", S, "long.ini", "l", "after", "D", 64},
      {"g4", S, "long.ini", s300.c_str(), k300.c_str(), "D", 64},
      {"g5", S, "long.ini", s5000.c_str(), k5000.c_str(), "D", 64},
      {"g6", S, "long.ini", "l", "v5000", "D", 100},
      // UTF-16 file.
      {"w1", S, "utf16.ini", "w", "key", "D", 64},
      {"o1", S, "odd.ini", "br", "k", "D", 64},
      {"o2", S, "odd.ini", "br]x", "k", "D", 64},
      {"o3", S, "odd.ini", "a=b", "k", "D", 64},
      {"o4", S, "odd.ini", "a=b", "[x", "D", 64},
      {"o5", S, "odd.ini", "a=b", "a;b", "D", 64},
      {"o6", S, "odd.ini", "noeqsec", nullptr, "dflt", 64},
      {"o7", S, "odd.ini", "dupsp", "k", "D", 64},
      {"o8", S, "odd.ini", nullptr, nullptr, "D", 128},
      {"o9", S, "odd.ini", "a=b", nullptr, "D", 128},
      {"o10", I, "odd.ini", "i", "i49", nullptr, 0, 7},
      {"o11", I, "odd.ini", "i", "i50", nullptr, 0, 7},
      {"o12", S, "spaces.ini", "s", "sub", "D", 64},
      {"o13", S, "basic.ini", "", "KeyName", "D", 64},
      {"o14", S, "basic.ini", "MixedCase", "missing", "   ", 64},
      {"h1", S, "shadow.ini", "s", "k", "D", 64},
      {"h2", S, "shadow.ini", "s", "j", "D", 64},
      {"h3", S, "shadow.ini", "s", nullptr, "D", 64},
      {"p5", S, "pre.ini", "", nullptr, "D", 64},
      {"x9", S, "enum.ini", nullptr, nullptr, "", 28},
      {"x10", S, "enum.ini", nullptr, nullptr, "", 16},
      {"x13", S, "enum.ini", "section1", nullptr, "", 12},
      {"x14", S, "enum.ini", "section1", nullptr, "", 7},
      {"x17", S, "enum.ini", nullptr, nullptr, "", 3},
      // Integers.
      {"i1", I, "ints.ini", "i", "i1", nullptr, 0, 7},
      {"i2", I, "ints.ini", "i", "i2", nullptr, 0, 7},
      {"i3", I, "ints.ini", "i", "i3", nullptr, 0, 7},
      {"i4", I, "ints.ini", "i", "i4", nullptr, 0, 7},
      {"i5", I, "ints.ini", "i", "i5", nullptr, 0, 7},
      {"i6", I, "ints.ini", "i", "i6", nullptr, 0, 7},
      {"i7", I, "ints.ini", "i", "i7", nullptr, 0, 7},
      {"i8", I, "ints.ini", "i", "i8", nullptr, 0, 7},
      {"i9", I, "ints.ini", "i", "i9", nullptr, 0, 7},
      {"i10", I, "ints.ini", "i", "i10", nullptr, 0, 7},
      {"i11", I, "ints.ini", "i", "i11", nullptr, 0, 7},
      {"i12", I, "ints.ini", "i", "i12", nullptr, 0, 7},
      {"i13", I, "ints.ini", "i", "i13", nullptr, 0, 7},
      {"i14", I, "ints.ini", "i", "i14", nullptr, 0, 7},
      {"i15", I, "ints.ini", "i", "i15", nullptr, 0, 7},
      {"i16", I, "ints.ini", "i", "i16", nullptr, 0, 7},
      {"i17", I, "ints.ini", "i", "i17", nullptr, 0, 7},
      {"i18", I, "ints.ini", "i", "i18", nullptr, 0, 7},
      {"i19", I, "ints.ini", "i", "i19", nullptr, 0, 7},
      {"i20", I, "ints.ini", "i", "i20", nullptr, 0, 7},
      {"i21", I, "ints.ini", "i", "i21", nullptr, 0, 7},
      {"i22", I, "ints.ini", "i", "i22", nullptr, 0, 7},
      {"i23", I, "ints.ini", "i", "i23", nullptr, 0, 7},
      {"i24", I, "ints.ini", "i", "i24", nullptr, 0, 7},
      {"i25", I, "ints.ini", "i", "i25", nullptr, 0, 7},
      {"i26", I, "ints.ini", "i", "i26", nullptr, 0, 7},
      {"i27", I, "ints.ini", "i", "i27", nullptr, 0, 7},
      {"i28", I, "ints.ini", "i", "i28", nullptr, 0, 7},
      {"i29", I, "ints.ini", "i", "i29", nullptr, 0, 7},
      {"i30", I, "ints.ini", "i", "i30", nullptr, 0, 7},
      {"i31", I, "ints.ini", "i", "i31", nullptr, 0, 7},
      {"i32", I, "ints.ini", "i", "i32", nullptr, 0, 7},
      {"i33", I, "ints.ini", "i", "i33", nullptr, 0, 7},
      {"i34", I, "ints.ini", "i", "i34", nullptr, 0, 7},
      {"i35", I, "ints.ini", "i", "i35", nullptr, 0, 7},
      {"i36", I, "ints.ini", "i", "i36", nullptr, 0, 7},
      {"i37", I, "ints.ini", "i", "i37", nullptr, 0, 7},
      {"i38", I, "ints.ini", "i", "i38", nullptr, 0, 7},
      {"i39", I, "ints.ini", "i", "noeq", nullptr, 0, 7},
      {"i40", I, "ints.ini", "i", "i40", nullptr, 0, 7},
      {"i41", I, "ints.ini", "i", "i41", nullptr, 0, 7},
      {"i42", I, "ints.ini", "i", "missing", nullptr, 0, -5},
      {"i43", I, "ints.ini", "nosuch", "i1", nullptr, 0, 9},
      {"i44", I, "missing.ini", "i", "i1", nullptr, 0, 11},
      {"i45", I, "ints.ini", "i", nullptr, nullptr, 0, 7},
      {"i46", I, "ints.ini", nullptr, "i1", nullptr, 0, 7},
      {"i47", I, "missing.ini", nullptr, nullptr, nullptr, 0, 13},
      {"i48", I, "ints.ini", "i", "i39", nullptr, 0, 7},
      {"j1", I, "ints.ini", "i", "j1", nullptr, 0, 7},
      {"j2", I, "ints.ini", "i", "j2", nullptr, 0, 7},
      {"j3", I, "ints.ini", "i", "j3", nullptr, 0, 7},
      {"j4", I, "ints.ini", "i", "j4", nullptr, 0, 7},
      {"j5", I, "ints.ini", "i", "j5", nullptr, 0, 7},
      {"j6", I, "ints.ini", "i", "j6", nullptr, 0, 7},
      {"j7", I, "ints.ini", "i", "j7", nullptr, 0, 7},
      {"j8", I, "ints.ini", "i", "j8", nullptr, 0, 7},
      {"j9", I, "ints.ini", "i", "j9", nullptr, 0, 7},
  };
}

void PrintBytes(const char* bytes, size_t count) {
  // Long results print a prefix and a checksum of the whole.
  constexpr size_t kShownBytes = 48;
  uint32_t fnv = 2166136261u;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (i < kShownBytes) std::printf("%02x", b);
    fnv = (fnv ^ b) * 16777619u;
  }
  if (count > kShownBytes) std::printf("...(%zu bytes, fnv %08x)", count, fnv);
}

}  // namespace

int main(int argc, char** argv) {
  const probe::ScratchFolder scratch(argc > 1 ? argv[1] : "profile_probe.d");
  const std::string& folder = scratch.path();
  if (!scratch.ok()) {
    std::fprintf(stderr, "cannot create %s\n", folder.c_str());
    return 1;
  }
  for (const Fixture& f : Fixtures()) {
    std::ofstream out(folder + "/" + f.name, std::ios::binary);
    out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", f.name);
      return 1;
    }
  }

  constexpr unsigned char kGuard = 0xAB;
  for (const Lookup& l : Lookups()) {
    // A path with a directory part: a bare name would mean the Windows folder.
    const std::string path = l.file ? folder + "/" + l.file : std::string();
    const char* file = l.file ? path.c_str() : nullptr;
    if (l.kind == Kind::kInt) {
      const uint32_t r = platform::GetPrivateProfileIntA(l.section, l.key, l.default_value, file);
      std::printf("%s ret=%u (%d)\n", l.id, r, static_cast<int>(r));
      continue;
    }
    // One guard byte past the end shows an overrun.
    std::vector<char> buffer(l.size + 1, static_cast<char>(kGuard));
    const uint32_t r = platform::GetPrivateProfileStringA(l.section, l.key, l.default_text,
                                                          buffer.data(), l.size, file);
    size_t shown = std::min<size_t>(l.size, size_t{r} + 2);
    // A cut list ends with two NULs on Windows; Wine leaves the last byte
    // as it was, so that byte is not shown.
    const bool list = l.section == nullptr || l.key == nullptr;
    if (list && l.size >= 2 && r == l.size - 2) shown = l.size - 1;
    std::printf("%s ret=%u bytes=", l.id, r);
    PrintBytes(buffer.data(), shown);
    if (static_cast<unsigned char>(buffer[l.size]) != kGuard) std::printf(" OVERRUN");
    std::printf("\n");
  }
  return 0;
}
