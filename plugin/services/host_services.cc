/*
 * Carries the traffic between the module and the host: log lines and encoded messages go out
 * through two registered callbacks, and settings come in through the configuration object.
 * RegisterCallback fills two file-wide pointers, which WriteLog and SendToHost look up on each
 * call, so a new registration takes effect at once. No lock guards them; this relies on the host
 * not calling concurrently. SendRecordSet ends in SendToHost, so its true means that bytes were
 * encoded, not that a callback received them.
 */
#include "plugin/services/host_services.h"

#include <cstdio>
#include <cstring>

#include "text/text_copy.h"

namespace plugin {
namespace {

sdk::DataCallback g_data_callback = nullptr;
sdk::LogCallback g_log_callback = nullptr;

constexpr char kLinePrefix[] = "vonmar.dll...";
constexpr int kLogCallbackTag = 3;  // third LogCallback argument, always 3
// A log line with a path of the module's 1024-byte texts and its words.
constexpr size_t kShortLogLineBytes = 1536;

}  // namespace

int RegisterCallback(int kind, void* callback) {
  switch (kind) {
    case sdk::kCallbackData:
      // The kind alone decides the signature the pointer is later called with, so the two must
      // match. Registering null switches that output off again.
      g_data_callback = reinterpret_cast<sdk::DataCallback>(callback);
      return 0;
    case sdk::kCallbackLog:
      g_log_callback = reinterpret_cast<sdk::LogCallback>(callback);
      return 0;
    default:
      return -1;
  }
}

void ClearCallbacks() {
  g_data_callback = nullptr;
  g_log_callback = nullptr;
}

void WriteLog(std::string_view message, int level) {
  if (kLogGate < 0 || g_log_callback == nullptr) return;
  // Lines written on every pass (a path report, say) fit here and cost no
  // allocation; a longer one is built on the heap.
  constexpr size_t kPrefixLength = sizeof(kLinePrefix) - 1;
  char short_line[kShortLogLineBytes];
  // The strict comparison leaves room for the terminating zero: with the 13-byte prefix, a message
  // of 1522 bytes fills the 1536 exactly, and one of 1523 goes to the heap.
  if (message.size() < sizeof(short_line) - kPrefixLength) {
    std::memcpy(short_line, kLinePrefix, kPrefixLength);
    std::memcpy(short_line + kPrefixLength, message.data(), message.size());
    short_line[kPrefixLength + message.size()] = '\0';
    g_log_callback(short_line, level, kLogCallbackTag);
    return;
  }
  std::string line;
  line.reserve(kPrefixLength + message.size());
  line.append(kLinePrefix).append(message.data(), message.size());
  g_log_callback(line.c_str(), level, kLogCallbackTag);
}

LogText& LogText::operator<<(const char* text) {
  // A null text adds nothing and the chain goes on.
  if (text != nullptr) text_.append(text);
  return *this;
}

LogText& LogText::operator<<(int value) { return *this << static_cast<long long>(value); }
LogText& LogText::operator<<(unsigned value) {
  return *this << static_cast<unsigned long long>(value);
}
LogText& LogText::operator<<(long long value) {
  // The longest value, -9223372036854775808, takes 20 characters and a terminating zero, so 24
  // bytes are enough.
  char digits[24];
  std::snprintf(digits, sizeof(digits), "%lld", value);
  text_.append(digits);
  return *this;
}
LogText& LogText::operator<<(unsigned long long value) {
  char digits[24];
  std::snprintf(digits, sizeof(digits), "%llu", value);
  text_.append(digits);
  return *this;
}

void SendToHost(const void* data, int length) {
  if (g_data_callback == nullptr) return;
  g_data_callback(data, length, 0, 0, 1);
}

bool SendRecordSet(sdk::IESBMessage& message, sdk::IPacker& packer, int function,
                   MessageFill fill) {
  if (fill == MessageFill::kPreparedThenRaw) message.PrepareMessage(0, function);
  message.GetItem(sdk::kTagBusinessData)
      ->SetItemRaw(packer.GetPackedBuffer(), packer.GetPackedLength());
  if (fill == MessageFill::kRawThenFunction) {
    message.GetItem(sdk::kTagFunction)->SetItemInteger(function, 0);
  }
  // Starting at 0 makes a length that was never set count as failure.
  int length = 0;
  const void* bytes = message.GetEncodedBuffer(&length);
  if (bytes == nullptr || length <= 0) return false;
  SendToHost(bytes, length);
  return true;
}

bool HostSettings::ReadText(const char* section, const char* key, char* buffer, size_t size) const {
  if (config_ == nullptr) return false;
  // The host wants a four-byte area holding zero; the module never reads it again.
  char empty_text[4] = {0, 0, 0, 0};
  const char* value = config_->ReadConfigString(section, key, empty_text);
  // Returning before the copy lets a default already in buffer survive.
  if (value == nullptr) return false;
  fileutil::CopyText(buffer, size, value);
  return true;
}

int HostSettings::ReadInt(const char* section, const char* key, int default_value) const {
  if (config_ == nullptr) return default_value;
  return config_->ReadConfigInt(section, key, default_value);
}

}  // namespace plugin
