// Where the module's output goes: log line format, the callback session,
// the standard-output guard and the module loader's failures.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/module_loader.h"
#include "host/session.h"
#include "host/stdout_guard.h"
#include "platform/platform.h"

namespace host {
namespace {

// A line is the level in decimal, a TAB, the text in UTF-8 and a newline. Line breaks inside the
// text are escaped, so one call stays one line. Backslashes are not doubled here, unlike in the
// JSON output, and DEL passes through because the escaped control range ends at 0x1F.
TEST(FormatLogLine, Table) {
  const struct {
    const char* name;
    // May be null, which gives the same line as an empty text.
    const char* gbk;
    // Printed as the number it is, with no check against known levels: 31 and -1 both appear
    // unchanged.
    int level;
    std::string line;
  } cases[] = {
      {"ASCII", "vonmar.dll...ready", 2, "2\tvonmar.dll...ready\n"},
      {"GBK to UTF-8", "vonmar.dll...\xD7\xBC\xB1\xB8\xCD\xEA\xB1\xD5!", 2,
       "2\tvonmar.dll...\xE5\x87\x86\xE5\xA4\x87\xE5\xAE\x8C\xE9\x97\xAD!\n"},
      {"invalid GBK visible", "a\x81", 8, "8\ta\\x81\n"},
      {"line breaks inside shown escaped", "one\r\ntwo", 4, "4\tone\\r\\ntwo\n"},
      {"ESC and BEL escaped", "name\x1B[2J\x07!", 4, "4\tname\\x1B[2J\\x07!\n"},
      {"every other C0 byte escaped", "\x01\x08\x0B\x0C\x1F", 8, "8\t\\x01\\x08\\x0B\\x0C\\x1F\n"},
      {"TAB kept", "a\tb", 2, "2\ta\tb\n"},
      {"backslashes kept", "C:\\day\\sfpm.txt", 8, "8\tC:\\day\\sfpm.txt\n"},
      {"DEL is not C0", "a\x7F", 2, "2\ta\x7F\n"},
      {"empty text", "", 16, "16\t\n"},
      {"null text", nullptr, 1, "1\t\n"},
      {"all five bits", "path", 31, "31\tpath\n"},
      {"negative level", "x", -1, "-1\tx\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogLine(c.gbk, c.level), c.line) << c.name;
}

// Returns everything in the file from its start, zero bytes included, and leaves the position at
// the end.
std::string ReadBack(std::FILE* file) {
  std::fflush(file);
  // After writing, the position stands behind the last byte, so without this the read would find
  // nothing.
  std::rewind(file);
  std::string bytes;
  char chunk[256];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
  return bytes;
}

TEST(HostSession, CallbacksWriteAndCount) {
  std::FILE* messages = std::tmpfile();
  std::FILE* logs = std::tmpfile();
  ASSERT_NE(messages, nullptr);
  ASSERT_NE(logs, nullptr);
  RunSummary summary;
  HostSession session(messages, logs, &summary);

  // No active session: the callbacks do nothing.
  const sdk::DataCallback data = HostSession::data_callback();
  const sdk::LogCallback log = HostSession::log_callback();
  EXPECT_EQ(log("dropped", 8, 3), 0);

  session.Activate();
  EXPECT_EQ(log("vonmar.dll...a", 8, 3), 0);
  EXPECT_EQ(log("vonmar.dll...b", 8, 3), 0);
  EXPECT_EQ(log("vonmar.dll...c", 2, 3), 0);
  EXPECT_EQ(data("\x01\x02", 2, 0, 0, 1), 0);
  // A null pointer with a negative length still counts as a message: it writes an error line and
  // raises unknown_messages to 2.
  EXPECT_EQ(data(nullptr, -4, 0, 0, 1), 0);
  HostSession::Deactivate();
  EXPECT_EQ(data("\x01", 1, 0, 0, 1), 0);
  EXPECT_EQ(log("dropped", 8, 3), 0);

  // Flush must come before the files are read, since the session can hold message lines of its own
  // that the fflush in ReadBack does not reach.
  EXPECT_TRUE(session.Flush());
  EXPECT_FALSE(session.write_failed());
  EXPECT_EQ(ReadBack(logs), "8\tvonmar.dll...a\n8\tvonmar.dll...b\n2\tvonmar.dll...c\n");
  const std::string lines = ReadBack(messages);
  // Two calls were made while the session was active; the one after Deactivate must leave no line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
  EXPECT_EQ(lines.rfind(R"({"error": )", 0), 0u) << lines;
  // Log calls are counted by level. The dropped calls before and after the active period also used
  // level 8, so a count above 2 would mean that one of them got through.
  EXPECT_EQ(summary.logs.at(8), 2);
  EXPECT_EQ(summary.logs.at(2), 1);
  EXPECT_EQ(summary.unknown_messages, 2);
  EXPECT_TRUE(summary.messages.empty());
  std::fclose(messages);
  std::fclose(logs);
}

// Message lines are handed to their stream in batches: on a stream that
// holds the log lines too, every line still stands where its call came,
// whether the messages before it were short or longer than a batch.
TEST(HostSession, MessagesAndLogLinesKeepTheirOrderOnOneStream) {
  std::FILE* both = std::tmpfile();
  ASSERT_NE(both, nullptr);
  RunSummary summary;
  HostSession session(both, both, &summary);
  const sdk::DataCallback data = HostSession::data_callback();
  const sdk::LogCallback log = HostSession::log_callback();
  // Bytes that do not decode: each line is {"error", "hex"}, the long one
  // twice its 100000 bytes.
  const std::string long_message(100000, '\x05');
  std::string expected;
  session.Activate();
  for (int round = 0; round < 3; ++round) {
    data("\x01", 1, 0, 0, 1);
    // The expected text is built with the same rendering functions the session relies on, so this
    // test covers order and completeness and leaves the formats to the other tests.
    expected += RenderMessage("\x01", 1).line + "\n";
    data("\x02\x03", 2, 0, 0, 1);
    expected += RenderMessage("\x02\x03", 2).line + "\n";
    const std::string text = "after short " + std::to_string(round);
    // The two short messages may still be waiting in their batch here; they have to reach the
    // stream before this log line does.
    log(text.c_str(), 2, 3);
    expected += FormatLogLine(text.c_str(), 2);
    data(long_message.data(), static_cast<int>(long_message.size()), 0, 0, 1);
    expected += RenderMessage(long_message.data(), long_message.size()).line + "\n";
    log("after long", 8, 3);
    expected += FormatLogLine("after long", 8);
  }
  data("\x04", 1, 0, 0, 1);  // written by Flush
  expected += RenderMessage("\x04", 1).line + "\n";
  HostSession::Deactivate();
  EXPECT_TRUE(session.Flush());
  EXPECT_EQ(ReadBack(both), expected);
  // Three messages in each of three rounds, plus the last one: 3 * 3 + 1 = 10.
  EXPECT_EQ(summary.unknown_messages, 10);
  std::fclose(both);
}

TEST(HostSession, WriteFailureIsRememberedAndReported) {
  // On Linux this device accepts being opened but fails writes with a no-space error, which gives
  // a write failure without filling a disk.
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  std::FILE* logs = std::tmpfile();
  RunSummary summary;
  HostSession session(full, logs, &summary);
  session.Activate();
  HostSession::data_callback()("\x01", 1, 0, 0, 1);
  HostSession::Deactivate();
  // A short line can sit in a buffer without any error, so the failure is certain to be seen no
  // earlier than this flush, and its result must not be ignored.
  EXPECT_FALSE(session.Flush());
  EXPECT_TRUE(session.write_failed());
  EXPECT_NE(session.failure().find("cannot write"), std::string::npos);
  // Counting goes on after the failure.
  EXPECT_EQ(summary.unknown_messages, 1);
  std::fclose(full);
  std::fclose(logs);
}

// Points descriptor `fd` at a temporary file for the object's life.
class CapturedDescriptor {
 public:
  explicit CapturedDescriptor(int fd) : fd_(fd), file_(std::tmpfile()) {
    // Text already buffered belongs to the old target, so it is written out before the descriptor
    // is switched.
    std::fflush(nullptr);
    // The duplicate keeps the original target open; dup2 on the next line closes fd_ itself.
    saved_ = dup(fd_);
    dup2(fileno(file_), fd_);
  }
  ~CapturedDescriptor() {
    Release();
    std::fclose(file_);
  }
  // May be called more than once: the first call sets saved_ to -1 and later ones return at once.
  // The destructor relies on this when a test has already released the descriptor.
  void Release() {
    if (saved_ < 0) return;
    // Flushed while fd_ still points at the temporary file, so output buffered during the capture
    // lands there and not in the restored target.
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  std::string Text() { return ReadBack(file_); }

 private:
  int fd_;
  std::FILE* file_;
  int saved_ = -1;
};

TEST(StdoutGuard, ModuleOutputGoesToStandardError) {
  CapturedDescriptor out(1);
  CapturedDescriptor err(2);
  {
    // Created after both captures, so what the guard saves as standard output is the temporary
    // file behind `out`, and what it diverts to is the one behind `err`.
    StdoutGuard guard;
    std::string error;
    ASSERT_TRUE(guard.Divert(&error)) << error;
    ASSERT_NE(guard.host_stdout(), nullptr);
    // The expected error text has this line before the raw write below, so it cannot wait in
    // stdio's buffer until Restore.
    std::printf("module printf\n");
    const char raw[] = "module write\n";
    // Goes straight to descriptor 1, past stdio: the guard has to redirect the descriptor itself
    // and not just the stream.
    ASSERT_EQ(write(1, raw, sizeof(raw) - 1), static_cast<ssize_t>(sizeof(raw) - 1));
    std::fputs("{\"json\": 1}\n", guard.host_stdout());
    guard.Restore();
    EXPECT_EQ(guard.host_stdout(), nullptr);
    std::printf("after restore\n");
  }
  std::fflush(stdout);
  // Both descriptors are put back before the comparisons, so a failure message from them is
  // printed to the real output and not into the captured files.
  out.Release();
  err.Release();
  EXPECT_EQ(out.Text(), "{\"json\": 1}\nafter restore\n");
  EXPECT_EQ(err.Text(), "module printf\nmodule write\n");
}

TEST(LoadedModule, FailuresNameThePathAndTheReason) {
  LoadedModule module;
  std::string error;
  EXPECT_FALSE(module.Load("/nonexistent/libvonmar.so", &error));
  EXPECT_FALSE(module.loaded());
  EXPECT_NE(error.find("/nonexistent/libvonmar.so"), std::string::npos) << error;

  // A real shared library without the exports: the C library itself.
  Dl_info info = {};
  // dladdr returns 0 on failure. On success, info names the file that fopen was loaded from, which
  // gives a loadable library without a fixed path.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fopen), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  // Cleared so that the message from the first failure cannot be mistaken for one from the second.
  error.clear();
  EXPECT_FALSE(module.Load(info.dli_fname, &error));
  EXPECT_FALSE(module.loaded());
  EXPECT_NE(error.find("lacks the export InitHQScan"), std::string::npos) << error;
  // A library that opened but lacks an export must leave no half-filled table behind.
  EXPECT_EQ(module.exports().time_call, nullptr);
}

TEST(LoadedModule, DefaultIsBesideTheHost) {
  const std::string path = DefaultModulePath();
  const std::string executable = platform::HostExecutablePath();
  ASSERT_FALSE(executable.empty());
  // The `+ 1` keeps the slash, so the file name can be appended directly: `/opt/x/host` gives
  // `/opt/x/`.
  const std::string folder = executable.substr(0, executable.find_last_of('/') + 1);
  EXPECT_EQ(path, folder + "libvonmar.so");
}

}  // namespace
}  // namespace host
