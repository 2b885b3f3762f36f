/*
 * Records what the module sends to its host and converts expected texts to GBK for comparison with
 * it. Constructing a CapturedHost makes it the active one and registers two plain functions, which
 * append messages and log lines to it until its destructor clears the callbacks. Tests then read
 * the raw bytes, decoded messages or matching lines.
 */
#include "tests/support/host_double.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#if defined(_WIN32)
#include "platform/platform.h"
#else
#include <iconv.h>
#endif
#include "plugin/services/host_services.h"

namespace testing_support {
namespace {

// The callbacks receive no object pointer, so they find their target here; a second CapturedHost
// would take over the first one's capture.
CapturedHost* g_active = nullptr;

int VM_WINAPI OnData(const void* data, int length, int, int, int) {
  if (g_active != nullptr) {
    // Built with the explicit length, so zero bytes inside a message are kept.
    g_active->messages.emplace_back(static_cast<const char*>(data), static_cast<size_t>(length));
  }
  return 0;
}

int VM_WINAPI OnLog(const char* line, int level, int) {
  if (g_active != nullptr) g_active->logs.push_back(LogLine{level, line});
  return 0;
}

}  // namespace

CapturedHost::CapturedHost() {
  g_active = this;
  plugin::RegisterCallback(sdk::kCallbackData, reinterpret_cast<void*>(&OnData));
  plugin::RegisterCallback(sdk::kCallbackLog, reinterpret_cast<void*>(&OnLog));
}

CapturedHost::~CapturedHost() {
  // Callbacks go first, then the pointer they use.
  plugin::ClearCallbacks();
  g_active = nullptr;
}

std::vector<msgkit::Message> CapturedHost::Decoded() const {
  std::vector<msgkit::Message> out;
  for (const std::string& bytes : messages) {
    msgkit::Message message;
    const msgkit::DecodeStatus status = msgkit::DecodeMessage(bytes.data(), bytes.size(), &message);
    EXPECT_EQ(status, msgkit::DecodeStatus::kOk) << msgkit::DecodeStatusName(status);
    // Kept even when decoding fails, so the result matches messages in number and order.
    out.push_back(std::move(message));
  }
  return out;
}

std::vector<LogLine> CapturedHost::LogsContaining(const std::string& needle) const {
  std::vector<LogLine> out;
  for (const LogLine& line : logs) {
    if (line.text.find(needle) != std::string::npos) out.push_back(line);
  }
  return out;
}

#if defined(_WIN32)
// The system's code page 936 conversion (the platform layer's on Windows):
// a character it has no code for comes back as '?'.
std::string Gbk(const std::string& utf8) {
  const std::string out = platform::Utf8ToGbk(utf8);
  // Question marks in the input are allowed: "a?" has one on both sides, while an unconvertible
  // character adds one and throws. No GBK trail byte equals '?'.
  if (std::count(out.begin(), out.end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) {
    throw std::runtime_error("text has no GBK form: " + utf8);
  }
  return out;
}
#else
std::string Gbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv GBK unavailable");
  // GBK needs no more bytes than UTF-8 here, so this leaves room to spare.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in_ptr = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  const size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  // Closed before the result is checked, so the throw leaks no descriptor.
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) throw std::runtime_error("text has no GBK form: " + utf8);
  // One three-byte character gets a 10-byte buffer; 2 are written, 8 remain, and the text is cut
  // to 2.
  out.resize(out.size() - out_left);
  return out;
}
#endif

}  // namespace testing_support
