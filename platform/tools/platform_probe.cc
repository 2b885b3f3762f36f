// platform_probe: runs a table of code page conversions and clock steerings
// through platform.h and prints one line per case. The Windows build
// (kernel32) and the Linux build (iconv, libc) must print the same lines;
// tests/platform compares them.
//
// Dates print as "today" when they are the real local date, so the output
// does not depend on the day it runs (a run across midnight can differ).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace std::string_literals;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out.empty() ? "-" : out;
}

struct Case {
  const char* id;
  std::string bytes;
};

// UTF-8 inputs: Chinese text, the euro sign, characters GBK lacks, the
// private use area, and every kind of malformed sequence.
std::vector<Case> Utf8Cases() {
  return {
      {"u1", "ETF\xE4\xB8\xAD\xE6\x96\x87"},                       // 中文
      {"u2", "\xE5\x9F\xBA\xE9\x87\x91\xE4\xBB\xA3\xE7\xA0\x81"},  // 基金代码
      {"u3", "\xE2\x82\xAC"},                                      // euro sign
      {"u4", "\xF0\x9F\x98\x80"},                                  // outside the BMP
      {"u5", "\xE0\xB8\x81\xC2\xA0\xC2\xA5\xC4\x80"},              // Thai, NBSP, yen, A macron
      {"u6", "\xEE\x80\x80\xEE\x97\xA5\xEF\xA3\xB5"},              // U+E000, U+E5E5, U+F8F5
      {"u7", "a\x80z"},                                            // lone continuation byte
      {"u8", "\xC0\xAF"},                                          // overlong
      {"u9", "\xE0\x80\xAF"},                                      // overlong, three bytes
      {"u10", "\xE4\xB8z"},                                        // truncated, then ASCII
      {"u11", "\xE4\xB8"},                                         // truncated at the end
      {"u12", "\xED\xA0\x80"},                                     // encoded surrogate
      {"u13", "\xF4\x90\x80\x80"},                                 // above U+10FFFF
      {"u14", "\xF8\x88\x80\x80\x80"},                             // five-byte form
      {"u15", "\xFF"},
      {"u16", "\xD6\xD0\xCE\xC4"},  // GBK bytes, not UTF-8
      {"u17",
       "\xEF\xBB\xBF"
       "a"},  // byte order mark
      {"u18", ""},
      {"u19", "a\0b"s},
      {"u20",
       "\xE2\x80\x94\xE2\x80\x95\xC2\xB7\xEF\xBD\x9E\xC3\xA0"},  // dashes, dot, tilde, a grave
      {"u21", "\xEF\xBF\xBD\xEF\xBB\xBF"},                       // U+FFFD, U+FEFF
  };
}

// GBK inputs: valid pairs, lone and bad lead bytes, 0x80 and 0xFF, the
// user-defined area and a backslash.
std::vector<Case> GbkCases() {
  return {
      {"g1", "ETF\xD6\xD0\xCE\xC4"},
      {"g2", "\xBB\xF9\xBD\xF0\xB4\xFA\xC2\xEB"},
      {"g3", "\x80"},
      {"g4", "\xFF"},
      {"g5", "\x81\x20z"},
      {"g6", "a\x81"},
      {"g7", "\x81\x7F"},
      {"g8", "\xA1\xAA"},
      {"g9", "\xAA\xA1\xF8\xA1\xA1\x40"},
      {"g10", "\x81\x30\x81\x30"},
      {"g11", "C:\\dir\\x"},
      {"g12", ""},
      {"g13", "\xA2\xE3\xFE\xFE\xFE\x4F"},
  };
}

std::string DateText(const platform::LocalTime& t, const platform::LocalTime& today) {
  if (t.year == today.year && t.month == today.month && t.day == today.day) return "today";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

}  // namespace

int main() {
  // The converter is there on both machines; a problem text would differ.
  std::string problem;
  const bool converter = platform::CheckGbkConverter(&problem);
  std::printf("gbk converter=%d problem=\"%s\"\n", converter ? 1 : 0, problem.c_str());
  for (const Case& c : Utf8Cases()) {
    std::printf("%s valid=%d gbk=%s\n", c.id, platform::IsValidUtf8(c.bytes) ? 1 : 0,
                Hex(platform::Utf8ToGbk(c.bytes)).c_str());
  }
  for (const Case& c : GbkCases()) {
    std::printf("%s utf8=%s escaped=%s\n", c.id, Hex(platform::GbkToUtf8(c.bytes, false)).c_str(),
                Hex(platform::GbkToUtf8(c.bytes, true)).c_str());
  }

  const char* variable = platform::kClockShiftVariable;
  platform::SetEnvironmentValue(variable, nullptr);
  const platform::LocalTime today = platform::Now();

  // A host replaying a day: the shift that ShiftToDate gives lands on it.
  const int dates[][3] = {{2014, 3, 5},  {2000, 2, 29}, {2199, 12, 31}, {1900, 1, 1},
                          {2014, 2, 29}, {2014, 13, 1}, {1899, 12, 31}, {2200, 1, 1}};
  for (const auto& d : dates) {
    const int64_t shift = platform::ShiftToDate(d[0], d[1], d[2]);
    const std::string text = std::to_string(shift);
    platform::SetEnvironmentValue(variable, text.c_str());
    std::printf("shift %04d-%02d-%02d zero=%d now=%s\n", d[0], d[1], d[2], shift == 0 ? 1 : 0,
                DateText(platform::Now(), today).c_str());
  }

  // How the variable is read: the shift of 5 March 2014 written in several ways.
  const std::string base = std::to_string(platform::ShiftToDate(2014, 3, 5));
  const std::string forms[] = {
      base, " " + base + "\t",         "+" + base,  base + "x", "x" + base, "", "-",
      "+",  "1" + base + "0000000000", base + " 1", "86400",    "-86400"};
  for (size_t i = 0; i < sizeof forms / sizeof forms[0]; ++i) {
    // The real shift depends on today; print the form with it masked.
    std::string shown = forms[i];
    const size_t at = shown.find(base);
    if (at != std::string::npos) shown.replace(at, base.size(), "<2014-03-05>");
    platform::SetEnvironmentValue(variable, forms[i].c_str());
    const platform::LocalTime now = platform::Now();
    std::string date = DateText(now, today);
    if (forms[i] == "86400" || forms[i] == "-86400") {
      // One day later or earlier than today.
      date = date == "today" ? "today(unshifted)" : "moved";
    }
    std::printf("form \"%s\" now=%s\n", shown.c_str(), date.c_str());
  }

  // A pinned clock wins over the shift.
  const platform::LocalTime fixed{2014, 3, 5, 9, 30, 15, 250};
  platform::PinClockForTesting(&fixed);
  const platform::LocalTime pinned = platform::Now();
  std::printf("pinned %04d-%02d-%02d %02d:%02d:%02d.%03d\n", pinned.year, pinned.month, pinned.day,
              pinned.hour, pinned.minute, pinned.second, pinned.millisecond);
  platform::PinClockForTesting(nullptr);
  platform::SetEnvironmentValue(variable, nullptr);
  std::printf("unpinned now=%s\n", DateText(platform::Now(), today).c_str());

  const std::string self = platform::HostExecutablePath();
  const bool named = self.find("platform_probe") != std::string::npos;
  std::printf("host path names the probe=%d\n", named ? 1 : 0);
  return 0;
}
