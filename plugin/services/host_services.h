// The module's side of the host services: the two registered callbacks,
// the log forwarder WriteLog and access to the host's configuration object.
//
// Every log line reaches the host as "vonmar.dll..." + the message, in GBK,
// with its level bit; a line logged before CallbackRegister kind 2 is
// dropped. Messages are handed over with SendToHost; without a registered
// DataCallback they are dropped. Settings are read only through the
// configuration object, which the module holds only while InitHQScan runs.
// All of it runs on the host's calling thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sdk/host_api.h"
#include "sdk/msgkit_api.h"

namespace plugin {

// Log levels: one bit each, chosen by the caller.
enum LogLevel : int {
  kLogAnnouncement = 1,  // two announcement-file failures
  kLogLifecycle = 2,     // list ready, resources released
  kLogWarning = 4,       // a missing setting, a duplicate entry
  kLogError = 8,         // a file, object or message failure
  kLogResource = 16,     // a packer, message or list could not be had
  kLogAllBits = 31,      // the announcement-file path report
};

// The module-wide log threshold; every log site forwards only while it is
// 0 or more, which with this fixed value is always.
constexpr int kLogGate = 100;

// Registers a callback; kind 1 data, kind 2 log. 0, or -1 for another kind.
int RegisterCallback(int kind, void* callback);
void ClearCallbacks();  // for tests: forget both registrations

// Forwards "vonmar.dll..." + message at the level.
void WriteLog(std::string_view message, int level);

// A log message composed of text pieces and numbers in plain decimal.
class LogText {
 public:
  LogText& operator<<(std::string_view text) {
    text_.append(text.data(), text.size());
    return *this;
  }
  LogText& operator<<(const char* text);
  LogText& operator<<(char c) {
    text_.push_back(c);
    return *this;
  }
  LogText& operator<<(int value);
  LogText& operator<<(unsigned value);
  LogText& operator<<(long long value);
  LogText& operator<<(unsigned long long value);
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};
inline void WriteLog(const LogText& message, int level) { WriteLog(message.str(), level); }

// Hands one encoded message to the DataCallback as (data, length, 0, 0, 1).
void SendToHost(const void* data, int length);

// The order in which a handler fills its ESB message for one record set.
// Both stay as the handlers have always made them, since the SDK a host
// ships may rely on them.
enum class MessageFill {
  // The ETF and PCF handlers: the raw item (tag kTagBusinessData), then the
  // function number in the integer item of tag kTagFunction.
  kRawThenFunction,
  // The C1 and C2 handlers: PrepareMessage(0, function), then the raw item.
  kPreparedThenRaw,
};

// The one sender of a packed record set: packer's packed bytes go into
// message under function, filled in the order given, and the encoded bytes
// are handed to the host. False, with nothing handed over, when the message
// gives no encoded bytes.
bool SendRecordSet(sdk::IESBMessage& message, sdk::IPacker& packer, int function, MessageFill fill);

// The configuration object while InitHQScan runs.
class HostSettings {
 public:
  explicit HostSettings(sdk::IHostConfig* config) : config_(config) {}
  bool present() const { return config_ != nullptr; }
  // Copies the configured text into buffer (at most size-1 bytes, always
  // terminated); false, with buffer untouched, when it is not configured.
  bool ReadText(const char* section, const char* key, char* buffer, size_t size) const;
  int ReadInt(const char* section, const char* key, int default_value) const;

 private:
  sdk::IHostConfig* config_;
};

}  // namespace plugin
