// Where the module's callbacks land while the host runs it.
//
// The module's callbacks carry no context, so one HostSession at a time is
// the active one (Activate / Deactivate, on the host's thread, which is the
// thread the module calls back on). DataCallback renders each message as a
// JSON line (message_json.h) from the module's buffer; the lines are handed
// to the message stream in batches, always before a log line is written
// and at Flush, so that a reader of both streams (or of one stream that is
// both) sees them in the order they came. LogCallback writes
// "LEVEL<TAB>text" in UTF-8 onto the log stream, the level in decimal, CR
// and LF inside the text shown as \r and \n so that one call is one line.
// Both count into the summary. A failed write is remembered (write_failed)
// and later writes are skipped; nothing throws back into the module, and
// with no active session the callbacks do nothing. Both return 0.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "host/day_report.h"
#include "host/message_json.h"
#include "host/run_summary.h"
#include "sdk/host_api.h"

namespace host {

class HostSession {
 public:
  // Streams are borrowed and must outlive the session's activity.
  HostSession(std::FILE* messages, std::FILE* logs, RunSummary* summary)
      : messages_(messages), logs_(logs), summary_(summary) {}

  void OnData(const void* data, int length);
  void OnLog(const char* line, int level);
  // Hands the messages not yet written to their stream and flushes both
  // streams; false (and write_failed) when that fails. Whoever else writes
  // to the message stream calls it first.
  bool Flush();

  // Messages and log lines also go to the day report, when there is one.
  void set_report(DayReport* report) { report_ = report; }

  bool write_failed() const { return write_failed_; }
  const std::string& failure() const { return failure_; }

  void Activate();
  static void Deactivate();

  // The functions to register with CallbackRegister kinds 1 and 2.
  static sdk::DataCallback data_callback();
  static sdk::LogCallback log_callback();

 private:
  void Write(std::FILE* stream, std::string_view bytes, const char* what);
  void WritePendingMessages();

  std::FILE* messages_;
  std::FILE* logs_;
  RunSummary* summary_;
  DayReport* report_ = nullptr;
  // Reused for every message: the steady state allocates nothing here.
  MessageRenderer renderer_;
  RenderedMessage rendered_;
  // Message lines not yet handed to the stream, written once they pass
  // kMessageBatchBytes: one write for many lines instead of one or two per
  // line.
  static constexpr size_t kMessageBatchBytes = 64 * 1024;
  std::string pending_messages_;
  bool write_failed_ = false;
  std::string failure_;
};

// "LEVEL<TAB>text\n" for one GBK log line, in UTF-8: LF and CR are written
// as \n and \r, every other C0 control byte but TAB as \xNN, as is a byte
// that is not GBK; backslashes are kept.
std::string FormatLogLine(const char* gbk_line, int level);

}  // namespace host
