// What every platform provides to the module and the host program.
//
// On Windows these call Win32 (kernel32); on Linux they are our own
// stand-ins that behave as the Win32 services do where the module can see
// it. Texts are bytes; GBK means code page 936, named explicitly and never
// taken from the machine's ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct LocalTime {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;  // 0..59
  int millisecond = 0;
};

// The module's one clock: the machine's local time, shifted by the steering
// below. Every "today" of the module comes from here.
LocalTime Now();

// Clock steering. Tests pin the clock to a fixed local time (null restores
// the real clock). A host replays another day by setting the environment
// variable named by kClockShiftVariable to a number of seconds before it
// loads the module; the shifted clock keeps running, so midnight still
// passes. The pinned time wins over the shift.
void PinClockForTesting(const LocalTime* fixed);
constexpr const char* kClockShiftVariable = "VONMAR_CLOCK_SHIFT_SECONDS";
// Seconds to add to the real clock so that its local date becomes
// year-month-day while the time of day is kept; for hosts.
int64_t ShiftToDate(int year, int month, int day);

// Sets an environment variable of this process so that a module loaded
// afterwards sees it (Windows: SetEnvironmentVariableA). False on failure.
bool SetEnvironmentValue(const char* name, const char* value);

// Pauses the calling thread; ms <= 0 returns at once.
void SleepMs(int ms);
// Tests count pauses instead of waiting: while a hook is set, SleepMs hands
// it ms (whatever its value) and returns without pausing. Null restores the
// real pause.
using SleepHook = void (*)(int ms);
void SetSleepHookForTesting(SleepHook hook);

// Full path of the running executable (the host), "" when unknown.
std::string HostExecutablePath();

// The export name of library, a library this process has loaded already
// (Windows: by its file name, GetModuleHandleA and GetProcAddress; Linux:
// by the name it was loaded under, dlopen with RTLD_NOLOAD and dlsym), or
// null when it is not loaded or has no such export. Never loads anything.
void* FindLoadedFunction(const char* library, const char* name);

// UTF-8 to GBK. Characters GBK has no code for, and malformed UTF-8, become
// '?' (one per malformed sequence or unmappable character).
std::string Utf8ToGbk(std::string_view utf8);

// GBK to UTF-8 for display. ASCII and valid GBK pairs convert; every other
// byte (a lone lead byte, 0x80, 0xFF, user-defined area codes) is written as
// the four characters \xNN, so nothing is lost or hidden. With
// escape_backslash a literal backslash is written as two, which makes the
// result reversible.
std::string GbkToUtf8(std::string_view gbk, bool escape_backslash);

// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Whether the two conversions above work on this machine: the code page 936
// converter opens (Linux: iconv's "CP936", which the C library loads from
// its gconv modules; Windows: the code page is installed) and gives a known
// character's bytes both ways. Without it every Chinese character would
// become '?' and every GBK pair an escape, which nothing later can tell from
// characters GBK lacks, so the host and the module check once at start and
// refuse to run. True, or false with *problem (when not null) naming the
// code page, the cause and what to install.
bool CheckGbkConverter(std::string* problem);

// Opens path for reading its bytes without ever waiting on it: what is not
// a regular file (a FIFO, a device, a socket, a folder) is refused. Returns
// the stream (close it with fclose), or null with *error set to the C
// library's error number: the one opening gave, else EISDIR for a folder
// (Windows refuses a folder itself, with EACCES) and ENXIO for anything else
// that is not a regular file.
std::FILE* OpenRegularFile(const char* path, int* error);

// Files larger than this are read only up to it: the lines keep 32-bit
// offsets, and a 32-bit host has no room for more.
constexpr uint64_t kMaxReadBytes = 0xFFFFFFFFu;

// Reads the whole regular file path into *bytes (its capacity is reused),
// refusing what is not a regular file as OpenRegularFile does: one open,
// one fstat and reads of the size it gave, with no read of the end of the
// file beyond that size (a file that grows meanwhile is read as it was). 0
// read; 1 a read failed (*bytes holds what was read before it, *error the
// read's error number); -1 not opened, *error set as OpenRegularFile sets it.
int ReadRegularFile(const char* path, std::string* bytes, int* error);
// The same for a reader with a limit of its own: a file larger than limit
// bytes is not read (2, *bytes untouched).
int ReadRegularFileUpTo(const char* path, uint64_t limit, std::string* bytes, int* error);

// What identifies one state of a file: its size and its modification time
// (nanoseconds since 1970 where the system keeps them). Two stamps that
// compare equal mean the file has not been written in between, as far as
// the system can tell.
struct FileStamp {
  bool exists = false;  // a regular file was found at the path
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && size == other.size && modified_ns == other.modified_ns;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
// One stat of path: never opens it, never waits. A path that is missing or
// is not a regular file gives a stamp with exists false.
FileStamp StatFile(const char* path);
// ReadRegularFile that also gives the stamp of the file it opened, taken
// from the open file before its bytes are read (what StatFile would have
// given then, without a second walk of the path); exists false when the
// file was not opened.
int ReadRegularFile(const char* path, std::string* bytes, int* error, FileStamp* stamp);
// ReadRegularFile over bytes a reader keeps from its last read: while what
// is read matches *bytes, it is read into *chunk (kept for the next call)
// and compared there, and *bytes is written only from the first byte that
// differs. *same is true when the file was read whole and holds exactly
// the bytes *bytes held (*bytes then untouched); the results and *bytes
// otherwise are ReadRegularFile's.
int ReadRegularFileOver(const char* path, std::string* bytes, std::string* chunk, bool* same,
                        int* error, FileStamp* stamp);

// path made absolute against the current working directory: Linux puts
// the directory and a '/' in front of a path not starting with '/';
// Windows resolves it as it opens files (GetFullPathNameA, which also tidies
// separators and dot segments). Null or empty gives "", and a path that
// cannot be resolved comes back unchanged.
std::string AbsolutePath(const char* path);
// The same into *out, reusing its capacity.
void AbsolutePath(const char* path, std::string* out);

// Memory for the tests of wide reads: size bytes that end where a page
// begins that can be neither read nor written, so that a load past their
// end faults. data() is null when the system refused the mapping.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t size);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* mapping_ = nullptr;
  size_t mapped_ = 0;
  char* data_ = nullptr;
  size_t size_ = 0;
};

// The Win32 private-profile lookups on a file (Windows: kernel32 itself).
// Same arguments and results as GetPrivateProfileStringA and
// GetPrivateProfileIntA.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* default_text,
                                  char* buffer, uint32_t size, const char* file);
uint32_t GetPrivateProfileIntA(const char* section, const char* key, int default_value,
                               const char* file);

#if !defined(_WIN32)
// The Linux stand-in's cache of parsed files, for tests: the files it holds
// and how many times it has parsed one. A file is let go once it has not
// been looked up for an idle limit; SetProfileCacheIdleLimitForTesting sets
// it (a negative value puts back the default of ten minutes).
struct ProfileCacheStats {
  size_t files = 0;
  size_t parses = 0;
};
ProfileCacheStats ProfileCacheStatsForTesting();
void SetProfileCacheIdleLimitForTesting(int64_t ns);
#endif

// One file opened for a series of private-profile lookups, such as one
// step's header keys. GetString and GetInt answer as the two functions above
// do for the file. Linux: Open checks the file's identity once (and parses
// it when it changed), and the lookups then read the parsed file without
// allocating; they see the file as it was at Open. Windows: Open keeps the
// path and every lookup is kernel32's own.
class ProfileFile {
 public:
  void Open(const char* path);
  void Close();
  uint32_t GetString(const char* section, const char* key, const char* default_text, char* buffer,
                     uint32_t size) const;
  uint32_t GetInt(const char* section, const char* key, int default_value) const;

 private:
  std::string path_;                    // Windows: the file's path
  std::shared_ptr<const void> parsed_;  // Linux: the parsed file, null when unreadable
  [[maybe_unused]] bool open_ = false;  // Windows: a path was given
};

}  // namespace platform
