// The parts of platform.h that are the same on every platform: UTF-8
// decoding and encoding, the GBK-to-UTF-8 walk, and the clock shift parse.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/process.h"
#include "text/bytes.h"

namespace platform {

namespace {

std::mutex g_pin_mutex;
std::optional<LocalTime> g_pinned;  // guarded by g_pin_mutex
std::atomic<SleepHook> g_sleep_hook{nullptr};

}  // namespace

void SetSleepHookForTesting(SleepHook hook) { g_sleep_hook.store(hook); }

void PinClockForTesting(const LocalTime* fixed) {
  std::lock_guard<std::mutex> lock(g_pin_mutex);
  if (fixed != nullptr) {
    g_pinned = *fixed;
  } else {
    g_pinned.reset();
  }
}

namespace internal {

bool RunSleepHook(int ms) {
  const SleepHook hook = g_sleep_hook.load();
  if (hook == nullptr) return false;
  hook(ms);
  return true;
}

bool PinnedTime(LocalTime* out) {
  std::lock_guard<std::mutex> lock(g_pin_mutex);
  if (!g_pinned) return false;
  *out = *g_pinned;
  return true;
}

namespace {

bool InRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

uint32_t TakeUtf8(std::string_view* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text->data());
  const size_t n = text->size();
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    text->remove_prefix(1);
    return b0;
  }
  // The accepted range of the second byte depends on the lead (no overlong
  // forms, no surrogates, nothing above U+10FFFF); later bytes are 80..BF.
  size_t length = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  uint32_t cp = 0;
  if (InRange(b0, 0xC2, 0xDF)) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (InRange(b0, 0xE0, 0xEF)) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (InRange(b0, 0xF0, 0xF4)) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    text->remove_prefix(1);  // 80..C1 and F5..FF never start a character
    return kNoCodePoint;
  }
  size_t i = 1;
  for (; i < length; ++i) {
    if (i >= n || !InRange(p[i], lo, hi)) {
      text->remove_prefix(i);  // the maximal ill-formed subpart
      return kNoCodePoint;
    }
    cp = (cp << 6) | (p[i] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  text->remove_prefix(length);
  return cp;
}

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int64_t ParseClockShift(const char* text) {
  if (text == nullptr) return 0;
  std::string_view s(text);
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > kMaxClockShiftSeconds) return 0;
  }
  return negative ? -value : value;
}

bool IsConvertibleDate(int year, int month, int day) {
  if (year < kFirstReplayYear || year > kLastReplayYear || month < 1 || month > 12 || day < 1) {
    return false;
  }
  static constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= days;
}

}  // namespace internal

namespace {

void AppendEscapedByte(unsigned char b, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out->append("\\x");
  out->push_back(kHex[b >> 4]);
  out->push_back(kHex[b & 0x0F]);
}

}  // namespace

bool CheckGbkConverter(std::string* problem) {
  std::string why;
  if (!internal::GbkConverterOpened(&why)) {
    if (problem != nullptr) *problem = why;
    return false;
  }
  // U+4E2D is D6 D0 in every GBK table; a converter that opens but gives
  // other bytes is not code page 936.
  const std::string gbk = Utf8ToGbk("\xE4\xB8\xAD");
  const uint32_t back = internal::DecodeGbkPair(0xD6, 0xD0);
  if (gbk == "\xD6\xD0" && back == 0x4E2D) return true;
  if (problem != nullptr) {
    std::string bytes;
    for (const char c : gbk) AppendEscapedByte(static_cast<unsigned char>(c), &bytes);
    char back_text[16];
    std::snprintf(back_text, sizeof back_text, "U+%04X", static_cast<unsigned>(back));
    *problem = "the code page 936 (GBK) converter gives \"" + bytes + "\" for U+4E2D and " +
               (back == internal::kNoCodePoint ? "nothing" : back_text) +
               " for D6 D0, not D6 D0 and U+4E2D: it is not GBK";
  }
  return false;
}

std::string GbkToUtf8(std::string_view gbk, bool escape_backslash) {
  using text::IsGbkLead;
  using text::IsGbkTrail;
  std::string out;
  out.reserve(gbk.size() + gbk.size() / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t n = gbk.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b == '\\' && escape_backslash) {
        out.append("\\\\");
      } else {
        out.push_back(static_cast<char>(b));
      }
      ++i;
      continue;
    }
    if (IsGbkLead(b) && i + 1 < n && IsGbkTrail(p[i + 1])) {
      const uint32_t cp = internal::DecodeGbkPair(b, p[i + 1]);
      // A pair never stands for ASCII; the private use area is what only
      // Windows maps, so it is escaped on both to keep the outputs equal.
      if (cp != internal::kNoCodePoint && cp >= 0x80 && !internal::IsPrivateUse(cp) &&
          !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF) {
        internal::AppendUtf8(cp, &out);
      } else {
        AppendEscapedByte(b, &out);
        AppendEscapedByte(p[i + 1], &out);
      }
      i += 2;
      continue;
    }
    AppendEscapedByte(b, &out);
    ++i;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    if (internal::TakeUtf8(&text) == internal::kNoCodePoint) return false;
  }
  return true;
}

// ---------------------------------------------------------------- files

std::FILE* OpenRegularFile(const char* path, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  int64_t size = 0;
  const int fd = internal::OpenRegularDescriptor(path, error, &size);
  return fd < 0 ? nullptr : internal::DescriptorStream(fd, error);
}

namespace {

// Reads the open fd into *bytes from got up to wanted bytes and closes fd;
// see ReadRegularFile for the results.
int ReadRestOfFile(int fd, size_t got, size_t wanted, std::string* bytes, int* error) {
  // resize writes only what lies past the old size: a file read again at
  // the same size costs no fill.
  try {
    bytes->resize(wanted);
  } catch (...) {
    internal::CloseDescriptor(fd);
    throw;
  }
  int result = 0;
  while (got < wanted) {
    const int64_t n = internal::ReadDescriptor(fd, &(*bytes)[got], wanted - got, error);
    if (n < 0) result = 1;
    if (n <= 0) break;  // the read failed, or the file shrank since its size was taken
    got += static_cast<size_t>(n);
  }
  bytes->resize(got);
  internal::CloseDescriptor(fd);
  return result;
}

// Opens path as ReadRegularFile does: the descriptor (-1 not opened) and the
// bytes to read.
int OpenForReading(const char* path, int* error, FileStamp* stamp, size_t* wanted) {
  if (stamp != nullptr) *stamp = FileStamp{};
  int64_t size = 0;
  const int fd = internal::OpenRegularDescriptor(path, error, &size, stamp);
  *wanted = static_cast<uint64_t>(size) > kMaxReadBytes ? kMaxReadBytes : static_cast<size_t>(size);
  return fd;
}

}  // namespace

int ReadRegularFile(const char* path, std::string* bytes, int* error) {
  return ReadRegularFile(path, bytes, error, nullptr);
}

int ReadRegularFile(const char* path, std::string* bytes, int* error, FileStamp* stamp) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  size_t wanted = 0;
  const int fd = OpenForReading(path, error, stamp, &wanted);
  if (fd < 0) return -1;
  return ReadRestOfFile(fd, 0, wanted, bytes, error);
}

int ReadRegularFileOver(const char* path, std::string* bytes, std::string* chunk, bool* same,
                        int* error, FileStamp* stamp) {
  *same = false;
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  size_t wanted = 0;
  const int fd = OpenForReading(path, error, stamp, &wanted);
  if (fd < 0) return -1;
  if (wanted != bytes->size()) return ReadRestOfFile(fd, 0, wanted, bytes, error);
  // A few reads of a size that stays in the cache next to the one being
  // compared with.
  constexpr size_t kChunkBytes = 256 * 1024;
  try {
    if (chunk->size() < kChunkBytes) chunk->resize(kChunkBytes);
  } catch (...) {
    internal::CloseDescriptor(fd);
    throw;
  }
  size_t got = 0;
  while (got < wanted) {
    const size_t take = std::min(kChunkBytes, wanted - got);
    const int64_t n = internal::ReadDescriptor(fd, chunk->data(), take, error);
    if (n <= 0) {
      // The bytes read so far are those *bytes holds.
      bytes->resize(got);
      internal::CloseDescriptor(fd);
      return n < 0 ? 1 : 0;
    }
    const auto count = static_cast<size_t>(n);
    if (std::memcmp(chunk->data(), bytes->data() + got, count) != 0) {
      std::memcpy(&(*bytes)[got], chunk->data(), count);
      return ReadRestOfFile(fd, got + count, wanted, bytes, error);
    }
    got += count;
  }
  internal::CloseDescriptor(fd);
  *same = true;
  return 0;
}

int ReadRegularFileUpTo(const char* path, uint64_t limit, std::string* bytes, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  int64_t size = 0;
  const int fd = internal::OpenRegularDescriptor(path, error, &size);
  if (fd < 0) return -1;
  if (static_cast<uint64_t>(size) > limit || static_cast<uint64_t>(size) > kMaxReadBytes) {
    internal::CloseDescriptor(fd);
    return 2;
  }
  return ReadRestOfFile(fd, 0, static_cast<size_t>(size), bytes, error);
}

std::string QuoteCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line.push_back(' ');
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += argument;
      continue;
    }
    line.push_back('"');
    size_t backslashes = 0;
    for (char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled and the quote escaped;
      // elsewhere they stand for themselves.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line.push_back(c);
    }
    line.append(backslashes * 2, '\\');  // before the closing quote
    line.push_back('"');
  }
  return line;
}

}  // namespace platform
