#include "fileutil/line_list.h"

#include <cstring>

#include "platform/platform.h"
#include "plugin/services/host_services.h"

namespace fileutil {
namespace {

constexpr std::string_view kTagLine = "TAGTAG";
// Editors put it at the start of files saved as UTF-8; it is not text.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The offset of the first line feed among the n bytes at text, or n when
// they hold none.
size_t FindLineFeed(const char* text, size_t n) {
  const void* lf = std::memchr(text, '\n', n);
  return lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - text) : n;
}

}  // namespace

void LineList::Clear() {
  bytes_.clear();
  spans_.clear();
  header_size_ = 0;
}

int LineList::Load(const char* path, Stop stop) {
  platform::FileStamp ignored;
  return Load(path, stop, &ignored, Missing::kLogged);
}

int LineList::Load(const char* path, Stop stop, platform::FileStamp* stamp, Missing missing) {
  *stamp = platform::FileStamp{};
  if (path == nullptr) return -1;
  if (*path == '\0') return -2;
  int error = 0;
  // The bytes are read into a spare buffer first: a file that cannot be
  // opened leaves the list as it was.
  if (platform::ReadRegularFile(path, &spare_, &error, stamp) < 0) {
    // Not there is what a stat finds no regular file at (rare: one more
    // look only when the open failed).
    if (missing == Missing::kQuiet && !platform::StatFile(path).exists) return -3;
    plugin::WriteLog(plugin::LogText() << "打开文件[路径:" << path << "]失败,请检查!错误代码: "
                                       << error << ", 错误原因: " << std::strerror(error),
                     plugin::kLogError);
    return -3;
  }
  // A read error ends the lines where the readable bytes end.
  bytes_.swap(spare_);
  spans_.clear();
  header_size_ = 0;
  bool in_header = true;

  // Each step takes what one read of a line into a 1024-byte buffer takes:
  // up to and including a line feed, at most kMaxLineLength bytes. A read
  // that runs out of bytes before either is the last; a read that starts at
  // the very end yields the empty last line.
  const size_t size = bytes_.size();
  size_t pos =
      std::string_view(bytes_).substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
  // Most files hold no NUL byte: then no line needs to be searched for one.
  const bool has_nul = std::memchr(bytes_.data(), '\0', size) != nullptr;
  for (;;) {
    size_t take = 0;
    bool hit_end = false;
    if (pos == size) {
      hit_end = true;
    } else {
      const size_t room = size - pos < kMaxLineLength ? size - pos : kMaxLineLength;
      const size_t lf = FindLineFeed(bytes_.data() + pos, room);
      if (lf != room) {
        take = lf + 1;
      } else {
        take = room;
        hit_end = room < kMaxLineLength;  // ran out before the buffer was full
      }
    }
    std::string_view text(bytes_.data() + pos, take);
    if (has_nul) text = text.substr(0, text.find('\0'));
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const size_t cr = text.rfind('\r');
    if (cr != std::string_view::npos) text = text.substr(0, cr);

    if (in_header && text.find(kTagLine) != std::string_view::npos) {
      if (stop == Stop::kBeforeTagLine) break;
      in_header = false;
    }
    if (in_header) ++header_size_;
    // Made in place: a span made on the stack and copied as one word waits
    // for its two halves' stores.
    Span& span = spans_.emplace_back();
    span.offset = static_cast<uint32_t>(pos);
    span.length = static_cast<uint32_t>(text.size());
    pos += take;
    if (hit_end) break;
  }
  return 0;
}

}  // namespace fileutil
