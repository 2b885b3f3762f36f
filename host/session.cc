#include "host/session.h"

#include <cerrno>
#include <cstring>

#include "msgkit/decoder.h"
#include "platform/platform.h"

namespace host {
namespace {

HostSession* active_session = nullptr;

int VM_WINAPI DataTrampoline(const void* data, int length, int, int, int) {
  try {
    if (active_session != nullptr) active_session->OnData(data, length);
  } catch (...) {
    // Out of memory while rendering: the message is lost, the module goes on.
  }
  return 0;
}

int VM_WINAPI LogTrampoline(const char* line, int level, int) {
  try {
    if (active_session != nullptr) active_session->OnLog(line, level);
  } catch (...) {
  }
  return 0;
}

}  // namespace

std::string FormatLogLine(const char* gbk_line, int level) {
  const std::string text = platform::GbkToUtf8(gbk_line == nullptr ? "" : gbk_line, false);
  std::string line = std::to_string(level) + "\t";
  line.reserve(line.size() + text.size() + 1);
  // A control byte from a file must not reach a terminal or a log viewer
  // raw (ESC starts a terminal sequence, BEL rings): every C0 byte but TAB
  // is written as an escape, as a GBK byte that does not convert is.
  // Backslashes stay as they are: Windows paths keep them.
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 || byte == '\t') {
      line.push_back(c);
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += "\\x";
      line.push_back(kHex[byte >> 4]);
      line.push_back(kHex[byte & 0x0F]);
    }
  }
  line.push_back('\n');
  return line;
}

void HostSession::Write(std::FILE* stream, std::string_view bytes, const char* what) {
  if (write_failed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
    write_failed_ = true;
    failure_ = std::string("cannot write ") + what + ": " + std::strerror(errno);
  }
}

void HostSession::WritePendingMessages() {
  if (pending_messages_.empty()) return;
  Write(messages_, pending_messages_, "a message");
  pending_messages_.clear();
}

void HostSession::OnData(const void* data, int length) {
  RenderedMessage& rendered = rendered_;
  const std::string_view line =
      length < 0 ? renderer_.RenderErrorInPlace(msgkit::DecodeStatus::kBadLength,
                                                std::string_view(), &rendered)
                 : renderer_.RenderInPlace(data, static_cast<size_t>(length), &rendered);
  if (!write_failed_) {
    pending_messages_.append(line.data(), line.size());
    pending_messages_.push_back('\n');
    if (pending_messages_.size() >= kMessageBatchBytes) WritePendingMessages();
  }
  if (report_ != nullptr) report_->OnMessage(rendered);
  if (rendered.function) {
    ++summary_->messages[*rendered.function];
  } else {
    ++summary_->unknown_messages;
  }
}

void HostSession::OnLog(const char* line, int level) {
  WritePendingMessages();
  Write(logs_, FormatLogLine(line, level), "a log line");
  ++summary_->logs[level];
  if (report_ != nullptr) report_->OnLog(line, level);
}

bool HostSession::Flush() {
  WritePendingMessages();
  if (!write_failed_ && (std::fflush(messages_) != 0 || std::fflush(logs_) != 0)) {
    write_failed_ = true;
    failure_ = std::string("cannot write the output: ") + std::strerror(errno);
  }
  return !write_failed_;
}

void HostSession::Activate() { active_session = this; }
void HostSession::Deactivate() { active_session = nullptr; }

sdk::DataCallback HostSession::data_callback() { return &DataTrampoline; }
sdk::LogCallback HostSession::log_callback() { return &LogTrampoline; }

}  // namespace host
