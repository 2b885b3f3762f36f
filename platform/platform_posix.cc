// Linux stand-ins for the Win32 services of platform.h (the private-profile
// lookups are in profile_posix.cc).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

void SetTimeZoneOnce() {
  // localtime_r need not read TZ by itself; tzset makes it do so once.
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}

bool ToLocalTime(time_t seconds, struct tm* out) {
  SetTimeZoneOnce();
  return localtime_r(&seconds, out) != nullptr;
}

// Local midnight of a date, in seconds since the epoch.
time_t LocalMidnight(int year, int month, int day) {
  SetTimeZoneOnce();
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;  // whatever daylight saving says for that day
  return mktime(&tm);
}

}  // namespace

LocalTime Now() {
  LocalTime pinned;
  if (internal::PinnedTime(&pinned)) return pinned;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  const int64_t shift = internal::ParseClockShift(getenv(kClockShiftVariable));
  struct tm tm {};
  if (!ToLocalTime(static_cast<time_t>(ts.tv_sec + shift), &tm)) return LocalTime{};
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

int64_t ShiftToDate(int year, int month, int day) {
  if (!internal::IsConvertibleDate(year, month, day)) return 0;
  struct tm today {};
  if (!ToLocalTime(time(nullptr), &today)) return 0;
  const time_t from = LocalMidnight(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
  const time_t to = LocalMidnight(year, month, day);
  if (from == static_cast<time_t>(-1) || to == static_cast<time_t>(-1)) return 0;
  return static_cast<int64_t>(to) - static_cast<int64_t>(from);
}

bool SetEnvironmentValue(const char* name, const char* value) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) return false;
  if (value == nullptr) return unsetenv(name) == 0;
  return setenv(name, value, 1) == 0;
}

// ---------------------------------------------------------------- sleep, path

void SleepMs(int ms) {
  if (internal::RunSleepHook(ms)) return;
  if (ms <= 0) return;
  struct timespec deadline {};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // An absolute deadline, so a signal in between does not stretch the pause.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

std::string HostExecutablePath() {
  // readlink does not terminate and silently truncates: grow until it fits.
  constexpr size_t kMaxPathBytes = 1 << 16;  // far beyond PATH_MAX
  for (size_t size = 256; size <= kMaxPathBytes; size *= 2) {
    std::vector<char> buffer(size);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
  }
  return std::string();
}

void* FindLoadedFunction(const char* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  void* function = dlsym(handle, name);
  // Drops only the reference this lookup took: the library stays loaded.
  dlclose(handle);
  return function;
}

// ---------------------------------------------------------------- code pages

namespace {

// One cached iconv descriptor. iconv keeps state per descriptor, so every
// use holds the mutex.
class IconvChar {
 public:
  IconvChar(const char* to, const char* from)
      : cd_(iconv_open(to, from)), open_error_(ok() ? 0 : errno) {}
  ~IconvChar() {
    if (ok()) iconv_close(cd_);
  }
  IconvChar(const IconvChar&) = delete;
  IconvChar& operator=(const IconvChar&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The error number iconv_open gave, 0 when it opened.
  int open_error() const { return open_error_; }

  // Converts the whole of in; returns the number of bytes written to out, or
  // 0 when the converter rejects any of it (its state is then reset).
  size_t Convert(const char* in, size_t in_size, char* out, size_t out_size) {
    if (!ok()) return 0;
    char* src = const_cast<char*>(in);  // iconv's historical signature
    char* dst = out;
    size_t src_left = in_size;
    size_t dst_left = out_size;
    const size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
    if (r == static_cast<size_t>(-1) || src_left != 0) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      return 0;
    }
    return out_size - dst_left;
  }

  std::mutex& mutex() { return mutex_; }

 private:
  iconv_t cd_;
  int open_error_;
  std::mutex mutex_;
};

// glibc's CP936 is the same table as GBK (and as Windows' 936 outside the
// user-defined area and the best-fit extras).
constexpr const char* kGbkCharset = "CP936";

IconvChar& ToGbk() {
  static IconvChar converter(kGbkCharset, "UTF-32LE");
  return converter;
}

IconvChar& FromGbk() {
  static IconvChar converter("UTF-32LE", kGbkCharset);
  return converter;
}

void PutUtf32Le(uint32_t cp, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((cp >> (8 * i)) & 0xFF);
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  IconvChar& converter = ToGbk();
  std::lock_guard<std::mutex> lock(converter.mutex());
  while (!utf8.empty()) {
    const uint32_t cp = internal::TakeUtf8(&utf8);
    if (cp == internal::kNoCodePoint) {
      out.push_back('?');
    } else if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp > 0xFFFF) {
      // Windows converts UTF-16 units: a character outside the BMP is a
      // surrogate pair, and each half becomes its own '?'.
      out.append("??");
    } else if (internal::IsPrivateUse(cp)) {
      out.push_back('?');  // only Windows maps these; both builds give '?'
    } else {
      char in[4];
      char gbk[8];
      PutUtf32Le(cp, in);
      const size_t n = converter.Convert(in, sizeof in, gbk, sizeof gbk);
      if (n == 0) {
        out.push_back('?');
      } else {
        out.append(gbk, n);
      }
    }
  }
  return out;
}

namespace internal {

uint32_t DecodeGbkPair(unsigned char lead, unsigned char trail) {
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char out[8];
  IconvChar& converter = FromGbk();
  std::lock_guard<std::mutex> lock(converter.mutex());
  if (converter.Convert(in, sizeof in, out, sizeof out) != 4) return kNoCodePoint;
  uint32_t cp = 0;
  for (int i = 3; i >= 0; --i) cp = (cp << 8) | static_cast<unsigned char>(out[i]);
  return cp;
}

bool GbkConverterOpened(std::string* problem) {
  const IconvChar* failed = nullptr;
  if (!ToGbk().ok()) {
    failed = &ToGbk();
  } else if (!FromGbk().ok()) {
    failed = &FromGbk();
  }
  if (failed == nullptr) return true;
  // glibc loads CP936 from its gconv modules; without them iconv_open fails
  // with EINVAL, as for a name it has never heard of.
  *problem = std::string("iconv cannot open code page ") + kGbkCharset +
             " (GBK): " + std::strerror(failed->open_error()) +
             "; install the C library's gconv modules (Debian: libc6 of this machine's "
             "architecture, in /usr/lib/" VONMAR_LIBRARY_ARCHITECTURE "/gconv)";
  return false;
}

}  // namespace internal

// ---------------------------------------------------------------- files

GuardedBytes::GuardedBytes(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t readable = (size + page - 1) / page * page;
  void* mapping =
      mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return;
  char* guard = static_cast<char*>(mapping) + readable;
  if (mprotect(guard, page, PROT_NONE) != 0) {
    munmap(mapping, readable + page);
    return;
  }
  mapping_ = mapping;
  mapped_ = readable + page;
  data_ = guard - size;
  size_ = size;
}

GuardedBytes::~GuardedBytes() {
  if (mapping_ != nullptr) munmap(mapping_, mapped_);
}

namespace {

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

FileStamp StatFile(const char* path) {
  struct stat st {};
  if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return FileStamp{};
  return StampOf(st);
}

namespace internal {

int OpenRegularDescriptor(const char* path, int* error, int64_t* size, FileStamp* stamp) {
  if (path == nullptr) {
    *error = EINVAL;
    return -1;
  }
  // Non-blocking, so that a FIFO without a writer does not hold the open.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    *error = errno;
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    close(fd);
    return -1;
  }
  // O_NONBLOCK stays: reads of a regular file do not heed it, and the two
  // calls that cleared it were a fifth of the syscalls of a pass. Should a
  // file system heed it, ReadDescriptor clears it at the first EAGAIN.
  *size = st.st_size;
  if (stamp != nullptr) *stamp = StampOf(st);
  return fd;
}

namespace {

// Whether fd was non-blocking and is now blocking.
bool ClearNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_NONBLOCK) != 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

int64_t ReadDescriptor(int fd, char* buffer, size_t size, int* error) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0) return n;
    const int read_error = errno;
    if ((read_error == EAGAIN || read_error == EWOULDBLOCK) && ClearNonBlocking(fd)) continue;
    if (read_error != EINTR) {
      *error = read_error;
      return -1;
    }
  }
}

std::FILE* DescriptorStream(int fd, int* error) {
  ClearNonBlocking(fd);  // stdio would take an EAGAIN for an error
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    *error = errno;
    close(fd);
  }
  return file;
}

void CloseDescriptor(int fd) { close(fd); }

}  // namespace internal

void AbsolutePath(const char* path, std::string* out) {
  out->clear();
  if (path == nullptr || *path == '\0') return;
  if (*path != '/') {
    // getcwd fails with ERANGE until the buffer is large enough.
    char local[4096];
    if (getcwd(local, sizeof local) != nullptr) {
      out->assign(local);
    } else {
      constexpr size_t kMaxPathBytes = 1 << 16;  // far beyond PATH_MAX
      for (size_t size = 2 * sizeof local; errno == ERANGE && size <= kMaxPathBytes; size *= 2) {
        std::vector<char> buffer(size);
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
          out->assign(buffer.data());
          break;
        }
      }
    }
    // A folder that cannot be had leaves the path as it is.
    if (!out->empty() && out->back() != '/') out->push_back('/');
  }
  out->append(path);
}

std::string AbsolutePath(const char* path) {
  std::string full;
  AbsolutePath(path, &full);
  return full;
}

// ---------------------------------------------------------------- the host's process

std::string SharedLibraryFileName(const char* stem) { return std::string("lib") + stem + ".so"; }

void* OpenSharedLibrary(const std::string& path, std::string* reason) {
  // A bare file name means the file in the current folder, as LoadLibrary
  // takes it, not a search of the system's library path.
  const std::string target = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    *reason = text != nullptr ? text : "unknown error";
  }
  return handle;
}

void* FindSharedSymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseSharedLibrary(void* library) { dlclose(library); }

namespace {

// Lock-free, so the signal handler may touch it.
std::atomic<bool> stop_requested{false};

void OnStopSignal(int signal_number) {
  if (stop_requested.exchange(true)) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return stop_requested.load(); }

int DuplicateDescriptor(int fd) { return dup(fd); }
int DuplicateDescriptorTo(int from, int to) { return dup2(from, to); }
int CloseDescriptor(int fd) { return close(fd); }
std::FILE* OpenBinaryWriteStream(int fd) { return fdopen(fd, "wb"); }
void FollowStandardOutputDescriptor() {}

bool TerminalTakesColour(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

size_t TerminalColumns(std::FILE* stream) {
  struct winsize size {};
  if (isatty(fileno(stream)) == 0 || ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// ---------------------------------------------------------------- child processes and files of the
// host

int RunChildProcess(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty()) {
    *error = "no program to run";
    return -1;
  }
  // A program that cannot run is told apart from one that ran and failed
  // (posix_spawn may report a failed exec only as the child's exit 127).
  if (access(argv[0].c_str(), X_OK) != 0) {
    *error = "cannot start " + argv[0] + ": " + std::strerror(errno);
    return -1;
  }
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  pid_t child = 0;
  const int started =
      posix_spawn(&child, argv[0].c_str(), nullptr, nullptr, pointers.data(), environ);
  if (started != 0) {
    *error = "cannot start " + argv[0] + ": " + std::strerror(started);
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = "cannot wait for " + argv[0] + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

MappedFile::~MappedFile() {
  if (size_ > 0) munmap(const_cast<char*>(data_), size_);
}

bool MappedFile::Open(const char* path, std::string* error) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    close(fd);
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) > SIZE_MAX) {
    *error = "too large to map";
    close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  if (size > 0) {
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      *error = std::strerror(errno);
      close(fd);
      return false;
    }
    madvise(data, size, MADV_SEQUENTIAL | MADV_WILLNEED);
    data_ = static_cast<const char*>(data);
  }
  size_ = size;
  close(fd);
  return true;
}

std::string CreateTemporaryFile(const char* prefix, std::string* error) {
  const char* folder = getenv("TMPDIR");
  std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  path += "/";
  path += prefix;
  path += "XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0) {
    *error = "cannot create a temporary file " + path + ": " + std::strerror(errno);
    return std::string();
  }
  close(fd);
  return path;
}

}  // namespace platform
