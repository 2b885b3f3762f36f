#include "fileutil/line_list.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/platform.h"
#include "plugin/services/host_services.h"

namespace fileutil {
namespace {

constexpr std::string_view kTagLine = "TAGTAG";
// Editors put it at the start of files saved as UTF-8; it is not text.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Reads the whole file into bytes; false when it cannot be read as a whole.
bool ReadAll(std::FILE* file, std::string& bytes) {
  bytes.clear();
  char chunk[64 * 1024];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    if (bytes.size() + got > std::numeric_limits<uint32_t>::max()) return false;
    bytes.append(chunk, got);
  }
  return std::ferror(file) == 0;
}

}  // namespace

void LineList::Clear() {
  bytes_.clear();
  spans_.clear();
}

int LineList::Load(const char* path, Stop stop) {
  if (path == nullptr) return -1;
  if (*path == '\0') return -2;
  int error = 0;
  std::FILE* file = platform::OpenRegularFile(path, &error);
  if (file == nullptr) {
    plugin::WriteLog(plugin::LogText() << "打开文件[路径:" << path << "]失败,请检查!错误代码: "
                                       << error << ", 错误原因: " << std::strerror(error),
                     plugin::kLogError);
    return -3;
  }
  Clear();
  // A read error ends the lines where the readable bytes end.
  ReadAll(file, bytes_);
  std::fclose(file);

  // Each step takes what one read of a line into a 1024-byte buffer takes:
  // up to and including a line feed, at most kMaxLineLength bytes. A read
  // that runs out of bytes before either is the last; a read that starts at
  // the very end yields the empty last line.
  const size_t size = bytes_.size();
  size_t pos =
      std::string_view(bytes_).substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
  for (;;) {
    size_t take = 0;
    bool hit_end = false;
    if (pos == size) {
      hit_end = true;
    } else {
      const size_t room = size - pos < kMaxLineLength ? size - pos : kMaxLineLength;
      const void* lf = std::memchr(bytes_.data() + pos, '\n', room);
      if (lf != nullptr) {
        take = static_cast<const char*>(lf) - (bytes_.data() + pos) + 1;
      } else {
        take = room;
        hit_end = room < kMaxLineLength;  // ran out before the buffer was full
      }
    }
    std::string_view text(bytes_.data() + pos, take);
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const size_t cr = text.rfind('\r');
    if (cr != std::string_view::npos) text = text.substr(0, cr);

    if (stop == Stop::kBeforeTagLine && text.find(kTagLine) != std::string_view::npos) break;
    spans_.push_back(Span{static_cast<uint32_t>(pos), static_cast<uint32_t>(text.size())});
    pos += take;
    if (hit_end) break;
  }
  return 0;
}

}  // namespace fileutil
