// The Windows implementation of platform.h and platform/process.h: thin
// calls into kernel32 and the C library. With plugin/dllmain_win32.cc, which
// needs it for DllMain, the only file of the project that includes
// <windows.h>.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/process.h"

namespace platform {

// ---------------------------------------------------------------- clock

namespace {

constexpr int64_t kFileTimeTicksPerSecond = 10000000;  // FILETIME counts 100 ns

int64_t ToTicks(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME FromTicks(int64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

int64_t ClockShiftSeconds() {
  char text[64];
  const DWORD n = GetEnvironmentVariableA(kClockShiftVariable, text, sizeof text);
  if (n == 0 || n >= sizeof text) return 0;  // absent, or too long to be a number
  return internal::ParseClockShift(text);
}

// Local midnight of a date as UTC FILETIME ticks; false if Windows cannot
// convert it.
bool LocalMidnightTicks(int year, int month, int day, int64_t* ticks) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  SYSTEMTIME utc{};
  FILETIME ft;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) return false;
  if (!SystemTimeToFileTime(&utc, &ft)) return false;
  *ticks = ToTicks(ft);
  return true;
}

// The current zone's rules for a year. SystemTimeToTzSpecificLocalTime
// looks the zone up itself at every call when it is handed none (about 4 us
// under wine, more than all the rest of Now), so each thread keeps the rules
// of the year it last converted in and asks again after a minute: a change
// of the system's zone is seen within that minute.
const TIME_ZONE_INFORMATION* ZoneRulesFor(WORD year) {
  constexpr ULONGLONG kKeepMilliseconds = 60 * 1000;
  thread_local TIME_ZONE_INFORMATION rules;
  thread_local WORD rules_year = 0;
  thread_local ULONGLONG taken_at = 0;
  const ULONGLONG now = GetTickCount64();
  if (rules_year != year || now - taken_at >= kKeepMilliseconds) {
    if (!GetTimeZoneInformationForYear(year, nullptr, &rules)) {
      rules_year = 0;
      return nullptr;  // the system looks the zone up itself
    }
    rules_year = year;
    taken_at = now;
  }
  return &rules;
}

}  // namespace

LocalTime Now() {
  LocalTime pinned;
  if (internal::PinnedTime(&pinned)) return pinned;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const FILETIME shifted = FromTicks(ToTicks(now) + ClockShiftSeconds() * kFileTimeTicksPerSecond);
  SYSTEMTIME utc;
  SYSTEMTIME local;
  // The time zone rules of the shifted day apply, as they do on Linux.
  if (!FileTimeToSystemTime(&shifted, &utc) ||
      !SystemTimeToTzSpecificLocalTime(ZoneRulesFor(utc.wYear), &utc, &local)) {
    return LocalTime{};
  }
  LocalTime t;
  t.year = local.wYear;
  t.month = local.wMonth;
  t.day = local.wDay;
  t.hour = local.wHour;
  t.minute = local.wMinute;
  t.second = local.wSecond > 59 ? 59 : local.wSecond;
  t.millisecond = local.wMilliseconds;
  return t;
}

int64_t ShiftToDate(int year, int month, int day) {
  if (!internal::IsConvertibleDate(year, month, day)) return 0;
  SYSTEMTIME today;
  GetLocalTime(&today);
  int64_t from = 0;
  int64_t to = 0;
  if (!LocalMidnightTicks(today.wYear, today.wMonth, today.wDay, &from) ||
      !LocalMidnightTicks(year, month, day, &to)) {
    return 0;
  }
  return (to - from) / kFileTimeTicksPerSecond;
}

bool SetEnvironmentValue(const char* name, const char* value) {
  if (name == nullptr || *name == '\0') return false;
  return SetEnvironmentVariableA(name, value) != 0;
}

// ---------------------------------------------------------------- sleep, path

void SleepMs(int ms) {
  if (internal::RunSleepHook(ms)) return;
  if (ms <= 0) return;
  Sleep(static_cast<DWORD>(ms));
}

std::string HostExecutablePath() {
  // ret == size means truncated; older systems (and Wine) then leave the
  // buffer unterminated, so that case is a failure and the buffer grows.
  constexpr DWORD kMaxPathBytes = 32768;  // the longest path Windows allows
  for (DWORD size = MAX_PATH; size <= kMaxPathBytes; size *= 2) {
    std::vector<char> buffer(size);
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (n == 0) return std::string();
    if (n < size) return std::string(buffer.data(), n);
  }
  return std::string();
}

void* FindLoadedFunction(const char* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  const HMODULE module = GetModuleHandleA(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}

// ---------------------------------------------------------------- code pages

namespace {

constexpr UINT kGbkCodePage = 936;

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  // The UTF-8 is decoded here, not by MultiByteToWideChar: its count of
  // U+FFFD per malformed sequence varies between Windows versions, and the
  // Linux build must give the same '?'s.
  std::wstring wide;
  wide.reserve(utf8.size());
  while (!utf8.empty()) {
    const uint32_t cp = internal::TakeUtf8(&utf8);
    if (cp == internal::kNoCodePoint || internal::IsPrivateUse(cp)) {
      // The user-defined area maps only on Windows; both builds give '?'.
      wide.push_back(L'?');
    } else if (cp > 0xFFFF) {
      // A surrogate pair: 936 has no code for either half, one '?' each.
      wide.append(L"??");
    } else {
      wide.push_back(static_cast<wchar_t>(cp));
    }
  }
  if (wide.empty() || wide.size() > static_cast<size_t>(INT32_MAX / 2)) return std::string();
  const int wide_size = static_cast<int>(wide.size());
  // No best fit: Linux has no such approximations (U+00A5 would become the
  // full-width yen), so an unmappable character is '?' on both.
  const int out_size = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           wide_size, nullptr, 0, nullptr, nullptr);
  if (out_size <= 0) return std::string();
  std::string out(static_cast<size_t>(out_size), '\0');
  WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, &out[0], out_size,
                      nullptr, nullptr);
  return out;
}

namespace internal {

bool GbkConverterOpened(std::string* problem) {
  if (IsValidCodePage(kGbkCodePage)) return true;
  *problem =
      "code page 936 (GBK) is not installed on this system; install Windows' support for "
      "Simplified Chinese (the language pack or its code page tables)";
  return false;
}

uint32_t DecodeGbkPair(unsigned char lead, unsigned char trail) {
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t out[2];
  const int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, in, 2, out, 2);
  if (n != 1) return kNoCodePoint;
  return static_cast<uint32_t>(out[0]);
}

}  // namespace internal

// ---------------------------------------------------------------- profiles

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* default_text,
                                  char* buffer, uint32_t size, const char* file) {
  return ::GetPrivateProfileStringA(section, key, default_text, buffer, size, file);
}

uint32_t GetPrivateProfileIntA(const char* section, const char* key, int default_value,
                               const char* file) {
  return ::GetPrivateProfileIntA(section, key, default_value, file);
}

void ProfileFile::Open(const char* path) {
  open_ = path != nullptr;
  if (open_) path_.assign(path);
}

void ProfileFile::Close() { open_ = false; }

uint32_t ProfileFile::GetString(const char* section, const char* key, const char* default_text,
                                char* buffer, uint32_t size) const {
  return ::GetPrivateProfileStringA(section, key, default_text, buffer, size,
                                    open_ ? path_.c_str() : nullptr);
}

uint32_t ProfileFile::GetInt(const char* section, const char* key, int default_value) const {
  return ::GetPrivateProfileIntA(section, key, default_value, open_ ? path_.c_str() : nullptr);
}

// ---------------------------------------------------------------- files

GuardedBytes::GuardedBytes(size_t size) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  const size_t readable = (size + page - 1) / page * page;
  void* mapping = VirtualAlloc(nullptr, readable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping == nullptr) return;
  char* guard = static_cast<char*>(mapping) + readable;
  DWORD old_protection = 0;
  if (!VirtualProtect(guard, page, PAGE_NOACCESS, &old_protection)) {
    VirtualFree(mapping, 0, MEM_RELEASE);
    return;
  }
  mapping_ = mapping;
  mapped_ = readable + page;
  data_ = guard - size;
  size_ = size;
}

GuardedBytes::~GuardedBytes() {
  if (mapping_ != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);
}

namespace {

FileStamp StampOf(DWORD size_high, DWORD size_low, const FILETIME& last_write) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.size = (static_cast<uint64_t>(size_high) << 32) | size_low;
  // FILETIME counts 100 ns from 1601; 11644473600 s lie between 1601 and 1970.
  stamp.modified_ns = (ToTicks(last_write) - 11644473600LL * kFileTimeTicksPerSecond) * 100;
  return stamp;
}

}  // namespace

FileStamp StatFile(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path == nullptr || !GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return FileStamp{};
  }
  return StampOf(data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
}

namespace internal {

int OpenRegularDescriptor(const char* path, int* error, int64_t* size, FileStamp* stamp) {
  if (path == nullptr) {
    *error = EINVAL;
    return -1;
  }
  // Opening does not wait on a pipe or a device; reading them would. A
  // folder fails here already, with EACCES.
  const int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // The 64-bit form: the 32-bit one may fail on a file of 2 GB or more.
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0) {
    *error = errno;
    _close(fd);
    return -1;
  }
  if ((st.st_mode & _S_IFMT) != _S_IFREG) {
    *error = (st.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : ENXIO;
    _close(fd);
    return -1;
  }
  *size = st.st_size;
  if (stamp != nullptr) {
    // The stat form holds whole seconds: the handle's write time is
    // StatFile's (GetFileTime; GetFileInformationByHandle would also ask
    // for the volume's serial number, far slower under wine).
    FILETIME last_write;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle != INVALID_HANDLE_VALUE && GetFileTime(handle, nullptr, nullptr, &last_write)) {
      const auto size = static_cast<uint64_t>(st.st_size);
      *stamp = StampOf(static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), last_write);
    } else {
      *stamp = StatFile(path);
    }
  }
  return fd;
}

int64_t ReadDescriptor(int fd, char* buffer, size_t size, int* error) {
  // _read takes at most INT_MAX bytes at a time.
  constexpr size_t kMaxChunk = 0x40000000;
  const int n = _read(fd, buffer, static_cast<unsigned>(size < kMaxChunk ? size : kMaxChunk));
  if (n < 0) *error = errno;
  return n;
}

std::FILE* DescriptorStream(int fd, int* error) {
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    *error = errno;
    _close(fd);
  }
  return file;
}

void CloseDescriptor(int fd) { _close(fd); }

}  // namespace internal

void AbsolutePath(const char* path, std::string* out) {
  out->clear();
  if (path == nullptr || *path == '\0') return;
  // Most paths fit here; the first call otherwise gives the size with the
  // terminator, and the folder may change in between, so grow until it fits.
  char local[MAX_PATH];
  DWORD n = GetFullPathNameA(path, sizeof local, local, nullptr);
  if (n > 0 && n < sizeof local) {
    out->assign(local, n);
    return;
  }
  DWORD size = n;
  for (int attempt = 0; size > 0 && attempt < 3; ++attempt) {
    std::vector<char> buffer(size);
    n = GetFullPathNameA(path, size, buffer.data(), nullptr);
    if (n == 0) break;
    if (n < size) {
      out->assign(buffer.data(), n);
      return;
    }
    size = n;
  }
  out->assign(path);
}

std::string AbsolutePath(const char* path) {
  std::string full;
  AbsolutePath(path, &full);
  return full;
}

// ---------------------------------------------------------------- the host's process

namespace {

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char buffer[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, buffer, sizeof(buffer), nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

}  // namespace

std::string SharedLibraryFileName(const char* stem) { return std::string(stem) + ".dll"; }

void* OpenSharedLibrary(const std::string& path, std::string* reason) {
  // With a folder in the path, the library's own dependencies are looked
  // for beside it rather than beside the program.
  const bool has_folder = path.find_first_of("/\\") != std::string::npos;
  HMODULE module = has_folder ? LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                              : LoadLibraryA(path.c_str());
  if (module == nullptr) *reason = LastErrorText();
  return reinterpret_cast<void*>(module);
}

void* FindSharedSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

namespace {

std::atomic<bool> stop_requested{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (stop_requested.exchange(true)) ExitProcess(130);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void InstallStopHandlers() { SetConsoleCtrlHandler(&OnConsoleEvent, TRUE); }

bool StopRequested() { return stop_requested.load(); }

int DuplicateDescriptor(int fd) { return _dup(fd); }
int DuplicateDescriptorTo(int from, int to) { return _dup2(from, to); }
int CloseDescriptor(int fd) { return _close(fd); }
std::FILE* OpenBinaryWriteStream(int fd) {
  _setmode(fd, _O_BINARY);
  return _fdopen(fd, "wb");
}
void FollowStandardOutputDescriptor() {
  const intptr_t handle = _get_osfhandle(1);
  if (handle != -1) SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(handle));
}

namespace {

// The console handle behind a stream.
HANDLE ConsoleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

bool TerminalTakesColour(std::FILE* stream) {
  if (_isatty(_fileno(stream)) == 0) return false;
  HANDLE console = ConsoleOf(stream);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  // ENABLE_VIRTUAL_TERMINAL_PROCESSING; consoles without it get no colour.
  constexpr DWORD kVirtualTerminal = 0x0004;
  return (mode & kVirtualTerminal) != 0 || SetConsoleMode(console, mode | kVirtualTerminal) != 0;
}

size_t TerminalColumns(std::FILE* stream) {
  if (_isatty(_fileno(stream)) == 0) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE console = ConsoleOf(stream);
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<size_t>(columns) : 0;
}

// ---------------------------------------------------------------- child processes and files of the
// host

int RunChildProcess(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty()) {
    *error = "no program to run";
    return -1;
  }
  std::string command_line = QuoteCommandLine(argv);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The child inherits the console and the standard handles.
  if (!CreateProcessA(argv[0].c_str(), &command_line[0], nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    *error = "cannot start " + argv[0] + ": " + LastErrorText();
    return -1;
  }
  CloseHandle(process.hThread);
  DWORD code = 0;
  const bool waited = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                      GetExitCodeProcess(process.hProcess, &code);
  if (!waited) {
    *error = "cannot wait for " + argv[0] + ": " + LastErrorText();
    CloseHandle(process.hProcess);
    return -1;
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
}

bool MappedFile::Open(const char* path, std::string* error) {
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastErrorText();
    return false;
  }
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    *error = "not a regular file";
    CloseHandle(file);
    return false;
  }
  if (static_cast<uint64_t>(size.QuadPart) > SIZE_MAX) {
    *error = "too large to map";
    CloseHandle(file);
    return false;
  }
  if (size.QuadPart > 0) {
    mapping_ = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* view = mapping_ == nullptr ? nullptr : MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
      *error = LastErrorText();
      CloseHandle(file);
      return false;
    }
    data_ = static_cast<const char*>(view);
  }
  size_ = static_cast<size_t>(size.QuadPart);
  CloseHandle(file);
  return true;
}

std::string CreateTemporaryFile(const char* prefix, std::string* error) {
  char folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  char path[MAX_PATH + 1] = {};
  if (n == 0 || n > sizeof folder || GetTempFileNameA(folder, prefix, 0, path) == 0) {
    *error = std::string("cannot create a temporary file: ") + LastErrorText();
    return std::string();
  }
  return path;
}

}  // namespace platform
