// C1 and C2 files of arbitrary bytes: the input is written as a file and
// loaded and published by an old-layout C1, a new-layout C1 and a C2 object,
// and packed directly as one fixed-layout record line by each; the name cut
// runs on it too. Every message sent must decode as one row of function
// 112229 with the layout's number of columns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "fundparam/deal_c1.h"
#include "fundparam/deal_c2.h"
#include "msgkit/decoder.h"
#include "plugin/services/host_services.h"

namespace {

size_t g_expected_columns = 0;

int VM_WINAPI OnData(const void* data, int length, int, int, int) {
  msgkit::Message message;
  if (msgkit::DecodeMessage(data, static_cast<size_t>(length), &message) !=
          msgkit::DecodeStatus::kOk ||
      message.function != 112229 || !message.data || message.data->rows.size() != 1 ||
      message.data->columns.size() != g_expected_columns) {
    std::abort();
  }
  return 0;
}

struct Folder {
  std::string path;
  Folder() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("vonmar-fuzz-c1c2-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    path = (folder / "fund.txt").string();
    plugin::RegisterCallback(sdk::kCallbackData, reinterpret_cast<void*>(&OnData));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  std::FILE* file = std::fopen(folder.path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  const char* line = size > 0 ? reinterpret_cast<const char*>(data) : "";

  for (int layout : {0, 1}) {
    fundparam::CDealC_1 c1;
    c1.Configure(folder.path.c_str(), 0, layout);
    if (c1.PrePareC1() != 0) return 0;
    // An incomplete file is held on its first look and taken as it is on
    // the second, when it has not changed.
    c1.LoadC1File();
    c1.LoadC1File();
    g_expected_columns = layout == 1 ? 18 : 17;
    c1.DealC1File();
    if (layout == 1) {
      c1.PackC1NewData(line, size);
    } else {
      c1.PackC1Data(line, size);
    }
  }
  fundparam::CDealC_2 c2;
  c2.Configure(folder.path.c_str(), 0);
  if (c2.PrePareC2() != 0) return 0;
  c2.LoadC2File();
  c2.LoadC2File();
  g_expected_columns = 4;
  c2.DealC2File("1");
  c2.PackC2Data(line, size, "0");

  const fundparam::FieldValue cut = fundparam::CutStockName(std::string_view(line, size));
  if (cut.size() >= fundparam::kStockNameSize) std::abort();
  return 0;
}
