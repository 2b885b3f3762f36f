// The Linux stand-in for GetPrivateProfileStringA and GetPrivateProfileIntA
// on a file, behaving as kernel32 does where the module can see it.
//
// A file is parsed once into sections and keys and kept in a cache keyed by
// its path; every lookup checks the file's identity (device, inode, size,
// modification and change times in nanoseconds) and parses again when it
// changed. A file changed within kRacyWindow of its last reading could have
// been rewritten with the same size inside one timestamp tick, so for such
// files the bytes are compared as well.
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
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fileutil/text/numbers.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

// A file changed this recently may change again within the same timestamp
// tick (coarse kernel clocks, 1 s or 2 s on some file systems), unseen by stat.
constexpr int64_t kRacyWindowNs = int64_t{2} * 1000 * 1000 * 1000;

// Paths kept parsed at once: a day can configure several hundred ETF files,
// each looked up once per pass, so the cache must hold them all; dated names
// bring new ones each day and the oldest are let go.
constexpr size_t kMaxCachedFiles = 2048;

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

std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Key {
  std::string name;   // as written, blanks dropped
  std::string value;  // blanks and one pair of quotes dropped
};

struct Section {
  std::string name;
  std::vector<Key> keys;  // file order, duplicates kept (the key list shows them)
  // Folded name -> index in keys. A line without '=' takes its name too,
  // with kShadowed: a later key of that name is not seen.
  std::unordered_map<std::string, size_t> first_key;
};
constexpr size_t kShadowed = static_cast<size_t>(-1);

struct Profile {
  std::vector<Section> sections;  // [0] holds the lines before the first header
  std::unordered_map<std::string, size_t> first_section;  // folded name -> index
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

void AddLine(std::string_view line, Profile* profile) {
  const std::string_view text = Trim(line);
  if (text.empty() || text.front() == ';') return;
  if (text.front() == '[') {
    const size_t close = text.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      Section section;
      section.name = std::string(Trim(text.substr(1, close - 1)));
      profile->first_section.emplace(Fold(section.name), profile->sections.size());
      profile->sections.push_back(std::move(section));
      return;
    }
  }
  Section& section = profile->sections.back();
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    section.first_key.emplace(Fold(text), kShadowed);
    return;
  }
  Key key;
  key.name = std::string(Trim(text.substr(0, eq)));
  key.value = std::string(StripQuotes(Trim(text.substr(eq + 1))));
  section.first_key.emplace(Fold(key.name), section.keys.size());
  section.keys.push_back(std::move(key));
}

std::shared_ptr<const Profile> Parse(std::string_view bytes) {
  std::string converted;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    converted = Utf16LeToGbk(bytes.substr(2));
    bytes = converted;
  } else if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    bytes.remove_prefix(kUtf8Bom.size());
  }
  auto profile = std::make_shared<Profile>();
  profile->sections.emplace_back();
  profile->first_section.emplace(std::string(), 0);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = start;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    AddLine(bytes.substr(start, end - start), profile.get());
    if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
        bytes[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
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
  std::FILE* f = OpenRegularFile(path, &error);
  if (f == nullptr) return false;
  bytes->clear();
  char chunk[16384];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->append(chunk, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

struct CachedFile {
  Identity identity;
  int64_t checked_ns = 0;  // wall clock just before the bytes were last read
  std::string bytes;       // kept only while the file is racy
  std::shared_ptr<const Profile> profile;
  std::list<std::string>::iterator age;  // position in Cache::by_age_
};

class Cache {
 public:
  // The parsed file, or null when it cannot be read.
  std::shared_ptr<const Profile> Get(const char* path) {
    std::lock_guard<std::mutex> lock(mutex_);
    Identity id;
    if (!Stat(path, &id)) {
      Forget(path);
      return nullptr;
    }
    auto it = files_.find(path);
    if (it != files_.end()) {
      CachedFile& cached = it->second;
      by_age_.splice(by_age_.begin(), by_age_, cached.age);
      if (cached.identity == id && !IsRacy(cached)) return cached.profile;
    }
    const int64_t before_read = WallClockNs();
    std::string bytes;
    if (!ReadAll(path, &bytes)) {
      Forget(path);
      return nullptr;
    }
    // Stat again: the identity must describe the bytes that were read.
    Identity after;
    if (!Stat(path, &after)) after = Identity{};
    if (it != files_.end() && it->second.identity == id && it->second.bytes == bytes) {
      CachedFile& cached = it->second;
      cached.identity = after;
      cached.checked_ns = before_read;
      if (!IsRacy(cached)) cached.bytes.clear();
      return cached.profile;
    }
    if (it == files_.end()) {
      if (files_.size() >= kMaxCachedFiles) {
        const std::string oldest = by_age_.back();
        Forget(oldest);
      }
      by_age_.push_front(path);
      it = files_.emplace(path, CachedFile{}).first;
      it->second.age = by_age_.begin();
    }
    CachedFile& cached = it->second;
    cached.identity = after;
    cached.checked_ns = before_read;
    cached.profile = Parse(bytes);
    cached.bytes = IsRacy(cached) ? std::move(bytes) : std::string();
    return cached.profile;
  }

 private:
  static bool IsRacy(const CachedFile& f) {
    return f.checked_ns - f.identity.modified_ns < kRacyWindowNs ||
           f.checked_ns - f.identity.changed_ns < kRacyWindowNs;
  }

  void Forget(const std::string& path) {
    auto it = files_.find(path);
    if (it == files_.end()) return;
    by_age_.erase(it->second.age);
    files_.erase(it);
  }

  std::mutex mutex_;
  std::unordered_map<std::string, CachedFile> files_;  // guarded by mutex_
  std::list<std::string> by_age_;                      // most recently used first
};

Cache& TheCache() {
  static Cache* cache = new Cache();  // never destroyed: lookups may come from static destructors
  return *cache;
}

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
uint32_t CopyList(const std::vector<const std::string*>& names, char* buffer, uint32_t size) {
  if (size == 0) return 0;
  std::string list;
  for (const std::string* name : names) {
    list += *name;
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

const Section* FindSection(const Profile& profile, const char* name) {
  auto it = profile.first_section.find(Fold(Trim(name)));
  return it == profile.first_section.end() ? nullptr : &profile.sections[it->second];
}

const Key* FindKey(const Section& section, const char* name) {
  auto it = section.first_key.find(Fold(Trim(name)));
  return it == section.first_key.end() || it->second == kShadowed ? nullptr
                                                                  : &section.keys[it->second];
}

uint32_t Lookup(const char* section_name, const char* key_name, const char* default_text,
                char* buffer, uint32_t size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  const std::shared_ptr<const Profile> profile =
      file != nullptr ? TheCache().Get(file) : std::shared_ptr<const Profile>();
  if (section_name == nullptr) {
    // The names of all sections, repeated ones too; a missing file gives an
    // empty list, not the default.
    std::vector<const std::string*> names;
    if (profile) {
      for (const Section& s : profile->sections) {
        if (!s.name.empty()) names.push_back(&s.name);
      }
    }
    return CopyList(names, buffer, size);
  }
  const Section* section = profile ? FindSection(*profile, section_name) : nullptr;
  if (key_name == nullptr) {
    // The keys of the section; a missing or empty section gives the default.
    if (section != nullptr && !section->keys.empty()) {
      std::vector<const std::string*> names;
      names.reserve(section->keys.size());
      for (const Key& k : section->keys) names.push_back(&k.name);
      return CopyList(names, buffer, size);
    }
    return CopyText(DefaultText(default_text), buffer, size);
  }
  const Key* key = section != nullptr ? FindKey(*section, key_name) : nullptr;
  if (key != nullptr) return CopyText(key->value, buffer, size);
  return CopyText(DefaultText(default_text), buffer, size);
}

}  // namespace

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* default_text,
                                  char* buffer, uint32_t size, const char* file) {
  try {
    return Lookup(section, key, default_text, buffer, size, file);
  } catch (...) {
    // Out of memory: give what kernel32 gives for an unreadable file.
    if (buffer == nullptr || size == 0) return 0;
    if (section == nullptr || key == nullptr) return CopyList({}, buffer, size);
    return CopyText(DefaultText(default_text), buffer, size);
  }
}

uint32_t GetPrivateProfileIntA(const char* section, const char* key, int default_value,
                               const char* file) {
  char text[fileutil::kProfileIntTextSize];
  const uint32_t n = GetPrivateProfileStringA(section, key, "", text, sizeof text, file);
  if (n == 0) return static_cast<uint32_t>(default_value);
  return fileutil::TextToUnsigned(std::string_view(text, n));
}

}  // namespace platform
