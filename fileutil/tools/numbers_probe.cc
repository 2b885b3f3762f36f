// numbers_probe FOLDER: runs the table of number_cases.h through the
// module's conversions and prints one line per case: the bits of each
// double, each section-file integer as TextToInt and the platform's profile
// lookup on a section file give it, and each file-contents integer as
// LeadingDigitsToInt and the v21 header lookup give it (the files are written into
// FOLDER, which is created and removed). The Windows build (kernel32) and
// the Linux build must print the same lines; tests/fileutil compares them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "fileutil/line_list.h"
#include "fileutil/section_reader.h"
#include "fileutil/tools/number_cases.h"
#include "platform/platform.h"
#include "platform/tools/scratch_folder.h"
#include "text/numbers.h"

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The double's bits in hex: the C runtimes print doubles differently.
std::string Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char text[17];
  for (int i = 15; i >= 0; --i, bits >>= 4) text[i] = "0123456789abcdef"[bits & 0xF];
  text[16] = '\0';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const probe::ScratchFolder scratch(argc > 1 ? argv[1] : "numbers_probe.d");
  const std::string& folder = scratch.path();
  if (!scratch.ok()) {
    std::fprintf(stderr, "cannot create %s\n", folder.c_str());
    return 1;
  }
  for (const auto& c : number_cases::kDoubleCases) {
    std::printf("double %s: %s\n", c.id, Bits(fileutil::TextToDouble(c.text)).c_str());
  }
  constexpr int kAbsent = -99;  // shows a lookup that found nothing
  int n = 0;
  for (const auto& c : number_cases::kIntCases) {
    const std::string section_file = folder + "/i" + std::to_string(++n) + ".ini";
    if (!WriteFile(section_file, "[s]\r\nk=" + std::string(c.text) + "\r\n")) {
      std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
      return 1;
    }
    const int profile =
        static_cast<int>(platform::GetPrivateProfileIntA("s", "k", kAbsent, section_file.c_str()));
    std::printf("int %s: text %d, profile %d\n", c.id,
                static_cast<int>(fileutil::TextToInt(c.text)), profile);
  }
  for (const auto& c : number_cases::kLeadingDigitsCases) {
    const std::string v21_file = folder + "/c" + std::to_string(++n) + "v21.etf";
    if (!WriteFile(v21_file, "k=" + std::string(c.text) + "\r\nTAGTAG\r\n")) {
      std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
      return 1;
    }
    fileutil::LineList header;
    header.Load(v21_file.c_str(), fileutil::LineList::Stop::kBeforeTagLine);
    const int v21 =
        fileutil::GetPrivateProfileIntEx("s", "k", kAbsent, v21_file.c_str(), 1, header);
    std::printf("contents %s: text %d, v21 %d\n", c.id,
                static_cast<int>(fileutil::LeadingDigitsToInt(c.text)), v21);
  }
  return 0;
}
