// The configuration file: INI parsing, the configuration object the module
// reads through its table slots, and the GBK conversion of UTF-8 files.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/config_encoding.h"
#include "host/host_config.h"
#include "host/ini_file.h"

namespace host {
namespace {

// "ETF绝对价值" as GBK and as UTF-8.
const std::string kSectionGbk = "ETF\xBE\xF8\xB6\xD4\xBC\xDB\xD6\xB5";
// Both constants spell the same seven characters: ETF takes three bytes in either form, and the
// four Chinese characters take two bytes each in GBK and three each in UTF-8, so the lengths are
// 11 and 15 bytes. A lookup by the GBK form therefore cannot match UTF-8 bytes that were left
// unconverted.
const std::string kSectionUtf8 = "ETF\xE7\xBB\x9D\xE5\xAF\xB9\xE4\xBB\xB7\xE5\x80\xBC";

// One question put to IniFile::Find and its expected answer. A null value and an empty string mean
// different things: `empty=` must be found with "", while a key that is absent must give a null
// pointer.
struct Lookup {
  std::string section;
  std::string key;
  const char* value;  // null: not found
};

// One input text, parsed once, with the lookups that must hold afterwards and the lines that must
// have been complained about.
struct IniCase {
  const char* name;
  std::string text;
  std::vector<Lookup> lookups;
  // Line numbers start at 1 and are listed in the order the parser reports them. The whole list is
  // compared, so a warning the case does not expect fails it too. An empty list means the text
  // parses without complaint.
  std::vector<int> warning_lines;
};

TEST(IniFile, ParsesTable) {
  const std::vector<IniCase> cases = {
      {"plain",
       "[etf]\ncount=8\netfpath0=/data/a.ETF\n[miscconfig]\ninterval_time = 5\n",
       {{"etf", "count", "8"},
        {"etf", "etfpath0", "/data/a.ETF"},
        {"miscconfig", "interval_time", "5"},
        {"etf", "interval_time", nullptr},
        {"nosuch", "count", nullptr}},
       {}},
      {"blanks trimmed, empty value kept, quotes removed",
       "  [ etf ]  \n\t key \t=\t v a l \t\nempty=\nquoted=\"  x  \"\nhalf=\"x\n",
       {{"etf", "key", "v a l"},
        {"etf", "empty", ""},
        {"etf", "quoted", "  x  "},
        {"etf", "half", "\"x"}},
       {}},
      {"comments only at line start",
       "; top\n# hash\n[etf]\n  ; indented comment\nkey=a;b#c\n",
       {{"etf", "key", "a;b#c"}, {"etf", "; indented comment", nullptr}},
       {}},
      {"CRLF line ends",
       "[etf]\r\ncount=7\r\nlast=x\r\n",
       {{"etf", "count", "7"}, {"etf", "last", "x"}},
       {}},
      {"no newline at the end", "[etf]\ncount=9", {{"etf", "count", "9"}}, {}},
      {"names ignore ASCII case",
       "[ETF]\nCount=6\n",
       {{"etf", "count", "6"}, {"Etf", "COUNT", "6"}},
       {}},
      {"duplicate key keeps the first, repeated section merges",
       "[etf]\nk=first\n[misc]\nm=1\n[ETF]\nk=second\nj=2\n",
       {{"etf", "k", "first"}, {"etf", "j", "2"}, {"misc", "m", "1"}},
       {6}},
      {"bad lines are skipped with their line numbers",
       "orphan=1\n[etf]\nno equals sign\n=novalue\n[unclosed\nlost=1\n[etf]\nok=1\n",
       {{"etf", "ok", "1"}, {"etf", "lost", nullptr}, {"", "orphan", nullptr}},
       {1, 3, 4, 5, 6}},
      {"UTF-8 byte order mark skipped",
       "\xEF\xBB\xBF[etf]\ncount=10\n",
       {{"etf", "count", "10"}},
       {}},
      {"GBK section, key and value bytes",
       "[" + kSectionGbk + "]\n\xC3\xFB=\xD6\xB5\n",
       {{kSectionGbk, "\xC3\xFB", "\xD6\xB5"}},
       {}},
      // 0x5D (']') as the trail byte of a GBK pair does not end the name.
      {"GBK trail byte 0x5D inside a section name",
       "[A\x81\x5D"
       "B]\nk=v\n",
       {{"A\x81\x5D"
         "B",
         "k", "v"}},
       {}},
      // A GBK trail byte that is an ASCII letter is compared exactly.
      {"GBK trail letters are not folded",
       "[\x81\x61]\nk=v\n",
       {{"\x81\x61", "k", "v"}, {"\x81\x41", "k", nullptr}},
       {}},
      {"text after the closing bracket ignored",
       "[etf] trailing words\nk=v\n",
       {{"etf", "k", "v"}},
       {}},
  };
  // Some byte strings in the table are split into two literals because a C++ hex escape takes in
  // every hex digit that follows: "\x5D" directly followed by B would be read as one escape,
  // \x5DB.
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IniFile ini = IniFile::Parse(c.text);
    for (const Lookup& lookup : c.lookups) {
      SCOPED_TRACE("[" + lookup.section + "] " + lookup.key);
      const std::string* found = ini.Find(lookup.section, lookup.key);
      if (lookup.value == nullptr) {
        // The streamed `*found` is evaluated when the expectation fails, and then the pointer is
        // not null, so the message can show the value that should not have been there.
        EXPECT_EQ(found, nullptr) << *found;
      } else {
        // A fatal check, because the next line dereferences the pointer. It ends the whole test,
        // so later cases do not run.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, lookup.value);
      }
    }
    std::vector<int> lines;
    // Just the line numbers are collected here; the wording of a reason is checked in
    // LargeFilesLoadAndLookUp.
    for (const IniWarning& warning : ini.warnings()) lines.push_back(warning.line);
    EXPECT_EQ(lines, c.warning_lines);
  }
}

TEST(IniFile, MergedSectionsAppearOnce) {
  const IniFile ini = IniFile::Parse("[a]\nx=1\n[b]\n[A]\ny=2\n");
  // The two sections are a and b. `[b]` counts although it holds no entries, and `[A]` is merged
  // into the section opened as `[a]`, which keeps its first spelling.
  ASSERT_EQ(ini.sections().size(), 2u);
  EXPECT_EQ(ini.sections()[0].name, "a");
  ASSERT_EQ(ini.sections()[0].entries.size(), 2u);
  // `y=2` stands after `[b]` in the text but belongs to the reopened section, so it follows x as
  // the second entry there.
  EXPECT_EQ(ini.sections()[0].entries[1].key, "y");
}

// Folding must agree with the comparison it indexes: a key found by its
// folded name is exactly a key SameName matches.
TEST(IniFile, FoldNameAgreesWithSameName) {
  // The bytes sit around the edges of the GBK lead range, 0x81 to 0xFE. After 0x81 a letter is the
  // second half of a pair, while 0x7F and 0xFF lie just outside the range. Two pairs end in a lead
  // byte with nothing after it, and the last pair differs in length.
  const struct {
    std::string a, b;
  } pairs[] = {
      {"Count", "cOUNT"},         {"etf", "etg"},           {"\x81\x61", "\x81\x41"},
      {"\x81\x61x", "\x81\x61X"}, {"A\x81", "a\x81"},       {"\x81", "\x81"},
      {"\x7F\x41", "\x7F\x61"},   {"\xFF\x41", "\xFF\x61"}, {"ab", "abc"},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.a + " / " + p.b);
    // This compares two verdicts and not either one with a fixed answer: if both functions made
    // the same mistake, the pair would still pass. The fixed answers for case and trail bytes are
    // in ParsesTable.
    EXPECT_EQ(SameName(p.a, p.b), FoldName(p.a) == FoldName(p.b));
  }
}

// 100,000 entries, in many small sections and in one large one, are all
// found and duplicates are still caught. A quadratic load or lookup runs for
// many minutes here and meets the test's timeout; bench_host_ini measures it.
TEST(IniFile, LargeFilesLoadAndLookUp) {
  // The small sections hold 1000 * 100 entries together and the large one holds as many again, so
  // both shapes are tested at the same size: many sections to search, and many keys in one
  // section.
  constexpr int kSections = 1000;
  constexpr int kKeysPerSection = 100;
  constexpr int kLargeSection = 100000;
  std::string text;
  for (int s = 0; s < kSections; ++s) {
    text += "[s" + std::to_string(s) + "]\n";
    for (int k = 0; k < kKeysPerSection; ++k) {
      // Each value is unique across the small sections, so a key found in the wrong section shows
      // up as a wrong number. Section s5 with key k3 gives 5 * 100 + 3 = 503.
      text += "k" + std::to_string(k) + "=" + std::to_string(s * kKeysPerSection + k) + "\n";
    }
  }
  text += "[large]\n";
  for (int k = 0; k < kLargeSection; ++k) text += "etfpath" + std::to_string(k) + "=p\n";
  // Both lines repeat an existing key. The first differs from it in case alone, and the second
  // returns to a section closed long before, so duplicates must be recognised across case and
  // across a reopened section.
  text += "ETFPATH7=again\n[S5]\nk3=again\n";
  const IniFile ini = IniFile::Parse(text);

  // The 1000 small sections plus `large`. `[S5]` must add none, since it names s5 again.
  ASSERT_EQ(ini.sections().size(), static_cast<size_t>(kSections + 1));
  // Failures are counted and checked once after the loops, so a broken index prints one message in
  // place of up to 200,000.
  int missing = 0;
  for (int s = 0; s < kSections; ++s) {
    for (int k = 0; k < kKeysPerSection; ++k) {
      // The file spells these names in lower case and the lookup in upper case, so each search
      // also goes through the case folding.
      const std::string* value = ini.Find("S" + std::to_string(s), "K" + std::to_string(k));
      if (value == nullptr || *value != std::to_string(s * kKeysPerSection + k)) ++missing;
    }
  }
  for (int k = 0; k < kLargeSection; ++k) {
    if (ini.Find("LARGE", "etfpath" + std::to_string(k)) == nullptr) ++missing;
  }
  EXPECT_EQ(missing, 0);
  // The values from the first occurrence survive the repeats: p and 503, not `again`.
  EXPECT_EQ(*ini.Find("large", "etfpath7"), "p");
  EXPECT_EQ(*ini.Find("s5", "k3"), "503");
  // The keys run from etfpath0 to etfpath99999, so this is the first index past the end.
  EXPECT_EQ(ini.Find("large", "etfpath100000"), nullptr);
  ASSERT_EQ(ini.warnings().size(), 2u);
  // The reason quotes the key as the repeating line spells it, not as it was first written.
  EXPECT_EQ(ini.warnings()[0].reason, "key 'ETFPATH7' repeated; the first value is kept");
}

// Leading blanks and one sign are accepted, digits are read up to the first other character, and
// no digits at all give 0. Where plain atoi leaves an out-of-range number undefined, the result
// here is fixed at the nearest limit: 2147483648 gives INT_MAX and -99999999999999 gives INT_MIN.
TEST(ParseConfigInt, ReadsLikeAtoi) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+9", 9},
      {"  12", 12},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"3.9", 3},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999999", INT_MIN},
      {"99999999999999999999", INT_MAX},
  };
  for (const auto& c : cases) {
    // The quotes around the text keep the empty and blank-led inputs readable in a failure
    // message.
    EXPECT_EQ(ParseConfigInt(c.text), c.value) << '"' << c.text << '"';
  }
}

// Calls a slot of the configuration object's table the way the module
// does: through the first word of the object, by position.
template <typename Fn>
Fn Slot(sdk::IHostConfig* config, int slot) {
  // This relies on the object's first word being the pointer to its function table, with one
  // pointer-sized entry for each slot. Adding, removing or reordering virtual functions in the
  // interface moves the slots and breaks callers that use positions.
  void* const* table = *reinterpret_cast<void* const* const*>(config);
  // The cast checks nothing. Fn must repeat the slot's exact signature, with the object as an
  // explicit first argument and the VM_WINAPI calling convention, or the call itself is undefined.
  return reinterpret_cast<Fn>(table[slot]);
}

TEST(HostConfig, SlotsFiveAndSixServeStringsAndIntegers) {
  HostConfig config(IniFile::Parse("[etf]\ncount=8\netfname6=\xC3\xFB\nblank=\nword=abc\n"));
  // The table is reached through the interface pointer, so the positions used below are those of
  // sdk::IHostConfig.
  sdk::IHostConfig* object = &config;
  using ReadString =
      const char*(VM_WINAPI*)(sdk::IHostConfig*, const char*, const char*, const char*);
  using ReadInt = int(VM_WINAPI*)(sdk::IHostConfig*, const char*, const char*, int);
  // Slots are counted from 0, so 5 and 6 are the sixth and seventh entries of the table.
  const auto read_string = Slot<ReadString>(object, 5);
  const auto read_int = Slot<ReadInt>(object, 6);
  const char empty[4] = {};

  ASSERT_NE(read_string(object, "etf", "etfname6", empty), nullptr);
  EXPECT_STREQ(read_string(object, "etf", "etfname6", empty), "\xC3\xFB");
  // A key that is present with nothing after the equals sign gives an empty string and not null,
  // which lets the caller tell it from a missing key.
  EXPECT_STREQ(read_string(object, "etf", "blank", empty), "");
  // A missing key answers null even though a buffer was passed as the last argument; the string
  // slot does not fall back to that argument as the integer slot does.
  EXPECT_EQ(read_string(object, "etf", "etfname7", empty), nullptr);
  // The key count exists, but under etf, so a lookup must not reach into another section.
  EXPECT_EQ(read_string(object, "miscconfig", "count", empty), nullptr);
  // A null section or key counts as not found instead of being dereferenced.
  EXPECT_EQ(read_string(object, nullptr, "count", empty), nullptr);
  EXPECT_EQ(read_string(object, "etf", nullptr, empty), nullptr);

  EXPECT_EQ(read_int(object, "etf", "count", 6), 8);
  EXPECT_EQ(read_int(object, "miscconfig", "interval_time", 0), 0);
  // A second default, different from 0, shows that the missing key returns the caller's own number
  // and not a fixed zero.
  EXPECT_EQ(read_int(object, "miscconfig", "interval_time", -5), -5);
  // Configured but not a number: atoi's 0, not the default.
  EXPECT_EQ(read_int(object, "etf", "word", 6), 0);
  // The key is there but has no digits, so the answer is 0; the default 6 applies to absent keys.
  EXPECT_EQ(read_int(object, "etf", "blank", 6), 0);
  EXPECT_EQ(read_int(object, nullptr, "count", 3), 3);

  // The pointer stays valid for later calls.
  const char* first = config.ReadConfigString("etf", "etfname6", empty);
  // Another read between taking the first pointer and using it: if results were kept in one shared
  // buffer, this call would overwrite the earlier text.
  config.ReadConfigString("etf", "count", empty);
  EXPECT_STREQ(first, "\xC3\xFB");
  // The unused slots answer -1.
  EXPECT_EQ(config.Reserved0(), -1);
  EXPECT_EQ(config.Reserved4(), -1);
}

struct EncodingCase {
  const char* name;
  std::string bytes;
  ConfigEncoding requested;
  ConfigEncoding read_as;
  std::string gbk;
  // Counts the question marks put in by the conversion, not those already in the file. In `k=a`,
  // the hangul and `?`, the result ends in two question marks but the count is 1.
  int unmapped;
};

// In the malformed case 0xC3 announces a two-byte character, but `(` cannot be its second byte.
// The lead byte alone becomes '?', and the bracket is kept as ordinary text.
TEST(ConfigEncoding, DetectsAndConvertsTable) {
  const std::string hangul = "\xED\x95\x9C";     // U+D55C, no GBK code
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units, two '?'
  const std::vector<EncodingCase> cases = {
      {"ASCII is GBK", "[etf]\ncount=6\n", ConfigEncoding::kAuto, ConfigEncoding::kGbk,
       "[etf]\ncount=6\n", 0},
      {"GBK passes through", "[" + kSectionGbk + "]\n", ConfigEncoding::kAuto, ConfigEncoding::kGbk,
       "[" + kSectionGbk + "]\n", 0},
      {"UTF-8 detected and converted", "[" + kSectionUtf8 + "]\n", ConfigEncoding::kAuto,
       ConfigEncoding::kUtf8, "[" + kSectionGbk + "]\n", 0},
      {"UTF-8 byte order mark decides and goes", "\xEF\xBB\xBF[etf]\n", ConfigEncoding::kAuto,
       ConfigEncoding::kUtf8, "[etf]\n", 0},
      {"forced gbk keeps UTF-8 bytes", kSectionUtf8, ConfigEncoding::kGbk, ConfigEncoding::kGbk,
       kSectionUtf8, 0},
      {"forced utf8", "k=" + kSectionUtf8, ConfigEncoding::kUtf8, ConfigEncoding::kUtf8,
       "k=" + kSectionGbk, 0},
      {"character without GBK code becomes '?' and is counted", "k=a" + hangul + "?",
       ConfigEncoding::kAuto, ConfigEncoding::kUtf8, "k=a??", 1},
      {"character beyond the BMP", "k=" + emoji, ConfigEncoding::kAuto, ConfigEncoding::kUtf8,
       "k=??", 2},
      {"malformed UTF-8 under a forced utf8", "k=\xC3(", ConfigEncoding::kUtf8,
       ConfigEncoding::kUtf8, "k=?(", 1},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Detection is compared just for kAuto, because a forced encoding may contradict it: the UTF-8
    // section name under a forced gbk is valid UTF-8, yet it must be read as GBK and left
    // unchanged.
    if (c.requested == ConfigEncoding::kAuto) {
      EXPECT_EQ(DetectConfigEncoding(c.bytes), c.read_as);
    }
    const ConfigText text = ConfigTextToGbk(c.bytes, c.requested);
    EXPECT_EQ(text.read_as, c.read_as);
    EXPECT_EQ(text.gbk, c.gbk);
    EXPECT_EQ(text.unmapped, c.unmapped);
  }
}

// What the user is told on standard error about how the file was read:
// the start of each note, in order.
TEST(ConfigEncoding, NotesTable) {
  const struct {
    const char* name;
    std::string bytes;
    ConfigEncoding requested;
    // Prefixes of the expected notes, so the rest of the wording may change freely. An empty list
    // means the user is told nothing.
    std::vector<std::string> note_starts;
  } cases[] = {
      {"ASCII with LF or CR LF says nothing", "[etf]\ncount=6\r\nk=v", ConfigEncoding::kAuto, {}},
      {"auto chose UTF-8",
       "[" + kSectionUtf8 + "]\n",
       ConfigEncoding::kAuto,
       {"not pure ASCII and valid UTF-8: read as UTF-8"}},
      {"auto chose GBK",
       "[" + kSectionGbk + "]\n",
       ConfigEncoding::kAuto,
       {"not pure ASCII and not valid UTF-8: read as GBK"}},
      {"auto followed the byte order mark",
       "\xEF\xBB\xBF[etf]\n",
       ConfigEncoding::kAuto,
       {"starts with a UTF-8 byte order mark: read as UTF-8"}},
      {"a forced encoding is not explained", "[" + kSectionGbk + "]\n", ConfigEncoding::kGbk, {}},
      {"unmapped characters after the choice",
       "k=\xED\x95\x9C",
       ConfigEncoding::kAuto,
       {"not pure ASCII and valid UTF-8", "1 character(s) of this UTF-8 file have no GBK code"}},
      {"CR alone ends no line",
       "[etf]\rcount=6\rk=v\r",
       ConfigEncoding::kAuto,
       {"line 1: 3 line end(s) of CR alone; only LF and CR LF end a line"}},
      {"the first CR alone is named by its line",
       "[etf]\r\nk=v\nj=1\rm=2\r\n",
       ConfigEncoding::kGbk,
       {"line 3: 1 line end(s) of CR alone"}},
      {"lines count from after the byte order mark",
       "\xEF\xBB\xBF\n\rx",
       ConfigEncoding::kUtf8,
       {"line 2: 1 line end(s) of CR alone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigText text = ConfigTextToGbk(c.bytes, c.requested);
    ASSERT_EQ(text.notes.size(), c.note_starts.size());
    for (size_t i = 0; i < c.note_starts.size(); ++i) {
      // A note shorter than the expected start is no problem for substr, which returns what there
      // is, and the comparison then fails.
      EXPECT_EQ(text.notes[i].substr(0, c.note_starts[i].size()), c.note_starts[i])
          << text.notes[i];
    }
  }
}

// The section name reaches the module as the same GBK bytes whichever
// encoding the file was saved in.
TEST(ConfigEncoding, AbsoluteValueSectionFromBothEncodings) {
  for (const std::string& section : {kSectionGbk, kSectionUtf8}) {
    const std::string file = "[" + section + "]\netfpath0=/data/x.ETF\n";
    // The whole path of a configuration file in its required order: bytes to GBK, GBK text to
    // sections, sections to the object that answers lookups. Parsing before converting would store
    // the UTF-8 name, and the lookup below would miss it.
    HostConfig config(IniFile::Parse(ConfigTextToGbk(file, ConfigEncoding::kAuto).gbk));
    // The lookup uses the GBK name in both rounds, whatever encoding the file was built in.
    const char* value = config.ReadConfigString(kSectionGbk.c_str(), "etfpath0", "");
    ASSERT_NE(value, nullptr) << section;
    EXPECT_STREQ(value, "/data/x.ETF");
  }
}

// These strings are pinned exactly, in lower case, and kAuto has a name of its own although the
// conversions tested above report either kGbk or kUtf8 as the encoding read.
TEST(ConfigEncoding, Names) {
  EXPECT_STREQ(ConfigEncodingName(ConfigEncoding::kAuto), "auto");
  EXPECT_STREQ(ConfigEncodingName(ConfigEncoding::kGbk), "gbk");
  EXPECT_STREQ(ConfigEncodingName(ConfigEncoding::kUtf8), "utf8");
}

}  // namespace
}  // namespace host
