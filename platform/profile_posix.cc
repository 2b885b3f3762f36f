// The Linux stand-in for GetPrivateProfileStringA and GetPrivateProfileIntA
// on a file, behaving as kernel32 does where the module can see it.
//
// A file is parsed once into sections and keys and kept in a cache keyed by
// its path: the parsed form keeps one copy of the file's text, and its
// names and values are views into it, found through hash tables of the
// folded names. Opening a ProfileFile (every lookup by path opens one)
// checks the file's identity (device, inode, size, modification and change
// times in nanoseconds) and parses again when it changed; the lookups on an
// open ProfileFile then allocate nothing. A file changed within kRacyWindow
// of its last reading could have been rewritten with the same size inside
// one timestamp tick, so for such files the bytes are compared as well: read
// into one buffer the cache keeps, against the parsed form's own copy of the
// text, so that a file found unchanged costs no allocation and no second copy.
// A file stays parsed as long as it is looked up: it is let go once it has
// not been for kIdleLimit (yesterday's dated files, say), so a scan cycle
// over any number of files, in any order, finds every one of them parsed.
//
// The rules, as kernel32 applies them to a file:
// - Lines end at CR, LF or CR LF. Blanks (space, tab, VT, FF and the ^Z end
//   mark) around section names, keys and values are dropped; inner blanks stay.
// - A line whose first non-blank byte is ';' is a comment. There are no
//   comments after a value.
// - '[' as first non-blank byte and a ']' later on the line make a section
//   header; the name is what stands between '[' and the last ']'.
// - Otherwise the first '=' splits key and value; a line without '=' is
//   no key. The lines before the first header form the section "".
// - Section and key names match with ASCII case folding, after the blanks
//   of the query are dropped too. The first section of a name is the only one
//   searched, and in it the first key of a name wins.
// - A value (or default) of two or more bytes that starts and ends with the
//   same quote, '"' or '\'', loses that pair.
// - Bytes pass through unchanged; a UTF-16LE file (FF FE) is read as Unicode
//   and its text converted to GBK. A UTF-8 byte order mark at the start is
//   skipped, so a section header on the first line is still found.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "text/numbers.h"

namespace platform {
namespace {

// A file changed this recently may change again within the same timestamp
// tick (coarse kernel clocks, 1 s or 2 s on some file systems), unseen by stat.
constexpr int64_t kRacyWindowNs = int64_t{2} * 1000 * 1000 * 1000;

// The read buffer keeps its room for the next file up to this size (a day's
// section files are tens of kilobytes); a larger file's room is given back.
constexpr size_t kKeptReadBytes = size_t{1} << 20;

// A file not looked up for this long is let go. Every configured file is
// looked up on every pass of the scan cycle, which takes seconds; the dated
// names of a day are no longer looked up once the day has changed. (A bound
// on the number of files kept, with the least recently used let go, would
// miss on every lookup of a cycle over more files than the bound.)
constexpr int64_t kIdleLimitNs = int64_t{10} * 60 * 1000 * 1000 * 1000;
// How often the files are checked for the idle limit (at a lookup).
constexpr int64_t kSweepIntervalNs = int64_t{60} * 1000 * 1000 * 1000;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view StripQuotes(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    s.remove_prefix(1);
    s.remove_suffix(1);
  }
  return s;
}

char FoldByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a of the folded bytes, then the scope (a section's index, or
// kSectionScope for section names) mixed in.
uint32_t FoldedHash(std::string_view s, uint32_t scope) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(FoldByte(c))) * 16777619u;
  h ^= scope * 0x9E3779B1u;
  h ^= h >> 15;
  return h * 0x85EBCA6Bu;
}

bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(a[i]) != FoldByte(b[i])) return false;
  }
  return true;
}

// A stretch of Profile::text.
struct Span {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// A key line (name and value) or a line without '=' (name only: the whole
// line, which hides a later key of that name).
constexpr uint32_t kNoValue = 0xFFFFFFFFu;  // Item::value.offset of a line without '='

struct Item {
  Span name;                // as written, blanks dropped
  Span value{kNoValue, 0};  // blanks and one pair of quotes dropped
  bool is_key() const { return value.offset != kNoValue; }
};

struct Section {
  Span name;
  uint32_t first_item = 0;  // the section's items are items[first_item, end_item)
  uint32_t end_item = 0;
};

constexpr uint32_t kSectionScope = 0xFFFFFFFFu;
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

// Open addressing over indexes into a vector; the first entry of a name wins.
class NameTable {
 public:
  void Reserve(size_t entries) {
    // At most two thirds full: short probe runs, a third of the memory of a
    // hash node per name.
    size_t n = 16;
    while (n < entries + entries / 2) n *= 2;
    slots_.assign(n, Slot{0, kEmptySlot});
  }
  // Adds index under hash unless same(index of an entry of that hash) holds.
  template <typename Same>
  void AddFirst(uint32_t hash, uint32_t index, Same same) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.index == kEmptySlot) {
        slot = Slot{hash, index};
        return;
      }
      if (slot.hash == hash && same(slot.index)) return;
    }
  }
  template <typename Same>
  uint32_t Find(uint32_t hash, Same same) const {
    if (slots_.empty()) return kEmptySlot;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.index == kEmptySlot) return kEmptySlot;
      if (slot.hash == hash && same(slot.index)) return slot.index;
    }
  }

 private:
  struct Slot {
    uint32_t hash;
    uint32_t index;
  };
  std::vector<Slot> slots_;
};

struct Profile {
  std::string text;               // the file's bytes (a UTF-16LE file: converted to GBK)
  bool text_is_bytes = true;      // false for a UTF-16LE file
  std::vector<Section> sections;  // [0] holds the lines before the first header
  std::vector<Item> items;        // file order, duplicates kept (the key list shows them)
  NameTable section_names;        // folded section name -> index in sections
  NameTable item_names;           // (section, folded name) -> index in items

  std::string_view View(Span s) const { return std::string_view(text).substr(s.offset, s.length); }
  const Section* FindSection(std::string_view name) const {
    const uint32_t i = section_names.Find(FoldedHash(name, kSectionScope), [&](uint32_t k) {
      return FoldedEqual(View(sections[k].name), name);
    });
    return i == kEmptySlot ? nullptr : &sections[i];
  }
  // The first item of that name in the section, key or not.
  const Item* FindItem(const Section& section, std::string_view name) const {
    const uint32_t scope = static_cast<uint32_t>(&section - sections.data());
    const uint32_t i = item_names.Find(FoldedHash(name, scope), [&](uint32_t k) {
      return k >= section.first_item && k < section.end_item &&
             FoldedEqual(View(items[k].name), name);
    });
    return i == kEmptySlot ? nullptr : &items[i];
  }
};

// One UTF-16LE file as GBK text: ASCII stays, the rest converts, what cannot
// be converted (lone surrogates, characters GBK lacks) becomes '?'.
std::string Utf16LeToGbk(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size() / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t units = bytes.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = p[2 * i] | (uint32_t{p[2 * i + 1]} << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const uint32_t low = p[2 * i + 2] | (uint32_t{p[2 * i + 3]} << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = '?';
    internal::AppendUtf8(u, &utf8);
  }
  return Utf8ToGbk(utf8);
}

Span SpanOf(std::string_view part, const std::string& text) {
  return Span{static_cast<uint32_t>(part.data() - text.data()), static_cast<uint32_t>(part.size())};
}

void AddLine(std::string_view line, Profile* profile) {
  const std::string_view text = Trim(line);
  if (text.empty() || text.front() == ';') return;
  if (text.front() == '[') {
    const size_t close = text.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      profile->sections.back().end_item = static_cast<uint32_t>(profile->items.size());
      Section section;
      section.name = SpanOf(Trim(text.substr(1, close - 1)), profile->text);
      section.first_item = static_cast<uint32_t>(profile->items.size());
      profile->sections.push_back(section);
      return;
    }
  }
  Item item;
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    item.name = SpanOf(text, profile->text);
  } else {
    item.name = SpanOf(Trim(text.substr(0, eq)), profile->text);
    item.value = SpanOf(StripQuotes(Trim(text.substr(eq + 1))), profile->text);
  }
  profile->items.push_back(item);
}

// The hash tables, once every line is in.
void IndexNames(Profile* profile) {
  profile->sections.back().end_item = static_cast<uint32_t>(profile->items.size());
  profile->section_names.Reserve(profile->sections.size());
  for (uint32_t i = 0; i < profile->sections.size(); ++i) {
    const std::string_view name = profile->View(profile->sections[i].name);
    profile->section_names.AddFirst(FoldedHash(name, kSectionScope), i, [&](uint32_t k) {
      return FoldedEqual(profile->View(profile->sections[k].name), name);
    });
  }
  profile->item_names.Reserve(profile->items.size());
  for (uint32_t scope = 0; scope < profile->sections.size(); ++scope) {
    const Section& section = profile->sections[scope];
    for (uint32_t i = section.first_item; i < section.end_item; ++i) {
      const std::string_view name = profile->View(profile->items[i].name);
      profile->item_names.AddFirst(FoldedHash(name, scope), i, [&](uint32_t k) {
        return k >= section.first_item && FoldedEqual(profile->View(profile->items[k].name), name);
      });
    }
  }
}

std::shared_ptr<const Profile> Parse(std::string bytes) {
  auto profile = std::make_shared<Profile>();
  size_t start = 0;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    profile->text = Utf16LeToGbk(std::string_view(bytes).substr(2));
    profile->text_is_bytes = false;
  } else {
    if (std::string_view(bytes).substr(0, kUtf8Bom.size()) == kUtf8Bom) start = kUtf8Bom.size();
    profile->text = std::move(bytes);
  }
  profile->sections.emplace_back();
  const std::string_view text = profile->text;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    AddLine(text.substr(start, end - start), profile.get());
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  IndexNames(profile.get());
  profile->sections.shrink_to_fit();
  profile->items.shrink_to_fit();
  return profile;
}

// ---------------------------------------------------------------- the cache

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const Identity& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified_ns == o.modified_ns && changed_ns == o.changed_ns;
  }
};

int64_t Nanoseconds(const struct timespec& ts) {
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t WallClockNs() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Nanoseconds(ts);
}

int64_t MonotonicNs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return Nanoseconds(ts);
}

bool Stat(const char* path, Identity* id) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id->device = st.st_dev;
  id->inode = st.st_ino;
  id->size = st.st_size;
  id->modified_ns = Nanoseconds(st.st_mtim);
  id->changed_ns = Nanoseconds(st.st_ctim);
  return true;
}

bool ReadAll(const char* path, std::string* bytes) {
  // Stat saw a regular file, but it may have been replaced since.
  int error = 0;
  return ReadRegularFile(path, bytes, &error) == 0;
}

// Gives a buffer's room back when it leaves scope holding more than
// kKeptReadBytes.
class ReadBuffer {
 public:
  explicit ReadBuffer(std::string* bytes) : bytes_(bytes) {}
  ~ReadBuffer() {
    if (bytes_->capacity() > kKeptReadBytes) std::string().swap(*bytes_);
  }
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

 private:
  std::string* bytes_;
};

struct CachedFile {
  Identity identity;
  int64_t checked_ns = 0;  // wall clock just before the bytes were last read
  // A UTF-16LE file's bytes, kept only while the file is racy; any other
  // file's bytes are its profile's text.
  std::string utf16_bytes;
  std::shared_ptr<const Profile> profile;
  int64_t looked_up_ns = 0;  // monotonic clock at the last lookup

  std::string_view bytes() const {
    return profile->text_is_bytes ? std::string_view(profile->text) : utf16_bytes;
  }
};

class Cache {
 public:
  // The parsed file, or null when it cannot be read.
  std::shared_ptr<const Profile> Get(const char* path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = MonotonicNs();
    if (now - swept_ns_ >= SweepInterval()) LetIdleFilesGo(now);
    Identity id;
    if (!Stat(path, &id)) {
      Forget(path);
      return nullptr;
    }
    probe_.assign(path);
    auto it = files_.find(probe_);
    if (it != files_.end()) {
      CachedFile& cached = it->second;
      cached.looked_up_ns = now;
      if (cached.identity == id && !IsRacy(cached)) return cached.profile;
    }
    const int64_t before_read = WallClockNs();
    // Read into the kept buffer: a racy file found unchanged, the common
    // case, then allocates nothing.
    const ReadBuffer keep(&read_bytes_);
    if (!ReadAll(path, &read_bytes_)) {
      Forget(path);
      return nullptr;
    }
    // Stat again: the identity must describe the bytes that were read.
    Identity after;
    if (!Stat(path, &after)) after = Identity{};
    if (it != files_.end() && it->second.profile != nullptr && it->second.identity == id &&
        it->second.bytes() == read_bytes_) {
      CachedFile& cached = it->second;
      cached.identity = after;
      cached.checked_ns = before_read;
      if (!IsRacy(cached)) std::string().swap(cached.utf16_bytes);
      return cached.profile;
    }
    if (it == files_.end()) {
      it = files_.emplace(path, CachedFile{}).first;
      it->second.looked_up_ns = now;
    }
    CachedFile& cached = it->second;
    cached.identity = after;
    cached.checked_ns = before_read;
    // An exact-size copy: the kept buffer may be far larger than this file.
    cached.profile = Parse(std::string(read_bytes_));
    if (!cached.profile->text_is_bytes && IsRacy(cached)) {
      cached.utf16_bytes = read_bytes_;
    } else {
      std::string().swap(cached.utf16_bytes);
    }
    ++parses_;
    return cached.profile;
  }

  ProfileCacheStats Stats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ProfileCacheStats{files_.size(), parses_};
  }

  void SetIdleLimit(int64_t ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_limit_ns_ = ns < 0 ? kIdleLimitNs : ns;
  }

 private:
  static bool IsRacy(const CachedFile& f) {
    return f.checked_ns - f.identity.modified_ns < kRacyWindowNs ||
           f.checked_ns - f.identity.changed_ns < kRacyWindowNs;
  }

  void Forget(const std::string& path) { files_.erase(path); }

  int64_t SweepInterval() const {
    return idle_limit_ns_ < kSweepIntervalNs ? idle_limit_ns_ : kSweepIntervalNs;
  }

  void LetIdleFilesGo(int64_t now) {
    swept_ns_ = now;
    for (auto it = files_.begin(); it != files_.end();) {
      it = now - it->second.looked_up_ns > idle_limit_ns_ ? files_.erase(it) : std::next(it);
    }
  }

  // All guarded by mutex_.
  std::mutex mutex_;
  std::string probe_;       // the key without a new string at every lookup
  std::string read_bytes_;  // the bytes of the file being checked or parsed
  std::unordered_map<std::string, CachedFile> files_;
  int64_t idle_limit_ns_ = kIdleLimitNs;
  int64_t swept_ns_ = 0;
  size_t parses_ = 0;
};

Cache& TheCache() {
  static Cache* cache = new Cache();  // never destroyed: lookups may come from static destructors
  return *cache;
}

}  // namespace

ProfileCacheStats ProfileCacheStatsForTesting() { return TheCache().Stats(); }

void SetProfileCacheIdleLimitForTesting(int64_t ns) { TheCache().SetIdleLimit(ns); }

namespace {

// ---------------------------------------------------------------- results

// Copies a text as GetPrivateProfileStringA does: cut to size - 1 bytes and
// terminated; the result is the number of bytes before the NUL.
uint32_t CopyText(std::string_view text, char* buffer, uint32_t size) {
  if (size == 0) return 0;
  const size_t n = text.size() < size ? text.size() : size - 1;
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

// Copies a list of names, each followed by a NUL, with one more NUL at the
// end. A list that does not fit with a byte to spare is cut at size - 2 bytes
// and ends with two NULs; the result is then size - 2.
uint32_t CopyList(const std::vector<std::string_view>& names, char* buffer, uint32_t size) {
  if (size == 0) return 0;
  std::string list;
  for (const std::string_view name : names) {
    list += name;
    list.push_back('\0');
  }
  if (list.size() + 1 < size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<uint32_t>(list.size());
  }
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// The default as kernel32 uses it: trailing spaces dropped (never its first
// byte, nor tabs), then one pair of quotes.
std::string_view DefaultText(const char* default_text) {
  std::string_view d = default_text != nullptr ? default_text : "";
  while (d.size() > 1 && d.back() == ' ') d.remove_suffix(1);
  return StripQuotes(d);
}

uint32_t Lookup(const Profile* profile, const char* section_name, const char* key_name,
                const char* default_text, char* buffer, uint32_t size) {
  if (section_name == nullptr) {
    // The names of all sections, repeated ones too; a missing file gives an
    // empty list, not the default.
    std::vector<std::string_view> names;
    if (profile != nullptr) {
      for (const Section& s : profile->sections) {
        if (s.name.length > 0) names.push_back(profile->View(s.name));
      }
    }
    return CopyList(names, buffer, size);
  }
  const Section* section = profile != nullptr ? profile->FindSection(Trim(section_name)) : nullptr;
  if (key_name == nullptr) {
    // The keys of the section; a missing or empty section gives the default.
    std::vector<std::string_view> names;
    if (section != nullptr) {
      for (uint32_t i = section->first_item; i < section->end_item; ++i) {
        const Item& item = profile->items[i];
        if (item.is_key()) names.push_back(profile->View(item.name));
      }
    }
    if (!names.empty()) return CopyList(names, buffer, size);
    return CopyText(DefaultText(default_text), buffer, size);
  }
  const Item* item = section != nullptr ? profile->FindItem(*section, Trim(key_name)) : nullptr;
  if (item != nullptr && item->is_key()) return CopyText(profile->View(item->value), buffer, size);
  return CopyText(DefaultText(default_text), buffer, size);
}

}  // namespace

void ProfileFile::Open(const char* path) {
  try {
    parsed_ = path != nullptr ? TheCache().Get(path) : nullptr;
  } catch (...) {
    parsed_ = nullptr;  // out of memory: as if the file could not be read
  }
}

void ProfileFile::Close() { parsed_ = nullptr; }

uint32_t ProfileFile::GetString(const char* section, const char* key, const char* default_text,
                                char* buffer, uint32_t size) const {
  if (buffer == nullptr || size == 0) return 0;
  try {
    return Lookup(static_cast<const Profile*>(parsed_.get()), section, key, default_text, buffer,
                  size);
  } catch (...) {
    // Out of memory (listing names): give what kernel32 gives for an unreadable file.
    if (section == nullptr || key == nullptr) return CopyList({}, buffer, size);
    return CopyText(DefaultText(default_text), buffer, size);
  }
}

uint32_t ProfileFile::GetInt(const char* section, const char* key, int default_value) const {
  char text[fileutil::kProfileIntTextSize];
  const uint32_t n = GetString(section, key, "", text, sizeof text);
  if (n == 0) return static_cast<uint32_t>(default_value);
  return fileutil::TextToUnsigned(std::string_view(text, n));
}

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* default_text,
                                  char* buffer, uint32_t size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  ProfileFile profile;
  profile.Open(file);
  return profile.GetString(section, key, default_text, buffer, size);
}

uint32_t GetPrivateProfileIntA(const char* section, const char* key, int default_value,
                               const char* file) {
  char text[fileutil::kProfileIntTextSize];
  const uint32_t n = GetPrivateProfileStringA(section, key, "", text, sizeof text, file);
  if (n == 0) return static_cast<uint32_t>(default_value);
  return fileutil::TextToUnsigned(std::string_view(text, n));
}

}  // namespace platform
