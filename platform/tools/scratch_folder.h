// The probes' scratch folder: emptied (or made) when the probe starts and
// removed when it ends.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace probe {

class ScratchFolder {
 public:
  explicit ScratchFolder(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    ok_ = std::filesystem::create_directories(path_, ec) && !ec;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace probe
