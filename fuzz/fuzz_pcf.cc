// A PCF file of arbitrary bytes loaded by the PCF handler for an entry of
// type 'E' and of type '>' and then published (the look at the markup, XML
// parsing, the header and component treatments, the GBK conversions,
// packing and encoding).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "pcf/deal_sz_pcf.h"

namespace {

std::string InputPath() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("vonmar-fuzz-pcf-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  return (folder / "pcf.xml").string();
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}

}  // namespace

// The file is then rewritten as its first half (a copy caught mid-way) and
// looked at twice, as two passes would: read again because it changed, then
// taken from what the first look decided.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = InputPath();
  if (!WriteInput(path, data, size)) return 0;
  pcf::CDealSzPcf handler;
  if (handler.PrePare() != 0) return 0;
  handler.LoadPcfFile(path.c_str(), 'E');
  handler.LoadPcfFile(path.c_str(), '>');
  handler.DealPcf();
  if (!WriteInput(path, data, size / 2)) return 0;
  handler.LoadPcfFile(path.c_str(), 'E');
  handler.LoadPcfFile(path.c_str(), 'E');
  handler.DealPcf();
  return 0;
}
