// A new folder under the system's temporary folder for a benchmark's
// generated files, named prefix and a random suffix; removing it is the
// caller's.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bench_support {

inline std::filesystem::path NewTempFolder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    std::error_code failed;
    if (std::filesystem::create_directory(folder, failed)) return folder;
  }
  throw std::runtime_error("no new temporary folder could be made for " + prefix);
}

}  // namespace bench_support
