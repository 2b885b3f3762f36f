// gbk_probe FILE: converts each line of the UTF-8 text FILE with
// platform::Utf8ToGbk and prints the bytes in lower-case hex, one line each
// ("-" for an empty result). Lines end in LF; no CR is expected.
#include <cstdio>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gbk_probe FILE\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line;
  std::string out;
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    const std::string gbk = platform::Utf8ToGbk(line);
    for (char b : gbk) {
      out.push_back(kDigits[static_cast<unsigned char>(b) >> 4]);
      out.push_back(kDigits[static_cast<unsigned char>(b) & 0x0F]);
    }
    if (gbk.empty()) out.push_back('-');
    out.push_back('\n');
    line.clear();
  }
  std::fclose(in);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
